// Every file operation of a settings save and of the data-file routines failing in turn,
// through the fault seam: each failure is reported (IniWriteError, or the access message),
// and none leaves a half-written file: the settings still read as before, the records
// beside the one written are unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/store/dataset.h"
#include "helpers/faults.h"
#include "helpers/support.h"
#include "platform/platform.h"
#include "window.h"

namespace {

using platform::FaultPoint;
namespace fs = std::filesystem;

using robust::Window;

// The name ends up as the suffix of the generated test name, so it must be unique within its table
// and use only characters GoogleTest accepts there.
struct PointCase {
    const char* name;
    FaultPoint point;
};
// This table drives the data-file tests, although no one routine uses all of its points. Where a
// point is never hit, the first round already runs without a fault and the sweep ends at n = 1
// with zero failures, which expect_reached accepts for points outside its list.
const PointCase kFilePoints[] = {
    {"Open", FaultPoint::Open},   {"Read", FaultPoint::Read},     {"Write", FaultPoint::Write},
    {"Close", FaultPoint::Close}, {"Rename", FaultPoint::Rename}, {"Seek", FaultPoint::Seek},
    {"Sync", FaultPoint::Sync},
};
// A settings save replaces the whole file, so its folder is synced too.
const PointCase kReplacePoints[] = {
    {"Open", FaultPoint::Open},     {"Read", FaultPoint::Read},
    {"Write", FaultPoint::Write},   {"Close", FaultPoint::Close},
    {"Rename", FaultPoint::Rename}, {"Seek", FaultPoint::Seek},
    {"Sync", FaultPoint::Sync},     {"FolderSync", FaultPoint::FolderSync},
};
std::string point_name(const ::testing::TestParamInfo<PointCase>& info) { return info.param.name; }

// A sweep over a point that the operation uses must have made it fail at least once; one
// that never did would pass without testing anything.
void expect_reached(FaultPoint point, std::initializer_list<FaultPoint> used, long failures) {
    // A point missing from the list passes whatever the count is, so each list has to name the
    // operations its routine really performs.
    if (std::find(used.begin(), used.end(), point) != used.end()) {
        EXPECT_GT(failures, 0) << "no operation at this point was made to fail";
    }
}

// Names in dir other than the given ones: what a failed operation left behind.
std::vector<std::string> strays(const std::string& dir, const std::vector<std::string>& known) {
    // The listing is not recursive and its order is unspecified, so callers should rely only on
    // whether the result is empty or on which names it holds.
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) found.push_back(name);
    }
    return found;
}

// ------------------------------------------------------------------- settings

constexpr char kOldSettings[] =
    "; kept as it is\r\n[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=10\r\n"
    "[main]\r\ntop=10\r\nleft=20\r\nwidth=300\r\nheight=40\r\nfsf=16\r\nppe=96\r\n"
    "[option]\r\nflag_not_bep1=0\r\nbuffersize1=2\r\nmax_datanum1=3\r\n";

class SettingsSave : public ::testing::TestWithParam<PointCase> {};

