// The counts of a run: programs started, launches refused, programs that ended with status 0,
// programs that ended otherwise (another status or a signal), programs still running.
#pragma once

#include <QString>

namespace tav::runlog {

struct RunCounts {
    int started = 0;
    int refused = 0;
    int exit_zero = 0;
    int exit_other = 0;
    // Files that a resume did not start again: they had ended with status 0 before.
    int skipped = 0;
    // Names the search left out because the system cannot give them to a program (no code
    // page 932 form, a backslash): "対象外".
    int unnameable = 0;
    // Set by the run when it ended normally without finding a single file.
    bool no_file_found = false;

    int running() const { return started - exit_zero - exit_other; }
    void add_started() { ++started; }
    void add_refused() { ++refused; }
    void add_skipped() { ++skipped; }
    void add_unnameable() { ++unnameable; }
    // A started program has ended: with status 0, or otherwise.
    void add_ended(bool status_zero) { ++(status_zero ? exit_zero : exit_other); }
    bool operator==(const RunCounts&) const = default;
};

// The summary line below "実行が終了しました。" / "実行に失敗しました。" (through Qt's
// translation; the Japanese text is the source); "、スキップ N" after the counts when files
// were skipped, "、対象外 N" when names were left out.
QString summary_text(const RunCounts& counts);

}  // namespace tav::runlog
