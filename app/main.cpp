// TAV: with exactly one argument, runs that data set without a window and ends; the options
// (--help, --version, --list, --dry-run) answer without a window; otherwise the windows.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/run/run.h"
#include "app/shell/command_line_actions.h"
#include "app/shell/command_line_options.h"
#include "app/shell/startup.h"
#include "app/shell/windows/application.h"
#include "platform/platform.h"

namespace {

int run_without_window(int& argc, char** argv) {
    // Qt boxes with a display, console boxes without; the socket of the single-instance check.
    tav::Application app(argc, argv, false);
    const char* argument = argv[1];
    if (!tav::init_paths()) {
        std::fputs("TAV: the program's own directory cannot be found\n", stderr);
        return 1;
    }
    tav::read_screen_metrics();
    if (app.check_single_instance() < 0) return 1;
    if (tav::prepare_files() < 0) return 1;
    if (tav::check_startup_files() < 0) return 1;
    tav::load_settings(*tav::ini_file(), nullptr);

    // Without a window only the beep is heard; the events keep the single-instance socket
    // answering during the run's waits.
    tav::RunController run;
    QObject::connect(&run, &tav::RunController::beep_requested, [] {
        if (isatty(STDERR_FILENO)) std::fputs("\a", stderr);
    });
    QObject::connect(&run, &tav::RunController::events_due,
                     [] { QCoreApplication::processEvents(); });
    int status = tav::run_from_command_line(run, argument);
    tav::set_ini_file(nullptr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The run controller collects every program it starts (its status goes to the run log),
    // so the system must not reap children on its own.
    using Action = tav::CommandLineOptions::Action;
    const tav::CommandLineOptions options =
        tav::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.action) {
        case Action::Windows:
            return tav::run_windowed(argc, argv);
        case Action::Run:
            return run_without_window(argc, argv);
        case Action::Invalid:
            // No window, no settings, no single-instance check: only the message.
            tav::show_error(
                platform::cp932(tav::invalid_command_line_text(options.error).toStdString()));
            return 1;
        default:
            return tav::run_reading_option(options, stdout);
    }
}
