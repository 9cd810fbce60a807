// Reading the run log back: its runs, newest first, each with its launches in order.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
// The runs of the log at path and its older files (oldest first), at most size_limit bytes
// of each.
std::vector<LogRun> read_runs(const std::string& path, uint64_t size_limit = kDefaultSizeLimit,
                              int older_files = 1);

// The counts that the rows of a run give.
RunCounts counts_of(const LogRun& run);

}  // namespace tav::runlog
