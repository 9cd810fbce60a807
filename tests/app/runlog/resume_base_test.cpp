// What a resume takes from the run log: the data set's last full run and its resumes, the
// files that ended with status 0 there, over logs of this layout and the older one, torn or
// interleaved, and on a real file with its older companions.
#include <set>
#include <string>

#include "app/runlog/log_reader.h"
#include "app/runlog/run_log.h"
#include "helpers/support.h"

namespace tav::runlog {
namespace {

// The day is fixed, so the hour alone tells one run's start from another's in these tests.
QDateTime at(int hour, int minute) {
    return QDateTime(QDate(2026, 12, 21), QTime(hour, minute, 0, 0), Qt::LocalTime);
}

// The ways a launch can stand in the log. Running means that no end was seen, so it has neither
// status nor signal.
enum class Ends { Ok, Exit, Signal, Timeout, Refused, Running };

// A launch line of data set n for file, as the writer makes it.
std::string launch(int n, int seq, const std::string& file, Ends ends) {
    LaunchLine l;
    l.seq = seq;
    l.data_set = n;
    l.start = at(8, 0);
    // A refused launch has pid 0 and a negative result. The others get a pid made from seq, for
    // example 103 for seq 3.
    l.pid = ends == Ends::Refused ? 0 : 100 + seq;
    l.launch = l.pid != 0 ? l.pid : -100002;
    if (ends == Ends::Ok || ends == Ends::Exit) l.exit_status = ends == Ends::Ok ? 0 : 3;
    if (ends == Ends::Signal || ends == Ends::Timeout) l.signal = 9;
    // A program that was seen to end has a signal field, 0 when no signal ended it. Running and
    // refused launches keep it unset, which is what sets them apart from an exit.
    if (ends != Ends::Running && ends != Ends::Refused) l.signal = l.signal.value_or(0);
    // Signal and Timeout both carry signal 9, so this mark is all that differs between them.
    l.timed_out = ends == Ends::Timeout;
    l.file = QString::fromStdString(file);
    l.command = "cmd " + l.file;
    return format_launch(l) + "\n";
}

// Shortens the case tables: true is status 0, false is status 3.
Ends Ok(bool ok) { return ok ? Ends::Ok : Ends::Exit; }

// Without resume_of the line stands for a full run. Calling it again with the same number and hour
// gives the same text, which is how the cases below name a run a second time.
std::string run_line(int n, int hour, const std::string& resume_of = {}) {
    return format_run_line(n, "t", at(hour, 0), resume_of) + "\n";
}

// The start as a run line writes it. A resume names its full run by this text, so the two must
// match exactly.
std::string start_of(int hour) { return iso_time_text(at(hour, 0)); }

// The set makes the order of the files irrelevant. The marker keeps "no full run found" apart from
// an empty set, which means that a run was found but nothing in it succeeded.
std::set<std::string> succeeded(const std::string& text, int n) {
    const std::optional<ResumeBase> base = find_resume_base(text, n);
    if (!base) return {"<no run>"};
    return {base->succeeded.begin(), base->succeeded.end()};
}

const std::string kHeader = std::string(kHeaderLine) + "\n";

TEST(ResumeBase, OnlyStatusZeroCountsAsDone) {
    // One file for each kind of end. The end line counts 5 started: 1 with status 0, 3 that ended
    // otherwise (exit, signal, timeout) and 1 running, with the refused one counted apart.
    const std::string text =
        kHeader + run_line(1, 8) + launch(1, 1, "/d/ok", Ends::Ok) +
        launch(1, 2, "/d/exit", Ends::Exit) + launch(1, 3, "/d/signal", Ends::Signal) +
        launch(1, 4, "/d/timeout", Ends::Timeout) + launch(1, 5, "/d/refused", Ends::Refused) +
        launch(1, 6, "/d/running", Ends::Running) + "# end\tfailed\t5\t1\t1\t3\t1\n";
    EXPECT_EQ(succeeded(text, 1), std::set<std::string>{"/d/ok"});
    EXPECT_EQ(find_resume_base(text, 1)->full_run_start, start_of(8));
}

TEST(ResumeBase, TheLastFullRunAndItsResumesCount) {
    struct Case {
        const char* what;
        std::string text;
        std::set<std::string> done;
    };
    // The latest full run decides, and success in a resume counts only if that resume names it. In
    // the first case /a succeeded at 8 but failed in the full run at 9, so only /b is done. In the
    // third, /a succeeded at 10 in a resume of the run at 8, which adds nothing to the run at 9.
    const std::vector<Case> cases = {
        {"an older full run is forgotten",
         run_line(1, 8) + launch(1, 1, "/a", Ok(true)) + launch(1, 2, "/b", Ok(true)) +
             run_line(1, 9) + launch(1, 1, "/a", Ok(false)) + launch(1, 2, "/b", Ok(true)),
         {"/b"}},
        {"resumes of the last full run add theirs",
         run_line(1, 9) + launch(1, 1, "/a", Ok(false)) + run_line(1, 10, start_of(9)) +
             launch(1, 1, "/a", Ok(false)) + run_line(1, 11, start_of(9)) +
             launch(1, 1, "/a", Ok(true)),
         {"/a"}},
        {"a resume of an older full run is none of the last one's",
         run_line(1, 8) + run_line(1, 9) + launch(1, 1, "/a", Ok(false)) +
             run_line(1, 10, start_of(8)) + launch(1, 1, "/a", Ok(true)),
         {}},
        {"other data sets and lines after an end are left out",
         run_line(2, 8) + launch(2, 1, "/x", Ok(true)) + run_line(1, 9) +
             launch(1, 1, "/a", Ok(true)) + "# end\tdone\t1\t0\t1\t0\t0\n" +
             launch(1, 2, "/orphan", Ok(true)),
         {"/a"}},
        {"a run's line repeated after another run's lines goes on with that run",
         run_line(1, 9) + launch(1, 1, "/a", Ok(true)) + run_line(2, 9) +
             launch(2, 1, "/x", Ok(true)) + run_line(1, 9) + launch(1, 2, "/b", Ok(true)),
         {"/a", "/b"}},
        {"an older full run's line repeated later does not start it again",
         run_line(1, 8) + launch(1, 1, "/old", Ok(true)) + run_line(1, 9) +
             launch(1, 1, "/a", Ok(true)) + run_line(1, 8) + launch(1, 2, "/late", Ok(true)),
         {"/a"}},
        {"lines that cannot be read are passed over, a torn last line too",
         run_line(1, 9) + "garbage\n" + "1\t1\tno\tfields\n" + launch(1, 1, "/a", Ok(true)) +
             "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\n" + launch(1, 2, "/torn", Ok(true)).substr(0, 30),
         {"/a"}},
        {"an older log without Result: its status fields count",
         std::string(kOlderHeaderLine) + "\n" + run_line(1, 9) +
             "1\t1\t2026-12-21T09:00:00.000\t0.010\t50\t50\t0\t0\t/a\tcmd /a\n" +
             "2\t1\t2026-12-21T09:00:00.000\t0.010\t51\t51\t2\t0\t/b\tcmd /b\n" +
             "3\t1\t2026-12-21T09:00:00.000\t\t\t-100002\t\t\t/c\tcmd /c\n" +
             "4\t1\t2026-12-21T09:00:00.000\t0.010\t53\t53\t\t9\t/d\tcmd /d\n",
         {"/a"}},
    };
    // The common header goes before each text, so the case of the older log has a second header
    // line in its middle, and that must do no harm.
    for (const Case& c : cases) EXPECT_EQ(succeeded(kHeader + c.text, 1), c.done) << c.what;
}

TEST(ResumeBase, NothingWithoutAFullRunOfTheDataSet) {
    // The last text holds only a resume whose full run is not in the log. Its success alone must
    // not make a base.
    for (const std::string& text :
         {std::string(), kHeader, kHeader + run_line(2, 8) + launch(2, 1, "/x", Ok(true)),
          kHeader + run_line(1, 9, start_of(8)) + launch(1, 1, "/a", Ok(true))})
        EXPECT_FALSE(find_resume_base(text, 1).has_value()) << text;
}

TEST(ResumeBase, AResumesRunLineNamesItsFullRunAndReadsBack) {
    const std::string line = format_run_line(3, "t", at(10, 0), start_of(9));
    // The resume adds a fifth field to the run line, the word and the full run's start. The fourth
    // field stays the resume's own start.
    EXPECT_EQ(line, "# run\t3\tt\t" + start_of(10) + "\tresume " + start_of(9));
    const std::vector<LogRun> runs =
        parse_runs(kHeader + line + "\n" + launch(3, 1, "/a", Ends::Ok));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].resume_of, start_of(9));
    EXPECT_EQ(runs[0].start, at(10, 0));
    EXPECT_EQ(runs[0].rows.size(), 1u);
}

