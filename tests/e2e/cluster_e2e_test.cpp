// Runs on a Slurm cluster end to end through the built program (TAV N) against the real
// single-node cluster of the test command: every task runs exactly the dry run's arguments,
// its end reaches TAV.LOG, failing and timed-out tasks, a refused submission, a missing
// Slurm, and a data set switched back to this computer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/runlog/log_reader.h"
#include "app/store/dataset.h"
#include "helpers/program.h"
#include "helpers/slurm.h"
#include "helpers/support.h"

namespace fs = std::filesystem;

namespace {

using tav::runlog::LaunchResult;
using tav::runlog::LogRun;
using tav_test::Outcome;

std::string cp(const std::string& utf8) { return platform::cp932(utf8); }

// A single-node cluster of a test's own, for a test that stops its controller: started in
// folder, its daemons not children of the test (which waits for its children), and stopped
// again with whatever it still runs.
class OwnCluster {
public:
    explicit OwnCluster(std::string folder) : folder_(std::move(folder)) {
        up_ = script("start") == 0;
        conf_ = folder_ + "/slurm.conf";
    }
    ~OwnCluster() {
        // The tasks of a stopped controller end only once it is back.
        if (up_ && !controller_running()) start_controller();
        script("stop");
    }
    bool up() const { return up_; }
    const std::string& conf() const { return conf_; }
    void stop_controller() {
        const std::string text = tav_test::read_bytes(folder_ + "/slurmctld.pid");
        if (!text.empty()) kill(std::stoi(text), SIGTERM);
        tav_test::eventually([&] { return !controller_running(); }, 60);
    }
    // Starts the controller again with the state it saved; true once it answers.
    bool start_controller() {
        daemons([&] {
            return std::system(("PATH=$PATH:/usr/sbin slurmctld -f '" + conf_ + "'").c_str());
        });
        return tav_test::eventually(
            [&] {
                return std::system(("SLURM_CONF='" + conf_ + "' squeue >/dev/null 2>&1").c_str()) ==
                       0;
            },
            120);
    }

private:
    bool controller_running() const {
        const std::string text = tav_test::read_bytes(folder_ + "/slurmctld.pid");
        return !text.empty() && kill(std::stoi(text), 0) == 0;
    }
    template <class Start>
    static int daemons(Start start) {
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        const int status = start();
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        return status;
    }
    int script(const std::string& action) {
        return daemons([&] {
            return std::system(("PATH=$PATH:/usr/sbin bash '" TAV_SLURM_CLUSTER_SCRIPT "' " +
                                action + " '" + folder_ + "' >/dev/null 2>&1")
                                   .c_str());
        });
    }
    std::string folder_, conf_;
    bool up_ = false;
};

class ClusterRunTest : public ::testing::Test, protected tav_test::ProgramFolder {
protected:
    void SetUp() override {
        // A hang shows as a failure; the timed-out task needs Slurm's minute and its check.
        time_limit_seconds = 400;
        probe_log = at("probe.log");
        setenv("PROBE_LOG", probe_log.c_str(), 1);
    }
    void store(const tav::DataSetRecord& record) {
        write_records({record});
        write_ini(std::string(tav_test::kCurrentMarkers) +
                  "[option]\r\nmax_datanum1=1\r\nflag_not_bep1=1\r\n");
    }
    static tav::DataSetRecord on_slurm(tav::DataSetRecord record, const std::string& options = "") {
        record.run_on = tav::kRunOnSlurm;
        tav::set_field_text(record.slurm_options, options);
        return record;
    }
    // Data set 1 over jobs/NAME files for the probe ("SLEEP_MS STATUS SIGNAL").
    tav::DataSetRecord probe_set(const std::map<std::string, std::string>& jobs) {
        for (const auto& [name, job] : jobs) dir.file("jobs/" + name, job + "\n");
        tav::DataSetRecord r = record(1);
        tav::set_field_text(r.program, TAV_PROBE_PATH);
        tav::set_field_text(r.target_group, at("jobs") + "/*.job");
        r.wait_type = 2;
        return r;
    }
    std::vector<LogRun> log_runs() const { return tav::runlog::read_runs(at("TAV.LOG")); }
    std::map<std::string, tav::runlog::LaunchLine> by_file(const LogRun& run) const {
        std::map<std::string, tav::runlog::LaunchLine> lines;
        for (const auto& row : run.rows)
            lines[fs::path(row.launch.file.toStdString()).filename()] = row.launch;
        return lines;
    }
    static bool mentions(const Outcome& o, const std::string& text) {
        return o.messages.find(text) != std::string::npos;
    }
    std::string probe_log;
};

TEST_F(ClusterRunTest, EachTaskRunsExactlyTheDryRunsArgumentsOnHostileNames) {
    TAV_NEED_SLURM();
    const std::vector<std::string> names = {"plain.txt",    "with blank.txt", "quote\"d.txt",
                                            "-dash.txt",    "写真 一.txt",    "it's.txt",
                                            "tab\there.txt"};
    for (const std::string& name : names) dir.file("in/" + name, "x");
    tav::DataSetRecord local = recorder_set(1, cp(at("in") + "/*.txt"));
    tav::set_field_text(local.cmd_before, cp("-x \"a b\" \"\" \"say \"\"hi\"\"\" $HOME `id`"));
    tav::set_field_text(local.cmd_after, cp("end;  "));
    local.use_linked = 1;
    local.linked_position = 3;
    tav::set_field_text(local.linked_name, "*/*.bak");

    store(local);
    ASSERT_EQ(run({"1"}).status, 0);
    std::vector<std::vector<std::string>> here = launches();
    fs::remove(log);

    store(on_slurm(local));
    const Outcome dry = run({"--dry-run", "1"});
    EXPECT_TRUE(mentions(dry, "実行先: Slurm クラスタ")) << dry.messages;
    const Outcome o = run({"1"});
    ASSERT_EQ(o.status, 0) << o.messages;
    std::vector<std::vector<std::string>> there = launches();
    ASSERT_EQ(there.size(), names.size());
    std::sort(here.begin(), here.end());
    std::sort(there.begin(), there.end());
    EXPECT_EQ(there, here);
    EXPECT_TRUE(mentions(o, "起動 7、起動失敗 0、正常終了 7、異常終了 0、実行中 0")) << o.messages;

    const auto runs = log_runs();
    ASSERT_EQ(runs.size(), 2u);  // newest first: the run on Slurm
    EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::Done);
    ASSERT_EQ(runs[0].rows.size(), names.size());
    std::set<int> tasks;
    for (const auto& row : runs[0].rows) {
        const auto& line = row.launch;
        ASSERT_TRUE(line.array_task.has_value()) << row.text;
        EXPECT_EQ(line.seq, *line.array_task);
        tasks.insert(*line.array_task);
        EXPECT_GT(line.pid, 0);
        EXPECT_NE(row.text.find(std::to_string(line.pid) + "_" + std::to_string(line.seq) + "\t"),
                  std::string::npos)
            << row.text;
        EXPECT_EQ(tav::runlog::result_of(line), LaunchResult::ExitZero) << row.text;
        EXPECT_TRUE(line.runtime.has_value());
    }
    EXPECT_EQ(tasks.size(), names.size());
    // The local run's lines are those of processes.
    for (const auto& row : runs[1].rows) EXPECT_FALSE(row.launch.array_task.has_value());
}

