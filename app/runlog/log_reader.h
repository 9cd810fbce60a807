// Reading the run log back: its runs, newest first, each with its launches in order.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/runlog/run_log.h"
#include "app/runlog/run_summary.h"

namespace tav::runlog {

struct LogRow {
    LaunchLine launch;
    std::string text;  // the line as the file holds it
};

struct LogRun {
    int data_set = 0;
    QString title;
    QDateTime start;
    std::string start_field;         // the start time as its "# run" line writes it
    std::string resume_of;           // a resume: the start field of the full run it resumes
    std::optional<Outcome> outcome;  // empty while the run has no "# end" line
    std::vector<LogRow> rows;        // by Seq
};

// The runs in text (one log file's content, or several in the order written), newest
// first. Lines that do not parse, and a last line without its line break, are skipped.
std::vector<LogRun> parse_runs(std::string_view text);
// The text of one log file (host path) for reading back: only a regular file, opened
// without blocking (a FIFO or a device gives nothing), and at most bound bytes of it (its
// end, from a line start, when it is larger).
std::string read_log_text(const std::string& path, uint64_t bound);
// The runs of the log at path and its older files, at most size_limit bytes of each.
std::vector<LogRun> read_runs(const std::string& path, uint64_t size_limit = kDefaultSizeLimit);

// The counts that the rows of a run give.
RunCounts counts_of(const LogRun& run);

// What a resume of a data set takes from the log: the data set's last full run (a run that
// is no resume) and the files that ended with status 0 in it and in the resumes of it after
// it. Every other file that the target group yields runs again: failed, refused, timed out,
// still running when TAV stopped watching, never started.
struct ResumeBase {
    std::string full_run_start;                 // the start field of the full run's "# run" line
    std::unordered_set<std::string> succeeded;  // their File fields (UTF-8, as logged)
    // True for a file (its path as the log writes a File field) that needs no new run.
    bool succeeded_before(const QString& file) const;
};
// Nothing when text holds no full run of data_set. Lines that cannot be read are passed over.
std::optional<ResumeBase> find_resume_base(std::string_view text, int data_set);
// The same over the log at path and its older files.
std::optional<ResumeBase> read_resume_base(const std::string& path, int data_set);

}  // namespace tav::runlog