// Round n makes the nth operation at the chosen point fail, and the sweep ends with the first
// round in which no fault fired, meaning the save has fewer than n such operations. If a save does
// two writes, rounds 1 and 2 fail and round 3 runs clean.
TEST_P(SettingsSave, EachFailingOperationKeepsTheOldSettings) {
    tav_test::TempDir dir;
    const std::string path = dir.file("TAV.INI", kOldSettings);
    tav::AppSettings s;
    // These values all differ from kOldSettings (flag 1 against 0, buffer 7 against 2, count 9
    // against 3, top 111 against 10), so a read-back shows which version is on disk.
    s.no_beep_after_run = 1;
    s.buffer_kilobytes = 7;
    s.data_set_count = 9;
    Window window;
    window.t = 111, window.l = 222, window.w = 333, window.h = 44;
    tav::IniFile ini(path);

    bool completed = false;
    long failures = 0;
    // The limit of 200 only stops a sweep that never gets a clean round; completed then stays
    // false and the check after the loop fails.
    for (long n = 1; n < 200 && !completed; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n));
        // The old file is put back before the fault is armed, so every round starts from the same
        // bytes whatever the previous one saved.
        dir.file("TAV.INI", kOldSettings);
        tav_test::fail_nth(GetParam().point, n);
        bool raised = false;
        try {
            tav::save_settings(ini, s, tav::ScreenMetrics{}, &window);
        } catch (const tav::IniWriteError& error) {
            raised = true;
            EXPECT_EQ(error.what(), platform::cp932(path + " に書き込めません"));
            EXPECT_EQ(error.path(), path);
        }
        // The flag is sampled before the faults are cleared, and they are cleared before the
        // checks below touch the disk, so the checks' own file access cannot meet an armed fault.
        const bool injected = tav_test::injected();
        if (injected) ++failures;
        tav_test::clear_faults();
        EXPECT_TRUE(strays(dir.path(), {"TAV.INI"}).empty());
        // For some points the save counts as done even though an operation failed. Such a round
        // must raise nothing and show the new settings, just like a clean one.
        if (!injected || tav_test::save_stands_after(GetParam().point)) {
            ASSERT_FALSE(raised);
            EXPECT_EQ(ini.read_integer("main", "top", -1), 111);
            EXPECT_EQ(ini.read_integer("main", "height", -1), 44);
            EXPECT_EQ(ini.read_integer("option", "buffersize1", -1), 7);
            EXPECT_EQ(ini.read_integer("option", "max_datanum1", -1), 9);
            EXPECT_EQ(ini.read_bool("option", "flag_not_bep1", 0), 1);
            // Calling rfind with position 0 tests for a prefix: the comment line at the top of the
            // file has to survive the rewrite.
            EXPECT_EQ(tav_test::read_bytes(path).rfind("; kept as it is\r\n", 0), 0u);
            // A tolerated fault does not end the sweep, because later operations at the same point
            // are still untested.
            completed = !injected;
            continue;
        }
        EXPECT_TRUE(raised) << "a failed write was not reported";
        if (tav_test::read_bytes(path) != kOldSettings) {
            ADD_FAILURE() << "the settings were half saved:\n" << tav_test::read_bytes(path);
            break;  // one half-saved file tells the story
        }
    }
    EXPECT_TRUE(completed);
    // Seek is in the table but not listed here, so its sweep may finish without a single failure.
    expect_reached(GetParam().point,
                   {FaultPoint::Open, FaultPoint::Read, FaultPoint::Write, FaultPoint::Close,
                    FaultPoint::Rename, FaultPoint::Sync, FaultPoint::FolderSync},
                   failures);
}

INSTANTIATE_TEST_SUITE_P(Points, SettingsSave, ::testing::ValuesIn(kReplacePoints), point_name);

// ------------------------------------------------------------------- data file

constexpr std::size_t kRecord = sizeof(tav::DataSetRecord);

// Starting from a zeroed record keeps any field that init_data_set leaves alone from holding
// indeterminate data, which matters because records are compared byte by byte.
tav::DataSetRecord record(int16_t number, const std::string& program) {
    tav::DataSetRecord r{};
    r.number = number;
    tav::init_data_set(r);
    tav::set_field_text(r.program, program);
    return r;
}

std::string bytes_of(const tav::DataSetRecord& r) {
    return std::string(reinterpret_cast<const char*>(&r), kRecord);
}

class DataFile : public ::testing::TestWithParam<PointCase> {
protected:
    // GoogleTest builds a new fixture for each test, so original starts empty and becomes the
    // image of three records, matching data_set_count.
    void SetUp() override {
        tav::set_program_dir(context.paths, dir.path() + "/");
        context.boxes = &boxes;
        context.settings.data_set_count = 3;
        for (int16_t n = 1; n <= 3; ++n) original += bytes_of(record(n, "old" + std::to_string(n)));
    }
    // This also covers a test that leaves early through an exception while a fault is still armed,
    // which would otherwise carry over into the next test.
    void TearDown() override { tav_test::clear_faults(); }
    void reset() {
        dir.file("TAV.DAT", original);
        boxes.boxes.clear();
    }
    // The boxes of a failure: the access message first, and nothing but error boxes.
    void expect_access_message() {
        // The assertion guards the front() call below. It leaves only this helper, so the calling
        // test goes on with its next round.
        ASSERT_FALSE(boxes.boxes.empty()) << "a failure without a message";
        EXPECT_EQ(boxes.boxes.front().text, platform::cp932("ファイルのアクセスに失敗しました"));
        for (const auto& box : boxes.boxes) EXPECT_EQ(box.kind, tav::BoxKind::Error);
    }
    std::string dat() const { return tav_test::read_bytes(dir.path() + "/TAV.DAT"); }

