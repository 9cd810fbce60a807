// Shows the windows of TAV one after another on an X display and photographs the screen
// with ImageMagick's import; run it through take.sh (Xvfb).
// Usage: tav_screenshots <output folder> [ja|en] [dark]   (the language on screen, ja by
// default; dark: a dark colour scheme)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QProcess>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTabBar>
#include <cstdio>
#include <filesystem>

#include "app/core/language.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/editor/window/data_set_editor.h"
#include "app/run/run.h"
#include "app/runlog/run_log.h"
#include "app/shell/startup.h"
#include "app/shell/windows/main_window.h"
#include "app/shell/windows/options_dialog.h"
#include "app/shell/windows/version_box.h"
#include "app/store/dataset.h"
#include "app/ui/fonts.h"
#include "platform/platform.h"

namespace {

// Filled by main from the first argument before the first picture is taken; the file names of all
// pictures are built on it.
QString out_dir;

// Keeps the event loop going for a fixed 400 ms, so that showing, moving and painting are done
// before the screen is photographed. processEvents returns at once when nothing is pending, so the
// clock and not an empty queue ends the loop.
void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Puts the window at a fixed place and cuts its frame out of a picture of the whole screen.
// Whatever lies over the window would be in the picture too, hence raise() here and the hide()
// calls in main. The window stays shown afterwards.
bool shoot(QWidget* w, const char* name) {
    w->move(20, 20);
    w->show();
    w->raise();
    settle();
    // Four pixels of margin on each side: a frame of 600x300 at 20,20 becomes the crop
    // 608x308+16+16.
    const QRect r = w->frameGeometry().adjusted(-4, -4, 4, 4);
    const QString file = QDir(out_dir).filePath(QString(name) + ".png");
    // execute() blocks until import has ended, and this process paints nothing meanwhile, so
    // settle() has to come first. Offsets are held at 0 or more because the geometry text already
    // has its plus signs; +repage drops the crop's offset from the saved image. An import that
    // cannot be started gives a nonzero code as well.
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

// Takes one picture per tab, numbered from 1: the first tab of "editor" gives editor_page1.png.
// The tab bar is found by its object name; a window without one gets a single picture under the
// plain name.
void shoot_pages(QWidget* w, const char* name) {
    auto* tabs = w->findChild<QTabBar*>("TabSet1");
    if (tabs == nullptr) {
        shoot(w, name);
        return;
    }
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // The temporary that holds the UTF-8 name lives until the call has returned, so the
        // pointer stays valid throughout shoot().
        shoot(w, QString("%1_page%2").arg(name).arg(i + 1).toUtf8().constData());
    }
}

// A dark scheme as a desktop's dark theme gives it.
QPalette dark_palette() {
    QPalette p;
    const QColor window(0x2D, 0x2D, 0x30), base(0x1E, 0x1E, 0x1E), text(0xE6, 0xE6, 0xE6);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Highlight, QColor(0x2A, 0x62, 0xA8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // setColor without a group sets the role for every group, so the disabled colours must come
    // after the general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

// A few data sets and their runs, so that the main window shows what a user sees.
void fill_data_sets(const std::filesystem::path& dir, bool english) {
    struct Set {
        const char* title;
        const char* title_ja;
        const char* program;
        const char* target;
        int limit;
    };
    // The position decides the number: the first entry becomes data set 1, and the runs below find
    // their titles and programs at data_set - 1.
    const Set sets[] = {
        {"Convert photos", "写真の変換", "/usr/bin/convert", "/data/photos/*.jpg", 4},
        {"Compress logs", "ログの圧縮", "/usr/bin/gzip", "/var/log/app/*.log;/var/log/web/*.log",
         0},
        {"Check links", "リンクの確認", "/usr/local/bin/linkcheck", "/srv/www/*.html", 8},
    };
    // Has to agree with the number of entries in sets.
    tav::app_settings().data_set_count = 3;
    if (tav::IniFile* ini = tav::ini_file()) tav::save_data_set_count(*ini);
    int number = 0;
    for (const Set& set : sets) {
        tav::DataSetRecord r{};
        r.number = static_cast<int16_t>(++number);
        tav::init_data_set(r);
        // The record takes the title through platform::cp932, while the log further down gets the
        // same text as a QString decoded from UTF-8.
        tav::set_field_text(r.title, platform::cp932(english ? set.title : set.title_ja));
        tav::set_field_text(r.program, set.program);
        tav::set_field_text(r.target_group, set.target);
        tav::set_field_text(r.cmd_before, "-quiet");
        r.max_running = static_cast<int16_t>(set.limit);
        r.wait_type = 1;
        tav::write_data_set(r);
    }
    tav::runlog::LogFile log((dir / "TAV.LOG").string());
    // A fixed day instead of the current time, so the run times are the same in each set of
    // pictures.
    const QDateTime day(QDate(2026, 12, 20), QTime(9, 0));
    struct Run {
        int data_set;
        int files;
        int failed;
        int minutes;
    };
    // The earlier run comes first, so the log is in order of time: data set 2 at 09:00 with 12
    // files, then data set 1 at 10:15 with 40 files, one of them failed.
    for (const Run& run : {Run{2, 12, 0, 0}, Run{1, 40, 1, 75}}) {
        const QString title = QString::fromUtf8(english ? sets[run.data_set - 1].title
                                                        : sets[run.data_set - 1].title_ja);
        tav::runlog::RunLogger logger(log, run.data_set, title, day.addSecs(run.minutes * 60));
        logger.begin();
        tav::runlog::RunCounts counts;
        for (int i = 1; i <= run.files; ++i) {
            tav::runlog::LaunchLine l;
            l.seq = i;
            l.data_set = run.data_set;
            l.start = day.addSecs(run.minutes * 60 + i);
            l.pid = 4000 + i;
            l.launch = l.pid;
            // The first files of a run are the failed ones: with failed = 1, file 1 ends with
            // status 1 and files 2 to 40 with 0. add_ended below uses the opposite condition, so
            // the counts agree with the launch lines.
            l.exit_status = i <= run.failed ? 1 : 0;
            l.signal = 0;
            l.runtime = 0.8;
            l.file = QString("/data/photos/img%1.jpg").arg(i);
            l.command = QString(sets[run.data_set - 1].program) + " -quiet " + l.file;
            logger.launch(l);
            counts.add_started();
            counts.add_ended(i > run.failed);
        }
        logger.end(run.failed > 0 ? tav::runlog::Outcome::Failed : tav::runlog::Outcome::Done,
                   counts);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication takes Qt's own options out of argc and argv, so the check below counts only
    // this program's arguments.
    QApplication app(argc, argv);
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: tav_screenshots <output folder> [ja|en] [dark]\n");
        return 2;
    }
    out_dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out_dir);
    tav::Translations translations;
    // Only an exact "en" selects English; other values mean Japanese. "dark" is looked for in
    // third place only, so the language must be given with it.
    const bool english = argc >= 3 && std::string_view(argv[2]) == "en";
    if (argc == 4 && std::string_view(argv[3]) == "dark") {
        // Fusion draws its controls from the palette, which native styles may ignore. Style and
        // palette are set before the first window exists.
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(dark_palette());
    }
    translations.apply(english ? tav::Language::English : tav::Language::Japanese);
    tav::read_qt_screen_metrics();

    // A program folder of its own with fresh files.
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "tav-screenshots";
    // Emptied first, so that no settings or log entries of an earlier run get into the pictures.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fs::path(TAV_PROGRAM_DIR) / "TAV.V", dir / "TAV.V");
    tav::set_program_dir(dir.string() + "/");
    if (tav::prepare_files() < 0 || tav::check_startup_files() < 0) return 1;
    tav::load_settings(*tav::ini_file(), nullptr);
    // Must follow the startup steps, since it uses the settings and the INI file, and precede the
    // main window, which is to show these data sets.
    fill_data_sets(dir, english);

    tav::RunController run;
    tav::MainWindow window(run);
    window.set_left(20);
    window.set_top(20);
    window.set_width(tav::kMainWindowDefaultWidth);
    window.set_height(300);
    window.select_data_set(1);
    shoot(&window, "main_window");
    // popup() returns at once, unlike exec(), so the picture can be taken while the menu is open.
    window.menu("mm_file")->popup(window.mapToGlobal(QPoint(0, window.menu_bar()->height())));
    settle();
    {
        // The menu is a window of its own and may reach beyond the main window, so the crop is the
        // rectangle around both.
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
        // The new program folder is listed, not whatever folder the user happens to work in.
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
