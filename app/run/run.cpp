#include "app/run/run.h"

#include <signal.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>

#include "app/core/files.h"
#include "app/core/language.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/core/text.h"
#include "app/run/run_tracker.h"
#include "app/runlog/log_reader.h"
#include "app/runlog/run_log.h"
#include "platform/platform.h"

namespace tav {

namespace {

// Texts the block points to; they must outlive every engine call.
constexpr char kEmptyText[] = "";
constexpr char kSeparator[] = ";";

constexpr uint16_t kDefaultAttrMask = 39;  // R, H, S, A
// A pass of the timed wait: events_due once per pass, so listeners outside Qt's event loop
// get a few turns a second; Qt's own events are handled the moment they come.
constexpr double kWaitPassSeconds = 0.25;

// The live controllers by the number the engine hands back to the callbacks. Numbers are
// never reused, so a callback of a controller that is gone finds nothing.
struct Registry {
    std::map<uint32_t, RunController*> live;
    uint32_t last = 0;
};

// Process-wide: the engine's callbacks get only the user_value of the job block, and find
// their controller by it here.
Registry& registry() {
    static Registry r;
    return r;
}

uint32_t register_controller(RunController* controller) {
    Registry& r = registry();
    do {
        ++r.last;
    } while (r.last == 0 || r.live.count(r.last) != 0);
    r.live[r.last] = controller;
    return r.last;
}

uint8_t call_engine(JobParams& block) { return TAV(&block); }

// Blocks until the monotonic clock reaches when: in the application's event loop, which
// wakes only for the events that come and for the timer at the end, or asleep when there is
// no event loop to wait in.
void wait_in_event_loop_until(double when) {
    QCoreApplication* app = QCoreApplication::instance();
    const double left = when - platform::monotonic_seconds();
    if (left > 0 && app != nullptr && app->thread() == QThread::currentThread()) {
        QEventLoop loop;
        QTimer end;
        end.setSingleShot(true);
        end.setTimerType(Qt::PreciseTimer);
        QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
        end.start(static_cast<int>(std::ceil(left * 1000.0)));
        loop.exec();
    }
    // Also when the loop was ended early (the application is quitting): never a busy pass.
    platform::sleep_until(when);
}

}  // namespace

namespace {
volatile sig_atomic_t g_stop_signal = 0;
}  // namespace

void request_stop_from_signal(int signal_number) {
    if (g_stop_signal == 0) g_stop_signal = signal_number;
    ChildWatcher::wake_from_signal();
}

int stop_signal() { return g_stop_signal; }

uint8_t check_program_file(const char* path, uint16_t* attribute) {
    trace_entry("A0003:0100");
    if (attribute != nullptr) *attribute = 0;
    // A name without a folder is what the start looks up in PATH, never the current folder.
    if (path != nullptr && platform::program_in_path(path)) {
        std::string executable;
        return platform::program_executable(path, executable) ? 1 : 0;
    }
    uint16_t found_attribute = 0;
    uint8_t result = probe_file(path, &found_attribute);
    if (attribute != nullptr) *attribute = found_attribute;
    if (result != 1) return result;
    if (found_attribute & platform::kAttrVolume) return 2;
    if (found_attribute & platform::kAttrDirectory) return 3;
    return 1;
}

std::string unnameable_path(const void* job, const Veda1UnnameableName& name) {
    std::string folder;
    Veda1FileView view{};
    if (job != nullptr && veda1_file_view(job, &view) == 1 && view.entry != nullptr) {
        // The entry's folder: up to its last separator (never a trail byte of a character).
        const std::string_view entry = view.entry;
        std::size_t cut = std::string_view::npos;
        for (std::size_t i = 0; i < entry.size(); i += char_length(entry, i))
            if (entry[i] == '/' || entry[i] == '\\') cut = i;
        if (cut != std::string_view::npos && !platform::host_path(entry.substr(0, cut + 1), folder))
            folder = platform::utf8(entry.substr(0, cut + 1));
    }
    return folder + (name.host_name != nullptr ? name.host_name : "");
}

std::string_view unnameable_word(int32_t reason) {
    return reason == VEDA1_UNNAMEABLE_BACKSLASH ? "backslash" : "no-cp932";
}

void fill_job_block(const AppSettings& settings, DataSetRecord& record, JobParams& block) {
    block.version = 1;
    block.program = record.program;

    const char* slot_texts[6] = {kEmptyText, kEmptyText, kEmptyText,
                                 kEmptyText, kEmptyText, kEmptyText};
    if (record.use_linked != 1) {
        slot_texts[0] = record.cmd_before;
        slot_texts[3] = record.cmd_after;
    } else {
        switch (record.linked_position) {
            case 0:
                slot_texts[1] = record.linked_name;
                slot_texts[2] = record.cmd_before;
                slot_texts[3] = record.cmd_after;
                break;
            case 1:
                slot_texts[0] = record.cmd_before;
                slot_texts[1] = record.linked_name;
                slot_texts[3] = record.cmd_after;
                break;
            case 2:
                slot_texts[0] = record.cmd_before;
                slot_texts[4] = record.linked_name;
                slot_texts[5] = record.cmd_after;
                break;
            case 3:
                slot_texts[0] = record.cmd_before;
                slot_texts[3] = record.cmd_after;
                slot_texts[4] = record.linked_name;
                break;
            default:
                break;  // an unknown position puts nothing on the command line
        }
    }
    block.cmd_slot_1 = slot_texts[0];
    block.cmd_slot_2 = slot_texts[1];
    block.cmd_slot_3 = slot_texts[2];
    block.cmd_slot_4 = slot_texts[3];
    block.cmd_slot_5 = slot_texts[4];
    block.cmd_slot_6 = slot_texts[5];

    // Kilobytes to bytes in 16 bits: 64 and more wrap around, as the engine always saw it.
    block.buffer_size =
        static_cast<uint16_t>(static_cast<uint16_t>(settings.buffer_kilobytes) * 1024u);
    block.attr_mask = record.attr_mode == 0 ? kDefaultAttrMask : record.attr_mask;
    block.mat_filter = record.mat_filter;
    block.target_group = record.target_group;
    block.separator = kSeparator;
    block.no_error_check = record.no_error_check;
    block.use_mat = record.attr_mode == 2 ? 1 : 0;
    block.strict = record.strict_wildcard;
    block.launch_callback = launch_callback;
    block.entry_callback = entry_callback;
    block.spare_callback = spare_callback;
    block.error_callback = error_callback;
}

int16_t launch_callback(uint16_t, void* job, void* phase, void*, void* launch_result, uint32_t,
                        uint32_t user_value) {
    RunController* controller = RunController::find(user_value);
    return controller != nullptr ? controller->on_launch(job, phase, launch_result) : 0;
}

int16_t entry_callback(uint16_t, void* job, void* phase, void* entry, void* place, uint32_t,
                       uint32_t user_value) {
    RunController* controller = RunController::find(user_value);
    if (controller == nullptr) return 0;
    // place holds the name left out, or the number of entries when an entry is counted.
    if (veda1_phase(phase) == VEDA1_PHASE_UNNAMEABLE) return controller->on_unnameable(job, place);
    if (veda1_phase(phase) == VEDA1_PHASE_COUNTED) return controller->on_counted(job, entry, place);
    return controller->on_entry(job, phase);
}

int16_t spare_callback(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t user_value) {
    RunController* controller = RunController::find(user_value);
    return controller != nullptr ? controller->on_entry() : 0;
}

int16_t error_callback(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return -1; }

// ------------------------------------------------------------------ the controller

RunController::RunController(const AppContext& context, QObject* parent)
    : RunController(context, call_engine, parent) {}

RunController::RunController(const AppContext& context, EngineCall engine, QObject* parent)
    : QObject(parent),
      context_(context),
      engine_(std::move(engine)),
      user_value_(register_controller(this)) {
    new_data_set(record_);
}

RunController::~RunController() {
    registry().live.erase(user_value_);
    abandon_programs();
}

RunController* RunController::find(uint32_t user_value) {
    const auto& live = registry().live;
    auto it = live.find(user_value);
    return it != live.end() ? it->second : nullptr;
}

int8_t RunController::run_data_set(DataSetRecord& record, const runlog::ResumeBase* resume) {
    uint8_t result = 255;
    terminate_record_texts(record);
    JobParams block{};
    fill_job_block(context_.settings, record, block);
    block.user_value = user_value_;
    // TAV collects every started program itself: for the limit, the check of how the
    // programs ended, the run log and the summary.
    block.version = VEDA1_VERSION_EXTENDED;
    // The names the system cannot give to a program are counted and logged, never silent.
    block.ext_flags = VEDA1_HOST_REAPS | VEDA1_REPORT_UNNAMEABLE;
    if (resume != nullptr) block.ext_flags |= VEDA1_HOST_SKIPS;
    // The count would take the files that a resume skips too: no total then.
    const bool counted = counts_files_ && resume == nullptr && !watch_choice_;
    if (counted) block.ext_flags |= VEDA1_REPORT_FILE_COUNT;
    RunTracker& tracker = begin_tracking(record, resume);
    const runlog::ResumeBase* outer_resume = running_resume_;
    running_resume_ = resume;
    RunTracker* outer_tracker = running_tracker_;
    running_tracker_ = &tracker;

    run_in_progress_ = true;

    const DataSetRecord* outer_record = running_record_;
    running_record_ = &record;
    const RunProgress outer_progress = progress_;
    start_progress(record, counted);
    ++engine_depth_;
    result = watch_choice_ ? run_watch(block, tracker) : engine_(block);
    wait_for_last_programs(tracker);
    --engine_depth_;
    running_record_ = outer_record;
    running_resume_ = outer_resume;
    finished_progress_ = progress_;
    progress_ = outer_progress;
    emit run_ended();
    running_tracker_ = outer_tracker;

    run_in_progress_ = false;
    stop_requested_ = false;
    return end_tracking(tracker, result);
}

void RunController::start_progress(const DataSetRecord& record, bool total_follows) {
    progress_ = RunProgress{};
    progress_.data_set = record.number;
    progress_.title = QString::fromStdString(platform::utf8(field_text(record.title)));
    emit run_started();
    // The first entry's count comes before any launch: the first progress shown has its total.
    if (!total_follows) emit progress_changed();
}

int16_t RunController::on_counted(const void* job, const void* entry, const void* entries) {
    Veda1FileView view{};
    if (job != nullptr && veda1_file_view(job, &view) == 1 && view.file_number >= 0) {
        progress_.total = progress_.total.value_or(0) + static_cast<std::size_t>(view.file_number);
        progress_.total_grows =
            entry != nullptr && entries != nullptr &&
            *static_cast<const int16_t*>(entry) < *static_cast<const int16_t*>(entries);
        emit progress_changed();
    }
    return stop_or_go();
}

bool RunController::skip_done_file(const void* job, void* place) {
    Veda1FileView view{};
    if (running_resume_ == nullptr || place == nullptr || job == nullptr ||
        veda1_file_view(job, &view) != 1)
        return false;
    if (!running_resume_->succeeded_before(
            QString::fromStdString(platform::utf8(view.target_path))))
        return false;
    *static_cast<int32_t*>(place) = VEDA1_SKIP_FILE;
    if (running_tracker_ != nullptr) running_tracker_->skipped();
    return true;
}

int16_t RunController::on_unnameable(const void* job, const void* name) {
    if (name != nullptr && running_tracker_ != nullptr) {
        const auto& unnameable = *static_cast<const Veda1UnnameableName*>(name);
        running_tracker_->excluded(unnameable_word(unnameable.reason),
                                   unnameable_path(job, unnameable));
    }
    return stop_or_go();
}

int16_t RunController::on_launch(const void* job, const void* phase, void* place) {
    const int phase_value = veda1_phase(phase);
    const void* launch_result = place;
    // A program started is recorded whatever comes next: a stop asked for by a signal may
    // have come while the engine started it.
    if (phase_value == VEDA1_PHASE_AFTER) record_launch(job, launch_result);
    if (stop_now()) return 0;
    if (phase_value != VEDA1_PHASE_AFTER) {
        if (skip_done_file(job, place)) return 1;
        if (running_tracker_ == nullptr) return 1;
        // A program that failed meanwhile (during a question or a wait) ends the run
        // before the next launch.
        if (running_tracker_->program_failed()) return -1;
        if (watch_ != nullptr && !watch_launch_wanted(job, place)) return 1;
        const RunTracker::LaunchOptions wanted = running_tracker_->about_to_launch();
        Veda1LaunchOptions options{wanted.output_fd, wanted.own_group ? VEDA1_LAUNCH_OWN_GROUP : 0};
        if (job != nullptr && (options.flags != 0 || options.output_fd >= 0))
            veda1_set_launch_options(job, &options);
        return 1;
    }
    if (running_tracker_ != nullptr) {
        const int16_t answer = wait_for_room(*running_tracker_);
        if (answer <= 0) return answer;
    }
    return wait_after_launch(running_record_ != nullptr ? *running_record_ : record_);
}

void RunController::record_launch(const void* job, const void* launch_result) {
    Veda1FileView view{};
    if (job != nullptr && veda1_file_view(job, &view) == 1) {
        started_file_ = view.target_path;
        if (launch_result != nullptr && *static_cast<const int32_t*>(launch_result) >= 32)
            ++progress_.started;
        progress_.file = QString::fromStdString(platform::utf8(started_file_));
        emit progress_changed();
        if (running_tracker_ != nullptr) {
            const QString program = QString::fromStdString(platform::utf8(view.program));
            QString command = QString::fromStdString(platform::utf8(view.command_line));
            running_tracker_->launched(view.launch_result, view.process_id,
                                       QString::fromStdString(platform::utf8(view.target_path)),
                                       command.isEmpty() ? program : program + ' ' + command);
        }
    } else {
        started_file_.clear();
    }
}

int16_t RunController::wait_after_launch(const DataSetRecord& record) {
    switch (record.wait_type) {
        case 0:
            return questions_ != nullptr && questions_->go_on_after_launch(started_file_) ? 1 : 0;
        case 1:
            timed_wait(record.wait_seconds);
            return 1;
        default:
            return 1;
    }
}

void RunController::timed_wait(int16_t seconds) {
    const double end = platform::monotonic_seconds() + seconds;
    // A signal ends the wait at once; "実行停止" waits its end, as it always did.
    while (platform::monotonic_seconds() < end && stop_signal() == 0) {
        if (context_.settings.wait_without_events != 0) {
            // Nothing is processed: one sleep to the end.
            platform::sleep_until(end);
            continue;
        }
        emit events_due();
        wait_in_event_loop_until(std::min(end, platform::monotonic_seconds() + kWaitPassSeconds));
    }
}

bool RunController::run_checked(DataSetRecord& record, const runlog::ResumeBase* resume) {
    // The program test reads the record's texts too.
    terminate_record_texts(record);
    last_summary_.clear();
    last_counts_ = {};
    RunReport report;
    report.record = &record;
    if (check_program_file(record.program) != 1) {
        report.outcome = RunReport::Outcome::ProgramNotFound;
        report.looked_up_in_path = platform::program_in_path(record.program);
        emit run_reported(report);
        return false;
    }
    const bool ok = (record.run_on == kRunOnSlurm ? run_on_cluster(record, resume)
                                                  : run_data_set(record, resume)) >= 0;
    report.outcome = ok ? RunReport::Outcome::Ended : RunReport::Outcome::Failed;
    report.summary = last_summary_;
    emit run_reported(report);
    return ok;
}

void RunController::tell(RunNotice::Kind kind, const QString& subject) {
    emit notice(RunNotice{kind, subject});
}

void RunController::run_command(const DataSetRecord& chosen, ResumeBasePtr resume) {
    if (run_in_progress_ || held_run_.has_value()) {
        emit run_refused();
        return;
    }
    if (engine_call_active()) {
        // A force-stopped call is still on the stack below this handler; waiting here would
        // never see it return, so the run starts as soon as that call has unwound.
        held_run_ = chosen;
        held_resume_ = std::move(resume);
        return;
    }
    record_ = chosen;
    resume_ = std::move(resume);
    for (;;) {
        emit run_accepted();
        run_checked(record_, resume_.get());
        release_run();

        if (!held_run_.has_value() || engine_call_active()) return;
        record_ = *held_run_;
        resume_ = std::move(held_resume_);
        held_run_.reset();
    }
}

void RunController::release_run() {
    emit run_released();
    // A close asked for during a force-stopped call is made once that call has returned.
    if (close_pending_ && !engine_call_active()) emit close_due();
}

void RunController::request_stop() {
    stop_requested_ = true;
    if (follow_loop_ != nullptr) follow_loop_->quit();
}

bool RunController::stop_now() {
    if (stop_signal() != 0 && !signal_seen_) {
        signal_seen_ = true;
        stop_requested_ = true;
        if (stop_signal() == SIGINT)
            for (const auto& tracker : trackers_) tracker->signal_own_groups(SIGINT);
    }
    return stop_requested_;
}

void RunController::force_stop() {
    if (follow_loop_ != nullptr) {
        // The jobs would go on without TAV; the user says whether they are to end too.
        cancel_followed_job_ = questions_ != nullptr && questions_->cancel_cluster_jobs();
        follow_loop_->quit();
    }
    stop_requested_ = true;
    run_in_progress_ = false;
    release_run();
}

RunController::CloseAnswer RunController::request_close() {
    if (run_in_progress_) {
        close_pending_ = false;  // refused: a deferred close must not come later
        emit close_refused();
        return CloseAnswer::Refused;
    }
    if (engine_call_active()) {
        // A force-stopped call is still unwinding below this handler: waiting here would
        // never see it return, so the close is made as soon as it has.
        close_pending_ = true;
        return CloseAnswer::Deferred;
    }
    close_pending_ = false;
    return CloseAnswer::Allowed;
}

// ------------------------------------------------------------- programs and the log

std::string run_log_host_path(const Paths& paths) {
    // No log while the program's files have no place yet.
    std::string host;
    if (paths.log_path.empty() || !platform::host_path(paths.log_path, host)) return {};
    return host;
}

runlog::LogFile* RunController::log_file() {
    const std::string path = context_.settings.no_run_log == 0 ? log_path() : std::string();
    if (path.empty()) return nullptr;
    // Kept while the controller lives: trackers of earlier runs may still write to it.
    auto it = std::find_if(log_files_.begin(), log_files_.end(),
                           [&](const auto& file) { return file->path() == path; });
    if (it == log_files_.end()) {
        log_files_.push_back(std::make_unique<runlog::LogFile>(
            path, static_cast<uint64_t>(context_.settings.run_log_kilobytes) * 1024,
            runlog::kOlderLogFiles));
        it = log_files_.end() - 1;
    }
    return it->get();
}

RunTracker& RunController::begin_tracking(const DataSetRecord& record,
                                          const runlog::ResumeBase* resume) {
    runlog::LogFile* log = log_file();
    RunTracker::Settings settings;
    settings.data_set = record.number;
    settings.title = QString::fromStdString(platform::utf8(field_text(record.title)));
    settings.limit = running_limit(record);
    // A watch ends at a failure only when asked to; otherwise it logs and goes on.
    settings.error_check = watch_choice_ ? watch_choice_->end_on_error : record.no_error_check == 0;
    settings.watch = watch_choice_.has_value();
    settings.time_limit = time_limit_seconds(record);
    settings.output_folder = kept_output_folder(record);
    settings.output_bounds = output::bounds_from_settings(context_.settings);
    if (resume != nullptr) settings.resume_of = resume->full_run_start;
    trackers_.push_back(std::make_unique<RunTracker>(settings, log));
    RunTracker& tracker = *trackers_.back();
    connect(&tracker, &RunTracker::program_ended, this, [this, &tracker] {
        emit program_ended();
        // Only the last end of a finished run can make its tracker idle.
        if (tracker.finished() && tracker.running() == 0) drop_idle_trackers();
    });
    return tracker;
}

int16_t RunController::wait_for_room(RunTracker& tracker) {
    // Programs that ended meanwhile are reaped now, also in a run without waits.
    tracker.collect();
    if (!tracker.wait_for_room([this] { return stop_now(); }, event_wait())) return 0;
    return tracker.program_failed() ? -1 : 1;
}

std::function<void()> RunController::event_wait() const {
    if (context_.settings.wait_without_events != 0) return {};
    return ChildWatcher::process_events_waiting;
}

void RunController::wait_for_last_programs(RunTracker& tracker) {
    if (!tracker.waits_for_its_programs() || stop_now()) return;
    tracker.wait_for_all([this] { return stop_now(); }, event_wait(),
                         [this](int left) {
                             progress_.waiting_for = left;
                             emit progress_changed();
                         });
    progress_.waiting_for = 0;
}

int8_t RunController::end_tracking(RunTracker& tracker, uint8_t result) {
    tracker.collect();
    const bool failed = static_cast<int8_t>(result) < 0 || tracker.program_failed();
    const runlog::RunCounts& counts = tracker.counts();
    // Files that a resume skipped were found all the same.
    const bool no_file =
        !failed && result != 0 && counts.started + counts.refused + counts.skipped == 0;
    runlog::Outcome outcome = runlog::Outcome::Done;
    if (failed)
        outcome = runlog::Outcome::Failed;
    else if (result == 0)
        outcome = runlog::Outcome::Stopped;
    else if (no_file)
        outcome = runlog::Outcome::NoFile;
    tracker.finish(outcome, no_file);
    last_counts_ = tracker.counts();
    last_summary_ = runlog::summary_text(last_counts_);
    // Once per run, after it: a box during the run would hold it up.
    if (tracker.log_failure_to_report()) tell(RunNotice::Kind::LogUnwritable);
    const std::string output_problem = tracker.output_failure_to_report();
    if (!output_problem.empty())
        tell(RunNotice::Kind::OutputNotKept, QString::fromStdString(output_problem));
    drop_idle_trackers();
    return failed ? int8_t{-1} : static_cast<int8_t>(result);
}

std::string RunController::kept_output_folder(const DataSetRecord& record) const {
    if (!keeps_output(record)) return {};
    const std::string log = log_path();
    const std::size_t slash = log.find_last_of('/');
    return slash != std::string::npos ? log.substr(0, slash) : std::string();
}

void RunController::drop_idle_trackers() {
    // Deferred: the tracker may be reporting the end that made it idle. One call waits at a
    // time: a run that processes no events would otherwise queue one for each program.
    if (tracker_drop_queued_) return;
    tracker_drop_queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            tracker_drop_queued_ = false;
            std::erase_if(trackers_, [this](const std::unique_ptr<RunTracker>& t) {
                return t->finished() && t->running() == 0 && t.get() != running_tracker_;
            });
        },
        Qt::QueuedConnection);
}

int RunController::programs_running() const {
    int running = 0;
    for (const auto& tracker : trackers_) running += tracker->running();
    return running;
}

void RunController::abandon_programs() {
    for (const auto& tracker : trackers_) tracker->abandon();
    trackers_.clear();
}

}  // namespace tav
