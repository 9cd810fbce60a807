#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "helpers/faults.h"
#include "helpers/support.h"
#include "platform/platform.h"

namespace {

using platform::FaultPoint;
using platform::File;

std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename());
    return out;
}

// The descriptors of this process, without the one used to list them.
std::set<int> open_descriptors() {
    std::set<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    while (dirent* d = readdir(dir))
        if (d->d_name[0] != '.' && std::stoi(d->d_name) != dirfd(dir))
            fds.insert(std::stoi(d->d_name));
    closedir(dir);
    return fds;
}

TEST(WriteFileAtomic, CreatesAndReplacesKeepingPermissions) {
    tav_test::TempDir dir;
    std::string path = dir.path() + "/TAV.INI";
    ASSERT_TRUE(platform::write_file_atomic(path, "first"));
    EXPECT_EQ(tav_test::read_bytes(path), "first");
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(platform::write_file_atomic(path, std::string(100000, 'x')));
    EXPECT_EQ(tav_test::read_bytes(path), std::string(100000, 'x'));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"TAV.INI"});
    std::string read;
    ASSERT_TRUE(platform::read_file(path, read));
    EXPECT_EQ(read.size(), 100000u);
}

TEST(WriteFileAtomic, AnyFailureLeavesTheOldFileAndNoTemporary) {
    for (FaultPoint point : {FaultPoint::Open, FaultPoint::Write, FaultPoint::Sync,
                             FaultPoint::Close, FaultPoint::Rename}) {
        tav_test::TempDir dir;
        std::string path = dir.file("TAV.INI", "old content");
        tav_test::fail_all(point);
        EXPECT_FALSE(platform::write_file_atomic(path, "new content")) << static_cast<int>(point);
        tav_test::clear_faults();
        EXPECT_EQ(tav_test::read_bytes(path), "old content") << static_cast<int>(point);
        EXPECT_EQ(entries(dir.path()), std::set<std::string>{"TAV.INI"}) << static_cast<int>(point);
    }
}

TEST(WriteFileAtomic, RemovesTemporariesLeftByWritersThatAreGone) {
    tav_test::TempDir dir;
    const std::string path = dir.path() + "/TAV.INI";
    // A writer killed between writing and renaming: its process has ended.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    dir.file(".TAV.INI.tmp" + std::to_string(gone) + "_0", "half");
    // A writer that is still alive keeps its temporary; other files are never touched.
    dir.file(".TAV.INI.tmp1_0", "in use");
    dir.file(".OTHER.INI.tmp" + std::to_string(gone) + "_0", "not ours");
    ASSERT_TRUE(platform::write_file_atomic(path, "new"));
    EXPECT_EQ(entries(dir.path()),
              (std::set<std::string>{"TAV.INI", ".TAV.INI.tmp1_0",
                                     ".OTHER.INI.tmp" + std::to_string(gone) + "_0"}));
}

TEST(WriteFileAtomic, MissingDirectoryFails) {
    tav_test::TempDir dir;
    EXPECT_FALSE(platform::write_file_atomic(dir.path() + "/none/TAV.INI", "x"));
    EXPECT_FALSE(platform::write_file_atomic("C:\\TAV.INI", "x"));
}

TEST(FileTest, ModesAndCloseOnExec) {
    tav_test::TempDir dir;
    std::string path = dir.path() + "\\data.bin";  // '\' is a separator here
    std::set<int> before = open_descriptors();
    File file;
    ASSERT_TRUE(file.open(path, File::Mode::CreateNew));
    std::set<int> after = open_descriptors();
    int fd = -1;
    for (int d : after)
        if (!before.count(d)) fd = d;
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(file.write_all("abcdef", 6));
    uint64_t size = 0;
    ASSERT_TRUE(file.size(size));
    EXPECT_EQ(size, 6u);
    ASSERT_TRUE(file.seek(2));
    char buffer[8] = {};
    EXPECT_EQ(file.read(buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "cdef");
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0);
    EXPECT_TRUE(file.sync());
    File moved = std::move(file);
    EXPECT_FALSE(file.is_open());
    EXPECT_TRUE(moved.close());
    EXPECT_EQ(open_descriptors(), before);

    File again;
    EXPECT_FALSE(again.open(dir.path() + "/data.bin", File::Mode::CreateNew));  // exists
    std::filesystem::create_symlink(dir.path() + "/elsewhere", dir.path() + "/link");
    EXPECT_FALSE(again.open(dir.path() + "/link", File::Mode::CreateNew));  // never through a link
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/elsewhere"));
    EXPECT_FALSE(again.open(dir.path() + "/missing", File::Mode::ReadWrite));
    ASSERT_TRUE(again.open(dir.path() + "/data.bin", File::Mode::Write));
    ASSERT_TRUE(again.size(size));
    EXPECT_EQ(size, 0u);  // truncated
}

