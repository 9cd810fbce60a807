// DLINE on real files: the line filter, the DOS text mode, the temporary file and its name, the
// replacement of the target, and the records every failure leaves in the error trace.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "helpers/faults.h"
#include "helpers/support.h"
#include "helpers/trace.h"
#include "platform/platform.h"
#include "veda1.h"

namespace fs = std::filesystem;
using platform::FaultPoint;

namespace {

using Record = tav_test::TraceRecord;
using Records = std::vector<Record>;
using tav_test::trace_records;

// Names of the temporary files in a directory, sorted.
std::vector<std::string> temp_files(const std::string& directory) {
    // Links count too, since the test goes by name alone and does not look at the kind of entry.
    // The names are collected into a vector before the caller acts, so callers may rename or
    // delete files while they walk the result.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 can match at the start only, so this is a prefix test: "TMXAA.AAA"
        // passes and "taken-TMXAA.AAA" does not.
        if (name.rfind("TMX", 0) == 0) names.push_back(name);
    }
    // A directory is walked in no promised order; sorting lets the tests compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// Every name in a directory, sorted.
std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// True for a regular file with exactly this content. read_bytes alone gives "" for a missing file
// as well, so the kind is checked first to keep "missing" apart from "empty". The error code keeps
// a missing path from throwing, which matters because this also runs inside the fault hook, in the
// middle of a DLINE call. A link is followed to its file.
bool holds(const std::string& path, const std::string& content) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && tav_test::read_bytes(path) == content;
}

// The two texts differ in more than the removed line: the input has bare LF ends and the result CR
// LF. A target that still equals kSettings was therefore not rewritten at all, not even with the
// same lines.
const std::string kSettings = "[set]\nbuffer=64\nkeep=1\n";
const std::string kFiltered = "[set]\r\nkeep=1\r\n";

// Keeps the targets in work and the temporary files in tmp, so that what a run leaves in either
// place can be checked apart from the other.
class Dline : public ::testing::Test {
protected:
    // The starting state of each test: no failure armed, the current directory remembered, and TMP
    // as the one variable that names the temporary directory. An inherited TEMP is removed so that
    // it cannot play a part.
    void SetUp() override {
        tav_test::clear_faults();
        home_ = fs::current_path();
        setenv("TMP", tmp.path().c_str(), 1);
        unsetenv("TEMP");
    }
    // Runs before the members are destroyed, so the process has left work and tmp by the time
    // their directories are removed. It also drops a failure that the test left armed, as the
    // users of fail_target_open do.
    void TearDown() override {
        tav_test::clear_faults();
        fs::current_path(home_);
    }

    // Fails the start of the target's new content: the first opening once the temporary file
    // holds the whole filtered text (the temporary file itself is read through its descriptor).
    void fail_target_open(const std::string& temp, const std::string& content) {
        // The hook counts an opening only while the condition holds, so the openings made before
        // the filter is done are passed over and number 1 is the first one after it. The strings
        // are captured by value because the stored condition outlives this call.
        tav_test::fail_nth(FaultPoint::Open, 1, [temp, content] { return holds(temp, content); });
    }

    tav_test::TempDir work;
    tav_test::TempDir tmp;
    fs::path home_;
};

// The key is compared with the first bytes of a line, case included, and a longer word counts as a
// match. Of the lines here "buffer=64" and "buffersize1=64" go; "Buffer=64" differs in case, "
// buffer=64" and "[buffer]" begin with another character, and "buf" is shorter than the key, so
// they stay.
TEST_F(Dline, RemovesLinesThatBeginWithTheKeyAndKeepsTheFile) {
    const std::string target =
        work.file("TAV.INI",
                  "[set]\r\nbuffer=64\r\nBuffer=64\r\n buffer=64\r\nbuffersize1=64\r\n"
                  "[buffer]\r\nbuf\r\nend=1\r\n");
    // The later comparison with 0640 shows that the replacing file takes over the permissions of
    // the old one.
    chmod(target.c_str(), 0640);
    struct stat before {};
    ASSERT_EQ(stat(target.c_str(), &before), 0);

    EXPECT_EQ(DLINE(target.c_str(), "buffer"), 0);

    EXPECT_EQ(tav_test::read_bytes(target),
              "[set]\r\nBuffer=64\r\n buffer=64\r\n[buffer]\r\nbuf\r\nend=1\r\n");
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed over it, never copied over
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_TRUE(temp_files(tmp.path()).empty());
    EXPECT_EQ(names_in(work.path()), std::vector<std::string>{"TAV.INI"});
    EXPECT_TRUE(trace_records().empty());
}

// One input and the exact bytes expected after DLINE has run with the key. what names the case in
// a failure message.
struct TextCase {
    const char* what;
    std::string input;
    const char* key;
    std::string expected;
};

