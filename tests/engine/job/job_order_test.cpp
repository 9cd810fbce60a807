// Through the exports of the real library: the order in which an entry yields its files, the
// listing taken before the first launch, files the host skips, and the names the search
// leaves out because the system cannot name them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "job_support.h"
#include "platform/platform.h"

namespace {

using namespace job_test;
using Args = std::vector<std::string>;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

// What one call of the job saw, the files in UTF-8.
struct OrderHost {
    Names before;                                             // target of each phase-1 launch call
    Names after;                                              // target of each phase-2 launch call
    std::vector<std::pair<std::string, int32_t>> unnameable;  // phase-3 entry calls
    std::vector<long> entry_results;                          // r of each entry's phase 2
    std::vector<int32_t> entry_files;              // the entry's file number in its phase 2
    std::function<bool(const std::string&)> skip;  // a file the host skips
    bool wait_for_each = false;                    // reap each program before the next launch
    int16_t unnameable_answer = 1;
    // Each counted entry: its number, the number of entries, its count, the launches before.
    struct Counted {
        int16_t entry;
        int16_t entries;
        int32_t files;
        std::size_t launches_before;
        bool operator==(const Counted&) const = default;
    };
    std::vector<Counted> counted;
    int16_t counted_answer = 1;
};
OrderHost* g_order = nullptr;

std::string current_target(void* job) {
    Veda1FileView v{};
    EXPECT_EQ(veda1_file_view(job, &v), 1);
    return platform::utf8(v.target_path);
}

int16_t order_launch(uint16_t, void* job, void* a3, void*, void* a5, uint32_t, uint32_t) {
    const uint16_t phase = *static_cast<uint16_t*>(a3);
    const std::string target = current_target(job);
    if (phase == VEDA1_PHASE_BEFORE) {
        g_order->before.push_back(target);
        if (g_order->skip) {
            if (a5 == nullptr) {
                ADD_FAILURE() << "no place for the skip answer";
                return -1;
            }
            EXPECT_EQ(*static_cast<int32_t*>(a5), VEDA1_LAUNCH_FILE);
            if (g_order->skip(target)) *static_cast<int32_t*>(a5) = VEDA1_SKIP_FILE;
        }
        return 1;
    }
    g_order->after.push_back(target);
    Veda1FileView v{};
    veda1_file_view(job, &v);
    if (g_order->wait_for_each && v.process_id > 0) waitpid(v.process_id, nullptr, 0);
    return 1;
}

int16_t order_entry(uint16_t, void* job, void* a3, void* a4, void* a5, uint32_t, uint32_t) {
    const uint16_t phase = *static_cast<uint16_t*>(a3);
    EXPECT_GE(*static_cast<int16_t*>(a4), 1);
    if (phase == VEDA1_PHASE_UNNAMEABLE) {
        const auto* name = static_cast<const Veda1UnnameableName*>(a5);
        g_order->unnameable.emplace_back(name->host_name, name->reason);
        return g_order->unnameable_answer;
    }
    if (phase == VEDA1_PHASE_COUNTED) {
        Veda1FileView v{};
        EXPECT_EQ(veda1_file_view(job, &v), 1);
        g_order->counted.push_back({*static_cast<int16_t*>(a4), *static_cast<int16_t*>(a5),
                                    v.file_number, g_order->before.size()});
        return g_order->counted_answer;
    }
    if (phase == VEDA1_PHASE_AFTER) {
        g_order->entry_results.push_back(*static_cast<int8_t*>(a5));
        Veda1FileView v{};
        if (veda1_file_view(job, &v) == 1) g_order->entry_files.push_back(v.file_number);
    }
    return 1;
}

class JobOrder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(trace_records().empty());
        g_order = &seen;
    }
    // A version-2 block over the ordering callbacks.
    Block block(const std::string& group, uint32_t flags) {
        Block b(platform::cp932(group), host);
        b.params.version = VEDA1_VERSION_EXTENDED;
        b.params.ext_flags = flags;
        b.params.launch_callback = order_launch;
        b.params.entry_callback = order_entry;
        return b;
    }
    Names in_folder(const Names& names) const {
        Names out;
        for (const std::string& n : names) out.push_back(data.path() + "/" + n);
        return out;
    }
    Names recorded(int count) const {
        Names out;
        for (const Args& argv : log.runs(count)) out.push_back(argv.empty() ? "" : argv.back());
        return out;
    }

    Host host;
    OrderHost seen;
    RecorderLog log;
    tav_test::TempDir data;
};

