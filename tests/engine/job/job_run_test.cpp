// The engine call through the export TAV of the real library: the walk and its callbacks,
// results, error reports, command lines as the started program receives them, and the trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/job/job.h"
#include "job_support.h"

namespace {

using namespace job_test;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

int16_t answer(int16_t value) { return value; }

class JobRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(trace_records().size(), 0u) << "the library must start with an empty trace";
        ASSERT_EQ(veda1_trace()->trace_enabled, 1);
    }
    // Relative entries resolve against the data directory.
    void enter_data_dir() { ASSERT_EQ(chdir(data.path().c_str()), 0); }

    Host host;
    RecorderLog log;
    tav_test::TempDir data;
};

TEST_F(JobRun, WalkCallsBackInOrderAndNumbersFilesPerEntry) {
    data.file("a/one.txt");
    data.file("b/x.doc");
    data.file("b/y.doc");
    const std::string a = data.path() + "/a/", b = data.path() + "/b/";
    Block block(a + "*.txt;" + b + "*.doc", host);

    EXPECT_EQ(block.run(), 1);

    struct Seen {
        Kind kind;
        int phase;
        long number;
        std::optional<long> result;  // -1 stands for "a started program"
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const Call& c : host.calls) {
        EXPECT_EQ(c.version, 1);
        EXPECT_EQ(c.user_value, 0xC0FFEEu);
        std::optional<long> value = c.value;
        if (c.kind == Kind::Launch && value && *value >= 32) value = -1;
        seen.push_back({c.kind, c.phase, c.number, value});
    }
    const std::vector<Seen> expected = {
        {Kind::Entry, 1, 1, {}},      {Kind::Launch, 1, 1, {}}, {Kind::Launch, 2, 1, -1},
        {Kind::Entry, 2, 1, 1},       {Kind::Entry, 1, 2, {}},  {Kind::Launch, 1, 1, {}},
        {Kind::Launch, 2, 1, -1},     {Kind::Launch, 1, 2, {}}, {Kind::Launch, 2, 2, -1},
        {Kind::Entry, 2, 2, 1},
    };
    EXPECT_TRUE(seen == expected);
    // The launch and entry callbacks receive the Job, the error callback the block.
    EXPECT_NE(host.calls[0].block, &block.params);
    EXPECT_EQ(block.params.entry_count, 2);

    auto runs = log.runs(3);
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs, (std::vector<Args>{{a + "one.txt"}, {b + "x.doc"}, {b + "y.doc"}}));
    EXPECT_TRUE(trace_records().empty());
}

TEST_F(JobRun, StopsWhereTheHostAnswersZeroOnlyTheSignCounts) {
    struct Case {
        const char* name;
        Kind kind;
        int phase;
        long number;      // entry number or file number where the answer is given
        int16_t value;    // the answer there; every other answer is 1 (or 5)
        uint8_t result;
        int started;
        std::vector<Record> trace;
    };
    const std::vector<Case> cases = {
        {"entry 2 before", Kind::Entry, 1, 2, 0, 0, 3, {}},
        {"entry 1 after", Kind::Entry, 2, 1, 0, 0, 3, {}},
        {"third file before", Kind::Launch, 1, 3, 0, 0, 2, {}},
        {"second file after", Kind::Launch, 2, 2, 0, 0, 2, {}},
        {"entry 1 before -7", Kind::Entry, 1, 1, -7, 255, 0,
         {{"A0004:0030", 3}, {"KS0001:0022", 5}}},
        {"entry 2 after -1", Kind::Entry, 2, 2, -1, 255, 4,
         {{"A0004:0030", 4}, {"KS0001:0022", 5}}},
        {"first file before -1", Kind::Launch, 1, 1, -1, 255, 0,
         {{"A0004:0029", 5}, {"A0004:0030", 5}, {"KS0001:0022", 5}}},
        {"second file after -2", Kind::Launch, 2, 2, -2, 255, 2,
         {{"A0004:0029", 6}, {"A0004:0030", 5}, {"KS0001:0022", 5}}},
    };
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) data.file(std::string("e1/") + name);
    data.file("e2/4.txt");
    const std::string group = data.path() + "/e1/*.txt;" + data.path() + "/e2/*.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forked so that each case starts with an empty trace.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Host h;
            auto at = [&c](const Call& call) {
                return call.kind == c.kind && call.phase == c.phase && call.number == c.number
                           ? c.value
                           : int16_t{5};
            };
            h.entry_answer = at;
            h.launch_answer = at;
            h.program_error_answer_unused:;
            Block block(group, h);
            const uint8_t result = block.run();
            const bool ok = result == c.result && h.started == c.started &&
                            trace_records() == c.trace;
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

}  // namespace
