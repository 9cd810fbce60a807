// Bounded runs through the main window and the real engine: stop and force stop during the
// wait for fewer than N programs (the window keeps processing events, the started programs
// keep running), the Run menu's "実行ログ" showing that run, and its "失敗分を再実行".
#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/run/run.h"
#include "app/runlog/log_model.h"
#include "app/runlog/log_reader.h"
#include "app/runlog/window/run_log_window.h"
#include "app/shell/windows/main_window.h"
#include "app/store/dataset.h"
#include "helpers/support.h"
#include "support.h"

namespace {

using namespace windows_test;

// The probes write their starts to a log in the temporary folder, so a test learns which processes
// really ran from started() and can compare that with what the run controller reports.
class BoundedRunWindowTest : public ProgramFolderWindowTest {
protected:
    void SetUp() override {
        probe_log = dir.path_of("probe.log");
        // Launched programs inherit this process's environment, so the variable has to be in place
        // before a test starts its first probe.
        setenv("PROBE_LOG", probe_log.c_str(), 1);
        ProgramFolderWindowTest::SetUp();
    }
    void TearDown() override {
        // A stopped run leaves its programs alive and some probes sleep 30 seconds, so they are
        // killed here. The result is ignored because many have already ended.
        for (pid_t pid : started()) kill(pid, SIGKILL);
        ProgramFolderWindowTest::TearDown();
    }

    // Data set 1 over files probes that each sleep ms, at most limit at once, no other wait.
    tav::DataSetRecord probe_set(int files, int ms, int limit) {
        // The run takes its files from a wildcard, so leftovers of an earlier call would be
        // launched too: a call for 4 files followed by one for 1 would still match 4.
        std::filesystem::remove_all(dir.path_of("jobs"));
        for (int i = 1; i <= files; ++i)
            tav_test::write_bytes(dir.path_of("jobs/j" + std::to_string(i) + ".job"),
                                  std::to_string(ms) + " 0 0\n");
        tav::DataSetRecord record{};
        record.number = 1;
        tav::init_data_set(record);
        tav::set_field_text(record.program, TAV_PROBE_PATH);
        tav::set_field_text(record.target_group, dir.path() + "/jobs/*.job");
        record.wait_type = 2;
        // A limit of 0 means no limit, as the test with 20 files uses it.
        record.max_running = static_cast<int16_t>(limit);
        return record;
    }
    // Returns the process ids in the order the log holds them, one for each launch since the log
    // was last removed.
    std::vector<pid_t> started() const {
        std::istringstream in(tav_test::read_bytes(probe_log));
        std::vector<pid_t> pids;
        std::string what;
        long long ns;
        int pid;
        // Each entry is read as a word and two integers. Entries other than starts are read and
        // passed over, but they need the same three fields, since the first one that does not
        // parse ends the loop.
        while (in >> what >> ns >> pid)
            if (what == "start") pids.push_back(pid);
        return pids;
    }

