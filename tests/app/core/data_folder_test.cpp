// The choice of the folder for TAV.INI and TAV.DAT, and the readying of a data folder apart
// from the program.
#include "app/core/data_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helpers/faults.h"
#include "helpers/support.h"

namespace {

using tav::DataFolder;
using tav::DataFolderInputs;
using tav_test::TempDir;

// One row of the table. For both variables an empty optional means unset and an empty string means
// set to nothing; the rules must cope with either.
struct ChoiceCase {
    const char* name;
    bool writable;
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    std::optional<std::string> expected_dir;  // nothing: no folder can be named
    bool beside_program;
};

// GoogleTest finds this by the argument's type and prints the row's name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class DataFolderChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(DataFolderChoice, FollowsTheRules) {
    const ChoiceCase& c = GetParam();
    DataFolderInputs inputs{"/opt/tav/", c.writable, c.xdg_data_home, c.home};
    std::optional<DataFolder> chosen = tav::choose_data_folder(inputs);
    // Stops on a mismatch, so that past the next line both optionals are known to hold a value and
    // can be read.
    ASSERT_EQ(chosen.has_value(), c.expected_dir.has_value());
    if (!chosen) return;
    EXPECT_EQ(chosen->dir, *c.expected_dir);
    EXPECT_EQ(chosen->beside_program, c.beside_program);
}

// The second byte, 0x5C, is also the backslash in code page 932. Looking at the last byte alone
// would take it for a separator, and would then drop it or leave out the slash before "tav".
const std::string kTrailByteFolder = "/d/\x95\x5C";  // ends with a double-byte character

