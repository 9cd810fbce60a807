// The child watcher with real child processes: exit statuses and signals, run times, the
// count of running programs, the wait for fewer than N with stop, no zombie left behind,
// and other children of the program left alone.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/run/child_watcher.h"
#include "helpers/faults.h"

extern char** environ;

namespace tav {
namespace {

pid_t start_shell(const std::string& script) {
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    return pid;
}

// True while pid is a child of ours that nobody has reaped (running or a zombie).
bool unreaped(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Ends {
    std::vector<ChildEnd> list;
    void attach(ChildWatcher& watcher) {
        QObject::connect(&watcher, &ChildWatcher::ended,
                         [this](const ChildEnd& e) { list.push_back(e); });
    }
    const ChildEnd* of(pid_t pid) const {
        for (const ChildEnd& e : list)
            if (e.pid == pid) return &e;
        return nullptr;
    }
};

TEST(ChildWatcher, GivesExitStatusOrSignalAndRunTime) {
    struct Case {
        const char* script;
        std::optional<int> exit_status;
        int signal;
        double at_least;
    };
    const Case cases[] = {
        {"exit 0", 0, 0, 0},
        {"exit 3", 3, 0, 0},
        {"exit 255", 255, 0, 0},
        {"kill -TERM $$", std::nullopt, SIGTERM, 0},
        {"kill -KILL $$", std::nullopt, SIGKILL, 0},
        // The run time counts from watch(), a little after the start: under load the
        // shell may already have slept part of its time by then.
        {"sleep 0.5; exit 7", 7, 0, 0.3},
    };
    ChildWatcher watcher;
    Ends ends;
    ends.attach(watcher);
    std::vector<pid_t> pids;
    for (const Case& c : cases) {
        pids.push_back(start_shell(c.script));
        watcher.watch(pids.back());
    }
    EXPECT_TRUE(watcher.wait_until_fewer(1, nullptr, ChildWatcher::process_events_waiting));
    EXPECT_EQ(watcher.running(), 0);
    ASSERT_EQ(ends.list.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ChildEnd* end = ends.of(pids[i]);
        ASSERT_NE(end, nullptr) << cases[i].script;
        EXPECT_TRUE(end->known);
        EXPECT_EQ(end->exit_status, cases[i].exit_status) << cases[i].script;
        EXPECT_EQ(end->signal, cases[i].signal) << cases[i].script;
        EXPECT_GE(end->runtime, cases[i].at_least) << cases[i].script;
        EXPECT_LT(end->runtime, 30.0);
        EXPECT_FALSE(unreaped(pids[i])) << "left as a zombie: " << cases[i].script;
    }
}

TEST(ChildWatcher, WaitsUntilFewerThanTheLimitRun) {
    ChildWatcher watcher;
    Ends ends;
    ends.attach(watcher);
    const pid_t quick = start_shell("sleep 0.2");
    const pid_t slow = start_shell("sleep 0.6");
    watcher.watch(quick);
    watcher.watch(slow);
    EXPECT_EQ(watcher.running(), 2);
    auto ids = watcher.running_ids();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<pid_t>{std::min(quick, slow), std::max(quick, slow)}));

    EXPECT_TRUE(watcher.wait_until_fewer(2, nullptr, ChildWatcher::process_events_waiting));
    ASSERT_EQ(ends.list.size(), 1u);  // one ended, the other still runs
    EXPECT_EQ(ends.list[0].pid, quick);
    EXPECT_EQ(watcher.running(), 1);
    EXPECT_TRUE(unreaped(slow));

