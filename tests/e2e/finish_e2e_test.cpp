// Runs that finish, end to end through the built program (TAV N): a signal stops a run
// cleanly and TAV then ends by it; a time limit ends a program that hangs together with what
// it started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/runlog/log_reader.h"
#include "app/store/dataset.h"
#include "helpers/program.h"
#include "helpers/support.h"

namespace fs = std::filesystem;

namespace {

using tav::runlog::LaunchResult;
using tav_test::Outcome;

class FinishTest : public ::testing::Test, protected tav_test::ProgramFolder {
protected:
    void SetUp() override {
        probe_log = at("probe.log");
        setenv("PROBE_LOG", probe_log.c_str(), 1);
        time_limit_seconds = 120;  // a hang shows as a failure
    }
    void write_settings(const std::string& options = "") {
        write_ini(std::string(tav_test::kCurrentMarkers) +
                  "[option]\r\nmax_datanum1=1\r\nflag_not_bep1=1\r\n" + options);
    }
    // Data set 1: the probe over jobs/*.job, each "SLEEP_MS STATUS SIGNAL".
    void probe_jobs(const std::vector<int>& sleep_ms, int limit) {
        for (std::size_t i = 0; i < sleep_ms.size(); ++i)
            dir.file("jobs/j" + std::to_string(i) + ".job", std::to_string(sleep_ms[i]) + " 0 0\n");
        tav::DataSetRecord r = record(1);
        tav::set_field_text(r.program, TAV_PROBE_PATH);
        tav::set_field_text(r.target_group, at("jobs") + "/*.job");
        r.wait_type = 2;
        r.max_running = static_cast<int16_t>(limit);
        write_records({r});
        write_settings();
    }
    int probe_starts() const {
        std::istringstream in(tav_test::read_bytes(probe_log));
        std::string what, rest;
        int starts = 0;
        while (in >> what && std::getline(in, rest)) starts += what == "start";
        return starts;
    }
    // TAV N started, not waited for.
    pid_t start_tav(const std::string& number) {
        const std::string program = at("TAV"), err = at("stderr.txt");
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            alarm(120);
            execl(program.c_str(), program.c_str(), number.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    // Waits for TAV and then for every program it started (they come to us as their
    // sub-reaper); gives TAV's outcome.
    Outcome finish(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        while (waitpid(-1, nullptr, 0) > 0) {
        }
        Outcome o;
        o.exited = WIFEXITED(status);
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        o.messages = tav_test::read_bytes(at("stderr.txt"));
        return o;
    }
    // Polls for a condition the programs make true, with a guard against a hang.
    template <class Condition>
    static bool eventually(Condition condition) {
        for (int i = 0; i < 30000; ++i) {
            if (condition()) return true;
            timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
        return false;
    }

    std::string probe_log;
};

TEST_F(FinishTest, ASignalStopsABoundedRunAndTAVEndsByIt) {
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        fs::remove_all(at("jobs"));
        fs::remove(probe_log);
        fs::remove(at("TAV.LOG"));
        // Two run at once and long enough to run at the signal; the others must never start.
        probe_jobs({1500, 1500, 1500, 1500, 1500}, 2);
        const pid_t tav = start_tav("1");
        ASSERT_TRUE(eventually([&] { return probe_starts() >= 2; }));
        // TAV waits for room (the limit is 2).
        kill(tav, number);
        const Outcome o = finish(tav);
        EXPECT_FALSE(o.exited) << o.messages;
        EXPECT_EQ(o.status, -number) << o.messages;
        EXPECT_EQ(probe_starts(), 2) << "no launch after the signal";
        EXPECT_NE(o.messages.find("起動 2、起動失敗 0、正常終了 0、異常終了 0、実行中 2"),
                  std::string::npos)
            << o.messages;
        const auto runs = tav::runlog::read_runs(at("TAV.LOG"));
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::Stopped);
        ASSERT_EQ(runs[0].rows.size(), 2u) << "every started program has its line";
        for (const auto& row : runs[0].rows)
            EXPECT_EQ(tav::runlog::result_of(row.launch), LaunchResult::Unknown);
        const std::string text = tav_test::read_bytes(at("TAV.LOG"));
        EXPECT_NE(text.find("# end\tstopped\t2\t0\t0\t0\t2\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\trunning\t"), std::string::npos) << text;
    }
}

// A program that sleeps for ever, and a shell script whose child sleeps: with a time limit
// of 1 s both are ended (the child with its script), with and without a limit on the
// number at once.
TEST_F(FinishTest, ATimeLimitEndsAProgramAndWhatItStarted) {
    dir.file("hang.sh", "#!/bin/sh\nexec sleep 60\n");
    dir.file("parent.sh", "#!/bin/sh\n(sleep 60; echo survived > \"$1.survived\") &\nwait\n");
    fs::permissions(at("hang.sh"), fs::perms::owner_all);
    fs::permissions(at("parent.sh"), fs::perms::owner_all);
    struct Case {
        const char* script;
        int limit;
        bool error_check;
    };
    const Case cases[] = {{"hang.sh", 0, true},
                          {"parent.sh", 0, false},
                          {"parent.sh", 2, true},
                          {"hang.sh", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + std::to_string(c.limit));
        fs::remove_all(at("files"));
        fs::remove(at("TAV.LOG"));
        dir.file("files/a.in", "");
        dir.file("files/b.in", "");
        tav::DataSetRecord r = record(1);
        tav::set_field_text(r.program, at(c.script));
        tav::set_field_text(r.target_group, at("files") + "/*.in");
        r.wait_type = 2;
        r.max_running = static_cast<int16_t>(c.limit);
        r.time_limit = 1;
        r.no_error_check = c.error_check ? 0 : 1;
        write_records({r});
        write_settings();
        const Outcome o = run({"1"});  // waits for every program TAV started, and theirs
        EXPECT_EQ(o.status, c.error_check ? 1 : 0) << o.messages;
        EXPECT_FALSE(fs::exists(at("files/a.in.survived"))) << "the script's child was ended";
        EXPECT_FALSE(fs::exists(at("files/b.in.survived")));
        const auto runs = tav::runlog::read_runs(at("TAV.LOG"));
        ASSERT_EQ(runs.size(), 1u);
        // With the error check, the run ends at the first program ended at its limit.
        ASSERT_GE(runs[0].rows.size(), 1u);
        if (!c.error_check) {
            EXPECT_EQ(runs[0].rows.size(), 2u);
        }
        for (const auto& row : runs[0].rows) {
            EXPECT_EQ(tav::runlog::result_of(row.launch), LaunchResult::TimedOut);
            ASSERT_TRUE(row.launch.runtime.has_value());
            EXPECT_GE(*row.launch.runtime, 1.0);
            EXPECT_LT(*row.launch.runtime, 1.0 + 5.0 + 20.0) << "ended at its limit, not its end";
        }
        EXPECT_NE(tav_test::read_bytes(at("TAV.LOG")).find("\ttimeout\t"), std::string::npos);
        EXPECT_NE(o.messages.find("異常終了 " + std::to_string(runs[0].rows.size())),
                  std::string::npos)
            << o.messages;
    }
}

}  // namespace
