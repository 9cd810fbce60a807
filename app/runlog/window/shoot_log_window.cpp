// Photographs the log window over a TAV.LOG into a PNG (offscreen, no display needed):
//   QT_QPA_PLATFORM=offscreen tav_shoot_log_window TAV.LOG out.png [failed-only]
#include <QApplication>
#include <QTableView>
#include <cstdio>

#include "app/core/help.h"
#include "app/runlog/window/run_log_window.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: tav_shoot_log_window TAV.LOG out.png [failed-only]\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    tav::RunLogWindow window(argv[1], tav::silent_help_viewer());
    window.resize(760, 460);
    if (argc > 3) window.set_failed_only(true);
    window.show();
    window.table()->selectRow(0);
    QApplication::processEvents();
    return window.grab().save(argv[2]) ? 0 : 1;
}
