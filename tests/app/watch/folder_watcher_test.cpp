/*
 * Checks FolderWatcher against real files in a temporary folder. Each test adds a folder, changes
 * files in it and then runs the Qt event loop, because the watcher's signals come only while
 * events are processed. files_ready carries no names: a handler fetches the files with take_ready,
 * which also removes them from the watcher. The constructor's number is the settling time in
 * milliseconds; most tests set it to 60000 so that settling cannot be what makes a file ready.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/watch/folder_watcher.h"

namespace {

namespace fs = std::filesystem;
using tav::watch::FolderWatcher;

class FolderWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tav_watch_XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Processes events until pred holds or the guard runs out.
    template <class Pred>
    bool spin_until(Pred pred, int guard_ms = 10000) {
        QElapsedTimer clock;
        clock.start();
        while (!pred() && clock.elapsed() < guard_ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // Asks once more, so a condition met in the last round before the guard ran out still
        // counts.
        return pred();
    }
    // Collects ready files until none has come for quiet_ms.
    std::multiset<std::string> collect(FolderWatcher& watcher, int quiet_ms) {
        // A multiset keeps a file that is reported twice as two entries, where a set would hide
        // the repeat.
        std::multiset<std::string> got;
        QElapsedTimer since;
        since.start();
        QObject::connect(&watcher, &FolderWatcher::files_ready, &watcher, [&] {
            for (auto& p : watcher.take_ready()) got.insert(p);
            // The quiet time counts from the latest signal, so a long burst is collected to its
            // end; nothing else bounds the wait.
            since.restart();
        });
        while (since.elapsed() < quiet_ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // The handler refers to local variables, so it must be gone before they are.
        QObject::disconnect(&watcher, &FolderWatcher::files_ready, nullptr, nullptr);
        return got;
    }
    void write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the watcher sees a finished
        // file.
        std::ofstream(dir_ + "/" + name) << text;
    }
    std::string dir_;
};

TEST_F(FolderWatcherTest, AClosedOrMovedInFileIsReadyOnceAndASubfolderIsNot) {
    FolderWatcher watcher(60000);
    int index = -1;
    // The folder is added with a trailing slash and must be kept without it, or the paths built
    // from it would hold two.
    ASSERT_EQ(watcher.add_folder(dir_ + "/", index), FolderWatcher::AddResult::Added);
    EXPECT_EQ(watcher.folder(index), dir_);
    write("a.txt", "one");
    {
        std::ofstream out(dir_ + "/b.txt");
        // The flush makes each line a write of its own, so a watcher that reported writes would
        // give b.txt many times.
        for (int i = 0; i < 100; ++i) out << "many writes, one close\n" << std::flush;
    }
    fs::create_directory(dir_ + "/sub");
    // A sibling of the watched folder: writing it goes unseen, and being on the same file system
    // it can be renamed into the folder.
    std::string outside = dir_ + "_outside.txt";
    std::ofstream(outside) << "moved";
    fs::rename(outside, dir_ + "/c.txt");
    auto got = collect(watcher, 300);
    EXPECT_EQ(got, (std::multiset<std::string>{dir_ + "/a.txt", dir_ + "/b.txt", dir_ + "/c.txt"}));
    EXPECT_EQ(watcher.pending(), 0u);
}

TEST_F(FolderWatcherTest, AFileKeptOpenIsReadyOnlyAfterItSettles) {
    FolderWatcher watcher(400);
    int index = -1;
    ASSERT_EQ(watcher.add_folder(dir_, index), FolderWatcher::AddResult::Added);
    // The descriptor stays open until the end of the test, so no close can make the file ready.
    int fd = ::open((dir_ + "/slow.log").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    QElapsedTimer clock;
    clock.start();
    bool ready_while_writing = false;
    QObject::connect(&watcher, &FolderWatcher::files_ready, &watcher,
                     [&] { ready_while_writing = !watcher.take_ready().empty(); });
    // Writes every 100 ms for a second: never quiet for the settling time.
    while (clock.elapsed() < 1000) {
        ASSERT_EQ(::write(fd, "x", 1), 1);
        // The predicate never holds, so this is a pause of 100 ms that keeps processing events,
        // well within the settling time of 400 ms.
        spin_until([] { return false; }, 100);
    }
    EXPECT_FALSE(ready_while_writing);
    EXPECT_EQ(watcher.pending(), 1u);
    // The first handler would take the file itself and leave nothing for the second.
    QObject::disconnect(&watcher, &FolderWatcher::files_ready, nullptr, nullptr);
    std::vector<std::string> got;
    QObject::connect(&watcher, &FolderWatcher::files_ready, &watcher,
                     [&] { got = watcher.take_ready(); });
    ASSERT_TRUE(spin_until([&] { return !got.empty(); }));
    EXPECT_EQ(got, std::vector<std::string>{dir_ + "/slow.log"});
    ::close(fd);
}

TEST_F(FolderWatcherTest, AFileRemovedBeforeItIsTakenIsNotReady) {
    FolderWatcher watcher(60000);
    int index = -1;
    ASSERT_EQ(watcher.add_folder(dir_, index), FolderWatcher::AddResult::Added);
    write("gone.txt", "x");
    // No events have been processed yet, so the watcher learns of the file only when it is already
    // gone. kept.txt shows that it did get through the events.
    fs::remove(dir_ + "/gone.txt");
    write("kept.txt", "x");
    auto got = collect(watcher, 300);
    EXPECT_EQ(got, std::multiset<std::string>{dir_ + "/kept.txt"});
}

TEST_F(FolderWatcherTest, ADeletedOrMovedFolderIsLost) {
    for (bool move : {false, true}) {
        SCOPED_TRACE(move ? "moved" : "deleted");
        std::string folder = dir_ + (move ? "/m" : "/d");
        fs::create_directory(folder);
        FolderWatcher watcher(60000);
        int index = -1;
        ASSERT_EQ(watcher.add_folder(folder, index), FolderWatcher::AddResult::Added);
        // Starts below any valid index, so the wait can tell that the signal came.
        int lost = -1;
        QObject::connect(&watcher, &FolderWatcher::folder_lost, &watcher, [&](int i) { lost = i; });
        if (move)
            fs::rename(folder, dir_ + "/elsewhere");
        else
            fs::remove(folder);
        ASSERT_TRUE(spin_until([&] { return lost >= 0; }));
        EXPECT_EQ(lost, index);
        EXPECT_FALSE(watcher.watching(index));
        EXPECT_EQ(watcher.folders_watched(), 0);
    }
}

TEST_F(FolderWatcherTest, FoldersThatCannotBeWatchedSayWhy) {
    FolderWatcher watcher(2000);
    int index = -1;
    EXPECT_EQ(watcher.add_folder(dir_ + "/none", index), FolderWatcher::AddResult::NotFound);
    write("file", "x");
    EXPECT_EQ(watcher.add_folder(dir_ + "/file", index), FolderWatcher::AddResult::NotAFolder);
    fs::create_directory(dir_ + "/real");
    fs::create_directory_symlink(dir_ + "/real", dir_ + "/link");
    // The link leads to a real folder and is refused all the same.
    EXPECT_EQ(watcher.add_folder(dir_ + "/link", index), FolderWatcher::AddResult::NotAFolder);
    // Root may read a folder whatever its mode, so the check would fail there.
    if (geteuid() != 0) {
        fs::create_directory(dir_ + "/closed");
        chmod((dir_ + "/closed").c_str(), 0);
        EXPECT_EQ(watcher.add_folder(dir_ + "/closed", index),
                  FolderWatcher::AddResult::NotReadable);
    }
    EXPECT_EQ(watcher.folders_watched(), 0);
}

TEST_F(FolderWatcherTest, ABurstIsEachFileOnce) {
    FolderWatcher watcher(60000);
    int index = -1;
    ASSERT_EQ(watcher.add_folder(dir_, index), FolderWatcher::AddResult::Added);
    std::multiset<std::string> expected;
    for (int i = 0; i < 1000; ++i) {
        std::string name = "f" + std::to_string(i) + ".dat";
        write(name, "burst");
        expected.insert(dir_ + "/" + name);
    }
    bool overflow = false;
    // Connecting after the writes is early enough, as the signal can come only once collect
    // processes events.
    QObject::connect(&watcher, &FolderWatcher::overflowed, &watcher, [&] { overflow = true; });
    auto got = collect(watcher, 400);
    // After an overflow events have been lost and the list may be incomplete, but no file may come
    // twice in either case.
    if (!overflow) {
        EXPECT_EQ(got, expected);
    }
    for (const auto& p : got) EXPECT_EQ(got.count(p), 1u) << p;
}

}  // namespace

// The tests need a main of their own because the event loop works only while a QCoreApplication
// exists.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