TEST(ResumeBase, ReadsTheOlderFilesBeforeTheLog) {
    tav_test::TempDir dir;
    const std::string path = dir.path_of("TAV.LOG");
    // The full run began in the oldest file; a resume of it went on in the newest.
    tav_test::write_bytes(path + ".2", kHeader + run_line(1, 9) + launch(1, 1, "/a", Ends::Ok));
    tav_test::write_bytes(path + ".1", kHeader + run_line(1, 9) + launch(1, 2, "/b", Ends::Exit));
    tav_test::write_bytes(
        path, kHeader + run_line(1, 10, start_of(9)) + launch(1, 1, "/b", Ends::Ok) + "1\t1\ttorn");
    // /a succeeded in the oldest file, and /b failed in the middle one but succeeded in the
    // resume, so both are done. The torn end of the newest file is passed over.
    const std::optional<ResumeBase> base = read_resume_base(path, 1);
    ASSERT_TRUE(base.has_value());
    EXPECT_EQ(std::set<std::string>(base->succeeded.begin(), base->succeeded.end()),
              (std::set<std::string>{"/a", "/b"}));
    EXPECT_TRUE(base->succeeded_before("/a"));
    EXPECT_FALSE(base->succeeded_before("/c"));
    // A log that does not exist gives no base rather than an error.
    EXPECT_FALSE(read_resume_base(dir.path_of("none.log"), 1).has_value());
}

}  // namespace
}  // namespace tav::runlog