// The 8191 bytes of 'a' fill one piece of a long line, and the key is tested again at the start of
// the next piece. With "buffer=1" behind them the second piece goes together with its line end, so
// the following "c" joins the a's: a8191 + "c\r\n". With "xbuffer" the second piece does not begin
// with the key and the line comes out whole.
TEST_F(Dline, TextModeAndLinePieces) {
    const std::string a8191(8191, 'a');
    // The literals with Ctrl-Z are split after \x1A because a hex escape takes in as many hex
    // digits as follow: the "c" or "a" of the next text would otherwise become part of the
    // character code.
    const TextCase cases[] = {
        {"LF line ends become CR LF", "a=1\nbuffer=2\nb=3\n", "buffer", "a=1\r\nb=3\r\n"},
        {"a CR without LF is dropped", "a\r=1\r\nb\r\r\n", "buffer", "a=1\r\nb\r\n"},
        {"last line without line end", "a=1\nb=2", "buffer", "a=1\r\nb=2"},
        {"Ctrl-Z ends the text",
         std::string("a=1\r\nb=2\x1A"
                     "c=3\r\n"),
         "buffer", "a=1\r\nb=2"},
        {"Ctrl-Z first",
         std::string("\x1A"
                     "a=1\n"),
         "buffer", ""},
        {"empty key removes every line", "a=1\nb=2\nc", "", ""},
        {"no line matches", "a=1\r\nb=2\r\n", "zzz", "a=1\r\nb=2\r\n"},
        {"empty file", "", "buffer", ""},
        {"second piece of a long line removed", a8191 + "buffer=1\nc\n", "buffer", a8191 + "c\r\n"},
        {"second piece of a long line kept", a8191 + "xbuffer\n", "buffer", a8191 + "xbuffer\r\n"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the same file anew for each case, so nothing of the previous result is left in
        // it.
        const std::string target = work.file("t.ini", c.input);
        EXPECT_EQ(DLINE(target.c_str(), c.key), 0);
        EXPECT_EQ(tav_test::read_bytes(target), c.expected);
    }
    EXPECT_TRUE(temp_files(tmp.path()).empty());
    EXPECT_TRUE(trace_records().empty());
}

// The input has CR LF ends already and no line begins with the key, so the output must equal the
// input byte for byte. A block lost, repeated or cut short in the copy shows as a difference.
TEST_F(Dline, CopiesEveryByteAroundTheBlockSize) {
    auto text_of = [](std::size_t size) {
        // Lines of 64 bytes, 62 'x' and CR LF, as long as a whole one fits, then the rest in 'z'.
        // 8192 gives 128 lines and no rest, 8193 gives 128 lines and one 'z', and 3 * 8192 + 5 =
        // 24581 gives 384 lines and five. Size 0 gives an empty text.
        std::string text;
        while (text.size() + 64 <= size) text += std::string(62, 'x') + "\r\n";
        return text + std::string(size - text.size(), 'z');  // a last line without line end
    };
    for (std::size_t size : {0u, 8192u, 8193u, 3 * 8192u + 5}) {
        SCOPED_TRACE(size);
        const std::string text = text_of(size);
        ASSERT_EQ(text.size(), size);
        const std::string target = work.file("t.ini", text);
        EXPECT_EQ(DLINE(target.c_str(), "buffer"), 0);
        EXPECT_EQ(tav_test::read_bytes(target), text);
    }
    EXPECT_TRUE(trace_records().empty());
}

TEST_F(Dline, TargetThatCannotBeOpenedLeavesNoTemporaryFile) {
    const std::string missing = work.path() + "/missing.ini";
    const std::string directory = work.path() + "/TAV.INI";
    fs::create_directory(directory);
    for (const std::string& target : {missing, directory}) {
        SCOPED_TRACE(target);
        // The call runs in a child process, so the records it leaves do not mix with those of the
        // other target. The child can report only through its exit status: 0 when all conditions
        // hold. && evaluates from left to right, so the trace and the directory are read after
        // DLINE has returned.
        EXPECT_EXIT(exit(DLINE(target.c_str(), "buffer") == -1 &&
                                 trace_records() == Records{{"A0004:0035", 3}} &&
                                 temp_files(tmp.path()).empty()
                             ? 0
                             : 1),
                    ::testing::ExitedWithCode(0), "");
    }
    // The child worked on the same file system, so the parent can check here that the missing
    // target was not created and that the directory was neither replaced nor filled.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_directory(directory));
    EXPECT_TRUE(fs::is_empty(directory));
}

// Failing at this late step keeps the user's text twice: the target as it was, and the filtered
// result in the temporary file.
TEST_F(Dline, TargetThatCannotBeWrittenKeepsTheFilteredTemporaryFile) {
    const std::string target = work.file("TAV.INI", kSettings);
    // tmp is empty at the start of the test, so the run gets the first name of the sequence, and
    // the path can be known in advance.
    const std::string temp = tmp.path() + "/TMXAA.AAA";
    fail_target_open(temp, kFiltered);

    EXPECT_EQ(DLINE(target.c_str(), "buffer"), -1);

    // Compared as a list: id, code and order must all agree. The record with id A0004:0035 comes
    // last, after those of the steps that led to it.
    EXPECT_EQ(trace_records(), (Records{{"A0002:0233", 2}, {"A0002:0236", 6}, {"A0004:0035", 6}}));
    EXPECT_EQ(tav_test::read_bytes(target), kSettings);
    EXPECT_EQ(temp_files(tmp.path()), std::vector<std::string>{"TMXAA.AAA"});
    EXPECT_TRUE(holds(temp, kFiltered));
}

// The states a run may leave. For the target, Unchanged means exactly kSettings and Filtered
// exactly kFiltered. For the temporary directory, Empty means one file that was created but holds
// no bytes, which is not the same as None.
enum class Target { Unchanged, Filtered };
enum class Temp { None, Empty, Filtered };

// One failure and everything it should leave behind. nth and when belong together: operations at
// point are counted only while the condition chosen by when holds, so Close 3 with TempComplete is
// the third closing after the temporary file became complete, not the third of the run.
struct FaultCase {
    const char* what;
    FaultPoint point;
    int nth;
    enum { Always, TempComplete, TargetFiltered } when;
    int result;
    Records records;
    Target target;
    Temp temp;
};

// Runs one case as if the library had just been loaded (a child process of a death test, so
// only its own records count); 0 when everything is as expected.
int run_fault_case(const FaultCase& c, const tav_test::TempDir& work, const tav_test::TempDir& tmp,
                   const fs::path& home) {
    // Writes the settings afresh, because an earlier case may have left the target filtered.
    const std::string target = work.file("TAV.INI", kSettings);
    const std::string temp = tmp.path() + "/TMXAA.AAA";
    std::function<bool()> armed;
    // For Always the function stays empty, and the hook then counts from the first operation of
    // the run. The other two read the files at each operation at the point, and so recognise the
    // stage of the run by what is on disk. They capture by value because the hook keeps a copy.
    switch (c.when) {
        case FaultCase::Always:
            break;
        case FaultCase::TempComplete:
            armed = [=] { return holds(temp, kFiltered); };
            break;
        case FaultCase::TargetFiltered:
            armed = [=] { return holds(target, kFiltered); };
            break;
    }
    tav_test::fail_nth(c.point, c.nth, armed);
    const int result = DLINE(target.c_str(), "buffer");
    tav_test::clear_faults();

    int failures = 0;
    // Counts mismatches instead of stopping at the first, so one run names them all. The messages
    // go to standard error, which the death test shows when the exit status is wrong; an ordinary
    // expectation that failed in the child would not fail the parent's test.
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) std::cerr << "not as expected: " << what << "\n";
        failures += ok ? 0 : 1;
    };
    check(result == c.result, "result " + std::to_string(result));
    const Records records = trace_records();
    std::string listed;
    for (const Record& r : records) listed += r.id + "/" + std::to_string(r.code) + " ";
    check(records == c.records, "records " + listed);
    if (c.target == Target::Unchanged) check(holds(target, kSettings), "target unchanged");
    if (c.target == Target::Filtered) check(holds(target, kFiltered), "target filtered");
    const auto left = temp_files(tmp.path());
    if (c.temp == Temp::None) check(left.empty(), "no temporary file");
    // The count is checked as well as the content, so a second temporary file under another name
    // would be noticed.
    if (c.temp == Temp::Empty) check(left.size() == 1 && holds(temp, ""), "empty temporary file");
    if (c.temp == Temp::Filtered)
        check(left.size() == 1 && holds(temp, kFiltered), "filtered temporary file");
    // Whatever failed, no new file is left beside the target.
    check(names_in(work.path()) == std::vector<std::string>{"TAV.INI"}, "only the target");
    // Only a failed change back leaves the process in the temporary directory.
    const fs::path expected_cwd = c.point == FaultPoint::Chdir ? fs::path(tmp.path()) : home;
    check(fs::current_path() == expected_cwd, "current directory " + fs::current_path().string());
    return failures == 0 ? 0 : 1;
}

