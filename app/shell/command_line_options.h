// The command line of TAV: what the arguments ask for, the texts that explain it, and the
// version line. No side effects: start-up acts on the result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace tav {

// The exit statuses of TAV: a run that ended normally (also after "No" to "続行しますか？") or
// an option that did its work; a refused or failed run, or output that could not be written;
// a wrong command line (an unknown option, a wrong data-set number).
inline constexpr int kStatusDone = 0;
inline constexpr int kStatusFailed = 1;
inline constexpr int kStatusUsage = 2;

struct CommandLineOptions {
    enum class Action {
        Windows,  // no argument (or several that are not options): the windows start
        Run,      // one bare argument: run that data set and end
        Help,     // --help, -h
        Version,  // --version
        List,     // --list
        DryRun,   // --dry-run N, --dry-run=N, -n N
        Watch,    // --watch N, --watch-new N (new_files_only): run N, then watch its folders
        Invalid,  // error says what was wrong (a usage error)
    };
    Action action = Action::Windows;
    std::string number;           // the data-set number as written (Run, DryRun, Watch)
    bool resume = false;          // Run, DryRun: only what did not succeed before (--resume N)
    bool new_files_only = false;  // Watch: only the files that arrive from now on
    QString error;                // Invalid: what was wrong and what is valid
};

// arguments: the command line without the program's name (UTF-8 as the system hands it in).
// "--" ends the options; "-n N", "-nN", "--dry-run N" and "--dry-run=N" are the same.
CommandLineOptions parse_command_line(const std::vector<std::string>& arguments);

// A data-set number as the command line takes it: decimal digits, or "$" and hexadecimal
// digits; nothing for anything else (a sign, a blank, an empty text, too large a value).
std::optional<int32_t> data_set_number(std::string_view text);

// The usage text of --help (ends with a line break).
// The name the program was started by (argv[0] without its folder), "TAV" when unknown.
QString command_name();
// The usage, naming the command as it was called.
QString usage_text();

// "ＴＡＶ for WIN  Ver 1.10": the version box's line.
QString version_line();
// The answer of --version: the name and version, the copyright and the licence, one a line.
QString version_text();

// Names the valid data-set numbers, 1 to last; a different text when none is stored.
QString valid_numbers_text(int last);

// Names a wrong data-set number as typed (its control characters escaped), then the valid ones.
QString wrong_number_text(std::string_view argument, int last);

// The message of a wrong command line: the established first line, detail on a line of its
// own when there is any, then where to read more ("TAV --help").
QString invalid_command_line_text(const QString& detail);

}  // namespace tav
