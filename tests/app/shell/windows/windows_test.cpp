// The main window: its menus, the enabling rules around a real run through the engine, stop
// and force stop, the close request, the animation and the sub icon.
#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "app/core/help.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/editor/window/data_set_editor.h"
#include "app/run/run.h"
#include "app/shell/command_line_actions.h"
#include "app/shell/windows/end_request.h"
#include "app/shell/windows/main_window.h"
#include "app/shell/windows/sub_icon.h"
#include "app/store/dataset.h"
#include "app/ui/qt_help.h"
#include "support.h"

namespace {

using namespace windows_test;
using tav::BoxKind;

// The menus that a run locks. The file menu is left out because the stop commands, which a run
// needs, are in it.
const char* const kLocked[] = {"mm_run", "mm_data", "mm_setup", "mm_help"};
const std::string kQuestion = "続行しますか？";
const std::string kStopMessage = "現在実行中ですので、停止までしばらくお待ちください。";
const std::string kCloseRefused = "現在実行中につき、終了できません";
const std::string kRunEnded = "実行が終了しました。";

class MainWindowTest : public ::testing::Test {
protected:
    // No program folder is set here, only the settings file, so a test that needs files in the
    // program folder has to set it itself. Boxes and settings file are in the context before the
    // window is built over it.
    void SetUp() override {
        context.settings = tav::AppSettings{};
        tav_test::write_bytes(dir.path_of("TAV.INI"),
                              "[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=10\r\n");
        context.settings_file = (std::make_unique<tav::IniFile>(dir.path_of("TAV.INI")));
        context.boxes = &boxes;
        window = std::make_unique<tav::MainWindow>(context, run);
        window->show();
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT has left the test early, so faults still switched on
        // do not reach the next test. The window goes before the settings file, which it uses when
        // it saves.
        tav_test::clear_faults();
        window.reset();
        context.settings_file.reset();
    }

    // A data set that starts /bin/true for each of files text files and asks after each.
    tav::DataSetRecord asking_set(int files) {
        // The files are f1.txt, f2.txt and so on in the test's own folder. Calling this again with
        // the same number writes the same files again, so the tests can build a set for each run.
        for (int i = 1; i <= files; ++i)
            tav_test::write_bytes(dir.path_of("files/f" + std::to_string(i) + ".txt"), "x");
        tav::DataSetRecord record{};
        record.number = 1;
        tav::init_data_set(record);
        tav::set_field_text(record.program, "/bin/true");
        tav::set_field_text(record.target_group, dir.path() + "/files/*.txt");
        // Wait type 0 makes the run ask after each file. That question is how the tests get into a
        // run: on_question acts while the engine call is still on the stack.
        record.wait_type = 0;
        return record;
    }

    bool enabled(const char* name) const {
        QAction* action = window->item(name);
        // A misspelt name fails the test here. Without this, the false returned below would pass
        // for a disabled item.
        EXPECT_NE(action, nullptr) << name;
        return action != nullptr && action->isEnabled();
    }
    void expect_locked(bool locked) const {
        for (const char* name : kLocked) EXPECT_EQ(enabled(name), !locked) << name;
    }

