/*
 * Checks how it is decided whether a watched file gets a launch. WatchLedger remembers the stamps
 * of files already run and the outputs named by launches; its tests use invented stamps and no
 * files. A WatchPass makes the decisions for one round over real files and enters its launches in
 * the ledger it was given, so passes built one after another on the same ledger build on each
 * other.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/watch/watch_ledger.h"

namespace {

using tav::watch::FileStamp;
using tav::watch::WatchLedger;

TEST(WatchLedger, AFileRunsOncePerContent) {
    WatchLedger ledger;
    const FileStamp first{10, 1000};
    EXPECT_TRUE(ledger.wants("/in/a.jpg", first));
    ledger.record_launch("/in/a.jpg", first, {});
    EXPECT_FALSE(ledger.wants("/in/a.jpg", first));
    EXPECT_TRUE(ledger.wants("/in/a.jpg", FileStamp{10, 2000}));  // written again
    // A difference in either number of the stamp makes the content new, even when the other is
    // unchanged.
    EXPECT_TRUE(ledger.wants("/in/a.jpg", FileStamp{11, 1000}));
    EXPECT_TRUE(ledger.wants("/in/b.jpg", first));
}

TEST(WatchLedger, TheNamedOutputOfALaunchNeverRuns) {
    WatchLedger ledger;
    ledger.record_launch("/in/a.txt", FileStamp{1, 1}, {"/in/a.bak", "", "/in/a.txt"});
    EXPECT_FALSE(ledger.wants("/in/a.bak", FileStamp{5, 5}));
    EXPECT_TRUE(ledger.is_linked_output("/in/a.bak"));
    // A linked name equal to the file itself does not hide the file's next content.
    EXPECT_TRUE(ledger.wants("/in/a.txt", FileStamp{2, 2}));
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using tav::watch::WatchPass;

// Wall-clock time since the epoch, so that a pass can set it against the files' modification
// times.
int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class WatchPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tav_pass_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string make(const std::string& name, const std::string& text, int age_seconds) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path) << text;
        // Dating the file back makes it look old without any waiting. The stream above is closed
        // by then, so no late write sets the time anew.
        fs::last_write_time(path,
                            fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
        return path;
    }
    std::string dir_;
};

TEST_F(WatchPassTest, ArrivedFilesRunOnceAndOthersAreLeftAlone) {
    WatchLedger ledger;
    std::string a = make("a.txt", "a", 0), b = make("b.txt", "b", 0);
    WatchPass first(ledger, WatchPass::Kind::Arrived, {a}, now_ns(), 2'000'000'000);
    // Deciding to launch also records the launch and its output a.bak, which does not exist yet;
    // that is why the second pass skips it.
    EXPECT_EQ(first.decide(a, {dir_ + "/a.bak"}), WatchPass::Decision::Launch);
    EXPECT_EQ(first.decide(b, {}), WatchPass::Decision::Skip);  // not among the arrived
    EXPECT_EQ(first.decide(a, {}), WatchPass::Decision::Skip);  // once
    // The program's named output arrives: never run for.
    std::string bak = make("a.bak", "out", 0);
    WatchPass second(ledger, WatchPass::Kind::Arrived, {bak, a, b}, now_ns(), 2'000'000'000);
    EXPECT_EQ(second.decide(bak, {}), WatchPass::Decision::Skip);
    EXPECT_EQ(second.decide(a, {}), WatchPass::Decision::Skip);  // same content
    // The skip in the first pass left no trace in the ledger, so b can still run now that it has
    // arrived.
    EXPECT_EQ(second.decide(b, {}), WatchPass::Decision::Launch);
    // The size grows from 1 to 5 bytes, so the change shows even if the file's time were too
    // coarse to tell.
    std::ofstream(a, std::ios::app) << "more";
    WatchPass third(ledger, WatchPass::Kind::Arrived, {a}, now_ns(), 2'000'000'000);
    EXPECT_EQ(third.decide(a, {}), WatchPass::Decision::Launch);  // its content changed
    fs::remove(b);
    WatchPass gone(ledger, WatchPass::Kind::Arrived, {b}, now_ns(), 2'000'000'000);
    // Having arrived is not enough: the file is gone by the time it is decided on.
    EXPECT_EQ(gone.decide(b, {}), WatchPass::Decision::Skip);
}

TEST_F(WatchPassTest, APassOverEverythingWaitsForFreshFilesAndSkipsSeenOnes) {
    WatchLedger ledger;
    std::string old_file = make("old.txt", "o", 60), seen = make("seen.txt", "s", 60),
                fresh = make("fresh.txt", "f", 0);
    ledger.record_seen(seen);
    // The list of arrived files is empty, as this kind of pass does not go by it. The last number
    // is 2 seconds in nanoseconds: files 60 seconds old are past it, the one just written is not.
    WatchPass pass(ledger, WatchPass::Kind::Everything, {}, now_ns(), 2'000'000'000);
    EXPECT_EQ(pass.decide(old_file, {}), WatchPass::Decision::Launch);
    EXPECT_EQ(pass.decide(seen, {}), WatchPass::Decision::Skip);
    EXPECT_EQ(pass.decide(fresh, {}), WatchPass::Decision::NotYet);
    // The fresh file left no entry, so a later pass can still launch it.
    EXPECT_EQ(ledger.launched_files(), 2u);  // old and seen
}

}  // namespace
