// Memory failures inside the engine call, made through the platform's fault seam: each gives
// its stated result and records, releases what it holds and never crashes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "helpers/faults.h"
#include "job_support.h"

namespace {

using namespace job_test;

// The count-th allocation from now on fails.
void fail_allocation_in(long count) { tav_test::fail_nth(platform::FaultPoint::Alloc, count); }

enum class Arm { AtStart, AfterEntryBefore, AfterLaunchBefore };

struct FaultCase {
    const char* name;
    Arm arm;
    long count;  // which allocation after the arming point fails
    uint8_t result;
    int started;
    std::vector<Record> trace;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class AllocationFails : public ::testing::TestWithParam<FaultCase> {
protected:
    Host host;
    RecorderLog log;
    tav_test::TempDir data;
};

TEST_P(AllocationFails, GivesItsResultAndRecords) {
    const FaultCase& c = GetParam();
    ASSERT_TRUE(trace_records().empty());
    data.file("w/1.txt");
    host.error_answer = [](const Call&) { return int16_t{1}; };  // go on after every report
    host.entry_answer = [&c](const Call& call) {
        if (c.arm == Arm::AfterEntryBefore && call.phase == 1) fail_allocation_in(c.count);
        return int16_t{1};
    };
    host.launch_answer = [&c](const Call& call) {
        if (c.arm == Arm::AfterLaunchBefore && call.phase == 1) fail_allocation_in(c.count);
        if (c.arm == Arm::AfterLaunchBefore && call.phase == 2) {
            EXPECT_EQ(*call.value, -2);
        }
        return int16_t{1};
    };
    Block block(data.path() + "/w/*.txt", host);
    if (c.arm == Arm::AtStart) fail_allocation_in(c.count);
    EXPECT_EQ(block.run(), c.result);
    EXPECT_EQ(host.started, c.started);
    EXPECT_EQ(trace_records(), c.trace);
}

const std::vector<Record> kLoopTail = {{"A0004:0030", 5}, {"KS0001:0022", 5}};
std::vector<Record> chain(std::vector<Record> inner) {
    inner.insert(inner.end(), kLoopTail.begin(), kLoopTail.end());
    return inner;
}

const FaultCase kFaultCases[] = {
    {"EntryCopy",
     Arm::AtStart,
     1,
     254,
     0,
     {{"A0003:0120", 3}, {"A0004:0030", 2}, {"KS0001:0022", 5}}},
    {"CommandLine", Arm::AfterEntryBefore, 1, 255, 0, chain({{"A0004:0029", 1}})},
    {"TargetPath", Arm::AfterEntryBefore, 2, 255, 0, chain({{"A0004:0029", 2}})},
    {"LinkedName1", Arm::AfterEntryBefore, 3, 255, 0, chain({{"A0004:0029", 3}})},
    {"LinkedName2", Arm::AfterEntryBefore, 4, 255, 0, chain({{"A0004:0029", 4}})},
    {"SearchBuffer", Arm::AfterEntryBefore, 5, 255, 0,
     chain({{"A0004:0027", 1}, {"A0004:0029", 8}})},
    {"LaunchText", Arm::AfterLaunchBefore, 1, 255, 0,
     chain({{"A0003:0121", 1}, {"A0004:0029", 7}})},
};
INSTANTIATE_TEST_SUITE_P(Table, AllocationFails, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every allocation of a whole run failing in turn, each in a child process of its own so the
// trace starts empty: no crash, never a silent success, a failed result with the run's own
// record last, and once no allocation is left to fail, the run succeeds.
struct ChildReport {
    uint8_t result;
    uint8_t injected;  // the chosen allocation was reached
    EngineContext trace;
};

TEST(AllocationSweep, EveryAllocationFailingInTurn) {
    tav_test::TempDir data;
    RecorderLog log;
    data.file("w/1.txt");
    data.file("w/2.txt");
    const std::string group = data.path() + "/w/*.txt;" + data.path() + "/w/1.*";
    bool completed = false;
    for (long n = 1; n < 500 && !completed; ++n) {
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            Host h;
            h.error_answer = [](const Call&) { return int16_t{1}; };
            Block block(group, h);
            tav_test::fail_nth(platform::FaultPoint::Alloc, n);
            ChildReport report{};
            report.result = block.run();
            report.injected = tav_test::injected();
            std::memcpy(&report.trace, veda1_trace(), sizeof report.trace);
            const bool sent = write(channel[1], &report, sizeof report) == sizeof report;
            close(channel[1]);
            std::exit(sent ? 0 : 3);  // a normal exit, so a leak checker gets its say
        }
        close(channel[1]);
        ChildReport report{};
        const bool received = read(channel[0], &report, sizeof report) == sizeof report;
        close(channel[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        SCOPED_TRACE("allocation " + std::to_string(n));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        ASSERT_TRUE(received);
        if (!report.injected) {
            EXPECT_EQ(report.result, 1);
            EXPECT_EQ(int{report.trace.trace_count}, 0);
            completed = true;
            continue;
        }
        EXPECT_TRUE(report.result == 255 || report.result == 254) << int{report.result};
        ASSERT_GT(int{report.trace.trace_count}, 0);
        const int last = report.trace.trace_count - 1;
        if (report.trace.trace_count < 5) {
            EXPECT_STREQ(report.trace.trace_ids[last], "KS0001:0022");
            EXPECT_EQ(int32_t{report.trace.trace_codes[last]}, 5);
        }
    }
    EXPECT_TRUE(completed);
}

}  // namespace