    tav_test::TempDir dir;
    tav::AppContext context;
    ActingBoxes boxes;
    tav::RunController run{context};
    std::unique_ptr<tav::MainWindow> window;
};

TEST_F(MainWindowTest, MenuTreeHasItsCaptionsHintsAndStartState) {
    struct Item {
        const char* name;
        const char* caption;
        const char* hint;
    };
    const Item items[] = {
        {"mm_file", "ファイル(&F)", "ファイル関連"},
        {"mm_file_stop", "実行停止(&S)", "実行停止"},
        {"mm_file_forcestop", "強制停止(&F)", "強制停止"},
        {"mm_file_end", "終了(&X)", "終了"},
        {"mm_run", "実行(&R)", "実行"},
        {"mm_run_normal", "通常実行(&N)", "通常実行"},
        {"mm_data", "データ(&D)", "データ"},
        {"mm_data_setnormal", "通常セット(&S)", "通常セット"},
        {"mm_setup", "設定(&O)", "設定"},
        {"mm_setup_option", "オプション(&O)", "オプション"},
        {"mm_help", "ヘルプ(&H)", "ヘルプ関連"},
        {"mm_help_contents", "目次(&C)", "目次"},
        {"mm_help_qa", "Ｑ＆Ａ集(&Q)", "Ｑ＆Ａ集"},
        {"mm_help_keyword", "キーワードで検索(&S)...", "キーワードで検索"},
        {"mm_help_usehelp", "ヘルプの使い方(&H)", "ヘルプの使い方"},
        {"mm_help_version", "バージョン情報(&A)...", "バージョン情報"},
    };
    for (const Item& item : items) {
        QAction* action = window->item(item.name);
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(item.caption)) << item.name;
        EXPECT_EQ(action->statusTip(), QString::fromUtf8(item.hint)) << item.name;
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(item.hint)) << item.name;
    }
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("ＴＡＶ for WIN"));
    // Order on the bar, with Help apart at the right end.
    QStringList bar;
    // The help menu must be missing from this list, since it sits on a bar of its own that begins
    // where the main bar ends.
    for (QAction* a : window->menu_bar()->actions()) bar << a->objectName();
    EXPECT_EQ(bar, QStringList({"mm_file", "mm_run", "mm_data", "mm_setup"}));
    QMenuBar* help_bar = window->menu_bar("help_bar");
    ASSERT_NE(help_bar, nullptr);
    EXPECT_TRUE(help_bar->actions().contains(window->item("mm_help")));
    EXPECT_GE(help_bar->geometry().left(), window->menu_bar()->geometry().right());
    QStringList file;
    for (QAction* a : window->menu("mm_file")->actions())
        file << (a->isSeparator() ? QString("-") : a->objectName());
    EXPECT_EQ(file, QStringList({"mm_file_stop", "mm_file_forcestop", "-", "mm_file_end"}));

    // With no run going there is nothing to stop, so both stop commands start out disabled while
    // the menus that a run would lock are usable.
    EXPECT_FALSE(enabled("mm_file_stop"));
    EXPECT_FALSE(enabled("mm_file_forcestop"));
    EXPECT_TRUE(enabled("mm_help_usehelp"));
    expect_locked(false);
}

// The editor is not built with the window; the first command that opens it finds it whole
// (every page and button, shown modally), and every later command the same one. Its file
// dialog waits until it is first used.
TEST_F(MainWindowTest, EditorIsBuiltWholeByTheFirstCommandThatOpensIt) {
    EXPECT_EQ(window->findChild<tav::DataSetEditor*>(), nullptr);
    tav_test::write_bytes(dir.path_of("TAV.DAT"), std::string(2048, '\0'));
    // The fixture leaves the program folder unset, so it is pointed at the temporary folder where
    // TAV.DAT has just been written.
    tav::set_program_dir(context.paths, dir.path() + "/");
    context.settings.data_set_count = 1;

    std::vector<tav::DataSetEditor*> opened;
    // Called before a command is triggered: the command shows the editor modally and returns only
    // when it is closed. The queued step runs in the editor's event loop, notes which editor is
    // active and closes it, which lets trigger() return.
    auto close_when_open = [&] {
        QTimer::singleShot(0, window.get(), [&] {
            auto* editor = qobject_cast<tav::DataSetEditor*>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr) << "no editor open";
            opened.push_back(editor);
            EXPECT_TRUE(editor->isVisible());
            EXPECT_EQ(editor->objectName(), "setdata1_f1");
            EXPECT_NE(editor->findChild<QPushButton*>("run1"), nullptr);
            EXPECT_NE(editor->findChild<QWidget*>("Notebook1"), nullptr);
            EXPECT_NE(editor->findChild<QWidget*>("gb_wait1"), nullptr);
            EXPECT_EQ(editor->findChild<QFileDialog*>("OpenDialog1"), nullptr);
            editor->close();
        });
    };
    // The first command comes again at the end, so the same editor is met both through another
    // command and through the one that built it.
    for (const char* command : {"mm_data_setnormal", "mm_run_normal", "mm_data_setnormal"}) {
        SCOPED_TRACE(command);
        close_when_open();
        window->item(command)->trigger();
    }
    // The size is asserted before the elements are read, because a step that found no editor adds
    // nothing to the list.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], opened[1]);
    EXPECT_EQ(opened[1], opened[2]);
    // Closing only hides the editor: it is still a child of the window, ready for the next
    // command.
    EXPECT_EQ(window->findChildren<tav::DataSetEditor*>().size(), 1);
    EXPECT_FALSE(opened[0]->isVisible());
}

