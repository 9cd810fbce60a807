// Bounded runs end to end through the built program (TAV N): at most N programs at once as
// the programs themselves measure it, exit statuses and signals in TAV.LOG, the error check
// by status, the summary on standard error, the log switched off or unwritable, and a run
// that finds no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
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

// One input file for the probe; prepare writes its numbers as a single line, so {"c.job", 400, 1,
// 0} becomes jobs/c.job with "400 1 0". A signal of 0 means the program ends by itself with
// status, otherwise that signal is expected to end it.
struct Job {
    // Must end in .job, or the target group *.job does not pick the file up.
    std::string name;
    int sleep_ms;
    int status;
    int signal;
};

class BoundedRunTest : public ::testing::Test, protected tav_test::ProgramFolder {
protected:
    // The path goes into the environment before run starts TAV, because the probes learn it only
    // by inheriting PROBE_LOG; concurrency reads the same file back.
    void SetUp() override {
        probe_log = at("probe.log");
        setenv("PROBE_LOG", probe_log.c_str(), 1);
    }
    // Makes jobs/NAME files for the probe and data set 1 over them.
    void prepare(const std::vector<Job>& jobs, int limit, bool error_check,
                 const std::string& options = "") {
        // Files are only added here, never removed, so a test that calls prepare in a loop has to
        // clear jobs/ itself.
        for (const Job& j : jobs)
            dir.file("jobs/" + j.name, std::to_string(j.sleep_ms) + " " + std::to_string(j.status) +
                                           " " + std::to_string(j.signal) + "\n");
        tav::DataSetRecord r = record(1);
        tav::set_field_text(r.program, TAV_PROBE_PATH);
        tav::set_field_text(r.target_group, at("jobs") + "/*.job");
        r.wait_type = 2;
        // The record stores the switch the other way round: 1 turns the check of exit statuses
        // off.
        r.no_error_check = error_check ? 0 : 1;
        // A limit of 0 means an unbounded run, which neither checks statuses nor waits for its
        // last programs.
        r.max_running = static_cast<int16_t>(limit);
        write_records({r});
        // The options come last so that they land in the [option] section; each one needs its own
        // \r\n.
        write_ini(std::string(tav_test::kCurrentMarkers) +
                  "[option]\r\nmax_datanum1=1\r\nflag_not_bep1=1\r\n" + options);
    }
    // The most probes that ran at the same time, and how many started.
    std::pair<int, int> concurrency() const {
        // Each line of the probe log holds a word, a time in nanoseconds and a process id. Starts
        // count +1 and ends -1, and the highest running sum in time order is the result. The
        // probes append independently, so the order of the lines proves nothing and the times are
        // sorted.
        std::istringstream in(tav_test::read_bytes(probe_log));
        std::vector<std::pair<long long, int>> events;
        std::string what;
        long long ns;
        int pid;
        int starts = 0;
        while (in >> what >> ns >> pid) {
            events.emplace_back(ns, what == "start" ? 1 : -1);
            starts += what == "start";
        }
        // Pairs compare by time, then by the second value, and -1 sorts before 1. A start at 10,
        // an end at 20 and another start at 20 therefore give a peak of 1, not 2.
        std::sort(events.begin(), events.end());  // an end before a start at the same time
        int running = 0, most = 0;
        // The addition happens inside the call, so running is already updated when it is compared
        // with most.
        for (const auto& e : events) most = std::max(most, running += e.second);
        return {most, starts};
    }
    std::vector<tav::runlog::LogRun> log_runs() const {
        return tav::runlog::read_runs(at("TAV.LOG"));
    }
    static bool mentions(const Outcome& o, const std::string& text) {
        return o.messages.find(text) != std::string::npos;
    }

    std::string probe_log;
};

// Jobs that all succeed after the same sleep, named s0.job, s1.job and so on.
std::vector<Job> sleepers(int n, int ms) {
    std::vector<Job> jobs;
    for (int i = 0; i < n; ++i) jobs.push_back({"s" + std::to_string(i) + ".job", ms, 0, 0});
    return jobs;
}

TEST_F(BoundedRunTest, NeverMoreThanTheLimitAtOnce) {
    for (int limit : {1, 3}) {
        SCOPED_TRACE(limit);
        // Both limits share one folder. A probe log left from limit 1 would make the second pass
        // count 14 starts, and an old TAV.LOG would add a second run to the one expected.
        fs::remove_all(at("jobs"));
        fs::remove(probe_log);
        fs::remove(at("TAV.LOG"));
        // Seven jobs are more than either limit, and 150 ms is meant to be long enough for
        // programs started together to overlap; without an overlap the peak could not reach 3.
        prepare(sleepers(7, 150), limit, true);
        const Outcome o = run({"1"});
        EXPECT_EQ(o.status, 0) << o.messages;
        const auto [most, starts] = concurrency();
        EXPECT_EQ(starts, 7);
        EXPECT_EQ(most, limit);  // reached, never passed
        const auto runs = log_runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::Done);
        EXPECT_EQ(runs[0].rows.size(), 7u);
        // The run waits for its last programs: every line has its end.
        for (const auto& row : runs[0].rows) {
            ASSERT_TRUE(row.launch.runtime.has_value());
            // The runtime is in seconds, so a sleep of 150 ms gives at least 0.15.
            EXPECT_GE(*row.launch.runtime, 0.15);
            EXPECT_EQ(row.launch.exit_status, 0);
        }
        // The summary reads: started 7, failed starts 0, normal ends 7, abnormal ends 0, still
        // running 0.
        EXPECT_TRUE(mentions(o, "起動 7、起動失敗 0、正常終了 7、異常終了 0、実行中 0"))
            << o.messages;
    }
}