TEST_F(ClusterRunTest, AThousandFilesAllRunAndAllReachTheLog) {
    TAV_NEED_SLURM();
    for (int i = 0; i < 1000; ++i) dir.file("many/f" + std::to_string(i) + ".dat", "");
    store(on_slurm(recorder_set(1, at("many") + "/*.dat")));
    const Outcome o = run({"1"});
    ASSERT_EQ(o.status, 0) << o.messages;
    EXPECT_EQ(launches().size(), 1000u);
    EXPECT_TRUE(mentions(o, "起動 1000、起動失敗 0、正常終了 1000、異常終了 0、実行中 0"))
        << o.messages;
    const auto runs = log_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::Done);
    ASSERT_EQ(runs[0].rows.size(), 1000u);
    std::set<std::string> files;
    for (const auto& row : runs[0].rows) {
        EXPECT_EQ(tav::runlog::result_of(row.launch), LaunchResult::ExitZero) << row.text;
        files.insert(row.launch.file.toStdString());
    }
    EXPECT_EQ(files.size(), 1000u);
}

TEST_F(ClusterRunTest, StatusesSignalsAndTimeLimitsOfTasksReachTheLog) {
    TAV_NEED_SLURM();
    // Slurm counts time limits in minutes: the sleeper outlives one.
    tav::DataSetRecord r = on_slurm(probe_set({{"ok.job", "0 0 0"},
                                               {"four.job", "0 4 0"},
                                               {"killed.job", "0 0 9"},
                                               {"slow.job", "200000 0 0"}}));
    r.time_limit = 60;
    r.no_error_check = 1;
    store(r);
    const Outcome o = run({"1"});
    EXPECT_EQ(o.status, 0) << o.messages;
    EXPECT_TRUE(mentions(o, "起動 4、起動失敗 0、正常終了 1、異常終了 3、実行中 0")) << o.messages;
    const auto runs = log_runs();
    ASSERT_EQ(runs.size(), 1u);
    auto lines = by_file(runs[0]);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines["ok.job"].exit_status, 0);
    EXPECT_EQ(lines["four.job"].exit_status, 4);
    EXPECT_EQ(lines["killed.job"].signal, 9);
    EXPECT_FALSE(lines["killed.job"].exit_status.has_value());
    // Ended by Slurm at its time limit.
    EXPECT_EQ(tav::runlog::result_of(lines["slow.job"]), LaunchResult::TimedOut);
    EXPECT_NE(lines["slow.job"].signal.value_or(0), 0);
    ASSERT_TRUE(lines["slow.job"].runtime.has_value());
    EXPECT_GE(*lines["slow.job"].runtime, 60.0);
}

