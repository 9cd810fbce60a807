// The cluster backend: Slurm's answers read back (lines as this Slurm prints them), the
// commands looked up on PATH, and the follower against the real single-node cluster.
#include "app/cluster/slurm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>

#include "helpers/slurm.h"
#include "helpers/support.h"

namespace {

using tav::cluster::TaskState;

// One row's expected reading. The exit status stays empty for a task that was killed, is still
// running or waiting, or was cancelled before it ran, so that none of these can pass for an exit
// with 0.
struct Expected {
    int task;
    std::string state;
    bool ended;
    bool started;
    std::optional<int> exit_status;
    int signal;
};

// Uses EXPECT throughout, so one wrong field does not hide the others. Two empty exit statuses
// compare equal, while an empty one differs from 0.
void expect_task(const TaskState& got, const Expected& want) {
    EXPECT_EQ(got.task, want.task);
    EXPECT_EQ(got.state, want.state);
    EXPECT_EQ(got.ended, want.ended);
    EXPECT_EQ(got.started, want.started);
    EXPECT_EQ(got.exit_status, want.exit_status);
    EXPECT_EQ(got.signal, want.signal);
}

// A raw wait status keeps the exit code in its high byte and the signal in the low bits. So 768 is
// 3 * 256, an exit with 3 and no signal, while 9 is death by signal 9 with no exit status. A 0
// counts as an exit status only for a task that ran to its end: the same 0 on the RUNNING, PENDING
// and never started CANCELLED rows must give an empty one.
TEST(SlurmAnswers, SqueueLinesGiveEachTasksStateStatusAndSignal) {
    // squeue --Format=ArrayTaskID,State,exit_code,StartTime,EndTime as Slurm 22.05 prints it;
    // exit_code is the batch script's raw wait status.
    const std::vector<std::pair<std::string, Expected>> cases = {
        {"1            COMPLETED        0        2026-12-21T10:26:29   2026-12-21T10:26:29   ",
         {1, "COMPLETED", true, true, 0, 0}},
        {"2            FAILED           768      2026-12-21T10:26:29   2026-12-21T10:26:29   ",
         {2, "FAILED", true, true, 3, 0}},
        {"3            FAILED           9        2026-12-21T10:26:32   2026-12-21T10:26:32   ",
         {3, "FAILED", true, true, std::nullopt, 9}},
        {"1            CANCELLED        15       2026-12-21T10:38:37   2026-12-21T10:38:39   ",
         {1, "CANCELLED", true, true, std::nullopt, 15}},
        // A task cancelled before it ran: its times are those of the cancel.
        {"4            CANCELLED        0        2026-12-21T10:38:39   2026-12-21T10:38:39   ",
         {4, "CANCELLED", true, false, std::nullopt, 0}},
        {"5            RUNNING          0        2026-12-21T10:38:37   NONE                  ",
         {5, "RUNNING", false, true, std::nullopt, 0}},
        {"6            PENDING          0        N/A                   N/A                   ",
         {6, "PENDING", false, false, std::nullopt, 0}},
        {"1            TIMEOUT          15       2026-12-21T10:38:50   2026-12-21T10:40:02   ",
         {1, "TIMEOUT", true, true, std::nullopt, 15}},
    };
    for (const auto& [line, want] : cases) {
        // Puts the squeue line into each failure message, since the rows share the same checks.
        SCOPED_TRACE(line);
        const std::vector<TaskState> tasks = tav::cluster::parse_squeue(line + "\n");
        ASSERT_EQ(tasks.size(), 1u);
        expect_task(tasks[0], want);
    }
    // The same first row without its line end: the last line of an answer must count even when no
    // newline closes it.
    const auto timed = tav::cluster::parse_squeue(cases[0].first);
    ASSERT_EQ(timed.size(), 1u);
    // Start and end are equal in that row, so the difference is 0 s.
    EXPECT_EQ(timed[0].start.secsTo(timed[0].end), 0);
    // What does not parse is left out: a range of pending tasks, an error, a short line.
    EXPECT_TRUE(tav::cluster::parse_squeue("5-9%2 PENDING 0 N/A N/A\n"
                                           "slurm_load_jobs error: Invalid job id specified\n"
                                           "7 RUNNING\n")
                    .empty());
}

// Here the status comes as exit code and signal with a colon between them: 3:0 is an exit with 3,
// 0:15 is an end by signal 15. Of the six lines three must remain. The .batch line is a step of
// task 1 and would count it twice, 41_[4-6] names a range and not one task, and 411_1 belongs to
// another job whose number merely begins with 41.
TEST(SlurmAnswers, SacctLinesGiveTheTasksOfTheArrayOnly) {
    const std::string text =
        "41_1|COMPLETED|0:0|2026-12-21T10:00:00|2026-12-21T10:00:05\n"
        "41_1.batch|COMPLETED|0:0|2026-12-21T10:00:00|2026-12-21T10:00:05\n"
        "41_2|FAILED|3:0|2026-12-21T10:00:00|2026-12-21T10:00:01\n"
        "41_3|CANCELLED by 0|0:15|2026-12-21T10:00:00|2026-12-21T10:00:09\n"
        "41_[4-6]|PENDING|0:0|Unknown|Unknown\n"
        "411_1|COMPLETED|0:0|2026-12-21T10:00:00|2026-12-21T10:00:05\n";
    const std::vector<TaskState> tasks = tav::cluster::parse_sacct(text, "41");
    ASSERT_EQ(tasks.size(), 3u);
    expect_task(tasks[0], {1, "COMPLETED", true, true, 0, 0});
    EXPECT_EQ(tasks[0].start.secsTo(tasks[0].end), 5);
    expect_task(tasks[1], {2, "FAILED", true, true, 3, 0});
    // "CANCELLED by 0" is cut to its first word, so the state compares equal to the one squeue
    // gives.
    expect_task(tasks[2], {3, "CANCELLED", true, true, std::nullopt, 15});
    EXPECT_TRUE(tasks[0].succeeded());
    EXPECT_FALSE(tasks[1].succeeded());
}

// Two folders stand on the PATH, a before b. Each command must come from the first folder that
// holds it as an executable file, and an entry that does not qualify must not end the search.
TEST(SlurmCommands, AreFoundOnThePathOnlyAsExecutableFiles) {
    tav_test::TempDir dir;
    // The mode is set by chmod after the file is made, so the umask has no say in it.
    auto program = [&](const std::string& name, mode_t mode) {
        dir.file(name, "#!/bin/sh\n");
        chmod(dir.path_of(name).c_str(), mode);
    };
    program("a/sbatch", 0755);
    program("a/squeue", 0644);  // not executable: looked for further on
    program("b/squeue", 0755);
    program("b/sacct", 0755);
    std::filesystem::create_directories(dir.path_of("a/scancel"));  // a folder is no command
    const char* saved = std::getenv("PATH");
    // Copied before setenv runs, because changing the variable may invalidate the pointer that
    // getenv gave.
    const std::string path = saved != nullptr ? saved : "";

    setenv("PATH", (dir.path_of("a") + ":" + dir.path_of("b")).c_str(), 1);
    std::string missing;
    // At this point scancel exists only as a folder in a, so the search as a whole fails and names
    // the command it lacks.
    EXPECT_FALSE(tav::cluster::find_slurm_commands(missing).has_value());
    EXPECT_EQ(missing, "scancel");

    program("b/scancel", 0755);
    const auto found = tav::cluster::find_slurm_commands(missing);
    // PATH is put back before the first ASSERT, which would leave the function and let the changed
    // value reach later tests.
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(found.has_value());
    // The string still held "scancel" from the failed search, so success has to clear it.
    EXPECT_EQ(missing, "");
    EXPECT_EQ(found->sbatch, dir.path_of("a/sbatch"));
    // The squeue in a has mode 0644 and is passed over for the one in b.
    EXPECT_EQ(found->squeue, dir.path_of("b/squeue"));
    EXPECT_EQ(found->scancel, dir.path_of("b/scancel"));
    EXPECT_EQ(found->sacct, dir.path_of("b/sacct"));
}

// The whole list is compared, so order matters as well as content. Three task lines with a
// throttle of 2 give --array=1-3%2, and 90 seconds give --time=1:30. The user's own --array stays
// in the list, ahead of the one made from the task lines. With no output set, the output goes to
// /dev/null.
TEST(SlurmRequest, TheUsersOptionsComeFirstAndTheArrayCarriesTheThrottle) {
    tav::cluster::ArrayRequest request;
    request.task_lines = {"/bin/true", "/bin/true", "/bin/false"};
    request.throttle = 2;
    request.time_limit_seconds = 90;
    request.extra_options = {"--partition=gpu", "--array=1-99"};
    request.work_dir = "/data";
    request.job_name = "TAV-3";
    const std::vector<std::string> expected = {
        "--partition=gpu", "--array=1-99",       "--parsable",    "--array=1-3%2",
        "--time=1:30",     "--output=/dev/null", "--chdir=/data", "--job-name=TAV-3"};
    EXPECT_EQ(tav::cluster::sbatch_arguments(request), expected);
}

// ---------------------------------------------------------------- on the real cluster

class OnTheCluster : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can use
    // commands without checking it again.
    void SetUp() override {
        TAV_NEED_SLURM();
        std::string missing;
        auto found = tav::cluster::find_slurm_commands(missing);
        ASSERT_TRUE(found.has_value()) << missing;
        commands = *found;
    }
    tav::cluster::SlurmCommands commands;
};

