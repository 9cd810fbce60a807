// The built program in an installed program folder: its files go to the user's data folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/data_folder.h"
#include "app/core/settings.h"
#include "app/store/dataset.h"
#include "helpers/program.h"
#include "helpers/support.h"

namespace fs = std::filesystem;

namespace {

using tav_test::Outcome;

// An installed program folder (the marker beside the program) and a data home of its own.
class InstalledProgramTest : public ::testing::Test, protected tav_test::ProgramFolder {
protected:
    void SetUp() override {
        dir.file(tav::kInstalledMarker, "installed\n");
        old_data_home_ = getenv("XDG_DATA_HOME")
                             ? std::optional<std::string>(getenv("XDG_DATA_HOME"))
                             : std::nullopt;
        setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
    }
    void TearDown() override {
        if (old_data_home_)
            setenv("XDG_DATA_HOME", old_data_home_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    std::string data(const std::string& name) const { return data_home.path() + "/tav/" + name; }
    static bool mentions(const Outcome& outcome, const char* message) {
        return outcome.messages.find(message) != std::string::npos;
    }
    static mode_t mode_of(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    tav_test::TempDir data_home;

private:
    std::optional<std::string> old_data_home_;
};

TEST_F(InstalledProgramTest, FirstStartFillsTheDataFolderFromTheInstalledTemplate) {
    const std::string template_text = tav_test::read_bytes(at("TAV.V"));
    Outcome outcome = run({"1"});
    // The new data set names no program; what matters is where the files are.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(mentions(outcome, "実行ファイルが見つかりません。")) << outcome.messages;

    EXPECT_EQ(mode_of(data_home.path() + "/tav"), 0700u);
    ASSERT_TRUE(fs::exists(data("TAV.INI")));
    EXPECT_FALSE(fs::exists(data("TAV.V")));  // became TAV.INI
    tav::IniFile ini(data("TAV.INI"));
    EXPECT_EQ(ini.read_integer("TAV", "progver_l", -1), 10);
    EXPECT_EQ(ini.read_integer("option", "max_datanum1", -1), 1);
    EXPECT_EQ(fs::file_size(data("TAV.DAT")), sizeof(tav::DataSetRecord));

    // The program folder is as installed.
    EXPECT_EQ(tav_test::read_bytes(at("TAV.V")), template_text);
    EXPECT_FALSE(fs::exists(at("TAV.INI")));
    EXPECT_FALSE(fs::exists(at("TAV.DAT")));
}

TEST_F(InstalledProgramTest, LaterStartsUseTheDataFolder) {
    ASSERT_EQ(run({"1"}).status, 1);  // the first start
    const std::string target = dir.file("work/a.txt", "a");
    std::string bytes;
    tav::DataSetRecord r = recorder_set(1, dir.path() + "/work/*.txt");
    bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    tav_test::write_bytes(data("TAV.DAT"), bytes);

    Outcome outcome = run({"1"});
    EXPECT_EQ(outcome.status, 0) << outcome.messages;
    ASSERT_EQ(launches().size(), 1u);
    EXPECT_EQ(launches()[0].back(), "end");
    EXPECT_FALSE(fs::exists(at("TAV.DAT")));
}

TEST_F(InstalledProgramTest, ADataFolderThatCannotBeMadeEndsTheStart) {
    data_home.file("tav", "a file where the folder should be");
    Outcome outcome = run({"1"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(mentions(outcome, "データフォルダを作成できません")) << outcome.messages;
    EXPECT_TRUE(mentions(outcome, (data_home.path() + "/tav/").c_str())) << outcome.messages;
    EXPECT_FALSE(fs::exists(at("TAV.INI")));
    EXPECT_TRUE(fs::exists(at("TAV.V")));
}

TEST_F(InstalledProgramTest, AWritableFolderWithoutTheMarkerKeepsItsFilesBesideTheProgram) {
    fs::remove(at(tav::kInstalledMarker));
    run({"1"});
    EXPECT_TRUE(fs::exists(at("TAV.INI")));
    EXPECT_TRUE(fs::exists(at("TAV.DAT")));
    EXPECT_FALSE(fs::exists(data_home.path() + "/tav"));
}

}  // namespace
