/*
 * Builds a resume plan in a fixed order of checks, where the first one that fails shows an error
 * box and ends with nothing: the number, the log's availability, the run recorded in the log, then
 * the stored record. The plan pairs that record with what the log says is done, and the dry run
 * turns the second half into a skip test. Asking the user chains these together: plan, count,
 * question. No run is started here; the caller receives a plan to hand on, or nothing.
 */
#include "app/shell/resume.h"

#include <QCoreApplication>
#include <memory>

#include "app/core/context.h"
#include "app/core/language.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/runlog/log_reader.h"
#include "app/shell/command_line_actions.h"
#include "app/shell/command_line_options.h"
#include "platform/platform.h"

namespace tav {

namespace {

void show_error_text(const AppContext& context, const QString& text) {
    context.boxes->show(BoxKind::Error, platform::cp932(text.toStdString()));
}

}  // namespace

std::optional<ResumePlan> plan_resume(const AppContext& context, int n) {
    const int count = stored_data_sets(context);
    // Numbers start at 1, so with no stored data sets (count 0) every n is refused: 0 by the first
    // test, 1 by the second.
    if (n < 1 || n > count) {
        show_error_text(context, invalid_command_line_text(valid_numbers_text(count)));
        return std::nullopt;
    }
    const std::string log = run_log_host_path(context.paths);
    // An empty path counts like a log switched off, so read_resume_base below is never given one.
    if (context.settings.no_run_log != 0 || log.empty()) {
        show_error_text(context,
                        QCoreApplication::translate("Resume",
                                                    "失敗分の再実行には実行ログが必要です。\n"
                                                    "オプションの「実行ログを記録しない」を外して実"
                                                    "行してから、もう一度試してください。"));
        return std::nullopt;
    }
    std::optional<runlog::ResumeBase> base = runlog::read_resume_base(log, n);
    if (!base) {
        show_error_text(context, QCoreApplication::translate(
                                     "Resume",
                                     "実行ログにデータセット %1 の実行の記録がありません。\n"
                                     "何も実行しませんでした。")
                                     .arg(n));
        return std::nullopt;
    }
    ResumePlan plan;
    if (read_data_set(context, n, plan.record) != 0) {
        context.boxes->show(BoxKind::Error, screen_text("tav::Startup", "データリードできません"));
        return std::nullopt;
    }
    // The base is moved out of the optional, so it must not be read after this line. As a shared
    // const object it can be held by the plan and by skip functions at once.
    plan.base = std::make_shared<const runlog::ResumeBase>(std::move(*base));
    return plan;
}

Preview preview_resume(const AppSettings& settings, const ResumePlan& plan,
                       const PreviewOptions& options) {
    PreviewOptions resumed = options;
    const ResumeBasePtr base = plan.base;
    // Replaces any skip function the caller put in options. The lambda holds its own shared
    // pointer, so it stays valid even if the options outlive the plan.
    resumed.skip = [base](const char* file) {
        return base->succeeded_before(QString::fromStdString(platform::utf8(file)));
    };
    return make_preview(settings, plan.record, resumed);
}

QString resume_question(int data_set, std::size_t to_run, std::size_t skipped) {
    // Each arg() fills the lowest marker left, so the order of the calls matters: data set 2 with
    // 3 to run and 5 skipped puts 2, 3 and 5 into %1, %2 and %3.
    return QCoreApplication::translate("Resume",
                                       "データセット %1 の失敗分を再実行します。\n"
                                       "実行するファイル %2 件、スキップ %3 件"
                                       "（前の実行で正常終了したファイル）。\n"
                                       "よろしいですか？")
        .arg(data_set)
        .arg(to_run)
        .arg(skipped);
}

std::optional<ResumePlan> confirm_resume(const AppContext& context, int n) {
    std::optional<ResumePlan> plan = plan_resume(context, n);
    if (!plan) return std::nullopt;
    PreviewOptions count_only;
    // Only the two counts of this preview are used, so no rows are asked for.
    count_only.row_limit = 0;
    const Preview preview = preview_resume(context.settings, *plan, count_only);
    const QString question = resume_question(n, preview.file_count, preview.skipped_count);
    // Any answer other than kYes drops the plan.
    if (context.boxes->show(BoxKind::AskYesNo, platform::cp932(question.toStdString())) != kYes)
        return std::nullopt;
    return plan;
}

}  // namespace tav
