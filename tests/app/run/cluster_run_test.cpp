// The run controller's runs on the real single-node Slurm cluster: "実行停止" stops following
// and leaves the jobs running, "強制停止" asks whether to cancel them, the run's state and
// log lines as for a local run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/preview/preview.h"
#include "app/run/run.h"
#include "app/runlog/log_reader.h"
#include "helpers/slurm.h"
#include "helpers/support.h"
#include "platform/platform.h"
#include "run_events.h"

namespace {

using tav::DataSetRecord;

// Each test arms once_submitted() with an action, then calls run_checked(), which follows the
// Slurm array in the foreground. The action arrives through the event loop while that call is
// still active, and the test afterwards compares what the controller recorded with what squeue
// reports.
class ClusterRunControl : public ::testing::Test {
protected:
    void SetUp() override {
        TAV_NEED_SLURM();
        context.boxes = &boxes;
        context.settings = tav::AppSettings{};
        context.settings.no_beep_after_run = 1;
        tav::set_program_dir(context.paths, platform::cp932(dir.path() + "/"));
        run.set_run_planner([this](const tav::DataSetRecord& record) {
            return tav::run_plan(run.context().settings, record);
        });
    }
    void TearDown() override {
        // Runs after a failed assertion too, so the long tasks do not stay on the cluster. An
        // empty id means no array was seen, or that the test has already dealt with it.
        if (!job.empty()) tav_test::slurm_output("scancel " + job);
    }
    // Two long tasks of the probe, on Slurm.
    DataSetRecord sleepers() {
        // Two files match the *.job pattern below, which gives the total of 2 that
        // once_submitted() waits for.
        for (const char* name : {"a.job", "b.job"})
            dir.file(std::string("jobs/") + name, "300000 0 0\n");
        DataSetRecord record{};
        record.number = 1;
        tav::init_data_set(record);
        tav::set_field_text(record.program, TAV_PROBE_PATH);
        tav::set_field_text(record.target_group, dir.path() + "/jobs/*.job");
        record.wait_type = 2;
        record.run_on = tav::kRunOnSlurm;
        return record;
    }
    // What the run does once its array has been submitted (its total is known then).
    void once_submitted(std::function<void()> act) {
        QObject::connect(&run, &tav::RunController::progress_changed, &run, [this, act] {
            // Progress can be signalled many times; acted lets only the first signal with the full
            // total schedule the action.
            if (acted || run.progress().total != 2) return;
            acted = true;
            // From inside the following, as a menu command comes.
            QTimer::singleShot(0, &run, [this, act] {
                // Taken before act(), because the controller no longer gives the id once the run
                // has stopped.
                job = run.followed_job();
                act();
            });
        });
    }
    std::string states() const {
        // -r prints one line per array task, and -t all includes finished states, so a cancelled
        // task still shows instead of dropping out of the list.
        return tav_test::slurm_output("squeue -h -r -t all -j " + job + " -O 'State:20 '");
    }

    // Declaration order matters: run is built from context and ui from run, and they are destroyed
    // in reverse.
    tav_test::TempDir dir;
    tav::AppContext context;
    tav::ScriptedBoxes boxes;
    tav::RunController run{context};
    run_test::RunEvents ui{run};
    std::string job;
    bool acted = false;
};

TEST_F(ClusterRunControl, StopEndsTheFollowingAndTheJobsGoOn) {
    once_submitted([this] { run.request_stop(); });
    DataSetRecord record = sleepers();
    EXPECT_TRUE(run.run_checked(record));  // a stopped run ends normally
    ASSERT_FALSE(job.empty());
    EXPECT_FALSE(run.run_in_progress());
    EXPECT_TRUE(run.followed_job().empty());
    EXPECT_EQ(run.last_counts().started, 2);
    // Stopping cancels nothing, so both tasks still count as running.
    EXPECT_EQ(run.last_counts().running(), 2);
    const std::string now = states();
    EXPECT_EQ(now.find("CANCELLED"), std::string::npos) << now;
    EXPECT_NE(now.find_first_of("PR"), std::string::npos) << now;  // PENDING or RUNNING

    const auto runs = tav::runlog::read_runs(run.log_path());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::Stopped);
    // Each task keeps its row in the log, but its result is unknown since the following stopped
    // before its end.
    ASSERT_EQ(runs[0].rows.size(), 2u);
    for (const auto& row : runs[0].rows)
        EXPECT_EQ(tav::runlog::result_of(row.launch), tav::runlog::LaunchResult::Unknown)
            << row.text;
}

TEST_F(ClusterRunControl, ForceStopCancelsTheJobsOnlyWhenTheUserSaysSo) {
    context.settings.allow_force_stop = 1;
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel);
        // Left true, it would keep the second pass from ever forcing the stop.
        acted = false;
        ui.questions.clear();
        ui.answers = {cancel};
        once_submitted([this] { run.force_stop(); });
        DataSetRecord record = sleepers();
        run.run_checked(record);
        ASSERT_FALSE(job.empty());
        EXPECT_EQ(ui.questions, std::vector<std::string>{"cancel jobs"});
        const std::string now = states();
        if (cancel) {
            EXPECT_EQ(now.find("RUNNING"), std::string::npos) << now;
            EXPECT_EQ(now.find("PENDING"), std::string::npos) << now;
        } else {
            EXPECT_EQ(now.find("CANCELLED"), std::string::npos) << now;
            // Declining leaves the tasks alive, and TearDown() cannot cancel them once job is
            // cleared below.
            tav_test::slurm_output("scancel " + job);
        }
        // Drops this pass's connection, as once_submitted() makes a new one each time.
        QObject::disconnect(&run, &tav::RunController::progress_changed, nullptr, nullptr);
        job.clear();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the tests run, since the zero-delay timer is delivered by its event
    // processing.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
