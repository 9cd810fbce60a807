// Wildcard expansion and attribute selection seen through the export TAV: the recording program
// is started once per file that a target entry yields.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "helpers/support.h"
#include "helpers/trace.h"
#include "veda1.h"

namespace {

using Names = std::vector<std::string>;

// A global because the callbacks are plain functions without access to the fixture.
int g_launches = 0;

// The callback reports more than one phase, told apart by the value behind the third argument.
// Counting just phase 2 gives one count per started program. Returning 1 lets the run continue.
int16_t on_launch(uint16_t, void*, void* phase, void*, void*, uint32_t, uint32_t) {
    if (*static_cast<uint16_t*>(phase) == 2) ++g_launches;
    return 1;
}
int16_t go_on(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return 1; }
// Ends the run at the first error, which the tests see as the result 255.
int16_t abort_run(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return -1; }

using Record = tav_test::TraceRecord;
using tav_test::trace_records;

class SearchRun : public ::testing::Test {
protected:
    void SetUp() override {
        g_launches = 0;
        // The log lies in a directory of its own, so the patterns searched in data cannot pick it
        // up.
        log_path = logs.path() + "/recorder.log";
        // The recorder is a separate process and learns the log path from the environment it
        // inherits.
        setenv("RECORDER_LOG", log_path.c_str(), 1);
        for (const char* name :
             {"README", "README.TXT", "AB.TXT", "ABC.TXT", "ABCD.TXT", ".hidden"})
            data.file(name, "x");
        std::filesystem::create_directory(data.path() + "/sub");
    }

    // The defaults mean DOS expansion with selection by mask, every kind of file and no
    // directories. The filter counts only when use_mat is set; left as it is, it accepts nothing.
    struct Options {
        uint8_t strict = 0;
        uint8_t use_mat = 0;
        uint16_t attr_mask = 0x27;
        MatFilter filter{};
    };

    uint8_t run(const std::string& target, const Options& options) {
        // The job takes a writable, zero-terminated buffer. It is a local here and stays valid for
        // as long as TAV runs.
        std::vector<char> group(target.begin(), target.end());
        group.push_back(0);
        JobParams p{};
        p.version = 1;
        p.program = TAV_RECORDER_PATH;
        p.cmd_slot_1 = p.cmd_slot_2 = p.cmd_slot_3 = p.cmd_slot_4 = p.cmd_slot_5 = p.cmd_slot_6 =
            "";
        p.buffer_size = 2048;
        p.attr_mask = options.attr_mask;
        p.mat_filter = options.filter;
        p.target_group = group.data();
        // Splits the target group into entries, so one run can be given several patterns.
        p.separator = ";";
        p.use_mat = options.use_mat;
        p.strict = options.strict;
        p.launch_callback = on_launch;
        p.entry_callback = go_on;
        p.error_callback = abort_run;
        return TAV(&p);
    }

