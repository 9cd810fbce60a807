// The run controller: one object that owns everything a run needs while it goes on (the
// record, the flags, the depth of engine calls, the run held back behind a force-stopped
// call, the close asked for meanwhile) together with the engine callbacks and the waits.
// It shows nothing: it reports through its signals (and asks through the questions it is
// given), and a presenter of the shell shows that. The engine's callbacks find it again
// through the block's user_value.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/run/progress.h"
#include "app/run/run_report.h"
#include "app/runlog/run_summary.h"
#include "app/store/dataset.h"
#include "veda1.h"

namespace tav {

class RunTracker;
namespace runlog {
class LogFile;
class RunLogger;
struct ResumeBase;
}  // namespace runlog
namespace cluster {
class ArrayFollower;
}

// What a resume takes from the log: the files that need no new run. Shared, so that a run
// held behind a force-stopped call keeps it.
using ResumeBasePtr = std::shared_ptr<const runlog::ResumeBase>;

struct AppContext;
struct AppSettings;
struct Paths;

// The run log TAV.LOG beside TAV.DAT as a host path; empty before the paths are set.
std::string run_log_host_path(const Paths& paths);

// A stop asked for by a signal (SIGINT, SIGTERM, SIGHUP to a command-line run). Safe to call
// from a signal handler: it only records the first signal and wakes the run's waits; every
// controller treats it as "実行停止" at its next callback or wait pass.
void request_stop_from_signal(int signal_number);
// The signal that asked for the stop, 0 when none did.
int stop_signal();
// One launch that a run would make, as the engine's dry run gives it.
struct PlannedLaunch {
    std::string file;        // the target file (code page 932)
    QString command;         // the program and its argument text, as the run log shows them
    std::string shell_line;  // the program and each argument quoted for a POSIX shell (UTF-8)
};
// What a run on a cluster submits: every launch of the dry run, or why there is none.
struct RunPlan {
    std::vector<PlannedLaunch> launches;
    QString problem;  // not empty: the run cannot be made (a file fails, the walk fails)
};

// 1 a file, 2 a volume label, 3 a directory, 0 no entry, 253 the search failed otherwise.
// A name without a folder is looked up in PATH as the start does: 1 found, 0 not.
uint8_t check_program_file(const char* path, uint16_t* attribute = nullptr);

// A name the search leaves out (the engine's VEDA1_PHASE_UNNAMEABLE): its full host path,
// made of the folder of the entry job walks and the name's own bytes (UTF-8, maybe invalid).
std::string unnameable_path(const void* job, const Veda1UnnameableName& name);
// Why such a name is left out, as the log's word: "no-cp932", "backslash".
std::string_view unnameable_word(int32_t reason);

// Fills block from record and the settings (slots by the linked-name position) with the
// controller callbacks below; user_value is left to the caller. The engine normalises the
// target group in place, so the record must be one the caller owns and may change.
void fill_job_block(const AppSettings& settings, DataSetRecord& record, JobParams& block);

// The engine callbacks: each finds its controller by user_value. A callback whose
// controller is gone answers "stop" (-1 for the error callback, as always).
int16_t launch_callback(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t user_value);
int16_t entry_callback(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t user_value);
int16_t spare_callback(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t user_value);
int16_t error_callback(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t user_value);

class RunController : public QObject {
    Q_OBJECT
public:
    // The engine's entry point (TAV of VEDA1); tests hand in a fake.
    using EngineCall = std::function<uint8_t(JobParams&)>;
    // What a close request gets while runs may be on the stack.
    enum class CloseAnswer { Refused, Deferred, Allowed };

    // The context's settings are read as each run needs them (a change shows at once), its
    // paths name the run log.
    explicit RunController(const AppContext& context, QObject* parent = nullptr);
    RunController(const AppContext& context, EngineCall engine, QObject* parent = nullptr);
    ~RunController() override;
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    // The number that the engine hands back to the callbacks (never 0), and its owner.
    uint32_t user_value() const { return user_value_; }
    static RunController* find(uint32_t user_value);

    // ---- state
    bool run_in_progress() const { return run_in_progress_; }
    bool stop_requested() const { return stop_requested_ || stop_signal() != 0; }
    // True while an engine call of a run is still on the stack (also after a force stop).
    // Everything that runs meanwhile is called from inside that call (a wait or a box of a
    // callback), so nothing may wait for it in place: a run chosen then is held and starts
    // once the call has returned, and a close is made only then.
    bool engine_call_active() const { return engine_depth_ > 0; }
    bool run_held() const { return held_run_.has_value(); }
    bool close_pending() const { return close_pending_; }
    // The record the run command runs; it stays unchanged until the engine call returns.
    const DataSetRecord& record() const { return record_; }