TEST_F(ClusterRunTest, TheErrorCheckCancelsTheRestOfTheArrayWhenATaskFails) {
    TAV_NEED_SLURM();
    tav::DataSetRecord r = on_slurm(probe_set(
        {{"fails.job", "0 3 0"}, {"long1.job", "300000 0 0"}, {"long2.job", "300000 0 0"}}));
    r.no_error_check = 0;
    store(r);
    const Outcome o = run({"1"});
    EXPECT_EQ(o.status, 1) << o.messages;
    EXPECT_TRUE(mentions(o, "実行に失敗しました。")) << o.messages;
    const auto runs = log_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::Failed);
    auto lines = by_file(runs[0]);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines["fails.job"].exit_status, 3);
    // The others were cancelled (still being ended, or ended), not left running.
    const std::string job = std::to_string(lines["fails.job"].pid);
    const std::string states =
        tav_test::slurm_output("squeue -h -r -t all -j " + job + " -O 'State:20 '");
    EXPECT_EQ(states.find("RUNNING"), std::string::npos) << states;
    EXPECT_EQ(states.find("PENDING"), std::string::npos) << states;
    EXPECT_EQ(states.find("COMPLETED"), std::string::npos) << states;
}

TEST_F(ClusterRunTest, AResumeSubmitsOnlyWhatDidNotSucceed) {
    TAV_NEED_SLURM();
    tav::DataSetRecord r =
        on_slurm(probe_set({{"ok1.job", "0 0 0"}, {"ok2.job", "0 0 0"}, {"bad.job", "0 4 0"}}));
    r.no_error_check = 1;
    store(r);
    ASSERT_EQ(run({"1"}).status, 0);
    fs::remove(probe_log);
    const Outcome o = run({"--resume", "1"});
    EXPECT_EQ(o.status, 0) << o.messages;
    // One probe ran: the one that failed.
    const std::string probes = tav_test::read_bytes(probe_log);
    EXPECT_EQ(std::count(probes.begin(), probes.end(), '\n'), 2) << probes;  // its start and end
    const auto runs = log_runs();
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[0].rows.size(), 1u);
    EXPECT_EQ(fs::path(runs[0].rows[0].launch.file.toStdString()).filename(), "bad.job");
    EXPECT_EQ(runs[0].rows[0].launch.exit_status, 4);
    EXPECT_TRUE(mentions(o, "スキップ 2")) << o.messages;
}