// Each case pins down one step by its point and number. Closings after the temporary file is
// complete show why the number matters: a failure of the first is ignored and the run gives 0; of
// the second, gives -1 with the target unchanged; of the third, gives -1 although the target
// already holds the new text. Failures in tidying up afterwards give 0, but leave records and the
// temporary file.
TEST_F(Dline, FailuresLeaveTheirRecordsAndKeepTheText) {
    using F = FaultCase;
    // The two records that end the chain when the new file cannot be made; the case below puts the
    // record of the failed opening before them.
    const Records replaced_not = {{"A0002:0236", 6}, {"A0004:0035", 6}};
    const FaultCase cases[] = {
        // Before the filter has written anything.
        {"no memory for the path buffer",
         FaultPoint::Alloc,
         1,
         F::Always,
         -2,
         {{"A0004:0035", 1}},
         Target::Unchanged,
         Temp::None},
        {"no memory for the line buffer",
         FaultPoint::Alloc,
         2,
         F::Always,
         -1,
         {{"A0004:0035", 5}},
         Target::Unchanged,
         Temp::Empty},
        {"no memory for the key lengths",
         FaultPoint::Alloc,
         3,
         F::Always,
         -1,
         {{"A0004:0035", 5}},
         Target::Unchanged,
         Temp::Empty},
        {"temporary file cannot be created",
         FaultPoint::Open,
         1,
         F::Always,
         -1,
         {{"A0003:0050", 6}, {"A0003:0052", 2}, {"A0004:0035", 2}},
         Target::Unchanged,
         Temp::None},
        {"temporary file cannot be emptied for writing",
         FaultPoint::Truncate,
         1,
         F::Always,
         -1,
         {{"A0004:0035", 4}},
         Target::Unchanged,
         Temp::None},
        {"the target cannot be read",
         FaultPoint::Read,
         1,
         F::Always,
         -1,
         {{"A0004:0035", 5}},
         Target::Unchanged,
         Temp::Empty},
        {"the temporary file cannot be written",
         FaultPoint::Write,
         1,
         F::Always,
         -1,
         {{"A0004:0035", 5}},
         Target::Unchanged,
         Temp::Empty},
        {"cannot change back to the saved directory",
         FaultPoint::Chdir,
         2,
         F::Always,
         -1,
         {{"A0003:0044", 2}, {"A0003:0050", 5}, {"A0003:0052", 2}, {"A0004:0035", 2}},
         Target::Unchanged,
         Temp::None},
        // Once the temporary file holds the whole text: the target stays as it was until the
        // new file is renamed over it.
        {"closing the target after reading it fails",
         FaultPoint::Close,
         1,
         F::TempComplete,
         0,
         {},
         Target::Filtered,
         Temp::None},
        {"the source cannot be read from its start",
         FaultPoint::Seek,
         1,
         F::TempComplete,
         -1,
         {{"A0002:0236", 3}, {"A0004:0035", 6}},
         Target::Unchanged,
         Temp::Filtered},
        {"no memory for the copy block",
         FaultPoint::Alloc,
         1,
         F::TempComplete,
         -1,
         {{"A0002:0236", 7}, {"A0004:0035", 6}},
         Target::Unchanged,
         Temp::Filtered},
        {"the length of the source cannot be determined",
         FaultPoint::Seek,
         2,
         F::TempComplete,
         -1,
         {{"A0002:0236", 7}, {"A0004:0035", 6}},
         Target::Unchanged,
         Temp::Filtered},
        {"the new file cannot be made",
         FaultPoint::Open,
         1,
         F::TempComplete,
         -1,
         {{"A0002:0233", 2}, replaced_not[0], replaced_not[1]},
         Target::Unchanged,
         Temp::Filtered},
        {"a block cannot be written",
         FaultPoint::Write,
         1,
         F::TempComplete,
         -1,
         {{"A0002:0236", 7}, {"A0004:0035", 6}},
         Target::Unchanged,
         Temp::Filtered},
        {"the new file cannot be flushed to disk",
         FaultPoint::Sync,
         1,
         F::TempComplete,
         -1,
         {{"A0002:0236", 7}, {"A0004:0035", 6}},
         Target::Unchanged,
         Temp::Filtered},
        {"closing the new file fails",
         FaultPoint::Close,
         2,
         F::TempComplete,
         -1,
         {{"A0002:0236", 8}, {"A0004:0035", 6}},
         Target::Unchanged,
         Temp::Filtered},
        {"the new file cannot be renamed over the target",
         FaultPoint::Rename,
         1,
         F::TempComplete,
         -1,
         {{"A0002:0236", 8}, {"A0004:0035", 6}},
         Target::Unchanged,
         Temp::Filtered},
        {"closing the source fails",
         FaultPoint::Close,
         3,
         F::TempComplete,
         -1,
         {{"A0002:0236", 9}, {"A0004:0035", 6}},
         Target::Filtered,
         Temp::Filtered},
        // Once the target holds the new text.
        {"attributes cannot be cleared",
         FaultPoint::Chmod,
         1,
         F::TargetFiltered,
         0,
         {{"A0002:0235", 2}, {"A0002:0236", 10}},
         Target::Filtered,
         Temp::Filtered},
        {"the temporary file cannot be deleted",
         FaultPoint::Remove,
         1,
         F::TargetFiltered,
         0,
         {{"A0002:0235", 3}, {"A0002:0236", 10}},
         Target::Filtered,
         Temp::Filtered},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(exit(run_fault_case(c, work, tmp, home_)), ::testing::ExitedWithCode(0), "");
        // The child leaves its temporary file where the case expects one. It has to go before the
        // next case, which counts on getting the name TMXAA.AAA again.
        for (const auto& name : temp_files(tmp.path())) fs::remove(tmp.path() + "/" + name);
    }
}