    // ---- runs
    // The run command once the editor has closed through "実行" with the chosen record:
    // refuses a second run (run_refused), checks the program, runs, reports, releases.
    // The record is taken over only when the run is accepted; a run chosen while a
    // force-stopped engine call is unwinding starts right after that call has returned.
    // resume: files that ended with status 0 before are skipped (a resume; see run_data_set).
    void run_command(const DataSetRecord& chosen, ResumeBasePtr resume = {});
    // Tests the program of record, runs it and reports the outcome (run_reported). Its texts
    // are cut at their fields' last bytes before anything reads them. True when the run ended
    // normally.
    bool run_checked(DataSetRecord& record, const runlog::ResumeBase* resume = nullptr);
    // Runs record through the engine; its signed 8-bit result. With resume the host is asked
    // before each launch: a file that resume names as done starts nothing and counts as
    // skipped, and the run's "# run" line names the full run it resumes.
    int8_t run_data_set(DataSetRecord& record, const runlog::ResumeBase* resume = nullptr);

    // ---- stop and close
    // "実行停止": the run ends at the engine's next callback.
    void request_stop();
    // "強制停止": the run counts as ended at once (run_released); the engine call still
    // unwinds later.
    void force_stop();
    // A close of the main window: refused during a run (close_refused), deferred while a
    // force-stopped call unwinds (close_due comes once it has returned), allowed otherwise.
    CloseAnswer request_close();

    // Who answers the run's questions (not owned; nullptr: every answer is no).
    void set_questions(RunQuestions* questions) { questions_ = questions; }

    // ---- what the callbacks do
    // After the engine has started a program (phase 2): the question or the timed wait of
    // the running data set. 1 goes on, 0 stops the run.
    int16_t wait_after_launch(const DataSetRecord& record);
    // Waits seconds on a monotonic clock. Unless wait_without_events is set, it blocks in the
    // event loop (events handled as they come, events_due a few times a second); otherwise it
    // sleeps to the end and processes nothing.
    void timed_wait(int16_t seconds);
    int16_t on_launch(const void* phase) { return on_launch(nullptr, phase, nullptr); }
    // The same with the engine's job (for the file it has just started) and the launch result.
    // In phase 1 of a resume, place is where a skip is answered; in phase 2 the launch result.
    int16_t on_launch(const void* job, const void* phase, void* place);

    // ---- progress
    // Whether runs count their files for the progress total, for a caller that shows it (a
    // window, a terminal). The engine counts each entry from the listing it launches from, so
    // the total grows entry by entry and costs no walk of its own. Off: no total. A resume
    // and a watch have no total either (skipped and arriving files are not known ahead).
    void set_counts_files(bool counts) { counts_files_ = counts; }
    // The run in progress: data set, files started so far, the total when known, the file
    // just started.
    const RunProgress& progress() const { return progress_; }
    // The progress of the last run whose engine call has returned (its total among it).
    const RunProgress& finished_progress() const { return finished_progress_; }

    // ---- runs on a Slurm cluster
    // The launches of a run as the dry run gives them (the shell installs the engine's dry
    // run); a data set that runs on Slurm submits exactly these.
    using RunPlanner = std::function<RunPlan(const DataSetRecord&)>;
    void set_run_planner(RunPlanner planner) { run_planner_ = std::move(planner); }
    // Submits record's launches to Slurm as one job array and follows its tasks until all
    // have ended, each logged as it ends; its result as run_data_set's.
    // With resume, files that ended with status 0 before are not submitted (they count as
    // skipped).
    int8_t run_on_cluster(DataSetRecord& record, const runlog::ResumeBase* resume = nullptr);
    // The array job of the run being followed; empty when none.
    std::string followed_job() const;

    // ---- programs at once, statuses, the run log
    const AppContext& context() const { return context_; }
    // The run log TAV.LOG beside TAV.DAT (a host path); empty before the paths are set.
    std::string log_path() const { return run_log_host_path(context_.paths); }
    // The counts of the last run that reached the engine, and its summary line (empty before
    // the first such run).
    const runlog::RunCounts& last_counts() const { return last_counts_; }
    const QString& last_summary() const { return last_summary_; }
    // Programs of this controller's runs that are still running (also of runs that ended).
    int programs_running() const;
    // TAV stops watching the programs still running: their log lines are written now.
    void abandon_programs();
    int16_t on_entry() const { return stop_or_go(); }
    // The same with the engine's job and the phase (a watch reads the entry there).
    int16_t on_entry(const void* job, const void* phase);
    // The entry callback's phase VEDA1_PHASE_UNNAMEABLE: a name the search left out (name).
    int16_t on_unnameable(const void* job, const void* name);
    // The entry callback's phase VEDA1_PHASE_COUNTED: the files of entry number entry (of
    // entries) are added to the progress total.
    int16_t on_counted(const void* job, const void* entry, const void* entries);

