// Runs that finish, end to end through the built program (TAV N): a signal stops a run
// cleanly and TAV then ends by it; a time limit ends a program that hangs together with what
// it started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Drives the built TAV as a separate process inside a test folder and judges each run by what it
// leaves: exit status or signal, messages, the runs parsed from TAV.LOG, and files written by the
// launched programs. Each test writes programs, target files, a data set record and settings
// before it starts TAV. KeptOutputTest builds on FinishTest and so shares its set-up and settings
// writer. The looping tests reuse one folder, so they delete TAV.LOG and other leftovers before
// each pass; otherwise counts from an earlier pass would mix in.
class FinishTest : public ::testing::Test, protected tav_test::ProgramFolder {
protected:
    void SetUp() override {
        // The path goes into the environment before TAV starts, because the probe is launched by
        // TAV and not by the test, and probe_starts() reads the same file afterwards.
        probe_log = at("probe.log");
        setenv("PROBE_LOG", probe_log.c_str(), 1);
        time_limit_seconds = 120;  // a hang shows as a failure
    }
    // The options land straight after the [option] lines, so they must be complete key=value lines
    // ending in \r\n, such as "out_limit_kb1=2\r\n".
    void write_settings(const std::string& options = "") {
        write_ini(std::string(tav_test::kCurrentMarkers) +
                  "[option]\r\nmax_datanum1=1\r\nflag_not_bep1=1\r\n" + options);
    }
    // Data set 1: the probe over jobs/*.job, each "SLEEP_MS STATUS SIGNAL".
    void probe_jobs(const std::vector<int>& sleep_ms, int limit) {
        // One file per launch: a sleep of 1500 gives jobs/j0.job the line "1500 0 0", so that
        // probe sleeps 1.5 s, with status 0 and no signal.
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
    // Counts the lines whose first word is "start"; getline swallows the rest of each line so that
    // the next read begins at a new first word. A last line holding just the word, without even a
    // newline, is not counted yet, because getline then fails.
    int probe_starts() const {
        std::istringstream in(tav_test::read_bytes(probe_log));
        std::string what, rest;
        int starts = 0;
        while (in >> what && std::getline(in, rest)) starts += what == "start";
        return starts;
    }
    std::string probe_log;
};

TEST_F(FinishTest, ASignalStopsABoundedRunAndTAVEndsByIt) {
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        // Old start lines would satisfy the wait below before TAV had launched anything, and an
        // old TAV.LOG would make the number of runs 2.
        fs::remove_all(at("jobs"));
        fs::remove(probe_log);
        fs::remove(at("TAV.LOG"));
        // Two run at once and long enough to run at the signal; the others must never start.
        probe_jobs({1500, 1500, 1500, 1500, 1500}, 2);
        // start() hands back the process id while TAV is still working, which run() cannot do; the
        // signal has to arrive in the middle of the run.
        const pid_t tav = start({"1"});
        // Both places must be taken before the signal goes out, since the counts checked below
        // depend on exactly two launches.
        ASSERT_TRUE(tav_test::eventually([&] { return probe_starts() >= 2; }));
        // TAV waits for room (the limit is 2).
        kill(tav, number);
        const Outcome o = finish(tav);
        EXPECT_FALSE(o.exited) << o.messages;
        // A negative status stands for death by a signal: SIGINT is 2, so -2 is expected. An
        // ordinary exit, even with an error status, would not pass.
        EXPECT_EQ(o.status, -number) << o.messages;
        EXPECT_EQ(probe_starts(), 2) << "no launch after the signal";
        // The summary reads 2 started, 0 failed to start, 0 ended normally, 0 ended abnormally and
        // 2 running: TAV stops at once and does not wait for the sleeping probes.
        EXPECT_NE(o.messages.find("起動 2、起動失敗 0、正常終了 0、異常終了 0、実行中 2"),
                  std::string::npos)
            << o.messages;
        const auto runs = tav::runlog::read_runs(at("TAV.LOG"));
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].outcome, tav::runlog::Outcome::Stopped);
        ASSERT_EQ(runs[0].rows.size(), 2u) << "every started program has its line";
        // TAV ended before it saw these programs end, so the log can give no result for them.
        for (const auto& row : runs[0].rows)
            EXPECT_EQ(tav::runlog::result_of(row.launch), LaunchResult::Unknown);
        const std::string text = tav_test::read_bytes(at("TAV.LOG"));
        // The end line carries the same five counts as the message, in the same order and
        // separated by tabs.
        EXPECT_NE(text.find("# end\tstopped\t2\t0\t0\t0\t2\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\trunning\t"), std::string::npos) << text;
    }
}

