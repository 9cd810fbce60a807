// The options of the command line that only read: --help, --version, --list and --dry-run.
// None of them needs a display, takes part in the single-instance check or writes a file:
// TAV.INI is read when it is there and of the current layout, and left as it is.
#pragma once

#include <QMetaObject>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "app/run/progress.h"
#include "app/shell/command_line_options.h"
#include "app/store/dataset.h"

namespace tav {

struct AppContext;
class RunController;

class LineOutput;

// Carries out options (Help, Version, List or DryRun) with out for the result and the
// context's message boxes for errors (List and DryRun fill its paths and settings as they
// read them); the exit status (kStatusDone, kStatusFailed also when out could not be
// written, with the message on standard error, kStatusUsage for a wrong number).
int run_reading_option(AppContext& context, const CommandLineOptions& options, LineOutput& out);

// The number of data sets stored in TAV.DAT that the settings let TAV read (0 without a file).
int stored_data_sets(const AppContext& context);

// The number of the data set that a run or a dry run of the command line names by argument
// (data_set_number's notation): valid from 1 to the settings' count of data sets; nothing,
// once the message of a wrong command line with the valid numbers is shown, otherwise.
std::optional<int32_t> valid_data_set_number(const AppContext& context,
                                             const std::string& argument);
// Reads data set n for such a run; false once "データリードできません" is shown.
bool read_named_data_set(const AppContext& context, int32_t n, DataSetRecord& record);

// SIGINT, SIGTERM and SIGHUP stop a command-line run as "実行停止" does (the run's log and
// summary are still written), instead of ending TAV at once.
void stop_runs_on_signals();
// After such a stop: TAV ends by that same signal (its default action restored), as programs
// that a signal stopped do, so that a calling shell loop stops too. Returns when no signal
// stopped the run.
void end_by_stop_signal();
// Lets run take the launches of a run on a cluster from the engine's dry run.
void plan_cluster_runs_with_dry_run(RunController& run);

// The progress line of run's runs on standard error, while it lives; nothing when standard
// error is not a terminal. With question_follows each file's line is ended before the
// question about it.
class TerminalRunProgress {
public:
    TerminalRunProgress(RunController& run, bool question_follows);
    ~TerminalRunProgress();
    TerminalRunProgress(const TerminalRunProgress&) = delete;
    TerminalRunProgress& operator=(const TerminalRunProgress&) = delete;
    // Whether the line is shown: only then is a total worth counting.
    bool shown() const { return line_.shown(); }

private:
    TerminalProgress line_;
    QMetaObject::Connection changed_, ended_;
};

}  // namespace tav
