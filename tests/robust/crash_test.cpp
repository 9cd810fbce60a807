// The crash loop in small: the crash driver is killed a few times at random moments while it
// saves settings or removes lines from a 1 MB settings file, and after every kill TAV.INI is
// the old or the new text, whole (a link to it staying a link).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace
