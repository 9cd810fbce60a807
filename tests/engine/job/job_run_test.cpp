// The engine call through the export TAV of the real library: the walk and its callbacks,
// results, error reports, command lines as the started program receives them, and the trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/job/job.h"
#include "job_support.h"

namespace {

using namespace job_test;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

// Runs whole jobs and checks them from three sides: what the host callbacks were told, what the
// started recorder programs received as arguments, and what the engine wrote to its trace. A test
// creates files in the temporary directory, builds a Block over a target group and calls run(),
// which refreshes the block's pointers and enters TAV. The callbacks reach their Host through one
// global pointer, set by the Block built last, so a new Host needs a new Block. The trace outlives
// a run, which is why each test insists on finding it empty.
class JobRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here skips the test body. Both checks matter: records left over would
        // shift every expected trace, and a full trace switches itself off and would record
        // nothing more.
        ASSERT_TRUE(trace_records().empty()) << "the library must start with an empty trace";
        ASSERT_EQ(veda1_trace()->trace_enabled, 1);
    }
    // Relative entries resolve against the data directory.
    void enter_data_dir() { ASSERT_EQ(chdir(data.path().c_str()), 0); }
    // The closing slash lets a file pattern be appended directly.
    std::string dir(const std::string& name) const { return data.path() + "/" + name + "/"; }

    Host host;
    // Its constructor sets RECORDER_LOG, so the log's place is fixed before the test body starts a
    // program.
    RecorderLog log;
    tav_test::TempDir data;
};

// --------------------------------------------------------------- walk and answers

TEST_F(JobRun, WalkCallsBackInOrderAndNumbersFilesPerEntry) {
    data.file("a/one.txt");
    data.file("b/x.doc");
    data.file("b/y.doc");
    Block block(dir("a") + "*.txt;" + dir("b") + "*.doc", host);

    EXPECT_EQ(block.run(), 1);

    // A call reduced to what is the same in every run, so that the whole sequence can be compared
    // at once.
    struct Seen {
        Kind kind;
        int phase;
        long number;
        std::optional<long> value;  // 99 stands for a started program
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const Call& c : host.calls) {
        EXPECT_EQ(c.version, 1);
        EXPECT_EQ(c.user_value, 0xC0FFEEu);
        EXPECT_NE(c.block, &block.params);  // the Job, not the caller's block
        std::optional<long> value = c.value;
        // A launch result of 32 or more means started, but its exact value is not predictable, so
        // all of them fold into 99.
        if (c.kind == Kind::Launch && value && *value >= 32) value = 99;
        seen.push_back({c.kind, c.phase, c.number, value});
    }
    // Each entry is bracketed by its phase 1 and phase 2 calls, and each file inside it likewise.
    // File numbers start again at 1 in the second entry, while entry numbers run on.
    const std::vector<Seen> expected = {
        {Kind::Entry, 1, 1, {}},  {Kind::Launch, 1, 1, {}}, {Kind::Launch, 2, 1, 99},
        {Kind::Entry, 2, 1, 1},   {Kind::Entry, 1, 2, {}},  {Kind::Launch, 1, 1, {}},
        {Kind::Launch, 2, 1, 99}, {Kind::Launch, 1, 2, {}}, {Kind::Launch, 2, 2, 99},
        {Kind::Entry, 2, 2, 1},
    };
    EXPECT_TRUE(seen == expected);
    EXPECT_EQ(block.entry_count(), 2);

    auto runs = log.runs(3);
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs, (std::vector<Args>{
                        {dir("a") + "one.txt"}, {dir("b") + "x.doc"}, {dir("b") + "y.doc"}}));
    EXPECT_TRUE(trace_records().empty());
}

TEST_F(JobRun, EntryWithoutFilesIsNoError) {
    data.file("real/f.txt");
    // Three kinds of entry in turn: a directory that does not exist, one without a match, and one
    // with a match. The first two must neither stop the walk nor change the result of 1.
    Block block(dir("nowhere") + "*.txt;" + dir("real") + "*.zzz;" + dir("real") + "*.txt", host);
    EXPECT_EQ(block.run(), 1);
    std::vector<long> results;
    for (const Call& c : host.of(Kind::Entry))
        if (c.phase == 2) results.push_back(*c.value);
    EXPECT_EQ(results, (std::vector<long>{1, 1, 1}));
    EXPECT_EQ(log.runs(1), (std::vector<Args>{{dir("real") + "f.txt"}}));
    EXPECT_TRUE(trace_records().empty());
}

struct AnswerCase {
    const char* name;
    Kind kind;
    int phase;
    long number;    // entry number or file number where the answer is given
    int16_t value;  // the answer there; every other answer is 5
    uint8_t result;
    int started;
    std::vector<Record> trace;
};

// Without this GoogleTest would show the parameter as raw bytes in its messages.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class HostAnswers : public JobRun, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(HostAnswers, DecideHowTheRunGoesOn) {
    const AnswerCase& c = GetParam();
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) data.file(std::string("e1/") + name);
    data.file("e2/4.txt");
    // One function serves both callbacks: the kind is part of the match, so only the chosen call
    // gets the special answer and the others get 5, which lets the run go on.
    auto at = [&c](const Call& call) {
        return call.kind == c.kind && call.phase == c.phase && call.number == c.number ? c.value
                                                                                       : int16_t{5};
    };
    host.entry_answer = at;
    host.launch_answer = at;
    Block block(dir("e1") + "*.txt;" + dir("e2") + "*.txt", host);

    EXPECT_EQ(block.run(), c.result);
    EXPECT_EQ(host.started, c.started);
    EXPECT_EQ(trace_records(), c.trace);
    EXPECT_EQ(log.runs(c.started).size(), static_cast<std::size_t>(c.started));
    // An entry whose file loop ran always gets its phase-2 call, unless phase 1 refused it.
    const auto entries = host.of(Kind::Entry);
    ASSERT_FALSE(entries.empty());
    // A launch answer that stops or fails the run still leads through the phase 2 call of its
    // entry. An entry refused in phase 1 gets none, so those cases are left out.
    if (c.kind == Kind::Launch) {
        EXPECT_EQ(entries.back().phase, 2);
    }
}