    // The same without processing events (the wait watches the wake-up pipe itself).
    EXPECT_TRUE(watcher.wait_until_fewer(1, nullptr, {}));
    EXPECT_EQ(watcher.running(), 0);
    EXPECT_FALSE(unreaped(slow));
}

TEST(ChildWatcher, StopEndsTheWaitAndLeavesTheProgramRunning) {
    ChildWatcher watcher;
    const pid_t pid = start_shell("exec sleep 30");
    watcher.watch(pid);
    bool stop = false;
    QTimer::singleShot(100, [&] { stop = true; });  // as a menu command during the wait
    EXPECT_FALSE(watcher.wait_until_fewer(
        1, [&] { return stop; }, ChildWatcher::process_events_waiting));
    EXPECT_EQ(watcher.running(), 1);
    EXPECT_EQ(kill(pid, 0), 0) << "the stop must not end the program";
    kill(pid, SIGKILL);
    EXPECT_TRUE(watcher.wait_until_fewer(1, nullptr, ChildWatcher::process_events_waiting));
    EXPECT_FALSE(unreaped(pid));
}

TEST(ChildWatcher, WaitingForALongProgramTakesNoProcessor) {
    ChildWatcher watcher;
    watcher.watch(start_shell("sleep 1"));
    const double before = cpu_seconds();
    EXPECT_TRUE(watcher.wait_until_fewer(
        1, [] { return false; }, ChildWatcher::process_events_waiting));
    // A busy loop would burn most of the second.
    EXPECT_LT(cpu_seconds() - before, 0.2);
}

TEST(ChildWatcher, EndsReachTheEventLoopWithoutAWait) {
    ChildWatcher watcher;
    Ends ends;
    ends.attach(watcher);
    const pid_t pid = start_shell("exit 4");
    watcher.watch(pid);
    bool timed_out = false;
    QTimer::singleShot(10000, [&] { timed_out = true; });  // wakes a wait that nothing ends
    while (ends.list.empty() && !timed_out)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_EQ(ends.list.size(), 1u);
    EXPECT_EQ(ends.list[0].exit_status, 4);
}

TEST(ChildWatcher, LeavesOtherChildrenToTheirOwner) {
    const pid_t foreign = start_shell("exit 9");
    // Let it end before ours, so the system offers it first.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(foreign), &info, WEXITED | WNOWAIT), 0);
    ChildWatcher watcher;
    const pid_t ours = start_shell("exit 0");
    watcher.watch(ours);
    EXPECT_TRUE(watcher.wait_until_fewer(1, nullptr, ChildWatcher::process_events_waiting));
    EXPECT_FALSE(unreaped(ours));
    ASSERT_TRUE(unreaped(foreign));
    int status = 0;
    ASSERT_EQ(waitpid(foreign, &status, 0), foreign);
    EXPECT_EQ(WEXITSTATUS(status), 9);
}

TEST(ChildWatcher, AProgramSeenEndedBeforeItIsWatchedIsReportedOnceWatched) {
    // The engine starts a program and the host watches it a moment later: a look in between
    // takes the wake-up of its end and leaves it, as it is no one's yet.
    ChildWatcher watcher;
    Ends ends;
    ends.attach(watcher);
    const pid_t pid = start_shell("exit 6");
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    watcher.collect();
    EXPECT_TRUE(ends.list.empty());
    ASSERT_TRUE(unreaped(pid));
    watcher.watch(pid);
    watcher.collect();
    ASSERT_EQ(ends.list.size(), 1u);
    EXPECT_EQ(ends.list[0].exit_status, 6);
    EXPECT_EQ(watcher.running(), 0);
    EXPECT_FALSE(unreaped(pid));
}

TEST(ChildWatcher, LooksAfterEachStartReportEveryEndAndALaterWaitStillWakes) {
    // As a launch loop does: a look after each start, no events processed in between; then
    // a wait for a program that ends while it waits, with the event loop and without.
    const std::function<void()> waits[] = {ChildWatcher::process_events_waiting, {}};
    for (const auto& wait_for_events : waits) {
        SCOPED_TRACE(wait_for_events ? "event loop" : "no events");
        ChildWatcher watcher;
        Ends ends;
        ends.attach(watcher);
        std::vector<pid_t> pids;
        for (int i = 0; i < 40; ++i) {
            pids.push_back(start_shell("exit " + std::to_string(i % 7)));
            watcher.watch(pids.back());
            watcher.collect();
        }
        pids.push_back(start_shell("sleep 0.3; exit 7"));
        watcher.watch(pids.back());
        bool gave_up = false;
        QTimer guard;  // a lost wake-up would hang the wait
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] { gave_up = true; });
        guard.start(20000);
        EXPECT_TRUE(watcher.wait_until_fewer(
            1, [&] { return gave_up; }, wait_for_events));
        EXPECT_FALSE(gave_up) << "the end did not wake the wait";
        ASSERT_EQ(ends.list.size(), pids.size());
        for (std::size_t i = 0; i < pids.size(); ++i) {
            const ChildEnd* end = ends.of(pids[i]);
            ASSERT_NE(end, nullptr);
            EXPECT_EQ(end->exit_status, i + 1 < pids.size() ? static_cast<int>(i % 7) : 7);
            EXPECT_FALSE(unreaped(pids[i]));
        }
    }
}

TEST(ChildWatcher, ProgramsOfAWatcherGoneAreStillReaped) {
    pid_t pid;
    {
        ChildWatcher watcher;
        pid = start_shell("sleep 0.2");
        watcher.watch(pid);
    }
    ChildWatcher other;  // only its own count matters to it
    const pid_t later = start_shell("sleep 0.5");
    other.watch(later);
    EXPECT_TRUE(other.wait_until_fewer(1, nullptr, ChildWatcher::process_events_waiting));
    EXPECT_FALSE(unreaped(pid));
}

