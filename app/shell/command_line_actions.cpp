#include "app/shell/command_line_actions.h"

#include <signal.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/core/context.h"
#include "app/core/language.h"
#include "app/core/messages.h"
#include "app/core/output.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/preview/preview.h"
#include "app/run/run.h"
#include "app/shell/resume.h"
#include "app/shell/startup.h"
#include "app/store/dataset.h"
#include "platform/platform.h"

namespace tav {

namespace {

// Also for texts that name an argument, which may have no code page 932 form.
void show_error_text(const AppContext& context, const QString& text) {
    context.boxes->show_utf8(BoxKind::Error, text.toStdString());
}

// The settings as TAV would load them, without creating or converting TAV.INI: defaults when
// it is missing; false (with the message start-up gives) when it has another layout.
bool read_settings_only(AppContext& context) {
    if (!init_paths(context)) {
        std::fputs("TAV: the program's own directory cannot be found\n", stderr);
        return false;
    }
    if (check_files_folder(context) < 0) return false;
    std::string host;
    std::error_code ec;
    if (!platform::host_path(context.paths.ini_path, host) ||
        !std::filesystem::is_regular_file(host, ec)) {
        // Before the first start nothing is stored.
        context.settings.data_set_count = 0;
        return true;
    }
    IniFile ini(context.paths.ini_path);
    // The markers and every setting from one reading, however large the file.
    const IniFile::Snapshot one_reading(ini);
    const IniLayout layout = ini_layout(ini);
    if (layout == IniLayout::Previous) {
        // The windowed start converts it; an option that only reads leaves it alone.
        show_error_text(
            context,
            QCoreApplication::translate(
                "CommandLine", "TAV.INI は前の版の形式です。一度ＴＡＶを起動すると変換されます"));
        return false;
    }
    if (layout != IniLayout::Current) {
        context.boxes->show(BoxKind::Error,
                            screen_text("tav::Startup", "ＩＮＩのバージョンが異なります"));
        return false;
    }
    load_settings(ini, context.settings, context.screen, nullptr);
    limit_data_set_count(context);
    return true;
}

int list_data_sets(const AppContext& context, LineOutput& out) {
    const int count = stored_data_sets(context);
    for (int n = 1; n <= count; ++n) {
        DataSetRecord record{};
        if (read_data_set(context, n, record) != 0) return kStatusFailed;
        // A title holding a line break or an escape sequence must not break its line.
        out.line(std::to_string(n) + "\t" +
                 shown_escaped(platform::utf8(field_text(record.title))));
    }
    return kStatusDone;
}

int dry_run(const AppContext& context, const std::string& number, bool resume, LineOutput& out) {
    const std::optional<int32_t> n = valid_data_set_number(context, number);
    if (!n) return kStatusUsage;
    std::optional<ResumePlan> plan;
    if (resume) {
        plan = plan_resume(context, *n);
        if (!plan) return kStatusFailed;
    }
    DataSetRecord record{};
    if (plan) {
        record = plan->record;
    } else if (!read_named_data_set(context, *n, record)) {
        return kStatusFailed;
    }
    // Each line is written as the walk reaches it, in blocks of whole lines: the first lines
    // come early and nothing is held.
    const std::string program = field_text(record.program);
    PreviewOptions streamed;
    // A reader that has gone (`TAV -n 3 | head`) ends the walk at once.
    DryRunLines lines(program);
    streamed.row_sink = [&](const PreviewRow& row) { return out.lines(lines.line(row)); };
    const Preview preview = plan ? preview_resume(context.settings, *plan, streamed)
                                 : make_preview(context.settings, record, streamed);
    out.lines(dry_run_summary(preview));
    return kStatusDone;
}

int reading_option(AppContext& context, const CommandLineOptions& options, LineOutput& out) {
    using Action = CommandLineOptions::Action;
    switch (options.action) {
        case Action::Help:
            out.lines(usage_text().toStdString());
            return kStatusDone;
        case Action::Version:
            out.lines(version_text().toStdString());
            return kStatusDone;
        case Action::List:
            return read_settings_only(context) ? list_data_sets(context, out) : kStatusFailed;
        case Action::DryRun:
            return read_settings_only(context)
                       ? dry_run(context, options.number, options.resume, out)
                       : kStatusFailed;
        default:
            return kStatusUsage;
    }
}

void on_stop_signal(int number) { request_stop_from_signal(number); }

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void stop_runs_on_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    // No SA_RESTART: a question read from the terminal ends at Ctrl-C (it counts as "No").
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    for (int number : kStopSignals) sigaction(number, &action, nullptr);
}

void end_by_stop_signal() {
    const int number = stop_signal();
    if (number == 0) return;
    std::fflush(nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(number);
}

int stored_data_sets(const AppContext& context) {
    std::string host;
    std::error_code ec;
    if (!platform::host_path(context.paths.dat_path, host)) return 0;
    const std::uintmax_t size = std::filesystem::file_size(host, ec);
    if (ec) return 0;
    const std::uintmax_t records = size / sizeof(DataSetRecord);
    return static_cast<int>(std::min<std::uintmax_t>(
        records,
        static_cast<std::uintmax_t>(std::max<int16_t>(context.settings.data_set_count, 0))));
}

std::optional<int32_t> valid_data_set_number(const AppContext& context,
                                             const std::string& argument) {
    const int count = context.settings.data_set_count;
    const std::optional<int32_t> n = data_set_number(argument);
    if (!n || *n < 1 || *n > count) {
        // The established message, then which numbers are valid.
        show_error_text(context, invalid_command_line_text(wrong_number_text(argument, count)));
        return std::nullopt;
    }
    return n;
}

bool read_named_data_set(const AppContext& context, int32_t n, DataSetRecord& record) {
    if (read_data_set(context, n, record) == 0) return true;
    context.boxes->show(BoxKind::Error, screen_text("tav::Startup", "データリードできません"));
    return false;
}

void plan_cluster_runs_with_dry_run(RunController& run) {
    run.set_run_planner(
        [&run](const DataSetRecord& record) { return run_plan(run.context().settings, record); });
}

TerminalRunProgress::TerminalRunProgress(RunController& run, bool question_follows)
    : line_(TerminalProgress::for_standard_error()) {
    changed_ =
        QObject::connect(&run, &RunController::progress_changed, [this, &run, question_follows] {
            const RunProgress& p = run.progress();
            const QString what = p.waiting_for > 0 ? progress_waiting_text(p) : p.file;
            line_.update(p.started, p.total, what.toStdString(), p.total_grows);
            if (question_follows && !p.file.isEmpty()) line_.finish();
        });
    ended_ = QObject::connect(&run, &RunController::run_ended, [this] { line_.finish(); });
}

TerminalRunProgress::~TerminalRunProgress() {
    QObject::disconnect(changed_);
    QObject::disconnect(ended_);
}

int run_reading_option(AppContext& context, const CommandLineOptions& options, LineOutput& out) {
    int status = reading_option(context, options, out);
    // Output that did not reach its place is a failure, whatever was done before it.
    if (!out.flush()) {
        const std::string message = out.failure_message();
        if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
        status = std::max(status, kStatusFailed);
    }
    return status;
}

}  // namespace tav
