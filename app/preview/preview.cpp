/*
 * Runs the engine over a data set as a dry run and turns its callbacks into counts and rows, then
 * renders these as a launch plan, summary lines or shell script text. make_preview fills a job
 * block, points current_collector at a Collector on its stack and calls TAV. During that call
 * preview_entry and preview_launch write into the Collector's Preview or hand rows to the sink. A
 * callback that returns 1 lets the walk go on, and 0 ends it. Names and arguments in rows stay in
 * code page 932, host_file excepted, and are converted to UTF-8 only when a line is built.
 */
#include "app/preview/preview.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <QCoreApplication>

#include "app/core/output.h"
#include "app/run/run.h"
#include "platform/platform.h"
#include "veda1.h"

namespace tav {

namespace {

using Clock = std::chrono::steady_clock;

// What one dry run gathers; the engine's callbacks reach it through current_collector.
struct Collector {
    // Both references point at objects of the make_preview call, so a Collector must not outlive
    // it.
    const PreviewOptions& options;
    Preview& preview;
    std::optional<Clock::time_point> deadline;
    // Files met since the entry began, skipped ones included. It decides whether the entry was
    // empty when the engine gives no file view at its end.
    std::size_t files_in_entry = 0;
    // Copied when the entry begins, for rows whose own view names no entry.
    std::string entry;

    // The row that a sink is given, filled anew for each file.
    PreviewRow streamed_row;

    // False when the sink wants no more rows: the walk ends. A kept row is moved from.
    bool keep(PreviewRow& row) {
        // Without a sink the row's strings move into the preview; with one the row stays intact,
        // which lets streamed_row be used again.
        if (!options.row_sink) {
            preview.rows.push_back(std::move(row));
            return true;
        }
        if (options.row_sink(row)) return true;
        // The counts now cover only part of the walk, so the summary must not give them as totals.
        preview.count_known = false;
        return false;
    }

