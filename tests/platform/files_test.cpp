/*
 * Tests the file, replacement and search functions of platform against real temporary folders.
 * Most tests follow one pattern: set up files with plain system calls, arm a fault point if a
 * failure is wanted, call platform, clear the fault, then look at the disk independently. The two
 * helpers serve as leak detectors: one lists the names in a folder, to show leftover temporaries,
 * and the other lists the open descriptors of the process, to show handles that were not released.
 * Armed faults are state outside the test body, so each test clears them before it goes on to
 * calls that must succeed.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <type_traits>

#include "helpers/faults.h"
#include "helpers/support.h"
#include "platform/platform.h"

namespace {

using platform::FaultPoint;
using platform::File;

// Gives bare names of one level, dot files included, so a temporary that was left behind shows up
// as an extra element. Being a set, it compares equal whatever order the folder is read in.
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
    // Names starting with a dot are skipped first, because std::stoi would throw on "." and "..".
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
    // The mode is set between the two writes: the second write puts a new file in place, so 0640
    // survives only if it is carried over from the old one.
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(platform::write_file_atomic(path, std::string(100000, 'x')));
    EXPECT_EQ(tav_test::read_bytes(path), std::string(100000, 'x'));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A single name proves that neither write left its temporary behind.
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"TAV.INI"});
    std::string read;
    ASSERT_TRUE(platform::read_file(path, read));
    EXPECT_EQ(read.size(), 100000u);
}

TEST(WriteFileAtomic, AnyFailureLeavesTheOldFileAndNoTemporary) {
    for (FaultPoint point : {FaultPoint::Open, FaultPoint::Write, FaultPoint::Sync,
                             FaultPoint::Close, FaultPoint::Rename}) {
        // A fresh folder for each point, so that what one failure leaves cannot hide or cause a
        // fault in the next round.
        tav_test::TempDir dir;
        std::string path = dir.file("TAV.INI", "old content");
        tav_test::fail_all(point);
        EXPECT_FALSE(platform::write_file_atomic(path, "new content")) << static_cast<int>(point);
        // Disarmed before the checks, so that looking at the result cannot itself run into the
        // fault.
        tav_test::clear_faults();
        EXPECT_EQ(tav_test::read_bytes(path), "old content") << static_cast<int>(point);
        EXPECT_EQ(entries(dir.path()), std::set<std::string>{"TAV.INI"}) << static_cast<int>(point);
    }
}

// The rename is made durable by a sync of its folder, once and only after the rename; when
// that sync fails the new content stands all the same.
TEST(WriteFileAtomic, SyncsTheFolderOnceTheRenameIsMade) {
    tav_test::TempDir dir;
    const std::string path = dir.file("TAV.INI", "old content");
    tav_test::fail_all(FaultPoint::Rename);
    EXPECT_FALSE(platform::write_file_atomic(path, "lost content"));
    // The rename failed, so there was nothing to make durable. This also gives the zero from which
    // the count of 1 below is reached.
    EXPECT_EQ(tav_test::seen(FaultPoint::FolderSync), 0);
    tav_test::clear_faults();
    ASSERT_TRUE(platform::write_file_atomic(path, "new content"));
    EXPECT_EQ(tav_test::seen(FaultPoint::FolderSync), 1);
    tav_test::fail_all(FaultPoint::FolderSync);
    EXPECT_TRUE(platform::write_file_atomic(path, "newer content"));
    // Shows that the folder sync was really attempted and failed; without this, the success above
    // could also mean that it was skipped.
    EXPECT_TRUE(tav_test::injected());
    tav_test::clear_faults();
    EXPECT_EQ(tav_test::read_bytes(path), "newer content");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"TAV.INI"});
}

TEST(WriteFileAtomic, RemovesTemporariesLeftByWritersThatAreGone) {
    tav_test::TempDir dir;
    const std::string path = dir.path() + "/TAV.INI";
    // A writer killed between writing and renaming: its process has ended.
    pid_t gone = fork();
    // _exit ends the child at once, without running the exit handlers and buffer flushes it shares
    // with the test process.
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    // Until it is reaped, the ended child remains as a zombie and its process id still counts as
    // existing.
    waitpid(gone, nullptr, 0);
    // The name carries the writer's process id: for a child 1234 it is ".TAV.INI.tmp1234_0". The
    // id is what tells a stale temporary from the one below, whose process 1 is always running.
    dir.file(".TAV.INI.tmp" + std::to_string(gone) + "_0", "half");
    // A writer that is still alive keeps its temporary; other files are never touched.
    dir.file(".TAV.INI.tmp1_0", "in use");
    // The writer is just as dead here, so only the different target name protects this file.
    dir.file(".OTHER.INI.tmp" + std::to_string(gone) + "_0", "not ours");
    ASSERT_TRUE(platform::write_file_atomic(path, "new"));
    EXPECT_EQ(entries(dir.path()),
              (std::set<std::string>{"TAV.INI", ".TAV.INI.tmp1_0",
                                     ".OTHER.INI.tmp" + std::to_string(gone) + "_0"}));
}

TEST(WriteFileAtomic, ALinkStaysALinkAndTheFileItNamesIsReplaced) {
    tav_test::TempDir dir;
    const std::string real = dir.file("store/TAV.INI", "old");
    // An unusual mode, so that finding it again after the write cannot be a default.
    ASSERT_EQ(chmod(real.c_str(), 0604), 0);
    const std::string link = dir.path() + "/TAV.INI";
    // The target is relative, so it has to be resolved against the folder of the link and not
    // against the working directory.
    std::filesystem::create_symlink("store/TAV.INI", link);
    struct stat before {};
    ASSERT_EQ(stat(real.c_str(), &before), 0);

    ASSERT_TRUE(platform::write_file_atomic(link, "new settings"));

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "store/TAV.INI");
    EXPECT_EQ(tav_test::read_bytes(real), "new settings");
    struct stat after {};
    ASSERT_EQ(stat(real.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // renamed over, never written in place
    EXPECT_EQ(after.st_mode & 0777, 0604u);
    // Both folders are listed, since a temporary could have been left beside the link or beside
    // the real file.
    EXPECT_EQ(entries(dir.path() + "/store"), std::set<std::string>{"TAV.INI"});
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"TAV.INI", "store"}));

    // A link to a file that does not exist yet makes it, where the link says.
    const std::string dangling = dir.path() + "/new.ini";
    // The folder "store" is already there; only the last part of the target is missing.
    std::filesystem::create_symlink("store/made.ini", dangling);
    ASSERT_TRUE(platform::write_file_atomic(dangling, "made"));
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_EQ(tav_test::read_bytes(dir.path() + "/store/made.ini"), "made");

    // A loop of links names no file.
    std::filesystem::create_symlink("loop2", dir.path() + "/loop1");
    // loop1 and loop2 name each other, so following them has to end in a failure instead of going
    // on for ever.
    std::filesystem::create_symlink("loop1", dir.path() + "/loop2");
    EXPECT_FALSE(platform::write_file_atomic(dir.path() + "/loop1", "x"));
}

TEST(Replacement, LeavesTheOldFileUntilCommittedAndKeepsModeAndOwner) {
    tav_test::TempDir dir;
    const std::string path = dir.file("data", "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // Only root may give a file to another owner. For other users the file keeps their own ids,
    // and the owner checks at the end still hold but prove less.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    struct stat old {};
    ASSERT_EQ(stat(path.c_str(), &old), 0);
    {
        // The inner block is there for its closing brace: the destructor has to clean up after a
        // begin, write and sync that no commit followed.
        platform::Replacement replacement;
        ASSERT_TRUE(replacement.begin(path));
        ASSERT_TRUE(replacement.write_all("new", 3));
        ASSERT_TRUE(replacement.sync());
        // Even a synced replacement must stay invisible under the real name until commit.
        EXPECT_EQ(tav_test::read_bytes(path), "old");
        EXPECT_EQ(entries(dir.path()).size(), 2u);  // the new file waits beside it
        // Destroyed without a commit: the new file goes, the old one stays.
    }
    EXPECT_EQ(tav_test::read_bytes(path), "old");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"data"});

    // This time the sequence is completed, and without a separate sync call before commit.
    platform::Replacement replacement;
    ASSERT_TRUE(replacement.begin(path));
    ASSERT_TRUE(replacement.write_all("new", 3));
    ASSERT_TRUE(replacement.commit());
    EXPECT_EQ(tav_test::read_bytes(path), "new");
    struct stat now {};
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    // The mask 07777 also covers the set-id and sticky bits, so a stray one would be noticed.
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    EXPECT_EQ(now.st_uid, old.st_uid);
    EXPECT_EQ(now.st_gid, old.st_gid);
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"data"});
    // After the first commit there is no pending file left to rename, so a second call must report
    // failure and leave the result alone.
    EXPECT_FALSE(replacement.commit());  // once only
}

TEST(Replacement, WritableCheckRefusesReadOnlyFilesAlsoForRoot) {
    tav_test::TempDir dir;
    const std::string path = dir.file("data", "old");
    // Root may write to a 0444 file, so trying to open it would not refuse; the check has to go by
    // the mode itself.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    platform::Replacement replacement;
    EXPECT_FALSE(replacement.begin(path, platform::Replacement::Check::Writable));
    // The refusal must come without leaving a new file in the folder.
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"data"});
    // Without the check the file's folder decides, as for the settings file.
    ASSERT_TRUE(replacement.begin(path));
    // The object is still alive here, so abandon itself has to remove the pending file, not the
    // destructor. The same object is then used for further begin calls.
    replacement.abandon();
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"data"});

    // Neither a directory nor a FIFO is a file to replace.
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(replacement.begin(fifo));
    // A path that ends in a separator names the folder and leaves no file name to replace.
    EXPECT_FALSE(replacement.begin(dir.path() + "/"));
    std::filesystem::create_directory(dir.path() + "/sub");
    EXPECT_FALSE(replacement.begin(dir.path() + "/sub"));
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"data", "fifo", "sub"}));
}

// The opens run in a child process, since a blocked one would hang the whole test run. After 10
// seconds alarm kills that child by a signal, which does not count as exit code 0, so the test
// fails instead. Code 0 is given only if both the read and the write open were refused.
TEST(FileTest, OpeningAFifoNeverWaits) {
    tav_test::TempDir dir;
    const std::string fifo = dir.path() + "/TAV.INI";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // No process writes to it or reads from it: a blocking open would wait for ever.
    EXPECT_EXIT(
        {
            alarm(10);
            std::string content;
            File writer;
            const bool refused =
                !platform::read_file(fifo, content) && !writer.open(fifo, File::Mode::Write);
            exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FileIdentity, RemovingAndClearingOnlyTheFileThatWasMade) {
    tav_test::TempDir dir;
    const std::string path = dir.path() + "/TMXAA.AAA";
    File file;
    ASSERT_TRUE(file.open(path, File::Mode::CreateNew));
    platform::FileId id;
    // The identity is taken from the open handle, so it stays tied to this file whatever later
    // happens to its name.
    ASSERT_TRUE(file.identity(id));
    EXPECT_FALSE(file.is_directory());

    // Swapped for a link to a read-only file of ours: neither cleared nor removed.
    const std::string victim = dir.file("victim", "v");
    ASSERT_EQ(chmod(victim.c_str(), 0400), 0);
    // The file lives on as "moved" and is still open, so its inode number cannot be given to the
    // files created below and make them look the same.
    std::filesystem::rename(path, dir.path() + "/moved");
    std::filesystem::create_symlink(victim, path);
    EXPECT_FALSE(platform::clear_attributes_if_same(path, id));
    EXPECT_FALSE(platform::remove_file_if_same(path, id));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    struct stat st {};
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    // An ordinary chmod on the path would have followed the link and changed the victim's mode, so
    // the victim is examined and not just the return value.
    EXPECT_EQ(st.st_mode & 07777, 0400u);
    // Another plain file under the name is not ours either.
    std::filesystem::remove(path);
    dir.file("TMXAA.AAA", "other");
    EXPECT_FALSE(platform::remove_file_if_same(path, id));
    EXPECT_EQ(tav_test::read_bytes(path), "other");

    // The file itself, wherever it is now.
    const std::string moved = dir.path() + "/moved";
    ASSERT_EQ(chmod(moved.c_str(), 0400), 0);
    // With the right file under the name, only the injected failure can make the call return
    // false; the same goes for the removal below.
    tav_test::fail_all(FaultPoint::Chmod);
    EXPECT_FALSE(platform::clear_attributes_if_same(moved, id));
    tav_test::fail_all(FaultPoint::Remove);
    EXPECT_FALSE(platform::remove_file_if_same(moved, id));
    tav_test::clear_faults();
    ASSERT_TRUE(platform::clear_attributes_if_same(moved, id));
    ASSERT_EQ(stat(moved.c_str(), &st), 0);
    // From 0400 to exactly 0600: the owner gets write permission back, and group and others gain
    // nothing.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(platform::remove_file_if_same(moved, id));
    EXPECT_FALSE(std::filesystem::exists(moved));

    // Emptying goes back to the start.
    ASSERT_TRUE(file.write_all("abc", 3));
    tav_test::fail_all(FaultPoint::Truncate);
    EXPECT_FALSE(file.truncate());
    tav_test::clear_faults();
    ASSERT_TRUE(file.truncate());
    // Starts at 1 so that the 0 expected below must have been stored by the call.
    uint64_t size = 1;
    ASSERT_TRUE(file.size(size));
    EXPECT_EQ(size, 0u);
}

TEST(MemorySeam, WholeFilesInTheFolderLiveInMemoryOnly) {
    tav_test::TempDir dir, other;
    const std::string path = dir.path() + "/TAV.INI";
    // From here on, whole-file reads, writes and attribute queries for paths in this folder are
    // answered from memory. Nothing has been written yet, so the first two queries must fail.
    platform::keep_whole_files_in_memory(dir.path());
    std::string content;
    uint8_t attribute = 0xFF;
    EXPECT_FALSE(platform::read_file(path, content));
    EXPECT_FALSE(platform::get_attributes(path, attribute));

    ASSERT_TRUE(platform::write_file_atomic(path, "held"));
    ASSERT_TRUE(platform::read_file(path, content));
    EXPECT_EQ(content, "held");
    ASSERT_TRUE(platform::get_attributes(path, attribute));
    // The variable began as 0xFF, so 0 is a real answer: a held file has no attributes.
    EXPECT_EQ(attribute, 0);
    EXPECT_TRUE(entries(dir.path()).empty());  // nothing reached the disk

    // Outside the folder the disk serves as ever.
    const std::string outside = other.path() + "/TAV.INI";
    // The file name is the same as above; only the folder differs, so the folder must decide where
    // the content goes.
    ASSERT_TRUE(platform::write_file_atomic(outside, "disk"));
    EXPECT_EQ(tav_test::read_bytes(outside), "disk");
}

TEST(WriteFileAtomic, MissingDirectoryFails) {
    tav_test::TempDir dir;
    // The missing folder is not created on the way.
    EXPECT_FALSE(platform::write_file_atomic(dir.path() + "/none/TAV.INI", "x"));
    EXPECT_FALSE(platform::write_file_atomic("C:\\TAV.INI", "x"));
}

TEST(FileTest, ModesAndCloseOnExec) {
    tav_test::TempDir dir;
    std::string path = dir.path() + "\\data.bin";  // '\' is a separator here
    // Taken before the open, so that the descriptor of the file can be found below as the number
    // that is in the second list only.
    std::set<int> before = open_descriptors();
    File file;
    ASSERT_TRUE(file.open(path, File::Mode::CreateNew));
    std::set<int> after = open_descriptors();
    int fd = -1;
    for (int d : after)
        if (!before.count(d)) fd = d;
    // Stops here if no new descriptor was found, since the checks below would otherwise be made on
    // -1.
    ASSERT_GE(fd, 0);
    // Without this flag, a program started by exec would inherit the open file.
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
    // Seeking to 2 in the six bytes "abcdef" leaves four, fewer than the buffer holds: a short
    // read is a success. The zeroed rest of the buffer ends the string for the comparison.
    EXPECT_EQ(file.read(buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "cdef");
    // 0 means the end of the file, as distinct from the -1 of a failed read.
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0);
    EXPECT_TRUE(file.sync());
    // The move hands over the one descriptor: the source must count as closed, and closing the new
    // owner must bring the list back to what it was before.
    File moved = std::move(file);
    EXPECT_FALSE(file.is_open());
    EXPECT_TRUE(moved.close());
    EXPECT_EQ(open_descriptors(), before);

    File again;
    EXPECT_FALSE(again.open(dir.path() + "/data.bin", File::Mode::CreateNew));  // exists
    std::filesystem::create_symlink(dir.path() + "/elsewhere", dir.path() + "/link");
    EXPECT_FALSE(again.open(dir.path() + "/link", File::Mode::CreateNew));  // never through a link
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/elsewhere"));
    // ReadWrite needs an existing file, unlike CreateNew, which needs a free name.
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
    // The buffer and size variables are left uninitialised because each call that uses them here
    // is made to fail, and their values are not looked at.
    EXPECT_EQ(file.read(buffer, sizeof buffer), -1);
    tav_test::fail_all(FaultPoint::Write);
    EXPECT_FALSE(file.write_all("x", 1));
    tav_test::fail_all(FaultPoint::Seek);
    EXPECT_FALSE(file.seek(0));
    // Asking for the size passes the Seek point too, so one armed fault makes both calls fail.
    EXPECT_FALSE(file.size(size));
    tav_test::fail_all(FaultPoint::Sync);
    EXPECT_FALSE(file.sync());
    // Listed while the file is still open, so a proper release shows as exactly one descriptor
    // fewer.
    std::set<int> before = open_descriptors();
    tav_test::fail_all(FaultPoint::Close);
    EXPECT_FALSE(file.close());
    tav_test::clear_faults();
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(open_descriptors().size(), before.size() - 1);  // released all the same
    // The failed write of "x" must not have reached the file.
    EXPECT_EQ(tav_test::read_bytes(path), "content");

    std::string content;
    tav_test::fail_from(FaultPoint::Read, 2);  // the second read fails: nothing half-read is given
    // 200000 bytes are more than read_file takes in one read, so the first part has already
    // arrived when the fault strikes and has to be dropped again.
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
    // A block from allocate goes back through release, its counterpart in platform.
    platform::release(block);
}

TEST(FileOperations, AttributesRemoveAndRename) {
    tav_test::TempDir dir;
    std::string ro = dir.file("ro.txt", "r");
    // 0444 has no write bit for anyone, which is reported as the read-only attribute.
    chmod(ro.c_str(), 0444);
    uint8_t attribute = 0xFF;
    ASSERT_TRUE(platform::get_attributes(ro, attribute));
    EXPECT_EQ(attribute, platform::kAttrReadOnly);
    ASSERT_TRUE(platform::get_attributes(dir.path() + "/", attribute));
    EXPECT_EQ(attribute, platform::kAttrDirectory);
    // Here the leading dot of the name, not the mode, gives the hidden attribute.
    ASSERT_TRUE(platform::get_attributes(dir.file(".dot"), attribute));
    EXPECT_EQ(attribute, platform::kAttrHidden);
    EXPECT_FALSE(platform::get_attributes(dir.path() + "/missing", attribute));

    tav_test::fail_all(FaultPoint::Chmod);
    EXPECT_FALSE(platform::clear_attributes(ro));
    tav_test::clear_faults();
    // Asked again after the failed clear, to show that the file is still read-only.
    ASSERT_TRUE(platform::get_attributes(ro, attribute));
    EXPECT_EQ(attribute, platform::kAttrReadOnly);
    ASSERT_TRUE(platform::clear_attributes(ro));
    ASSERT_TRUE(platform::get_attributes(ro, attribute));
    EXPECT_EQ(attribute, 0);
    EXPECT_FALSE(platform::clear_attributes(dir.path() + "/missing"));

    std::string a = dir.file("a", "A"), b = dir.file("b", "B");
    // The POSIX rename call silently replaces an existing target, so this refusal has to come from
    // rename_file itself.
    EXPECT_FALSE(platform::rename_file(a, b));  // an existing target is never replaced
    EXPECT_EQ(tav_test::read_bytes(b), "B");
    tav_test::fail_all(FaultPoint::Rename);
    // The target "c" is free, so only the injected fault can stop this rename; the same call
    // succeeds once it is cleared.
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
    // The second removal finds nothing and must say so.
    EXPECT_FALSE(platform::remove_file(b));
    EXPECT_FALSE(platform::remove_file(dir.path()));  // not a file
}

TEST(FindDescriptors, FindKeepsItsDirectoryCloseOnExecAndReleasesIt) {
    tav_test::TempDir dir;
    dir.file("x.txt");
    std::set<int> before = open_descriptors();
    platform::FindArea area;
    // A search keeps its directory open between calls, so it holds a descriptor until it is ended.
    ASSERT_EQ(platform::find_first(dir.path() + "/*.*", 0x10, area), 0);
    for (int fd : open_descriptors()) {
        if (!before.count(fd)) {
            EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
        }
    }
    // Guards the loop above, which would pass without checking anything if no new descriptor were
    // open.
    EXPECT_GT(open_descriptors().size(), before.size());
    platform::find_end(area);
    EXPECT_EQ(open_descriptors(), before);
}

// Checked when the test is compiled, so a change that makes the area copyable stops the build.
static_assert(!std::is_copy_constructible_v<platform::FindArea> &&
                  !std::is_copy_assignable_v<platform::FindArea>,
              "a copy of a find area would end its search twice");

TEST(FindDescriptors, AnAreaHasOneOwnerThatEndsItsSearch) {
    tav_test::TempDir dir;
    // Two matching files, so that the search still has one result to give after it has been moved.
    dir.file("a.txt");
    dir.file("b.txt");
    const std::set<int> before = open_descriptors();
    {
        platform::FindArea area;
        ASSERT_EQ(platform::find_first(dir.path() + "/*.txt", 0, area), 0);
        // Copied into a string of its own, because the entry belongs to an area that is about to
        // be moved from.
        const std::string first = area.entry.name;
        platform::FindArea moved = std::move(area);
        // The emptied area holds no search, and asking it for more must give the ordinary
        // end-of-search code.
        EXPECT_EQ(area.search, nullptr);
        EXPECT_EQ(platform::find_next(area), platform::kErrNoMoreFiles);
        // The new owner goes on where the search was.
        ASSERT_EQ(platform::find_next(moved), 0);
        // The folder may list the two files in either order, so the test only asks that the second
        // name differs from the first.
        EXPECT_NE(std::string(moved.entry.name), first);

        platform::FindArea other;
        ASSERT_EQ(platform::find_first(dir.path() + "/*.txt", 0, other), 0);
        other = std::move(moved);  // other's own search ends here
        // Two searches were open before the assignment, one in each area. One extra descriptor now
        // means that the overwritten search was closed and the moved one kept.
        EXPECT_EQ(open_descriptors().size(), before.size() + 1);
        // Leaving the scope ends the search that is still open, without find_end.
    }
    // Back to the starting list: the destructors closed the last search once, and the areas that
    // were moved from had nothing to end.
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
