// The options of the command line that only read: --help, --version, --list and --dry-run.
// None of them needs a display, takes part in the single-instance check or writes a file:
// TAV.INI is read when it is there and of the current layout, and left as it is.
#pragma once

#include <cstdio>

#include "app/shell/command_line_options.h"

namespace tav {

// Carries out options (Help, Version, List or DryRun) with out for the result and the message
// boxes for errors; the exit status: 0 done, 1 refused.
int run_reading_option(const CommandLineOptions& options, std::FILE* out);

// The number of data sets stored in TAV.DAT that the settings let TAV read (0 without a file).
int stored_data_sets();

}  // namespace tav