// An answer of 0 ends the run quietly with result 0; a negative one gives 255 and a trace that
// reads from the inner step outwards. Launch refusals therefore add A0004:0029 in front, with code
// 5 for phase 1 and 6 for phase 2, while entry refusals begin at A0004:0030 with 3 or 4. In
// "File2After0" the second program already runs when the answer comes, so two are started.
const AnswerCase kAnswerCases[] = {
    {"Entry2Before0", Kind::Entry, 1, 2, 0, 0, 3, {}},
    {"Entry1After0", Kind::Entry, 2, 1, 0, 0, 3, {}},
    {"File3Before0", Kind::Launch, 1, 3, 0, 0, 2, {}},
    {"File2After0", Kind::Launch, 2, 2, 0, 0, 2, {}},
    {"Entry1BeforeMinus7", Kind::Entry, 1, 1, -7, 255, 0, {{"A0004:0030", 3}, {"KS0001:0022", 5}}},
    {"Entry2AfterMinus1", Kind::Entry, 2, 2, -1, 255, 4, {{"A0004:0030", 4}, {"KS0001:0022", 5}}},
    {"File1BeforeMinus1",
     Kind::Launch,
     1,
     1,
     -1,
     255,
     0,
     {{"A0004:0029", 5}, {"A0004:0030", 5}, {"KS0001:0022", 5}}},
    {"File2AfterMinus2",
     Kind::Launch,
     2,
     2,
     -2,
     255,
     2,
     {{"A0004:0029", 6}, {"A0004:0030", 5}, {"KS0001:0022", 5}}},
};
INSTANTIATE_TEST_SUITE_P(Table, HostAnswers, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine goes on with what the host left behind the addresses it received.
struct PokeCase {
    const char* name;
    Kind kind;
    int phase;
    long number;  // every call with this kind, phase and number is poked
    // The widths differ by callback: a4 is a 16-bit entry number or a 32-bit file number, a5 an
    // 8-bit loop result or a 32-bit launch result. In phase 1 a5 is null and must not be written.
    std::function<void(void* a3, void* a4, void* a5)> poke;
    // For example "L2:1" is the launch callback in phase 2 for file 1.
    const char* calls;  // kind, phase:number of every entry and launch call
    uint8_t result;
    std::vector<Record> trace;
};

void PrintTo(const PokeCase& c, std::ostream* out) { *out << c.name; }

class HostWrites : public JobRun, public ::testing::WithParamInterface<PokeCase> {};

TEST_P(HostWrites, DecideWhatTheEngineDoesNext) {
    const PokeCase& c = GetParam();
    data.file("e1/1.txt");
    data.file("e1/2.txt");
    data.file("e2/3.txt");
    data.file("e3/4.txt");
    // The host records a call before it pokes, so the list shows the value as the engine passed
    // it, and the effect appears only in later calls.
    host.poke = [&c](const Call& call, void* a3, void* a4, void* a5) {
        if (call.kind == c.kind && call.phase == c.phase && call.number == c.number)
            c.poke(a3, a4, a5);
    };
    Block block(dir("e1") + "*.txt;" + dir("e2") + "*.txt;" + dir("e3") + "*.txt", host);

    EXPECT_EQ(block.run(), c.result);
    std::string calls;
    for (const Call& call : host.calls) {
        if (call.kind == Kind::Error) continue;
        if (!calls.empty()) calls += ' ';
        calls += (call.kind == Kind::Entry ? "E" : "L") + std::to_string(call.phase) + ":" +
                 std::to_string(call.number);
    }
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(trace_records(), c.trace);
}

// The engine counts on from what it finds: 2 written after entry 1 makes the next entry 3, and 10
// written after file 1 makes the next file 11. Entry and launch results are read back as well, so
// a negative one fails the run. The phase is not taken over: 9 written in phase 1 is still
// followed by phase 2.
const PokeCase kPokeCases[] = {
    {"EntryNumberSkipsEntry2",
     Kind::Entry,
     2,
     1,
     [](void*, void* a4, void*) { *static_cast<int16_t*>(a4) = 2; },
     "E1:1 L1:1 L2:1 L1:2 L2:2 E2:1 E1:3 L1:1 L2:1 E2:3",
     1,
     {}},
    {"LoopResultFails",
     Kind::Entry,
     2,
     1,
     [](void*, void*, void* a5) { *static_cast<int8_t*>(a5) = -1; },
     "E1:1 L1:1 L2:1 L1:2 L2:2 E2:1",
     255,
     {{"A0004:0030", 5}, {"KS0001:0022", 5}}},
    {"LoopResultStops",
     Kind::Entry,
     2,
     1,
     [](void*, void*, void* a5) { *static_cast<int8_t*>(a5) = 0; },
     "E1:1 L1:1 L2:1 L1:2 L2:2 E2:1",
     0,
     {}},
    {"LaunchResultFailsTheCheck",
     Kind::Launch,
     2,
     1,
     [](void*, void*, void* a5) { *static_cast<int32_t*>(a5) = -100005; },
     "E1:1 L1:1 L2:1 E2:1",
     255,
     {{"A0004:0029", 7}, {"A0004:0030", 5}, {"KS0001:0022", 5}}},
    {"FileNumberCountsOn",
     Kind::Launch,
     2,
     1,
     [](void*, void* a4, void*) { *static_cast<uint32_t*>(a4) = 10; },
     "E1:1 L1:1 L2:1 L1:11 L2:11 E2:1 E1:2 L1:1 L2:1 E2:2 E1:3 L1:1 L2:1 E2:3",
     1,
     {}},
    {"PhaseIsSetAnew",
     Kind::Launch,
     1,
     1,
     [](void* a3, void*, void*) { *static_cast<uint16_t*>(a3) = 9; },
     "E1:1 L1:1 L2:1 L1:2 L2:2 E2:1 E1:2 L1:1 L2:1 E2:2 E1:3 L1:1 L2:1 E2:3",
     1,
     {}},
};
INSTANTIATE_TEST_SUITE_P(Table, HostWrites, ::testing::ValuesIn(kPokeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ block and group checks

class WrongVersion : public JobRun, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(WrongVersion, IsRefusedWithoutTouchingAnything) {
    Block block(";A;;B;", host);
    block.params.version = GetParam();
    // A value no run here would produce; together with the group text, which still has its extra
    // separators, it shows that the block was not written to.
    block.params.entry_count = 77;
    EXPECT_EQ(block.run(), 255);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(block.entry_count(), 77);
    EXPECT_EQ(block.group_text(), ";A;;B;");
    EXPECT_TRUE(trace_records().empty());
}
// Version 2 is the extended block; its refusals are tested with the extension.
INSTANTIATE_TEST_SUITE_P(Versions, WrongVersion, ::testing::Values(0, 3, 0xFFFF));

struct BlockCase {
    const char* name;
    // Damages one field of a block that is otherwise complete.
    std::function<void(Block&)> spoil;
    int subcode;
    int message;
    int16_t answer;
    uint8_t result;
};

void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

class BadBlock : public JobRun, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BadBlock, IsReportedAndNeverRead) {
    const BlockCase& c = GetParam();
    data.file("f.txt");
    host.error_answer = [&c](const Call&) { return c.answer; };
    Block block(dir("") + "f.txt", host);
    // The pointers are set first and then spoiled, and TAV is called directly, because run() would
    // call point() again and restore them.
    block.point();
    c.spoil(block);
    EXPECT_EQ(TAV(&block.params), c.result);
    ASSERT_EQ(host.calls.size(), 1u);
    const Call& e = host.calls[0];
    EXPECT_EQ(e.kind, Kind::Error);
    // These errors come before the walk, so the callback gets the caller's own block, not the Job
    // that entry and launch calls see.
    EXPECT_EQ(e.block, &block.params);
    EXPECT_EQ(e.number, c.subcode);
    EXPECT_EQ(e.value, c.message);
    // The block does hold a user value, yet this report carries 0.
    EXPECT_EQ(e.user_value, 0u);
    EXPECT_EQ(trace_records(), (std::vector<Record>{{"KS0001:0022", c.subcode}}));
}

const char kEmpty[] = "";
// Only the answer 0 changes the outcome, to result 0. A positive answer cannot make a broken block
// usable, so 1 and 7 end in 255 just as -1 does. A bad program or group is sub-code 1, a bad
// separator or slot is sub-code 2.
const BlockCase kBlockCases[] = {
    {"EmptyProgram", [](Block& b) { b.params.program = kEmpty; }, 1, 119, -1, 255},
    {"MissingProgramGoOn", [](Block& b) { b.params.program = nullptr; }, 1, 119, 1, 255},
    {"MissingGroup", [](Block& b) { b.params.target_group = nullptr; }, 1, 119, 1, 255},
    {"EmptyGroupStop", [](Block& b) { b.group[0] = 0; }, 1, 119, 0, 0},
    {"MissingSeparator", [](Block& b) { b.params.separator = nullptr; }, 2, 304, 1, 255},
    {"EmptySeparator", [](Block& b) { b.params.separator = kEmpty; }, 2, 304, -1, 255},
    {"MissingSlot3Stop", [](Block& b) { b.params.cmd_slot_3 = nullptr; }, 2, 304, 0, 0},
    {"MissingSlot6GoOn", [](Block& b) { b.params.cmd_slot_6 = nullptr; }, 2, 304, 7, 255},
};
INSTANTIATE_TEST_SUITE_P(Table, BadBlock, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct EmptyGroupCase {
    int16_t answer;
    uint8_t result;
    std::vector<Record> trace;
};

void PrintTo(const EmptyGroupCase& c, std::ostream* out) { *out << "answer " << c.answer; }

class OnlySeparators : public JobRun, public ::testing::WithParamInterface<EmptyGroupCase> {};

// The group passes the block check because it is not empty, and turns out to hold no entries only
// once it is normalised. That is why the callers' text and count are already changed when the
// report comes.
TEST_P(OnlySeparators, AreReportedAsNoEntries) {
    const EmptyGroupCase& c = GetParam();
    host.error_answer = [&c](const Call&) { return c.answer; };
    Block block(";;;", host);
    EXPECT_EQ(block.run(), c.result);
    EXPECT_EQ(block.group_text(), "");
    EXPECT_EQ(block.entry_count(), 0);
    EXPECT_TRUE(host.of(Kind::Entry).empty());
    EXPECT_TRUE(host.of(Kind::Launch).empty());
    std::vector<Record> reports;
    for (const Call& e : host.of(Kind::Error))
        reports.push_back({std::to_string(*e.value), static_cast<int>(e.number)});
    std::vector<Record> expected_reports{{"705", 4}};
    // Here a positive answer does let the engine go on, but with nothing to walk it reports a
    // second time and returns 2.
    if (c.answer > 0) expected_reports.push_back({"710", 6});
    EXPECT_EQ(reports, expected_reports);
    EXPECT_EQ(trace_records(), c.trace);
}
INSTANTIATE_TEST_SUITE_P(Answers, OnlySeparators,
                         ::testing::Values(EmptyGroupCase{-1, 255, {{"KS0001:0022", 4}}},
                                           EmptyGroupCase{0, 0, {{"KS0001:0022", 4}}},
                                           EmptyGroupCase{
                                               1, 2, {{"KS0001:0022", 4}, {"KS0001:0022", 6}}}));

TEST_F(JobRun, NormalisedGroupIsWrittenBackToTheCaller) {
    data.file("A.TXT");
    data.file("B.TXT");
    enter_data_dir();
    // The entries are relative and are handed on as written, so the programs receive "A.TXT" and
    // not a full path.
    Block block(";A.TXT;;B.TXT;", host);
    EXPECT_EQ(block.run(), 1);
    EXPECT_EQ(block.group_text(), "A.TXT;B.TXT");
    EXPECT_EQ(block.entry_count(), 2);
    auto runs = log.runs(2);  // the two programs run side by side: either may write first
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs, (std::vector<Args>{{"A.TXT"}, {"B.TXT"}}));
}

// Entries the search cannot even begin: one longer than a path, one on a drive.
class UnsearchableEntry : public JobRun, public ::testing::WithParamInterface<bool> {};

// A directory that merely does not exist is no error; an entry that cannot be searched at all is.
// Both forms fail with the same records and before any launch callback.
TEST_P(UnsearchableEntry, FailsTheRun) {
    const std::string group = GetParam() ? dir(std::string(280, 'd')) + "*.txt" : "Q:*.TXT";
    Block block(group, host);
    EXPECT_EQ(block.run(), 255);
    EXPECT_EQ(host.of(Kind::Launch).size(), 0u);
    EXPECT_EQ(trace_records(),
              (std::vector<Record>{
                  {"A0004:0027", 2}, {"A0004:0029", 8}, {"A0004:0030", 5}, {"KS0001:0022", 5}}));
}
INSTANTIATE_TEST_SUITE_P(Entries, UnsearchableEntry, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "TooLong" : "OnADrive");
});