    // Tested at the start of a callback, so the walk can overrun the deadline by the time between
    // two callbacks. Reaching it also marks the count as unknown.
    bool past_deadline() {
        if (!deadline || Clock::now() < *deadline) return false;
        preview.count_known = false;
        return true;
    }
};

// The dry run never processes events, so no second one can start inside a callback; the
// pointer is saved and restored all the same, so nesting stays sound.
Collector* current_collector = nullptr;

// The arguments of a row as they are split, into the strings it already holds.
struct ArgumentsInto {
    // Strings left from the row before are overwritten first, and new ones are added only when
    // these run out. The caller must cut the vector to count afterwards.
    std::vector<std::string>& arguments;
    std::size_t count = 0;
};

void add_argument(const char* argument, std::size_t length, void* context) {
    auto& into = *static_cast<ArgumentsInto*>(context);
    if (into.count < into.arguments.size())
        into.arguments[into.count].assign(argument, length);
    else
        into.arguments.emplace_back(argument, length);
    ++into.count;
}

// Comes before and after a file's command line is made. The earlier call only answers whether to
// skip the file; the later one counts it and builds its row.
int16_t preview_launch(uint16_t, void* job, void* phase, void*, void* place, uint32_t, uint32_t) {
    Collector& c = *current_collector;
    if (c.past_deadline()) return 0;
    Veda1FileView view{};
    if (veda1_phase(phase) != VEDA1_PHASE_AFTER) {
        // Phase 1 has a place for the answer only when the preview skips files.
        if (place != nullptr && veda1_file_view(job, &view) == 1 &&
            c.options.skip(view.target_path)) {
            *static_cast<int32_t*>(place) = VEDA1_SKIP_FILE;
            ++c.preview.skipped_count;
            // Counted here too, so an entry whose files were all skipped is not taken for one that
            // found nothing.
            ++c.files_in_entry;
        }
        return 1;
    }
    if (veda1_file_view(job, &view) != 1) return 1;
    Preview& p = c.preview;
    // Counted ahead of the row limit, so file_count goes on growing after rows stop being kept.
    // With a row_limit of 1000, file 1001 sets rows_cut and adds no row, yet the walk continues.
    ++p.file_count;
    ++c.files_in_entry;
    if (view.failure != 0) ++p.failed_count;
    const bool streamed = static_cast<bool>(c.options.row_sink);
    if (!streamed && p.file_count > c.options.row_limit) {
        p.rows_cut = true;
        return 1;
    }
    // A streamed row is filled in place, so its strings keep their room from file to file.
    PreviewRow kept;
    PreviewRow& row = streamed ? c.streamed_row : kept;
    row.kind = view.failure != 0 ? PreviewRow::Kind::FailedFile : PreviewRow::Kind::File;
    row.entry.assign(view.entry != nullptr ? std::string_view(view.entry) : c.entry);
    row.file.assign(view.target_path != nullptr ? view.target_path : "");
    row.failure = view.failure;
    // A streamed row still holds the previous file's text. A failed file sets no command line of
    // its own, so without this it would show its predecessor's.
    row.command_line.clear();
    ArgumentsInto arguments{row.arguments};
    if (view.failure == 0 && view.command_line != nullptr) {
        row.command_line.assign(view.command_line);
        veda1_split_arguments(view.command_line, add_argument, &arguments);
    }
    // Drops what an earlier, longer row left behind: after a file with 5 arguments, one with 2
    // overwrites the first two strings and the other three go here. A failed file has a count of 0
    // and ends with none.
    row.arguments.resize(arguments.count);
    return c.keep(row) ? 1 : 0;
}

// Serves three moments: a name that is left out, the start of an entry, and in any other phase its
// end. Files of the entry reach preview_launch between start and end, so the start resets what the
// end will test.
int16_t preview_entry(uint16_t, void* job, void* phase, void*, void* result, uint32_t, uint32_t) {
    Collector& c = *current_collector;
    if (c.past_deadline()) return 0;
    if (veda1_phase(phase) == VEDA1_PHASE_UNNAMEABLE) {
        // result is the name left out, in this phase.
        if (result == nullptr) return 1;
        const auto& name = *static_cast<const Veda1UnnameableName*>(result);
        Preview& p = c.preview;
        ++p.unnameable_count;
        // Names left out are limited by their own count, apart from that of files: with a
        // row_limit of 1000 the 1001st name is counted but gets no row. A sink is given all of
        // them.
        if (!c.options.row_sink && p.unnameable_count > c.options.row_limit) return 1;
        PreviewRow row;
        row.kind = PreviewRow::Kind::Unnameable;
        row.entry = c.entry;
        row.host_file = unnameable_path(job, name);
        row.reason = name.reason;
        c.keep(row);
        return 1;
    }
    if (veda1_phase(phase) == VEDA1_PHASE_BEFORE) {
        c.files_in_entry = 0;
        Veda1FileView view{};
        c.entry = veda1_file_view(job, &view) == 1 && view.entry != nullptr ? view.entry : "";
        return 1;
    }
    // An entry that ends normally with no file found; a failed one fails the whole walk.
    const bool ended = result != nullptr && *static_cast<const int8_t*>(result) > 0;
    Veda1FileView view{};
    // The engine's own file number decides when there is a view; the count kept by the callbacks
    // is the fallback.
    const bool none_found =
        veda1_file_view(job, &view) == 1 ? view.file_number == 0 : c.files_in_entry == 0;
    if (ended && none_found) {
        ++c.preview.empty_entry_count;
        // No row limit applies here, so an empty entry keeps its place in the list even after file
        // rows have been cut.
        PreviewRow row;
        row.kind = PreviewRow::Kind::EmptyEntry;
        row.entry = c.entry;
        if (!c.keep(row)) return 0;
    }
    return 1;
}

// Has nothing to gather and answers 1, as the other callbacks do to go on.
int16_t preview_spare(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return 1; }

// As in a real run, an error the engine reports ends the walk with a failure.
int16_t preview_error(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return -1; }

// Whatever is not listed, such as a blank, $, *, ~ or =, makes the whole argument quoted. The test
// for 0 is needed because strchr also finds the terminating zero of its string. Bytes from 0x80 up
// belong to multi-byte UTF-8 characters; the cast makes the comparison work where char is signed.
bool shell_plain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("_-./,:+@%", c) != nullptr) ||
           static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

// Gathers the record's facts first, then walks. A program that is not found does not stop the
// walk, so the files can still be listed while the summary says that the run would not start.
Preview make_preview(const AppSettings& settings, const DataSetRecord& record,
                     const PreviewOptions& options) {
    Preview preview;
    // The engine rewrites the target group in place; the caller's record stays as it is.
    DataSetRecord copy = record;
    // Comes before the first read of the copy's texts.
    terminate_record_texts(copy);
    preview.program = copy.program;
    preview.run_on = copy.run_on;
    preview.slurm_options = field_text(copy.slurm_options);
    preview.program_found = check_program_file(copy.program) == 1;
    preview.time_limit = time_limit_seconds(copy);
    preview.max_running = running_limit(copy);

    JobParams block{};
    fill_job_block(settings, copy, block);
    // Set after fill_job_block, so these values replace whatever it put in the same fields.
    // ext_flags is assigned whole; later flags have to be added with |=.
    block.version = VEDA1_VERSION_EXTENDED;
    block.ext_flags = VEDA1_DRY_RUN | VEDA1_REPORT_UNNAMEABLE;
    // preview_launch calls options.skip without testing it, and calling an empty std::function
    // throws. The flag is therefore set only when there is a function to ask.
    if (options.skip) block.ext_flags |= VEDA1_HOST_SKIPS;
    block.launch_callback = preview_launch;
    block.entry_callback = preview_entry;
    block.spare_callback = preview_spare;
    block.error_callback = preview_error;

    Collector collector{options, preview, std::nullopt, 0, {}, {}};
    // The clock starts just before the walk, so the program check above does not use up the limit.
    // Fractions count: 0.5 gives half a second.
    if (options.time_limit)
        collector.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(*options.time_limit));
    Collector* outer = current_collector;
    // Must be set before TAV is called, as the callbacks dereference it without a test, and put
    // back afterwards because collector dies with this call.
    current_collector = &collector;
    // Read as a signed byte, so that a result of 255 becomes -1 and the test below sees a failure.
    preview.engine_result = static_cast<int8_t>(TAV(&block));
    current_collector = outer;
    preview.engine_failed = preview.engine_result < 0;
    return preview;
}

