/*
 * Follows a program from launch to log line. about_to_launch() fixes the start time and opens the
 * output file, launched() logs a refused launch at once or parks the line of a started one in
 * started_, and on_ended() completes that line when the watcher reports the end. The pid ties
 * started_, output_files_ and the watcher together. finish() closes the run's counts, though later
 * ends still get their lines; abandon() writes what is left incomplete. logger_ and output_ stay
 * null when the log or the kept output is off.
 */
#include "app/run/run_tracker.h"

#include "platform/platform.h"

namespace tav {

RunTracker::RunTracker(const Settings& settings, runlog::LogFile* log, QObject* parent)
    : QObject(parent), settings_(settings) {
    if (log != nullptr) {
        logger_ = std::make_unique<runlog::RunLogger>(*log, settings.data_set, settings.title,
                                                      QDateTime::currentDateTime(),
                                                      settings.resume_of, settings.watch);
        logger_->begin();
    }
    if (!settings.output_folder.empty())
        output_ = std::make_unique<output::RunOutput>(settings.output_folder, settings.data_set,
                                                      QDateTime::currentDateTime(),
                                                      settings.output_bounds);
    connect(&watcher_, &ChildWatcher::ended, this, &RunTracker::on_ended);
}

RunTracker::~RunTracker() { output::RunOutput::close_launch(launch_output_); }

void RunTracker::note(std::string_view mark, const QStringList& fields) {
    if (logger_) logger_->note(mark, fields);
}

RunTracker::LaunchOptions RunTracker::about_to_launch() {
    // The instant alone: the log's line turns it into local time, once a second at most,
    // where the local clock would look up the time zone (two stat calls) for every launch.
    launch_time_ = QDateTime::currentDateTimeUtc();
    launch_clock_ = ChildWatcher::now();
    LaunchOptions options;
    options.own_group = settings_.time_limit > 0;
    if (output_) {
        output::RunOutput::close_launch(launch_output_);  // a launch that never came
        // Uses the number that launched() will give as seq, since launches_ goes up only there:
        // after 4 launches the file is opened for 5 and the line gets seq 5.
        launch_output_ = output_->open_launch(launches_ + 1);
        options.output_fd = launch_output_.fd;
    }
    return options;
}

void RunTracker::launched(int launch_result, int pid, const QString& file, const QString& command) {
    runlog::LaunchLine line;
    line.seq = ++launches_;
    line.data_set = settings_.data_set;
    // A negative clock means no start was taken: the line then starts now and the watcher gets no
    // start time.
    const bool timed = launch_clock_ >= 0;
    line.start = timed ? launch_time_ : QDateTime::currentDateTimeUtc();
    line.launch = launch_result;
    line.file = file;
    line.command = command;
    // The program holds the file now; TAV needs it no more.
    output::RunOutput::Launch kept = launch_output_;
    output::RunOutput::close_launch(launch_output_);
    if (pid > 0 && !kept.host_path.empty()) {
        line.output = kept.relative;
        output_files_[pid] = kept.host_path;
    } else if (!kept.host_path.empty()) {
        platform::remove_file(kept.host_path);  // nothing was started to write it
    }
    if (pid <= 0) {
        counts_.add_refused();
        if (logger_) logger_->launch(line);
        return;
    }
    line.pid = pid;
    counts_.add_started();
    started_[pid] = line;
    // Its end comes through the next collect (at once, in the launch that follows).
    watcher_.watch(pid, timed ? std::optional<double>(launch_clock_) : std::nullopt,
                   settings_.time_limit);
    launch_clock_ = -1;
}

bool RunTracker::wait_for_room(const std::function<bool()>& stop,
                               const std::function<void()>& wait_for_events) {
    if (settings_.limit <= 0) return true;
    // With a limit of 3 this returns once 2 or fewer run, which leaves room for one launch.
    return watcher_.wait_until_fewer(settings_.limit, stop, wait_for_events);
}

bool RunTracker::wait_for_all(const std::function<bool()>& stop,
                              const std::function<void()>& wait_for_events,
                              const std::function<void(int)>& still_running) {
    watcher_.collect();
    while (watcher_.running() > 0) {
        // Waiting for fewer than the present number ends the wait at the next end, so
        // still_running gets a fresh count: 3, then 2, or 1 if two ended together.
        const int left = watcher_.running();
        if (still_running) still_running(left);
        if (!watcher_.wait_until_fewer(left, stop, wait_for_events)) return false;
    }
    // What is left of groups ended at their time limit goes before the run ends.
    return watcher_.wait_until_all_ended(stop, wait_for_events);
}

void RunTracker::on_ended(const ChildEnd& end) {
    auto it = started_.find(end.pid);
    // A pid no longer in started_, as after abandon(), is ignored.
    if (it == started_.end()) return;
    runlog::LaunchLine line = it->second;
    started_.erase(it);
    if (auto file = output_files_.find(end.pid); file != output_files_.end()) {
        output::RunOutput::finish_file(file->second, output_->file_limit());
        output_files_.erase(file);
    }
    if (end.known) {
        line.runtime = end.runtime;
        line.exit_status = end.exit_status;
        line.signal = end.signal;
        line.timed_out = end.timed_out;
    }
    // An end whose details are not known counts as not ok, yet does not set program_failed_ below.
    const bool ok = end.known && end.exit_status == 0 && !end.timed_out;
    counts_.add_ended(ok);
    if (!ok && end.known && waits_for_its_programs() && settings_.error_check && !finished_)
        program_failed_ = true;
    if (logger_) logger_->launch(line);
    emit program_ended();
}

void RunTracker::finish(runlog::Outcome outcome, bool no_file_found) {
    // Ends that have come must be in counts_ before the end line is written; they can still set
    // program_failed_, as finished_ is not yet true.
    watcher_.collect();
    finished_ = true;
    counts_.no_file_found = no_file_found;
    if (logger_) logger_->end(outcome, counts_);
}

std::string RunTracker::output_failure_to_report() {
    return output_ && output_->failure_to_report() ? output_->why_not() : std::string();
}

bool RunTracker::log_failure_to_report() { return logger_ && logger_->failure_to_report(); }

void RunTracker::abandon() {
    // Programs that have already ended get full lines through on_ended() first. The rest are
    // written in no fixed order, as started_ is a hash map; clearing it keeps a late end from
    // logging a second line.
    watcher_.collect();
    watcher_.release_all();
    for (const auto& [pid, line] : started_)
        if (logger_) logger_->launch(line);
    started_.clear();
}

}  // namespace tav