TEST_F(JobRun, TraceKeepsTheFirstFiveRecords) {
    Block block("f.txt", host);
    // run() takes the pointer from this string each time, so every run meets an empty program and
    // fails in the block check with exactly one record.
    block.program.clear();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(block.run(), 255);
    EXPECT_EQ(trace_records(), std::vector<Record>(5, {"KS0001:0022", 1}));
    EXPECT_EQ(veda1_trace()->trace_enabled, 0);
    // The full trace silences only the records: the host is still told of the sixth failure.
    EXPECT_EQ(host.of(Kind::Error).size(), 6u);
}

// ---------------------------------------------------------------------- launching

TEST_F(JobRun, RefusedLaunchEndsTheRunOnlyWithTheErrorCheck) {
    data.file("w/1.txt");
    data.file("w/2.txt");
    for (uint8_t no_error_check : {0, 1}) {
        SCOPED_TRACE(no_error_check);
        // A host for each pass keeps the calls of the two runs apart; building the Block on it
        // also makes it the current one.
        Host h;
        Block block(dir("w") + "*.txt", h);
        block.program = data.path() + "/missing-program";
        block.params.no_error_check = no_error_check;
        if (no_error_check == 0) {
            EXPECT_EQ(block.run(), 255);
            EXPECT_EQ(
                trace_records(),
                (std::vector<Record>{{"A0004:0029", 7}, {"A0004:0030", 5}, {"KS0001:0022", 5}}));
        } else {
            EXPECT_EQ(block.run(), 1);
        }
        std::vector<long> results;
        for (const Call& c : h.of(Kind::Launch))
            if (c.phase == 2) results.push_back(*c.value);
        // With the check the first refusal ends the run, so there is one result; without it both
        // files are tried and both results reach the host.
        EXPECT_EQ(results, std::vector<long>(no_error_check == 0 ? 1 : 2, -100000 - 2));
    }
    EXPECT_EQ(trace_records().size(), 3u);  // the run without the check added nothing
}

