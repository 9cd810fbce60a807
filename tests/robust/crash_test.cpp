// The crash loop in small: the crash driver is killed a few times at random moments while it
// saves settings or removes lines from a 1 MB settings file, and after every kill TAV.INI is
// the old or the new text, whole (a link to it staying a link). Then the program itself is
// killed during the migration of old settings, and the next start has every data set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "helpers/support.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Runs the driver with mode on dir; gives its exit status, or -1 when it did not exit.
int run_driver(const std::string& mode, const std::string& dir) {
    std::vector<std::string> arguments = {TAV_CRASH_DRIVER, mode, dir};
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the driver's endless mode and kills it after delay_ms; true when it was still
// running at the kill (the kill hit it at work).
bool kill_during(const std::string& mode, const std::string& dir, int delay_ms) {
    std::vector<std::string> arguments = {TAV_CRASH_DRIVER, mode, dir};
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    usleep(static_cast<useconds_t>(delay_ms) * 1000);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct Loop {
    const char* name;
    const char* init;
    const char* run;
    const char* check;
    bool linked;
};

class CrashLoop : public ::testing::TestWithParam<Loop> {};

TEST_P(CrashLoop, EveryKillLeavesTheOldOrTheNewTextWhole) {
    const Loop& loop = GetParam();
    tav_test::TempDir dir;
    if (loop.linked) {
        fs::create_directories(dir.path() + "/store");
        fs::create_symlink("store/TAV.INI", dir.path() + "/TAV.INI");
    }
    ASSERT_EQ(run_driver(loop.init, dir.path()), 0);
    ASSERT_EQ(run_driver(loop.check, dir.path()), 0);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(5, 60);
    for (int kill = 1; kill <= 6; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        ASSERT_TRUE(kill_during(loop.run, dir.path(), delay(random)));
        EXPECT_EQ(run_driver(loop.check, dir.path()), 0);
        EXPECT_EQ(fs::is_symlink(dir.path() + "/TAV.INI"), loop.linked);
    }
}

const Loop kLoops[] = {
    {"SettingsSaves", "init", "run", "check", false},
    {"SettingsSavesThroughALink", "init", "run", "check", true},
    {"LineRemovalOfAMigration", "dline-init", "dline-run", "dline-check", false},
    {"LineRemovalThroughALink", "dline-init", "dline-run", "dline-check", true},
};
INSTANTIATE_TEST_SUITE_P(Table, CrashLoop, ::testing::ValuesIn(kLoops),
                         [](const auto& info) { return std::string(info.param.name); });

// The program itself, started as `TAV 1` in a copy of the program folder whose settings are
// of the previous layout: killed at moments spread over its migration, then started again.
class MigrationCrashLoop : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"TAV", "libVEDA1.so", "libTAVwindows.so"})
            fs::copy_file(fs::path(TAV_PROGRAM_DIR) / name, fs::path(dir.path()) / name);
        fs::create_directory(dir.path_of("run"));
        fs::permissions(dir.path_of("run"), fs::perms::owner_all);
        environment = {"TMP=" + dir.path_of("tmp"), "XDG_RUNTIME_DIR=" + dir.path_of("run"),
                       "QT_QPA_PLATFORM=offscreen", "LANG=C.UTF-8"};
    }
    // The old settings and the template anew.
    void old_layout() {
        fs::copy_file(fs::path(TAV_PROGRAM_DIR) / "TAV.V", dir.path_of("TAV.V"),
                      fs::copy_options::overwrite_existing);
        ASSERT_EQ(run_driver("migrate-init", dir.path()), 0);
    }
    // Starts `TAV 1`; killed after kill_after_us when that is not negative. The exit status,
    // or -1 when it was killed.
    int start(long kill_after_us) {
        std::vector<std::string> arguments = {dir.path_of("TAV"), "1"};
        std::vector<char*> argv, envp;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) return -2;
        if (kill_after_us >= 0) {
            usleep(static_cast<useconds_t>(kill_after_us));
            kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    tav_test::TempDir dir;
    std::vector<std::string> environment;
};

TEST_F(MigrationCrashLoop, EveryKillLeavesAFolderWhoseNextStartHasEveryDataSet) {
    // How long a whole migrating start takes here, to spread the kills over it.
    old_layout();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(start(-1), 0);
    const long whole_us = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - began)
                              .count();
    ASSERT_EQ(run_driver("migrate-check", dir.path()), 0);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> moment(0, whole_us);
    for (int kill = 1; kill <= 8; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        old_layout();
        start(moment(random));
        EXPECT_EQ(start(-1), 0) << "the start after the kill failed";
        EXPECT_EQ(run_driver("migrate-check", dir.path()), 0) << "a data set was lost";
    }
}

}  // namespace