TEST_F(OnTheCluster, TheFollowerReportsEveryTaskOnceAndQueriesLessOftenWhileNothingEnds) {
    tav::cluster::ArrayRequest request;
    // One task that succeeds, one that fails and one that outlasts the others by far, so that
    // there is a stretch in which nothing ends.
    request.task_lines = {"/bin/sh -c 'exit 0'", "/bin/sh -c 'exit 5'", "sleep 8"};
    request.job_name = "TAV-follow";
    const tav::cluster::Submission submission = tav::cluster::submit(commands, request);
    ASSERT_FALSE(submission.job_id.empty()) << submission.message;

    // The interval can go from 0.5 to 1.0 and then to 2.0 seconds, where the upper limit holds it.
    tav::cluster::ArrayFollower::Timing timing;
    timing.min_interval = 0.5;
    timing.max_interval = 2.0;
    timing.growth = 2.0;
    tav::cluster::ArrayFollower follower(commands, submission.job_id, 3, timing);
    // Counters and not flags, so that a task reported twice shows up as 2.
    std::map<int, int> started, ended;
    std::map<int, TaskState> ends;
    QObject::connect(&follower, &tav::cluster::ArrayFollower::task_started,
                     [&](const TaskState& t) { ++started[t.task]; });
    // The interval that led to the query which saw the sleeper end.
    double interval_at_sleepers_end = 0;
    QObject::connect(&follower, &tav::cluster::ArrayFollower::task_ended, [&](const TaskState& t) {
        ++ended[t.task];
        ends[t.task] = t;
        // Read inside the handler, while the interval is still the one in force when the end was
        // seen.
        if (t.task == 3) interval_at_sleepers_end = follower.interval();
    });
    QEventLoop loop;
    QString failure;
    QObject::connect(&follower, &tav::cluster::ArrayFollower::all_ended, &loop, &QEventLoop::quit);
    // Keeps the message before leaving the loop, so that the check after the loop can tell a
    // failed follower from a finished one.
    QObject::connect(&follower, &tav::cluster::ArrayFollower::failed, [&](const QString& m) {
        failure = m;
        loop.quit();
    });
    QTimer guard;  // against a hang only
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Five minutes. If this timer ends the loop, the check of the ended count fails and the test
    // does not hang.
    guard.start(300000);
    QElapsedTimer clock;
    clock.start();
    // Started only once every handler is connected, so no report can be missed.
    follower.start();
    loop.exec();
    const double elapsed = clock.elapsed() / 1000.0;

    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_EQ(follower.ended_count(), 3);
    for (int task = 1; task <= 3; ++task) {
        EXPECT_EQ(ended[task], 1) << task;
        // No start at all is accepted too, since a short task can run and finish between two
        // queries. A missing entry reads as 0.
        EXPECT_LE(started[task], 1) << task;
    }
    EXPECT_TRUE(ends[1].succeeded());
    EXPECT_EQ(ends[2].exit_status, 5);
    EXPECT_TRUE(ends[3].succeeded());
    // One second less than the sleep, as Slurm's times are whole seconds.
    EXPECT_GE(ends[3].start.secsTo(ends[3].end), 7);
    // Waiting for the sleeper (8 s, while growing to the most takes 1.5 s) the interval has
    // grown to its most; how many queries that makes depends on the machine's load.
    EXPECT_EQ(interval_at_sleepers_end, timing.max_interval)
        << follower.queries() << " queries in " << elapsed << " s";
    EXPECT_GE(follower.queries(), 2);
    // A follower that kept to the shortest interval would come close to this bound: over 10 s it
    // would be 10 / 0.5 = 20 queries. Staying below it shows that the waits grew.
    EXPECT_LT(follower.queries(), elapsed / timing.min_interval);
}

