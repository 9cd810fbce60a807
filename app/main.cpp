// TAV: with exactly one argument, runs that data set without a window and ends; otherwise
// the windows.
#include <unistd.h>

#include <cstdio>

#include "app/core/settings.h"
#include "app/run/run.h"
#include "app/shell/startup.h"
#include "app/shell/windows/application.h"
#include "platform/platform.h"

namespace {

int run_without_window(int& argc, char** argv) {
    // Qt boxes with a display, console boxes without; the socket of the single-instance check.
    auto app = tav::make_application(argc, argv, false);
    const char* argument = argv[1];
    if (!tav::init_paths()) {
        std::fputs("TAV: the program's own directory cannot be found\n", stderr);
        return 1;
    }
    tav::read_screen_metrics();
    if (tav::check_single_instance() < 0) return 1;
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
    if (argc == 2) return run_without_window(argc, argv);
    return tav::run_windowed(argc, argv);
}
