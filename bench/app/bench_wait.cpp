// The timed wait between launches: how often the process wakes up, the CPU it takes and how
// late it ends, with no application (the default of a listener-less controller), as in a
// command-line run (QCoreApplication, events processed) and as in the windowed run (the main
// window shown and animated; QT_QPA_PLATFORM chooses offscreen or X).
// Usage: bench_app_wait [none|command-line|windowed] [seconds] [runs]
#include <sys/resource.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/run/run.h"
#include "app/shell/windows/main_window.h"
#include "platform/platform.h"

namespace {

struct Usage {
    double cpu = 0;
    long switches = 0;
};

Usage usage_now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "none";
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 2;
    std::unique_ptr<QCoreApplication> app;
    tav::AppContext context;
    std::unique_ptr<tav::RunController> run;
    std::unique_ptr<tav::MainWindow> window;
    if (mode == "none") {
        run = std::make_unique<tav::RunController>(context);
    } else if (mode == "command-line") {
        app = std::make_unique<QCoreApplication>(argc, argv);
        run = std::make_unique<tav::RunController>(context);
        QObject::connect(run.get(), &tav::RunController::events_due,
                         [] { QCoreApplication::processEvents(); });
    } else if (mode == "windowed") {
        app = std::make_unique<QApplication>(argc, argv);
        run = std::make_unique<tav::RunController>(context);
        window = std::make_unique<tav::MainWindow>(context, *run);
        window->animation_timer()->start();
        window->show();
        QCoreApplication::processEvents();
    } else {
        std::fputs("usage: bench_app_wait [none|command-line|windowed] [seconds] [runs]\n", stderr);
        return 2;
    }
    std::printf("%-13s %8s %12s %10s %9s\n", "mode", "seconds", "wakeups/s", "cpu %", "late ms");
    for (int i = 0; i < runs; ++i) {
        const Usage before = usage_now();
        const double start = platform::monotonic_seconds();
        run->timed_wait(static_cast<int16_t>(seconds));
        const double late = platform::monotonic_seconds() - start - seconds;
        const Usage after = usage_now();
        std::printf("%-13s %8d %12.1f %10.3f %9.2f\n", mode.c_str(), seconds,
                    static_cast<double>(after.switches - before.switches) / seconds,
                    100.0 * (after.cpu - before.cpu) / seconds, 1000.0 * late);
    }
    return 0;
}