// The last programs of a bounded run are judged too: one that fails while the others end
// fails the run, whichever place among the last launches it has.
TEST_F(BoundedRunTest, AFailureAmongTheLastProgramsFailsTheRun) {
    // The failing job must be the last in the list, because the checks below take it from
    // jobs.back().
    struct Case {
        int limit;
        std::vector<Job> jobs;
    };
    // In the first two cases there are fewer jobs than places, so no launch ever has to wait for
    // an earlier program and the failure can only be noticed while the run waits at its end. In
    // the third, d.job is killed by signal 9 after 400 ms, when the others are long over.
    const std::vector<Case> cases = {
        {4, {{"a.job", 300, 7, 0}}},
        {4, {{"a.job", 50, 0, 0}, {"b.job", 0, 0, 0}, {"c.job", 400, 1, 0}}},
        {2, {{"a.job", 0, 0, 0}, {"b.job", 0, 0, 0}, {"c.job", 50, 0, 0}, {"d.job", 400, 0, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jobs.size());
        fs::remove_all(at("jobs"));
        fs::remove(at("TAV.LOG"));
        prepare(c.jobs, c.limit, true);
        const Outcome o = run({"1"});
        EXPECT_EQ(o.status, 1) << o.messages;
        EXPECT_TRUE(mentions(o, "実行に失敗しました。")) << o.messages;
        EXPECT_TRUE(mentions(o, "異常終了 1、実行中 0")) << o.messages;
        const auto runs = log_runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::Failed);
        ASSERT_EQ(runs[0].rows.size(), c.jobs.size());
        const Job& failing = c.jobs.back();
        // The row is looked up by file name, so the check does not depend on the order in which
        // the launches were logged.
        tav::runlog::LaunchLine last;
        for (const auto& row : runs[0].rows)
            if (fs::path(row.launch.file.toStdString()).filename() == failing.name)
                last = row.launch;
        // A program ended by a signal has no exit status, so only the one that applies is
        // compared.
        if (failing.signal != 0)
            EXPECT_EQ(last.signal, failing.signal);
        else
            EXPECT_EQ(last.exit_status, failing.status);
        EXPECT_TRUE(last.runtime.has_value());
    }
}

TEST_F(BoundedRunTest, StatusesAndSignalsReachTheLog) {
    // With the error check off, status 4 and signal 9 neither stop the run nor change TAV's own
    // status of 0, so all three programs get their line.
    prepare({{"a.job", 0, 0, 0}, {"b.job", 0, 4, 0}, {"c.job", 0, 0, 9}}, 1, false);
    const Outcome o = run({"1"});
    EXPECT_EQ(o.status, 0) << o.messages;
    const auto runs = log_runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].rows.size(), 3u);
    std::map<std::string, tav::runlog::LaunchLine> by_file;
    for (const auto& row : runs[0].rows)
        by_file[fs::path(row.launch.file.toStdString()).filename()] = row.launch;
    EXPECT_EQ(by_file["a.job"].exit_status, 0);
    EXPECT_EQ(by_file["b.job"].exit_status, 4);
    EXPECT_EQ(by_file["c.job"].signal, 9);
    // The signal is not turned into a made-up status: the field stays empty.
    EXPECT_FALSE(by_file["c.job"].exit_status.has_value());
    EXPECT_GT(by_file["a.job"].pid, 0);
    EXPECT_EQ(by_file["a.job"].data_set, 1);
    EXPECT_NE(by_file["a.job"].command.indexOf("a.job"), -1);
    // The two abnormal ends are b.job with status 4 and c.job with signal 9.
    EXPECT_TRUE(mentions(o, "起動 3、起動失敗 0、正常終了 1、異常終了 2、実行中 0")) << o.messages;
}