// A program that sleeps for ever, and a shell script whose child sleeps: with a time limit
// of 1 s both are ended (the child with its script), with and without a limit on the
// number at once.
TEST_F(FinishTest, ATimeLimitEndsAProgramAndWhatItStarted) {
    // exec replaces the shell, so hang.sh is a single process. parent.sh instead waits for a
    // background subshell; if only the script were ended, that subshell would go on and write
    // files/a.in.survived after 60 s.
    dir.file("hang.sh", "#!/bin/sh\nexec sleep 60\n");
    dir.file("parent.sh", "#!/bin/sh\n(sleep 60; echo survived > \"$1.survived\") &\nwait\n");
    // TAV starts the scripts directly, so they need the execute bit.
    fs::permissions(at("hang.sh"), fs::perms::owner_all);
    fs::permissions(at("parent.sh"), fs::perms::owner_all);
    struct Case {
        const char* script;
        int limit;
        bool error_check;
    };
    // A limit of 0 sets no bound on the number at once. Both scripts run with and without the
    // error check, which decides whether a timeout fails the whole run.
    const Case cases[] = {{"hang.sh", 0, true},
                          {"parent.sh", 0, false},
                          {"parent.sh", 2, true},
                          {"hang.sh", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + std::to_string(c.limit));
        fs::remove_all(at("files"));
        fs::remove(at("TAV.LOG"));
        // The files may be empty, as only their names matter: two matches give two launches.
        dir.file("files/a.in", "");
        dir.file("files/b.in", "");
        tav::DataSetRecord r = record(1);
        tav::set_field_text(r.program, at(c.script));
        tav::set_field_text(r.target_group, at("files") + "/*.in");
        r.wait_type = 2;
        r.max_running = static_cast<int16_t>(c.limit);
        r.time_limit = 1;
        // The stored field is the inverse of the case's flag: 0 switches the error check on.
        r.no_error_check = c.error_check ? 0 : 1;
        write_records({r});
        write_settings();
        const Outcome o = run({"1"});  // waits for every program TAV started, and theirs
        // A timeout counts as an error, so the checked run ends with 1; without the check the run
        // ends with 0 although both programs timed out.
        EXPECT_EQ(o.status, c.error_check ? 1 : 0) << o.messages;
        // This check means something only because run() has waited for the children too: a
        // surviving child would have finished its sleep and written the file by now.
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
            // Must stop the test when the runtime is absent, because the next lines dereference
            // it.
            ASSERT_TRUE(row.launch.runtime.has_value());
            EXPECT_GE(*row.launch.runtime, 1.0);
            // The bound of 26 s leaves room for a slow machine yet stays far below the 60 s the
            // scripts would sleep by themselves.
            EXPECT_LT(*row.launch.runtime, 1.0 + 5.0 + 20.0) << "ended at its limit, not its end";
        }
        EXPECT_NE(tav_test::read_bytes(at("TAV.LOG")).find("\ttimeout\t"), std::string::npos);
        // Timed-out programs are counted as abnormal ends, so two rows must give "異常終了 2".
        EXPECT_NE(o.messages.find("異常終了 " + std::to_string(runs[0].rows.size())),
                  std::string::npos)
            << o.messages;
    }
}