// The timed wait of the windowed run blocks in the event loop: a command chosen meanwhile is
// carried out during the wait, which still lasts its seconds. With flag_wat_app1 nothing is
// carried out until the wait is over.
TEST_F(MainWindowTest, TimedWaitCarriesOutCommandsDuringTheWaitUnlessSetNotTo) {
    for (uint8_t without_events : {0, 1}) {
        SCOPED_TRACE(int{without_events});
        context.settings.wait_without_events = without_events;
        boxes.boxes.clear();
        bool carried_out = false;
        // Fifty milliseconds fall well inside the wait of one second, so whether this runs during
        // the wait depends on the setting alone.
        QTimer::singleShot(50, window.get(), [&] {
            // Outside a run the stop command is disabled, and triggering a disabled action does
            // nothing, so it is enabled by hand first.
            window->item("mm_file_stop")->setEnabled(true);
            window->item("mm_file_stop")->trigger();
            carried_out = true;
        });
        const double start = platform::monotonic_seconds();
        run.timed_wait(1);
        // The wait keeps its full second in both rounds, even in the first, where stop is chosen
        // in the middle of it.
        EXPECT_GE(platform::monotonic_seconds() - start, 1.0);
        EXPECT_EQ(carried_out, without_events == 0);
        EXPECT_EQ(boxes.count(kStopMessage), without_events == 0 ? 1 : 0);
        // In the second round the timer ran out during the wait but could not be delivered, so the
        // step is carried out only here.
        QCoreApplication::processEvents();  // what waited comes now
        EXPECT_TRUE(carried_out);
        EXPECT_TRUE(run.stop_requested());
    }
}

TEST_F(MainWindowTest, MenuStatesDuringARunFollowTheSettings) {
    struct Case {
        uint8_t allow_force_stop, allow_editing_during_run;
        bool force_stop, locked;
    };
    // The columns are the two settings, then whether force stop is enabled and whether the menus
    // are locked. Force stop and editing are allowed separately: {1, 0} enables force stop with
    // the menus still locked, and {0, 1} frees the menus without it.
    const Case cases[] = {{0, 0, false, true}, {1, 0, true, true}, {0, 1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.allow_force_stop) << int(c.allow_editing_during_run));
        context.settings.allow_force_stop = c.allow_force_stop;
        context.settings.allow_editing_during_run = c.allow_editing_during_run;
        int questions = 0;
        // The states are checked from inside the question, the only moment at which the test has
        // control while the run is in progress.
        boxes.on_question = [&] {
            ++questions;
            EXPECT_TRUE(run.run_in_progress());
            EXPECT_TRUE(enabled("mm_file_stop"));
            EXPECT_EQ(enabled("mm_file_forcestop"), c.force_stop);
            expect_locked(c.locked);
        };
        run.run_command(asking_set(2));
        // Two files give two questions. The count also proves that the checks in the handler were
        // really made.
        EXPECT_EQ(questions, 2);
        EXPECT_FALSE(run.run_in_progress());
        EXPECT_FALSE(enabled("mm_file_stop"));
        EXPECT_FALSE(enabled("mm_file_forcestop"));
        expect_locked(false);
        EXPECT_EQ(boxes.count(kRunEnded), 1);
        // Emptied for each case, so that the end message counts as one in the next case too.
        boxes.boxes.clear();
    }
}

TEST_F(MainWindowTest, MenusAreUnlockedAfterAFailedRun) {
    tav::DataSetRecord record = asking_set(1);
    tav::set_field_text(record.program, dir.path());  // a directory cannot be started
    run.run_command(record);
    // The failed start must be reported in at least one box, and the menus must come back just as
    // after a good run.
    ASSERT_FALSE(boxes.boxes.empty());
    expect_locked(false);
    EXPECT_FALSE(enabled("mm_file_stop"));
}