TEST_F(BoundedRunTest, ErrorCheckEndsTheRunAtABadStatus) {
    // A limit of 1 makes the result exact: b.job has to end before c.job could start, so its
    // status 3 is known in time and c.job and d.job are never launched.
    prepare({{"a.job", 0, 0, 0}, {"b.job", 0, 3, 0}, {"c.job", 0, 0, 0}, {"d.job", 0, 0, 0}}, 1,
            true);
    const Outcome o = run({"1"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(mentions(o, "実行に失敗しました。")) << o.messages;
    EXPECT_EQ(concurrency().second, 2);  // nothing after the failed program
    const auto runs = log_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::Failed);
    ASSERT_EQ(runs[0].rows.size(), 2u);
    // Rows are in launch order, so index 1 is b.job, the last program launched.
    EXPECT_EQ(runs[0].rows[1].launch.exit_status, 3);
}

TEST_F(BoundedRunTest, WithoutALimitTheRunIsAsBeforeAndLateProgramsAreLogged) {
    // The sleep of b.job has to outlast TAV by a clear margin; if it ended first, its line could
    // get an end and the checks on rows[1] would fail.
    prepare({{"a.job", 0, 5, 0}, {"b.job", 1500, 0, 0}}, 0, true);
    const Outcome o = run({"1"});
    EXPECT_EQ(o.status, 0) << o.messages;  // no status check without a limit
    EXPECT_EQ(concurrency().second, 2);
    const auto runs = log_runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].rows.size(), 2u);
    // TAV ended while b still ran: its line has no end.
    EXPECT_EQ(tav::runlog::result_of(runs[0].rows[1].launch), LaunchResult::Unknown);
    EXPECT_FALSE(runs[0].rows[1].launch.runtime.has_value());
}

TEST_F(BoundedRunTest, LogSwitchedOffWritesNothing) {
    // The switch affects TAV.LOG alone: the probe still runs and the summary still goes to
    // standard error.
    prepare({{"a.job", 0, 0, 0}}, 1, true, "flag_not_log1=1\r\n");
    const Outcome o = run({"1"});
    EXPECT_EQ(o.status, 0) << o.messages;
    EXPECT_EQ(concurrency().second, 1);
    EXPECT_FALSE(fs::exists(at("TAV.LOG")));
    EXPECT_TRUE(mentions(o, "起動 1、起動失敗 0、正常終了 1")) << o.messages;
}

TEST_F(BoundedRunTest, TheLogSizeOfTheSettingsRotatesThroughFiveOlderFiles) {
    // 16 KiB a file: 300 launch lines of about 450 bytes fill more than six files.
    std::vector<Job> jobs = sleepers(300, 0);
    // The long prefix makes each log line long, while a name such as the prefix plus s299.job
    // stays at 158 bytes, within the usual limit of 255 for a file name.
    for (Job& job : jobs) job.name = std::string(150, 'n') + job.name;
    prepare(jobs, 8, true, "log_kb1=16\r\n");
    const Outcome o = run({"1"});
    EXPECT_EQ(o.status, 0) << o.messages;
    // 300 lines of 450 bytes are about 135000 bytes, or more than eight files of 16384. The
    // current file and five older ones are kept, and the rest has been dropped, which is why .6
    // must not exist.
    for (const char* name : {"TAV.LOG", "TAV.LOG.1", "TAV.LOG.5"}) {
        ASSERT_TRUE(fs::exists(at(name))) << name;
        EXPECT_LT(fs::file_size(at(name)), 16u * 1024u) << name;
    }
    EXPECT_FALSE(fs::exists(at("TAV.LOG.6")));
    EXPECT_TRUE(tav_test::read_bytes(at("TAV.INI")).find("log_kb1=16") != std::string::npos);
}

TEST_F(BoundedRunTest, AnUnwritableLogIsReportedOnceAndTheRunGoesOn) {
    // A folder of that name cannot be opened for writing even by root, whereas removed write
    // permission would not stop a test run as root.
    fs::create_directory(at("TAV.LOG"));
    prepare({{"a.job", 0, 0, 0}, {"b.job", 0, 0, 0}, {"c.job", 0, 0, 0}}, 1, true);
    const Outcome o = run({"1"});
    EXPECT_EQ(o.status, 0) << o.messages;
    EXPECT_EQ(concurrency().second, 3);
    const std::string message = "実行ログに書き込めません";
    // The second search starts one byte after the first hit, so it finds only a repeated message;
    // three launches must not give three reports.
    const std::size_t first = o.messages.find(message);
    ASSERT_NE(first, std::string::npos) << o.messages;
    EXPECT_EQ(o.messages.find(message, first + 1), std::string::npos) << o.messages;
}

TEST_F(BoundedRunTest, ARunThatFindsNoFileSaysSo) {
    // Without jobs prepare writes no file and so makes no jobs folder. It is created by hand
    // below, so that the run meets an empty folder and not a missing one.
    prepare({}, 2, true);
    fs::create_directories(at("jobs"));
    const Outcome o = run({"1"});
    EXPECT_EQ(o.status, 0) << o.messages;
    EXPECT_TRUE(mentions(o, "対象ファイルが見つかりませんでした。")) << o.messages;
    const auto runs = log_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::NoFile);
}

}  // namespace
