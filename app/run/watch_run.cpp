// A watch: the run of a data set that goes on launching it for the files that arrive in the
// folders of its entries. Each pass is an ordinary engine call over the target group in
// which the host skips the files that have not arrived or ran already, so the engine alone
// decides what matches and how each command line reads.
#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <optional>

#include "app/core/language.h"
#include "app/run/child_watcher.h"
#include "app/run/run.h"
#include "app/run/run_tracker.h"
#include "app/runlog/run_log.h"
#include "app/watch/watch.h"
#include "platform/platform.h"

namespace tav {

struct RunController::WatchState {
    explicit WatchState(const WatchChoice& watch_choice)
        : choice(watch_choice), watcher(watch_choice.settle_milliseconds) {}

    WatchChoice choice;
    watch::FolderWatcher watcher;
    watch::WatchLedger ledger;
    // The entries the engine walks, as it names them (the first pass collects them).
    std::vector<std::string> entries;
    bool surveying = false;
    std::optional<watch::WatchPass> pass;
    // What came while no pass ran.
    bool files_due = false;
    bool rescan_due = false;
    std::vector<int> lost;
    bool failed = false;
};

namespace {

int64_t wall_clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string host_form(const char* cp932_path) {
    std::string host;
    if (cp932_path == nullptr || *cp932_path == '\0' || !platform::host_path(cp932_path, host))
        return {};
    return host;
}

// The folder an entry of the target group searches, as a host path.
std::string folder_of_entry(const std::string& entry) {
    std::string absolute;
    if (!platform::absolute_path(entry, absolute)) return {};
    const std::size_t slash = absolute.find_last_of('/');
    if (slash == std::string::npos) return {};
    return host_form(absolute.substr(0, slash + 1).c_str());
}

bool failed_result(uint8_t result) { return static_cast<int8_t>(result) < 0; }

}  // namespace

int16_t RunController::on_entry(const void* job, const void* phase) {
    if (watch_ != nullptr && watch_->surveying && phase != nullptr &&
        *static_cast<const int16_t*>(phase) == VEDA1_PHASE_BEFORE) {
        Veda1FileView view{};
        if (job != nullptr && veda1_file_view(job, &view) == 1 && view.entry != nullptr) {
            std::string entry = view.entry;
            if (std::find(watch_->entries.begin(), watch_->entries.end(), entry) ==
                watch_->entries.end())
                watch_->entries.push_back(std::move(entry));
        }
    }
    return stop_or_go();
}

bool RunController::watch_launch_wanted(const void* job, const void* skip_answer) {
    auto skip = [&] {
        if (skip_answer != nullptr)
            *static_cast<int32_t*>(const_cast<void*>(skip_answer)) = VEDA1_SKIP_FILE;
        return false;
    };
    Veda1FileView view{};
    if (job == nullptr || veda1_file_view(job, &view) != 1) return skip();
    const std::string path = host_form(view.target_path);
    if (path.empty()) return skip();
    if (watch_->surveying) {
        // The first look only learns the entries; a watch of new files takes what is there
        // now as seen.
        if (watch_->choice.new_files_only) watch_->ledger.record_seen(path);
        return skip();
    }
    if (!watch_->pass) return skip();
    std::vector<std::string> linked;
    for (const char* name : {view.linked_name_1, view.linked_name_2}) {
        std::string host = host_form(name);
        if (!host.empty()) linked.push_back(std::move(host));
    }
    switch (watch_->pass->decide(path, linked)) {
        case watch::WatchPass::Decision::Launch:
            return true;
        case watch::WatchPass::Decision::NotYet:
            watch_->watcher.recheck_later(path);
            return skip();
        case watch::WatchPass::Decision::Skip:
            break;
    }
    return skip();
}

bool RunController::watch_folders(WatchState& state) {
    std::vector<std::string> folders;
    for (const std::string& entry : state.entries) {
        const std::string folder = folder_of_entry(entry);
        if (folder.empty()) {
            tell(RunNotice::Kind::WatchFolderMissing,
                 QString::fromStdString(platform::utf8(entry)));
            return false;
        }
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    if (folders.empty()) {
        tell(RunNotice::Kind::WatchNothingToWatch);
        return false;
    }
    for (const std::string& folder : folders) {
        int index = -1;
        const QString name = QString::fromStdString(folder);
        switch (state.watcher.add_folder(folder, index)) {
            case watch::FolderWatcher::AddResult::Added:
                continue;
            case watch::FolderWatcher::AddResult::NotFound:
            case watch::FolderWatcher::AddResult::NotAFolder:
                tell(RunNotice::Kind::WatchFolderMissing, name);
                return false;
            case watch::FolderWatcher::AddResult::NotReadable:
                tell(RunNotice::Kind::WatchFolderUnreadable, name);
                return false;
            case watch::FolderWatcher::AddResult::LimitReached:
                tell(RunNotice::Kind::WatchLimitReached, name);
                return false;
            case watch::FolderWatcher::AddResult::Failed:
                tell(RunNotice::Kind::WatchFailed, name);
                return false;
        }
    }
    connect(&state.watcher, &watch::FolderWatcher::files_ready, this,
            [&state] { state.files_due = true; });
    connect(&state.watcher, &watch::FolderWatcher::overflowed, this,
            [&state] { state.rescan_due = true; });
    connect(&state.watcher, &watch::FolderWatcher::folder_lost, this,
            [&state](int index) { state.lost.push_back(index); });
    return true;
}

void RunController::wait_for_watch_event(WatchState& state) {
    emit events_due();
    // Returns after each event (a folder's, an ended program's, a signal's wake-up), so
    // nothing wakes the process while nothing happens.
    while (!state.files_due && !state.rescan_due && state.lost.empty() && !stop_now())
        ChildWatcher::process_events_waiting();
}

void RunController::watch_folder_lost(WatchState& state, int index) {
    const QString folder = QString::fromStdString(state.watcher.folder(index));
    if (running_tracker_ != nullptr) running_tracker_->note(runlog::kWatchEndedMark, {folder});
    tell(RunNotice::Kind::WatchFolderLost, folder);
}

uint8_t RunController::watch_pass(WatchState& state, JobParams& block) {
    JobParams pass = block;
    pass.ext_flags |= VEDA1_HOST_SKIPS;
    const uint8_t result = engine_(pass);
    block.entry_count = pass.entry_count;
    state.pass.reset();
    return result;
}

uint8_t RunController::run_watch(JobParams& block, RunTracker& tracker) {
    WatchState state(*watch_choice_);
    watch_ = &state;
    progress_.watching = true;
    emit progress_changed();
    const int64_t settle_ns = int64_t{state.choice.settle_milliseconds} * 1'000'000;
    // A failed launch is logged and shown; it ends the watch only when asked to.
    if (!state.choice.end_on_error) block.no_error_check = 1;

    // The first look, with nothing started, learns the entries (and, for new files only,
    // what is there already); the folders are watched before the first launch.
    JobParams survey = block;
    survey.ext_flags |= VEDA1_DRY_RUN | VEDA1_HOST_SKIPS;
    state.surveying = true;
    uint8_t result = engine_(survey);
    state.surveying = false;
    if (result == 1 && !stop_now() && !watch_folders(state)) result = 255;
    if (result == 1 && !stop_now() && !state.choice.new_files_only) {
        state.pass.emplace(state.ledger, watch::WatchPass::Kind::Everything,
                           std::vector<std::string>{}, wall_clock_ns(), settle_ns);
        result = watch_pass(state, block);
    }
    // What a pass gave: 0 stopped, 1 done, 2 no entry, negative failed.
    auto watch_goes_on = [&] {
        if (result == 0 || stop_now()) return false;
        if (state.choice.end_on_error && (failed_result(result) || tracker.program_failed()))
            return false;
        return state.watcher.folders_watched() > 0;
    };
    while (watch_goes_on()) {
        wait_for_watch_event(state);
        for (int index : state.lost) watch_folder_lost(state, index);
        state.lost.clear();
        if (stop_now()) break;
        // Programs that ended meanwhile count now (a failure may end the watch).
        tracker.collect();
        if (!watch_goes_on()) break;
        if (state.rescan_due) {
            // Events were lost: every file not launched yet (or changed since) may be new.
            state.rescan_due = false;
            state.files_due = false;
            state.watcher.take_ready();
            state.pass.emplace(state.ledger, watch::WatchPass::Kind::Everything,
                               std::vector<std::string>{}, wall_clock_ns(), settle_ns);
        } else if (state.files_due) {
            state.files_due = false;
            std::vector<std::string> arrived = state.watcher.take_ready();
            if (arrived.empty()) continue;
            state.pass.emplace(state.ledger, watch::WatchPass::Kind::Arrived, std::move(arrived),
                               wall_clock_ns(), settle_ns);
        } else {
            continue;
        }
        result = watch_pass(state, block);
    }
    if (state.choice.end_on_error && tracker.program_failed()) result = 255;
    if (!failed_result(result)) result = stop_now() ? 0 : 1;
    watch_ = nullptr;
    return result;
}

}  // namespace tav
