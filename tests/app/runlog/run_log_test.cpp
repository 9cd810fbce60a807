// The run log on real files: the lines and their fields, runs whose lines come late or
// interleaved, the size bound with its older file, a torn last line, a log that cannot be
// written, and the reader and counts on top.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/runlog/log_reader.h"
#include "app/runlog/run_log.h"
#include "app/runlog/run_summary.h"
#include "helpers/support.h"

namespace tav::runlog {
namespace {

using tav_test::read_bytes;
using tav_test::TempDir;

// The tests' local time is Japan's, whatever the machine's zone: the offset of every line
// is known (before any time is read).
const bool kInJapan = [] {
    // This runs while the program's static objects are set up, before main and so before any test.
    // tzset makes the C library take up the new zone.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    return true;
}();

// Milliseconds are a parameter here because the log writes times to the millisecond.
QDateTime at(int hour, int minute, int second, int ms) {
    return QDateTime(QDate(2026, 12, 20), QTime(hour, minute, second, ms), Qt::LocalTime);
}

// The default is a program that exited by itself: a status, signal 0, a runtime and a pid of 4242
// plus seq, such as 4243 for seq 1. Tests for other kinds of end start from this and reset fields.
LaunchLine ended_line(int seq, int exit_status, double runtime, const QString& file = "a.txt") {
    LaunchLine line;
    line.seq = seq;
    line.data_set = 3;
    line.start = at(15, 23, 47, 5);
    line.pid = 4242 + seq;
    line.launch = 4242 + seq;
    line.runtime = runtime;
    line.exit_status = exit_status;
    line.signal = 0;
    line.file = file;
    line.command = "-x " + file + " end";
    return line;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        EXPECT_NE(end, std::string::npos) << "a line without its line break";
        // Without this break, npos + 1 would wrap to 0 and the loop would start over from the
        // beginning. The unfinished tail is left out of the result.
        if (end == std::string::npos) break;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

int open_descriptors() {
    int count = 0;
    // The count includes the descriptor that the iteration itself opens. As that happens in every
    // call, differences between two calls are still exact.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The log as the README shows it, byte for byte: the header, a run's line, two launches and
// the "# end" line, written through the log file.
TEST(RunLogLines, TheDocumentedExampleIsWhatTheLogWrites) {
    const std::string documented =
        "Seq\tDataSet\tStart\tRuntime\tPID\tLaunch\tExit\tSignal\tFile\tCommand\tResult\tOutput\n"
        "# run\t1\tconvert\t2026-12-20T16:20:01.114+09:00\n"
        "1\t1\t2026-12-20T16:20:01.115+09:00\t0.021\t81234\t81234\t0\t0\t/data/a.txt\t"
        "/usr/bin/conv /data/a.txt\tok\tTAV.OUT/20261220-162001-1/000001.out\n"
        "2\t1\t2026-12-20T16:20:01.117+09:00\t0.019\t81235\t81235\t3\t0\t/data/b.txt\t"
        "/usr/bin/conv /data/b.txt\texit\tTAV.OUT/20261220-162001-1/000002.out\n"
        "# end\tfailed\t2\t0\t1\t1\t0\n";
    auto when = [](int ms) {
        return QDateTime(QDate(2026, 12, 20), QTime(16, 20, 1, ms), Qt::LocalTime);
    };
    auto launch = [&](int seq, int ms, double runtime, int status, const char* name) {
        LaunchLine line;
        line.seq = seq;
        line.data_set = 1;
        line.start = when(ms);
        // Gives the documented pids: 81234 for seq 1 and 81235 for seq 2.
        line.pid = line.launch = 81233 + seq;
        line.runtime = runtime;
        line.exit_status = status;
        line.signal = 0;
        line.file = QString("/data/") + name;
        line.command = QString("/usr/bin/conv /data/") + name;
        // The zeros are part of the text, so the name has its six digits only for a seq from 1 to
        // 9.
        line.output = QString("TAV.OUT/20261220-162001-1/00000%1.out").arg(seq);
        return format_launch(line) + "\n";
    };
    TempDir dir;
    LogFile file(dir.path_of("TAV.LOG"));
    // Every append gets the run's line along with its text. The log writes it when needed: here
    // once before the launches, and not again before the end line.
    const std::string run = format_run_line(1, "convert", when(114));
    ASSERT_TRUE(
        file.append(launch(1, 115, 0.021, 0, "a.txt") + launch(2, 117, 0.019, 3, "b.txt"), run));
    RunCounts counts;
    counts.started = 2;
    counts.exit_zero = 1;
    counts.exit_other = 1;
    ASSERT_TRUE(file.append(format_end_line(Outcome::Failed, counts) + "\n", run, true));
    EXPECT_EQ(read_bytes(file.path()), documented);

    // The README holds the same example, tabs and all.
    const std::string readme = read_bytes(TAV_SOURCE_DIR "/README.md");
    // The fences belong to the search, so the README must hold exactly these lines as one block,
    // with nothing added before or after them.
    EXPECT_NE(readme.find("```\n" + documented + "```\n"), std::string::npos);
}

TEST(RunLogLines, FieldsOfEachKindOfLaunch) {
    struct Case {
        const char* name;
        LaunchLine line;
        std::string expected;
    };
    // A launch that did not start sets no pid, runtime, status or signal, and those four fields
    // come out empty.
    LaunchLine refused;
    refused.seq = 2;
    refused.data_set = 7;
    refused.start = at(1, 2, 3, 40);
    refused.launch = -100002;
    refused.file = "b c.txt";
    refused.command = "\"b c.txt\"";
    // Exit status and signal exclude each other: the status is reset, so its field stays empty.
    // The runtime 12.3456 is rounded to 12.346.
    LaunchLine signalled = ended_line(3, 0, 0);
    signalled.exit_status.reset();
    signalled.signal = 9;
    signalled.runtime = 12.3456;
    // No end was seen, so runtime, status and signal are all unset and the result word is
    // "running".
    LaunchLine unwatched = ended_line(4, 0, 0);
    unwatched.exit_status.reset();
    unwatched.signal.reset();
    unwatched.runtime.reset();
    // Tabs and line breaks separate fields and lines, so each one within a value becomes a single
    // space. The runtime of 0.0004 is rounded to 0.000.
    LaunchLine messy = ended_line(5, 1, 0.0004, "x\ty\nz\r.txt");
    messy.command = "a\tb";
    messy.output = "TAV.OUT/r\t1/000005.out";
    LaunchLine timed_out = ended_line(6, 0, 1.0);
    timed_out.exit_status.reset();
    timed_out.signal = 15;
    timed_out.timed_out = true;
    timed_out.output = "TAV.OUT/20261220-152347-1/000006.out";
    // The program answered the request to end with a status of its own, 143 and no signal. The
    // time limit still decides the result word.
    LaunchLine handled_term = ended_line(7, 143, 1.0);
    handled_term.timed_out = true;
    LaunchLine unwatched_timed = unwatched;
    // Only seq changes in this copy, so the expected line keeps pid 4246, the one made for seq 4.
    unwatched_timed.seq = 8;
    unwatched_timed.timed_out = true;  // asked to end, but TAV stopped watching before
    const Case cases[] = {
        {"ended", ended_line(1, 0, 1.5),
         "1\t3\t2026-12-20T15:23:47.005+09:00\t1.500\t4243\t4243\t0\t0\ta.txt\t-x a.txt end\tok\t"},
        {"refused", refused,
         "2\t7\t2026-12-20T01:02:03.040+09:00\t\t\t-100002\t\t\tb c.txt\t\"b c.txt\"\trefused\t"},
        {"signal", signalled,
         "3\t3\t2026-12-20T15:23:47.005+09:00\t12.346\t4245\t4245\t\t9\ta.txt\t-x a.txt "
         "end\tsignal\t"},
        {"not watched to its end", unwatched,
         "4\t3\t2026-12-20T15:23:47.005+09:00\t\t4246\t4246\t\t\ta.txt\t-x a.txt end\trunning\t"},
        {"tab and line breaks", messy,
         "5\t3\t2026-12-20T15:23:47.005+09:00\t0.000\t4247\t4247\t1\t0\tx y z .txt\ta b\texit\t"
         "TAV.OUT/r 1/000005.out"},
        {"ended at its time limit", timed_out,
         "6\t3\t2026-12-20T15:23:47.005+09:00\t1.000\t4248\t4248\t\t15\ta.txt\t-x a.txt "
         "end\ttimeout\t"
         "TAV.OUT/20261220-152347-1/000006.out"},
        {"a status after the time limit's request", handled_term,
         "7\t3\t2026-12-20T15:23:47.005+09:00\t1.000\t4249\t4249\t143\t0\ta.txt\t-x a.txt "
         "end\ttimeout\t"},
        {"asked to end, not seen to end", unwatched_timed,
         "8\t3\t2026-12-20T15:23:47.005+09:00\t\t4246\t4246\t\t\ta.txt\t-x a.txt end\trunning\t"},
    };
    // A launch without an output file ends in a tab, because the empty last field is still
    // written.
    for (const Case& c : cases) EXPECT_EQ(format_launch(c.line), c.expected) << c.name;
}

TEST(RunLogLines, TimesAreLocalIsoWithMillisecondsAndTheirOffset) {
    const QDateTime times[] = {at(0, 0, 0, 0), at(23, 59, 59, 999), at(12, 30, 5, 7),
                               QDateTime(QDate(1999, 1, 1), QTime(0, 0, 0, 1), Qt::LocalTime),
                               QDateTime(QDate(2026, 7, 1), QTime(3, 4, 5, 600), Qt::LocalTime)};
    for (const QDateTime& t : times) {
        // Qt's own ISO text for the same moment, at that moment's offset, is the measure for the
        // log's faster way of writing it.
        const auto with_offset = [](const QDateTime& time) {
            return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
        };
        EXPECT_EQ(iso_time(t), with_offset(t)) << t.toString().toStdString();
        // The same second again, and the next one: the kept second is not reused wrongly.
        EXPECT_EQ(iso_time(t.addMSecs(1)), with_offset(t.addMSecs(1)));
        EXPECT_EQ(iso_time(t.addSecs(1)), with_offset(t.addSecs(1)));
        // Read back, it names the same moment.
        EXPECT_EQ(QDateTime::fromString(iso_time(t), Qt::ISODateWithMs), t);
    }
    // An invalid time gives an empty field instead of some made-up date.
    EXPECT_EQ(iso_time(QDateTime()), "");
    EXPECT_EQ(iso_time(at(16, 20, 1, 114)), "2026-12-20T16:20:01.114+09:00");
    // Another zone, west of UTC and with minutes, as another machine would write it.
    setenv("TZ", "America/St_Johns", 1);
    tzset();
    // Going through milliseconds since the epoch gives a local time in the zone just set.
    // 07:20:02.114 UTC less 3 hours 30 minutes is 03:50:02.114.
    const QDateTime winter = QDateTime::fromMSecsSinceEpoch(
        QDateTime(QDate(2026, 12, 20), QTime(7, 20, 2, 114), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_EQ(iso_time(winter), "2026-12-20T03:50:02.114-03:30");
    // The zone belongs to the whole process, and later tests expect the offset +09:00.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
}

TEST(RunLogLines, AnExcludedNameStaysOneLineOfThreeFields) {
    // The valid UTF-8 letter stays as it is, while the line break, the tab and the stray byte
    // become visible escapes. Unlike in a launch line, the name can still be told exactly.
    EXPECT_EQ(format_excluded_line("no-cp932", "/data/caf\xc3\xa9\n\t\xff.txt"),
              "# excluded\tno-cp932\t/data/caf\xc3\xa9\\n\\t\\xff.txt");
    // The reader takes it for no launch.
    const std::string text = std::string(kHeaderLine) + "\n" +
                             format_run_line(1, "t", at(8, 0, 0, 0)) + "\n" +
                             format_excluded_line("backslash", "/a\\b") + "\n";
    const std::vector<LogRun> runs = parse_runs(text);
    ASSERT_EQ(runs.size(), 1u);
    // The run itself is there although it has no launch: its run line is enough.
    EXPECT_TRUE(runs[0].rows.empty());
}

TEST(RunSummary, NamesLeftOutAreCountedAtTheEnd) {
    RunCounts counts;
    counts.add_started();
    counts.add_ended(true);
    EXPECT_EQ(summary_text(counts),
              QString::fromUtf8("起動 1、起動失敗 0、正常終了 1、異常終了 0、実行中 0"));
    // The left-out part appears only once its count is above 0, so the text above, with none, ends
    // at the running programs.
    counts.add_unnameable();
    counts.add_unnameable();
    EXPECT_EQ(summary_text(counts),
              QString::fromUtf8("起動 1、起動失敗 0、正常終了 1、異常終了 0、実行中 0、対象外 2"));
    RunCounts none;
    // With no file found the counts give way to a sentence, and the left-out names follow it in
    // brackets.
    none.no_file_found = true;
    none.add_unnameable();
    EXPECT_EQ(summary_text(none),
              QString::fromUtf8("対象ファイルが見つかりませんでした。（対象外 1）"));
}

TEST(RunLogLines, RunAndEndLines) {
    // The title follows the same rule as other fields: its tab and its line break each become a
    // space, even at the end.
    EXPECT_EQ(format_run_line(12, "My\ttitle\n", at(9, 0, 0, 999)),
              "# run\t12\tMy title \t2026-12-20T09:00:00.999+09:00");
    RunCounts counts;
    counts.started = 5;
    counts.refused = 1;
    counts.exit_zero = 3;
    counts.exit_other = 1;
    // The last number is not stored but worked out: 5 started less 3 and 1 ended leaves 1 running.
    // The refused one is not subtracted, since it is not among the started.
    EXPECT_EQ(format_end_line(Outcome::Failed, counts), "# end\tfailed\t5\t1\t3\t1\t1");
    EXPECT_EQ(format_end_line(Outcome::NoFile, RunCounts{}), "# end\tnofile\t0\t0\t0\t0\t0");
    for (Outcome o : {Outcome::Done, Outcome::Stopped, Outcome::Failed, Outcome::NoFile})
        EXPECT_EQ(outcome_from_word(outcome_word(o)), o);
    // A word outside the four known ones gives no outcome instead of a default.
    EXPECT_FALSE(outcome_from_word("finished").has_value());
}

TEST(RunLogFile, ARunWritesHeaderRunLaunchesAndEnd) {
    TempDir dir;
    LogFile file(dir.path_of("TAV.LOG"));
    RunLogger run(file, 3, "Title 3", at(15, 23, 47, 5));
    run.begin();
    // The logger neither sorts nor holds lines back: seq 2 stands before seq 1 in the file, and
    // putting them in order is the reader's work.
    run.launch(ended_line(2, 1, 0.25, "b.txt"));  // lines come in the order programs end
    run.launch(ended_line(1, 0, 0.5));
    RunCounts counts;
    counts.started = 2;
    counts.exit_zero = 1;
    counts.exit_other = 1;
    run.end(Outcome::Done, counts);
    EXPECT_FALSE(run.failed());
    EXPECT_FALSE(run.failure_to_report());

    const std::vector<std::string> lines = lines_of(read_bytes(file.path()));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], kHeaderLine);
    EXPECT_EQ(lines[1], "# run\t3\tTitle 3\t2026-12-20T15:23:47.005+09:00");
    EXPECT_EQ(lines[2], format_launch(ended_line(2, 1, 0.25, "b.txt")));
    EXPECT_EQ(lines[3], format_launch(ended_line(1, 0, 0.5)));
    EXPECT_EQ(lines[4], "# end\tdone\t2\t0\t1\t1\t0");

    // A second run in the same file gets no second header.
    RunLogger second(file, 4, "Next", at(16, 0, 0, 0));
    second.begin();
    const std::vector<std::string> after = lines_of(read_bytes(file.path()));
    ASSERT_EQ(after.size(), 6u);
    EXPECT_EQ(after[5], "# run\t4\tNext\t2026-12-20T16:00:00.000+09:00");
    EXPECT_EQ(file.files_started(), 1);
}

TEST(RunLogFile, LateAndInterleavedLinesNameTheirRunAgain) {
    TempDir dir;
    LogFile file(dir.path_of("TAV.LOG"));
    RunLogger first(file, 1, "first", at(10, 0, 0, 0));
    RunLogger second(file, 2, "second", at(10, 0, 1, 0));
    first.begin();
    first.launch(ended_line(1, 0, 0.1, "f1"));
    second.begin();
    second.launch(ended_line(1, 0, 0.1, "s1"));
    first.launch(ended_line(2, 0, 0.1, "f2"));  // another run's lines came between
    first.end(Outcome::Done, RunCounts{});
    first.launch(ended_line(3, 5, 2.0, "f3"));  // ended after its run's end line
    second.launch(ended_line(2, 0, 0.1, "s2"));

    const std::string text = read_bytes(file.path());
    const std::vector<std::string> lines = lines_of(text);
    const std::string first_run = format_run_line(1, "first", at(10, 0, 0, 0));
    const std::string second_run = format_run_line(2, "second", at(10, 0, 1, 0));
    // Beginnings of the twelve expected lines; a bare number is the Seq of a launch. A run's line
    // is repeated when another run wrote in between, and also when a launch comes after the run's
    // own end line.
    const std::vector<std::string> kinds = {std::string(kHeaderLine),
                                            first_run,
                                            "1",
                                            second_run,
                                            "1",
                                            first_run,
                                            "2",
                                            "# end",
                                            first_run,
                                            "3",
                                            second_run,
                                            "2"};
    ASSERT_EQ(lines.size(), kinds.size()) << text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(0, kinds[i].size()), kinds[i]) << "line " << i;

    const std::vector<LogRun> runs = parse_runs(text);
    // The repeated run lines open no new runs: the reader puts the launches back together under
    // the two runs they name.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].title, "second");  // newest first
    ASSERT_EQ(runs[0].rows.size(), 2u);
    EXPECT_EQ(runs[0].rows[1].launch.file, "s2");
    // The second run wrote no end line, so it has no outcome.
    EXPECT_FALSE(runs[0].outcome.has_value());
    EXPECT_EQ(runs[1].title, "first");
    ASSERT_EQ(runs[1].rows.size(), 3u);
    EXPECT_EQ(runs[1].rows[2].launch.file, "f3");
    EXPECT_EQ(runs[1].rows[2].launch.exit_status, 5);
    EXPECT_EQ(runs[1].outcome, Outcome::Done);
}

// The current file and its older ones, oldest first, as one text.
std::string whole_log(const LogFile& file) {
    std::string text;
    // A higher number means an older file, so counting down puts the launches in the order they
    // were written.
    for (int n = kOlderLogFiles; n >= 1; --n) text += read_bytes(file.older_path(n));
    return text + read_bytes(file.path());
}

// The bound is strict: lines that would take the file to exactly its limit start a new file,
// one byte less stays in it.
TEST(RunLogFile, ALogNeverReachesItsLimit) {
    const std::string run = format_run_line(1, "edge", at(8, 0, 0, 0));
    const std::string first = format_launch(ended_line(1, 0, 0.1)) + "\n";
    const std::string second = format_launch(ended_line(2, 0, 0.1)) + "\n";
    // The exact size of a file with both launches. The header and the run line each need 1 for a
    // line break, which first and second already include.
    const uint64_t both = kHeaderLine.size() + 1 + run.size() + 1 + first.size() + second.size();
    // With a limit of both + 1 the file stays one byte below and is kept. With a limit of both it
    // would reach the limit, so the second launch starts a new file.
    for (const auto& [limit, rotates] : {std::pair{both + 1, false}, std::pair{both, true}}) {
        TempDir dir;
        LogFile file(dir.path_of("TAV.LOG"), limit);
        ASSERT_TRUE(file.append(first, run));
        ASSERT_TRUE(file.append(second, run));
        EXPECT_EQ(std::filesystem::exists(file.older_path()), rotates) << limit;
        EXPECT_EQ(file.files_started(), rotates ? 2 : 1) << limit;
        EXPECT_LT(std::filesystem::file_size(file.path()), limit) << limit;
    }
}

// A run that a rotation splits reads back whole from the log's path: its first launch in the
// older file, the rest and its end in the current one.
TEST(RunLogFile, ARunSplitByARotationReadsBackWhole) {
    TempDir dir;
    const std::string run = format_run_line(2, "split", at(9, 0, 0, 0));
    const std::string first = format_launch(ended_line(1, 0, 0.1)) + "\n";
    const std::string second = format_launch(ended_line(2, 1, 0.1)) + "\n";
    RunCounts counts;
    counts.started = 2;
    counts.exit_zero = 1;
    counts.exit_other = 1;
    const std::string end = format_end_line(Outcome::Failed, counts) + "\n";
    // Room for one launch and the end line, not for two launches.
    LogFile file(dir.path_of("TAV.LOG"),
                 kHeaderLine.size() + 1 + run.size() + 1 + second.size() + end.size() + 1,
                 kOlderLogFiles);
    ASSERT_TRUE(file.append(first, run));
    ASSERT_TRUE(file.append(second, run));
    ASSERT_TRUE(file.append(end, run, true));
    ASSERT_EQ(file.files_started(), 2);
    ASSERT_NE(read_bytes(file.older_path()).find(first), std::string::npos);

    // Given just the log's path, the reader takes in the older file too. The run line repeated in
    // the new file joins both halves.
    const std::vector<LogRun> runs = read_runs(file.path());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].title, "split");
    EXPECT_EQ(runs[0].outcome, Outcome::Failed);
    ASSERT_EQ(runs[0].rows.size(), 2u);
    // A row keeps the line as it stood in the file, without its line break.
    EXPECT_EQ(runs[0].rows[0].text + "\n", first);
    EXPECT_EQ(runs[0].rows[1].text + "\n", second);
}

TEST(RunLogFile, StaysUnderItsLimitWithFiveOlderFiles) {
    TempDir dir;
    constexpr uint64_t kLimit = 2000;
    LogFile file(dir.path_of("TAV.LOG"), kLimit);
    RunLogger run(file, 1, "big", at(8, 0, 0, 0));
    run.begin();
    const int launches = 400;  // about 90 bytes a line: many rotations
    for (int i = 1; i <= launches; ++i) {
        run.launch(ended_line(i, 0, 0.001));
        // Checked after each launch and not just at the end, because a file that passed the limit
        // for a moment would be hidden by the next rotation.
        ASSERT_LT(std::filesystem::file_size(file.path()), kLimit) << "after launch " << i;
    }
    EXPECT_FALSE(run.failed());
    EXPECT_GE(file.files_started(), 10);
    EXPECT_FALSE(std::filesystem::exists(dir.path_of("TAV.LOG.6"))) << "the oldest is dropped";
    for (int n = 0; n <= kOlderLogFiles; ++n) {
        const std::string name = n == 0 ? file.path() : file.older_path(n);
        const std::vector<std::string> lines = lines_of(read_bytes(name));
        // Header, run line and at least one launch: each file can be understood by itself, since a
        // rotation names the running run again.
        ASSERT_GE(lines.size(), 3u) << name;
        EXPECT_EQ(lines[0], kHeaderLine) << name;
        EXPECT_EQ(lines[1], format_run_line(1, "big", at(8, 0, 0, 0))) << name;
    }
    // All files together hold the newest launches without a gap, ending with the last one.
    const std::vector<LogRun> runs = parse_runs(whole_log(file));
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<LogRow>& rows = runs[0].rows;
    ASSERT_GT(rows.size(), 100u);
    // The last row must be launch 400 and the rows before it count down without a gap. With 110
    // rows, for example, the first one would be 400 - 109 = 291.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].launch.seq, launches - static_cast<int>(rows.size() - 1 - i));
}

// A run of 100,000 launches with the default size fits in the log and its older files, and
// the README's awk example over them tells the failures and the running programs apart.
TEST(RunLogFile, AHundredThousandLaunchesFitAndTheReadmeExampleCountsThem) {
    TempDir dir;
    LogFile file(dir.path_of("TAV.LOG"));
    RunLogger run(file, 1, "convert", at(8, 0, 0, 0));
    run.begin();
    constexpr int kLaunches = 100000;
    const QString folder = "/data/photos/2026/december/holiday in kyoto/raw originals/";
    RunCounts counts;
    for (int i = 1; i <= kLaunches; ++i) {
        const QString name = folder + QString("IMG_%1.CR2").arg(i, 6, 10, QChar('0'));
        // Status 3 goes to 100 launches, every 1000th. Each 5000th is among them and has its
        // status taken away below, which leaves 100 - 20 = 80 failures.
        LaunchLine line = ended_line(i, i % 1000 == 0 ? 3 : 0, 1.25, name);
        line.command = "/usr/bin/convert -quality 92 \"" + name + "\" \"" + name + ".jpg\"";
        if (i % 5000 == 0) {  // still running when TAV stopped watching it
            line.runtime.reset();
            line.exit_status.reset();
            line.signal.reset();
        }
        run.launch(line);
    }
    EXPECT_FALSE(run.failed());
    EXPECT_FALSE(std::filesystem::exists(dir.path_of("TAV.LOG.6")));
    const std::vector<LogRun> runs = parse_runs(whole_log(file));
    ASSERT_EQ(runs.size(), 1u);
    // A single launch dropped with an old file would show here as a smaller count.
    ASSERT_EQ(runs[0].rows.size(), static_cast<std::size_t>(kLaunches)) << "launches lost";
    EXPECT_EQ(runs[0].rows.front().launch.seq, 1);

    // The example, as the README gives it, over the files oldest first.
    const std::string readme = read_bytes(TAV_SOURCE_DIR "/README.md");
    const std::size_t start = readme.find("    awk -F'\\t' 'FNR == 1");
    ASSERT_NE(start, std::string::npos) << "the README's example is not found";
    std::string command;
    // Collects the example as long as lines begin with four spaces and takes that indent off, so
    // what runs is exactly what a reader of the README would copy.
    for (std::size_t at = start; at < readme.size() && readme.compare(at, 4, "    ") == 0;) {
        const std::size_t end = readme.find('\n', at);
        command += readme.substr(at + 4, end - at - 4) + "\n";
        at = end + 1;
    }
    // The example names its files relative to the current folder, so the script first changes into
    // the one with this test's log.
    const std::string script = dir.file("count.sh", "cd '" + dir.path() + "'\n" + command);
    FILE* pipe = popen(("/bin/sh '" + script + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // Reads to the end of the output before pclose, so the script does not get stuck on a full
    // pipe.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    // Every 1000th exits 3 and every 5000th still runs: 80 failures, 20 still running.
    EXPECT_NE(output.find("80 failed, 20 still running\n"), std::string::npos) << output;
    // A failed launch is listed with its result word, not just counted.
    EXPECT_NE(output.find("/IMG_001000.CR2\texit"), std::string::npos) << output.substr(0, 300);
    EXPECT_EQ(output.find("IMG_005000.CR2"), std::string::npos)
        << "a running program is no failure";
}

TEST(RunLogFile, TornLastLineIsCutBeforeAppending) {
    TempDir dir;
    const std::string path = dir.path_of("TAV.LOG");
    std::string whole;
    {
        // The inner scope closes this log before the file is written over below, so the next
        // LogFile meets the torn line as a new process would.
        LogFile file(path);
        RunLogger run(file, 1, "t", at(8, 0, 0, 0));
        run.begin();
        run.launch(ended_line(1, 0, 0.1));
        whole = read_bytes(path);
    }
    tav_test::write_bytes(path, whole + "2\t1\t2026-12-20T08:0");  // TAV died mid-line

    // The reader skips the torn line.
    std::vector<LogRun> runs = read_runs(path);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].rows.size(), 1u);

    // The next TAV cuts it before it adds its own lines.
    LogFile next(path);
    RunLogger run(next, 1, "u", at(9, 0, 0, 0));
    run.begin();
    // Comparing every byte shows that just the torn part went: the earlier lines are untouched and
    // no second header was added.
    EXPECT_EQ(read_bytes(path), whole + format_run_line(1, "u", at(9, 0, 0, 0)) + "\n");
}

TEST(RunLogFile, TornOlderFileDoesNotSwallowTheNewerFirstLine) {
    TempDir dir;
    const std::string run_line = format_run_line(1, "t", at(8, 0, 0, 0));
    // Joined as they are, the unfinished "2", "1", "20" would run into the first line of the newer
    // file and make one unreadable line of both.
    dir.file("TAV.LOG.1", std::string(kHeaderLine) + "\n" + run_line + "\n" +
                              format_launch(ended_line(1, 0, 0.1)) + "\n2\t1\t20");
    dir.file("TAV.LOG", std::string(kHeaderLine) + "\n" + run_line + "\n" +
                            format_launch(ended_line(3, 0, 0.1)) + "\n");
    const std::vector<LogRun> runs = read_runs(dir.path_of("TAV.LOG"));
    ASSERT_EQ(runs.size(), 1u);
    // Launch 2 was never written whole and is skipped. Launches 1 and 3 stand under the same run
    // line, so they form one run.
    ASSERT_EQ(runs[0].rows.size(), 2u);
    EXPECT_EQ(runs[0].rows[0].launch.seq, 1);
    EXPECT_EQ(runs[0].rows[1].launch.seq, 3);
}

TEST(RunLogFile, AFailedWriteIsReportedOncePerRunAndNothingStops) {
    TempDir dir;
    // A folder where the log should be: no rights (not even root's) let a line be written.
    std::filesystem::create_directory(dir.path_of("TAV.LOG"));
    LogFile file(dir.path_of("TAV.LOG"));
    RunLogger run(file, 1, "t", at(8, 0, 0, 0));
    run.begin();
    EXPECT_TRUE(run.failed());
    EXPECT_TRUE(run.failure_to_report());
    run.launch(ended_line(1, 0, 0.1));
    run.end(Outcome::Done, RunCounts{});
    // Further failures of the same run, here a launch and the end line, do not raise the report
    // again.
    EXPECT_FALSE(run.failure_to_report());  // once per run
    EXPECT_TRUE(std::filesystem::is_empty(file.path()));

    RunLogger next(file, 1, "t", at(8, 0, 1, 0));
    // It shares the LogFile that failed before, so the report must be kept with the RunLogger. No
    // begin is needed: the launch alone tries to write.
    next.launch(ended_line(1, 0, 0.1));
    EXPECT_TRUE(next.failure_to_report());  // a new run reports its own failure
}

// Runs make in a child process as user nobody; false when that cannot be done here.
template <typename Make>
bool as_user_nobody(Make make) {
    const passwd* nobody = getpwnam("nobody");
    // Only root can take on another user's identity, so for others the answer is false at once.
    if (getuid() != 0 || nobody == nullptr) return false;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // A process that gives up root cannot take it back, so the change is made in a child and the
    // tests keep their rights.
    const pid_t pid = fork();
    if (pid == 0) {
        // The group has to change first: after setuid the process no longer has the right to
        // change it.
        if (setgid(gid) != 0 || setuid(uid) != 0) _exit(2);
        // _exit leaves without the exit handlers and buffered output that the child copied from
        // the test process.
        _exit(make() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What stands where the log should be, and the file that must stay as it was.
struct HostileLog {
    const char* name;
    // Sets up the obstacle in the folder it is given.
    std::function<std::string(TempDir&)> plant;  // gives the victim's path ("" for none)
};

TEST(RunLogFile, WritesNothingButARegularLogOfTheUsersOwnWithOneLink) {
    // To the code that cuts a torn last line, this whole text would look like one. Cutting or
    // appending would both show in the comparison at the end.
    const std::string victim_text(5000, 'v');  // one line without a line end
    const std::vector<HostileLog> cases{
        {"a link to a victim",
         [&](TempDir& dir) {
             const std::string victim = dir.file("victim", victim_text);
             std::filesystem::create_symlink(victim, dir.path_of("TAV.LOG"));
             return victim;
         }},
        {"a hard link of a victim",
         [&](TempDir& dir) {
             const std::string victim = dir.file("victim", victim_text);
             std::filesystem::create_hard_link(victim, dir.path_of("TAV.LOG"));
             return victim;
         }},
        {"a file that is no log", [&](TempDir& dir) { return dir.file("TAV.LOG", victim_text); }},
        {"a FIFO without a reader",
         [](TempDir& dir) {
             EXPECT_EQ(mkfifo(dir.path_of("TAV.LOG").c_str(), 0600), 0);
             return std::string();
         }},
        {"a link to /dev/zero",
         [](TempDir& dir) {
             std::filesystem::create_symlink("/dev/zero", dir.path_of("TAV.LOG"));
             return std::string();
         }},
    };
    for (const HostileLog& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        TempDir dir;
        const std::string victim = hostile.plant(dir);
        LogFile file(dir.path_of("TAV.LOG"));
        RunLogger run(file, 1, "t", at(8, 0, 0, 0));
        run.begin();
        // A FIFO would block here for ever once its buffer is full.
        for (int i = 1; i <= 2000; ++i) run.launch(ended_line(i, 0, 0.1));
        run.end(Outcome::Done, RunCounts{});
        EXPECT_TRUE(run.failure_to_report());
        EXPECT_FALSE(run.failure_to_report());
        // The reason names the log's path, so a message built from it tells which file was
        // refused.
        EXPECT_NE(file.why_not().find("TAV.LOG"), std::string::npos) << file.why_not();
        // The FIFO and /dev/zero have no contents to compare; for them it is enough that the run
        // comes to its end and reports.
        if (!victim.empty()) {
            EXPECT_EQ(read_bytes(victim), victim_text);
        }
    }
}

TEST(RunLogFile, AnotherUsersFileIsNotWritten) {
    TempDir dir;
    const std::string path = dir.path_of("TAV.LOG");
    const std::string theirs = std::string(kHeaderLine) + "\n1\t2\t";  // with a torn tail
    // User nobody must be able to create a file in this folder.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    if (!as_user_nobody([&] {
            tav_test::write_bytes(path, theirs);
            // Everyone may write this file, so the refusal can come only from its owner and not
            // from its permissions.
            return chmod(path.c_str(), 0666) == 0;
        }))
        GTEST_SKIP() << "needs root to act as user nobody";
    LogFile file(path);
    RunLogger run(file, 1, "t", at(8, 0, 0, 0));
    run.launch(ended_line(1, 0, 0.1));
    EXPECT_TRUE(run.failed());
    EXPECT_NE(file.why_not().find("another user"), std::string::npos) << file.why_not();
    // Even the torn tail is still there: the check of the owner comes before any cutting.
    EXPECT_EQ(read_bytes(path), theirs);
}

// Several TAVs on one log (the same folder reached twice, the single-instance check off):
// each process writes its own launches with a small limit, so they rotate often.
TEST(RunLogFile, FourWritersKeepEveryLineAndEveryRotationWhole) {
    TempDir dir;
    // With room for 200 older files none should be dropped, so a launch that is not found later
    // was really lost.
    constexpr int kWriters = 4, kLaunches = 1000, kOlder = 200;
    const std::string path = dir.path_of("TAV.LOG");
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> writers;
    for (int w = 1; w <= kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The read below sees the end of the pipe only when every copy of the writing end is
            // closed, so each child closes its own.
            close(go[1]);
            char start;
            if (read(go[0], &start, 1) != 0) _exit(3);  // all start when the pipe closes
            LogFile file(path, 8000, kOlder);
            RunLogger run(file, w, "writer", at(8, 0, 0, 0));
            run.begin();
            // The status is the writer's number. The lines all say data set 3, so this is how a
            // launch is traced back to its writer.
            for (int i = 1; i <= kLaunches; ++i) run.launch(ended_line(i, w, 0.1));
            run.end(Outcome::Done, RunCounts{});
            // The parent sees only an exit status, so the reason for a failure has to be printed
            // here.
            if (run.failed()) std::fprintf(stderr, "writer %d: %s\n", w, file.why_not().c_str());
            _exit(run.failed() ? 1 : 0);
        }
        writers.push_back(pid);
    }
    close(go[0]);
    // The last copy of the writing end closes here, and all waiting writers start together.
    close(go[1]);
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Every launch of every writer once, every file whole and headed.
    std::map<std::pair<int, int>, int> seen;  // (writer, seq) -> times
    int files = 0;
    for (int n = 0; n <= kOlder; ++n) {
        const std::string name = n == 0 ? path : path + "." + std::to_string(n);
        // The numbers have no gaps, so the first missing one is the end of the log.
        if (!std::filesystem::exists(name)) break;
        ++files;
        const std::vector<std::string> lines = lines_of(read_bytes(name));
        ASSERT_FALSE(lines.empty()) << name;
        EXPECT_EQ(lines[0], kHeaderLine) << name;
        for (const std::string& line : lines) {
            if (line == kHeaderLine || line.rfind("# ", 0) == 0) continue;
            // Parsed by itself, a whole launch line gives one run with one row. Two writers' lines
            // mixed into each other would not.
            const std::vector<LogRun> runs = parse_runs(line + "\n");
            ASSERT_EQ(runs.size(), 1u) << "not a launch line: " << line;
            const LaunchLine& launch = runs[0].rows.at(0).launch;
            ++seen[{launch.exit_status.value_or(-1), launch.seq}];
        }
    }
    EXPECT_GT(files, 10) << "the writers rotated the log";
    EXPECT_LT(files, kOlder) << "no file was dropped";
    // 4 writers with 1000 launches make 4000 different keys, so none is lost. The loop after it
    // shows that none was written twice.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kLaunches));
    for (const auto& [key, times] : seen)
        EXPECT_EQ(times, 1) << "writer " << key.first << " launch " << key.second;
}