TEST_F(OnTheCluster, EachTasksOutputLandsInItsOwnFileWhateverTheFolderIsCalled) {
    // The folder's name holds what Slurm would otherwise replace.
    tav_test::TempDir dir;
    // %a and %j stand for the task number and the job name or number in a Slurm file pattern, so
    // unescaped they would lead the output to another folder.
    const std::string folder = dir.path_of("runs 50%a%j%%");
    std::filesystem::create_directories(folder);
    // Six is the width of the task number in the file name: task 1 writes 000001.out.
    const std::optional<std::string> pattern = tav::cluster::task_file_pattern(folder, 6, ".out");
    ASSERT_TRUE(pattern.has_value());
    tav::cluster::ArrayRequest request;
    // The second task writes to both output streams. Only one file pattern is set, so both lines
    // must arrive in the same file.
    request.task_lines = {"echo one", "/bin/sh -c 'echo two; echo three >&2'"};
    request.output = *pattern;
    const tav::cluster::Submission submission = tav::cluster::submit(commands, request);
    ASSERT_FALSE(submission.job_id.empty()) << submission.message;
    tav::cluster::ArrayFollower::Timing timing;
    timing.min_interval = 0.5;
    tav::cluster::ArrayFollower follower(commands, submission.job_id, 2, timing);
    QEventLoop loop;
    QObject::connect(&follower, &tav::cluster::ArrayFollower::all_ended, &loop, &QEventLoop::quit);
    QObject::connect(&follower, &tav::cluster::ArrayFollower::failed, &loop, &QEventLoop::quit);
    QTimer guard;  // against a hang only
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(300000);
    follower.start();
    loop.exec();

    // Checked before the files are read, as a loop left through failed or the timer may have left
    // output unfinished.
    ASSERT_EQ(follower.ended_count(), 2);
    EXPECT_EQ(tav_test::read_bytes(folder + "/000001.out"), "one\n");
    EXPECT_EQ(tav_test::read_bytes(folder + "/000002.out"), "two\nthree\n");
    // Exactly two entries: nothing besides the two tasks' files was written into the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              2);
    // A backslash would turn every replacement off: such a folder is not given to Slurm.
    EXPECT_FALSE(tav::cluster::task_file_pattern(dir.path_of("a\\b"), 6, ".out").has_value());
}

