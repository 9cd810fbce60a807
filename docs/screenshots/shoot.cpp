// Shows the windows of TAV one after another on an X display and photographs the screen
// with ImageMagick's import; run it through take.sh (Xvfb).
// Usage: tav_screenshots <output folder> [ja|en]   (the language on screen; ja by default)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStackedWidget>
#include <QTabBar>
#include <cstdio>
#include <filesystem>

#include "app/core/language.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/editor/window/data_set_editor.h"
#include "app/run/run.h"
#include "app/shell/startup.h"
#include "app/shell/windows/main_window.h"
#include "app/shell/windows/options_dialog.h"
#include "app/shell/windows/version_box.h"
#include "app/ui/fonts.h"

namespace {

QString out_dir;

void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool shoot(QWidget* w, const char* name) {
    w->move(20, 20);
    w->show();
    w->raise();
    settle();
    const QRect r = w->frameGeometry().adjusted(-4, -4, 4, 4);
    const QString file = QDir(out_dir).filePath(QString(name) + ".png");
    const int rc = QProcess::execute("import", {"-window", "root", "-crop",
                                                QString("%1x%2+%3+%4")
                                                    .arg(r.width())
                                                    .arg(r.height())
                                                    .arg(std::max(0, r.x()))
                                                    .arg(std::max(0, r.y())),
                                                "+repage", file});
    std::printf("%s: %s\n", qPrintable(file), rc == 0 ? "ok" : "failed");
    return rc == 0;
}

void shoot_pages(QWidget* w, const char* name) {
    auto* tabs = w->findChild<QTabBar*>("TabSet1");
    if (tabs == nullptr) {
        shoot(w, name);
        return;
    }
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        shoot(w, QString("%1_page%2").arg(name).arg(i + 1).toUtf8().constData());
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: tav_screenshots <output folder> [ja|en]\n");
        return 2;
    }
    out_dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out_dir);
    tav::Translations translations;
    const bool english = argc == 3 && std::string_view(argv[2]) == "en";
    translations.apply(english ? tav::Language::English : tav::Language::Japanese);
    tav::read_qt_screen_metrics();

    // A program folder of its own with fresh files.
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "tav-screenshots";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fs::path(TAV_PROGRAM_DIR) / "TAV.V", dir / "TAV.V");
    tav::set_program_dir(dir.string() + "/");
    if (tav::prepare_files() < 0 || tav::check_startup_files() < 0) return 1;
    tav::load_settings(*tav::ini_file(), nullptr);

    tav::RunController run;
    tav::MainWindow window(run);
    window.set_left(20);
    window.set_top(20);
    window.set_width(463);
    window.set_height(51);
    shoot(&window, "main_window");
    window.menu("mm_file")->popup(window.mapToGlobal(QPoint(0, window.menu_bar()->height())));
    settle();
    {
        const QRect r = window.frameGeometry().united(window.menu("mm_file")->geometry());
        QProcess::execute(
            "import",
            {"-window", "root", "-crop",
             QString("%1x%2+%3+%4").arg(r.width() + 8).arg(r.height() + 8).arg(r.x()).arg(r.y()),
             "+repage", QDir(out_dir).filePath("main_window_menu.png")});
    }
    window.menu("mm_file")->hide();

    tav::DataSetEditor editor(&window);
    editor.prepare_data_set_mode();
    shoot_pages(&editor, "editor");
    editor.hide();
    // Qt's own file dialog, as the editor's "参照" opens it, in the same language.
    if (auto* dialog = editor.findChild<QFileDialog*>()) {
        dialog->setDirectory(QString::fromStdString(dir.string()));
        dialog->resize(560, 360);
        shoot(dialog, "file_dialog");
        dialog->hide();
    }

    tav::OptionsDialog options(&window);
    shoot_pages(&options, "options");
    options.hide();

    tav::VersionBox version(&window);
    version.set_panel_colour(tav::qcolor_from_colour(tav::app_settings().panel_colour));
    shoot(&version, "version_box");
    version.ok_clicked();
    return 0;
}