    // The context keeps a pointer to boxes, so boxes is declared first and destroyed after it.
    tav_test::TempDir dir;
    tav::ScriptedBoxes boxes;
    tav::AppContext context;
    std::string original;
};

TEST_P(DataFile, AFailedWriteLeavesTheOtherRecords) {
    const tav::DataSetRecord changed = record(2, "new2");
    bool completed = false;
    long failures = 0;
    for (long n = 1; n < 100 && !completed; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n));
        reset();
        tav_test::fail_nth(GetParam().point, n);
        const int16_t result = tav::write_data_set(context, changed);
        const bool injected = tav_test::injected();
        if (injected) ++failures;
        tav_test::clear_faults();
        const std::string now = dat();
        // The size must be asserted first: comparing from 2 * kRecord in a shorter string would
        // throw std::out_of_range.
        ASSERT_EQ(now.size(), original.size());
        EXPECT_TRUE(now.compare(0, kRecord, original, 0, kRecord) == 0) << "data set 1 changed";
        EXPECT_TRUE(now.compare(2 * kRecord, kRecord, original, 2 * kRecord, kRecord) == 0)
            << "data set 3 changed";
        if (!injected) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_TRUE(now.compare(kRecord, kRecord, bytes_of(changed)) == 0);
            completed = true;
            continue;
        }
        // Record 2 itself is not checked after a failure; only its neighbours are held to their
        // old bytes.
        EXPECT_EQ(result, -1);
        expect_access_message();
    }
    EXPECT_TRUE(completed);
    expect_reached(GetParam().point,
                   {FaultPoint::Open, FaultPoint::Seek, FaultPoint::Write, FaultPoint::Close},
                   failures);
}

TEST_P(DataFile, AFailedReadLeavesTheCallersRecord) {
    bool completed = false;
    long failures = 0;
    for (long n = 1; n < 100 && !completed; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n));
        reset();
        // Number 7 and this text match no record in the file, so even a partial copy into the
        // caller's record would show.
        tav::DataSetRecord got = record(7, "untouched");
        const std::string before = bytes_of(got);
        tav_test::fail_nth(GetParam().point, n);
        const int16_t result = tav::read_data_set(context, 2, got);
        const bool injected = tav_test::injected();
        if (injected) ++failures;
        tav_test::clear_faults();
        EXPECT_TRUE(dat() == original) << "a read changed the data file";
        if (!injected) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(boxes.boxes.empty());
            // Data set 2 is the second record, so it starts one record length into the file image.
            EXPECT_TRUE(bytes_of(got) == original.substr(kRecord, kRecord));
            completed = true;
            continue;
        }
        EXPECT_EQ(result, -1);
        // Once the whole record was read only the close can still fail.
        if (GetParam().point != FaultPoint::Close) {
            EXPECT_TRUE(bytes_of(got) == before);
        }
        expect_access_message();
    }
    EXPECT_TRUE(completed);
    expect_reached(GetParam().point,
                   {FaultPoint::Open, FaultPoint::Seek, FaultPoint::Read, FaultPoint::Close},
                   failures);
}

// The routine runs over an existing data file, since reset writes one each round. After a failure
// only the result and the message are checked, not the file's content.
TEST_P(DataFile, AFailedCreateIsReported) {
    bool completed = false;
    long failures = 0;
    for (long n = 1; n < 100 && !completed; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n));
        reset();
        tav_test::fail_nth(GetParam().point, n);
        const int16_t result = tav::create_data_file(context);
        const bool injected = tav_test::injected();
        if (injected) ++failures;
        tav_test::clear_faults();
        if (!injected) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(boxes.boxes.empty());
            // A created file should hold blank records that differ only in their number, so one
            // record is renumbered from 1 to 3 to build the expected image.
            tav::DataSetRecord first = record(1, "");
            std::string expected;
            for (int16_t k = 1; k <= 3; ++k) {
                first.number = k;
                expected += bytes_of(first);
            }
            EXPECT_TRUE(dat() == expected);
            completed = true;
            continue;
        }
        EXPECT_EQ(result, -1);
        expect_access_message();
    }
    EXPECT_TRUE(completed);
    expect_reached(GetParam().point, {FaultPoint::Open, FaultPoint::Write, FaultPoint::Close},
                   failures);
}

// Each of the three DataFile tests runs once for each of the seven points, giving 21 tests.
INSTANTIATE_TEST_SUITE_P(Points, DataFile, ::testing::ValuesIn(kFilePoints), point_name);

}  // namespace