// Another user of a temporary folder that everyone may write to, played through the fault
// seam: at one step of the run the temporary file is moved away and a link to a file of ours
// put under its name. Gives true when there was a temporary file to swap.
bool swap_temporary_for_link(const std::string& tmp, const std::string& victim) {
    bool swapped = false;
    for (const std::string& name : temp_files(tmp)) {
        const std::string path = tmp + "/" + name;
        // A link here was put in place by an earlier swap; moving it as well would take away the
        // very thing the run is meant to meet.
        if (fs::is_symlink(path)) continue;
        // The new name no longer begins with TMX, so temp_files does not list the moved file. The
        // run can still reach it through a descriptor it holds open.
        fs::rename(path, tmp + "/taken-" + name);
        fs::create_symlink(victim, path);
        swapped = true;
    }
    return swapped;
}

// Repeats the whole run once for each operation at each listed point and makes the swap just
// before that operation. Whatever the run does by name after that moment meets the link, so a
// write or a change of mode that followed it would show on the linked file.
TEST_F(Dline, ALinkSwappedInForTheTemporaryFileAtAnyStepLeavesTheLinkedFileAlone) {
    const std::string victim_text = "the victim's own text\r\n";
    const std::string victim = work.file("victim", victim_text);
    // An unusual, read-only mode: a chmod that went through the link would change it, even if the
    // content stayed the same.
    ASSERT_EQ(chmod(victim.c_str(), 0400), 0);
    const FaultPoint points[] = {FaultPoint::Alloc,  FaultPoint::Open,  FaultPoint::Read,
                                 FaultPoint::Write,  FaultPoint::Close, FaultPoint::Rename,
                                 FaultPoint::Remove, FaultPoint::Chmod, FaultPoint::Seek,
                                 FaultPoint::Sync,   FaultPoint::Chdir, FaultPoint::Truncate};
    int swaps = 0;
    for (FaultPoint point : points) {
        // There is no need to know how many operations a run makes. If it makes three at a point,
        // steps 1 to 3 each get their run, and the run for step 4 sees three calls, finds calls <
        // step and ends the loop.
        for (long step = 1;; ++step) {
            SCOPED_TRACE("point " + std::to_string(static_cast<int>(point)) + " step " +
                         std::to_string(step));
            const std::string target = work.file("TAV.INI", kSettings);
            long calls = 0;
            bool swapped = false;
            // Nothing fails: the seam only marks the moment of the swap.
            tav_test::fail_nth(point, 1, [&] {
                if (++calls == step) swapped = swap_temporary_for_link(tmp.path(), victim);
                return false;
            });
            const int result = DLINE(target.c_str(), "buffer");
            tav_test::clear_faults();
            if (calls < step) break;  // the run has no such step
            // A step at which no temporary file exists yet, or at which it is already gone, makes
            // no swap but must still give the right result.
            swaps += swapped ? 1 : 0;

            EXPECT_EQ(tav_test::read_bytes(victim), victim_text);
            struct stat st {};
            ASSERT_EQ(lstat(victim.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0400u);
            // The run itself goes on through its descriptor and filters the target.
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(holds(target, kFiltered));
            EXPECT_FALSE(fs::is_symlink(target));
            // Takes away the moved files too, which temp_files would not list, so that the next
            // run starts from an empty directory and gets the first name again.
            for (const auto& name : names_in(tmp.path())) fs::remove(tmp.path() + "/" + name);
        }
    }
    // Guards against a test that passes because hardly any swap took place.
    EXPECT_GT(swaps, 20);
}

// The same attack by a real other user: a process of user nobody swaps every temporary file
// that appears in a folder that everyone may write to (no sticky bit) for a link to a file
// of ours, as fast as it can, while line removals run.
TEST_F(Dline, AnotherUserSwappingTemporaryFilesForLinksNeverReachesOurFiles) {
    // Becoming another user by setuid takes root's rights, so without them the test is skipped,
    // not failed.
    if (geteuid() != 0) GTEST_SKIP() << "playing another user needs root";
    const std::string victim_text = "the victim's own text\r\n";
    const std::string victim = work.file("victim", victim_text);
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    // mkdtemp makes a directory for its owner alone; without this the child could neither list it
    // nor rename anything in it.
    ASSERT_EQ(chmod(tmp.path().c_str(), 0777), 0);

    const pid_t attacker = fork();
    ASSERT_GE(attacker, 0);
    if (attacker == 0) {
        // The group is changed first, because after setuid the process no longer has the right to
        // change it. _exit ends the child without running the exit handlers inherited from the
        // test program.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        // Loops until it is killed. n goes into the name of the moved file, so a later pass does
        // not overwrite what an earlier one took.
        for (unsigned long n = 0;; ++n) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(tmp.path(), ec)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("TMX", 0) != 0 || entry.is_symlink(ec)) continue;
                const std::string taken = tmp.path() + "/taken" + std::to_string(n);
                if (rename(entry.path().c_str(), taken.c_str()) == 0)
                    (void)symlink(victim.c_str(), entry.path().c_str());
            }
        }
    }
    for (int run = 0; run < 100; ++run) {
        const std::string target = work.file("TAV.INI", kSettings);
        const int result = DLINE(target.c_str(), "buffer");
        // The timing differs from run to run, so both results are accepted, but each with its own
        // state of the target: 0 with the filtered text, anything else with the old text. A
        // half-written target fails in either case.
        EXPECT_TRUE(result == 0 ? holds(target, kFiltered) : holds(target, kSettings)) << run;
        // Links the attacker left in place of earlier runs' names are taken away again.
        for (const auto& name : temp_files(tmp.path())) fs::remove(tmp.path() + "/" + name);
    }
    kill(attacker, SIGKILL);
    int status = 0;
    waitpid(attacker, &status, 0);
    // The loop has no end of its own, so a child that did its work was ended by the signal. One
    // that could not change its user has left with status 3 and shows up here.
    EXPECT_TRUE(WIFSIGNALED(status)) << "the attacker could not become user nobody";

    EXPECT_EQ(tav_test::read_bytes(victim), victim_text);
    struct stat st {};
    ASSERT_EQ(lstat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    // The attack happened: files of the runs were taken away.
    std::size_t taken = 0;
    // A file named "taken..." exists only if the child won the race at least once; without one the
    // checks above would prove nothing.
    for (const auto& name : names_in(tmp.path())) taken += name.rfind("taken", 0) == 0 ? 1 : 0;
    EXPECT_GT(taken, 0u);
}