    std::string probe_log;
};

TEST_F(BoundedRunWindowTest, StopDuringTheLimitWaitEndsTheRunAndKeepsTheProgram) {
    struct Case {
        const char* item;
        uint8_t allow_force_stop;
    };
    for (const Case& c : {Case{"mm_file_stop", 0}, Case{"mm_file_forcestop", 1}}) {
        SCOPED_TRACE(c.item);
        context.settings.allow_force_stop = c.allow_force_stop;
        boxes.boxes.clear();
        // Boxes and log are emptied for each case, because the checks below expect exactly one end
        // message and one started program.
        std::remove(probe_log.c_str());
        int ticks = 0;
        QTimer ticker;  // the window's events go on during the wait
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        // With three files and a limit of 1, the second launch has to wait for a probe that sleeps
        // 30000 ms. At 300 ms run_command is therefore still inside that wait, and the click
        // arrives through the events it processes there.
        QTimer::singleShot(300, [&] {
            EXPECT_TRUE(run.run_in_progress());
            EXPECT_TRUE(window->item(c.item)->isEnabled());
            window->item(c.item)->trigger();
        });
        run.run_command(probe_set(3, 30000, 1));
        ticker.stop();
        // A tick every 20 ms gives about 15 in the 300 ms before the stop. Requiring 5 leaves room
        // for a slow machine but still fails if the wait blocks the event loop.
        EXPECT_GE(ticks, 5);
        EXPECT_FALSE(run.run_in_progress());
        const std::vector<pid_t> pids = started();
        ASSERT_EQ(pids.size(), 1u);  // nothing after the stop
        // Signal 0 delivers nothing and only reports whether the process exists.
        EXPECT_EQ(kill(pids[0], 0), 0) << "a stopped run does not end its programs";
        EXPECT_EQ(run.programs_running(), 1);
        EXPECT_EQ(boxes.count("実行が終了しました。"), 1);
        bool summary = false;
        for (const auto& box : boxes.boxes)
            summary |= box.text.find("起動 1、起動失敗 0、正常終了 0、異常終了 0、実行中 1") !=
                       std::string::npos;
        EXPECT_TRUE(summary);
        EXPECT_TRUE(window->item("mm_run")->isEnabled());
        // The probe has to be gone, and its end noticed by the controller, before the next case
        // starts, or it would still count as running there. The loop sleeps until an event arrives
        // instead of spinning.
        kill(pids[0], SIGKILL);
        while (run.programs_running() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The children of this process that have ended and wait to be reaped.
int zombies() {
    int count = 0;
    // The kernel lists children per thread, so every thread of this process has to be asked, not
    // just the main one.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::istringstream children(tav_test::read_bytes(task.path() / "children"));
        int pid;
        while (children >> pid) {
            const std::string stat = tav_test::read_bytes("/proc/" + std::to_string(pid) + "/stat");
            // The program name stands in brackets and may itself contain brackets or spaces, so
            // the state is found from the last one. In "812 (probe) Z 1" the bracket is at 10 and
            // the state letter at 12.
            const std::size_t paren = stat.rfind(')');
            if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z')
                ++count;
        }
    }
    return count;
}

TEST_F(BoundedRunWindowTest, RunWithoutALimitLeavesNoZombieAndCountsEveryProgram) {
    context.settings.no_end_message = 1;
    run.run_command(probe_set(20, 0, 0));
    EXPECT_EQ(run.last_counts().started, 20);
    bool timed_out = false;
    // Besides setting the limit, this timer wakes the blocking processEvents below, so a missed
    // program end fails the test after 10 seconds instead of hanging it.
    QTimer::singleShot(10000, [&] { timed_out = true; });
    while (run.programs_running() > 0 && !timed_out)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(run.programs_running(), 0);
    EXPECT_EQ(zombies(), 0);
    const auto runs = tav::runlog::read_runs(run.log_path());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].rows.size(), 20u);
    EXPECT_EQ(tav::runlog::counts_of(runs[0]).exit_zero, 20);
}

TEST_F(BoundedRunWindowTest, RunLogItemShowsTheRunNewestFirst) {
    QAction* item = window->item("mm_run_log");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QString::fromUtf8("実行ログ(&L)"));
    EXPECT_EQ(item->statusTip(), QString::fromUtf8("実行したプログラムの記録を表示します"));
    EXPECT_EQ(item->toolTip(), QString::fromUtf8("実行ログ"));
    run.run_command(probe_set(4, 0, 2));
    // The log is read when the item is chosen, so the programs must have ended by then for their
    // rows to show a result.
    while (run.programs_running() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    item->trigger();
    tav::RunLogWindow* log = window->run_log_window();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    QAbstractItemModel* model = log->table()->model();
    ASSERT_EQ(model->rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(model->index(row, tav::runlog::LogModel::ResultColumn).data().toString(),
                  QString::fromUtf8("正常終了"));

    // A second run comes on top when the item is chosen again.
    run.run_command(probe_set(1, 0, 1));
    while (run.programs_running() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    item->trigger();
    // The model pointer from the first opening is still used: choosing the item again refills the
    // same model, giving 4 + 1 rows.
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_TRUE(model->index(0, tav::runlog::LogModel::RunColumn).data().toString().endsWith("#1"));
    EXPECT_EQ(log->model()->runs().size(), 2u);
    EXPECT_EQ(log->model()->runs()[0].rows.size(), 1u);
}

TEST_F(BoundedRunWindowTest, ResumeFromTheLogWindowAsksThenRunsOnlyTheFailedFile) {
    context.settings.no_end_message = 1;
    tav::DataSetRecord record = probe_set(3, 0, 1);
    record.no_error_check = 1;
    // This file replaces one that probe_set wrote and makes its probe fail, so one of the three
    // launches is left to resume.
    tav_test::write_bytes(dir.path_of("jobs/j2.job"), "0 3 0\n");
    tav_test::write_bytes(dir.path_of("TAV.DAT"),
                          std::string(reinterpret_cast<const char*>(&record), sizeof record));
    context.settings.data_set_count = 1;
    run.run_command(record);
    ASSERT_EQ(started().size(), 3u);
    // The file is repaired before the resume, so its probe can succeed this time.
    tav_test::write_bytes(dir.path_of("jobs/j2.job"), "0 0 0\n");

    window->item("mm_run_log")->trigger();
    tav::RunLogWindow* log = window->run_log_window();
    ASSERT_NE(log, nullptr);
    QTableView* table = log->table();
    table->selectRow(0);
    auto* resume = log->findChild<QPushButton*>("resume_failed");
    ASSERT_NE(resume, nullptr);
    const std::string question =
        "データセット 1 の失敗分を再実行します。\n実行するファイル 1 件、スキップ 2 件";
    // "No" comes first because it must change nothing: no probe starts, and "Yes" then still finds
    // the same failed file. The two runs counted at the end confirm that the refusal logged none.
    for (int answer : {tav::kNo, tav::kYes}) {
        SCOPED_TRACE(answer);
        boxes.boxes.clear();
        boxes.answers = {answer};
        std::remove(probe_log.c_str());
        resume->click();
        EXPECT_EQ(boxes.count_starting(question), 1);
        EXPECT_EQ(started().size(), answer == tav::kYes ? 1u : 0u);
    }
    // The log window shows the resume on top, with the one launch it made.
    ASSERT_EQ(log->model()->runs().size(), 2u);
    EXPECT_EQ(log->model()->runs()[0].rows.size(), 1u);
    EXPECT_FALSE(log->model()->runs()[0].resume_of.empty());
    // Of the three files, the two that succeeded are skipped.
    EXPECT_EQ(run.last_counts().skipped, 2);
}

}  // namespace
