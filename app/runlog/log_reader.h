// Reading the run log back: its runs, newest first, each with its launches in order.
#pragma once

#include <QString>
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
// The runs of the log at path and its older file.
std::vector<LogRun> read_runs(const std::string& path);

// The counts that the rows of a run give.
RunCounts counts_of(const LogRun& run);

}  // namespace tav::runlog
