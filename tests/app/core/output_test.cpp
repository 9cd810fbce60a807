// What TAV writes to a terminal or a pipe: escaped control characters and whole lines, with
// the first write error kept.
#include "app/core/output.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "app/core/messages.h"
#include "helpers/support.h"
#include "platform/platform.h"

namespace {

// Escapes are made byte by byte, so a broken sequence shows as one \x pair for each byte. The
// no-break space (c2 a0) stays because the C1 controls end at c2 9f.
TEST(ShownEscaped, ControlCharactersAndBrokenUtf8BecomeEscapes) {
    // Some literals need care: "csi" is split in two because a hex escape takes in every hex digit
    // after it and would swallow the 2, and "nul" gives its length because a plain literal would
    // end at the zero byte.
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"日本語 〜 é", "日本語 〜 é"},
        {"C:\\dir\\x", "C:\\dir\\x"},  // backslashes stay: paths read the same
        {"x\ntouch INJECTED\nyyy", "x\\ntouch INJECTED\\nyyy"},
        {"a\rb\tc", "a\\rb\\tc"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"bell\a", "bell\\x07"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\xc2\\x9b2J"},  // U+009B, the C1 control sequence introducer
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
        {"bad\xff\xfe", "bad\\xff\\xfe"},
        {"cut\xe3\x81", "cut\\xe3\\x81"},    // a sequence cut short
        {"over\xc0\xaf", "over\\xc0\\xaf"},  // an overlong '/'
        {"surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // a four-byte character
    };
    for (const auto& c : cases) EXPECT_EQ(tav::shown_escaped(c.in), c.out) << c.in;
}

// Reads by explicit offset with pread, so it works right after writing without moving the
// descriptor's position. A read error ends it like the end of the file, with what was read so far.
std::string file_content(int fd) {
    std::string content;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) return content;
        content.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

TEST(LineOutput, WritesLinesAndFlushes) {
    tav_test::TempDir dir;
    // Opened for reading as well, because file_content reads back through the same descriptor.
    const int fd = open(dir.path_of("out").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    {
        // The block ends the LineOutput before the file is read. The descriptor is still usable
        // afterwards, so closing it is the caller's part.
        tav::LineOutput out(fd);
        EXPECT_TRUE(out.line("one"));
        EXPECT_TRUE(out.lines("two\nthree\n"));
        EXPECT_TRUE(out.flush());
        EXPECT_FALSE(out.failed());
        EXPECT_EQ(out.failure_message(), "");
    }
    EXPECT_EQ(file_content(fd), "one\ntwo\nthree\n");
    close(fd);
}

TEST(LineOutput, AFullDeviceIsAFailureWithItsMessage) {
    // On Linux /dev/full opens normally and fails every write with ENOSPC.
    const int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    tav::LineOutput out(fd);
    // The result is ignored here because a line may just be buffered; flush is where the error has
    // to show at the latest.
    out.line("x");
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(out.error(), ENOSPC);
    EXPECT_NE(out.failure_message().find("TAV: "), std::string::npos);
    EXPECT_FALSE(out.line("more")) << "nothing is written after a failure";
    close(fd);
}

TEST(LineOutput, AClosedDescriptorIsAFailure) {
    // Standard output itself may well be open in the test, so the EBADF comes from the false
    // argument and not from a write.
    tav::LineOutput closed_at_start(STDOUT_FILENO, false);
    EXPECT_FALSE(closed_at_start.flush());
    EXPECT_EQ(closed_at_start.error(), EBADF);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[1]);
    // The number now names no open file. No descriptor may be opened between the close and the
    // flush, as it could be given the same number.
    tav::LineOutput gone(ends[1]);
    gone.line("x");
    EXPECT_FALSE(gone.flush());
    EXPECT_EQ(gone.error(), EBADF);
    close(ends[0]);
}

TEST(LineOutput, APipeWithoutReaderEndsQuietly) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    struct sigaction ignore {
    }, saved{};
    // The default action of SIGPIPE would end the test process; when it is ignored, write returns
    // EPIPE instead.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved);
    tav::LineOutput out(ends[1]);
    out.line("x");
    const bool flushed = out.flush();
    // The old handling is put back before any check, so a failing expectation cannot leave the
    // signal ignored.
    sigaction(SIGPIPE, &saved, nullptr);
    close(ends[1]);
    EXPECT_FALSE(flushed);
    EXPECT_EQ(out.error(), EPIPE);
    EXPECT_EQ(out.failure_message(), "") << "as other tools, no message";
}

// A file system that fills up in the middle of a block: the file keeps whole lines only.
TEST(LineOutput, AFileIsCutBackToItsLastWholeLine) {
    tav_test::TempDir dir;
    const std::string path = dir.path_of("out");
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "before\n", 7), 7);
    // The size limit of the process makes the write stop part way (SIGXFSZ ignored: EFBIG).
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved);
    rlimit limit{}, old{};
    getrlimit(RLIMIT_FSIZE, &old);
    limit = old;
    // Only the soft limit is lowered, so it can be raised again without privileges. The first 1000
    // lines take 26890 bytes and the next ones 28 each; with the 7 bytes already there, the limit
    // falls 23 bytes into the line for file3610, so a torn line is certain.
    limit.rlim_cur = 100 * 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    bool ok = true;
    {
        tav::LineOutput out(fd);
        for (int i = 0; i < 20000 && ok; ++i)
            ok = out.line("/usr/bin/conv /tmp/file" + std::to_string(i));
        ok = ok && out.flush();
    }
    // The limit goes back first and the signal after it, so no write meets the low limit while
    // SIGXFSZ would end the process.
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_FALSE(ok);
    const std::string content = file_content(fd);
    close(fd);
    ASSERT_FALSE(content.empty());
    // rfind with position 0 tests the beginning only: the cut must not reach back into what the
    // file held before.
    EXPECT_EQ(content.rfind("before\n", 0), 0u) << "what was there stays";
    EXPECT_EQ(content.back(), '\n') << "a torn last line";
    EXPECT_LE(content.size(), 100u * 1000u);
}

// The caption is put in brackets in front, CR LF becomes LF, a last line feed is added, and the
// ESC inside the path is shown as \x1b so that it cannot act on the terminal.
TEST(ConsoleText, EveryLineEndsWithLineFeedAndNamesAreEscaped) {
    const std::string text = platform::cp932("実行が終了しました。\r\n起動 1\n/tmp/a\x1b[2Jb");
    EXPECT_EQ(tav::console_text(tav::BoxKind::Info, text),
              "[情報] 実行が終了しました。\n起動 1\n/tmp/a\\x1b[2Jb\n");
}

}  // namespace
