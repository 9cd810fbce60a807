// The presenters of a run: what a real run controller (with a fake engine call) reports
// becomes the boxes in their order, the beep as the settings allow, the questions' boxes, and
// on the command line the summary line unless a box on the terminal has said it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QByteArray>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/messages.h"
#include "app/run/run.h"
#include "app/shell/run_presenter.h"
#include "helpers/boxes.h"
#include "platform/platform.h"

namespace {

using tav::BoxKind;
using tav::DataSetRecord;
using tav::RunController;

// Box texts are held in code page 932, so the UTF-8 literals here are converted before they are
// compared byte by byte.
std::string cp(const char* utf8) { return platform::cp932(utf8); }

// The beep heard as a mark among the boxes: how many boxes were shown before it.
class RecordingPresenter final : public tav::RunPresenter {
public:
    // Takes the boxes a second time, beside the context, because the beep needs their count.
    RecordingPresenter(RunController& run, const tav::AppContext& context,
                       tav::ScriptedBoxes& boxes)
        : RunPresenter(run, context), boxes_(boxes) {}
    std::vector<std::size_t> beeps;

protected:
    // Notes the number of boxes shown so far: 0 is a beep before the first box, 1 a beep between
    // the first and the second.
    void beep() override { beeps.push_back(boxes_.boxes.size()); }

private:
    tav::ScriptedBoxes& boxes_;
};

// A record that runs without questions or corrections. The program must be one that exists, or the
// run ends in the missing-program error before a test gets to its point; tests that want questions
// set wait_type to 0.
DataSetRecord data_set() {
    DataSetRecord record{};
    record.number = 1;
    tav::init_data_set(record);
    tav::set_field_text(record.program, TAV_RECORDER_PATH);
    tav::set_field_text(record.target_group, "files");
    record.wait_type = 9;
    return record;
}

// Plays the engine's part at a launch: calls the block's callback and hands its user_value back as
// the last argument. The result is the answer, 1 to go on and 0 to stop.
int16_t launched(const JobParams& block) {
    int16_t phase = 2;
    return block.launch_callback(1, nullptr, &phase, nullptr, nullptr, 0, block.user_value);
}

// Joins a real controller to a recording presenter, with only the engine call and the boxes faked.
// The order of the members matters: the presenter holds references to the three things it is built
// from, so it must come after them and be destroyed first.
class RunPresenterTest : public ::testing::Test {
protected:
    // The presenter is already built at this point; the boxes only have to be in the context
    // before the first run.
    void SetUp() override { context.boxes = &boxes; }

    std::vector<BoxKind> kinds() const {
        std::vector<BoxKind> k;
        for (const auto& box : boxes.boxes) k.push_back(box.kind);
        return k;
    }