TEST_F(ClusterRunTest, KeptOutputGoesIntoTheRunsFolderUnderTheLocalNamesCutAtItsBound) {
    TAV_NEED_SLURM();
    // Both streams of each task; the big one writes past the bound of 1 KiB.
    dir.file("out.sh",
             "#!/bin/sh\necho \"out $1\"; echo \"err $1\" >&2\n"
             "case $1 in *big*) head -c 5000 /dev/zero | tr '\\0' x ;; esac\n");
    fs::permissions(at("out.sh"), fs::perms::owner_all);
    for (const char* name : {"a.in", "big.in", "c.in"}) dir.file(std::string("files/") + name, "");
    for (const uint8_t keep : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(int(keep));
        fs::remove_all(at("TAV.OUT"));
        fs::remove(at("TAV.LOG"));
        tav::DataSetRecord r = on_slurm(record(1));
        tav::set_field_text(r.program, at("out.sh"));
        tav::set_field_text(r.target_group, at("files") + "/*.in");
        r.wait_type = 2;
        r.keep_output = keep;
        write_records({r});
        write_ini(std::string(tav_test::kCurrentMarkers) +
                  "[option]\r\nmax_datanum1=1\r\nflag_not_bep1=1\r\nout_limit_kb1=1\r\n");
        const Outcome o = run({"1"});
        ASSERT_EQ(o.status, 0) << o.messages;
        const auto runs = log_runs();
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(runs[0].rows.size(), 3u);
        if (keep == 0) {
            for (const auto& row : runs[0].rows)
                EXPECT_TRUE(row.launch.output.isEmpty()) << row.text;
            EXPECT_FALSE(fs::exists(at("TAV.OUT")));
            continue;
        }
        std::set<fs::path> folders;
        for (const auto& row : runs[0].rows) {
            const auto& line = row.launch;
            const std::string relative = line.output.toStdString();
            char name[32];
            std::snprintf(name, sizeof name, "%06d.out", line.seq);
            ASSERT_EQ(relative.rfind("TAV.OUT/", 0), 0u) << row.text;
            EXPECT_EQ(fs::path(relative).filename().string(), std::string(name)) << row.text;
            folders.insert(fs::path(relative).parent_path());
            const std::string file = line.file.toStdString();
            const std::string text = tav_test::read_bytes(at(relative));
            const std::string streams = "out " + file + "\nerr " + file + "\n";
            if (file.find("big") == std::string::npos) {
                EXPECT_EQ(text, streams);
                continue;
            }
            // Cut at the bound once TAV saw the task end, the dropped bytes said in one line.
            const std::size_t written = streams.size() + 5000;
            ASSERT_GT(text.size(), 1024u);
            EXPECT_EQ(text.substr(0, streams.size()), streams);
            EXPECT_EQ(text.substr(1024), "\n[TAV: " + std::to_string(written - 1024) +
                                             " bytes past the limit of 1024 bytes were dropped]\n");
        }
        EXPECT_EQ(folders.size(), 1u);  // one folder for the run
    }
}

// The error check cancels the array: tasks that ran keep their files and name them, a task
// that never ran has neither.
TEST_F(ClusterRunTest, ATaskCancelledBeforeItRanHasNoKeptFile) {
    TAV_NEED_SLURM();
    // Two at once: b fails, c takes its place beside a, d waits until it is cancelled.
    tav::DataSetRecord r = on_slurm(probe_set({{"a.job", "300000 0 0"},
                                               {"b.job", "1000 3 0"},
                                               {"c.job", "300000 0 0"},
                                               {"d.job", "0 0 0"}}));
    r.max_running = 2;
    r.no_error_check = 0;
    r.keep_output = 1;
    store(r);
    const Outcome o = run({"1"});
    EXPECT_EQ(o.status, 1) << o.messages;
    const auto runs = log_runs();
    ASSERT_EQ(runs.size(), 1u);
    auto lines = by_file(runs[0]);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines["b.job"].exit_status, 3);
    // b ran; d never could (c comes before it); whether c got b's place before the cancel
    // is Slurm's timing. A line that names a file names the task's own, which is there.
    const std::string failed = lines["b.job"].output.toStdString();
    ASSERT_EQ(failed.rfind("TAV.OUT/", 0), 0u) << failed;
    const fs::path folder = fs::path(at(failed)).parent_path();
    EXPECT_TRUE(fs::is_regular_file(folder / "000002.out"));
    EXPECT_TRUE(lines["d.job"].output.isEmpty()) << lines["d.job"].output.toStdString();
    for (auto& [name, line] : lines) {
        if (line.output.isEmpty()) continue;
        char file[32];
        std::snprintf(file, sizeof file, "%06d.out", line.seq);
        EXPECT_EQ(at(line.output.toStdString()), (folder / file).string()) << name;
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << name;
    }
}

