/*
 * Turns what the run controller signals and asks into message boxes. The base class connects to
 * the controller's signals and registers itself to answer its questions; notices and refusals
 * become single boxes, while a finished run's report goes through a fixed sequence of boxes. That
 * sequence calls two hooks which a derived presenter fills: one for the beep, one after the last
 * box. The command line's version uses them for the terminal bell and a summary line, printed when
 * no terminal box has carried it.
 */
#include "app/shell/run_presenter.h"

#include <unistd.h>

#include <QCoreApplication>

#include "app/core/context.h"
#include "app/core/language.h"
#include "app/core/settings.h"
#include "app/run/progress.h"
#include "app/run/run.h"
#include "app/shell/window_module.h"
#include "platform/platform.h"

namespace tav {

namespace {

std::string cp932_of(const QString& text) {
    std::string cp932;
    platform::utf8_to_cp932(text.toStdString(), cp932);
    return cp932;
}

// The watch's texts keep a folder name that has no code page 932 form as it is (UTF-8).
std::string watch_cp932(const QString& text) { return platform::cp932(text.toStdString()); }

// Which stored values of the record the run read otherwise; empty when none. The texts are
// marked for translation where they stand and translated in say().
std::string corrected_fields_text(const DataSetRecord& record) {
    // Past this test each field is checked on its own, so one record can give several lines, in
    // the order below.
    if (!run_fields_corrected(record)) return {};
    QStringList lines;
    // Fills %1 with the data set's number, which leaves %2 and %3 to the arg() calls of the
    // caller. If data set 4 stored 0 and the run used 1, the calls would insert 4, 0 and 1 in that
    // order.
    auto say = [&](const char* source) {
        return QCoreApplication::translate("tav::Run", source).arg(record.number);
    };
    // The stored value is compared with the one the run works with, so the range itself is not
    // repeated here; a value within it comes back unchanged and gives no line.
    if (running_limit(record) != record.max_running)
        lines << say(QT_TRANSLATE_NOOP("tav::Run",
                                       "データセット %1 の同時に実行する数 %2 は範囲外のため、%3 "
                                       "として実行しました。"))
                     .arg(record.max_running)
                     .arg(running_limit(record));
    if (time_limit_seconds(record) != record.time_limit)
        lines << say(QT_TRANSLATE_NOOP(
                         "tav::Run",
                         "データセット %1 の時間制限 %2 は範囲外のため、%3 秒として実行しました。"))
                     .arg(record.time_limit)
                     .arg(time_limit_seconds(record));
    // Here 0 and 1 are the regular values; 2, for example, gives a line. The text has no %3, since
    // the value used is named in words.
    if (record.keep_output > 1)
        lines << say(QT_TRANSLATE_NOOP("tav::Run",
                                       "データセット %1 の「出力を残す」の値 %2 は 0 でも 1 "
                                       "でもないため、残すとして実行しました。"))
                     .arg(record.keep_output);
    return cp932_of(lines.join("\r\n"));
}

}  // namespace

// Both references are kept, not copied: run and context must outlive the presenter, whose
// destructor still calls into run.
RunPresenter::RunPresenter(RunController& run, const AppContext& context)
    : run_(run), context_(context) {
    run.set_questions(this);
    connect(&run, &RunController::run_refused, this, [this] {
        show(BoxKind::Warning, screen_text("tav::Run", "現在実行中につき、実行できません"));
    });
    connect(&run, &RunController::close_refused, this, [this] {
        show(BoxKind::Warning, screen_text("tav::Run", "現在実行中につき、終了できません"));
    });
    connect(&run, &RunController::notice, this, [this](const RunNotice& notice) {
        show(notice_is_error(notice) ? BoxKind::Error : BoxKind::Warning, notice_text(notice));
    });
    connect(&run, &RunController::run_reported, this, &RunPresenter::show_report);
}

// Qt drops the signal connections by itself when this object goes, but the plain pointer given to
// set_questions has to be cleared by hand, or the controller would ask a destroyed object.
RunPresenter::~RunPresenter() { run_.set_questions(nullptr); }

// The context's boxes as they are now: a box brought up on demand replaces the console's.
void RunPresenter::show(BoxKind kind, std::string_view text) const {
    context_.boxes->show(kind, text);
}

// Only kYes counts as consent; any other result of the box is a no.
bool RunPresenter::ask(std::string_view text) const {
    return context_.boxes->show(BoxKind::AskYesNo, text) == kYes;
}

bool RunPresenter::go_on_after_launch(std::string_view started_file) {
    return ask(continue_question(started_file));
}

bool RunPresenter::cancel_cluster_jobs() {
    return ask(screen_text("tav::Run", "Slurm のジョブも取り消しますか？"));
}

// The other kinds are shown as warnings, including a watch that could not start.
bool RunPresenter::notice_is_error(const RunNotice& notice) {
    return notice.kind == RunNotice::Kind::ClusterProblem;
}

std::string RunPresenter::notice_text(const RunNotice& notice) {
    using Kind = RunNotice::Kind;
    const QString& subject = notice.subject;
    // There is no default: a kind without a case of its own falls through to the last return,
    // which shows the bare subject.
    switch (notice.kind) {
        case Kind::LogUnwritable:
            return cp932_of(QCoreApplication::translate(
                "tav::Run", "実行ログに書き込めません。記録しないで続けました。"));
        case Kind::OutputNotKept:
            return cp932_of(
                QCoreApplication::translate(
                    "tav::Run", "プログラムの出力を残せません（%1）。残さないで続けました。")
                    .arg(subject));
        case Kind::ClusterProblem:
            // The subject is the whole message here, not a value put into a text.
            return cp932_of(subject);
        case Kind::WatchFolderMissing:
            // The folder goes in through a single arg() call, so a percent sign and digit within
            // its name are not taken for another marker. The same holds for the other watch texts.
            return watch_cp932(
                QCoreApplication::translate("tav::Watch", "監視するフォルダが見つかりません: %1")
                    .arg(subject));
        case Kind::WatchNothingToWatch:
            return watch_cp932(
                QCoreApplication::translate("tav::Watch", "監視するフォルダがありません"));
        case Kind::WatchFolderUnreadable:
            return watch_cp932(
                QCoreApplication::translate("tav::Watch", "監視するフォルダを読めません: %1")
                    .arg(subject));
        case Kind::WatchLimitReached:
            return watch_cp932(QCoreApplication::translate(
                                   "tav::Watch",
                                   "監視できるフォルダの数の上限に達しました: %1\n"
                                   "上限は fs.inotify.max_user_watches（と max_user_instances）"
                                   "です。例: sudo sysctl fs.inotify.max_user_watches=524288")
                                   .arg(subject));
        case Kind::WatchFailed:
            return watch_cp932(
                QCoreApplication::translate("tav::Watch", "フォルダを監視できません: %1")
                    .arg(subject));
        case Kind::WatchFolderLost:
            return watch_cp932(
                QCoreApplication::translate(
                    "tav::Watch",
                    "監視していたフォルダがなくなりました。このフォルダの監視を終えます: %1")
                    .arg(subject));
    }
    return cp932_of(subject);
}

// Every path ends in report_shown, including the early return, so a derived class can rely on
// being called once per report. The correction warning comes before the outcome's box, and a run
// whose program was not found gets neither that warning nor the beep.
void RunPresenter::show_report(const RunReport& report) {
    if (report.outcome == RunReport::Outcome::ProgramNotFound) {
        std::string text = screen_text("tav::Run", "実行ファイルが見つかりません。");
        // The second line explains the search rule, and is added only when the name was really
        // looked up in PATH.
        if (report.looked_up_in_path)
            text += "\r\n" + screen_text("tav::Run",
                                         "フォルダのない名前は PATH のフォルダだけで探します"
                                         "（今のフォルダのプログラムは ./名前 と書きます）");
        show(BoxKind::Error, text);
        report_shown(report);
        return;
    }
    // Said once, after the run: a box during it would hold it up.
    if (report.record != nullptr) {
        // A report may come without a record; then no correction is mentioned.
        const std::string corrected = corrected_fields_text(*report.record);
        if (!corrected.empty()) show(BoxKind::Warning, corrected);
    }
    // The first line as always; the second the counts of the run.
    const std::string summary = cp932_of(report.summary);
    // A failure is always shown, whatever no_end_message says, and without a beep.
    if (report.outcome == RunReport::Outcome::Failed) {
        show(BoxKind::Error, screen_text("tav::Run", "実行に失敗しました。") + "\r\n" + summary);
    } else {
        // The two settings are independent: the beep can sound without an end message and the
        // other way round. Both are read now, so a change made during the run already counts.
        if (context_.settings.no_beep_after_run == 0) beep();
        if (context_.settings.no_end_message == 0)
            show(BoxKind::Info, screen_text("tav::Run", "実行が終了しました。") + "\r\n" + summary);
    }
    report_shown(report);
}

// ------------------------------------------------------------------ the command line

bool speaks_on_terminal(bool watch) {
    // With standard error sent to a file and someone able to answer, this is false for a run that
    // is not a watch, and boxes are used.
    return watch || isatty(STDERR_FILENO) == 1 || !someone_can_answer();
}

// on_terminal must match the kind of boxes the context holds, because report_shown decides by it
// whether the counts were already seen on the terminal. The stream is borrowed: it is never closed
// here and has to stay open as long as the presenter.
CommandLinePresenter::CommandLinePresenter(RunController& run, const AppContext& context,
                                           bool on_terminal, std::FILE* out)
    : RunPresenter(run, context), on_terminal_(on_terminal), out_(out) {}

void CommandLinePresenter::beep() {
    // The bell is written only to a terminal; in a redirected file it would be a stray control
    // character.
    if (isatty(fileno(out_)) == 1) std::fputs("\a", out_);
}

void CommandLinePresenter::report_shown(const RunReport& report) {
    // A box on the terminal has said the counts already.
    const bool said = on_terminal_ && (report.outcome != RunReport::Outcome::Ended ||
                                       context().settings.no_end_message == 0);
    // The stream gets UTF-8, unlike the boxes, which get code page 932. The temporary from
    // toUtf8() lives until the whole call ends, so its pointer is valid for fprintf.
    if (!report.summary.isEmpty() && !said)
        std::fprintf(out_, "TAV: %s\n", report.summary.toUtf8().constData());
}

}  // namespace tav