// The descriptors of this process open on path.
std::vector<int> descriptors_on(const std::string& path) {
    std::vector<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // With the error code, a descriptor that is gone by now gives an empty path, which matches
        // nothing, instead of an exception.
        if (std::filesystem::read_symlink(entry.path(), ec) == path)
            fds.push_back(std::stoi(entry.path().filename().string()));
    }
    return fds;
}

TEST(RunLogFile, KeepsOneCloseOnExecDescriptorAcrossRotations) {
    TempDir dir;
    const int before = open_descriptors();
    {
        // The small limit makes the file rotate several times within 30 launches.
        LogFile file(dir.path_of("TAV.LOG"), 500);
        RunLogger run(file, 1, "t", at(8, 0, 0, 0));
        run.begin();
        for (int i = 1; i <= 30; ++i) run.launch(ended_line(i, 0, 0.1));  // rotations included
        EXPECT_GE(file.files_started(), 3);
        // Just one more than before: each rotation closes the file it leaves. A descriptor left
        // open per rotation would add up here.
        EXPECT_EQ(open_descriptors(), before + 1);
        const std::vector<int> fds = descriptors_on(file.path());
        ASSERT_EQ(fds.size(), 1u);
        EXPECT_NE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC, 0) << "a started program would inherit it";
        EXPECT_TRUE(descriptors_on(file.older_path()).empty());
    }
    // The log gives its last descriptor back when it is destroyed.
    EXPECT_EQ(open_descriptors(), before);
}

