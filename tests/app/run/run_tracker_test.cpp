// A run's tracker with real programs and a real log: refused and started launches, their
// lines once the programs end, the limit wait, the error check by status, the end line and
// the lines of programs that TAV stops watching.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>

#include <QCoreApplication>
#include <algorithm>

#include "app/core/settings.h"
#include "app/run/run.h"
#include "app/run/run_tracker.h"
#include "app/runlog/log_reader.h"
#include "app/store/dataset.h"
#include "helpers/support.h"

// Starts real shell programs, hands their pids to a RunTracker and compares its counts, answers
// and log lines with the way each script was written to end. A program's end is noticed while Qt
// events are processed, so the tests go from launch through a wait call or an event loop before
// they check counts. After that comes finish, and abandon where a program is still running. The
// last test drives a whole RunController in the same way and counts the calls queued to it.
extern char** environ;

namespace tav {
namespace {

using runlog::LaunchResult;
using runlog::Outcome;

// posix_spawn returns an error number instead of setting errno, so 0 is the success to expect.
// Nothing here waits for the child: its end is left to the tracker that gets the pid.
pid_t start_shell(const std::string& script) {
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    return pid;
}

class RunTrackerTest : public ::testing::Test {
protected:
    // The data set 5 and the title come back in the log assertions. A limit of 0 stands for no
    // limit.
    RunTracker::Settings settings(int limit, bool error_check) {
        RunTracker::Settings s;
        s.data_set = 5;
        s.title = QString::fromUtf8("変換");
        s.limit = limit;
        s.error_check = error_check;
        return s;
    }
    std::vector<runlog::LogRun> runs() { return runlog::read_runs(log.path()); }
    // A started program passes its pid both as launch result and as pid, while a refused one
    // passes a negative result with pid 0.
    pid_t launch(RunTracker& tracker, const std::string& script, const QString& file) {
        const pid_t pid = start_shell(script);
        tracker.launched(pid, pid, file, "-c " + file);
        return pid;
    }

    tav_test::TempDir dir;
    // Declared after dir because its path comes from dir. Members are destroyed in reverse, so the
    // log goes before its folder.
    runlog::LogFile log{dir.path_of("TAV.LOG")};
};

TEST_F(RunTrackerTest, LinesOfRefusedAndEndedLaunchesAndTheEnd) {
    // With a limit of 1, wait_for_room returns true only after the running program has ended, so
    // both exits are counted before finish writes its line.
    RunTracker tracker(settings(1, false), &log);
    tracker.launched(-100002, 0, "missing", "x");
    launch(tracker, "exit 0", "ok");
    ASSERT_TRUE(tracker.wait_for_room(nullptr, ChildWatcher::process_events_waiting));
    launch(tracker, "exit 3", "bad");
    ASSERT_TRUE(tracker.wait_for_room(nullptr, ChildWatcher::process_events_waiting));
    EXPECT_FALSE(tracker.program_failed());  // the error check is off
    tracker.finish(Outcome::Done, false);

    const runlog::RunCounts& c = tracker.counts();
    // The refused launch is counted apart and not as started: three launched calls give 2 started
    // and 1 refused.
    EXPECT_EQ(c.started, 2);
    EXPECT_EQ(c.refused, 1);
    EXPECT_EQ(c.exit_zero, 1);
    EXPECT_EQ(c.exit_other, 1);
    EXPECT_EQ(c.running(), 0);

    const auto all = runs();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].data_set, 5);
    EXPECT_EQ(all[0].title, QString::fromUtf8("変換"));
    EXPECT_EQ(all[0].outcome, Outcome::Done);
    ASSERT_EQ(all[0].rows.size(), 3u);
    EXPECT_EQ(runlog::result_of(all[0].rows[0].launch), LaunchResult::Refused);
    EXPECT_EQ(all[0].rows[0].launch.launch, -100002);
    EXPECT_EQ(all[0].rows[1].launch.file, "ok");
    EXPECT_EQ(runlog::result_of(all[0].rows[1].launch), LaunchResult::ExitZero);
    EXPECT_EQ(all[0].rows[2].launch.exit_status, 3);
    EXPECT_EQ(all[0].rows[2].launch.command, "-c bad");
    EXPECT_TRUE(all[0].rows[2].launch.runtime.has_value());
    // Counting the rows read back from the file must give the same numbers as the tracker's live
    // counts.
    EXPECT_EQ(runlog::counts_of(all[0]), c);
    const std::string text = tav_test::read_bytes(log.path());
    EXPECT_NE(text.find("# end\tdone\t2\t1\t1\t1\t0\n"), std::string::npos) << text;
}

