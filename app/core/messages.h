// The six kinds of message box through which every message of TAV goes.
// Texts are code page 932; implementations convert at their edge.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tav {

inline constexpr int kYes = 6;
inline constexpr int kNo = 7;

enum class BoxKind { Warning, Error, AskYesNoBeep, AskYesNo, Info, InfoBeep };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows one box (its sound first, where the kind has one); kYes or kNo for questions,
    // 0 for the others.
    virtual int show(BoxKind kind, std::string_view text) = 0;
    // The same for a text in UTF-8 that may hold what code page 932 cannot write (an argument
    // as the user typed it). Boxes that show any text override it; the others get the code
    // page 932 form.
    virtual int show_utf8(BoxKind kind, std::string_view utf8_text);
};

// The boxes on standard error and the terminal (ConsoleBoxes below), one for the process.
MessageBoxes& console_boxes();

// The boxes in use (console boxes until a window system installs its own).
MessageBoxes& message_boxes();
void set_message_boxes(MessageBoxes* boxes);  // nullptr restores the console boxes

void show_warning(std::string_view text);
void show_error(std::string_view text);
void show_error_utf8(std::string_view utf8_text);
int ask_yes_no_beep(std::string_view text);
int ask_yes_no(std::string_view text);
void show_info(std::string_view text);
void show_info_beep(std::string_view text);

// Caption of a kind: "警告", "エラー", "確認" or "情報" (code page 932).
std::string box_caption(BoxKind kind);

// What a console box writes: "[caption] " and the text, each of its lines ending with LF,
// control characters shown escaped (UTF-8).
std::string console_text(BoxKind kind, std::string_view text);
std::string console_text_utf8(BoxKind kind, std::string_view utf8_text);

// Standard error with the caption; questions answered y or n on the terminal (standard input,
// else the terminal of standard error), "No" when there is none.
class ConsoleBoxes final : public MessageBoxes {
public:
    int show(BoxKind kind, std::string_view text) override;
    int show_utf8(BoxKind kind, std::string_view utf8_text) override;
};

// Test double: records every box and answers questions from a script (kNo when empty).
class ScriptedBoxes final : public MessageBoxes {
public:
    struct Box {
        BoxKind kind;
        std::string text;
    };
    std::vector<Box> boxes;
    std::vector<int> answers;  // taken from the front
    int show(BoxKind kind, std::string_view text) override;
    std::vector<std::string> texts() const;
};

}  // namespace tav