TEST_F(JobRun, CommandLineHoldsTheSlotsInTheirPlaces) {
    data.file("w/A.TXT");
    // The callback's second argument is the Job, whose line can be read while the call lasts. The
    // first launch call is phase 1, so the line must be complete before anything starts.
    host.read_line = [](void* job) {
        return std::string(static_cast<veda1::Job*>(job)->command_line);
    };
    Block block(dir("w") + "*.TXT", host);
    // Slots 2 and 5 are patterns for linked names: with the target A.TXT, "*.L1" becomes "A.L1".
    // The target itself stands between slots 3 and 4. Double blanks inside a slot survive in the
    // line but separate arguments for the program, and blanks at the end of the line are dropped.
    const char* slots[6] = {"-a", "*.L1", "b  c", "-d", "*.L2", "e  f  "};
    for (int i = 0; i < 6; ++i) block.slots[i] = slots[i];
    EXPECT_EQ(block.run(), 1);
    const auto launches = host.of(Kind::Launch);
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].command_line, "-a A.L1 b  c " + dir("w") + "A.TXT -d A.L2 e  f");
    EXPECT_EQ(
        log.runs(1),
        (std::vector<Args>{{"-a", "A.L1", "b", "c", dir("w") + "A.TXT", "-d", "A.L2", "e", "f"}}));
}