TEST_F(MainWindowTest, StopShowsItsMessageFirstAndEndsTheRunAtTheNextCallback) {
    // Menus that the run leaves usable, so that only the stop command disables Run.
    context.settings.allow_editing_during_run = 1;
    int questions = 0;
    boxes.on_question = [&] {
        // Only the first question chooses stop. A further question would still be counted, so the
        // check for one question below shows that the other two of the three files were not
        // started.
        if (++questions > 1) return;
        EXPECT_TRUE(enabled("mm_run"));
        // The stop message is a box of its own, shown while the question is still open.
        // ActingBoxes records the question before it calls this handler, so the question is box 0
        // and the stop message box 1.
        window->item("mm_file_stop")->trigger();
        EXPECT_TRUE(run.stop_requested());
        EXPECT_FALSE(enabled("mm_file_stop"));
        EXPECT_FALSE(enabled("mm_run"));
        EXPECT_TRUE(run.run_in_progress());  // still running until the engine stops
    };
    run.run_command(asking_set(3));
    EXPECT_EQ(questions, 1);
    // The question, the stop message and at least one more box from the end of the run. The size
    // is asserted because the elements are read by index below.
    ASSERT_GE(boxes.boxes.size(), 3u);
    // The question names the file just started, on a line of its own.
    EXPECT_TRUE(boxes.boxes[0].text.starts_with(kQuestion + "\n" + dir.path() + "/files/f"))
        << boxes.boxes[0].text;
    EXPECT_EQ(boxes.boxes[1].kind, BoxKind::InfoBeep);
    EXPECT_EQ(boxes.boxes[1].text, kStopMessage);
    // The end of the run takes the request back, so the next run does not begin already stopped.
    EXPECT_FALSE(run.stop_requested());
    expect_locked(false);
    EXPECT_FALSE(enabled("mm_file_stop"));
}

TEST_F(MainWindowTest, CaptionAndSubIconShowHowFarTheRunHasGot) {
    context.settings.no_minimise_during_run = 1;
    window->create_sub_icon();
    // With counting on, the caption has a total, as in "1/2"; without it only the running number
    // is shown.
    run.set_counts_files(true);
    tav::DataSetRecord record = asking_set(2);
    // The fields of a data set hold text in code page 932, while the caption is compared in
    // Unicode, so the title also goes through a conversion on its way to the window.
    tav::set_field_text(record.title, platform::cp932("二つ"));
    // Taken before the run, because the progress is put in front of this caption and it must be
    // back unchanged afterwards.
    const QString base = window->windowTitle();
    std::vector<QString> captions, tips;
    boxes.on_question = [&] {
        captions.push_back(window->windowTitle());
        tips.push_back(window->sub_icon()->toolTip());
    };
    run.run_command(record);
    ASSERT_EQ(captions.size(), 2u);
    // At the first question i is 0, so the caption begins with "1/2" and the second line of the
    // tip has 1 of 2 files. The third line of the tip is the full path, where the caption has the
    // bare file name.
    for (std::size_t i = 0; i < 2; ++i) {
        const QString count = QString("%1/2").arg(i + 1);
        EXPECT_TRUE(captions[i].startsWith(QString::fromUtf8("実行中 ") + count + " f"))
            << captions[i].toStdString();
        EXPECT_TRUE(captions[i].contains(QString::fromUtf8("データセット 1 二つ")));
        EXPECT_TRUE(captions[i].endsWith(base));
        const QStringList lines = tips[i].split('\n');
        ASSERT_EQ(lines.size(), 3) << tips[i].toStdString();
        EXPECT_EQ(lines[1], QString::fromUtf8("起動 %1 / 2 ファイル").arg(i + 1));
        EXPECT_TRUE(lines[2].startsWith(QString::fromStdString(dir.path() + "/files/f")));
        // The question names the same file.
        EXPECT_EQ(boxes.boxes[i].text, kQuestion + "\n" + lines[2].toStdString());
    }
    EXPECT_NE(captions[0], captions[1]);
    // Once the run has ended, the window has its own caption again and the icon no tip.
    EXPECT_EQ(window->windowTitle(), base);
    EXPECT_EQ(window->sub_icon()->toolTip(), QString());
}