// Walks with no deadline, sink or skip, and gives either every launch or a problem with no
// launches, never a part of them.
RunPlan run_plan(const AppSettings& settings, const DataSetRecord& record) {
    PreviewOptions all;
    // With no row limit in effect each file found has its row; a cut list would silently lose
    // launches.
    all.row_limit = SIZE_MAX;
    const Preview preview = make_preview(settings, record, all);
    RunPlan plan;
    // Tested before the rows, since those of a failed walk may be only its beginning.
    if (preview.engine_failed) {
        plan.problem = QCoreApplication::translate(
            "Preview", "対象ファイル群を最後までたどれません（実行は失敗で終わります）");
        return plan;
    }
    const QString program = QString::fromStdString(platform::utf8(preview.program));
    plan.launches.reserve(preview.file_count);
    for (const PreviewRow& row : preview.rows) {
        if (row.kind == PreviewRow::Kind::FailedFile) {
            // One failed file voids the plan: if the third of five files fails, the launches
            // already made for the first two are dropped.
            plan.launches.clear();
            plan.problem = QCoreApplication::translate("Preview", "失敗します: %1: %2")
                               .arg(QString::fromStdString(platform::utf8(row.file)),
                                    failure_reason(row.failure));
            return plan;
        }
        // Empty entries and names left out start nothing.
        if (row.kind != PreviewRow::Kind::File) continue;
        PlannedLaunch launch;
        launch.file = row.file;
        const QString arguments = QString::fromStdString(platform::utf8(row.command_line));
        // Uses the engine's unsplit argument text, while shell_line is rebuilt from the split
        // arguments and quoted. With no arguments the program stands without a trailing blank.
        launch.command = arguments.isEmpty() ? program : program + ' ' + arguments;
        launch.shell_line = shell_line(preview.program, row);
        plan.launches.push_back(std::move(launch));
    }
    return plan;
}