TEST(RunLogFile, ALogLinkedOrSwappedForALinkWhileOpenIsWrittenNoMore) {
    struct Case {
        const char* name;
        std::function<void(TempDir&, const std::string& log, const std::string& victim)> change;
    };
    const Case cases[] = {
        {"a second name given to the open log",
         [](TempDir& dir, const std::string& log, const std::string&) {
             std::filesystem::create_hard_link(log, dir.path_of("other"));
         }},
        {"the log moved away and a link to a victim in its place",
         [](TempDir& dir, const std::string& log, const std::string& victim) {
             std::filesystem::rename(log, dir.path_of("moved"));
             std::filesystem::create_symlink(victim, log);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string victim = dir.file("victim", "v");
        LogFile file(dir.path_of("TAV.LOG"));
        RunLogger run(file, 1, "t", at(8, 0, 0, 0));
        run.begin();
        run.launch(ended_line(1, 0, 0.1));
        ASSERT_FALSE(run.failed());
        // The contents before the change. Under its new name the file must still hold exactly
        // this, without the second launch.
        const std::string written = read_bytes(file.path());
        c.change(dir, file.path(), victim);
        run.launch(ended_line(2, 0, 0.1));
        EXPECT_TRUE(run.failed());
        EXPECT_EQ(read_bytes(victim), "v");
        // Each case makes only one of these names, so the other is passed over.
        for (const char* name : {"other", "moved"})
            if (std::filesystem::exists(dir.path_of(name))) {
                EXPECT_EQ(read_bytes(dir.path_of(name)), written);
            }
    }
}

TEST(RunLogFile, ARemovedLogStartsAgainWithItsHeader) {
    TempDir dir;
    LogFile file(dir.path_of("TAV.LOG"));
    RunLogger run(file, 1, "t", at(8, 0, 0, 0));
    run.begin();
    run.launch(ended_line(1, 0, 0.1));
    std::filesystem::remove(file.path());  // by hand, while TAV runs
    // The open descriptor still leads to the removed file, where the line would be lost. The path
    // must be looked at again and a new file started.
    run.launch(ended_line(2, 0, 0.1));
    EXPECT_FALSE(run.failed());
    // The new file is complete in itself, with header and run line. Launch 1 went with the removed
    // file and is not written again.
    EXPECT_EQ(read_bytes(file.path()), std::string(kHeaderLine) + "\n" +
                                           format_run_line(1, "t", at(8, 0, 0, 0)) + "\n" +
                                           format_launch(ended_line(2, 0, 0.1)) + "\n");
}

TEST(RunLogReader, ReadsAtMostTheBoundOfEachFileFromALineStart) {
    TempDir dir;
    std::string text =
        std::string(kHeaderLine) + "\n" + format_run_line(1, "t", at(8, 0, 0, 0)) + "\n";
    for (int i = 1; i <= 300; ++i) text += format_launch(ended_line(i, 0, 0.1)) + "\n";
    const std::string path = dir.file("TAV.LOG", text);
    constexpr uint64_t kBound = 4000;
    ASSERT_GT(text.size(), 3 * kBound);
    const std::string read = read_log_text(path, kBound);
    EXPECT_LE(read.size(), kBound);
    // Reading from a line start gives up less than one line of the bound, and the lines here are
    // shorter than 200 bytes.
    EXPECT_GT(read.size(), kBound - 200);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(text.substr(text.size() - read.size()), read) << "not the file's end";
    EXPECT_EQ(text[text.size() - read.size() - 1], '\n') << "not from a line start";
    // A bound equal to the size cuts nothing, so the text comes back from its header on.
    EXPECT_EQ(read_log_text(path, text.size()), text);
    EXPECT_EQ(read_log_text(dir.path_of("none"), kBound), "");
}

TEST(RunLogReader, RunsNewestFirstRowsBySeqAndBadLinesSkipped) {
    const std::string a = format_run_line(1, "A", at(8, 0, 0, 0));
    const std::string b = format_run_line(2, "B", at(9, 0, 0, 0));
    // Run A has its launches in reverse order, two unreadable lines and an end line. Run B ends in
    // a launch without a line break, which counts as torn although all its fields are there.
    const std::string text =
        std::string(kHeaderLine) + "\n" + a + "\n" + format_launch(ended_line(2, 3, 0.1, "a2")) +
        "\n" + format_launch(ended_line(1, 0, 0.1, "a1")) + "\n" + "not a line\n" +
        "x\t3\t\t\t\t1\t\t\tf\tc\n" +  // Seq not a number
        "# end\tstopped\t2\t0\t1\t1\t0\n" + b + "\n" + format_launch(ended_line(1, 0, 0.1, "b1")) +
        "\n" + format_launch(ended_line(2, 0, 0.1, "b2"));  // torn: no line break
    const std::vector<LogRun> runs = parse_runs(text);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].data_set, 2);
    EXPECT_EQ(runs[0].title, "B");
    EXPECT_EQ(runs[0].start, at(9, 0, 0, 0));
    ASSERT_EQ(runs[0].rows.size(), 1u);
    EXPECT_EQ(runs[1].outcome, Outcome::Stopped);
    // The unreadable lines do not end the run around them, and the rows are ordered by Seq instead
    // of by their place in the file.
    ASSERT_EQ(runs[1].rows.size(), 2u);
    EXPECT_EQ(runs[1].rows[0].launch.file, "a1");
    EXPECT_EQ(runs[1].rows[1].launch.file, "a2");
    EXPECT_EQ(runs[1].rows[1].text, format_launch(ended_line(2, 3, 0.1, "a2")));
    EXPECT_TRUE(parse_runs("").empty());
}

