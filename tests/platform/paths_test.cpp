/*
 * Checks how the platform layer handles paths: making them absolute, turning them into host paths,
 * and reading the current directory, the environment and the program's own directory. Paths go in
 * and come out as code page 932 bytes, while the host's names are UTF-8. The current directory
 * belongs to the whole process, so a test that depends on it sets it first.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "helpers/support.h"
#include "platform/platform.h"

namespace {

TEST(AbsolutePath, ResolvesAgainstCurrentDirectory) {
    tav_test::TempDir dir;
    std::string sub = dir.path() + "/sub";
    std::filesystem::create_directory(sub);
    ASSERT_TRUE(platform::change_directory(sub));
    std::string cwd;
    ASSERT_TRUE(platform::current_directory(cwd));
    // The expected values below are built from sub, so the current directory has to come back in
    // exactly that spelling.
    EXPECT_EQ(cwd, sub);

    struct Case {
        std::string in, out;
    } cases[] = {
        {".", sub},
        {"", sub},
        {"..", dir.path()},
        {"a/./b/../c", sub + "/a/c"},
        {"a\\b\\..\\c.txt", sub + "/a/c.txt"},
        {"x/", sub + "/x/"},
        {"/", "/"},
        {"/../..", "/"},
        {"\\usr\\.\\lib", "/usr/lib"},
        {"/a//b", "/a/b"},
        {platform::cp932("表") + "\\..\\" + platform::cp932("表"),
         sub + "/" + platform::cp932("表")},
    };
    // Resolving works on the text alone, as a, b and x do not exist: a/./b/../c drops the dot,
    // then b with its .., leaving a/c. Extra .. steps at the root stay at the root, and a trailing
    // slash is kept.
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(platform::absolute_path(c.in, out)) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(AbsolutePath, RefusesDrivesAndTooLongResults) {
    std::string out = "unchanged";
    EXPECT_FALSE(platform::absolute_path("C:\\WORK\\A.TXT", out));
    EXPECT_FALSE(platform::absolute_path("z:x", out));
    // A refusal clears the output, so the old text is gone.
    EXPECT_TRUE(out.empty());

    // One slash and kMaxPath - 1 letters make exactly kMaxPath bytes, the longest result accepted;
    // one more letter is refused.
    std::string exact = "/" + std::string(platform::kMaxPath - 1, 'n');
    EXPECT_TRUE(platform::absolute_path(exact, out));
    EXPECT_EQ(out, exact);
    EXPECT_FALSE(platform::absolute_path(exact + "n", out));
    // Only the result counts: a long text that resolves to a short path is fine.
    EXPECT_TRUE(platform::absolute_path("/" + std::string(300, 'm') + "/../ok", out));
    EXPECT_EQ(out, "/ok");
    // The optional limit replaces kMaxPath: /abc has 4 bytes, one over 3.
    EXPECT_FALSE(platform::absolute_path("/abc", out, 3));
}

TEST(HostPath, TurnsBackslashesIntoSlashesButNotTrailBytes) {
    std::string out;
    ASSERT_TRUE(platform::host_path("a\\b/c", out));
    EXPECT_EQ(out, "a/b/c");
    // Both characters end in the byte 0x5C, so only the backslash between them may become a slash.
    ASSERT_TRUE(platform::host_path(platform::cp932("表\\ソ"), out));
    EXPECT_EQ(out, "表/ソ");
    EXPECT_FALSE(platform::host_path("C:\\x", out));
    // 0x81 is a lead byte with no trail byte after it, so the text cannot be converted.
    EXPECT_FALSE(platform::host_path("a\x81", out));
    // The explicit length keeps the zero byte inside the string, where a C path would end early.
    EXPECT_FALSE(platform::host_path(std::string("a\0b", 3), out));
    EXPECT_TRUE(platform::has_drive("c:"));
    EXPECT_FALSE(platform::has_drive("1:"));
    EXPECT_FALSE(platform::has_drive("/c:"));
}

TEST(CurrentDirectory, ChangeFailsForMissingDirectoryAndUnderFault) {
    tav_test::TempDir dir;
    ASSERT_TRUE(platform::change_directory(dir.path()));
    EXPECT_FALSE(platform::change_directory(dir.path() + "/missing"));
    EXPECT_FALSE(platform::change_directory("C:\\"));
    std::string cwd;
    ASSERT_TRUE(platform::current_directory(cwd));
    // The failed changes above have to leave the directory as it was.
    EXPECT_EQ(cwd, dir.path());
    std::string japanese = dir.path() + "/" + platform::cp932("日本");
    std::filesystem::create_directory(dir.path() + "/日本");
    ASSERT_TRUE(platform::change_directory(japanese));
    ASSERT_TRUE(platform::current_directory(cwd));
    EXPECT_EQ(cwd, japanese);
}

TEST(CurrentDirectory, NoCodePage932FormThatNamesItIsRefused) {
    // U+00A5 would come back as a backslash, which like a backslash in the host's own name
    // the system reads as a separator: the path would name another directory.
    tav_test::TempDir dir;
    for (const char* name : {"a\u00A5b", "a\\b"}) {
        SCOPED_TRACE(name);
        const std::string odd = dir.path() + "/" + name;
        std::filesystem::create_directory(odd);
        // Goes to the system directly, because no code page 932 path can name this directory.
        ASSERT_EQ(chdir(odd.c_str()), 0);
        std::string cwd = "unchanged";
        EXPECT_FALSE(platform::current_directory(cwd));
        EXPECT_TRUE(cwd.empty());
        std::string out;
        // A relative path needs the current directory, so it fails along with it.
        EXPECT_FALSE(platform::absolute_path("x.txt", out));
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    // In an environment value the backslashes are separators the user wrote.
    std::string value;
    // The yen sign would turn into a separator here too, so the value is refused, while the real
    // backslashes of the next value pass unchanged.
    setenv("TAV_PLATFORM_TEST_VAR", "/tmp/a\u00A5b", 1);
    EXPECT_FALSE(platform::get_environment("TAV_PLATFORM_TEST_VAR", value));
    setenv("TAV_PLATFORM_TEST_VAR", "\\tmp\\x", 1);
    ASSERT_TRUE(platform::get_environment("TAV_PLATFORM_TEST_VAR", value));
    EXPECT_EQ(value, "\\tmp\\x");
}

TEST(Environment, ValuesComeAsCodePage932) {
    setenv("TAV_PLATFORM_TEST_VAR", "/tmp/日本", 1);
    // Makes sure the variable is missing even if the test was started with it set.
    unsetenv("TAV_PLATFORM_TEST_UNSET");
    std::string value;
    ASSERT_TRUE(platform::get_environment("TAV_PLATFORM_TEST_VAR", value));
    EXPECT_EQ(value, "/tmp/" + platform::cp932("日本"));
    EXPECT_FALSE(platform::get_environment("TAV_PLATFORM_TEST_UNSET", value));
}

TEST(ProgramDirectory, IsTheDirectoryOfThisTestProgram) {
    std::string directory;
    ASSERT_TRUE(platform::program_directory(directory));
    // Calling back() on an empty string is undefined, so the test has to stop here.
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.back(), '/');
    // The directory ends in a slash, so a file name can be appended directly. The test program has
    // to be built under this name.
    EXPECT_TRUE(std::filesystem::exists(directory + "platform_test"));
}

}  // namespace