TEST_F(JobRun, ProgramPathWithABlankStartsAsItIs) {
    data.file("f.txt");
    const std::string program = data.path() + "/my tools/rec order";
    fs::create_directories(data.path() + "/my tools");
    // The copy keeps the permissions, so it can be started. Its path has blanks in a directory and
    // in the name; if it were split at them, the program would not be found or would see extra
    // arguments.
    fs::copy_file(TAV_RECORDER_PATH, program);
    enter_data_dir();
    Block block("f.txt", host);
    block.program = program;
    block.slots[0] = "x";
    EXPECT_EQ(block.run(), 1);
    EXPECT_EQ(host.started, 1);
    EXPECT_EQ(log.runs(1), (std::vector<Args>{{"x", "f.txt"}}));
}

TEST_F(JobRun, LinkedNamesFollowTheirPatterns) {
    data.file("w/A.TXT");
    enter_data_dir();
    struct Case {
        const char* entry;
        const char* pattern;
        Args args;
    };
    // Only a part that is exactly "*" is filled from the target. For w/A.TXT, "*:*\*.BAK" takes
    // the empty drive, "w/" and "A" and keeps ".BAK", giving "w/A.BAK". "OLD_*.TXT" has a longer
    // name part and stays literal. Without a directory part the result has none, and an empty
    // pattern adds no argument at all.
    const std::vector<Case> cases = {
        {"w/*.TXT", "*:*\\*.BAK", {"w/A.BAK", "w/A.TXT"}},
        {"w/*.TXT", "*:*/*.BAK", {"w/A.BAK", "w/A.TXT"}},
        {"w\\*.TXT", "*:*/*.BAK", {"w\\A.BAK", "w\\A.TXT"}},
        {"w/*.TXT", "*:*\\*.*", {"w/A.TXT", "w/A.TXT"}},
        {"w/*.TXT", "*.BAK", {"A.BAK", "w/A.TXT"}},
        {"w/*.TXT", "*.HTML", {"A.HTML", "w/A.TXT"}},
        {"w/*.TXT", "OLD_*.TXT", {"OLD_*.TXT", "w/A.TXT"}},
        {"w/*.TXT", "*", {"A", "w/A.TXT"}},
        {"w/*.TXT", "/out/*.*", {"/out/A.TXT", "w/A.TXT"}},
        {"w/*.TXT", "/out", {"/out", "w/A.TXT"}},
        {"w/*.TXT", "", {"w/A.TXT"}},
        {"*.TXT", "", {}},  // nothing there: no file, no run
    };
    int expected_runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.pattern);
        Host h;
        Block block(c.entry, h);
        block.slots[1] = c.pattern;
        EXPECT_EQ(block.run(), 1);
        if (c.args.empty()) {
            EXPECT_EQ(h.started, 0);
            continue;
        }
        ++expected_runs;
        // The log grows over all cases. Each case starts one program and waits for its record, so
        // the last record belongs to the current case.
        const auto runs = log.runs(expected_runs);
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(expected_runs));
        EXPECT_EQ(runs.back(), c.args);
    }
    // The second linked name stands after the slot that follows the target.
    Host h;
    Block block("w/*.TXT", h);
    block.slots[3] = "-o";
    block.slots[4] = "*.OUT";
    EXPECT_EQ(block.run(), 1);
    EXPECT_EQ(log.runs(expected_runs + 1).back(), (Args{"w/A.TXT", "-o", "A.OUT"}));
}