TEST_F(OnTheCluster, TasksThatVanishFromTheQueueEndUnknownInsteadOfBeingAwaitedForever) {
    // A task cancelled on its own while others wait with it leaves no record in the
    // controller at all.
    tav::cluster::ArrayRequest request;
    request.task_lines = {"sleep 300", "/bin/true", "/bin/true"};
    // With one task at a time, the long sleep keeps tasks 2 and 3 waiting, which is the state the
    // cancel needs.
    request.throttle = 1;
    const tav::cluster::Submission submission = tav::cluster::submit(commands, request);
    ASSERT_FALSE(submission.job_id.empty()) << submission.message;
    tav::cluster::ArrayFollower::Timing timing;
    timing.min_interval = 0.5;
    tav::cluster::ArrayFollower follower(commands, submission.job_id, 3, timing);
    std::vector<TaskState> ends;
    std::string cancelled;
    QObject::connect(
        &follower, &tav::cluster::ArrayFollower::task_started, [&](const TaskState& t) {
            // The cancel has to happen while task 1 runs and the others wait, so the start of any
            // other task is ignored.
            if (t.task != 1) return;
            // Task 2 is cancelled alone first and the rest of the array afterwards. Because of the
            // && the printed status is 0 only if both commands succeeded.
            cancelled = tav_test::slurm_output("scancel " + submission.job_id + "_2 && scancel " +
                                               submission.job_id + "; echo $?");
        });
    QObject::connect(&follower, &tav::cluster::ArrayFollower::task_ended,
                     [&](const TaskState& t) { ends.push_back(t); });
    QEventLoop loop;
    QObject::connect(&follower, &tav::cluster::ArrayFollower::all_ended, &loop, &QEventLoop::quit);
    QTimer guard;  // against a hang only
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(300000);
    follower.start();
    loop.exec();

    // Tells a cancel that did not work from a follower that misread its result.
    EXPECT_EQ(cancelled, "0\n");
    ASSERT_EQ(follower.ended_count(), 3);
    std::map<int, std::string> states;
    // Keyed by task number, because the order in which the ends are reported is not part of the
    // test.
    for (const TaskState& t : ends) states[t.task] = t.state;
    EXPECT_EQ(states[1], "CANCELLED");
    // Task 2 left no record, so its end is reported without a known state. Tasks 1 and 3 went with
    // the whole array and still show as cancelled.
    EXPECT_EQ(states[2], "UNKNOWN");
    EXPECT_EQ(states[3], "CANCELLED");
    // An unknown end must not be taken for a success either.
    for (const TaskState& t : ends) EXPECT_FALSE(t.succeeded());
}

}  // namespace

int main(int argc, char** argv) {
    // The event loops and timers in the tests need an application object that exists before them
    // and outlives them, which is why the test has its own main.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