// Case, digit runs, dots, a name that begins another, and code page 932 names: ア (83 41) and
// ダ (83 5F) tell a trail byte 'A' that was wrongly folded, 表 ends in the byte of '\', ｱ is
// one byte.
const Names kMixed = {"img10.png", "img2.png", "IMG1.png", "img02.png", "Img2.png", "img.png",
                      "img",       "a.b.txt",  "a.txt",    "a1.txt",    "A10.txt",  "B.txt",
                      "_x.txt",    "表.txt",   "ア.txt",   "ダ.txt",    "ｱ.txt",    "z9.txt"};
const Names kMixedInOrder = {"_x.txt",    "a.b.txt",  "a.txt",     "a1.txt",   "A10.txt",
                             "B.txt",     "img",      "img.png",   "IMG1.png", "Img2.png",
                             "img02.png", "img2.png", "img10.png", "z9.txt",   "ア.txt",
                             "ダ.txt",    "表.txt",   "ｱ.txt"};

TEST_F(JobOrder, FilesComeInNameOrderInARealRunAndADryRun) {
    for (const std::string& name : kMixed) data.file(name);
    const Names expected = in_folder(kMixedInOrder);
    for (uint32_t flags : {0u, VEDA1_HOST_REAPS, VEDA1_DRY_RUN}) {
        SCOPED_TRACE(flags);
        seen = OrderHost{};
        seen.wait_for_each = flags == VEDA1_HOST_REAPS;
        Block b = block(data.path() + "/*.*", flags);
        EXPECT_EQ(b.run(), 1);
        EXPECT_EQ(seen.before, expected);
        EXPECT_EQ(seen.after, expected);
    }
    // The two real runs started every file; the dry run nothing.
    Names started = recorded(2 * static_cast<int>(expected.size()));
    Names twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    std::sort(started.begin(), started.end());
    std::sort(twice.begin(), twice.end());
    EXPECT_EQ(started, twice);
    EXPECT_TRUE(trace_records().empty());
}

TEST_F(JobOrder, EachEntryIsInOrderAndEntriesKeepTheirOwnOrder) {
    for (const char* name : {"b/x10.txt", "b/x9.txt", "a/Y.txt", "a/x.txt"}) data.file(name);
    Block b = block(data.path() + "/b/*.txt;" + data.path() + "/a/*.txt", 0);
    EXPECT_EQ(b.run(), 1);
    EXPECT_EQ(seen.after, in_folder({"b/x9.txt", "b/x10.txt", "a/x.txt", "a/Y.txt"}));
}

TEST_F(JobOrder, ProgramsThatAddMatchingFilesAreNotChasedButLaterEntriesSeeThem) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) data.file(name);
    // Each program copies its file to a new name that the entry matches.
    Block b = block(data.path() + "/*.txt;" + data.path() + "/*.txt.txt", VEDA1_HOST_REAPS);
    b.params.strict = 1;
    b.program = "/bin/sh";
    b.slots[0] = "-c \"cp \"\"$1\"\" \"\"$1\"\".txt\" copy";
    seen.wait_for_each = true;
    EXPECT_EQ(b.run(), 1);
    // The first entry took its three files only; the second sees the copies they made.
    EXPECT_EQ(seen.after,
              in_folder({"a.txt", "b.txt", "c.txt", "a.txt.txt", "b.txt.txt", "c.txt.txt"}));
    EXPECT_TRUE(fs::exists(data.path_of("c.txt.txt.txt")));
}