// Permission bits alone do not stop root from opening the file for writing, so the expected -1
// requires the read-only mode itself to count. The records are the same as when the opening of the
// new content fails, and the filtered text is likewise kept in the temporary file.
TEST_F(Dline, ReadOnlyTargetIsRefusedForEveryUser) {
    const std::string target = work.file("TAV.INI", kSettings);
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);

    EXPECT_EQ(DLINE(target.c_str(), "buffer"), -1);

    EXPECT_EQ(trace_records(), (Records{{"A0002:0233", 2}, {"A0002:0236", 6}, {"A0004:0035", 6}}));
    EXPECT_EQ(tav_test::read_bytes(target), kSettings);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(names_in(work.path()), std::vector<std::string>{"TAV.INI"});
    EXPECT_TRUE(holds(tmp.path() + "/TMXAA.AAA", kFiltered));
}

// Two links in a row, chain.ini to TAV.INI to real/settings.ini. The new file must take the place
// of the last one; a rename over the name that was passed in would turn chain.ini into a plain
// file and leave the real settings as they were.
TEST_F(Dline, TargetThatIsALinkStaysALinkAndItsFileIsReplaced) {
    const std::string real = work.file("real/settings.ini", kSettings);
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    const std::string link = work.path() + "/TAV.INI";
    const std::string chain = work.path() + "/chain.ini";
    fs::create_symlink("real/settings.ini", link);  // relative to the link's folder
    fs::create_symlink(link, chain);

    EXPECT_EQ(DLINE(chain.c_str(), "buffer"), 0);

    EXPECT_TRUE(fs::is_symlink(chain));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("real/settings.ini"));
    EXPECT_TRUE(holds(real, kFiltered));
    struct stat st {};
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The new file was made and renamed in the real file's folder, and nothing else is left there.
    EXPECT_EQ(names_in(work.path() + "/real"), std::vector<std::string>{"settings.ini"});
    // The sort goes by byte value, so the capital T comes before the small c.
    EXPECT_EQ(names_in(work.path()), (std::vector<std::string>{"TAV.INI", "chain.ini", "real"}));
    EXPECT_TRUE(trace_records().empty());
}