// The rows fix the order of preference. A writable program folder wins even when both variables
// are set. Next comes XDG_DATA_HOME if it is an absolute path, and an empty or relative value is
// passed over for HOME, below which .local/share/tav/ is used. A HOME that is missing or relative
// leaves no folder at all. Trailing slashes collapse to one: "/x/data//" gives "/x/data/tav/", and
// "/" gives "/tav/".
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFolderChoice,
    testing::Values(
        ChoiceCase{"writable_program_folder", true, "/x/data", "/h", "/opt/tav/", true},
        ChoiceCase{"writable_without_home", true, std::nullopt, std::nullopt, "/opt/tav/", true},
        ChoiceCase{"xdg_data_home", false, "/x/data", "/h", "/x/data/tav/", false},
        ChoiceCase{"xdg_trailing_slashes", false, "/x/data//", "/h", "/x/data/tav/", false},
        ChoiceCase{"xdg_root", false, "/", "/h", "/tav/", false},
        ChoiceCase{"xdg_empty_uses_home", false, "", "/h", "/h/.local/share/tav/", false},
        ChoiceCase{"xdg_relative_uses_home", false, "data", "/h", "/h/.local/share/tav/", false},
        ChoiceCase{"xdg_unset_uses_home", false, std::nullopt, "/h/", "/h/.local/share/tav/",
                   false},
        ChoiceCase{"double_byte_end", false, kTrailByteFolder, "/h", kTrailByteFolder + "/tav/",
                   false},
        ChoiceCase{"no_home", false, std::nullopt, std::nullopt, std::nullopt, false},
        ChoiceCase{"relative_home", false, "", "home/u", std::nullopt, false}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// Sets or unsets an environment variable for one test and restores it afterwards.
class ScopedEnvironment {
public:
    // A null value unsets the variable for the test. The old value is copied into a string,
    // because setenv and unsetenv may invalidate what getenv returned.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        // An empty old_ means that the variable was not set before, which differs from having been
        // set to an empty string, so it is removed again.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Gives the permission bits without the file type, or 0 if the path cannot be examined, which
// matches none of the modes expected below.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

TEST(ProgramFolderWritable, AWritableFolderWithoutMarker) {
    TempDir dir;
    EXPECT_TRUE(tav::program_dir_writable(dir.path() + "/"));
}

// The folder itself can be written, so only the marker can turn the answer to no. An empty marker
// file is enough.
TEST(ProgramFolderWritable, TheInstalledMarkerCountsAsNotWritable) {
    TempDir dir;
    dir.file(tav::kInstalledMarker, "");
    EXPECT_FALSE(tav::program_dir_writable(dir.path() + "/"));
}

TEST(ProgramFolderWritable, AMissingFolderIsNotWritable) {
    TempDir dir;
    EXPECT_FALSE(tav::program_dir_writable(dir.path() + "/gone/"));
}

TEST(ProgramFolderWritable, AReadOnlyFolderIsNotWritable) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root; the install test covers it";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    EXPECT_FALSE(tav::program_dir_writable(dir.path() + "/"));
}

// The values come through as they are set: neither /x/data nor /h/u has to exist.
TEST(DataFolderInputsOfTheProcess, ReadTheEnvironment) {
    TempDir dir;
    ScopedEnvironment data_home("XDG_DATA_HOME", "/x/data");
    ScopedEnvironment home("HOME", "/h/u");
    DataFolderInputs inputs = tav::data_folder_inputs(dir.path() + "/");
    EXPECT_EQ(inputs.program_dir, dir.path() + "/");
    EXPECT_TRUE(inputs.program_dir_writable);
    EXPECT_EQ(inputs.xdg_data_home, std::optional<std::string>("/x/data"));
    EXPECT_EQ(inputs.home, std::optional<std::string>("/h/u"));
}

// With XDG_DATA_HOME unset its field must stay empty and not become an empty string. The home
// folder then has to match the account entry of the effective user.
TEST(DataFolderInputsOfTheProcess, WithoutHomeTheAccountEntryNamesIt) {
    TempDir dir;
    dir.file(tav::kInstalledMarker, "");
    ScopedEnvironment data_home("XDG_DATA_HOME", nullptr);
    ScopedEnvironment home("HOME", nullptr);
    DataFolderInputs inputs = tav::data_folder_inputs(dir.path() + "/");
    EXPECT_FALSE(inputs.program_dir_writable);
    EXPECT_FALSE(inputs.xdg_data_home.has_value());
    const passwd* account = getpwuid(geteuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(inputs.home, std::optional<std::string>(account->pw_dir));
}

// A data folder apart from the program, and the installed template beside the program.
class ReadyDataFolder : public testing::Test {
protected:
    void SetUp() override { template_path = program.file("TAV.V", kTemplate); }
    // The path ends with a slash, as the tests append file names to it directly. The false marks a
    // folder apart from the program.
    DataFolder data_at(const std::string& name) const {
        return DataFolder{user.path_of(name) + "/", false};
    }

    // Written with CR LF line ends, so a copy that translated them would fail the byte comparison.
    static constexpr char kTemplate[] =
        "[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\n"
        "progver_l=10\r\n[color]\r\nvp1=clRed\r\n";
    // Two separate folders, made anew for each test: one holds the installed template, the other
    // stands for the user's side.
    TempDir program, user;
    std::string template_path;
};

TEST_F(ReadyDataFolder, CreatesMissingFoldersForTheUserAloneAndCopiesTheTemplate) {
    // The mask belongs to the whole process, so it is put back straight after the call, before an
    // ASSERT can leave the test.
    const mode_t old_mask = umask(0);  // so that the modes show what was asked for
    const DataFolder data = data_at("share/deep/tav");
    const bool ready = tav::ready_data_folder(data, template_path);
    umask(old_mask);
    ASSERT_TRUE(ready);
    // Every level that had to be made gets mode 0700, not just the last one.
    EXPECT_EQ(mode_of(user.path_of("share")), 0700u);
    EXPECT_EQ(mode_of(user.path_of("share/deep")), 0700u);
    EXPECT_EQ(mode_of(user.path_of("share/deep/tav")), 0700u);
    EXPECT_EQ(tav_test::read_bytes(data.dir + "TAV.V"), kTemplate);
    // Only the template is copied; making the settings file is not part of readying the folder.
    EXPECT_FALSE(std::filesystem::exists(data.dir + "TAV.INI"));
    // The installed template stays where it is.
    EXPECT_EQ(tav_test::read_bytes(template_path), kTemplate);
}

// A TAV.INI shows that the folder is already in use, so the call succeeds, leaves the settings as
// they are and adds no TAV.V.
TEST_F(ReadyDataFolder, AnExistingFolderKeepsItsSettingsAndGetsNoTemplate) {
    const DataFolder data = data_at("tav");
    user.file("tav/TAV.INI", "[TAV]\r\nmine=1\r\n");
    ASSERT_TRUE(tav::ready_data_folder(data, template_path));
    EXPECT_EQ(tav_test::read_bytes(data.dir + "TAV.INI"), "[TAV]\r\nmine=1\r\n");
    EXPECT_FALSE(std::filesystem::exists(data.dir + "TAV.V"));
}

TEST_F(ReadyDataFolder, ATemplateAlreadyThereIsKept) {
    const DataFolder data = data_at("tav");
    user.file("tav/TAV.V", "[TAV]\r\nown=1\r\n");
    ASSERT_TRUE(tav::ready_data_folder(data, template_path));
    EXPECT_EQ(tav_test::read_bytes(data.dir + "TAV.V"), "[TAV]\r\nown=1\r\n");
}

// A missing source is no failure of this step: the folder is made, the call returns true, and no
// empty TAV.V appears in its place.
TEST_F(ReadyDataFolder, AMissingTemplateIsLeftForTheFirstStartToReport) {
    const DataFolder data = data_at("tav");
    ASSERT_TRUE(tav::ready_data_folder(data, program.path_of("NONE.V")));
    EXPECT_TRUE(std::filesystem::is_directory(data.dir));
    EXPECT_FALSE(std::filesystem::exists(data.dir + "TAV.V"));
}

TEST_F(ReadyDataFolder, AFileInTheWayFails) {
    user.file("tav", "not a folder");
    EXPECT_FALSE(tav::ready_data_folder(data_at("tav"), template_path));
}

TEST_F(ReadyDataFolder, AFailedCopyLeavesNoTemplate) {
    const DataFolder data = data_at("tav");
    {
        // The block limits the injected write failures to this one call, so the checks after it
        // run without them.
        tav_test::FailingPoints failing({platform::FaultPoint::Write});
        EXPECT_FALSE(tav::ready_data_folder(data, template_path));
    }
    EXPECT_TRUE(std::filesystem::is_directory(data.dir));
    // The folder may remain, but a partly written template or a temporary file may not, since a
    // later start could take it for a complete one.
    EXPECT_TRUE(std::filesystem::is_empty(data.dir));
}

// What stands where the data folder should be.
struct PlantedFolder {
    const char* name;
    platform::FolderProblem problem;
    // Set where the case can be built only by root; other users skip that row.
    bool needs_root;
    // Builds the obstacle under the first folder. The second is the place a link can lead to.
    std::function<void(TempDir& user, TempDir& elsewhere)> plant;
};

// Each row must be refused with its own reason, and the template must not be written. The mode and
// owner rows break one rule each, so the reported problem is clear.
TEST_F(ReadyDataFolder, AFolderThatIsNotTheUsersAloneIsRefusedUntouched) {
    const std::vector<PlantedFolder> cases{
        {"a link to a folder of the user's own", platform::FolderProblem::Link, false,
         [](TempDir& user, TempDir& elsewhere) {
             // The target belongs to the user and is writable, so being a link is the only ground
             // for refusing it.
             std::filesystem::create_symlink(elsewhere.path(), user.path_of("tav"));
         }},
        {"a folder that others may write", platform::FolderProblem::OthersMayWrite, false,
         [](TempDir& user, TempDir&) {
             std::filesystem::create_directory(user.path_of("tav"));
             // Set by chmod, because the umask would take write permission away from a mode given
             // at creation.
             chmod(user.path_of("tav").c_str(), 0777);
         }},
        {"a folder that group members may write", platform::FolderProblem::OthersMayWrite, false,
         [](TempDir& user, TempDir&) {
             std::filesystem::create_directory(user.path_of("tav"));
             // Others have no access here; write permission for the group alone is enough for a
             // refusal.
             chmod(user.path_of("tav").c_str(), 0770);
         }},
        {"another user's folder", platform::FolderProblem::OtherOwner, true,
         [](TempDir& user, TempDir&) {
             std::filesystem::create_directory(user.path_of("tav"));
             // With 0755 nobody but the owner may write, which leaves the owner as the only thing
             // wrong.
             chmod(user.path_of("tav").c_str(), 0755);
             const passwd* nobody = getpwnam("nobody");
             // An ASSERT in here leaves only the lambda; the checks in the loop still run and
             // report the row.
             ASSERT_NE(nobody, nullptr);
             ASSERT_EQ(chown(user.path_of("tav").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
         }},
    };
    for (const PlantedFolder& planted : cases) {
        SCOPED_TRACE(planted.name);
        if (planted.needs_root && geteuid() != 0) continue;  // only root can give a folder away
        // New folders for every row, so that nothing planted by one row can affect the next.
        TempDir home, elsewhere;
        planted.plant(home, elsewhere);
        // Starts as None, so the expected problem can come only from the call.
        platform::FolderProblem problem = platform::FolderProblem::None;
        EXPECT_FALSE(tav::ready_data_folder(DataFolder{home.path_of("tav") + "/", false},
                                            template_path, &problem));
        EXPECT_EQ(problem, planted.problem);
        // Nothing was put into it, nor where a link leads.
        EXPECT_FALSE(std::filesystem::exists(home.path_of("tav/TAV.V")));
        // A copy that followed the link would have left TAV.V here.
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    }
}

TEST_F(ReadyDataFolder, TheUsersOwnFolderWithoutWriteForOthersIsUsed) {
    std::filesystem::create_directory(user.path_of("tav"));
    chmod(user.path_of("tav").c_str(), 0755);  // readable by others, as a shared home may be
    // Starts with a problem on purpose: success must set it to None and not merely leave it alone.
    platform::FolderProblem problem = platform::FolderProblem::Unreadable;
    EXPECT_TRUE(tav::ready_data_folder(data_at("tav"), template_path, &problem));
    EXPECT_EQ(problem, platform::FolderProblem::None);
    EXPECT_EQ(tav_test::read_bytes(user.path_of("tav/TAV.V")), kTemplate);
}

// With beside_program set the call returns true without touching the disk, even though the named
// folder does not exist.
TEST_F(ReadyDataFolder, BesideTheProgramNothingIsMade) {
    const DataFolder beside{user.path_of("tav") + "/", true};
    ASSERT_TRUE(tav::ready_data_folder(beside, template_path));
    EXPECT_FALSE(std::filesystem::exists(user.path_of("tav")));
}

}  // namespace