TEST(FileTest, EachOperationPassesTheFaultSeam) {
    tav_test::TempDir dir;
    std::string path = dir.file("f", "content");
    File file;
    tav_test::fail_all(FaultPoint::Open);
    EXPECT_FALSE(file.open(path, File::Mode::ReadWrite));
    tav_test::clear_faults();
    ASSERT_TRUE(file.open(path, File::Mode::ReadWrite));
    char buffer[4];
    uint64_t size;
    tav_test::fail_all(FaultPoint::Read);
    EXPECT_EQ(file.read(buffer, sizeof buffer), -1);
    tav_test::fail_all(FaultPoint::Write);
    EXPECT_FALSE(file.write_all("x", 1));
    tav_test::fail_all(FaultPoint::Seek);
    EXPECT_FALSE(file.seek(0));
    EXPECT_FALSE(file.size(size));
    tav_test::fail_all(FaultPoint::Sync);
    EXPECT_FALSE(file.sync());
    std::set<int> before = open_descriptors();
    tav_test::fail_all(FaultPoint::Close);
    EXPECT_FALSE(file.close());
    tav_test::clear_faults();
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(open_descriptors().size(), before.size() - 1);  // released all the same
    EXPECT_EQ(tav_test::read_bytes(path), "content");

    std::string content;
    tav_test::fail_from(FaultPoint::Read, 2);  // the second read fails: nothing half-read is given
    std::string big = dir.file("big", std::string(200000, 'b'));
    EXPECT_FALSE(platform::read_file(big, content));
    EXPECT_TRUE(content.empty());
    tav_test::clear_faults();
    EXPECT_FALSE(platform::read_file(dir.path() + "/missing", content));

    tav_test::fail_all(FaultPoint::Alloc);
    EXPECT_EQ(platform::allocate(16), nullptr);
    tav_test::clear_faults();
    void* block = platform::allocate(16);
    EXPECT_NE(block, nullptr);
    platform::release(block);
}

TEST(FileOperations, AttributesRemoveAndRename) {
    tav_test::TempDir dir;
    std::string ro = dir.file("ro.txt", "r");
    chmod(ro.c_str(), 0444);
    uint8_t attribute = 0xFF;
    ASSERT_TRUE(platform::get_attributes(ro, attribute));
    EXPECT_EQ(attribute, platform::kAttrReadOnly);
    ASSERT_TRUE(platform::get_attributes(dir.path() + "/", attribute));
    EXPECT_EQ(attribute, platform::kAttrDirectory);
    ASSERT_TRUE(platform::get_attributes(dir.file(".dot"), attribute));
    EXPECT_EQ(attribute, platform::kAttrHidden);
    EXPECT_FALSE(platform::get_attributes(dir.path() + "/missing", attribute));

    tav_test::fail_all(FaultPoint::Chmod);
    EXPECT_FALSE(platform::clear_attributes(ro));
    tav_test::clear_faults();
    ASSERT_TRUE(platform::get_attributes(ro, attribute));
    EXPECT_EQ(attribute, platform::kAttrReadOnly);
    ASSERT_TRUE(platform::clear_attributes(ro));
    ASSERT_TRUE(platform::get_attributes(ro, attribute));
    EXPECT_EQ(attribute, 0);
    EXPECT_FALSE(platform::clear_attributes(dir.path() + "/missing"));

    std::string a = dir.file("a", "A"), b = dir.file("b", "B");
    EXPECT_FALSE(platform::rename_file(a, b));  // an existing target is never replaced
    EXPECT_EQ(tav_test::read_bytes(b), "B");
    tav_test::fail_all(FaultPoint::Rename);
    EXPECT_FALSE(platform::rename_file(a, dir.path() + "/c"));
    tav_test::clear_faults();
    ASSERT_TRUE(platform::rename_file(a, dir.path() + "/c"));
    EXPECT_EQ(tav_test::read_bytes(dir.path() + "/c"), "A");
    EXPECT_FALSE(std::filesystem::exists(a));

    tav_test::fail_all(FaultPoint::Remove);
    EXPECT_FALSE(platform::remove_file(b));
    tav_test::clear_faults();
    EXPECT_TRUE(std::filesystem::exists(b));
    EXPECT_TRUE(platform::remove_file(b));
    EXPECT_FALSE(std::filesystem::exists(b));
    EXPECT_FALSE(platform::remove_file(b));
    EXPECT_FALSE(platform::remove_file(dir.path()));  // not a file
}

TEST(FindDescriptors, FindKeepsItsDirectoryCloseOnExecAndReleasesIt) {
    tav_test::TempDir dir;
    dir.file("x.txt");
    std::set<int> before = open_descriptors();
    platform::FindArea area;
    ASSERT_EQ(platform::find_first(dir.path() + "/*.*", 0x10, area), 0);
    for (int fd : open_descriptors()) {
        if (!before.count(fd)) {
            EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
        }
    }
    EXPECT_GT(open_descriptors().size(), before.size());
    platform::find_end(area);
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