// A writable file in a folder that takes no new file: rewritten in place, as before the
// replacement became a rename. Root may write any folder, so it plays user nobody for it.
TEST_F(Dline, AWritableFileInAReadOnlyFolderIsRewrittenInPlace) {
    const std::string folder = work.path() + "/ro";
    const std::string target = work.file("ro/TAV.INI", kSettings);
    const bool as_nobody = geteuid() == 0;
    if (as_nobody) {
        // User nobody has to be able to pass through work, own the target and its folder, and
        // create files in tmp. The temporary directories start out closed to other users.
        ASSERT_EQ(chmod(work.path().c_str(), 0755), 0);
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(tmp.path().c_str(), 0777), 0);
    }
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // Set last, after the file has been made and handed over: from here on the folder takes no new
    // name, although the file in it stays writable.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    struct stat before {};
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    // Root gives up its rights in a child, since setuid could not be undone here. The status tells
    // the outcomes apart: 0 for success, 1 when DLINE failed, 3 when the user could not be
    // changed, 4 when a signal ended the child.
    auto remove_lines = [&] {
        if (!as_nobody) return DLINE(target.c_str(), "buffer") == 0 ? 0 : 1;
        const pid_t pid = fork();
        if (pid == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
            _exit(DLINE(target.c_str(), "buffer") == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
    };
    EXPECT_EQ(remove_lines(), 0);
    EXPECT_TRUE(holds(target, kFiltered)) << tav_test::read_bytes(target);
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    // The same inode shows that the content was written into the existing file; the usual
    // replacement, tested further above, gives a different one.
    EXPECT_EQ(after.st_ino, before.st_ino) << "not the same file";
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"TAV.INI"});
    EXPECT_TRUE(temp_files(tmp.path()).empty()) << "the temporary file stayed";
    chmod(folder.c_str(), 0755);
}

