/*
 * Sends messages through one process-wide MessageBoxes object, the console's unless another is
 * installed. The helper functions look that object up on every call, so a change takes effect with
 * the next message. On the console a text is converted to UTF-8, given its caption and escaped
 * line by line before it goes to standard error; a question then waits for a reply from a
 * terminal. ScriptedBoxes takes the same calls but stores them and answers from a list.
 */
#include "app/core/messages.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/language.h"
#include "app/core/output.h"
#include "platform/platform.h"

namespace tav {

namespace {

bool is_question(BoxKind kind) {
    return kind == BoxKind::AskYesNoBeep || kind == BoxKind::AskYesNo;
}

}  // namespace

std::string box_caption(BoxKind kind) {
    switch (kind) {
        case BoxKind::Warning:
            return screen_text("tav::MessageBoxes", "警告");
        case BoxKind::Error:
            return screen_text("tav::MessageBoxes", "エラー");
        case BoxKind::AskYesNoBeep:
        case BoxKind::AskYesNo:
            return screen_text("tav::MessageBoxes", "確認");
        case BoxKind::Info:
        case BoxKind::InfoBeep:
            return screen_text("tav::MessageBoxes", "情報");
    }
    // Reached only by a value outside the enumeration. Without a default case the compiler can
    // warn when a new kind has no caption.
    return {};
}

MessageBoxes& console_boxes() {
    // Stateless: one for the whole process.
    static ConsoleBoxes console;
    return console;
}

namespace {
// Process-wide: the window module installs its boxes before start-up builds its context,
// which takes them from here; and a wrong command line is told before any context exists.
MessageBoxes* installed_boxes = nullptr;
}  // namespace

MessageBoxes& message_boxes() {
    return installed_boxes != nullptr ? *installed_boxes : console_boxes();
}

// Only the pointer is kept, so the caller must keep the object alive until another one or nullptr
// is set.
void set_message_boxes(MessageBoxes* boxes) { installed_boxes = boxes; }

void show_warning(std::string_view text) { message_boxes().show(BoxKind::Warning, text); }
void show_error(std::string_view text) { message_boxes().show(BoxKind::Error, text); }
void show_error_utf8(std::string_view utf8_text) {
    message_boxes().show_utf8(BoxKind::Error, utf8_text);
}
int ask_yes_no_beep(std::string_view text) {
    return message_boxes().show(BoxKind::AskYesNoBeep, text);
}
int ask_yes_no(std::string_view text) { return message_boxes().show(BoxKind::AskYesNo, text); }
void show_info(std::string_view text) { message_boxes().show(BoxKind::Info, text); }
void show_info_beep(std::string_view text) { message_boxes().show(BoxKind::InfoBeep, text); }

// A class whose show calls show_utf8 must override this as well, as ConsoleBoxes does, or the two
// would call each other without end.
int MessageBoxes::show_utf8(BoxKind kind, std::string_view utf8_text) {
    return show(kind, platform::cp932(utf8_text));
}

std::string console_text(BoxKind kind, std::string_view text) {
    return console_text_utf8(kind, platform::utf8(text));
}

std::string console_text_utf8(BoxKind kind, std::string_view utf8) {
    // One line end (LF) for every line; a name's control characters never reach the
    // terminal raw.
    std::string out = "[" + platform::utf8(box_caption(kind)) + "] ";
    std::size_t at = 0;
    // The part behind the last line break is written even when it is empty: "a\r\nb" gives two
    // lines, "a\n" gives "a" and an empty line, and an empty text gives the caption alone on its
    // line.
    while (true) {
        const std::size_t end = utf8.find('\n', at);
        // On the last line end is npos, and end - at is still at least what remains, so substr
        // takes the whole rest.
        std::string_view line = utf8.substr(at, end - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out += shown_escaped(line);
        out += '\n';
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

int ConsoleBoxes::show(BoxKind kind, std::string_view text) {
    return show_utf8(kind, platform::utf8(text));
}

int ConsoleBoxes::show_utf8(BoxKind kind, std::string_view utf8_text) {
    const std::string lines = console_text_utf8(kind, utf8_text);
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    if (!is_question(kind)) return 0;
    // Asked on the terminal: standard input when it is one, else the terminal that standard
    // error shows. Without a terminal nobody can answer: the safe answer is No.
    std::FILE* terminal = nullptr;
    if (isatty(STDIN_FILENO) == 1)
        terminal = stdin;
    else if (isatty(STDERR_FILENO) == 1)
        terminal = std::fopen("/dev/tty", "re");
    // This also covers a /dev/tty that could not be opened.
    if (terminal == nullptr) return kNo;
    int answer = kNo;
    // Any reply other than y or n in either case, an empty line included, asks again. End of input
    // or a read error leaves the answer at No.
    for (;;) {
        std::fputs("(y/n) ", stderr);
        std::fflush(stderr);
        char line[256];
        if (std::fgets(line, sizeof line, terminal) == nullptr) break;
        const std::string_view reply = std::string_view(line).substr(0, std::strcspn(line, "\r\n"));
        if (reply == "y" || reply == "Y") {
            answer = kYes;
            break;
        }
        if (reply == "n" || reply == "N") break;
    }
    // Only the terminal opened here is closed; standard input belongs to the whole process.
    if (terminal != stdin) std::fclose(terminal);
    return answer;
}

int ScriptedBoxes::show(BoxKind kind, std::string_view text) {
    boxes.push_back({kind, std::string(text)});
    if (!is_question(kind)) return 0;
    if (answers.empty()) return kNo;
    int answer = answers.front();
    // Only questions use up an answer, so a script holds one entry for each question expected,
    // whatever other boxes come between.
    answers.erase(answers.begin());
    return answer;
}

std::vector<std::string> ScriptedBoxes::texts() const {
    std::vector<std::string> result;
    for (const Box& box : boxes) result.push_back(box.text);
    return result;
}

}  // namespace tav
