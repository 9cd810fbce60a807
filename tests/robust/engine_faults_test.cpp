// Every allocation of an engine call failing in turn, through the exports of the real
// library: each run gives a failed result with a chain of trace records, never a crash, and
// releases what it took (the sanitizer build's leak check runs at each child's exit). Each
// run happens in a child process of its own, so it starts with an empty trace.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "helpers/faults.h"
#include "helpers/support.h"
#include "veda1.h"

namespace {

using platform::FaultPoint;

struct Report {
    int32_t result;
    uint8_t injected;
    EngineContext trace;
};

// Runs body in a child with the n-th allocation failing; false when the child did not end
// normally with status 0 (a crash, or a leak found at its exit).
bool run_child(long n, const std::function<int32_t()>& body, Report& report, int& status) {
    int channel[2];
    if (pipe(channel) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(channel[0]);
        tav_test::fail_nth(FaultPoint::Alloc, n);
        Report out{};
        out.result = body();
        out.injected = tav_test::injected();
        tav_test::clear_faults();
        std::memcpy(&out.trace, veda1_trace(), sizeof out.trace);
        const bool sent = write(channel[1], &out, sizeof out) == sizeof out;
        close(channel[1]);
        std::exit(sent ? 0 : 3);  // a normal exit, so the leak checker runs
    }
    close(channel[1]);
    const bool received = read(channel[0], &report, sizeof report) == sizeof report;
    close(channel[0]);
    waitpid(child, &status, 0);
    return received && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int16_t go_on(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return 1; }
int16_t abort_run(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return -1; }

struct JobCase {
    const char* name;
    bool strict;
    bool use_mat;
    const char* pattern_1;  // under the test directory
    const char* pattern_2;
    const char* linked_1;
    const char* linked_2;
};

class EngineAllocationSweep : public ::testing::TestWithParam<JobCase> {};

TEST_P(EngineAllocationSweep, EveryAllocationFailingInTurnFailsCleanly) {
    const JobCase& c = GetParam();
    tav_test::TempDir dir;
    dir.file("w/one.txt", "1");
    dir.file("w/two.txt", "2");
    dir.file("w/sub/three.txt", "3");
    unsetenv("RECORDER_LOG");  // the started recorder only ends
    const std::string group = dir.path() + "/" + c.pattern_1 + ";" + dir.path() + "/" + c.pattern_2;

    auto body = [&]() -> int32_t {
        std::string program = TAV_RECORDER_PATH, empty, separator = ";";
        std::string group_text = group, slot_1 = "-x", slot_2 = c.linked_1, slot_5 = c.linked_2;
        JobParams p{};
        p.version = 1;
        p.program = program.c_str();
        p.cmd_slot_1 = slot_1.c_str();
        p.cmd_slot_2 = slot_2.c_str();
        p.cmd_slot_3 = empty.c_str();
        p.cmd_slot_4 = empty.c_str();
        p.cmd_slot_5 = slot_5.c_str();
        p.cmd_slot_6 = empty.c_str();
        p.buffer_size = 2048;
        p.attr_mask = 0x27;
        p.mat_filter = MatFilter{1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        p.target_group = group_text.data();
        p.separator = separator.c_str();
        p.strict = c.strict ? 1 : 0;
        p.use_mat = c.use_mat ? 1 : 0;
        p.launch_callback = go_on;
        p.entry_callback = go_on;
        p.error_callback = abort_run;  // as the program's own host answers
        return TAV(&p);
    };

    bool completed = false;
    long failures = 0;
    for (long n = 1; n < 400 && !completed; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        Report report{};
        int status = 0;
        ASSERT_TRUE(run_child(n, body, report, status)) << "child status " << status;
        if (!report.injected) {
            // No allocation was left to fail: the run goes through untouched.
            EXPECT_EQ(report.result, 1);
            EXPECT_EQ(report.trace.trace_count, 0);
            completed = true;
            continue;
        }
        ++failures;
        // A failed allocation is never reported as success.
        EXPECT_EQ(report.result, 255);
        ASSERT_GT(report.trace.trace_count, 0);
        if (report.trace.trace_count < 5) {
            const int last = report.trace.trace_count - 1;
            // A packed field is copied out before a reference can bind to it.
            const int32_t code = report.trace.trace_codes[last];
            EXPECT_STREQ(report.trace.trace_ids[last], "KS0001:0022");
            EXPECT_EQ(code, 5);
        }
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(failures, 5);
}

const JobCase kJobCases[] = {
    {"DosWithLinkedNames", false, false, "w/*.txt", "w/sub/*.*", "*.BAK", "*:*\\*.*"},
    {"StrictWithMatFilter", true, true, "w/*o*.t?t", "w/sub/*e*", "OUT/*.*", "*"},
};
INSTANTIATE_TEST_SUITE_P(Table, EngineAllocationSweep, ::testing::ValuesIn(kJobCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineRemovalAllocationSweep, EveryAllocationFailingInTurnLeavesTheFileAlone) {
    tav_test::TempDir dir;
    const std::string original = "[option]\r\nbuffer=64\r\nbuffersize1=2\r\nkeep=1\r\n";
    const std::string target = dir.file("TAV.INI", original);
    const std::string temp = dir.path() + "/tmp";
    std::filesystem::create_directories(temp);
    setenv("TMP", temp.c_str(), 1);
    unsetenv("TEMP");

    bool completed = false;
    for (long n = 1; n < 100 && !completed; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        dir.file("TAV.INI", original);
        Report report{};
        int status = 0;
        ASSERT_TRUE(run_child(
            n, [&] { return int32_t{DLINE(target.c_str(), "buffer")}; }, report, status))
            << "child status " << status;
        if (!report.injected) {
            EXPECT_EQ(report.result, 0);
            EXPECT_EQ(report.trace.trace_count, 0);
            EXPECT_EQ(tav_test::read_bytes(target), "[option]\r\nkeep=1\r\n");
            completed = true;
            continue;
        }
        EXPECT_LT(report.result, 0);
        // No allocation may fail once the target is opened for its new content.
        EXPECT_EQ(tav_test::read_bytes(target), original) << "the target lost its text";
        ASSERT_GT(report.trace.trace_count, 0);
        EXPECT_STREQ(report.trace.trace_ids[report.trace.trace_count - 1], "A0004:0035");
    }
    EXPECT_TRUE(completed);
}

}  // namespace
