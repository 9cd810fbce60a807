// The built program in an installed program folder: its files go to the user's data folder.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // The old value has to be read before setenv replaces it, because TearDown puts back what is
    // saved here. The program is started from this process, so it finds its data home through this
    // variable.
    void SetUp() override {
        dir.file(tav::kInstalledMarker, "installed\n");
        // The text is copied, since the pointer from getenv may stop being valid once setenv
        // changes the environment. nullopt keeps "was not set" apart from "was set to an empty
        // text".
        old_data_home_ = getenv("XDG_DATA_HOME")
                             ? std::optional<std::string>(getenv("XDG_DATA_HOME"))
                             : std::nullopt;
        setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
    }
    // GoogleTest calls this even after a failed ASSERT has left the test body, so the changed
    // variable does not reach later tests in the same process.
    void TearDown() override {
        if (old_data_home_)
            setenv("XDG_DATA_HOME", old_data_home_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    // data("TAV.INI") is <data home>/tav/TAV.INI. The fixture makes the data home but not the tav
    // folder in it; that is left to the program or to the single test.
    std::string data(const std::string& name) const { return data_home.path() + "/tav/" + name; }
    static bool mentions(const Outcome& outcome, const char* message) {
        return outcome.messages.find(message) != std::string::npos;
    }
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. A
    // path that cannot be examined gives 0, so a missing folder fails a comparison with 0700. stat
    // follows links.
    static mode_t mode_of(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    tav_test::TempDir data_home;

private:
    std::optional<std::string> old_data_home_;
};

TEST_F(InstalledProgramTest, FirstStartFillsTheDataFolderFromTheInstalledTemplate) {
    // Read before the run, so that the comparison at the end shows whether the run changed the
    // template beside the program.
    const std::string template_text = tav_test::read_bytes(at("TAV.V"));
    Outcome outcome = run({"1"});
    // The new data set names no program; what matters is where the files are.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(mentions(outcome, "実行ファイルが見つかりません。")) << outcome.messages;

    // 0700 leaves the folder to its owner; group and others can neither list nor enter it.
    EXPECT_EQ(mode_of(data_home.path() + "/tav"), 0700u);
    ASSERT_TRUE(fs::exists(data("TAV.INI")));
    EXPECT_FALSE(fs::exists(data("TAV.V")));  // became TAV.INI
    tav::IniFile ini(data("TAV.INI"));
    EXPECT_EQ(ini.read_integer("TAV", "progver_l", -1), 10);
    EXPECT_EQ(ini.read_integer("option", "max_datanum1", -1), 1);
    // One record in the file matches max_datanum1=1 in the settings; the two have to agree.
    EXPECT_EQ(fs::file_size(data("TAV.DAT")), sizeof(tav::DataSetRecord));

    // The program folder is as installed.
    EXPECT_EQ(tav_test::read_bytes(at("TAV.V")), template_text);
    EXPECT_FALSE(fs::exists(at("TAV.INI")));
    EXPECT_FALSE(fs::exists(at("TAV.DAT")));
}

TEST_F(InstalledProgramTest, LaterStartsUseTheDataFolder) {
    // This run makes the folder and the settings that the test builds on. It ends with 1 because
    // the new data set names no program.
    ASSERT_EQ(run({"1"}).status, 1);  // the first start
    const std::string target = dir.file("work/a.txt", "a");
    std::string bytes;
    tav::DataSetRecord r = recorder_set(1, dir.path() + "/work/*.txt");
    bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    // The file is a plain row of DataSetRecord images, so the bytes of one record are a complete
    // file. The settings already count one data set and need no change.
    tav_test::write_bytes(data("TAV.DAT"), bytes);

    Outcome outcome = run({"1"});
    EXPECT_EQ(outcome.status, 0) << outcome.messages;
    // ASSERT ends the test here if nothing was started, because the next line reads the first
    // launch.
    ASSERT_EQ(launches().size(), 1u);
    EXPECT_EQ(launches()[0].back(), "end");
    EXPECT_FALSE(fs::exists(at("TAV.DAT")));
}

TEST_F(InstalledProgramTest, ADataFolderThatCannotBeMadeEndsTheStart) {
    // A regular file takes the name tav, so a folder of that name cannot be made.
    data_home.file("tav", "a file where the folder should be");
    Outcome outcome = run({"1"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(mentions(outcome, "データフォルダを作成できません")) << outcome.messages;
    EXPECT_TRUE(mentions(outcome, (data_home.path() + "/tav/").c_str())) << outcome.messages;
    // The program does not fall back to its own folder: no TAV.INI appears there and the template
    // is not used up.
    EXPECT_FALSE(fs::exists(at("TAV.INI")));
    EXPECT_TRUE(fs::exists(at("TAV.V")));
}

// Another user plants a data folder that anybody may write, with settings and a data set
// that starts a program of theirs; root's TAV neither lists nor runs it, and says why.
TEST_F(InstalledProgramTest, APlantedDataFolderIsRefusedWithItsReason) {
    const std::string folder = data_home.path() + "/tav";
    ASSERT_EQ(run({"1"}).status, 1);  // a first start makes settings and a data set there
    const std::string target = dir.file("work/a.txt", "a");
    // The planted set is a working one that would start the recorder, so an empty launches() at
    // the end comes from the refusal and not from a broken record.
    tav::DataSetRecord r = recorder_set(1, dir.path() + "/work/*.txt");
    tav::set_field_text(r.title, "Planted");
    tav_test::write_bytes(data("TAV.DAT"),
                          std::string(reinterpret_cast<const char*>(&r), sizeof r));
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const passwd* nobody = getpwnam("nobody");
    // The conditions are tested from left to right: chown is tried only as root and only if the
    // account exists. If one of them fails, the folder stays with the current user and is merely
    // writable by everybody.
    const bool given_away = geteuid() == 0 && nobody != nullptr &&
                            chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
    // After a successful chown both reasons apply, and the one about the owner is the one
    // expected.
    const char* reason = given_away ? "ほかのユーザーのもの" : "ほかのユーザーが書き込める";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"1"}, std::vector<std::string>{"--list"}}) {
        SCOPED_TRACE(arguments[0]);
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(mentions(outcome, reason)) << outcome.messages;
        EXPECT_TRUE(mentions(outcome, (folder + "/").c_str())) << outcome.messages;
        // --list would print the title of a data set that was read, so the missing title shows
        // that the planted file was not used.
        EXPECT_FALSE(mentions(outcome, "Planted")) << outcome.messages;
    }
    EXPECT_TRUE(launches().empty()) << "the planted program ran";
}

TEST_F(InstalledProgramTest, ALinkedDataFolderIsNeverFollowed) {
    tav_test::TempDir elsewhere;
    // The link leads to an existing, empty and writable folder, so following it would succeed and
    // leave files there for the last check to find.
    fs::create_symlink(elsewhere.path(), data_home.path() + "/tav");
    const Outcome outcome = run({"1"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(mentions(outcome, "シンボリックリンク")) << outcome.messages;
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "settings were made where the link leads";
}

TEST_F(InstalledProgramTest, AWritableFolderWithoutTheMarkerKeepsItsFilesBesideTheProgram) {
    // The marker is the single thing changed. XDG_DATA_HOME still names a usable data home, so the
    // variable alone does not move the files there.
    fs::remove(at(tav::kInstalledMarker));
    run({"1"});
    EXPECT_TRUE(fs::exists(at("TAV.INI")));
    EXPECT_TRUE(fs::exists(at("TAV.DAT")));
    EXPECT_FALSE(fs::exists(data_home.path() + "/tav"));
}

}  // namespace
