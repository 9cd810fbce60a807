/*
 * Checks how the platform layer splits and quotes argument text, starts programs and reaps the
 * children it started. The splitting tests are pure string checks, while the StartProgram tests
 * launch real processes, many of them a recorder program that logs the argv it received to the
 * file named by RECORDER_LOG. A start yields either a process id of at least 32 or an error code
 * below 32, so one integer carries both outcomes. Tests that look at a child's results first wait
 * for its end without reaping it, which leaves the reaping to the platform code. Environment
 * variables and the current folder are changed in the test process itself, because the children
 * inherit them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "helpers/faults.h"
#include "helpers/support.h"
#include "platform/platform.h"

namespace {

using Args = std::vector<std::string>;

// Blanks and tabs separate arguments, and quotes may open in the middle of one. Inside quotes a
// doubled quote stands for one quote character: in "say ""hi""" the first quote opens, each pair
// gives one quote, and the last closes, leaving say "hi". An unclosed quote runs to the end of the
// text, and a bare pair of quotes gives one empty argument.
TEST(SplitArguments, Table) {
    struct Case {
        std::string text;
        Args args;
    } cases[] = {
        {"", {}},
        {" \t ", {}},
        {"a  b\tc ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"\"", {""}},
        {"\"\"\"\"", {"\""}},
        {"\"open rest  of", {"open rest  of"}},
        {"C:\\DIR\\A.TXT -o", {"C:\\DIR\\A.TXT", "-o"}},
        {"'single quotes' are\\ plain", {"'single", "quotes'", "are\\", "plain"}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::split_arguments(c.text), c.args) << c.text;
}

TEST(SplitArguments, QuoteArgumentRoundTrips) {
    Args tricky{"plain", "with blank", "tab\there",     "\"",
                "\"\"",  "a\"b",       "\"lead",        "trail\"",
                "",      "  ",         "back\\slash\\", platform::cp932("表 示"),
                "-x",    "\" \""};
    std::mt19937 random(12345);
    // 0x95 is a CP932 lead byte and the backslash is a valid trail byte, so random strings can
    // hold two-byte characters as well as broken ones. The fixed seed makes a failure repeatable.
    const char alphabet[] = {'a', ' ', '\t', '"', '\\', '-', '\x95'};
    for (int i = 0; i < 500; ++i) {
        std::string s;
        for (int n = random() % 8; n > 0; --n) s += alphabet[random() % sizeof alphabet];
        tricky.push_back(s);
    }
    for (std::size_t i = 0; i < tricky.size(); ++i) {
        // Each string is followed by another one and by "end", so an argument that swallows its
        // neighbour or loses its closing quote shows up. With 14 fixed and 500 random strings,
        // index 0 is paired with index 3, the lone quote.
        Args expected{tricky[i], tricky[(i * 7 + 3) % tricky.size()], "end"};
        std::string line;
        for (const std::string& a : expected) line += platform::quote_argument(a) + " ";
        EXPECT_EQ(platform::split_arguments(line), expected) << line;
    }
    // Text without blanks or quotes comes back unquoted, so plain command lines keep their look.
    EXPECT_EQ(platform::quote_argument("simple"), "simple");
    EXPECT_EQ(platform::quote_argument("a b"), "\"a b\"");
    EXPECT_EQ(platform::quote_argument("a\"b"), "\"a\"\"b\"");
}

// Waits, without reaping, until the started child has ended (or was reaped already).
void wait_ended(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the ended child as a zombie, so the platform code can still collect it.
    // ECHILD is accepted because a later start may have reaped the child before this call.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
        ASSERT_EQ(errno, ECHILD);
    }
}

class StartProgram : public ::testing::Test {
protected:
    void SetUp() override {
        log = dir.path() + "/log";
        setenv("RECORDER_LOG", log.c_str(), 1);
        // A test may set this variable in the shared test process, so it is cleared before the
        // next one.
        unsetenv("RECORDER_EXIT");
    }
    // Starts and waits for the program; gives its argv as recorded.
    Args run(const std::string& program, const std::string& arguments) {
        // The second argument is the length of the program part, which lets a path contain blanks
        // without being quoted.
        int32_t r = platform::start_program(program + " " + arguments, program.size());
        EXPECT_GE(r, 32);
        if (r < 32) return {};
        wait_ended(r);
        auto runs = tav_test::read_recorder_log(log);
        // Removing the log makes the next call see its own single run, so a test can call this
        // repeatedly.
        std::filesystem::remove(log);
        EXPECT_EQ(runs.size(), 1u);
        return runs.empty() ? Args{} : runs.front();
    }
    std::string copy_recorder(const std::string& name) {
        std::string path = dir.file(name);
        std::filesystem::copy_file(TAV_RECORDER_PATH, path,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    tav_test::TempDir dir;
    std::string log;
};

TEST_F(StartProgram, PassesExactArguments) {
    // The unquoted blank inside the Japanese text splits it in two. The arguments go in as CP932
    // and are expected in UTF-8, while the backslashes of a path given as an argument stay as they
    // are.
    std::string text = "-a \"b c\" \"d\"\"e\" \"\" " + platform::cp932("日本 語") + " C:\\W\\A.TXT";
    EXPECT_EQ(run(TAV_RECORDER_PATH, text),
              (Args{TAV_RECORDER_PATH, "-a", "b c", "d\"e", "", "日本", "語", "C:\\W\\A.TXT"}));
    // The blank that run() puts after the program must not turn into an empty argument.
    EXPECT_EQ(run(TAV_RECORDER_PATH, ""), Args{TAV_RECORDER_PATH});
}

TEST_F(StartProgram, ProgramPathWithBlanksAndJapanese) {
    std::string program = copy_recorder("my dir/日本/rec prog");
    // The same file named with backslashes and CP932 bytes; the recorded argv[0] must be the path
    // with slashes in UTF-8.
    std::string cp = dir.path() + "\\my dir\\" + platform::cp932("日本") + "\\rec prog";
    EXPECT_EQ(run(cp, "x"), (Args{program, "x"}));
}

TEST_F(StartProgram, BareNameIsLookedUpInPathOnly) {
    const std::string in_path = copy_recorder("bin/tav_rec_in_path");
    setenv("PATH", (dir.path() + "/bin:/usr/bin:/bin").c_str(), 1);
    ASSERT_TRUE(platform::change_directory(dir.path()));
    EXPECT_EQ(run("tav_rec_in_path", "p"), (Args{"tav_rec_in_path", "p"}));
    std::string executable;
    EXPECT_TRUE(platform::program_executable("tav_rec_in_path", executable));
    EXPECT_EQ(executable, in_path);
    // A program of the same name in the current folder is never taken for it, and one that
    // is only there is not found, as a shell does not find it.
    copy_recorder("tav_rec_in_path");
    copy_recorder("here");
    EXPECT_EQ(run("tav_rec_in_path", "q"), (Args{"tav_rec_in_path", "q"}));
    EXPECT_EQ(platform::start_program("here c", 4), platform::kErrFileNotFound);
    EXPECT_FALSE(platform::program_executable("here", executable));
    EXPECT_EQ(run("./here", "c"), (Args{"./here", "c"}));
    EXPECT_TRUE(platform::program_executable("./here", executable));
    EXPECT_EQ(executable, "./here");
    // The answer depends on the form of the name, not on whether the file exists: "here" was just
    // shown to be missing from PATH, yet it counts as a PATH name, whereas a slash or backslash
    // rules that out.
    EXPECT_TRUE(platform::program_in_path("here"));
    EXPECT_FALSE(platform::program_in_path("./here"));
    EXPECT_FALSE(platform::program_in_path("bin\\here"));
}

TEST_F(StartProgram, StartedProgramReadsAnEmptyStandardInput) {
    // What is waiting on our standard input (answers meant for TAV) stays there.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    ASSERT_EQ(write(pipe_ends[1], "y\ny\n", 4), 4);
    // With the write end closed, a child that wrongly inherited this pipe would reach its end
    // instead of hanging.
    close(pipe_ends[1]);
    const int saved_input = dup(STDIN_FILENO);
    dup2(pipe_ends[0], STDIN_FILENO);
    close(pipe_ends[0]);
    const std::string out = dir.path_of("read.txt");
    // The double quotes make the whole shell command one argument; the single quotes mean nothing
    // to the splitter and are left for the shell.
    const std::string text = "/bin/sh -c \"cat > '" + out + "'; echo end >> '" + out + "'\"";
    // 7 is the length of "/bin/sh".
    const int32_t pid = platform::start_program(text, 7);
    char left[8] = {};
    // The read comes after the child has ended, so anything the child's cat had taken would be
    // missing here. A failed start skips the read and gives -1, which becomes an empty string
    // below.
    const ssize_t n = pid >= 32 ? (wait_ended(pid), read(STDIN_FILENO, left, sizeof left)) : -1;
    // Standard input is restored before the assertions, since a failing ASSERT would leave the
    // test at once.
    dup2(saved_input, STDIN_FILENO);
    close(saved_input);
    ASSERT_GE(pid, 32);
    EXPECT_EQ(tav_test::read_bytes(out), "end\n");
    EXPECT_EQ(std::string(left, n > 0 ? n : 0), "y\ny\n");
}

// A missing last component gives file not found, but a missing folder, or a plain file used as a
// folder, gives path not found. Something that exists but cannot be executed, folders included,
// gives access denied. An executable text without an interpreter line gives 11, and an argument
// ending in a lone lead byte gives 31.
TEST_F(StartProgram, ErrorsBelow32) {
    std::string plain = dir.file("plain.txt", "text");
    std::string script = dir.file("script", "echo no interpreter line\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("PATH", "/nonexistent", 1);
    ASSERT_TRUE(platform::change_directory(dir.path()));
    struct Case {
        std::string program;
        std::string arguments;
        int code;
    } cases[] = {
        {dir.path() + "/missing", "", platform::kErrFileNotFound},
        {dir.path() + "/none/prog", "", platform::kErrPathNotFound},
        {"none/deeper/prog", "", platform::kErrPathNotFound},
        {"./missing", "", platform::kErrFileNotFound},
        {"no_such_program_anywhere", "", platform::kErrFileNotFound},
        {plain + "/prog", "", platform::kErrPathNotFound},
        {"C:\\BIN\\E.EXE", "", platform::kErrPathNotFound},
        {plain, "", platform::kErrAccessDenied},
        {"./plain.txt", "", platform::kErrAccessDenied},
        {"plain.txt", "", platform::kErrFileNotFound},  // PATH only
        {dir.path(), "", platform::kErrAccessDenied},
        {script, "", 11},
        {TAV_RECORDER_PATH, "bad\x81", 31},
        {"", "x", platform::kErrFileNotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::start_program(c.program + " " + c.arguments, c.program.size()), c.code)
            << c.program;
    // No failed start may have run the recorder or left a child to be reaped.
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_EQ(platform::unreaped_children(), 0u);
}

TEST_F(StartProgram, SpawnFaultGivesOutOfMemory) {
    tav_test::fail_all(platform::FaultPoint::Spawn);
    std::string program = TAV_RECORDER_PATH;
    EXPECT_EQ(platform::start_program(program + " x", program.size()), 8);
    // The fault stays set until it is cleared, so it is removed before the test ends.
    tav_test::clear_faults();
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(StartProgram, EndedChildrenAreReapedButNoOthers) {
    pid_t own = fork();
    ASSERT_GE(own, 0);
    // _exit ends the forked copy without running the exit handlers or flushing the buffers it
    // shares in content with the test process.
    if (own == 0) _exit(7);
    setenv("RECORDER_EXIT", "3", 1);
    std::string program = TAV_RECORDER_PATH;
    std::vector<pid_t> started;
    for (int i = 0; i < 5; ++i) {
        int32_t r = platform::start_program(program + " " + std::to_string(i), program.size());
        ASSERT_GE(r, 32);
        started.push_back(r);
    }
    EXPECT_LE(platform::unreaped_children(), 5u);  // each start reaps the ones that ended
    for (pid_t pid : started) wait_ended(pid);
    wait_ended(own);
    // All children have ended by now, so one call must collect the five started ones. A wait for
    // just any child would also take the forked one and make the waitpid on it below fail.
    platform::reap_children();
    EXPECT_EQ(platform::unreaped_children(), 0u);
    for (pid_t pid : started) {
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);  // gone: no zombie left
        EXPECT_EQ(errno, ECHILD);
    }
    int status = 0;
    EXPECT_EQ(waitpid(own, &status, 0), own);  // a child of the host is left to the host
    EXPECT_EQ(WEXITSTATUS(status), 7);
    // The log is not removed between these starts, so it holds one entry for each of the five.
    EXPECT_EQ(tav_test::read_recorder_log(log).size(), 5u);
}

TEST_F(StartProgram, ChildGetsDefaultSignalHandling) {
    signal(SIGPIPE, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    // A blocked signal mask survives exec. If the child kept it, SIGTERM would stay pending and
    // sleep would exit normally after 30 seconds, so WIFSIGNALED would be false.
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    std::string program = "/bin/sleep";
    int32_t pid = platform::start_program(program + " 30", program.size());
    ASSERT_GE(pid, 32);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