// A signal to TAV N ends the run as it ends a local one: the log, the summary, TAV ending by
// the signal. The jobs go on after SIGTERM, as local programs do; a Ctrl-C, which reaches a
// local run's programs, cancels them.
TEST_F(ClusterRunTest, ASignalEndsTheRunAsLocallyAndTheJobsGoOnUnlessItIsACtrlC) {
    TAV_NEED_SLURM();
    struct Case {
        int signal;
        bool jobs_go_on;
    };
    for (const Case c : {Case{SIGTERM, true}, Case{SIGINT, false}}) {
        SCOPED_TRACE(c.signal);
        fs::remove_all(at("jobs"));
        fs::remove(probe_log);
        fs::remove(at("TAV.LOG"));
        store(on_slurm(probe_set(
            {{"quick.job", "0 0 0"}, {"long1.job", "300000 0 0"}, {"long2.job", "300000 0 0"}})));
        const pid_t tav = start({"1"});
        // The long tasks run and TAV has logged the quick one's end.
        ASSERT_TRUE(tav_test::eventually(
            [&] {
                const std::string probes = tav_test::read_bytes(probe_log);
                if (std::count(probes.begin(), probes.end(), '\n') < 4) return false;
                std::istringstream log(tav_test::read_bytes(at("TAV.LOG")));
                for (std::string line; std::getline(log, line);)
                    if (line.find("quick.job") != std::string::npos &&
                        line.find("\tok\t") != std::string::npos)
                        return true;
                return false;
            },
            300));
        kill(tav, c.signal);
        const Outcome o = finish(tav);
        EXPECT_FALSE(o.exited) << o.messages;
        EXPECT_EQ(o.status, -c.signal) << o.messages;
        EXPECT_TRUE(mentions(o, "起動 3、起動失敗 0、正常終了 1、異常終了 0、実行中 2"))
            << o.messages;
        const auto runs = log_runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::Stopped);
        auto lines = by_file(runs[0]);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(tav::runlog::result_of(lines["quick.job"]), LaunchResult::ExitZero);
        EXPECT_EQ(tav::runlog::result_of(lines["long1.job"]), LaunchResult::Unknown);
        EXPECT_EQ(tav::runlog::result_of(lines["long2.job"]), LaunchResult::Unknown);
        const std::string text = tav_test::read_bytes(at("TAV.LOG"));
        EXPECT_NE(text.find("# end\tstopped\t3\t0\t1\t0\t2\n"), std::string::npos) << text;

        const std::string job = std::to_string(lines["quick.job"].pid);
        const std::string states =
            tav_test::slurm_output("squeue -h -r -t all -j " + job + " -O 'State:20 '");
        tav_test::slurm_output("scancel " + job);
        if (c.jobs_go_on) {
            std::istringstream in(states);
            int running = 0;
            for (std::string state; in >> state;) running += state == "RUNNING";
            EXPECT_EQ(running, 2) << states;
        } else {
            EXPECT_EQ(states.find("RUNNING"), std::string::npos) << states;
            EXPECT_EQ(states.find("PENDING"), std::string::npos) << states;
        }
    }
}

// Whether a child of parent runs the command name (as /proc names it).
bool has_child(pid_t parent, const std::string& name) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // The process may be gone meanwhile: then nothing is read.
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // "pid (comm) state ppid ..."; comm may hold blanks, so it is read up to the last ')'.
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent &&
            stat.substr(open + 1, close - open - 1) == name)
            return true;
    }
    return false;
}