TEST_F(MainWindowTest, CaptionShowsTheProgressAlsoWhileTheWindowIsMinimised) {
    // The test relies on the default, under which a run minimises the window. The setting is
    // checked first so that a changed default shows up here.
    ASSERT_EQ(context.settings.no_minimise_during_run, 0);
    run.set_counts_files(true);
    bool minimised = false;
    QString caption;
    boxes.on_question = [&] {
        minimised = window->isMinimized();
        caption = window->windowTitle();
    };
    run.run_command(asking_set(1));
    EXPECT_TRUE(minimised);
    EXPECT_TRUE(caption.startsWith(QString::fromUtf8("実行中 1/1 f1.txt")))
        << caption.toStdString();
    EXPECT_FALSE(window->isMinimized());
}

TEST_F(MainWindowTest, CaptionWithoutACountHasNoTotal) {
    context.settings.no_minimise_during_run = 1;
    run.set_counts_files(false);
    QString caption;
    boxes.on_question = [&] { caption = window->windowTitle(); };
    run.run_command(asking_set(1));
    // With one file the counted form would be "1/1 f1.txt", so the missing total can be told from
    // the beginning of the caption.
    EXPECT_TRUE(caption.startsWith(QString::fromUtf8("実行中 1 f1.txt"))) << caption.toStdString();
}

TEST_F(MainWindowTest, ForceStopFreesTheMenusAtOnceAndDefersTheCloseUntilTheCallReturns) {
    context.settings.allow_force_stop = 1;
    // Starts as true so that the test fails if the handler never reaches the close.
    bool closed_inside = true;
    boxes.on_question = [&] {
        // Force stop is disabled once it has been used, so a further question would leave the
        // handler here and not trigger it again.
        if (!enabled("mm_file_forcestop")) return;
        window->item("mm_file_forcestop")->trigger();
        // Force stop separates two states that otherwise go together: the run counts as over, so
        // the menus are free, but the engine call has not returned yet.
        EXPECT_FALSE(run.run_in_progress());
        EXPECT_TRUE(run.stop_requested());
        EXPECT_TRUE(run.engine_call_active());
        expect_locked(false);
        EXPECT_FALSE(enabled("mm_file_stop"));
        EXPECT_FALSE(enabled("mm_file_forcestop"));
        // A close now must wait: the engine call is still on the stack below.
        window->item("mm_file_end")->trigger();
        closed_inside = !window->isVisible();
        EXPECT_TRUE(window->close_pending());
    };
    run.run_command(asking_set(2));
    EXPECT_FALSE(closed_inside);
    EXPECT_EQ(boxes.count(kStopMessage), 0);  // force stop shows nothing
    EXPECT_EQ(boxes.count(kCloseRefused), 0);
    // The section [main] is written by the save on closing. Its absence shows that the close has
    // not been carried out yet, not even after run_command has returned.
    EXPECT_EQ(tav_test::read_bytes(dir.path_of("TAV.INI")).find("[main]"), std::string::npos);
    QCoreApplication::processEvents();  // the deferred close
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(tav_test::read_bytes(dir.path_of("TAV.INI")).find("[main]"), std::string::npos);
}

TEST_F(MainWindowTest, DeferredCloseRefusedByTheNextRunIsDropped) {
    context.settings.allow_force_stop = 1;
    int questions = 0;
    boxes.on_question = [&] {
        if (++questions == 1) {
            // Force stop, then a run and a close, both while the stopped call unwinds.
            window->item("mm_file_forcestop")->trigger();
            // The stopped call is still active, so this run cannot begin at once and is kept until
            // that call has returned. The close chosen next is put off in the same way.
            run.run_command(asking_set(2));
            window->item("mm_file_end")->trigger();
        } else {
            QCoreApplication::processEvents();  // the box's own loop: the queued close
        }
    };
    run.run_command(asking_set(2));
    // One question from the stopped run and two from the run that followed it. The queued close is
    // delivered during that second run, where it is refused with a message like any close during a
    // run.
    EXPECT_EQ(questions, 3);  // the deferred run asked for both files
    EXPECT_EQ(boxes.count(kCloseRefused), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());  // told it cannot close, so it does not close later
    EXPECT_FALSE(window->close_pending());
}