TEST(ChildWatcher, ReleasedProgramsAreNoLongerCountedButStillReaped) {
    ChildWatcher watcher;
    Ends ends;
    ends.attach(watcher);
    const pid_t pid = start_shell("sleep 0.2");
    watcher.watch(pid);
    EXPECT_EQ(watcher.release_all(), std::vector<pid_t>{pid});
    EXPECT_EQ(watcher.running(), 0);
    ChildWatcher other;
    other.watch(start_shell("sleep 0.4"));
    EXPECT_TRUE(other.wait_until_fewer(1, nullptr, ChildWatcher::process_events_waiting));
    EXPECT_TRUE(ends.list.empty());
    EXPECT_FALSE(unreaped(pid));
}

// Processes of group pgid that still run (zombies waiting for their new parent do not).
int live_members(pid_t pgid) {
    int live = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long parent = 0, group = 0;
        rest >> state >> parent >> group;
        if (group == pgid && state != 'Z' && state != 'X') ++live;
    }
    return live;
}

// True once pid ignores signal_number (its SigIgn mask says so).
bool ignores(pid_t pid, int signal_number) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("SigIgn:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1;
    return false;
}

pid_t start_group_leader(const std::string& script) {
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ),
              0);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// At its time limit a program's group is asked to end; what ignores the request is killed
// after the grace, and the wait for all lasts until nothing of the group is left.
TEST(ChildWatcher, ATimeLimitEndsTheWholeGroupAndTheGraceKillsWhatStays) {
    struct Case {
        const char* script;
        int signal;  // that ended the leader
    };
    const Case cases[] = {
        {"sleep 30 & wait", SIGTERM},
        {"trap '' TERM; sleep 30", SIGKILL},  // the group ignores SIGTERM
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ChildWatcher watcher;
        Ends ends;
        ends.attach(watcher);
        const pid_t pid = start_group_leader(c.script);
        // Under load the shell may not have reached its trap when the time limit comes.
        if (c.signal == SIGKILL) {
            QElapsedTimer waited;
            waited.start();
            while (!ignores(pid, SIGTERM) && waited.elapsed() < 20000)
                QThread::yieldCurrentThread();
            ASSERT_TRUE(ignores(pid, SIGTERM));
        }
        watcher.watch(pid, std::nullopt, 0.3);
        EXPECT_TRUE(watcher.wait_until_all_ended(nullptr, ChildWatcher::process_events_waiting));
        ASSERT_NE(ends.of(pid), nullptr);
        EXPECT_TRUE(ends.of(pid)->timed_out);
        EXPECT_EQ(ends.of(pid)->signal, c.signal);
        EXPECT_GE(ends.of(pid)->runtime, 0.3);
        EXPECT_EQ(live_members(pid), 0) << "nothing of the group is left";
        EXPECT_EQ(watcher.groups_ending(), 0);
    }
}

TEST(ChildWatcher, ProgramsWithinTheirTimeLimitEndAsUsual) {
    ChildWatcher watcher;
    Ends ends;
    ends.attach(watcher);
    const pid_t pid = start_group_leader("exit 3");
    watcher.watch(pid, std::nullopt, 30);
    EXPECT_TRUE(watcher.wait_until_all_ended(nullptr, {}));  // without events as well
    ASSERT_NE(ends.of(pid), nullptr);
    EXPECT_FALSE(ends.of(pid)->timed_out);
    EXPECT_EQ(ends.of(pid)->exit_status, 3);
}

// The host calls pass the fault seam: a reap that fails reports the program with its end
// unknown, so nothing waits for it in vain.
TEST(ChildWatcher, AFailedReapIsAnUnknownEndAndNeverAHang) {
    ChildWatcher watcher;
    Ends ends;
    ends.attach(watcher);
    const pid_t pid = start_shell("exit 0");
    {
        tav_test::FailingPoints failing{platform::FaultPoint::Child};
        watcher.watch(pid);
        EXPECT_TRUE(watcher.wait_until_fewer(1, nullptr, {}));
        EXPECT_GT(tav_test::seen(platform::FaultPoint::Child), 0);
    }
    ASSERT_NE(ends.of(pid), nullptr);
    EXPECT_FALSE(ends.of(pid)->known);
    EXPECT_EQ(watcher.running(), 0);
    waitpid(pid, nullptr, 0);  // ours to reap now
}

}  // namespace
}  // namespace tav

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
