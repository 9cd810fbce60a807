// TAV: with exactly one argument, runs that data set without a window and ends; the options
// (--help, --version, --list, --dry-run) answer without a window; otherwise the windows.
// This program links Qt Core alone: the windows and the boxes of a display live in the
// window module, loaded only when a window or a box is really shown.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/language.h"
#include "app/core/messages.h"
#include "app/core/output.h"
#include "app/core/settings.h"
#include "app/run/run.h"
#include "app/shell/command_line_actions.h"
#include "app/shell/command_line_options.h"
#include "app/shell/run_presenter.h"
#include "app/shell/single_instance.h"
#include "app/shell/startup.h"
#include "app/shell/window_module.h"
#include "app/store/dataset.h"

namespace {

int run_without_window(int& argc, char** argv, const tav::CommandLineOptions& options) {
    const bool watch = options.action == tav::CommandLineOptions::Action::Watch;
    const char* argument = options.number.c_str();
    // On a terminal (or without someone to answer a box): console boxes and an application
    // of Qt Core, whose events the waits let through. Started without a terminal from a
    // desktop: no application until a box must be shown, and then the window module's, with
    // its Qt boxes.
    std::unique_ptr<QCoreApplication> core_app;
    // A watch waits for its folders' events in the application's event loop, terminal or not;
    // without a terminal its messages then go to standard error.
    const bool on_terminal = tav::speaks_on_terminal(watch);
    if (on_terminal) core_app = std::make_unique<QCoreApplication>(argc, argv);
    // Made after the application, so they go before it; a box of the window module comes
    // with the translators of its own application.
    tav::Translations translations;
    if (core_app) translations.apply(tav::system_desktop_language());
    if (!on_terminal) tav::use_boxes_on_demand(argc, argv);
    // What a box brought up goes on every way out, before what this function made first.
    struct BoxesEnd {
        ~BoxesEnd() { tav::end_boxes_on_demand(); }
    } boxes_end;
    // The program's context: destroyed before the boxes it was given.
    tav::AppContext context;
    context.boxes = &tav::message_boxes();
    if (!tav::init_paths(context)) {
        std::fputs("TAV: the program's own directory cannot be found\n", stderr);
        return 1;
    }
    tav::read_screen_metrics(context.screen);
    tav::SingleInstance single(tav::program_folder());
    if (single.check() < 0) return 1;
    if (tav::prepare_files(context) < 0) return 1;
    if (tav::check_startup_files(context) < 0) return 1;
    tav::IniFile& settings_file = *context.settings_file;
    if (core_app)
        translations.apply(tav::chosen_language(tav::read_language_setting(settings_file),
                                                QLocale::system().uiLanguages()));
    tav::load_settings(settings_file, context.settings, context.screen, nullptr);
    tav::limit_data_set_count(context);

    // The events keep the single-instance socket answering during the run's waits, once there
    // is an application.
    tav::RunController run(context);
    tav::CommandLinePresenter presenter(run, context, on_terminal);
    tav::stop_runs_on_signals();
    QObject::connect(&run, &tav::RunController::events_due, [] {
        if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
    });
    if (watch) {
        tav::RunController::WatchChoice choice;
        choice.new_files_only = options.new_files_only;
        choice.end_on_error = context.settings.watch_ends_on_error != 0;
        choice.settle_milliseconds = context.settings.watch_settle_seconds * 1000;
        run.set_watch(choice);
    }
    int status = tav::run_from_command_line(context, run, argument, options.resume);
    context.settings_file.reset();
    return status;
}

// The options and a wrong command line answer on the terminal, in the desktop's language.
// output_open: standard output was open when the program started.
int answer_without_window(int argc, char** argv, bool output_open) {
    QCoreApplication app(argc, argv);
    tav::Translations translations;
    translations.apply(tav::system_desktop_language());
    // Parsed again, so that its messages come in that language.
    const tav::CommandLineOptions options =
        tav::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (options.action == tav::CommandLineOptions::Action::Invalid) {
        // No window, no settings, no single-instance check: only the message.
        // The text may name an argument that code page 932 cannot write.
        tav::show_error_utf8(tav::invalid_command_line_text(options.error).toStdString());
        return tav::kStatusUsage;
    }
    tav::LineOutput out(STDOUT_FILENO, output_open);
    tav::AppContext context;
    return tav::run_reading_option(context, options, out);
}

}  // namespace

int main(int argc, char** argv) {
    // The run controller collects every program it starts (its status goes to the run log),
    // so the system must not reap children on its own.
    using Action = tav::CommandLineOptions::Action;
    // Before anything is opened: a closed standard output would be taken by the next file.
    const bool output_open = fcntl(STDOUT_FILENO, F_GETFD) != -1;
    const tav::CommandLineOptions options =
        tav::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.action) {
        case Action::Windows:
            return tav::start_windows(argc, argv);
        case Action::Run:
        case Action::Watch: {
            const int status = run_without_window(argc, argv, options);
            // Everything of the run is written and released by now.
            tav::end_by_stop_signal();
            return status;
        }
        default:
            return answer_without_window(argc, argv, output_open);
    }
}