    tav::AppContext context;
    tav::ScriptedBoxes boxes;
    std::function<uint8_t(JobParams&)> engine = [](JobParams&) { return uint8_t{1}; };
    // Looks up the engine member at each call, so a test can put in another engine after the
    // controller is built.
    RunController run{context, [this](JobParams& block) { return engine(block); }};
    RecordingPresenter presenter{run, context, boxes};
};

TEST_F(RunPresenterTest, TheOutcomeIsShownAfterTheBeepAsTheSettingsAllow) {
    struct Case {
        uint8_t engine_result, no_beep, no_end_message;
        std::vector<std::string> texts;
        std::vector<BoxKind> kinds;
        // The box counts at each beep: {0} is one beep ahead of any box, {} is no beep.
        std::vector<std::size_t> beeps;
    };
    const std::string ended = cp("実行が終了しました。");
    const std::string failed = cp("実行に失敗しました。");
    const Case cases[] = {
        {1, 0, 0, {ended}, {BoxKind::Info}, {0}},
        {0, 0, 0, {ended}, {BoxKind::Info}, {0}},  // stopped: ended all the same
        {1, 1, 0, {ended}, {BoxKind::Info}, {}},
        {1, 0, 1, {}, {}, {0}},
        {1, 1, 1, {}, {}, {}},
        {255, 0, 1, {failed}, {BoxKind::Error}, {}},  // a failure is shown all the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.engine_result) << int(c.no_beep) << int(c.no_end_message));
        // One controller and one presenter serve all the cases, so changed settings must take
        // effect at the next run.
        context.settings.no_beep_after_run = c.no_beep;
        context.settings.no_end_message = c.no_end_message;
        boxes.boxes.clear();
        presenter.beeps.clear();
        engine = [&](JobParams&) { return c.engine_result; };
        run.run_command(data_set());
        // Only first lines are compared here; the second line changes with the run and is checked
        // below.
        EXPECT_EQ(tav_test::first_lines(boxes.texts()), c.texts);
        EXPECT_EQ(kinds(), c.kinds);
        EXPECT_EQ(presenter.beeps, c.beeps);
        // The second line is the run's counts.
        for (const auto& box : boxes.boxes) {
            std::string summary;
            platform::utf8_to_cp932(run.last_summary().toStdString(), summary);
            // Without this, a failed conversion could pass as an empty summary matching an empty
            // second line.
            ASSERT_FALSE(summary.empty());
            // The 2 steps over the line break itself, leaving what follows the first line.
            EXPECT_EQ(box.text.substr(box.text.find("\r\n") + 2), summary);
        }
    }
}

TEST_F(RunPresenterTest, AMissingProgramIsAnErrorThatNamesThePathRuleForANameWithoutFolder) {
    const std::string missing = cp("実行ファイルが見つかりません。");
    const std::string path_rule =
        cp("フォルダのない名前は PATH のフォルダだけで探します（今のフォルダのプログラムは ./名前 "
           "と書きます）");
    for (const char* program : {"/nowhere/at/all", "no-such-program-of-tav"}) {
        SCOPED_TRACE(program);
        boxes.boxes.clear();
        DataSetRecord record = data_set();
        tav::set_field_text(record.program, program);
        run.run_command(record);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
        // Enough to tell these two names apart: the absolute path gets the plain message, the name
        // without a folder gets the rule as a second line.
        const bool bare = program[0] != '/';
        EXPECT_EQ(boxes.boxes[0].text, bare ? missing + "\r\n" + path_rule : missing);
        EXPECT_TRUE(presenter.beeps.empty());
    }
}

TEST_F(RunPresenterTest, ARefusedRunAndARefusedCloseWarnOnceEach) {
    engine = [&](JobParams&) {
        // Called from inside the engine, while the outer run is still going on. The inner run must
        // be refused before it reaches the engine, or this function would call itself without end.
        run.run_command(data_set());
        EXPECT_EQ(run.request_close(), RunController::CloseAnswer::Refused);
        return uint8_t{1};
    };
    // Keeps the outcome's box away, so that the two warnings are all that is shown.
    context.settings.no_end_message = 1;
    run.run_command(data_set());
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{cp("現在実行中につき、実行できません"),
                                                       cp("現在実行中につき、終了できません")}));
    EXPECT_EQ(kinds(), (std::vector<BoxKind>{BoxKind::Warning, BoxKind::Warning}));
}

TEST_F(RunPresenterTest, CorrectedFieldsAreSaidAfterTheRunBeforeItsOutcome) {
    DataSetRecord record = data_set();
    // Both values are out of range: 100000 is cut to 86400 and 7 is taken as keep. The two
    // corrections share one warning box, a line for each.
    record.time_limit = 100000;
    record.keep_output = 7;
    run.run_command(record);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(boxes.boxes[0].text,
              cp("データセット 1 の時間制限 100000 は範囲外のため、86400 秒として実行しました。\r\n"
                 "データセット 1 の「出力を残す」の値 7 は 0 でも 1 でもないため、"
                 "残すとして実行しました。"));
    EXPECT_EQ(tav_test::first_line(boxes.boxes[1].text), cp("実行が終了しました。"));
    // One box stood before the beep: the warning comes first, then the beep, then the outcome.
    EXPECT_EQ(presenter.beeps, std::vector<std::size_t>{1});
}

TEST_F(RunPresenterTest, TheQuestionsAreAskedInBoxesAndTheirAnswersCount) {
    DataSetRecord record = data_set();
    record.wait_type = 0;
    std::vector<int16_t> answers;
    engine = [&](JobParams& block) {
        // Two launches in one run, so the question must be put each time and the first answer not
        // reused.
        answers.push_back(launched(block));
        answers.push_back(launched(block));
        return uint8_t{1};
    };
    // Used up in order: yes gives the first launch 1, no gives the second 0.
    boxes.answers = {tav::kYes, tav::kNo};
    context.settings.no_end_message = 1;
    run.run_command(record);
    EXPECT_EQ(answers, (std::vector<int16_t>{1, 0}));
    EXPECT_EQ(boxes.texts(),
              (std::vector<std::string>{cp("続行しますか？"), cp("続行しますか？")}));
    EXPECT_EQ(kinds(), (std::vector<BoxKind>{BoxKind::AskYesNo, BoxKind::AskYesNo}));

    boxes.boxes.clear();
    boxes.answers = {tav::kYes};
    // Asked directly, without a run; the yes comes back as true.
    EXPECT_TRUE(presenter.cancel_cluster_jobs());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{cp("Slurm のジョブも取り消しますか？")});
}

