// The built program end to end: started as a process in a temporary program directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/settings.h"
#include "app/store/dataset.h"
#include "helpers/program.h"
#include "helpers/support.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

using tav_test::kCurrentMarkers;
using tav_test::Outcome;

// Each test gets a program folder of its own through the base class, lays out TAV.INI, TAV.DAT or
// TAV.V in it, runs the program and then examines the exit status, the messages, the files and the
// recorded launches. Files and launches add up within a test, so a second run sees what the first
// one left.
class ProgramTest : public ::testing::Test, protected tav_test::ProgramFolder {
protected:
    static bool mentions(const Outcome& outcome, const char* message) {
        return outcome.messages.find(message) != std::string::npos;
    }
};

TEST_F(ProgramTest, FirstStartMakesTheSettingsFromTheTemplate) {
    // No TAV.INI is written, and that makes this a first start. The old data file is three records
    // long, so a file that was kept or extended would show by its size below.
    dir.file("TAV.DAT", std::string(3 * sizeof(tav::DataSetRecord), 'x'));  // replaced
    Outcome outcome = run({"1"});
    EXPECT_FALSE(fs::exists(at("TAV.V")));
    ASSERT_TRUE(fs::exists(at("TAV.INI")));
    tav::IniFile ini(at("TAV.INI"));
    EXPECT_EQ(ini.read_integer("main", "fsf", -1), 16);
    EXPECT_EQ(ini.read_integer("main", "ppe", -1), 96);
    EXPECT_EQ(ini.read_integer("option", "max_datanum1", -1), 1);
    EXPECT_EQ(ini.read_integer("TAV", "progver_l", -1), 10);

    std::string data = tav_test::read_bytes(at("TAV.DAT"));
    ASSERT_EQ(data.size(), sizeof(tav::DataSetRecord));
    tav::DataSetRecord expected = record(1);
    tav::DataSetRecord got;
    // The bytes are copied into a real record; reading the string's buffer through a record
    // pointer would break the alignment and aliasing rules.
    std::memcpy(&got, data.data(), sizeof got);
    EXPECT_EQ(got.number, 1);
    EXPECT_EQ(tav::field_text(got.title), "Title 1");
    EXPECT_EQ(tav::field_text(got.program), "");
    EXPECT_EQ(int{got.wait_type}, int{expected.wait_type});

    // The new data set names no program.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(mentions(outcome, "実行ファイルが見つかりません。")) << outcome.messages;
}

TEST_F(ProgramTest, OtherVersionsAreRefused) {
    // Exactly one of ini and template_v is set in a case. progver_l=9 is neither the 0 that the
    // migration tests convert nor the 10 that a first start writes, so the program has no way to
    // take it.
    struct Case {
        const char* ini;  // nullptr: first start from a template with these markers
        const char* template_v;
        const char* message;
    } cases[] = {
        {"[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=9\r\n", nullptr,
         "このバージョンのデータファイルでは、\n新バージョンへの移行処理は行えません"},
        {nullptr, "[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=9\r\n",
         "ＩＮＩのバージョンが異なります"},
    };
    for (const Case& c : cases) {
        // The first case leaves its TAV.INI behind. Without this removal the second case would not
        // be a first start, and its template would not be looked at.
        fs::remove(at("TAV.INI"));
        if (c.ini != nullptr) write_ini(c.ini);
        if (c.template_v != nullptr) dir.file("TAV.V", c.template_v);
        write_records({recorder_set(1, dir.path() + "/*.none")});
        std::string before = fs::exists(at("TAV.INI")) ? tav_test::read_bytes(at("TAV.INI")) : "";
        Outcome outcome = run({"1"});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(mentions(outcome, c.message)) << outcome.messages;
        // Only the first case starts with a settings file, and a refused start must leave that
        // file byte for byte as it was.
        if (c.ini != nullptr) {
            EXPECT_EQ(tav_test::read_bytes(at("TAV.INI")), before);
        }
    }
    EXPECT_TRUE(launches().empty());
}

