// One run's view of the programs it started: the counts of the summary, the run log's lines,
// the limit of programs at once and the check of how the programs ended. The run controller
// makes one per run and keeps it while programs of that run still run.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "app/output/kept_output.h"
#include "app/run/child_watcher.h"
#include "app/runlog/run_log.h"
#include "app/runlog/run_summary.h"

namespace tav {

class RunTracker : public QObject {
    Q_OBJECT
public:
    struct Settings {
        int data_set = 0;
        QString title;             // UTF-8 form of the data set's title
        int limit = 0;             // programs at once; 0 no limit
        bool error_check = false;  // the data set's error check (no_error_check 0)
        int time_limit = 0;        // seconds a program may run; 0 no limit
        // Where TAV.OUT lies (the host path of the log's folder) when the run keeps its
        // programs' output; empty when it does not.
        std::string output_folder;
        output::Bounds output_bounds;  // how much of it is kept
        // A resume: the start field of the full run it resumes (its "# run" line says so).
        std::string resume_of;
        bool watch = false;  // the run watches its folders ("# run" says so)
    };
    // log: nullptr when the log is off; it must outlive the tracker.
    RunTracker(const Settings& settings, runlog::LogFile* log, QObject* parent = nullptr);
    ~RunTracker() override;

    // Phase 1 of a launch: the program is about to start (its start time and run time count
    // from here). How it must start: in a process group of its own when a time limit is set,
    // with its output into a file of its own when the run keeps it.
    struct LaunchOptions {
        bool own_group = false;
        int output_fd = -1;
    };
    LaunchOptions about_to_launch();
    // Phase 2 of a launch: the engine's launch result, the started program's id (0 when the
    // launch was refused), the target file and the command line.
    void launched(int launch_result, int pid, const QString& file, const QString& command);
    // A file that a resume does not start again: counted, not logged.
    void skipped() { counts_.add_skipped(); }
    // A name the search left out (its reason's log word and its host path): counted and
    // logged once, also when a watch's passes meet it again.
    void excluded(std::string_view reason_word, std::string_view host_path) {
        if (!excluded_.emplace(host_path).second) return;
        counts_.add_unnameable();
        if (logger_) logger_->excluded(reason_word, host_path);
    }

    // With a limit set: waits until fewer than the limit of this run's programs run. stop
    // ends the wait early (false); see ChildWatcher::wait_until_fewer. True at once without
    // a limit.
    bool wait_for_room(const std::function<bool()>& stop,
                       const std::function<void()>& wait_for_events);
    // True for a run that waits for its programs after its last launch and judges how they
    // ended: one with a limit or a time limit.
    bool waits_for_its_programs() const { return settings_.limit > 0 || settings_.time_limit > 0; }
    // After the last launch: waits until every program of the run has ended, calling
    // still_running with the number left before each pass. False when stop ended the wait.
    bool wait_for_all(const std::function<bool()>& stop,
                      const std::function<void()>& wait_for_events,
                      const std::function<void(int)>& still_running);

    // True once a program of the run ended with another status than 0, by a signal or at its
    // time limit while the run checks statuses (a limit or a time limit set and the error
    // check on): the run must end as failed, as after a refused launch.
    bool program_failed() const { return program_failed_; }

    // The run has ended (the engine returned): the "# end" line with the counts.
    void finish(runlog::Outcome outcome, bool no_file_found);
    bool finished() const { return finished_; }

    const runlog::RunCounts& counts() const { return counts_; }
    int running() const { return watcher_.running(); }
    // Takes in the ends that have come (never waits).
    void collect() { watcher_.collect(); }
    // Passes a signal on to the programs that lead groups of their own.
    void signal_own_groups(int signal_number) { watcher_.signal_own_groups(signal_number); }
    // True the first time it is asked after a write of the log failed for this run.
    bool log_failure_to_report();
    // The first reason a launch could not keep its output, once; empty otherwise.
    std::string output_failure_to_report();

    // A "#" line of the run's own in the log.
    void note(std::string_view mark, const QStringList& fields);

    // TAV stops watching: the programs still running get their lines now, with Runtime,
    // Exit and Signal empty.
    void abandon();

signals:
    // A program of the run has ended (its line is written).
    void program_ended();

private:
    void on_ended(const ChildEnd& end);

    Settings settings_;
    std::unique_ptr<runlog::RunLogger> logger_;
    ChildWatcher watcher_;
    runlog::RunCounts counts_;
    std::unordered_map<pid_t, runlog::LaunchLine> started_;
    std::set<std::string, std::less<>> excluded_;  // host paths of the names left out
    std::unique_ptr<output::RunOutput> output_;
    output::RunOutput::Launch launch_output_;              // of the launch under way
    std::unordered_map<pid_t, std::string> output_files_;  // host paths, by program
    int launches_ = 0;
    QDateTime launch_time_;     // of the launch under way
    double launch_clock_ = -1;  // the same on the watcher's clock
    bool program_failed_ = false;
    bool finished_ = false;
};

}  // namespace tav