TEST(RunLogReader, ResultsAndCountsOfARun) {
    LogRun run;
    LaunchLine refused;
    refused.launch = -100002;
    LaunchLine signalled = ended_line(3, 0, 1);
    signalled.exit_status.reset();
    signalled.signal = 15;
    LaunchLine unknown = ended_line(4, 0, 1);
    unknown.exit_status.reset();
    unknown.signal.reset();
    unknown.runtime.reset();
    struct Case {
        LaunchLine line;
        LaunchResult result;
        bool failure;
    };
    // An unknown end is the one result besides status 0 that is no failure: nothing says that the
    // program went wrong.
    const Case cases[] = {
        {ended_line(1, 0, 1), LaunchResult::ExitZero, false},
        {ended_line(2, 2, 1), LaunchResult::ExitOther, true},
        {signalled, LaunchResult::Signalled, true},
        {unknown, LaunchResult::Unknown, false},
        {refused, LaunchResult::Refused, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(result_of(c.line), c.result) << c.line.seq;
        EXPECT_EQ(is_failure(c.result), c.failure) << c.line.seq;
        // The row's text stays empty, so the counts can come only from the parsed fields.
        run.rows.push_back({c.line, {}});
    }
    const RunCounts counts = counts_of(run);
    // Of the five launches all but the refused one were started. Status 2 and signal 15 make the
    // two other exits, and the unknown one counts as running.
    EXPECT_EQ(counts.started, 4);
    EXPECT_EQ(counts.refused, 1);
    EXPECT_EQ(counts.exit_zero, 1);
    EXPECT_EQ(counts.exit_other, 2);
    EXPECT_EQ(counts.running(), 1);
    EXPECT_FALSE(counts.no_file_found);
    LogRun empty;
    empty.outcome = Outcome::NoFile;
    // A run without rows takes this mark from its outcome.
    EXPECT_TRUE(counts_of(empty).no_file_found);
}

TEST(RunSummaryText, CountsAndTheNoFileCase) {
    RunCounts counts;
    counts.add_started();
    counts.add_started();
    counts.add_started();
    counts.add_refused();
    counts.add_ended(true);
    counts.add_ended(false);
    // 3 started less 2 ended leaves 1. The refused launch is not subtracted.
    EXPECT_EQ(counts.running(), 1);
    EXPECT_EQ(summary_text(counts),
              QString::fromUtf8("起動 3、起動失敗 1、正常終了 1、異常終了 1、実行中 1"));
    RunCounts none;
    EXPECT_EQ(summary_text(none),
              QString::fromUtf8("起動 0、起動失敗 0、正常終了 0、異常終了 0、実行中 0"));
    // The mark alone switches the text: the same zero counts gave the full list just above.
    none.no_file_found = true;
    EXPECT_EQ(summary_text(none), QString::fromUtf8("対象ファイルが見つかりませんでした。"));
}

}  // namespace
}  // namespace tav::runlog