// Adds a shell script as the program of data set 1 and reads back where TAV stored what it
// printed.
class KeptOutputTest : public FinishTest {
protected:
    // Data set 1 runs script once for each of the files, keeping its output.
    void script_set(const std::string& script, int files, const std::string& options = "",
                    uint8_t keep = 1) {
        dir.file("out.sh", "#!/bin/sh\n" + script);
        fs::permissions(at("out.sh"), fs::perms::owner_all);
        // Files left by an earlier call would add launches, and the tests compare the number of
        // log lines with files.
        fs::remove_all(at("files"));
        for (int i = 0; i < files; ++i) dir.file("files/f" + std::to_string(i) + ".in", "");
        tav::DataSetRecord r = record(1);
        tav::set_field_text(r.program, at("out.sh"));
        tav::set_field_text(r.target_group, at("files") + "/*.in");
        r.wait_type = 2;
        // One program at a time keeps the launches in sequence, so the kept outputs do not depend
        // on timing.
        r.max_running = 1;
        // Stored as given and not reduced to 0 or 1, so that a test can write an invalid value
        // such as 7.
        r.keep_output = keep;
        write_records({r});
        write_settings(options);
    }
    // Flattens the rows of every run in the log into one list. Tests that expect a fixed number of
    // lines therefore need a log with a single run in it.
    std::vector<tav::runlog::LaunchLine> launches() const {
        std::vector<tav::runlog::LaunchLine> lines;
        for (const auto& run : tav::runlog::read_runs(at("TAV.LOG")))
            for (const auto& row : run.rows) lines.push_back(row.launch);
        return lines;
    }
    // The search moves on by one character after a hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    static int count_of(const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

TEST_F(KeptOutputTest, BothStreamsInTheOrderWrittenInAFileOfItsOwn) {
    // The script alternates between its streams, so collecting them separately would give out1,
    // out2, err1, err2 and fail the comparison below.
    script_set("echo out1; echo err1 >&2; echo out2; echo err2 >&2\n", 2);
    const Outcome o = run({"1"});
    ASSERT_EQ(o.status, 0) << o.messages;
    EXPECT_EQ(o.messages.find("out1"), std::string::npos) << "not on TAV's own output";
    const auto lines = launches();
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> outputs;
    for (const auto& line : lines) {
        const std::string relative = line.output.toStdString();
        // rfind from position 0 can match only at the start, which makes this a prefix test. The
        // logged path is relative, hence at(relative) below.
        ASSERT_EQ(relative.rfind("TAV.OUT/", 0), 0u) << relative;
        EXPECT_EQ(tav_test::read_bytes(at(relative)), "out1\nerr1\nout2\nerr2\n");
        // The mask leaves just the permission bits for owner, group and others; the result must be
        // 0600, and 0700 for TAV.OUT itself.
        EXPECT_EQ(fs::status(at(relative)).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        outputs.push_back(relative);
    }
    // One folder for the run, one file per launch, named in launch order.
    EXPECT_EQ(fs::path(outputs[0]).parent_path(), fs::path(outputs[1]).parent_path());
    // The names are padded with zeros, so sorting them as text also sorts them by number, whatever
    // order the log lists them in.
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(fs::path(outputs[0]).filename(), "000001.out");
    EXPECT_EQ(fs::path(outputs[1]).filename(), "000002.out");
    EXPECT_EQ(fs::status(at("TAV.OUT")).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(KeptOutputTest, AFileIsCutAtItsBoundWithOneLineThatSaysHowMuchWasDropped) {
    struct Case {
        std::string options;
        uint64_t limit;
    };
    // The option counts in KiB, so 2 gives 2048 bytes. Text that is no number and 0 both fall back
    // to 1024 KiB.
    const Case cases[] = {
        {"", 1024 * 1024},
        {"out_limit_kb1=x\r\n", 1024 * 1024},  // no number: the default
        {"out_limit_kb1=0\r\n", 1024 * 1024},
        {"out_limit_kb1=2\r\n", 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        fs::remove_all(at("TAV.OUT"));
        fs::remove(at("TAV.LOG"));
        // 3 MiB in lines of 64 bytes, then a last word on standard error.
        script_set(
            "yes 012345678901234567890123456789012345678901234567890123456789012 | head -c "
            "3145728; echo tail >&2\n",
            1, c.options);
        const Outcome o = run({"1"});
        ASSERT_EQ(o.status, 0) << o.messages;
        const auto lines = launches();
        ASSERT_EQ(lines.size(), 1u);
        const std::string text = tav_test::read_bytes(at(lines[0].output.toStdString()));
        // 3145728 bytes are 49152 lines of 64 bytes, and "tail" with its newline adds 5.
        const uint64_t written = 3145728 + 5;
        // With a limit of 2048 the marker must report 3145733 - 2048 = 3143685 dropped bytes,
        // which includes the 5 from standard error.
        const std::string marker = "[TAV: " + std::to_string(written - c.limit) +
                                   " bytes past the limit of " + std::to_string(c.limit) +
                                   " bytes were dropped]\n";
        // substr throws when its start lies beyond the end of the text, so a short file has to
        // stop the test here.
        ASSERT_GT(text.size(), c.limit);
        EXPECT_EQ(text.substr(c.limit), marker);  // the limit falls on a line's end here
        EXPECT_EQ(text.substr(0, 64),
                  "012345678901234567890123456789012345678901234567890123456789012\n");
        // Both streams write past the limit, yet they share one file and so one marker.
        EXPECT_EQ(count_of(text, "[TAV:"), 1);
    }
}

// TAV.OUT keeps the newest runs up to its bound: older run folders go whole at a run's start.
TEST_F(KeptOutputTest, TheOldestRunsGoWholeBeyondTheBound) {
    struct Case {
        std::string options;
        uint64_t older_bytes;  // of each of the three older runs (sparse files)
        int older_left;
    };
    const Case cases[] = {
        {"", 40ull * 1024 * 1024, 2},                      // 120 MiB > 100 MiB: the oldest goes
        {"", 20ull * 1024 * 1024, 3},                      // 60 MiB: all stay
        {"out_total_mb1=50\r\n", 20ull * 1024 * 1024, 2},  // 60 MiB > 50 MiB
        {"out_total_mb1=-3\r\n", 20ull * 1024 * 1024, 3},  // not above 0: the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options + std::to_string(c.older_bytes));
        fs::remove_all(at("TAV.OUT"));
        fs::remove(at("TAV.LOG"));
        // Listed from oldest to newest by the stamp in the name; the check that the oldest goes
        // first relies on older[0].
        const std::vector<std::string> older = {"20000101-000000-1", "20000102-000000-1",
                                                "20000103-000000-1"};
        fs::create_directories(at("TAV.OUT"));
        // A TAV.OUT that others may write is turned down, as the test of unusable folders shows,
        // so the access is fixed here whatever the umask is.
        fs::permissions(at("TAV.OUT"), fs::perms::owner_all);
        for (const std::string& name : older) {
            fs::create_directories(at("TAV.OUT/" + name));
            dir.file("TAV.OUT/" + name + "/000001.out", "");
            // Growing an empty file sets its length without writing data. The expected removals
            // therefore hold only if TAV adds up file lengths, not occupied disk blocks.
            fs::resize_file(at("TAV.OUT/" + name + "/000001.out"), c.older_bytes);
        }
        script_set("echo hello\n", 1, c.options);
        const Outcome o = run({"1"});
        ASSERT_EQ(o.status, 0) << o.messages;
        int left = 0;
        for (const std::string& name : older) left += fs::exists(at("TAV.OUT/" + name));
        EXPECT_EQ(left, c.older_left);
        if (c.older_left < 3) {
            EXPECT_FALSE(fs::exists(at("TAV.OUT/" + older[0]))) << "the oldest goes first";
        }
        const auto lines = launches();
        ASSERT_EQ(lines.size(), 1u);
        // Clearing out older runs must not touch the output of the run that is just starting.
        EXPECT_EQ(tav_test::read_bytes(at(lines[0].output.toStdString())), "hello\n");
    }
}

// A TAV.OUT that cannot be used: the launches go on without their output, said once.
TEST_F(KeptOutputTest, AnUnusableFolderLetsTheRunGoOnAndSaysSoOnce) {
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a file", [&] { dir.file("TAV.OUT", "x"); }},
        {"a link",
         [&] {
             // The link leads to a real folder, so following it would succeed unnoticed; the check
             // at the end of the loop proves that nothing was written there.
             fs::create_directories(at("elsewhere"));
             fs::create_directory_symlink(at("elsewhere"), at("TAV.OUT"));
         }},
        {"a folder others may write",
         [&] {
             fs::create_directories(at("TAV.OUT"));
             fs::permissions(at("TAV.OUT"), fs::perms::all);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(at("TAV.OUT"));
        fs::remove_all(at("TAV.OUT"));
        fs::remove_all(at("elsewhere"));
        fs::remove(at("TAV.LOG"));
        c.make();
        // Three launches, so that a message given per launch would be counted three times and not
        // once.
        script_set("echo hidden\n", 3);
        const Outcome o = run({"1"});
        EXPECT_EQ(o.status, 0) << o.messages;
        EXPECT_EQ(count_of(o.messages, "プログラムの出力を残せません"), 1) << o.messages;
        const auto lines = launches();
        ASSERT_EQ(lines.size(), 3u);
        for (const auto& line : lines) EXPECT_TRUE(line.output.isEmpty());
        if (fs::exists(at("elsewhere"))) {
            EXPECT_TRUE(fs::is_empty(at("elsewhere")));
        }
    }
}

// Stored values out of range run as the editor shows them, and the run says so once.
TEST_F(KeptOutputTest, StoredValuesOutOfRangeRunAsReadAndAreNamed) {
    script_set("echo kept\n", 2, "", 7);
    // script_set() does not return its record, so the first record is copied back from TAV.DAT,
    // changed and written again. This keeps the program, the target and the keep value of 7.
    tav::DataSetRecord r{};
    {
        const std::string bytes = tav_test::read_bytes(at("TAV.DAT"));
        std::memcpy(&r, bytes.data(), sizeof r);
    }
    r.time_limit = -20;
    r.max_running = 5000;
    write_records({r});
    const Outcome o = run({"1"});
    EXPECT_EQ(o.status, 0) << o.messages;
    EXPECT_EQ(count_of(o.messages, "時間制限 -20 は範囲外のため、0 秒として実行しました。"), 1)
        << o.messages;
    EXPECT_EQ(
        count_of(o.messages, "同時に実行する数 5000 は範囲外のため、999 として実行しました。"), 1)
        << o.messages;
    EXPECT_EQ(count_of(o.messages, "値 7 は 0 でも 1 でもないため、残すとして実行しました。"), 1);
    const auto lines = launches();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(tav_test::read_bytes(at(line.output.toStdString())), "kept\n");
        // A time limit of -20 that is run as 0 must not end the programs early, so both still
        // finish with status 0.
        EXPECT_EQ(tav::runlog::result_of(line), LaunchResult::ExitZero);
    }
}

TEST_F(KeptOutputTest, WithoutTheBoxNothingIsKept) {
    script_set("echo shown\n", 1, "", 0);
    const Outcome o = run({"1"});
    EXPECT_EQ(o.status, 0) << o.messages;
    EXPECT_FALSE(fs::exists(at("TAV.OUT")));
    const auto lines = launches();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].output.isEmpty());
    EXPECT_NE(o.messages.find("shown"), std::string::npos) << "it went where TAV's output goes";
}

}  // namespace
