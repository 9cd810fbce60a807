// Fixtures of the window tests: a box double that can act while a box is open, a main window
// that runs in a program folder of its own, next to the shared temporary directories and fault
// seam.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/run/run.h"
#include "app/shell/windows/main_window.h"
#include "helpers/boxes.h"
#include "helpers/faults.h"
#include "helpers/program.h"
#include "helpers/support.h"
#include "platform/platform.h"

namespace windows_test {

// Records every box (texts in UTF-8); a question first runs on_question, which may act on
// the windows while the box is "open", then takes the next answer (kYes when none is left).
class ActingBoxes final : public tav::MessageBoxes {
public:
    struct Box {
        tav::BoxKind kind;
        std::string text;
    };
    std::vector<Box> boxes;
    std::vector<int> answers;
    std::function<void()> on_question;

    int show(tav::BoxKind kind, std::string_view text) override {
        boxes.push_back({kind, platform::utf8(text)});
        if (kind != tav::BoxKind::AskYesNo && kind != tav::BoxKind::AskYesNoBeep) return 0;
        if (on_question) on_question();
        if (answers.empty()) return tav::kYes;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    // Boxes whose first line is text (the end of a run adds its counts below).
    int count(const std::string& text) const {
        int n = 0;
        for (const Box& box : boxes) n += tav_test::first_line(box.text) == text ? 1 : 0;
        return n;
    }
    // Boxes whose text begins with text (the question names the file on a line of its own).
    int count_starting(const std::string& text) const {
        int n = 0;
        for (const Box& box : boxes) n += box.text.starts_with(text) ? 1 : 0;
        return n;
    }
};

// The main window over the real run, with a temporary folder as the program folder (TAV.INI
// of this version, TAV.LOG written there), default settings without the beep after a run, and
// every box recorded.
class ProgramFolderWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        tav::set_program_dir(context.paths, dir.path() + "/");
        context.settings = tav::AppSettings{};
        context.settings.no_beep_after_run = 1;
        tav_test::write_bytes(dir.path_of("TAV.INI"), tav_test::kCurrentMarkers);
        context.settings_file = (std::make_unique<tav::IniFile>(dir.path_of("TAV.INI")));
        context.boxes = &boxes;
        window = std::make_unique<tav::MainWindow>(context, run);
        window->show();
    }
    void TearDown() override {
        window.reset();
        context.settings_file.reset();
    }

    tav_test::TempDir dir;
    tav::AppContext context;
    ActingBoxes boxes;
    tav::RunController run{context};
    std::unique_ptr<tav::MainWindow> window;
};

}  // namespace windows_test
