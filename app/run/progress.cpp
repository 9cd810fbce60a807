/*
 * Turns the state of a run into text along two paths. The free functions build window texts and a
 * question from their arguments and keep nothing between calls. TerminalProgress keeps the latest
 * state instead: update() stores it and redraws through show() when enough time has passed, and
 * line() cuts the path to fit the width. The caller ends with finish(), which draws a state that
 * was held back and moves to a new line. Output and time come in as functions, so the class itself
 * touches neither the stream nor the clock.
 */
#include "app/run/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>

#include "app/core/language.h"
#include "app/core/output.h"
#include "platform/platform.h"

namespace tav {

namespace {

constexpr double kMinimumInterval = 0.1;  // at most ten lines a second
constexpr char kEraseToEnd[] = "\033[K";

QString file_name_of(const QString& path) {
    // Both separators count, as in the engine's own paths.
    const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    // Without a separator cut is -1, so the whole path is returned.
    return path.mid(cut + 1);
}

// Columns a code point takes on a terminal: wide East Asian ones two, the others one.
int columns_of(char32_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

// The UTF-8 text split into code points, each with its bytes.
std::vector<std::string_view> code_points(std::string_view text) {
    // The pieces are views into text, so text must outlive the result.
    std::vector<std::string_view> points;
    for (std::size_t i = 0; i < text.size();) {
        // Starting at 1 takes the lead byte unseen: a stray continuation byte still moves the loop
        // forward, and no byte is lost from malformed text.
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
        points.push_back(text.substr(i, n));
        i += n;
    }
    return points;
}

char32_t decode(std::string_view point) {
    const QString s = QString::fromUtf8(point.data(), static_cast<qsizetype>(point.size()));
    const auto ucs = s.toUcs4();
    return ucs.isEmpty() ? U'?' : static_cast<char32_t>(ucs.front());
}

int terminal_width(int descriptor) {
    winsize size{};
    // A terminal that does not know its size may report 0 columns, which would leave no room for a
    // path.
    if (ioctl(descriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

std::string progress_count(std::size_t started, std::optional<std::size_t> total,
                           bool total_grows) {
    std::string count = std::to_string(started);
    // With no total there is nothing to mark as growing, so total_grows is ignored.
    if (!total) return count;
    count += '/' + std::to_string(*total);
    if (total_grows) count += '+';
    return count;
}

QString progress_count(const RunProgress& progress) {
    return QString::fromStdString(
        progress_count(progress.started, progress.total, progress.total_grows));
}

QString progress_waiting_text(const RunProgress& progress) {
    return QCoreApplication::translate("Progress", "最後の %1 個の終了を待っています")
        .arg(progress.waiting_for);
}

QString progress_caption(const RunProgress& progress, const QString& base_title) {
    QString caption =
        progress.watching
            ? QCoreApplication::translate("Progress", "監視中 %1").arg(progress.started)
            : QCoreApplication::translate("Progress", "実行中 %1").arg(progress_count(progress));
    // The wait takes the place of the file name: once launches are over, the last file started
    // says little about what the run is doing.
    if (progress.waiting_for > 0)
        caption += QStringLiteral(" ") + progress_waiting_text(progress);
    else if (!progress.file.isEmpty())
        caption += QStringLiteral(" ") + file_name_of(progress.file);
    caption += QCoreApplication::translate("Progress", " - データセット %1").arg(progress.data_set);
    if (!progress.title.isEmpty()) caption += QStringLiteral(" ") + progress.title;
    return caption + QStringLiteral(" - ") + base_title;
}

QString progress_tool_tip(const RunProgress& progress) {
    QString tip = QCoreApplication::translate("Progress", "データセット %1").arg(progress.data_set);
    if (!progress.title.isEmpty()) tip += QStringLiteral(" ") + progress.title;
    tip += QStringLiteral("\n");
    if (progress.watching)
        tip += QCoreApplication::translate("Progress", "監視中") + QStringLiteral("  ");
    tip += progress.total
               ? QCoreApplication::translate("Progress", "起動 %1 / %2 ファイル")
                     .arg(progress.started)
                     .arg(QString::number(*progress.total) +
                          (progress.total_grows ? QStringLiteral("+") : QString()))
               : QCoreApplication::translate("Progress", "起動 %1 ファイル").arg(progress.started);
    if (progress.waiting_for > 0)
        tip += QStringLiteral("\n") + progress_waiting_text(progress);
    else if (!progress.file.isEmpty())
        tip += QStringLiteral("\n") + progress.file;
    return tip;
}

std::string continue_question(std::string_view file_cp932) {
    std::string text = screen_text("tav::Run", "続行しますか？");
    if (!file_cp932.empty()) {
        text += '\n';
        text.append(file_cp932);
    }
    return text;
}

TerminalProgress::TerminalProgress(bool terminal, Writer write, Clock now, int width)
    : terminal_(terminal), write_(std::move(write)), now_(std::move(now)), width_(width) {}

// The width is read once, here; the object keeps it for its whole life.
TerminalProgress TerminalProgress::for_standard_error() {
    const bool terminal = isatty(STDERR_FILENO) == 1;
    return TerminalProgress(
        terminal,
        [](std::string_view text) {
            // The view need not end in a null byte, so its length is passed.
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fflush(stderr);
        },
        [] { return platform::monotonic_seconds(); },
        terminal ? terminal_width(STDERR_FILENO) : 80);
}

std::string TerminalProgress::line(std::size_t started, std::optional<std::size_t> total,
                                   std::string_view file, int width, bool total_grows) {
    std::string line = "TAV: " + progress_count(started, total, total_grows);
    if (file.empty()) return line;
    line += ' ';
    // One column stays free, so the terminal never wraps the line; a long path loses its
    // beginning, since its end names the file.
    const int room = width - 1 - static_cast<int>(line.size());
    // The text so far is ASCII, so its byte count is also its column count. With width 20 and
    // "TAV: 3/10 " (10 columns), room is 9. Of "/data/abcdef.txt" the loop below first keeps
    // "bcdef.txt", then gives up three characters for the ellipsis: "...ef.txt", 19 columns in
    // all.
    const std::vector<std::string_view> points = code_points(file);
    int used = 0;
    std::size_t first = points.size();
    while (first > 0) {
        const int c = columns_of(decode(points[first - 1]));
        if (used + c > room) break;
        used += c;
        --first;
    }
    if (first > 0) {
        // Make room for the ellipsis.
        while (first < points.size() && used + 3 > room)
            used -= columns_of(decode(points[first++]));
        // With room below 3 the loop above has dropped every character, and the ellipsis is left
        // out too; the count itself is never cut.
        if (used + 3 <= room) line += "...";
    }
    for (std::size_t i = first; i < points.size(); ++i) line.append(points[i]);
    return line;
}

void TerminalProgress::update(std::size_t started, std::optional<std::size_t> total,
                              std::string_view file, bool total_grows) {
    if (!terminal_) return;
    started_ = started;
    total_ = total;
    total_grows_ = total_grows;
    // A name's escape sequences or line breaks must not move the terminal's cursor.
    file_ = shown_escaped(file);
    pending_ = true;
    const double now = now_();
    // A state held back stays pending until a later update or finish() draws it; no timer does.
    // last_shown_ moves only when a line is drawn, so a steady stream of updates cannot starve the
    // display: at 5.00, 5.05 and 5.12 seconds the first and third are drawn.
    if (last_shown_ && now - *last_shown_ < kMinimumInterval) return;
    last_shown_ = now;
    show();
}

void TerminalProgress::finish() {
    // Without a line drawn there is none to end, so a run with no updates leaves no blank line.
    if (!terminal_ || !last_shown_) return;
    if (pending_) show();
    write_("\n");
    // A second finish() then writes nothing, and an update after this one is drawn at once on the
    // new line.
    last_shown_.reset();
}

void TerminalProgress::show() {
    pending_ = false;
    // The carriage return goes back over the old line, and the erase after the text removes what a
    // longer old line would leave behind.
    write_("\r" + line(started_, total_, file_, width_, total_grows_) + kEraseToEnd);
}

}  // namespace tav