TEST_F(JobOrder, SkippedFilesStartNothingAndStillCountAsFound) {
    for (const char* name : {"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"}) data.file(name);
    const std::set<std::string> skipped = {data.path_of("f2.txt"), data.path_of("f4.txt")};
    struct Case {
        uint32_t flags;
        std::set<std::string> skip;
        Names started;
    };
    const std::vector<Case> cases = {
        {VEDA1_HOST_SKIPS, skipped, in_folder({"f1.txt", "f3.txt", "f5.txt"})},
        {VEDA1_HOST_SKIPS | VEDA1_DRY_RUN, skipped, in_folder({"f1.txt", "f3.txt", "f5.txt"})},
        {VEDA1_HOST_SKIPS | VEDA1_HOST_REAPS,
         {data.path_of("f1.txt"), data.path_of("f2.txt"), data.path_of("f3.txt"),
          data.path_of("f4.txt"), data.path_of("f5.txt")},
         {}},
    };
    int real_launches = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        seen = OrderHost{};
        seen.skip = [&c](const std::string& target) { return c.skip.count(target) > 0; };
        seen.wait_for_each = (c.flags & VEDA1_HOST_REAPS) != 0;
        Block b = block(data.path() + "/*.txt", c.flags);
        EXPECT_EQ(b.run(), 1);
        EXPECT_EQ(seen.before.size(), 5u) << "every file is asked about";
        EXPECT_EQ(seen.after, c.started) << "phase 2 only for files that were not skipped";
        EXPECT_EQ(seen.entry_results, std::vector<long>{1});
        EXPECT_EQ(seen.entry_files, std::vector<int32_t>{5});
        if ((c.flags & VEDA1_DRY_RUN) == 0) real_launches += static_cast<int>(c.started.size());
    }
    Names started = recorded(real_launches);
    std::sort(started.begin(), started.end());  // programs of one run write in any order
    EXPECT_EQ(started, in_folder({"f1.txt", "f3.txt", "f5.txt"}));
    EXPECT_TRUE(trace_records().empty()) << "a skip is no error";
}

TEST_F(JobOrder, WithoutTheSkipFlagPhaseOneHasNoPlaceForAnAnswer) {
    // The support host fails a test when phase 1 gets anything but 0 as its fifth argument.
    data.file("a.txt");
    data.file("b.txt");
    Block b(data.path() + "/*.txt", host);
    b.params.version = VEDA1_VERSION_EXTENDED;
    b.params.ext_flags = VEDA1_HOST_REAPS;
    EXPECT_EQ(b.run(), 1);
    EXPECT_EQ(host.of(Kind::Launch).size(), 4u);
    EXPECT_EQ(host.of(Kind::Entry).size(), 2u) << "no unnameable report without the flag";
}

// Names the system cannot name: no code page 932 form (é, a byte that is no UTF-8) or a '\';
// a hidden one that the attribute mask leaves out.
TEST_F(JobOrder, UnnameableNamesAreReportedOnlyWhenAskedAndNeverLaunched) {
    for (const char* name : {"ok.txt", "caf\xC3\xA9.txt", "a\\b.txt", "\xFF.txt", "caf\xC3\xA9.doc",
                             ".hidd\xC3\xA9n.txt"})
        data.file(name);
    struct Case {
        std::string pattern;
        uint8_t strict;
        std::vector<std::pair<std::string, int32_t>> reported;
    };
    const std::vector<Case> cases = {
        {"*.txt",
         0,
         {{"a\\b.txt", VEDA1_UNNAMEABLE_BACKSLASH},
          {"caf\xC3\xA9.txt", VEDA1_UNNAMEABLE_NO_CP932},
          {"\xFF.txt", VEDA1_UNNAMEABLE_NO_CP932}}},
        // '?' is one character in the DOS way, one byte in the strict way.
        {"caf?.*", 0, {{"caf\xC3\xA9.doc", 1}, {"caf\xC3\xA9.txt", 1}}},
        {"caf??.txt", 1, {{"caf\xC3\xA9.txt", 1}}},
        {"ok.txt", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        for (uint32_t flags : {VEDA1_REPORT_UNNAMEABLE | VEDA1_DRY_RUN, uint32_t{VEDA1_DRY_RUN}}) {
            seen = OrderHost{};
            Block b = block(data.path() + "/" + c.pattern, flags);
            b.params.strict = c.strict;
            b.params.attr_mask = 0x21;  // no hidden files
            EXPECT_EQ(b.run(), 1);
            if (flags & VEDA1_REPORT_UNNAMEABLE)
                EXPECT_EQ(seen.unnameable, c.reported);
            else
                EXPECT_TRUE(seen.unnameable.empty());
            for (const std::string& target : seen.after)
                EXPECT_EQ(target.rfind(data.path() + "/ok.txt", 0), 0u) << target;
        }
    }
    EXPECT_TRUE(trace_records().empty());
}

TEST_F(JobOrder, AnUnnameableReportCanStopOrFailTheWalk) {
    data.file("ok.txt");
    data.file("caf\xC3\xA9.txt");
    for (int16_t answer : {0, -1}) {
        SCOPED_TRACE(answer);
        seen = OrderHost{};
        seen.unnameable_answer = answer;
        Block b = block(data.path() + "/*.txt", VEDA1_REPORT_UNNAMEABLE | VEDA1_DRY_RUN);
        EXPECT_EQ(static_cast<int8_t>(b.run()), answer == 0 ? 0 : -1);
        EXPECT_TRUE(seen.before.empty()) << "reports come before the first launch";
        EXPECT_EQ(seen.entry_results, std::vector<long>{answer});
    }
    const std::vector<Record> trace = trace_records();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), (Record{"A0004:0029", 10}));
}