// The controller goes away while the tasks run. Back within slurm_down_s1 seconds, the run
// goes on to its end; away for longer, the run fails with Slurm's own words instead of
// hanging (the tasks keep their lines without an end, the jobs are not cancelled); and a
// submission while it is away fails with sbatch's.
TEST_F(ClusterRunTest, AControllerThatIsAwayIsWaitedForWithinItsBoundAndFailsTheRunBeyondIt) {
    TAV_NEED_SLURM();
    OwnCluster cluster(at("cluster"));
    ASSERT_TRUE(cluster.up());
    setenv("SLURM_CONF", cluster.conf().c_str(), 1);
    auto settings = [&](const std::string& bound) {
        write_ini(std::string(tav_test::kCurrentMarkers) +
                  "[option]\r\nmax_datanum1=1\r\nflag_not_bep1=1\r\n" + bound);
    };
    auto started_both = [&] {
        return tav_test::eventually(
            [&] {
                const std::string probes = tav_test::read_bytes(probe_log);
                return std::count(probes.begin(), probes.end(), '\n') >= 2;
            },
            300);
    };

    // Away while TAV asks, back within the default bound (the tasks outlast the stop).
    write_records({on_slurm(probe_set({{"a.job", "10000 0 0"}, {"b.job", "10000 0 0"}}))});
    settings("");
    pid_t tav = start({"1"});
    ASSERT_TRUE(started_both());
    cluster.stop_controller();
    EXPECT_TRUE(tav_test::eventually([&] { return has_child(tav, "squeue"); }, 120));
    ASSERT_TRUE(cluster.start_controller());
    Outcome o = finish(tav);
    EXPECT_EQ(o.status, 0) << o.messages;
    EXPECT_TRUE(mentions(o, "起動 2、起動失敗 0、正常終了 2、異常終了 0、実行中 0")) << o.messages;
    auto runs = log_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::Done);

    // Away for longer than the bound.
    fs::remove_all(at("jobs"));
    fs::remove(probe_log);
    write_records(
        {on_slurm(probe_set({{"long1.job", "300000 0 0"}, {"long2.job", "300000 0 0"}}))});
    settings("slurm_down_s1=1\r\n");
    tav = start({"1"});
    ASSERT_TRUE(started_both());
    cluster.stop_controller();
    o = finish(tav);
    EXPECT_EQ(o.status, 1) << o.messages;
    EXPECT_TRUE(mentions(o, "Slurm が 1 秒以上応答しないため")) << o.messages;
    EXPECT_TRUE(mentions(o, "Unable to contact slurm controller")) << o.messages;  // squeue's
    EXPECT_TRUE(mentions(o, "起動 2、起動失敗 0、正常終了 0、異常終了 0、実行中 2")) << o.messages;
    runs = log_runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::Failed);
    ASSERT_EQ(runs[0].rows.size(), 2u);
    for (const auto& row : runs[0].rows)
        EXPECT_EQ(tav::runlog::result_of(row.launch), LaunchResult::Unknown) << row.text;
    EXPECT_NE(tav_test::read_bytes(at("TAV.LOG")).find("# slurm\tSlurm が 1 秒以上"),
              std::string::npos);

    // Still away at the next submission.
    fs::remove(probe_log);
    const Outcome refused = run({"1"});
    EXPECT_EQ(refused.status, 1) << refused.messages;
    EXPECT_TRUE(mentions(refused, "Unable to contact slurm controller")) << refused.messages;
    EXPECT_FALSE(fs::exists(probe_log));
    runs = log_runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::Failed);
    EXPECT_TRUE(runs[0].rows.empty());
}

TEST_F(ClusterRunTest, ARefusedSubmissionFailsAtOnceWithSlurmsOwnMessage) {
    TAV_NEED_SLURM();
    store(on_slurm(recorder_set(1, at("in") + "/*.txt"), "--partition=no_such_partition"));
    dir.file("in/a.txt", "x");
    const Outcome o = run({"1"});
    EXPECT_EQ(o.status, 1) << o.messages;
    EXPECT_TRUE(mentions(o, "nvalid partition")) << o.messages;  // sbatch's own words
    EXPECT_TRUE(launches().empty());
    const auto runs = log_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::Failed);
    EXPECT_TRUE(runs[0].rows.empty());
    const std::string text = tav_test::read_bytes(at("TAV.LOG"));
    EXPECT_NE(text.find("# slurm\t"), std::string::npos) << text;
    EXPECT_NE(text.find("nvalid partition"), std::string::npos) << text;
    EXPECT_NE(text.find("# end\tfailed\t0\t0\t0\t0\t0"), std::string::npos) << text;
}

TEST_F(ClusterRunTest, WithoutSlurmOnThePathTheRunFailsAndLocalRunsAreUnaffected) {
    dir.file("in/a.txt", "x");
    const char* saved = std::getenv("PATH");
    const std::string path = saved != nullptr ? saved : "";
    setenv("PATH", at("nothing").c_str(), 1);
    store(on_slurm(recorder_set(1, at("in") + "/*.txt")));
    const Outcome o = run({"1"});
    // Switched back, the same data set runs here as before, its options ignored.
    tav::DataSetRecord back = on_slurm(recorder_set(1, at("in") + "/*.txt"), "--partition=x");
    back.run_on = tav::kRunOnThisComputer;
    store(back);
    const Outcome local = run({"1"});
    setenv("PATH", path.c_str(), 1);

    EXPECT_EQ(o.status, 1) << o.messages;
    EXPECT_TRUE(mentions(o, "Slurm のコマンドが見つかりません（PATH）: sbatch, squeue, scancel"))
        << o.messages;
    EXPECT_EQ(local.status, 0) << local.messages;
    ASSERT_EQ(launches().size(), 1u);
    const auto runs = log_runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].outcome, tav::runlog::Outcome::Failed);
    EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::Done);
    ASSERT_EQ(runs[0].rows.size(), 1u);
    EXPECT_FALSE(runs[0].rows[0].launch.array_task.has_value());
    EXPECT_NE(tav_test::read_bytes(at("TAV.LOG")).find("# slurm\t"), std::string::npos);
}

}  // namespace
