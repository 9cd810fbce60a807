#include "app/shell/windows/application.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <cstdio>

#include "app/core/context.h"
#include "app/core/help.h"
#include "app/core/language.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/datasets/data_set_list.h"
#include "app/run/run.h"
#include "app/shell/command_line_actions.h"
#include "app/shell/single_instance.h"
#include "app/shell/startup.h"
#include "app/shell/windows/end_request.h"
#include "app/shell/windows/main_window.h"
#include "app/shell/windows/sub_icon.h"
#include "app/store/dataset.h"
#include "app/ui/fonts.h"
#include "app/ui/qt_boxes.h"
#include "app/ui/qt_help.h"
#include "app/ui/resources.h"
#include "platform/platform.h"

namespace tav {

namespace {

// Runs exit_routine once on every way out of run_windowed.
struct ExitGuard {
    AppContext& context;
    ~ExitGuard() { exit_routine(context); }
};

}  // namespace

Application::Application(int& argc, char** argv, bool windowed) {
    if (windowed || someone_can_answer()) {
        app_ = std::make_unique<QApplication>(argc, argv);
        init_resources();
        boxes_ = std::make_unique<QtBoxes>();
        help_ = std::make_unique<QtHelpViewer>();
        set_message_boxes(boxes_.get());
        set_help_viewer(help_.get());
    } else {
        app_ = std::make_unique<QCoreApplication>(argc, argv);
        set_message_boxes(nullptr);
    }
    // The window class (X11's WM_CLASS comes from the application name) and the desktop file
    // name (Wayland's app id) are both the desktop entry's name, so that docks and task bars
    // tie the windows to the entry and its icon (StartupWMClass says the same).
    QCoreApplication::setApplicationName(QStringLiteral(TAV_APP_ID));
    QGuiApplication::setDesktopFileName(QStringLiteral(TAV_APP_ID));
    translations_ = std::make_unique<Translations>();
    apply_language(kLanguageAsDesktop);
}

void Application::apply_language(int32_t setting) {
    const Language language = chosen_language(setting, QLocale::system().uiLanguages());
    translations_->apply(language);
    if (language == Language::Japanese && qobject_cast<QGuiApplication*>(app_.get()) != nullptr)
        prefer_japanese_face();
}

Application::~Application() {
    set_help_viewer(nullptr);
    set_message_boxes(nullptr);
    single_.reset();
    help_.reset();
    boxes_.reset();
    translations_.reset();
}

std::string Application::other_display() const {
    return single_ ? single_->other_display() : std::string();
}

int16_t Application::check_single_instance() {
    if (!single_) single_ = std::make_unique<SingleInstance>(program_folder());
    return single_->check();
}

void Application::bring_forward_on_request(QWidget* window) {
    if (!single_) return;
    QPointer<QWidget> target(window);
    single_->on_come_forward = [target] {
        if (target.isNull()) return;
        target->showNormal();
        target->raise();
        target->activateWindow();
    };
}

void exit_routine(AppContext& context) {
    context.settings_file.reset();
    context.help->quit();
}

int run_windowed(int argc, char** argv) {
    if (!display_available()) {
        std::fputs("TAV: no display is available for the windows\n", stderr);
        return 1;
    }
    Application app(argc, argv, true);
    AppContext context;
    context.boxes = &message_boxes();
    context.help = &help_viewer();
    install_end_requests();
    if (!init_paths(context)) {
        context.boxes->show(BoxKind::Error,
                            screen_text("tav::Application", "ＴＡＶのフォルダが見つかりません"));
        return 1;
    }
    read_screen_metrics(context.screen);
    read_qt_screen_metrics(context.screen);
    const int16_t instance = app.check_single_instance();
    if (instance == kInstanceOnAnotherDisplay) {
        // Not brought over from there, and not a second TAV on the same files: say why.
        context.boxes->show(BoxKind::Info,
                            platform::cp932(QCoreApplication::translate(
                                                "tav::Application",
                                                "このフォルダのＴＡＶは別の画面（%1）で実行中です。"
                                                "そちらで終了してから起動してください。")
                                                .arg(QString::fromStdString(app.other_display()))
                                                .toStdString()));
        return 1;
    }
    // It has come forward (0), or could not be reached (1).
    if (instance < 0) return instance == -2 ? 0 : 1;
    if (prepare_files(context) < 0) return 1;
    if (check_startup_files(context) < 0) return 1;
    IniFile& settings_file = *context.settings_file;
    app.apply_language(read_language_setting(settings_file));

    RunController run(context);
    run.set_counts_files(true);  // the caption and the sub icon show the total
    plan_cluster_runs_with_dry_run(run);
    MainWindow window(context, run);
    ExitGuard exit_guard{context};

    load_settings(settings_file, context.settings, context.screen, &window);
    limit_data_set_count(context);
    window.data_sets()->set_count(context.settings.data_set_count);
    app.bring_forward_on_request(&window);
    set_end_request_window(context, &window, run);

    if (context.settings.use_sub_icon != 0) {
        window.create_sub_icon();
        load_sub_icon_position(settings_file, window.sub_icon());
    }
    window.animation_timer()->start();
    window.show();
    // The editor is built by the first command that opens it, after the first paint.
    return QApplication::exec();
}

}  // namespace tav

// The entry points of the window module (see window_module.h).
extern "C" __attribute__((visibility("default"))) int tav_windows_main(int argc, char** argv) {
    return tav::run_windowed(argc, argv);
}

namespace {

// The application behind the boxes that the program asks for through the module's C entries,
// which can carry no object: it lives from the first box to tav_windows_boxes_end.
std::unique_ptr<tav::Application>& box_application() {
    static std::unique_ptr<tav::Application> app;
    return app;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) tav::MessageBoxes* tav_windows_boxes(
    int* argc, char** argv) {
    // A window-capable application with its Qt boxes, for the rest of a run without windows.
    if (!box_application())
        box_application() = std::make_unique<tav::Application>(*argc, argv, true);
    return &tav::message_boxes();
}

extern "C" __attribute__((visibility("default"))) void tav_windows_boxes_end() {
    box_application().reset();
}
