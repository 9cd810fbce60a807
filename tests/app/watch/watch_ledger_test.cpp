#include <gtest/gtest.h>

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