TEST_F(RunPresenterTest, APresenterGoneLeavesTheQuestionsUnanswered) {
    // A controller of its own, since the fixture's already has a living presenter. The engine
    // turns any answer but 1 into 255, which makes the missing yes visible in the result of the
    // run.
    RunController other{context,
                        [](JobParams& block) { return uint8_t(launched(block) == 1 ? 1 : 255); }};
    DataSetRecord record = data_set();
    record.wait_type = 0;
    // Were the question still asked, this yes would let the run go on and the check below would
    // fail.
    boxes.answers = {tav::kYes};
    { RecordingPresenter gone(other, context, boxes); }
    EXPECT_FALSE(other.run_checked(record)) << "no one to say yes: the run stops";
    EXPECT_TRUE(boxes.boxes.empty());
}

// The command line's summary line: on out unless a box on the terminal has just said it.
TEST(CommandLinePresenter, TheSummaryLineIsWrittenUnlessATerminalBoxSaidIt) {
    struct Case {
        bool on_terminal;
        uint8_t engine_result, no_end_message;
        bool line;
    };
    // The line is left out only where a box went to the terminal: after a normal end with messages
    // on, and after a failure even with them off. With {true, 1, 1} no box appears, so the line is
    // needed.
    const Case cases[] = {
        {false, 1, 0, true}, {false, 255, 0, true}, {true, 1, 0, false},
        {true, 1, 1, true},  {true, 255, 1, false},
    };
    tav::ScriptedBoxes boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.on_terminal << int(c.engine_result) << int(c.no_end_message));
        tav::AppContext context;
        context.boxes = &boxes;
        context.settings.no_end_message = c.no_end_message;
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        // Declared outside the block below, so that the controller outlives its presenter and can
        // still give its last summary.
        RunController run{context, [&](JobParams&) { return c.engine_result; }};
        {
            tav::CommandLinePresenter presenter(run, context, c.on_terminal, out);
            DataSetRecord record = data_set();
            run.run_checked(record);
        }
        // Read after the presenter is gone, so anything it writes up to its end is counted.
        std::rewind(out);
        char text[256] = {};
        const std::size_t n = std::fread(text, 1, sizeof text - 1, out);
        std::fclose(out);
        const std::string expected = "TAV: " + run.last_summary().toStdString() + "\n";
        // The whole output is compared: where no line is due, the file must be empty.
        EXPECT_EQ(std::string(text, n), c.line ? expected : std::string());
    }
}

// Boxes only where someone can answer them and no terminal takes the messages; a watch
// always speaks on the terminal.
TEST(CommandLinePresenter, SpeaksOnTheTerminalUnlessSomeoneCanAnswerABox) {
    // A terminal on standard error would sway the answer, and the cases below expect there to be
    // none.
    if (isatty(STDERR_FILENO) == 1) GTEST_SKIP() << "standard error is a terminal";
    const QByteArray platform_name = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    struct Case {
        const char* platform_name;  // nullptr: not set
        const char* display;
        bool watch, terminal;
    };
    // A display alone allows boxes. A watch, a platform that draws nothing visible, or no display
    // at all each lead to the terminal.
    const Case cases[] = {
        {nullptr, ":0", false, false},    {nullptr, ":0", true, true},
        {"offscreen", ":0", false, true}, {"minimal", ":0", false, true},
        {nullptr, nullptr, false, true},
    };
    // Stays unset for all the cases, so that DISPLAY alone says whether there is a display.
    qunsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.platform_name ? c.platform_name : "-") << " "
                                        << (c.display ? c.display : "-") << " " << c.watch);
        if (c.platform_name)
            qputenv("QT_QPA_PLATFORM", c.platform_name);
        else
            qunsetenv("QT_QPA_PLATFORM");
        if (c.display)
            qputenv("DISPLAY", c.display);
        else
            qunsetenv("DISPLAY");
        EXPECT_EQ(tav::speaks_on_terminal(c.watch), c.terminal);
    }
    for (const auto& [name, value] :
         {std::pair{"QT_QPA_PLATFORM", platform_name}, std::pair{"DISPLAY", display},
          std::pair{"WAYLAND_DISPLAY", wayland}}) {
        // A null value marks a variable that was not set before; it is removed again and not left
        // behind empty, as later tests share this environment.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

}  // namespace
