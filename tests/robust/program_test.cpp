// The built program as a process over hostile file names and bad data files: every name
// that has a code page 932 form reaches the started program as exactly one argument, the
// others are not delivered, nothing is run by a shell; a broken TAV.DAT or TAV.INI ends the
// run with its message and exit status, never with a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/store/dataset.h"
#include "helpers/program.h"
#include "helpers/support.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMarkers = tav_test::kCurrentMarkers;
using tav_test::Outcome;

class Program : public ::testing::Test, protected tav_test::ProgramFolder {
protected:
    Outcome run(const std::string& argument) { return ProgramFolder::run({argument}, true); }
};

TEST_F(Program, HostileNamesArriveAsOneArgumentEach) {
    // Names as the host holds them (UTF-8 or not UTF-8 at all).
    const std::vector<std::string> deliverable = {
        "with blank.txt",       "tab\there.txt",  "quote\"d.txt",  "-leading.txt",
        "$(touch pwned);x.txt", "semi;colon.txt", "new\nline.txt", "日本語 名前.txt",
        "back`tick`.txt",       "'single'.txt",   "plain.txt"};
    const std::vector<std::string> not_deliverable = {"emoji\xF0\x9F\x98\x80.txt",
                                                      "bad\xFF\xFE.txt"};
    const std::string targets = dir.path() + "/targets";
    fs::create_directories(targets);
    for (const auto& names : {deliverable, not_deliverable})
        for (const std::string& name : names) std::ofstream(targets + "/" + name) << "x";

    dir.file("TAV.INI", kMarkers);
    tav::DataSetRecord set = recorder_set(1, platform::cp932(targets) + "/*.*");
    set.use_linked = 1;
    set.linked_position = 1;  // just after the text before the file
    tav::set_field_text(set.linked_name, "*:*\\*.BAK");
    write_records({set});

    const Outcome outcome = run("1");
    EXPECT_TRUE(outcome.exited) << outcome.status;
    EXPECT_EQ(outcome.status, 0) << outcome.messages;

    std::vector<std::string> delivered;
    for (const auto& argv : launches()) {
        ASSERT_EQ(argv.size(), 5u) << "an argument was split or merged";
        EXPECT_EQ(argv[1], "-x");
        EXPECT_EQ(argv[4], "end");
        ASSERT_EQ(argv[3].rfind(targets + "/", 0), 0u) << argv[3];
        const std::string name = argv[3].substr(targets.size() + 1);
        delivered.push_back(name);
        const std::string stem = name.substr(0, name.rfind('.'));
        EXPECT_EQ(argv[2], targets + "/" + stem + ".BAK");
    }
    std::sort(delivered.begin(), delivered.end());
    std::vector<std::string> expected = deliverable;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(delivered, expected);
    // No shell saw the names.
    EXPECT_FALSE(fs::exists(at("pwned")));
    EXPECT_FALSE(fs::exists(targets + "/pwned"));
}

struct BadFileCase {
    const char* name;
    const char* ini;                                     // nullptr: markers only
    std::function<void(const tav_test::TempDir&)> data;  // makes TAV.DAT
    int status;
    std::vector<const char*> messages;
};

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

class BadFiles : public Program, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFiles, EndWithTheirMessage) {
    const BadFileCase& c = GetParam();
    dir.file("TAV.INI", c.ini != nullptr ? std::string(c.ini) : std::string(kMarkers));
    c.data(dir);
    const Outcome outcome = run("1");
    ASSERT_TRUE(outcome.exited) << "ended by signal " << -outcome.status;
    EXPECT_EQ(outcome.status, c.status) << outcome.messages;
    for (const char* message : c.messages)
        EXPECT_NE(outcome.messages.find(message), std::string::npos)
            << "missing " << message << " in\n"
            << outcome.messages;
    EXPECT_TRUE(launches().empty());
}

void records_of(const tav_test::TempDir& dir, const std::string& bytes) {
    dir.file("TAV.DAT", bytes);
}

const BadFileCase kBadFiles[] = {
    // The count is lowered to the whole records the file holds: none here.
    {"ShortData",
     nullptr,
     [](const tav_test::TempDir& d) { records_of(d, std::string(1000, '\x01')); },
     2,
     {"誤ったデータセット番号です: 1", "保存されているデータセットがありません"}},
    {"EmptyData",
     nullptr,
     [](const tav_test::TempDir& d) { records_of(d, ""); },
     2,
     {"誤ったデータセット番号です: 1", "保存されているデータセットがありません"}},
    {"DataIsADirectory",
     nullptr,
     [](const tav_test::TempDir& d) { fs::create_directories(d.path() + "/TAV.DAT"); },
     1,
     {"データファイルが見つかりません"}},
    {"RandomData",
     nullptr,
     [](const tav_test::TempDir& d) {
         std::string bytes = random_bytes(2048, 7);
         bytes[35] = 'Z';  // a program name that names nothing
         records_of(d, bytes);
     },
     1,
     {"実行ファイルが見つかりません。"}},
    {"BinarySettings",
     "\x01\x02\xFF\xFE[\x00]=\x1A\r\n\x81",
     [](const tav_test::TempDir& d) { records_of(d, ""); },
     1,
     {"このバージョンのデータファイルでは"}},
    {"OtherVersion",
     "[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=11\r\n",
     [](const tav_test::TempDir& d) { records_of(d, ""); },
     1,
     {"このバージョンのデータファイルでは"}},
    {"NoMarkers",
     "[option]\r\nmax_datanum1=1\r\n",
     [](const tav_test::TempDir& d) { records_of(d, ""); },
     1,
     {"このバージョンのデータファイルでは"}},
};
INSTANTIATE_TEST_SUITE_P(Table, BadFiles, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Binary junk and a 1 MB line around the keys that count: the values behind them are still
// read, the unreadable ones take their defaults, and the run goes through.
TEST_F(Program, JunkAndHugeLinesInTheSettingsAreSurvived) {
    std::string junk = random_bytes(4096, 3);
    std::replace(junk.begin(), junk.end(), '[', '.');  // no section header by chance
    std::string ini = std::string(kMarkers) + "[option]\r\n" + std::string(1 << 20, 'v') + "\r\n" +
                      junk + "\r\nmax_datanum1=2\r\nbuffersize1=" + std::string(1 << 20, '9') +
                      "\r\n";
    dir.file("TAV.INI", ini);
    tav::DataSetRecord first = recorder_set(1, "/nonexistent/*.*");
    tav::DataSetRecord second = recorder_set(2, platform::cp932(dir.path()) + "/TAV.V");
    write_records({first, second});
    const Outcome outcome = run("2");
    ASSERT_TRUE(outcome.exited) << "ended by signal " << -outcome.status;
    EXPECT_EQ(outcome.status, 0) << outcome.messages;
    const auto runs = launches();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].back(), "end");
}

}  // namespace
