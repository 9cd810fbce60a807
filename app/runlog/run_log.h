// The run log TAV.LOG: one tab-separated UTF-8 line per launch, grouped by "# run" and
// "# end" lines, kept under a size bound with older files beside it.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/runlog/run_summary.h"
#include "platform/platform.h"

namespace tav::runlog {

// The first line of every log file.
inline constexpr std::string_view kHeaderLine =
    "Seq\tDataSet\tStart\tRuntime\tPID\tLaunch\tExit\tSignal\tFile\tCommand\tResult\tOutput";
// The header of logs written before the Result and Output columns; their lines have ten
// fields and are still read.
inline constexpr std::string_view kOlderHeaderLine =
    "Seq\tDataSet\tStart\tRuntime\tPID\tLaunch\tExit\tSignal\tFile\tCommand";
inline constexpr std::string_view kRunMark = "# run";
inline constexpr std::string_view kEndMark = "# end";
// A name the search left out: "# excluded", the reason's word, the path with its control
// characters and invalid bytes escaped.
inline constexpr std::string_view kExcludedMark = "# excluded";
// A message of the cluster that a run went to ("# slurm", then Slurm's own words).
inline constexpr std::string_view kSlurmMark = "# slurm";
// The field after the start time of a resume's "# run" line: this word, a blank and the start
// time of the full run it resumes, as that run's own "# run" line writes it.
inline constexpr std::string_view kResumeMark = "resume";
// The current file stays below this (10 MiB, about 70,000 launch lines; TAV.INI's log_kb1 sets
// another); the older files hold what came before it, TAV.LOG.1 the newest of them.
inline constexpr uint64_t kDefaultSizeLimit = 10 * 1024 * 1024;
inline constexpr int kOlderLogFiles = 5;

// One launch as its line says it.
struct LaunchLine {
    int seq = 0;       // the launch's number within its run, from 1
    int data_set = 0;  // the data set's number
    QDateTime start;   // when the program was started (local time)
    int pid = 0;       // 0 for a refused launch (written empty); a Slurm task: the array job
    // A task of a Slurm job array: its number (PID reads "job_task", as 12345_7).
    std::optional<int> array_task;
    int launch = 0;  // the launch result that the engine gave
    // How the program ended; all empty while it runs or when TAV stopped watching it.
    std::optional<double> runtime;   // seconds
    std::optional<int> exit_status;  // empty when a signal ended the program
    std::optional<int> signal;       // 0 when none
    QString file;                    // the target file
    QString command;                 // the command line
    bool timed_out = false;          // TAV ended it at its time limit
    QString output;                  // its kept output, relative to the log's folder; or empty
};

// How a launch ended, as far as its line tells; the Result column holds its word.
enum class LaunchResult {
    Refused,    // the program was not started ("refused")
    Unknown,    // started, but its end was not seen: TAV stopped watching it ("running")
    ExitZero,   // ended with status 0 ("ok")
    ExitOther,  // ended with another status ("exit")
    Signalled,  // ended by a signal ("signal")
    TimedOut,   // ended by TAV at its time limit ("timeout")
};
LaunchResult result_of(const LaunchLine& line);
// Refused, another status, a signal or the time limit.
bool is_failure(LaunchResult result);
std::string_view result_word(LaunchResult result);
std::optional<LaunchResult> result_from_word(std::string_view word);

// How a run ended, as its "# end" line says: all files done, stopped by the user, failed,
// or ended normally without finding a single file.
enum class Outcome { Done, Stopped, Failed, NoFile };
std::string_view outcome_word(Outcome outcome);
std::optional<Outcome> outcome_from_word(std::string_view word);

// Local time in ISO 8601 with milliseconds and the offset from UTC,
// "2026-12-20T15:23:47.123+09:00".
QString iso_time(const QDateTime& time);
std::string iso_time_text(const QDateTime& time);  // the same as UTF-8 bytes

// A field as the log holds it: tabs and line breaks become blanks.
std::string clean_field(const QString& text);

// The text of a launch line, without its line break.
std::string format_launch(const LaunchLine& line);
// "# run", number, title, start time; for a resume then "resume" and the start field of the
// full run it resumes; for a run that watches its folders for files that arrive, "watch".
std::string format_run_line(int data_set, const QString& title, const QDateTime& start,
                            std::string_view resume_of = {}, bool watch = false);
// The field of the "# run" line of a run that watches.
inline constexpr std::string_view kWatchField = "watch";
// "# watch-ended", then the folder: a watched folder went away and is watched no longer.
inline constexpr std::string_view kWatchEndedMark = "# watch-ended";
// "# excluded", reason_word, the host path shown escaped.
std::string format_excluded_line(std::string_view reason_word, std::string_view host_path);
// "# end", outcome, then started, refused, ended with 0, ended otherwise, still running.
std::string format_end_line(Outcome outcome, const RunCounts& counts);

// True when line (a file's first line) is a run log's header, of this or another layout
// of the columns.
bool is_header_line(std::string_view line);

// The log file with its older companions (path + ".1" the newest of them). Lines reach the
// file in one write of whole lines at its end, under an exclusive lock on the file itself,
// which every writer takes around each append and each rotation and under which it reads
// the size: several TAVs writing one log (the same folder reached twice, a start without the
// single-instance check) neither lose lines nor rotate over each other. A crash leaves at
// most a torn last line, which the next append cuts off first. Only a regular file of the
// user's own with one link and a log's header is written (no link followed, never
// blocking on a FIFO); anything else is left untouched and the append fails. The file stays
// open (close-on-exec, so no started program inherits it) between appends.
class LogFile {
public:
    explicit LogFile(std::string path, uint64_t size_limit = kDefaultSizeLimit,
                     int older_files = kOlderLogFiles);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    const std::string& path() const { return path_; }
    // The n-th older file, from 1 (the newest).
    std::string older_path(int n = 1) const { return path_ + "." + std::to_string(n); }
    uint64_t size_limit() const { return size_limit_; }

