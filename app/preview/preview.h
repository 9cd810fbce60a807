// The dry-run driver: what a run of a data set would start, file by file, taken from the
// engine's own walk, matching, linked names and command-line assembly without starting
// anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/run/run.h"
#include "app/store/dataset.h"

namespace tav {

// One row of a preview, in the order of the run. Texts are code page 932.
struct PreviewRow {
    enum class Kind {
        File,        // a file the run would start the program for
        FailedFile,  // a file whose command line cannot be made (failure holds why)
        EmptyEntry,  // an entry of the target group that finds nothing
        Unnameable,  // a name the system cannot give to a program (host_file, reason)
    };
    Kind kind = Kind::File;
    std::string entry;                   // the target entry it came from
    std::string file;                    // full path of the file (empty for an empty entry)
    std::string command_line;            // the assembled argument text
    std::vector<std::string> arguments;  // as the program receives them, after the split
    int32_t failure = 0;                 // the engine's sub-code for a failed file
    std::string host_file;  // Unnameable: the full path as the host names it (UTF-8, maybe invalid)
    int32_t reason = 0;     // Unnameable: VEDA1_UNNAMEABLE_*
};

struct Preview {
    std::string program;                // the program the run starts (code page 932)
    bool program_found = false;         // the run's program test would pass
    int32_t time_limit = 0;             // seconds each program may run (0 none), as the run uses it
    int max_running = 0;                // programs at once (0 no limit), as the run uses it
    std::size_t file_count = 0;         // files found (failed ones included)
    std::size_t failed_count = 0;       // files whose command line cannot be made
    std::size_t empty_entry_count = 0;  // entries that find nothing
    std::size_t skipped_count = 0;      // files that PreviewOptions::skip left out
    std::size_t unnameable_count = 0;   // names left out: the system cannot give them to a program
    bool count_known = true;            // false when the deadline cut the walk short
    bool engine_failed = false;         // the walk itself fails (the run would end with a failure)
    int8_t engine_result = 0;           // the engine's result (signed)
    // The first row_limit files, each empty entry at its place, and failed files among the
    // first row_limit files.
    std::vector<PreviewRow> rows;
    bool rows_cut = false;  // more files exist than rows show
    // Where the run would go: run_on of the record, and its sbatch options (code page 932).
    uint8_t run_on = kRunOnThisComputer;
    std::string slurm_options;
};

struct PreviewOptions {
    std::size_t row_limit = 1000;
    // Seconds after which the walk gives up (count_known false); none: no limit.
    std::optional<double> time_limit;
    // Given, each row goes to it as the walk reaches it and none is kept (row_limit does not
    // apply): the dry run streams in constant memory. false from it ends the walk there (the
    // output is gone: nothing more can be shown), with count_known false.
    std::function<bool(const PreviewRow&)> row_sink;
    // Given, it is asked for each file (its full path, code page 932) before its row: true
    // leaves the file out as a resume skips it (no row, not in file_count, in skipped_count).
    std::function<bool(const char* file)> skip;
};

// The dry run of record (stored or as edited), with the settings in use. The record is
// copied; nothing is started and nothing written.
Preview make_preview(const AppSettings& settings, const DataSetRecord& record,
                     const PreviewOptions& options = {});

// Every launch of a run of record as the dry run gives it (the lines that a run on a cluster
// submits), or why the run cannot be made: a file whose command line cannot be made, or a
// walk that fails.
RunPlan run_plan(const AppSettings& settings, const DataSetRecord& record);

// The lines above a preview's rows: the count (or that it is unknown), how many rows are
// shown, failed files, entries that find nothing, and whether the run could start at all.
QStringList preview_summary(const Preview& preview);

// Why a name is left out (VEDA1_UNNAMEABLE_*), as the preview and the dry run say it.
QString unnameable_reason(int32_t reason);

// A readable reason for a failed file's sub-code.
QString failure_reason(int32_t failure);

// argument quoted for a POSIX shell: unchanged when it holds only characters that no shell
// treats specially, else in single quotes (a single quote written as '\'').
std::string shell_quote(std::string_view argument);

// One line of the command-line preview: the program as the run starts it (a name without a
// folder as PATH resolves it) and each argument, shell-quoted, in UTF-8 as the program
// receives them.
std::string shell_line(std::string_view program_cp932, const PreviewRow& row);
// The program part of shell_line alone.
std::string shell_program(std::string_view program_cp932);

// The report of a command-line dry run, UTF-8: one line per file (shell_line), a comment line
// ("# ...") in its place for each entry that finds nothing and each file that would fail,
// then the summary as comment lines, so the output stays a valid shell script. Control
// characters of names and texts in comments are shown escaped, so each stays one line.
std::string dry_run_report(std::string_view program_cp932, const Preview& preview);
// The report's parts, for one that is written as the walk goes: the line of one row (with
// its line end) and the summary lines after the last.
std::string dry_run_line(std::string_view program_cp932, const PreviewRow& row);
std::string dry_run_summary(const Preview& preview);

// dry_run_line for one run's rows, one after another: the program is looked up once and
// the line's buffer is used again.
class DryRunLines {
public:
    explicit DryRunLines(std::string_view program_cp932);
    // Valid until the next call.
    std::string_view line(const PreviewRow& row);

private:
    std::string program_cp932_;
    std::string shown_program_;
    std::string line_;
};

}  // namespace tav