// The file count comes first; the later lines appear only when their condition holds, so a plain
// run gives a short list.
QStringList preview_summary(const Preview& preview) {
    QStringList lines;
    if (!preview.count_known)
        lines << QCoreApplication::translate(
                     "Preview", "ファイル数: %1 件以上（時間内に数え終わりませんでした）")
                     .arg(preview.file_count);
    else
        lines
            << QCoreApplication::translate("Preview", "ファイル数: %1 件").arg(preview.file_count);
    if (preview.rows_cut) {
        // Counts the same kinds as file_count does. 1000 file rows with 3 empty entries among them
        // are reported as 1000.
        const auto shown = std::count_if(preview.rows.begin(), preview.rows.end(), [](auto& row) {
            return row.kind == PreviewRow::Kind::File || row.kind == PreviewRow::Kind::FailedFile;
        });
        lines << QCoreApplication::translate("Preview", "先頭の %1 件を表示しています").arg(shown);
    }
    if (preview.max_running > 0)
        lines << QCoreApplication::translate("Preview", "同時に実行する数: 最大 %1")
                     .arg(preview.max_running);
    if (preview.time_limit > 0)
        lines << QCoreApplication::translate(
                     "Preview", "時間制限: １つのプログラムにつき %1 秒（超えると終了させます）")
                     .arg(preview.time_limit);
    if (preview.failed_count > 0)
        lines << QCoreApplication::translate("Preview",
                                             "コマンドラインを作れないファイル: %1 件"
                                             "（実行はその最初のファイルで失敗して終わります）")
                     .arg(preview.failed_count);
    if (preview.skipped_count > 0)
        lines << QCoreApplication::translate("Preview",
                                             "スキップ: %1 件（前の実行で正常終了したファイル）")
                     .arg(preview.skipped_count);
    if (preview.unnameable_count > 0)
        lines << QCoreApplication::translate(
                     "Preview",
                     "対象外のファイル: %1 件（名前をプログラムに渡せないため"
                     "起動しません）")
                     .arg(preview.unnameable_count);
    if (preview.empty_entry_count > 0)
        lines << QCoreApplication::translate("Preview", "何も見つからないエントリ: %1 件")
                     .arg(preview.empty_entry_count);
    // Said only after a complete walk, as a cut one may have files still to come. Skipped files
    // have their own line above, which already explains an empty list.
    if (preview.count_known && preview.file_count == 0 && preview.skipped_count == 0)
        lines << QCoreApplication::translate("Preview",
                                             "該当するファイルがないため、何も起動されません");
    if (preview.engine_failed)
        lines << QCoreApplication::translate(
            "Preview", "対象ファイル群を最後までたどれません（実行は失敗で終わります）");
    if (!preview.program_found)
        lines << QCoreApplication::translate("Preview",
                                             "実行ファイルが見つかりません（実行は始まりません）");
    if (preview.run_on == kRunOnSlurm) {
        const QString options = QString::fromStdString(platform::utf8(preview.slurm_options));
        // Trimmed only for the test: options made of blanks count as none, but others are shown as
        // they stand.
        lines << (options.trimmed().isEmpty()
                      ? QCoreApplication::translate(
                            "Preview", "実行先: Slurm クラスタ（各行が配列ジョブの 1 タスク）")
                      : QCoreApplication::translate("Preview",
                                                    "実行先: Slurm クラスタ（各行が配列ジョブの 1 "
                                                    "タスク、sbatch の追加オプション: %1）")
                            .arg(options));
    }
    return lines;
}

// Only the backslash has its own text; any other value gets the code page message.
QString unnameable_reason(int32_t reason) {
    if (reason == VEDA1_UNNAMEABLE_BACKSLASH)
        return QCoreApplication::translate(
            "Preview",
            "対象外: 名前に \\ があります（区切りと読まれるため、プログラムに渡せません）");
    return QCoreApplication::translate(
        "Preview", "対象外: 名前をコードページ 932 で書けません（プログラムに渡せません）");
}

QString failure_reason(int32_t failure) {
    switch (failure) {
        case VEDA1_FAILURE_LINE_TOO_LONG:
            return QCoreApplication::translate("Preview",
                                               "コマンドラインがバッファサイズに収まりません（オプ"
                                               "ションのバッファサイズを大きくしてください）");
        case VEDA1_FAILURE_NAME_TOO_LONG:
            return QCoreApplication::translate(
                "Preview", "対象ファイルか連動ファイルの名前が長すぎます（259 バイトまで）");
        // A code without a text of its own keeps its number in the message, so it can still be
        // told apart.
        default:
            return QCoreApplication::translate("Preview", "コマンドラインを作れません（コード %1）")
                .arg(failure);
    }
}

