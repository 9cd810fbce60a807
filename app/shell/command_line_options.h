// The command line of TAV: what the arguments ask for, the texts that explain it, and the
// version line. No side effects: start-up acts on the result.
#pragma once

#include <string>
#include <vector>

#include <QString>

namespace tav {

struct CommandLineOptions {
    enum class Action {
        Windows,  // no argument (or several that are not options): the windows start
        Run,      // one bare argument: run that data set and end
        Help,     // --help, -h
        Version,  // --version
        List,     // --list
        DryRun,   // --dry-run N, --dry-run=N, -n N
        Invalid,  // error says what was wrong
    };
    Action action = Action::Windows;
    std::string number;  // the data-set number as written (Run, DryRun)
    bool resume = false;  // Run, DryRun: only what did not succeed before (--resume N)
    QString error;       // Invalid: what was wrong and what is valid
};

// arguments: the command line without the program's name (UTF-8 as the system hands it in).
CommandLineOptions parse_command_line(const std::vector<std::string>& arguments);

// The usage text of --help (ends with a line break).
QString usage_text();

// "ＴＡＶ for WIN  Ver 1.10": the version box's line and the answer of --version.
QString version_line();

// Names the valid data-set numbers, 1 to last; a different text when none is stored.
QString valid_numbers_text(int last);

// The message of a wrong command line: the established first line, then detail on a line
// of its own when there is any.
QString invalid_command_line_text(const QString& detail);

}  // namespace tav