TEST_F(JobOrder, EachEntryReportsTheFilesItWillYieldBeforeItsFirstLaunch) {
    for (const char* name : {"a/1.txt", "a/2.txt", "a/3.doc", "a/.h.txt", "b/x.txt", "empty/z.doc"})
        data.file(name);
    using Counted = OrderHost::Counted;
    struct Case {
        std::string group;
        uint16_t attr_mask;
        std::vector<Counted> counted;
    };
    const std::string a = data.path() + "/a/", b = data.path() + "/b/";
    const std::vector<Case> cases = {
        {a + "*.txt", 0x27, {{1, 1, 3, 0}}},
        {a + "*.txt", 0x21, {{1, 1, 2, 0}}},  // the hidden one is filtered out
        {data.path() + "/empty/*.txt", 0x27, {{1, 1, 0, 0}}},
        {a + "*.*;" + data.path() + "/empty/*.txt;" + b + "*.txt",
         0x27,
         {{1, 3, 4, 0}, {2, 3, 0, 4}, {3, 3, 1, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        for (uint32_t flags : {uint32_t{VEDA1_DRY_RUN}, uint32_t{VEDA1_HOST_REAPS}}) {
            seen = OrderHost{};
            seen.wait_for_each = true;
            Block blk = block(c.group, flags | VEDA1_REPORT_FILE_COUNT);
            blk.params.attr_mask = c.attr_mask;
            EXPECT_EQ(blk.run(), 1);
            EXPECT_EQ(seen.counted, c.counted);
            std::size_t total = 0;
            for (const Counted& entry : c.counted) total += static_cast<std::size_t>(entry.files);
            EXPECT_EQ(seen.before.size(), total) << "the count is what the launches take";
        }
    }
    EXPECT_TRUE(trace_records().empty());
}

TEST_F(JobOrder, TheCountOfALaterEntryTakesFilesThatEarlierProgramsMade) {
    for (const char* name : {"a.txt", "b.txt"}) data.file(name);
    Block b = block(data.path() + "/*.txt;" + data.path() + "/*.txt.txt",
                    VEDA1_HOST_REAPS | VEDA1_REPORT_FILE_COUNT);
    b.params.strict = 1;
    b.program = "/bin/sh";
    b.slots[0] = "-c \"cp \"\"$1\"\" \"\"$1\"\".txt\" copy";
    seen.wait_for_each = true;
    EXPECT_EQ(b.run(), 1);
    EXPECT_EQ(seen.counted, (std::vector<OrderHost::Counted>{{1, 2, 2, 0}, {2, 2, 2, 2}}));
}

TEST_F(JobOrder, AVersionOneCallNeverReportsACount) {
    // Version 2 without the flag has no count phase either (two entry calls, above).
    data.file("a.txt");
    Block b(data.path() + "/*.txt", host);
    b.params.ext_flags = VEDA1_REPORT_FILE_COUNT;  // reserved bytes for version 1
    EXPECT_EQ(b.run(), 1);
    const std::vector<Call> entry_calls = host.of(Kind::Entry);
    ASSERT_EQ(entry_calls.size(), 2u);
    EXPECT_EQ(entry_calls[0].phase, VEDA1_PHASE_BEFORE);
    EXPECT_EQ(entry_calls[1].phase, VEDA1_PHASE_AFTER);
}

TEST_F(JobOrder, ACountAnswerCanStopOrFailTheWalk) {
    data.file("ok.txt");
    for (int16_t answer : {0, -1}) {
        SCOPED_TRACE(answer);
        seen = OrderHost{};
        seen.counted_answer = answer;
        Block b = block(data.path() + "/*.txt", VEDA1_REPORT_FILE_COUNT | VEDA1_DRY_RUN);
        EXPECT_EQ(static_cast<int8_t>(b.run()), answer == 0 ? 0 : -1);
        EXPECT_EQ(seen.counted.size(), 1u);
        EXPECT_TRUE(seen.before.empty()) << "the count comes before the first launch";
        EXPECT_EQ(seen.entry_results, std::vector<long>{answer});
    }
    const std::vector<Record> trace = trace_records();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), (Record{"A0004:0029", 11}));
}

}  // namespace
