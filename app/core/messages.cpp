#include "app/core/messages.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "app/core/language.h"
#include "platform/platform.h"

namespace tav {

namespace {

MessageBoxes* installed_boxes = nullptr;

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
    return {};
}

MessageBoxes& message_boxes() {
    static ConsoleBoxes console;
    return installed_boxes != nullptr ? *installed_boxes : console;
}

void set_message_boxes(MessageBoxes* boxes) { installed_boxes = boxes; }

void show_warning(std::string_view text) { message_boxes().show(BoxKind::Warning, text); }
void show_error(std::string_view text) { message_boxes().show(BoxKind::Error, text); }
int ask_yes_no_beep(std::string_view text) {
    return message_boxes().show(BoxKind::AskYesNoBeep, text);
}
int ask_yes_no(std::string_view text) { return message_boxes().show(BoxKind::AskYesNo, text); }
void show_info(std::string_view text) { message_boxes().show(BoxKind::Info, text); }
void show_info_beep(std::string_view text) { message_boxes().show(BoxKind::InfoBeep, text); }

int ConsoleBoxes::show(BoxKind kind, std::string_view text) {
    std::string line = "[" + platform::utf8(box_caption(kind)) + "] " + platform::utf8(text) + "\n";
    std::fputs(line.c_str(), stderr);
    if (!is_question(kind)) return 0;
    // Without a terminal nobody can answer: the safe answer is No.
    if (isatty(STDIN_FILENO) == 0) return kNo;
    for (;;) {
        std::fputs("(y/n) ", stderr);
        std::fflush(stderr);
        std::string answer;
        if (!std::getline(std::cin, answer)) return kNo;
        if (answer == "y" || answer == "Y") return kYes;
        if (answer == "n" || answer == "N") return kNo;
    }
}

int ScriptedBoxes::show(BoxKind kind, std::string_view text) {
    boxes.push_back({kind, std::string(text)});
    if (!is_question(kind)) return 0;
    if (answers.empty()) return kNo;
    int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

std::vector<std::string> ScriptedBoxes::texts() const {
    std::vector<std::string> result;
    for (const Box& box : boxes) result.push_back(box.text);
    return result;
}

}  // namespace tav