// A target with a second name: both names keep one file, with the new text.
TEST_F(Dline, AHardLinkedTargetKeepsItsLinks) {
    // A rename would give TAV.INI a new file and leave backup.ini with the old text. Both names
    // showing the new text with a link count of 2 means that the shared file itself was rewritten.
    const std::string target = work.file("TAV.INI", kSettings);
    const std::string other = work.path() + "/backup.ini";
    fs::create_hard_link(target, other);
    EXPECT_EQ(DLINE(target.c_str(), "buffer"), 0);
    EXPECT_TRUE(holds(target, kFiltered));
    EXPECT_TRUE(holds(other, kFiltered));
    EXPECT_EQ(fs::hard_link_count(target), 2u);
    EXPECT_TRUE(fs::equivalent(target, other));
    EXPECT_EQ(names_in(work.path()), (std::vector<std::string>{"TAV.INI", "backup.ini"}));
}

// Opening a FIFO for reading normally blocks until a writer comes, and there is none here. The
// refusal leaves the same single record as a missing target or a directory.
TEST_F(Dline, FifoTargetIsRefusedWithoutWaiting) {
    const std::string target = work.path() + "/TAV.INI";
    ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            alarm(10);  // a hang ends the child with SIGALRM
            exit(DLINE(target.c_str(), "buffer") == -1 &&
                         trace_records() == Records{{"A0004:0035", 3}} &&
                         temp_files(tmp.path()).empty()
                     ? 0
                     : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Dline, TakesTheFirstNameThatCanBeCreated) {
    // A link in place of the first name must be neither followed nor replaced.
    const std::string victim = work.path() + "/victim";
    fs::create_symlink(victim, tmp.path() + "/TMXAA.AAA");
    // With the link at TMXAA.AAA and files from TMXAA.AAB to TMXAA.AAZ, 26 names are taken. The
    // last letter then starts again at A and the one before it moves on, so the next name is
    // TMXAA.ABA, and the directory ends up with 27 entries.
    for (char c = 'B'; c <= 'Z'; ++c) tmp.file(std::string("TMXAA.AA") + c, "old");
    const std::string target = work.file("TAV.INI", kSettings);
    // A successful run would delete its temporary file; failing at the target keeps it, so that
    // its name and mode can be looked at.
    fail_target_open(tmp.path() + "/TMXAA.ABA", kFiltered);

    EXPECT_EQ(DLINE(target.c_str(), "buffer"), -1);

    EXPECT_TRUE(holds(tmp.path() + "/TMXAA.ABA", kFiltered));
    // The link points to a file that does not exist, so following it on creation would have made
    // that file.
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_TRUE(fs::is_symlink(tmp.path() + "/TMXAA.AAA"));
    EXPECT_TRUE(holds(tmp.path() + "/TMXAA.AAZ", "old"));
    EXPECT_EQ(temp_files(tmp.path()).size(), 27u);
    struct stat st {};
    ASSERT_EQ(stat((tmp.path() + "/TMXAA.ABA").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The directory chosen is seen by where the temporary file stays after a failure at the target. If
// the file went elsewhere, the condition of fail_target_open would not hold and DLINE would not
// give the expected -1.
TEST_F(Dline, TemporaryDirectoryIsTmpThenTempThenTheCurrentOne) {
    tav_test::TempDir other;
    tav_test::TempDir current;
    struct Choice {
        const char* what;
        const char* tmp_value;  // nullptr: unset
        const char* temp_value;
        std::string expected;
    };
    // Kept in a variable of its own because the table stores bare pointers, which must stay valid
    // throughout the loop.
    const std::string tmp_slash = tmp.path() + "/";
    const Choice choices[] = {
        {"TMP before TEMP", tmp.path().c_str(), other.path().c_str(), tmp.path()},
        {"TMP with a trailing separator", tmp_slash.c_str(), nullptr, tmp.path()},
        {"TEMP without TMP", nullptr, other.path().c_str(), other.path()},
        {"neither", nullptr, nullptr, current.path()},
    };
    fs::current_path(current.path());
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.what);
        c.tmp_value ? setenv("TMP", c.tmp_value, 1) : unsetenv("TMP");
        c.temp_value ? setenv("TEMP", c.temp_value, 1) : unsetenv("TEMP");
        const std::string target = work.file("TAV.INI", kSettings);
        const std::string temp = c.expected + "/TMXAA.AAA";
        fail_target_open(temp, kFiltered);

        EXPECT_EQ(DLINE(target.c_str(), "buffer"), -1);

        EXPECT_TRUE(holds(temp, kFiltered));
        for (const std::string& dir : {tmp.path(), other.path(), current.path()}) {
            EXPECT_EQ(temp_files(dir).size(), dir == c.expected ? 1u : 0u) << dir;
        }
        EXPECT_EQ(fs::current_path(), fs::path(current.path()));
        // The first two cases share a directory, so the name TMXAA.AAA has to be free again.
        fs::remove(temp);
    }
}

// One unusable TMP value in a fresh child process; 0 when the call failed as expected.
int run_unusable_tmp(const std::string& value, const Records& expected,
                     const tav_test::TempDir& work) {
    // The target is then passed as a bare name. Together with the last check this shows that an
    // unusable TMP neither moves the process elsewhere nor makes it fall back to the current
    // directory for the temporary file.
    fs::current_path(work.path());
    setenv("TMP", value.c_str(), 1);
    const std::string target = work.file("TAV.INI", kSettings);
    const int result = DLINE("TAV.INI", "buffer");
    const Records records = trace_records();
    for (const Record& r : records) std::cerr << r.id << "/" << r.code << " ";
    std::cerr << "result " << result << "\n";
    const bool ok = result == -1 && records == expected && holds(target, kSettings) &&
                    fs::current_path() == fs::path(work.path()) && temp_files(work.path()).empty();
    return ok ? 0 : 1;
}

TEST_F(Dline, UnusableTmpLeavesTheChainAndTheCurrentDirectory) {
    // The same chain for three different reasons: what counts is that the directory could not be
    // entered. The drive letter is turned down at another step, so the first record of its chain
    // differs.
    const Records not_entered = {
        {"A0003:0044", 2}, {"A0003:0050", 2}, {"A0003:0052", 2}, {"A0004:0035", 2}};
    const struct {
        const char* what;
        std::string value;
        Records records;
    } cases[] = {
        {"missing directory", work.path() + "/missing", not_entered},
        {"a file, not a directory", work.file("plain", "x"), not_entered},
        {"longer than a path buffer", "/" + std::string(300, 'd'), not_entered},
        {"a drive letter",
         "C:\\TEMP",
         {{"A0003:0046", 1}, {"A0003:0050", 2}, {"A0003:0052", 2}, {"A0004:0035", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The child changes its current directory and TMP; neither change reaches the parent, so
        // the cases do not affect each other.
        EXPECT_EXIT(exit(run_unusable_tmp(c.value, c.records, work)), ::testing::ExitedWithCode(0),
                    "");
    }
}

// The run enters the temporary directory and comes back while it makes the name. A relative target
// can be found and replaced only if it is looked up from the original directory.
TEST_F(Dline, RelativeTargetAndCurrentDirectoryAfterSuccess) {
    const std::string target = work.file("TAV.INI", kSettings);
    fs::current_path(work.path());
    EXPECT_EQ(DLINE("TAV.INI", "buffer"), 0);
    EXPECT_EQ(fs::current_path(), fs::path(work.path()));
    EXPECT_TRUE(holds(target, kFiltered));
    EXPECT_TRUE(temp_files(tmp.path()).empty());
}

// A folder whose absolute path is exactly length bytes, below base (shorter than length).
std::string folder_of_length(const std::string& base, std::size_t length) {
    std::string path = base;
    while (path.size() < length) {
        // From a base of 20 bytes to a length of 400: room is 379, so 100 are taken and the path
        // has 121 bytes; room is 278, again 100, giving 222; room is 177, which fits in one name,
        // and 222 + 1 + 177 = 400. The base must be at least two bytes shorter than length, to
        // leave space for the separator and a name.
        const std::size_t room = length - path.size() - 1;  // after the separator
        // A name holds at most 255 bytes; taking 100 leaves more than one for the next.
        path += "/" + std::string(room > 255 ? 100 : room, 'd');
    }
    fs::create_directories(path);
    return path;
}

// DLINE with the current folder as given, in a fresh child process (a trace of its own); 0
// when the result, the records, the target and the current folder are as expected.
int run_in_current_folder(const std::string& folder, int expected_result, const Records& expected,
                          const std::string& target, const std::string& expected_text,
                          const std::string& tmp) {
    fs::current_path(folder);
    const int result = DLINE(target.c_str(), "buffer");
    const Records records = trace_records();
    for (const Record& r : records) std::cerr << r.id << "/" << r.code << " ";
    std::cerr << "result " << result << "\n";
    // No temporary file may remain in either case: a successful run deletes its own, and a refused
    // one has not made any.
    const bool ok = result == expected_result && records == expected &&
                    holds(target, expected_text) && fs::current_path() == fs::path(folder) &&
                    temp_files(tmp).empty();
    return ok ? 0 : 1;
}

// The current folder is saved in a path buffer while the temporary name is made: one of the
// longest path that fits is kept and entered again, one a byte longer is refused before the
// target is touched.
TEST_F(Dline, ACurrentFolderUpToThePathLimitIsSavedAndRestored) {
    // The limit counts the bytes of the path itself: kMaxPath bytes still work, and one more gives
    // -1. The texts are references to the constants above, which outlive the table.
    const struct {
        std::size_t length;
        int result;
        Records records;
        const std::string& text;
    } cases[] = {
        {platform::kMaxPath, 0, {}, kFiltered},
        {platform::kMaxPath + 1,
         -1,
         {{"A0003:0047", 1}, {"A0003:0050", 1}, {"A0003:0052", 2}, {"A0004:0035", 2}},
         kSettings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        tav_test::TempDir base;
        const std::string folder = folder_of_length(base.path(), c.length);
        ASSERT_EQ(folder.size(), c.length);
        // The child of the first case filters this file on disk, so it has to be written again
        // before the second case can expect it unchanged.
        const std::string target = work.file("TAV.INI", kSettings);
        EXPECT_EXIT(
            exit(run_in_current_folder(folder, c.result, c.records, target, c.text, tmp.path())),
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