    // The names of the files the recorder was started with, once every started copy wrote.
    Names launched_names() {
        std::vector<std::vector<std::string>> log;
        for (int i = 0; i < 3000; ++i) {
            if (std::filesystem::exists(log_path)) log = tav_test::read_recorder_log(log_path);
            if (static_cast<int>(log.size()) >= g_launches) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Names names;
        const std::string prefix = data.path() + "/";
        for (const auto& argv : log) {
            EXPECT_EQ(argv.size(), 2u);
            // The expectation above does not stop the function, so a short argument list must be
            // skipped before argv[1] is read.
            if (argv.size() < 2) continue;
            EXPECT_EQ(argv[1].rfind(prefix, 0), 0u) << argv[1];
            // substr throws when its start lies past the end; the min turns a path shorter than
            // the prefix into an empty name instead.
            names.push_back(argv[1].substr(std::min(prefix.size(), argv[1].size())));
        }
        // The copies run independently and may write in any order.
        std::sort(names.begin(), names.end());
        return names;
    }

    tav_test::TempDir data, logs;
    std::string log_path;
};

TEST_F(SearchRun, DosAndStrictExpansion) {
    struct Case {
        const char* pattern;
        uint8_t strict;
        Names expected;
    };
    const Case cases[] = {
        {"*.*", 0, {"AB.TXT", "ABC.TXT", "ABCD.TXT", "README", "README.TXT"}},
        {"*.*", 1, {"AB.TXT", "ABC.TXT", "ABCD.TXT", "README.TXT"}},
        {"AB?.TXT", 0, {"AB.TXT", "ABC.TXT"}},
        {"AB?.TXT", 1, {"ABC.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + (c.strict ? " strict" : " dos"));
        // Log and counter go together: names left from the previous case would satisfy the wait
        // too early and end up in the comparison.
        std::filesystem::remove(log_path);
        g_launches = 0;
        Options options;
        options.attr_mask = 0x00;
        options.strict = c.strict;
        EXPECT_EQ(run(data.path() + "/" + c.pattern, options), 1);
        EXPECT_EQ(launched_names(), c.expected);
    }
    EXPECT_TRUE(trace_records().empty());
}

TEST_F(SearchRun, MaskWithoutDirectoryBitDeliversHiddenFilesButNoDirectory) {
    EXPECT_EQ(run(data.path() + "/*.*", Options{}), 1);
    EXPECT_EQ(launched_names(),
              (Names{".hidden", "AB.TXT", "ABC.TXT", "ABCD.TXT", "README", "README.TXT"}));
}

TEST_F(SearchRun, DirectoryBitAlsoDeliversDotEntries) {
    Options options;
    options.attr_mask = 0x10;
    // 0x10 lacks the hidden bit 0x02, so .hidden stays out although directories come in.
    EXPECT_EQ(run(data.path() + "/*.*", options), 1);
    // Five ordinary files, sub, "." and "..".
    EXPECT_EQ(g_launches, 8);
    const Names names = launched_names();
    EXPECT_EQ(names.size(), 8u);
    for (const char* name : {"sub", "README", "AB.TXT"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_EQ(std::find(names.begin(), names.end(), ".hidden"), names.end());
}

TEST_F(SearchRun, MatWayWithDirectoriesOnly) {
    Options options;
    options.use_mat = 1;
    // The attribute mask keeps its default without the directory bit; with use_mat set it does not
    // hold the directories back.
    options.filter = MatFilter{0x0002, 0, 0x0001, 0, 0, 0x0001, 0};  // D; plain; equal sets
    EXPECT_EQ(run(data.path() + "/*.*", options), 1);
    EXPECT_EQ(g_launches, 3);  // sub, "." and ".."
    const Names names = launched_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "sub"), names.end());
}

TEST_F(SearchRun, MatFilterThatRejectsEverythingLaunchesNothing) {
    Options options;
    options.use_mat = 1;
    options.filter = MatFilter{0, 0, 0, 0, 0, 0, 0};
    // Finding nothing is a successful run: the result is 1 and nothing is traced.
    EXPECT_EQ(run(data.path() + "/*.*", options), 1);
    EXPECT_EQ(g_launches, 0);
    EXPECT_TRUE(trace_records().empty());
}

TEST_F(SearchRun, MissingDirectoryYieldsNothing) {
    // The entry with the missing directory is passed over, and the run goes on to the second
    // entry.
    EXPECT_EQ(run(data.path() + "/nope/*.*;" + data.path() + "/README", Options{}), 1);
    EXPECT_EQ(launched_names(), (Names{"README"}));
    EXPECT_TRUE(trace_records().empty());
}

TEST_F(SearchRun, RelativePatternOnADriveFailsTheRun) {
    EXPECT_EQ(run("Q:x*", Options{}), 255);
    EXPECT_EQ(g_launches, 0);
    const std::vector<Record> records = trace_records();
    // The list must not be empty before front() is read. The first record is the innermost, left
    // by the failed entry; what the levels above add is not checked.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front(), (Record{"A0004:0027", 2}));
}

TEST_F(SearchRun, EntryTooLongFailsTheRun) {
    // 300 characters on top of the directory go past the longest path, and the refused entry fails
    // with the same record as one that names no place.
    EXPECT_EQ(run(data.path() + "/" + std::string(300, 'A'), Options{}), 255);
    EXPECT_EQ(g_launches, 0);
    const std::vector<Record> records = trace_records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front(), (Record{"A0004:0027", 2}));
}

}  // namespace
