// A watch through the main window and the real engine: "監視実行" in the Run menu, the
// caption that says the run watches, a file that arrives launched, "実行停止" ending the watch
// with its summary.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>

#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/run/run.h"
#include "app/shell/windows/main_window.h"
#include "app/store/dataset.h"
#include "helpers/support.h"
#include "support.h"

namespace {

using namespace windows_test;

class WatchWindowTest : public ProgramFolderWindowTest {
protected:
    // RECORDER_LOG is set before the window exists, and so before any run: a started program takes
    // over the environment as it is at its launch. The log lies in the test's own folder, so it
    // begins without entries.
    void SetUp() override {
        log = dir.path_of("recorder.log");
        setenv("RECORDER_LOG", log.c_str(), 1);
        ProgramFolderWindowTest::SetUp();
    }
    std::size_t launches() const {
        // Before the first launch there is no log file, which counts as zero launches.
        return std::filesystem::exists(log) ? tav_test::read_recorder_log(log).size() : 0;
    }

    std::string log;
};

TEST_F(WatchWindowTest, TheRunMenuWatchesAndStopEndsTheWatch) {
    QAction* item = window->item("mm_run_watch");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QString::fromUtf8("監視実行(&W)"));
    EXPECT_TRUE(item->isEnabled());

    // This file is there before the watch begins and accounts for the first launch; new.txt,
    // written during the watch, accounts for the second.
    tav_test::write_bytes(dir.path_of("in/old.txt"), "x");
    tav::DataSetRecord record{};
    record.number = 1;
    tav::init_data_set(record);
    tav::set_field_text(record.program, TAV_RECORDER_PATH);
    tav::set_field_text(record.target_group, dir.path() + "/in/*.txt");
    record.wait_type = 2;

    QString caption_while_watching;
    bool menu_locked = false;
    QElapsedTimer clock;
    clock.start();
    // run_command returns only when the watch has ended, so the timer acts from the event loop
    // inside it. Step 0 waits for the first launch and adds a file, step 1 waits for the second
    // launch and chooses stop, and step 2 shows that both happened.
    QTimer script;  // what a user does while the window watches
    int step = 0;
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (step == 0 && launches() == 1) {
            caption_while_watching = window->windowTitle();
            menu_locked = !window->item("mm_run")->isEnabled();
            tav_test::write_bytes(dir.path_of("in/new.txt"), "arrived");
            step = 1;
        } else if (step == 1 && launches() == 2) {
            window->item("mm_file_stop")->trigger();
            step = 2;
        } else if (clock.elapsed() > 20000) {
            run.request_stop();  // a guard: the test fails below
        }
    });
    script.start(20);
    tav::RunController::WatchChoice choice;
    choice.settle_milliseconds = 500;
    // The controller keeps the watch choice apart from the data set, so it is set before the run
    // and taken back after it.
    run.set_watch(choice);
    run.run_command(record);
    run.set_watch(std::nullopt);
    script.stop();

    EXPECT_EQ(step, 2);
    EXPECT_EQ(launches(), 2u);
    EXPECT_TRUE(caption_while_watching.startsWith(QString::fromUtf8("監視中 1")))
        << caption_while_watching.toStdString();
    EXPECT_TRUE(menu_locked);
    EXPECT_FALSE(run.run_in_progress());
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(boxes.count("実行が終了しました。"), 1);
}

}  // namespace