namespace {

// Appends to line, so a caller can build a whole command in one buffer. An empty argument is not
// plain and becomes '', without which the shell would drop it and shift those after it.
void append_shell_quoted(std::string& line, std::string_view argument) {
    bool plain = !argument.empty();
    for (char c : argument) plain = plain && shell_plain(c);
    if (plain) {
        line += argument;
        return;
    }
    line += '\'';
    for (char c : argument) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // written and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'')
            line += "'\\''";
        else
            line += c;
    }
    line += '\'';
}

// The arguments of a file's row, each shell-quoted in UTF-8, after a blank each.
void append_shell_arguments(std::string& line, const PreviewRow& row) {
    for (const std::string& argument : row.arguments) {
        line += ' ';
        // In code page 932 a byte below 0x80 is part of a longer character only after a lead byte
        // above it. Text without high bytes is therefore the same in UTF-8 and needs no
        // conversion.
        const bool ascii =
            std::all_of(argument.begin(), argument.end(), [](char c) { return (c & 0x80) == 0; });
        append_shell_quoted(line, ascii ? argument : platform::utf8(argument));
    }
}

}  // namespace

std::string shell_quote(std::string_view argument) {
    std::string quoted;
    append_shell_quoted(quoted, argument);
    return quoted;
}

// When the lookup fails, the name as given is converted instead, so a line can be shown even for a
// program that was not found.
std::string shell_program(std::string_view program_cp932) {
    std::string program;
    if (!platform::program_executable(program_cp932, program))
        program = platform::utf8(program_cp932);
    return shell_quote(program);
}

// Looks the program up at each call; DryRunLines does so once for many rows.
std::string shell_line(std::string_view program_cp932, const PreviewRow& row) {
    std::string line = shell_program(program_cp932);
    append_shell_arguments(line, row);
    return line;
}

DryRunLines::DryRunLines(std::string_view program_cp932)
    : program_cp932_(program_cp932), shown_program_(shell_program(program_cp932)) {}

// Both branches store the text in line_, so the view points at the member and not at a temporary.
// The file branch must give the same text as dry_run_line does for a file, or streamed output
// would differ from the report.
std::string_view DryRunLines::line(const PreviewRow& row) {
    if (row.kind != PreviewRow::Kind::File) return line_ = dry_run_line(program_cp932_, row);
    line_ = shown_program_;
    append_shell_arguments(line_, row);
    line_ += '\n';
    return line_;
}

// Each kind ends in exactly one line end. Only a file gives a command; the others start with "# ",
// and names in them are escaped so that a line break cannot turn the rest into a command.
std::string dry_run_line(std::string_view program_cp932, const PreviewRow& row) {
    const auto shown = [](std::string_view cp932) {
        return QString::fromStdString(shown_escaped(platform::utf8(cp932)));
    };
    std::string line;
    switch (row.kind) {
        case PreviewRow::Kind::File:
            line = shell_line(program_cp932, row);
            break;
        case PreviewRow::Kind::EmptyEntry:
            line = "# " + QCoreApplication::translate("Preview", "該当するファイルがありません: %1")
                              .arg(shown(row.entry))
                              .toStdString();
            break;
        case PreviewRow::Kind::FailedFile:
            // Both values go in through one arg call, which fills the places in a single pass.
            // Chained calls would replace a %2 inside a file name such as a%2.txt.
            line = "# " + QCoreApplication::translate("Preview", "失敗します: %1: %2")
                              .arg(shown(row.file), failure_reason(row.failure))
                              .toStdString();
            break;
        case PreviewRow::Kind::Unnameable:
            // host_file may be invalid UTF-8, so its bytes go straight to shown_escaped and not
            // through a QString, which would replace them.
            line = "# " + unnameable_reason(row.reason).toStdString() + ": " +
                   shown_escaped(row.host_file);
            break;
    }
    line += '\n';
    return line;
}

std::string dry_run_summary(const Preview& preview) {
    std::string summary;
    // The sbatch options come from the record and may hold control characters, so the finished
    // lines are escaped as well.
    for (const QString& line : preview_summary(preview))
        summary += "# " + shown_escaped(line.toStdString()) + "\n";
    return summary;
}

// Needs a preview made without a row_sink, since one with a sink keeps no rows.
std::string dry_run_report(std::string_view program_cp932, const Preview& preview) {
    std::string report;
    for (const PreviewRow& row : preview.rows) report += dry_run_line(program_cp932, row);
    return report + dry_run_summary(preview);
}

}  // namespace tav