TEST_F(RunTrackerTest, ErrorCheckByStatusNeedsALimitAndTheCheck) {
    struct Case {
        int limit;
        bool error_check;
        const char* script;
        bool failed;
    };
    // A status other than 0 and a death by signal both fail the run, but only with a limit above 0
    // and the check on. The same "exit 2" fails with limit 1 and passes with limit 0 or with the
    // check off.
    const Case cases[] = {
        {1, true, "exit 2", true},   {2, true, "kill -TERM $$", true}, {1, true, "exit 0", false},
        {1, false, "exit 2", false}, {0, true, "exit 2", false},
    };
    for (const Case& c : cases) {
        RunTracker tracker(settings(c.limit, c.error_check), nullptr);
        launch(tracker, c.script, "f");
        // Wait for the program whatever the limit, to see what the tracker makes of its end.
        while (tracker.running() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_EQ(tracker.program_failed(), c.failed)
            << c.limit << " " << c.error_check << " " << c.script;
        tracker.finish(Outcome::Done, false);
    }
}

TEST_F(RunTrackerTest, LimitWaitStopsAndNoLimitNeverWaits) {
    RunTracker unlimited(settings(0, true), nullptr);
    // exec replaces the shell, so this pid is sleep itself and the later SIGKILL ends it directly.
    const pid_t first = launch(unlimited, "exec sleep 5", "a");
    // The stop callback says true at once, yet the answer is true: without a limit there is
    // nothing to wait for.
    EXPECT_TRUE(unlimited.wait_for_room([] { return true; }, {}));
    EXPECT_EQ(unlimited.running(), 1);
    unlimited.abandon();
    kill(first, SIGKILL);

    RunTracker limited(settings(1, true), nullptr);
    const pid_t second = launch(limited, "exec sleep 5", "b");
    // One program fills the limit of 1, so the stop request ends the wait with false and leaves
    // the program running.
    EXPECT_FALSE(limited.wait_for_room([] { return true; }, {}));
    EXPECT_EQ(limited.running(), 1);
    // Abandoning comes before the kill, so the tracker no longer watches when the program dies.
    limited.abandon();
    kill(second, SIGKILL);
}

TEST_F(RunTrackerTest, WaitForAllSeesEveryEndOrStopsWithTheRestRunning) {
    RunTracker tracker(settings(3, true), &log);
    launch(tracker, "exec sleep 0.2", "a");
    launch(tracker, "exec sleep 0.4", "b");
    launch(tracker, "exit 4", "c");
    std::vector<int> left;
    ASSERT_TRUE(tracker.wait_for_all(nullptr, ChildWatcher::process_events_waiting,
                                     [&](int n) { left.push_back(n); }));
    EXPECT_EQ(tracker.running(), 0);
    EXPECT_EQ(tracker.counts().exit_zero, 2);
    EXPECT_TRUE(tracker.program_failed());  // the last program's status counts too
    ASSERT_FALSE(left.empty());
    // Sorted when read backwards means that the values never rise from one call to the next. The
    // bounds below add that the callback gets at most 3 and is not called with 0.
    EXPECT_TRUE(std::is_sorted(left.rbegin(), left.rend())) << "the count only goes down";
    EXPECT_LE(left.front(), 3);
    EXPECT_GE(left.back(), 1);
    tracker.finish(Outcome::Failed, false);

    RunTracker stopped(settings(2, true), nullptr);
    const pid_t pid = launch(stopped, "exec sleep 5", "d");
    EXPECT_FALSE(stopped.wait_for_all([] { return true; }, {}, nullptr));
    EXPECT_EQ(stopped.running(), 1);
    stopped.abandon();
    kill(pid, SIGKILL);
}

TEST_F(RunTrackerTest, ProgramsStillRunningAtTheEndAndAbandoned) {
    auto tracker = std::make_unique<RunTracker>(settings(0, true), &log);
    launch(*tracker, "exit 0", "quick");
    launch(*tracker, "exec sleep 0.4", "later");
    launch(*tracker, "exec sleep 30", "long");
    while (tracker->counts().exit_zero < 1)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Finishing does not end the watching: the end line says 3 started, 1 ended with 0 and 2
    // running, and the next loop still sees "later" end.
    tracker->finish(Outcome::Done, false);
    EXPECT_EQ(tracker->counts().running(), 2);
    const std::string end_text = tav_test::read_bytes(log.path());
    EXPECT_NE(end_text.find("# end\tdone\t3\t0\t1\t0\t2\n"), std::string::npos) << end_text;

    // A program that ends after the run still gets its line, under its own run.
    while (tracker->counts().exit_zero < 2)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // From here "long" is no longer watched, so its line has neither status nor runtime and reads
    // back as Unknown.
    tracker->abandon();
    auto all = runs();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0].rows.size(), 3u);
    EXPECT_EQ(all[0].rows[1].launch.file, "later");
    EXPECT_EQ(runlog::result_of(all[0].rows[1].launch), LaunchResult::ExitZero);
    EXPECT_EQ(all[0].rows[2].launch.file, "long");
    EXPECT_EQ(runlog::result_of(all[0].rows[2].launch), LaunchResult::Unknown);
    EXPECT_FALSE(all[0].rows[2].launch.runtime.has_value());
    EXPECT_EQ(kill(all[0].rows[2].launch.pid, SIGKILL), 0);  // abandoning killed nothing
}

