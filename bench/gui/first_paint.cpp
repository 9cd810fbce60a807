// Preloaded into a Qt Widgets program (LD_PRELOAD) by run.sh: stands in for QApplication::exec,
// notes the time, and at the first paint event of any widget writes "<ms from exec to that
// paint> <resident KiB>" to the file named by FIRST_PAINT_OUT and ends the process. The same
// measure for TAV and for the minimal program.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

double now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

class FirstPaint final : public QObject {
public:
    explicit FirstPaint(double start) : start_(start) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const double ms = now_ms() - start_;
            if (const char* out = std::getenv("FIRST_PAINT_OUT")) {
                if (FILE* f = std::fopen(out, "a")) {
                    std::fprintf(f, "%.2f %ld\n", ms, resident_kib());
                    std::fclose(f);
                }
            }
            _exit(0);
        }
        return false;
    }

private:
    double start_;
};

}  // namespace

int QApplication::exec() {
    using Exec = int (*)();
    static auto real = reinterpret_cast<Exec>(dlsym(RTLD_NEXT, "_ZN12QApplication4execEv"));
    qApp->installEventFilter(new FirstPaint(now_ms()));
    return real();
}
