/*
 * Checks where messages and help requests end up. Both go through a replaceable handler held
 * outside the tests: a pointer is installed, the free functions forward to it, and null brings
 * back the default, which is the console for boxes and a silent viewer for help. The tests install
 * recording handlers and compare what arrived, or remove them and look at the console's output. A
 * handler has to be removed before it is destroyed, as the installed pointer does not own it.
 */
#include "app/core/messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/core/help.h"
#include "platform/platform.h"

namespace {

using tav::BoxKind;

class Boxes : public ::testing::Test {
protected:
    void SetUp() override { tav::set_message_boxes(&boxes); }
    void TearDown() override { tav::set_message_boxes(nullptr); }
    tav::ScriptedBoxes boxes;
};

TEST_F(Boxes, EveryKindGoesThroughTheInstalledBoxes) {
    // Answers are used up in order by questions alone; warnings and errors take none. The third
    // question finds the list empty and gets kNo.
    boxes.answers = {tav::kYes, tav::kNo};
    tav::show_warning("w");
    tav::show_error("e");
    EXPECT_EQ(tav::ask_yes_no_beep("q1"), tav::kYes);
    EXPECT_EQ(tav::ask_yes_no("q2"), tav::kNo);
    EXPECT_EQ(tav::ask_yes_no("q3"), tav::kNo);  // the script has run out
    tav::show_info("i");
    tav::show_info_beep("ib");

    // A wrong count has to stop the test, because the loop below indexes seven entries.
    ASSERT_EQ(boxes.boxes.size(), 7u);
    const BoxKind kinds[] = {BoxKind::Warning,  BoxKind::Error,    BoxKind::AskYesNoBeep,
                             BoxKind::AskYesNo, BoxKind::AskYesNo, BoxKind::Info,
                             BoxKind::InfoBeep};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(boxes.boxes[i].kind, kinds[i]) << i;
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"w", "e", "q1", "q2", "q3", "i", "ib"}));
}

TEST(BoxCaption, KindsCarryTheirCaptions) {
    EXPECT_EQ(tav::box_caption(BoxKind::Warning), platform::cp932("警告"));
    EXPECT_EQ(tav::box_caption(BoxKind::Error), platform::cp932("エラー"));
    EXPECT_EQ(tav::box_caption(BoxKind::AskYesNoBeep), platform::cp932("確認"));
    EXPECT_EQ(tav::box_caption(BoxKind::AskYesNo), platform::cp932("確認"));
    EXPECT_EQ(tav::box_caption(BoxKind::Info), platform::cp932("情報"));
    EXPECT_EQ(tav::box_caption(BoxKind::InfoBeep), platform::cp932("情報"));
}

TEST(ConsoleBoxes, WithoutTerminalQuestionsAreAnsweredNoAndTextGoesToStandardError) {
    // With /dev/null as standard input there is no terminal to ask. Nothing puts stdin back, so
    // later tests in the same process read from there as well.
    ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    tav::set_message_boxes(nullptr);
    testing::internal::CaptureStderr();
    int answer = tav::ask_yes_no(platform::cp932("続行しますか？"));
    tav::show_error(platform::cp932("ファイルのアクセスに失敗しました"));
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, tav::kNo);
    // The texts go in through platform::cp932 and are looked for as plain UTF-8 literals, so the
    // console route must have converted them.
    EXPECT_NE(printed.find("確認"), std::string::npos) << printed;
    EXPECT_NE(printed.find("続行しますか？"), std::string::npos) << printed;
    EXPECT_NE(printed.find("エラー"), std::string::npos) << printed;
    EXPECT_NE(printed.find("ファイルのアクセスに失敗しました"), std::string::npos) << printed;
}

class RecordingViewer : public tav::HelpViewer {
public:
    // Each jump is added as "file#topic;", so one string shows the number, order and content of
    // the calls.
    std::string jumps;
    void jump(std::string_view file, std::string_view topic) override {
        jumps += std::string(file) + "#" + std::string(topic) + ";";
    }
    void contents(std::string_view) override {}
    void context_number(std::string_view, int) override {}
    void keyword_search(std::string_view) override {}
    void help_on_help() override {}
    void quit() override {}
};

TEST(Help, TheInstalledViewerIsUsedUntilItIsRemoved) {
    RecordingViewer viewer;
    tav::set_help_viewer(&viewer);
    tav::help_jump(tav::help_viewer(), "MAIN");
    tav::set_help_viewer(nullptr);
    tav::help_jump(tav::help_viewer(), "MENU_RUN_NORMAL");  // the silent default takes it
    // The caller gave just the topic; help_jump supplied the file name. The second topic is absent
    // because the viewer had been removed by then.
    EXPECT_EQ(viewer.jumps, "TAV.HLP#MAIN;");
    EXPECT_NE(&tav::help_viewer(), &viewer);
}

}  // namespace