TEST_F(RunTrackerTest, AFailedLogIsReportedOnceAndTheRunGoesOn) {
    std::filesystem::create_directory(dir.path_of("bad"));
    runlog::LogFile bad(dir.path_of("bad"));  // a folder: no line can be written
    RunTracker tracker(settings(1, true), &bad);
    launch(tracker, "exit 0", "f");
    EXPECT_TRUE(tracker.wait_for_room(nullptr, ChildWatcher::process_events_waiting));
    // Asking takes the report away: the first call gives true, the second false.
    EXPECT_TRUE(tracker.log_failure_to_report());
    EXPECT_FALSE(tracker.log_failure_to_report());
    EXPECT_EQ(tracker.counts().exit_zero, 1);
}

// Counts the queued calls (meta-call events) that reach one object.
class QueuedCallCounter : public QObject {
public:
    explicit QueuedCallCounter(QObject& watched) { watched.installEventFilter(this); }
    // Returning false lets the event go on to the watched object, so counting changes nothing in
    // its behaviour.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) ++calls;
        return false;
    }
    int calls = 0;
};

TEST(RunControllerPrograms, EndedProgramsQueueNoCallEach) {
    // A run that processes no events (as a command-line run without waits) must not pile up
    // one queued call per program that ends.
    tav_test::TempDir dir;
    constexpr int kFiles = 60;
    for (int i = 0; i < kFiles; ++i) tav_test::write_bytes(dir.path_of(std::to_string(i)), "x");
    AppContext context;
    context.settings.no_run_log = 1;
    DataSetRecord record{};
    record.number = 1;
    init_data_set(record);
    set_field_text(record.program, "/bin/true");
    set_field_text(record.target_group, dir.path() + "/*");
    record.wait_type = 2;

    RunController run{context};
    QueuedCallCounter counter(run);
    int ended = 0;
    // A lambda connected without a context object is called directly, so this connection adds no
    // queued call to the counter.
    QObject::connect(&run, &RunController::program_ended, [&] { ++ended; });
    ASSERT_GE(run.run_data_set(record), 0);
    while (run.programs_running() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Delivers calls that are still queued for run, so that the counter has seen them before it is
    // read.
    QCoreApplication::sendPostedEvents(&run);
    EXPECT_EQ(ended, kFiles);
    EXPECT_LE(counter.calls, 2) << "one call each time the run's tracker may have become idle";
}

}  // namespace
}  // namespace tav

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The tests process Qt events, which needs an application object that lives until the last
    // test is done.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