TEST_F(ProgramTest, MissingDataFileEndsTheStart) {
    // The settings are there but no TAV.DAT is. Unlike on a first start, the program does not make
    // a new data file then but ends with 1.
    write_ini(kCurrentMarkers);
    Outcome outcome = run({"1"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(mentions(outcome, "データファイルが見つかりません")) << outcome.messages;
}

TEST_F(ProgramTest, OldSettingsAreMigrated) {
    dir.file("files/x.txt", "x");
    // The old layout keeps the data sets in [setdata], with the number at the end of the key:
    // title2 and attr2 belong to set 2, and cmd_f12 is cmd_f1 of set 2. Set 3 has a title and
    // nothing else, which shows the values for missing keys.
    std::string old =
        "[main]\r\ntop=10\r\n[option]\r\nbuffer=7\r\nflag_not_bep1=1\r\n"
        "[setdata]\r\nnum=3\r\ntitle1=one\r\ntitle2=" +
        std::string(40, 'T') + "\r\nfn_call2=" + TAV_RECORDER_PATH +
        "\r\ncmd_f12=-y\r\nfn2=" + dir.path() +
        "/files/*.txt\r\nattr2=16\r\n"
        "wait_type2=2\r\nwait_sec2=0\r\ntitle3=three\r\n"
        "[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=0\r\n";
    write_ini(old);
    // One start does both: it migrates the files and then runs data set 2 from the new ones.
    Outcome outcome = run({"2"});
    EXPECT_EQ(outcome.status, 0) << outcome.messages;
    EXPECT_TRUE(mentions(outcome, "旧バージョンからの移行処理を行います。"));
    EXPECT_TRUE(mentions(outcome, "移行処理が完了しました。"));
    EXPECT_FALSE(fs::exists(at("TAV.V")));

    std::string data = tav_test::read_bytes(at("TAV.DAT"));
    // num=3 gives three records, stored in the order of their numbers.
    ASSERT_EQ(data.size(), 3 * sizeof(tav::DataSetRecord));
    tav::DataSetRecord r[3];
    std::memcpy(r, data.data(), sizeof r);
    EXPECT_EQ(r[0].number, 1);
    EXPECT_EQ(r[1].number, 2);
    EXPECT_EQ(r[2].number, 3);
    EXPECT_EQ(tav::field_text(r[0].title), "one");
    // The old title has 40 characters and is cut to 32 in the record.
    EXPECT_EQ(tav::field_text(r[1].title), std::string(32, 'T'));
    EXPECT_EQ(tav::field_text(r[1].program), TAV_RECORDER_PATH);
    EXPECT_EQ(tav::field_text(r[1].cmd_before), "-y");
    EXPECT_EQ(r[1].attr_mask, 16);
    // Set 3 had no attr, wait_type or wait_sec key, so it gets 39, -1 and -1, while set 2 keeps
    // the 16 it was given.
    EXPECT_EQ(r[2].attr_mask, 39);
    EXPECT_EQ(int{r[2].wait_type}, -1);
    EXPECT_EQ(int{r[2].wait_seconds}, -1);

    std::string ini_text = tav_test::read_bytes(at("TAV.INI"));
    EXPECT_EQ(ini_text.find("[setdata]"), std::string::npos);
    // buffer=7 has moved to buffersize1. The search text includes the equals sign, so the new key
    // does not match it.
    EXPECT_EQ(ini_text.find("buffer="), std::string::npos) << ini_text;
    tav::IniFile ini(at("TAV.INI"));
    EXPECT_EQ(ini.read_integer("option", "buffersize1", -1), 7);
    EXPECT_EQ(ini.read_integer("option", "max_datanum1", -1), 3);
    EXPECT_EQ(ini.read_integer("option", "flag_not_bep1", -1), 1) << "unnamed keys stay";
    EXPECT_EQ(ini.read_integer("main", "top", -1), 10);
    // The old file had no width; the migration adds it, while top keeps its own value of 10.
    EXPECT_EQ(ini.read_integer("main", "width", -1), 463);
    EXPECT_EQ(ini.read_integer("TAV", "progver_l", -1), 10);

    // The migrated data set 2 ran.
    auto runs = launches();
    ASSERT_EQ(runs.size(), 1u);
    // The three parts are the program, -y and the file. Set 2 has no text for after the file, and
    // that adds no empty argument.
    ASSERT_EQ(runs[0].size(), 3u);
    EXPECT_EQ(runs[0][1], "-y");
    EXPECT_NE(runs[0][2].find("x.txt"), std::string::npos);
}

TEST_F(ProgramTest, MigrationWithoutCountOrBufferMakesOneDataSet) {
    // There is no num and no buffer key here. The program then takes one data set and a
    // buffersize1 of 2, and the missing attr1 becomes 39.
    const std::string old =
        "[option]\r\n[setdata]\r\ntitle1=one\r\nfn_call1=" + std::string(TAV_RECORDER_PATH) +
        "\r\n[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=0\r\n";
    write_ini(old);
    Outcome outcome = run({"1"});
    EXPECT_TRUE(mentions(outcome, "移行処理が完了しました。")) << outcome.messages;
    std::string data = tav_test::read_bytes(at("TAV.DAT"));
    ASSERT_EQ(data.size(), sizeof(tav::DataSetRecord));
    tav::DataSetRecord r;
    std::memcpy(&r, data.data(), sizeof r);
    EXPECT_EQ(tav::field_text(r.title), "one");
    EXPECT_EQ(tav::field_text(r.program), TAV_RECORDER_PATH);
    EXPECT_EQ(r.attr_mask, 39);
    tav::IniFile ini(at("TAV.INI"));
    EXPECT_EQ(ini.read_integer("option", "buffersize1", -1), 2);
    EXPECT_EQ(ini.read_integer("option", "max_datanum1", -1), 1);
}

TEST_F(ProgramTest, MigrationWithoutTemplateLeavesTheOldFile) {
    const std::string old =
        "[setdata]\r\nnum=2\r\n[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=0\r\n";
    write_ini(old);
    // The migration needs the template as well as the old settings.
    fs::remove(at("TAV.V"));
    Outcome outcome = run({"1"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(mentions(outcome, "必要ファイルがありません")) << outcome.messages;
    // The lack of the template has to be noticed before anything is written: the old settings stay
    // byte for byte and no data file is begun, so the migration can be tried again once TAV.V is
    // back.
    EXPECT_EQ(tav_test::read_bytes(at("TAV.INI")), old);
    EXPECT_FALSE(fs::exists(at("TAV.DAT")));
}

TEST_F(ProgramTest, CommandLineRunLaunchesEveryFileOfTheGroup) {
    for (const char* name : {"files/a.txt", "files/b.txt", "files/c.dat", "files/d.bin"})
        dir.file(name, "x");
    // The count has to cover both records, otherwise 2 would be refused as a wrong number.
    write_ini(std::string(kCurrentMarkers) + "[option]\r\nmax_datanum1=2\r\n");
    // The two entries of set 2 match a.txt and b.txt, then c.dat. d.bin matches neither, so three
    // launches are expected from four files.
    write_records(
        {record(1), recorder_set(2, dir.path() + "/files/*.txt;" + dir.path() + "/files/c.dat")});
    std::string before = tav_test::read_bytes(at("TAV.INI"));
    // Read-only files are made writable at start-up.
    fs::permissions(at("TAV.INI"), fs::perms::owner_write, fs::perm_options::remove);
    fs::permissions(at("TAV.DAT"), fs::perms::owner_write, fs::perm_options::remove);

    Outcome outcome = run({"2"});
    EXPECT_EQ(outcome.status, 0) << outcome.messages;
    EXPECT_TRUE(mentions(outcome, "実行が終了しました。")) << outcome.messages;
    auto runs = launches();
    ASSERT_EQ(runs.size(), 3u);
    std::vector<std::string> targets;
    for (const auto& argv : runs) {
        // The four parts are the program, -x, one file and "end": the program is started once for
        // each file, not once with the whole list.
        ASSERT_EQ(argv.size(), 4u);
        EXPECT_EQ(argv[1], "-x");
        EXPECT_EQ(argv[3], "end");
        targets.push_back(fs::path(argv[2]).filename().string());
    }
    // The started programs run side by side: their records come in the order they end.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"a.txt", "b.txt", "c.dat"}));
    EXPECT_EQ(tav_test::read_bytes(at("TAV.INI")), before) << "a command-line run saves nothing";
    // Both files lost their write permission before the run, so finding it here means the program
    // gave it back.
    for (const char* name : {"TAV.INI", "TAV.DAT"})
        EXPECT_NE(fs::status(at(name)).permissions() & fs::perms::owner_write, fs::perms::none)
            << name;
}

// A run without windows needs nothing of the window module: with a display that nobody serves
// (a window application would fail to start on it) and no box to show, and with the module
// gone. The windowed start without the module ends with the reason.
TEST_F(ProgramTest, RunWithoutWindowsNeedsNoWindowModule) {
    dir.file("files/a.txt", "x");
    write_ini(std::string(kCurrentMarkers) +
              "[option]\r\nmax_datanum1=1\r\nflag_not_bep1=1\r\nflag_not_mes1=1\r\n");
    write_records({recorder_set(1, dir.path() + "/files/*.txt")});
    // The field set tells a variable that was missing from one that was empty; the loop at the end
    // has to treat them differently.
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        // The value is copied before unsetenv, after which the pointer from getenv may no longer
        // be valid.
        saved.push_back({name, value != nullptr ? value : "", value != nullptr});
        unsetenv(name);
    }
    setenv("DISPLAY", ":97531", 1);

    Outcome quiet = run({"1"});
    EXPECT_EQ(quiet.status, 0) << quiet.messages;
    EXPECT_EQ(launches().size(), 1u);

    // The same run is repeated without the module. Launches add up, so the count goes from 1 to 2.
    fs::remove(at("libTAVwindows.so"));
    Outcome without = run({"1"});
    EXPECT_EQ(without.status, 0) << without.messages;
    EXPECT_EQ(launches().size(), 2u);

    // With the offscreen platform Qt needs no display. The unserved DISPLAY is then not what stops
    // the windowed start, and the message has to be about the module.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Outcome windowed = run({});
    EXPECT_EQ(windowed.status, 1);
    EXPECT_TRUE(mentions(windowed, "libTAVwindows.so")) << windowed.messages;

    // The checks above are EXPECT and not ASSERT, so this loop is reached even when one of them
    // fails. An ASSERT would leave the test early and hand the changed variables to the tests
    // after it.
    for (const Saved& s : saved) {
        if (s.set)
            setenv(s.name, s.value.c_str(), 1);
        else
            unsetenv(s.name);
    }
}

TEST_F(ProgramTest, BadArgumentsAreRefused) {
    dir.file("files/a.txt", "x");
    write_ini(std::string(kCurrentMarkers) + "[option]\r\nmax_datanum1=2\r\n");
    write_records({recorder_set(1, dir.path() + "/files/*.txt"),
                   recorder_set(2, dir.path() + "/files/*.txt")});
    // Numbers with a sign or blanks are refused like any other wrong number: a usage error.
    for (const char* argument : {"0", "abc", "3", "1x", "-1", "+1", " 1", "1 ", "$", "$ 2"}) {
        // With two data sets, 0 and 3 lie just outside the valid numbers, and "$" is the
        // hexadecimal sign without a digit. "-1" is not taken for an option with a message of its
        // own.
        Outcome outcome = run({argument});
        EXPECT_EQ(outcome.status, 2) << argument;
        EXPECT_TRUE(mentions(outcome, "コマンドライン引数が不正です")) << argument;
    }
    EXPECT_TRUE(launches().empty());
    // $ introduces a hexadecimal number, so this is data set 2. The single launch after it also
    // confirms that the refused arguments started nothing.
    Outcome hex = run({"$2"});
    EXPECT_EQ(hex.status, 0) << hex.messages;
    EXPECT_EQ(launches().size(), 1u);
}

// A number the settings count but the file lacks is not offered: the count is lowered to the
// records there are.
TEST_F(ProgramTest, ADataSetMissingFromTheFileIsAWrongNumber) {
    write_ini(std::string(kCurrentMarkers) + "[option]\r\nmax_datanum1=2\r\n");
    write_records({record(1)});  // the file is one record short
    Outcome outcome = run({"2"});
    // The number counts as a usage error (2), not as a failed run (1), and the message names the
    // one number that is left.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(mentions(outcome, "有効なデータセット番号は 1 だけです")) << outcome.messages;
}

// TAV.INI, TAV.DAT or TAV.V that is a FIFO or a device is refused like a missing file, and
// the start never blocks on it (a hang ends the run by the time limit and fails).
TEST(SpecialFiles, AreRefusedWithoutBlocking) {
    struct Case {
        const char* name;
        bool fifo;  // else a link to /dev/zero, which reads without end
        // With TAV.INI in place the start goes on to read TAV.DAT, which is then reported as not
        // found. Without it this is a first start, which has to create TAV.DAT, so the same FIFO
        // gives the message about creating the file.
        bool with_ini;
        const char* message;
    };
    const Case cases[] = {
        {"TAV.INI", true, false, "ＩＮＩファイルが見つかりません"},
        {"TAV.INI", false, false, "ＩＮＩファイルが見つかりません"},
        {"TAV.DAT", true, true, "データファイルが見つかりません"},
        {"TAV.DAT", false, true, "データファイルが見つかりません"},
        {"TAV.DAT", true, false, "データファイルの作成ができません"},
        {"TAV.V", true, false, "必要ファイルがありません"},
        {"TAV.V", false, false, "必要ファイルがありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.fifo ? " fifo" : " device") +
                     (c.with_ini ? " with TAV.INI" : ""));
        // A new folder for each case, so that no FIFO or link from the case before is met.
        tav_test::ProgramFolder folder;
        folder.time_limit_seconds = 20;
        // The special file can be made only where its name is free, so a template of the same name
        // has to go first. The cases with TAV.INI do without the template too.
        if (std::string(c.name) == "TAV.V" || c.with_ini) fs::remove(folder.at("TAV.V"));
        if (c.with_ini) folder.write_ini(kCurrentMarkers);
        const std::string path = folder.at(c.name);
        // Opening a FIFO for reading normally waits for a writer, and no writer ever comes here; a
        // program that simply opened it would hang until the time limit.
        if (c.fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            fs::create_symlink("/dev/zero", path);
        const Outcome outcome = folder.run({"1"});
        // A program that had to be ended by the time limit did not exit by itself, so this check
        // tells a hang from a refusal.
        EXPECT_TRUE(outcome.exited) << "status " << outcome.status;
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.messages.find(c.message), std::string::npos) << outcome.messages;
    }
}

}  // namespace

namespace {

// Runs the program in folder with arguments (standard input from /dev/null), at most 60 s.
Outcome run_in(const std::string& folder, const std::vector<std::string>& arguments) {
    // The file for standard error lies beside the program folder, not in it, so it does not mix
    // with the files under test.
    return tav_test::run_program(folder + "/TAV", folder + "/../stderr.txt", arguments, {}, 60);
}

// A program folder whose name has no code page 932 form: first start, migration and a run.
TEST(ProgramFolderName, WithoutACodePage932FormWorks) {
    tav_test::TempDir root;
    // The é has no form in code page 932, so the program has to reach its own files without
    // converting this path.
    const std::string folder = root.path() + "/café";
    fs::create_directory(folder);
    for (const char* name : tav_test::kProgramFiles)
        fs::copy_file(fs::path(TAV_PROGRAM_DIR) / name, fs::path(folder) / name);
    setenv("TMPDIR", root.path().c_str(), 1);
    const std::string log = root.file("recorder.log");
    // The recorder is started by the program and inherits this variable; the log named here is
    // read at the end of the test.
    setenv("RECORDER_LOG", log.c_str(), 1);

    // First start: the template becomes TAV.INI and one empty data set is made; that data
    // set names no program, so the run is refused with its own message.
    Outcome first = run_in(folder, {"1"});
    EXPECT_EQ(first.status, 1);
    EXPECT_NE(first.messages.find("実行ファイルが見つかりません。"), std::string::npos)
        << first.messages;
    EXPECT_FALSE(fs::exists(folder + "/TAV.V"));
    const std::string ini = tav_test::read_bytes(folder + "/TAV.INI");
    EXPECT_NE(ini.find("max_datanum1=1"), std::string::npos) << ini;
    EXPECT_EQ(fs::file_size(folder + "/TAV.DAT"), sizeof(tav::DataSetRecord));

    // A settings file of the previous layout is migrated (the engine's line removal
    // rewrites it) and the migrated data set runs.
    root.file("files/x.txt", "x");
    // The first start used up TAV.V, and a migration is refused without it, so the template is put
    // back from the build.
    tav_test::write_bytes(folder + "/TAV.V",
                          tav_test::read_bytes(std::string(TAV_PROGRAM_DIR) + "/TAV.V"));
    // progver_l=0 is what makes the next start a migration. The settings of the first start are
    // overwritten, and num=1 asks for a single data set.
    tav_test::write_bytes(folder + "/TAV.INI",
                          "[option]\r\nbuffer=7\r\n[setdata]\r\nnum=1\r\ntitle1=one\r\nfn_call1=" +
                              std::string(TAV_RECORDER_PATH) + "\r\nfn1=" + root.path() +
                              "/files/*.txt\r\nwait_type1=2\r\n"
                              "[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=0\r\n");
    Outcome migrated = run_in(folder, {"1"});
    EXPECT_EQ(migrated.status, 0) << migrated.messages;
    EXPECT_NE(migrated.messages.find("移行処理が完了しました。"), std::string::npos)
        << migrated.messages;
    const std::string migrated_ini = tav_test::read_bytes(folder + "/TAV.INI");
    EXPECT_EQ(migrated_ini.find("[setdata]"), std::string::npos) << migrated_ini;
    EXPECT_NE(migrated_ini.find("progver_l=10"), std::string::npos) << migrated_ini;
    // The launch is read from the recorder's log, and one record is expected for the one matching
    // file.
    const auto runs = tav_test::wait_for_recorder_log(log, 1);
    ASSERT_EQ(runs.size(), 1u);
    // This data set has no text for after the file, so the file is the last argument.
    EXPECT_NE(runs[0].back().find("x.txt"), std::string::npos);
}

}  // namespace