    // ---- watching
    struct WatchChoice {
        bool new_files_only = false;     // start with the files that arrive from now on
        bool end_on_error = false;       // a failed launch ends the watch
        int settle_milliseconds = 2000;  // a file written but not closed is complete then
    };
    // Runs from now on watch (until cleared): each first runs its data set (unless
    // new_files_only), then launches it for each file that arrives in, or changes in, the
    // folders of its entries, until it is stopped or no folder is left to watch. The engine
    // decides what matches; the watch only says which of the matching files start now.
    void set_watch(std::optional<WatchChoice> choice) { watch_choice_ = choice; }
    const std::optional<WatchChoice>& watch_choice() const { return watch_choice_; }
    bool watching() const { return watch_ != nullptr; }

signals:
    // The run command has taken a run (also a held one, as it starts) and counts it as
    // running until run_released: after its report, or at once by a force stop.
    void run_accepted();
    void run_released();
    // A run chosen or a close asked for while a run is in progress: nothing is done.
    void run_refused();
    void close_refused();
    // What the run has to tell on its way (shown before its outcome), and its outcome.
    void notice(const tav::RunNotice& notice);
    void run_reported(const tav::RunReport& report);
    // Pending events should be processed now, without waiting.
    void events_due();
    // A close deferred behind a force-stopped call may be made now.
    void close_due();
    // A run's engine call begins (progress_changed follows, with the first count when the
    // run counts its files) or has returned
    // (finished_progress() then holds what it did).
    void run_started();
    void run_ended();
    // progress() has changed: a run began, an entry was counted, or a program was started.
    void progress_changed();
    // A started program has ended (its log line is written).
    void program_ended();

private:
    // The tracker of a run about to call the engine, and its end once the call returned.
    RunTracker& begin_tracking(const DataSetRecord& record, const runlog::ResumeBase* resume);
    // Phase 1 of a resume: true (and the file skipped) when it ended with status 0 before.
    bool skip_done_file(const void* job, void* place);
    int8_t end_tracking(RunTracker& tracker, uint8_t result);
    // Where TAV.OUT lies (the host path of the log's folder) when record keeps its programs'
    // output; empty when it does not.
    std::string kept_output_folder(const DataSetRecord& record) const;
    // Phase 2 of a launch: the progress and the tracker learn of the file just started.
    void record_launch(const void* job, const void* launch_result);
    // Then the limit wait. -1 a program of the run failed (with a limit and the error
    // check), 0 stopped, 1 go on.
    int16_t wait_for_room(RunTracker& tracker);
    // After the engine call of a run that watches its programs: waits until they have ended
    // (the progress says how many are left), unless the run was stopped meanwhile.
    void wait_for_last_programs(RunTracker& tracker);
    std::function<void()> event_wait() const;
    // A watch: its passes over the target group while it lasts (watch_run.cpp).
    struct WatchState;
    uint8_t run_watch(JobParams& block, RunTracker& tracker);
    uint8_t watch_pass(WatchState& state, JobParams& block);
    bool watch_folders(WatchState& state);
    void wait_for_watch_event(WatchState& state);
    void watch_folder_lost(WatchState& state, int index);
    // Phase 1 of a launch during a watch: writes the skip answer; false when the file is
    // skipped.
    bool watch_launch_wanted(const void* job, const void* skip_answer);
    void drop_idle_trackers();
    void tell(RunNotice::Kind kind, const QString& subject = {});

    int16_t stop_or_go() const { return stop_requested() ? 0 : 1; }
    // A stop asked for by the user or by a signal; a Ctrl-C is passed on to the programs
    // that run in process groups of their own.
    bool stop_now();
    // The run counts as ended: run_released, then a close deferred meanwhile is due.
    void release_run();
    // Resets progress() for record's run; progress_changed follows now, or with the first
    // entry's count when total_follows.
    void start_progress(const DataSetRecord& record, bool total_follows);
    // The log file at path, kept while the controller lives; nullptr when the log is off.
    runlog::LogFile* log_file();

    const AppContext& context_;
    EngineCall engine_;
    uint32_t user_value_ = 0;

    DataSetRecord record_{};
    // The record of the innermost engine call, while one is on the stack.
    const DataSetRecord* running_record_ = nullptr;
    int engine_depth_ = 0;
    std::optional<DataSetRecord> held_run_;
    ResumeBasePtr resume_, held_resume_;  // of record_ and of the held run
    // The resume of the innermost engine call, while one is on the stack.
    const runlog::ResumeBase* running_resume_ = nullptr;

    bool run_in_progress_ = false;
    bool stop_requested_ = false;
    bool close_pending_ = false;
    bool signal_seen_ = false;  // a stop signal has been acted on
    RunQuestions* questions_ = nullptr;

    std::optional<WatchChoice> watch_choice_;
    WatchState* watch_ = nullptr;  // of the watch under way, on its stack

    bool counts_files_ = false;
    RunPlanner run_planner_;
    cluster::ArrayFollower* follower_ = nullptr;  // of the cluster run being followed
    QEventLoop* follow_loop_ = nullptr;           // its wait, ended by a stop
    bool cancel_followed_job_ = false;            // a force stop chose to cancel the jobs
    RunProgress progress_;
    RunProgress finished_progress_;
    std::string started_file_;  // code page 932

    std::vector<std::unique_ptr<runlog::LogFile>> log_files_;  // by path, never dropped
    std::vector<std::unique_ptr<RunTracker>> trackers_;        // runs whose programs may still run
    RunTracker* running_tracker_ = nullptr;                    // of the innermost engine call
    bool tracker_drop_queued_ = false;
    runlog::RunCounts last_counts_;
    QString last_summary_;
};

}  // namespace tav