TEST_F(JobRun, HostileFileNamesStayOneArgument) {
    // Blanks, a tab, a quote, a leading dash and shell syntax, each of which could split or change
    // an argument if the line were read naively.
    const std::vector<std::string> names = {
        "a b.txt",        "tab\there.txt",    "q\"uote.txt", "-rf.txt", "$(touch pwned).txt",
        "semi;colon.txt", "`touch pwned`.txt"};
    for (const auto& name : names) data.file(name);
    enter_data_dir();
    Block block("*.txt", host);
    block.slots[1] = "*.bak";
    EXPECT_EQ(block.run(), 1);
    ASSERT_EQ(host.started, static_cast<int>(names.size()));

    std::vector<Args> expected;
    for (const auto& name : names) {
        const std::string stem = name.substr(0, name.size() - 4);
        // A name that begins with a dash gets "./" in front, so the program cannot take it for an
        // option; the linked name made from it needs the same.
        const std::string prefix = name[0] == '-' ? "./" : "";
        expected.push_back({prefix + stem + ".bak", prefix + name});
    }
    auto runs = log.runs(static_cast<int>(names.size()));
    std::sort(runs.begin(), runs.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(runs, expected);
    // Had a shell expanded one of the names, touch would have created this file in the current
    // directory.
    EXPECT_FALSE(fs::exists(data.path() + "/pwned"));
}

struct LineCase {
    uint16_t buffer_size;
    std::size_t line_length;
    bool fits;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.buffer_size << "/" << c.line_length;
}

class LineLimit : public JobRun, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineLimit, LineThatDoesNotFitIsNeverLaunched) {
    const LineCase& c = GetParam();
    data.file("A.TXT");
    enter_data_dir();
    Block block("A.TXT", host);
    block.params.buffer_size = c.buffer_size;
    // The 6 bytes are the blank and "A.TXT": for a length of 128 the slot gets 122 letters.
    block.slots[0] = std::string(c.line_length - 6, 'x');  // "<slot 1> A.TXT"
    block.slots[5] = "   ";                                // trailing blanks never count
    if (c.fits) {
        EXPECT_EQ(block.run(), 1);
        EXPECT_EQ(host.started, 1);
        EXPECT_TRUE(trace_records().empty());
        EXPECT_EQ(log.runs(1), (std::vector<Args>{{block.slots[0], "A.TXT"}}));
    } else {
        EXPECT_EQ(block.run(), 255);
        // The length is checked before phase 1, so the host is not even asked about the file.
        EXPECT_TRUE(host.of(Kind::Launch).empty());
        EXPECT_EQ(trace_records(),
                  (std::vector<Record>{{"A0004:0029", 9}, {"A0004:0030", 5}, {"KS0001:0022", 5}}));
    }
}
// A usable size leaves one byte for the terminator: 129 holds 128 characters and 1024 holds 1023.
// The sizes 128 and 0 are not taken literally but behave like 2048, so 2047 characters fit and
// 2048 do not.
INSTANTIATE_TEST_SUITE_P(Sizes, LineLimit,
                         ::testing::Values(LineCase{129, 128, true}, LineCase{129, 129, false},
                                           LineCase{128, 2047, true}, LineCase{128, 2048, false},
                                           LineCase{0, 2047, true}, LineCase{0, 2048, false},
                                           LineCase{1024, 1023, true},
                                           LineCase{1024, 1024, false}));

}  // namespace