    // Appends lines (each ending with '\n') of the run named by run_line ("# run" ...).
    // When they would take the file to the limit, the file first becomes the older one and a
    // new file starts with the header. run_line goes in front of the lines when the file does
    // not end in that run's lines (a new file, another run's or another writer's lines, or
    // the run's own end); closes_run: the lines end the run. False when the lines could not
    // be written (why_not() then says why).
    bool append(std::string_view lines, std::string_view run_line, bool closes_run = false);
    const std::string& why_not() const { return why_not_; }

    // How many files were started (the header written) by this object; for tests.
    int files_started() const { return files_started_; }

private:
    enum class Step { Written, Again, Failed };
    Step append_locked(std::string_view lines, std::string_view run_line, bool closes_run);
    bool rotate();
    bool holds_a_log(uint64_t size);

    std::string path_;
    uint64_t size_limit_;
    int older_files_;
    platform::File file_;
    platform::FileId open_id_;  // the file that file_ holds
    platform::FileId checked_;  // the file whose header was found
    int files_started_ = 0;
    std::string why_not_;
    // Where this object's last lines end, and their run: the file ends in that run's lines
    // while it is still that file of that size.
    platform::FileId written_id_;
    uint64_t written_end_ = 0;
    std::string open_run_;
};

// One run's share of the log. Lines of a run that come after another run's lines, after its
// own "# end" line or at the top of a new file are preceded by the run's "# run" line again,
// so a reader always knows the run of each line. A failed write never stops anything: it is
// remembered, and failure_to_report() answers true once for the run.
class RunLogger {
public:
    // resume_of: the start field of the full run that this run resumes; empty for a full run.
    RunLogger(LogFile& file, int data_set, const QString& title, const QDateTime& start,
              std::string_view resume_of = {}, bool watch = false);

    void begin();  // the "# run" line
    void launch(const LaunchLine& line);
    // A name of the run's target group that the system cannot give to a program.
    void excluded(std::string_view reason_word, std::string_view host_path);
    // A "#" line of the run's own (mark, then the fields divided by tabs, cleaned).
    void note(std::string_view mark, const QStringList& fields);
    void end(Outcome outcome, const RunCounts& counts);

    int data_set() const { return data_set_; }
    bool failed() const { return failed_; }
    // True the first time it is asked after a write of this run failed.
    bool failure_to_report();

private:
    void write(const std::string& lines, bool closes_run);

    LogFile& file_;
    int data_set_;
    std::string run_line_;
    bool failed_ = false;
    bool reported_ = false;
};

}  // namespace tav::runlog