TEST_F(MainWindowTest, CloseIsRefusedDuringARunAndSavesAfterIt) {
    boxes.on_question = [&] {
        // The close event is handled at once, so the window can be checked directly after it. The
        // run is not disturbed, and nothing is saved.
        window->close();
        EXPECT_TRUE(window->isVisible());
    };
    run.run_command(asking_set(1));
    EXPECT_EQ(boxes.count(kCloseRefused), 1);
    EXPECT_EQ(tav_test::read_bytes(dir.path_of("TAV.INI")).find("[main]"), std::string::npos);

    // Moved after the run, so the position found in the file can only come from the close that
    // follows.
    window->move(120, 130);
    EXPECT_TRUE(window->close());
    const std::string ini = tav_test::read_bytes(dir.path_of("TAV.INI"));
    EXPECT_NE(ini.find("left=120"), std::string::npos) << ini;
    EXPECT_NE(ini.find("top=130"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[option]"), std::string::npos) << ini;
}

TEST_F(MainWindowTest, AnEndRequestStopsTheRunAsksNothingAndClosesWithASave) {
    tav::install_end_requests();
    tav::set_end_request_window(context, window.get(), run);
    // The request comes while a question is open, with two of the three files still to be started.
    // The question is answered as usual, and the run ends before it asks again.
    boxes.on_question = [] { tav::request_end(); };
    run.run_command(asking_set(3));
    // The run stopped at the next callback; its end message went to standard error.
    EXPECT_EQ(boxes.count_starting(kQuestion + "\n"), 1);
    EXPECT_EQ(boxes.count(kRunEnded), 0);
    EXPECT_EQ(boxes.count(kCloseRefused), 0);
    EXPECT_FALSE(run.run_in_progress());

    // The window closes from the event loop some time after the run, so the loop is turned until
    // then. The limit of 20 seconds makes a close that never comes a failure and not a hang.
    QDeadlineTimer bound(20000);
    while (window->isVisible() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(window->isVisible());
    const std::string ini = tav_test::read_bytes(dir.path_of("TAV.INI"));
    EXPECT_NE(ini.find("[option]"), std::string::npos) << ini;
    // The question is the only box of the whole test: neither the end of the run nor the close
    // shows one.
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(MainWindowTest, FailedSaveShowsTheErrorAndKeepsTheWindowOpenAndAnimated) {
    // The timer is off in a new window, so it is started here. Otherwise the check that the
    // animation goes on after the failed close would prove nothing.
    window->animation_timer()->start();
    const std::string before = tav_test::read_bytes(dir.path_of("TAV.INI"));
    // Both the writing and the renaming fail, so no way of saving gets through.
    tav_test::fail_all({platform::FaultPoint::Write, platform::FaultPoint::Rename});
    EXPECT_FALSE(window->close());
    tav_test::clear_faults();
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(boxes.boxes[0].text, dir.path_of("TAV.INI") + " に書き込めません");
    // A failed save must leave the old settings file as it was, byte for byte.
    EXPECT_EQ(tav_test::read_bytes(dir.path_of("TAV.INI")), before);
    // The close had already begun when the save failed, so it must be taken back. While closing is
    // set, animation steps do nothing.
    EXPECT_FALSE(window->run_presenter().closing());
    EXPECT_TRUE(window->animation_timer()->isActive());
    EXPECT_TRUE(window->close());  // the disk is back
}

TEST_F(MainWindowTest, AnimationAlternatesTheIconsUnlessSwitchedOff) {
    EXPECT_EQ(window->animation_timer()->interval(), 1000);
    EXPECT_FALSE(window->animation_timer()->isActive());  // off until start-up switches it on
    const qint64 first = window->animation_icon(0).cacheKey();
    const qint64 second = window->animation_icon(1).cacheKey();
    ASSERT_NE(first, second);
    // A step shows the icon of the current frame and then changes the frame: from frame 0 it shows
    // icon 0 and goes to 1, from frame 1 it shows icon 1 and goes back to 0.
    window->animation_step();
    EXPECT_EQ(window->windowIcon().cacheKey(), first);
    EXPECT_EQ(window->animation_frame(), 1);
    window->animation_step();
    EXPECT_EQ(window->windowIcon().cacheKey(), second);
    EXPECT_EQ(window->animation_frame(), 0);

    window->run_presenter().begin_closing();  // a step queued during the close does nothing
    window->animation_step();
    EXPECT_EQ(window->animation_frame(), 0);
    window->run_presenter().end_closing();

    context.settings.no_icon_animation = 1;
    window->animation_step();
    window->animation_step();
    EXPECT_EQ(window->animation_frame(), 0);
    // A step that is skipped must not leave itself marked as running, or a later close would wait
    // for it.
    EXPECT_TRUE(window->run_presenter().animation_step_idle());
}

TEST_F(MainWindowTest, AnimationStepsPauseWhileClosingAndTheCloseWaitsForARunningStep) {
    tav::WindowRunPresenter& presenter = window->run_presenter();
    // The test takes the part of a step that has begun and not yet ended, which is the state a
    // close has to wait for.
    ASSERT_TRUE(presenter.begin_animation_step());
    EXPECT_FALSE(presenter.animation_step_idle());
    // The step ends in an event the wait lets through.
    QTimer::singleShot(0, window.get(), [&] { presenter.end_animation_step(); });
    presenter.begin_closing();
    // The wait turns the event loop, and the queued call above ends the step in it. A wait that
    // blocked the loop would never return here.
    presenter.wait_for_animation_step();
    EXPECT_TRUE(presenter.animation_step_idle());
    EXPECT_FALSE(presenter.begin_animation_step()) << "a step queued during the close does nothing";
    EXPECT_TRUE(presenter.animation_step_idle());
    presenter.end_closing();
    // Steps are allowed again once the closing has been taken back. A begin that returns true
    // needs its end_animation_step(), and one that returns false leaves nothing to end.
    EXPECT_TRUE(presenter.begin_animation_step());
    presenter.end_animation_step();
}

TEST_F(MainWindowTest, ARunMinimisesTheWindowDuringItsCallUnlessSetNotTo) {
    for (const uint8_t no_minimise : {0, 1}) {
        SCOPED_TRACE(int(no_minimise));
        context.settings.no_minimise_during_run = no_minimise;
        // Both rounds begin from a window of normal size, so the state seen in the question comes
        // from this run.
        window->showNormal();
        bool minimised = false;
        boxes.on_question = [&] { minimised = window->isMinimized(); };
        run.run_command(asking_set(1));
        EXPECT_EQ(minimised, no_minimise == 0);
        EXPECT_FALSE(window->isMinimized()) << "restored once the call has returned";
        EXPECT_EQ(boxes.count(kRunEnded), 1);
        boxes.boxes.clear();
    }
}

TEST_F(MainWindowTest, SubIconFollowsTheAnimationStacksAndKeepsItsPosition) {
    // Set before the sub icon is made, because both the icon and the window are expected to stay
    // on top with this value.
    context.settings.window_stacking = 1;
    window->create_sub_icon();
    tav::SubIcon* sub = window->sub_icon();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->size(), QSize(32, 32));
    EXPECT_TRUE(sub->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(sub->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    const qint64 stars = sub->picture()->pixmap().cacheKey();
    // Two steps are needed to reach the other picture: the first shows frame 0 and only the second
    // shows frame 1.
    window->animation_step();
    window->animation_step();  // now the picture without the stars
    EXPECT_NE(sub->picture()->pixmap().cacheKey(), stars);

    // The file has no position for the sub icon yet, so the default of 400 for both left and top
    // is used.
    tav::load_sub_icon_position(*context.settings_file, sub);
    EXPECT_EQ(sub->left(), 400);
    EXPECT_EQ(sub->top(), 400);
    sub->move(321, 234);
    EXPECT_TRUE(window->close());
    // The close saves the position and then does away with the sub icon, so from here on only the
    // file can be checked, not sub.
    EXPECT_EQ(window->sub_icon(), nullptr);
    const std::string ini = tav_test::read_bytes(dir.path_of("TAV.INI"));
    EXPECT_NE(ini.find("sub1_top=234"), std::string::npos) << ini;
    EXPECT_NE(ini.find("sub1_left=321"), std::string::npos) << ini;
}

TEST(Stacking, FlagsByValue) {
    const Qt::WindowFlags base = Qt::Tool | Qt::WindowStaysOnTopHint;
    // Only the flags for stacking change and Qt::Tool is kept: 0 takes staying on top away, 1 sets
    // it, 2 puts staying at the bottom in its place, and 7, which is none of these values, leaves
    // the flags as they were.
    EXPECT_EQ(tav::stacking_flags(base, 0), Qt::WindowFlags(Qt::Tool));
    EXPECT_EQ(tav::stacking_flags(Qt::Tool, 1), base);
    EXPECT_EQ(tav::stacking_flags(base, 2), Qt::Tool | Qt::WindowStaysOnBottomHint);
    EXPECT_EQ(tav::stacking_flags(base, 7), base);
}

TEST_F(MainWindowTest, GeometryScalesPositionSizeAndFont) {
    window->set_left(96);
    window->set_top(192);
    window->set_width(480);
    window->set_height(96);
    // The desktop's font, in points.
    const double points = window->font().pointSizeF();
    // Qt gives -1 as the point size of a font that was set in pixels, and scaling could not be
    // checked with that.
    ASSERT_GT(points, 0);
    // The factor is 120/96 = 1.25: left goes from 96 to 120, top from 192 to 240, width from 480
    // to 600 and height from 96 to 120. The font grows by the same factor.
    window->scale(120, 96);
    EXPECT_EQ(window->left(), 120);
    EXPECT_EQ(window->top(), 240);
    EXPECT_EQ(window->width(), 600);
    EXPECT_EQ(window->height(), 120);
    EXPECT_DOUBLE_EQ(window->font().pointSizeF(), points * 1.25);
}

TEST_F(MainWindowTest, HelpCommandsOpenTheirPages) {
    tav::QtHelpViewer viewer;
    // The viewer is a local of the test while the context keeps a pointer to it, so the silent
    // viewer is put back before the test ends.
    context.help = &viewer;
    struct Case {
        const char* item;
        const char* page;
    };
    const Case cases[] = {{"mm_help_contents", "main.html"},
                          {"mm_help_qa", "qa.html"},
                          {"mm_help_usehelp", "usehelp.html"}};
    for (const Case& c : cases) {
        window->item(c.item)->trigger();
        // Asserted before use, since the next lines reach the page through this window. The viewer
        // has one only after a help command and none after quit().
        ASSERT_NE(viewer.window(), nullptr);
        EXPECT_TRUE(viewer.window()->isVisible());
        EXPECT_TRUE(viewer.window()->browser()->source().toString().endsWith(c.page)) << c.item;
    }
    // F1 on an open menu: the menu topic.
    QMenu* menu = window->menu("mm_file");
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // The key is sent straight to the menu, which therefore need not be open or have the focus.
    QCoreApplication::sendEvent(menu, &f1);
    EXPECT_TRUE(viewer.window()->browser()->source().toString().endsWith("menu.html"));
    EXPECT_FALSE(viewer.window()->browser()->toPlainText().isEmpty());

    viewer.quit();
    EXPECT_EQ(viewer.window(), nullptr);
    context.help = &tav::silent_help_viewer();
}

TEST_F(MainWindowTest, ClosingEndsTheProgramWhileTheHelpWindowIsOpen) {
    tav::QtHelpViewer viewer;
    context.help = &viewer;
    window->item("mm_help_contents")->trigger();
    ASSERT_TRUE(viewer.window()->isVisible());
    bool ended = false;
    // The signal must come from closing the main window although the help window is still visible,
    // so an open help window does not keep the program running.
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, window.get(), [&] { ended = true; });
    // Queued before exec() so that the close happens inside the running event loop, as in the
    // program.
    QTimer::singleShot(0, window.get(), [&] {
        EXPECT_TRUE(window->close());
        // Without the signal the loop would not end by itself. Leaving it with 3 makes the check
        // of exec() below fail where the test would otherwise hang.
        if (!ended) QCoreApplication::exit(3);  // the loop would run on with the help window
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(ended);
    viewer.quit();
    context.help = &tav::silent_help_viewer();
}

}  // namespace
