// Preloaded into a Qt Widgets program (LD_PRELOAD) by run.sh: stands in for QApplication::exec
// and for QBackingStore::endPaint. It notes the time of exec, the time of the first paint
// event of any widget, and at the end of that first paint (the first endPaint) writes
// "<ms from exec to that paint event> <resident KiB> <ms from the process's exec to that
// endPaint>" to the file named by FIRST_PAINT_OUT and ends the process. The process's exec is
// the wall time FIRST_PAINT_T0 (ns since the epoch) that run.sh takes just before it. The same
// measure for TAV and for the minimal program.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QBackingStore>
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

double wall_ms() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

double exec_start = -1;   // now_ms() at QApplication::exec
double paint_event = -1;  // ms from exec to the first paint event

class FirstPaint final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (paint_event < 0 && event->type() == QEvent::Paint && watched->isWidgetType())
            paint_event = now_ms() - exec_start;
        return false;
    }
};

}  // namespace

int QApplication::exec() {
    using Exec = int (*)();
    static auto real = reinterpret_cast<Exec>(dlsym(RTLD_NEXT, "_ZN12QApplication4execEv"));
    exec_start = now_ms();
    qApp->installEventFilter(new FirstPaint);
    return real();
}

void QBackingStore::endPaint() {
    using EndPaint = void (*)(QBackingStore*);
    static auto real =
        reinterpret_cast<EndPaint>(dlsym(RTLD_NEXT, "_ZN13QBackingStore8endPaintEv"));
    real(this);
    if (paint_event < 0) return;  // not yet the paint of a widget
    const char* t0 = std::getenv("FIRST_PAINT_T0");
    const double from_exec = t0 != nullptr ? wall_ms() - std::atof(t0) / 1e6 : -1;
    if (const char* out = std::getenv("FIRST_PAINT_OUT")) {
        if (FILE* f = std::fopen(out, "a")) {
            std::fprintf(f, "%.2f %ld %.2f\n", paint_event, resident_kib(), from_exec);
            std::fclose(f);
        }
    }
    _exit(0);
}
