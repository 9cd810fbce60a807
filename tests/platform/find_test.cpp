/*
 * Checks DOS-style file search in the platform layer: the wildcard matcher by itself, then
 * directory searches over a temporary tree, then the direct look-up of one exact name. The fixture
 * builds the tree anew for each search test. Many of those tests pass a pattern and an attribute
 * mask to find_all, which drives find_first, find_next and find_end and returns the entries keyed
 * by name. Results are compared as sets or by name, because a directory lists its entries in no
 * fixed order.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "helpers/support.h"
#include "platform/platform.h"

namespace {

using platform::dos_match;

// Pattern and name both split at their last dot into two fields that are matched separately:
// notes.txt.bak has the extension bak, so *.bak matches it and *.txt does not. A pattern without a
// dot asks for an empty extension, which is why * takes readme but neither a.txt nor .profile,
// where the dot leaves an empty base and the extension profile. The entry . is matched by * all
// the same.
TEST(DosMatch, Table) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "a.txt", true},
        {"*.*", "readme", true},
        {"*.*", ".profile", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"*", "readme", true},
        {"*", "a.txt", false},
        {"*", ".profile", false},
        {"*", ".", true},
        {"*.", "readme", true},
        {"*.TXT", "a.txt", true},
        {"*.txt", "NOTES.TXT", true},
        {"*.txt", "notes.txt.bak", false},
        {"*.bak", "notes.txt.bak", true},
        {"notes.txt.*", "notes.txt.bak", true},
        {"a?.c", "ab.c", true},
        {"a?.c", "a.c", true},  // '?' at the end of a field may match nothing
        {"a?.c", "abc.c", false},
        {"?.?", "x.", true},
        {"???", "ab", true},
        {"a?c", "ac", false},      // only at the end of the field
        {"a*z.c", "abc.c", true},  // '*' takes the rest of its field
        {"*.c*", "x.cpp", true},
        {"*.c", "x.cpp", false},
        {"averylongname_of_a_file.markdown", "AVERYLONGNAME_OF_A_FILE.MARKDOWN", true},
        {"averylongname*.mark*", "averylongname_of_a_file.markdown", true},
        {"averylongname_of_a_file.markdow", "averylongname_of_a_file.markdown", false},
        {"", "", true},
        {"", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

// Matching has to step by character, not by byte: a single ? takes both bytes of hyou, and a trail
// byte of 0x5C or 0x41 is not treated as a backslash or a letter.
TEST(DosMatch, DoubleByteCharactersAreOneUnit) {
    const std::string hyou = platform::cp932("表");  // trail byte 0x5C
    const std::string kana = platform::cp932("ア");  // 0x83 0x41: trail byte is 'A'
    EXPECT_TRUE(dos_match("?.txt", hyou + ".txt"));
    EXPECT_TRUE(dos_match(hyou + "?.txt", hyou + kana + ".TXT"));
    EXPECT_FALSE(dos_match("??.txt", hyou + kana + "x.txt"));
    // Case folding applies to ASCII only, never to a trail byte: ア (0x83 0x41) is not 0x83 'a'.
    EXPECT_FALSE(dos_match(kana,
                           "\x83"
                           "a"));
    EXPECT_TRUE(dos_match(kana + "*", kana + "bc"));
    // Both characters have the lead byte 0x83, so only the trail bytes tell them apart.
    EXPECT_FALSE(dos_match(platform::cp932("イ"), kana));
    // Half-width katakana is single-byte and compared exactly.
    EXPECT_TRUE(dos_match(platform::cp932("ｱ?"), platform::cp932("ｱｲ")));
}

// A copy of one entry's values, needed because find_next puts the following entry into the same
// area. find_all fills the fields by position, so their order matters.
struct Found {
    uint8_t attribute;
    uint32_t size;
    uint16_t date, time;
};

// Runs one search to its end and returns what it found. If first is given it receives the code of
// find_first, 0 on success; on any other code the result is empty and the checks after the loop
// are not reached.
std::map<std::string, Found> find_all(const std::string& pattern, uint16_t mask,
                                      int* first = nullptr,
                                      platform::FindDetail detail = platform::FindDetail::Full) {
    std::map<std::string, Found> found;
    platform::FindArea area;
    int r = platform::find_first(pattern, mask, area, false, detail);
    if (first != nullptr) *first = r;
    if (r != 0) return found;
    while (r == 0) {
        const platform::FindEntry& e = area.entry;
        // The insertion happens inside the check: emplace reports false for a name already
        // present, so an entry delivered twice fails the test.
        EXPECT_TRUE(found.emplace(e.name, Found{e.attribute, e.size, e.date, e.time}).second)
            << e.name;
        r = platform::find_next(area);
    }
    // The loop stops at any nonzero code, so this tells a normal end from an error. Asking again
    // has to give the same code, and a second find_end has to be accepted.
    EXPECT_EQ(r, platform::kErrNoMoreFiles);
    EXPECT_EQ(platform::find_next(area), platform::kErrNoMoreFiles);
    platform::find_end(area);
    platform::find_end(area);
    return found;
}

std::set<std::string> names(const std::map<std::string, Found>& found) {
    std::set<std::string> out;
    for (const auto& [name, info] : found) out.insert(name);
    return out;
}

// Holds one example of each kind of entry that the masks tell apart. The tests spell out the
// expected names, so a file added here also has to be added to the sets of the searches that match
// it.
class FindTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.file("a.txt", "hello");
        dir.file("B.TXT");
        dir.file("readme", "123");
        dir.file(".hidden");
        dir.file("ro.txt");
        // Without write permission the file is reported with the read-only attribute.
        chmod((dir.path() + "/ro.txt").c_str(), 0444);
        dir.file("sub/inner.txt");
        // Searches report both links as what they point to: link_to_sub as a directory, link.txt
        // as an ordinary file with the 5 bytes of a.txt.
        std::filesystem::create_directory_symlink(dir.path() + "/sub", dir.path() + "/link_to_sub");
        std::filesystem::create_symlink(dir.path() + "/a.txt", dir.path() + "/link.txt");
        // A FIFO is neither a regular file nor a directory, and is reported with the system
        // attribute.
        mkfifo((dir.path() + "/pipe").c_str(), 0644);
        dir.file("bad\xFF.txt");  // no code page 932 form
    }
    std::string at(const std::string& pattern) const { return dir.path() + "/" + pattern; }
    tav_test::TempDir dir;
};

// The mask adds kinds of entries to the ordinary files: 0x02 lets in hidden ones, 0x04 system ones
// and 0x10 directories. For example 0x27 is 0x20 + 0x04 + 0x02 + 0x01, so .hidden and pipe join
// the ordinary files but sub does not.
TEST_F(FindTest, MaskDecidesWhichEntriesAreCandidates) {
    using Set = std::set<std::string>;
    const Set ordinary{"a.txt", "B.TXT", "readme", "ro.txt", "link.txt"};
    auto with = [&](Set extra) {
        extra.insert(ordinary.begin(), ordinary.end());
        return extra;
    };
    struct Case {
        uint16_t mask;
        Set expected;
    } cases[] = {
        {0x00, ordinary},
        {0x01 | 0x20 | 0x08, ordinary},  // R, A and V never restrict
        {0x02, with({".hidden"})},
        {0x04, with({"pipe"})},
        {0x10, with({".", "..", "sub", "link_to_sub"})},
        {0x27, with({".hidden", "pipe"})},
        {0x3F, with({".", "..", "sub", "link_to_sub", ".hidden", "pipe"})},
    };
    for (platform::FindDetail detail : {platform::FindDetail::Full, platform::FindDetail::KindOnly})
        for (const Case& c : cases)
            EXPECT_EQ(names(find_all(at("*.*"), c.mask, nullptr, detail)), c.expected)
                << c.mask << " detail " << static_cast<int>(detail);
}

// A search for names only takes the kind from the listing: the same entries with the same
// attributes, but no read-only bit, size or time.
TEST_F(FindTest, KindOnlyGivesTheSameEntriesWithoutWhatOnlyAStatTells) {
    // Following this link fails because its target does not exist, yet both kinds of search have
    // to deliver it.
    std::filesystem::create_symlink(dir.path() + "/gone", dir.path() + "/dangling");
    for (uint16_t mask : {0x00, 0x02, 0x04, 0x10, 0x3F}) {
        const auto full = find_all(at("*"), mask);
        const auto kind_only = find_all(at("*"), mask, nullptr, platform::FindDetail::KindOnly);
        // This has to end the test on a mismatch, since full.at(name) below throws for a name that
        // the full search did not give.
        ASSERT_EQ(names(kind_only), names(full)) << mask;
        for (const auto& [name, info] : kind_only) {
            SCOPED_TRACE(name);
            EXPECT_EQ(info.attribute, full.at(name).attribute & ~platform::kAttrReadOnly);
            EXPECT_EQ(info.size, 0u);
            EXPECT_EQ(info.date, 0u);
            EXPECT_EQ(info.time, 0u);
        }
    }
    EXPECT_TRUE(
        find_all(at("*"), 0x04, nullptr, platform::FindDetail::KindOnly).contains("dangling"));
}

// A folder that can be listed but not searched lets no entry be looked at: the search with
// the kind from the listing leaves its entries out as the full one does.
TEST_F(FindTest, KindOnlyInAFolderThatCannotBeSearchedFindsNothing) {
    // Permission checks do not hold root back, so mode 0444 would not keep the entries out of
    // reach.
    if (geteuid() == 0) GTEST_SKIP() << "the owner of every right can search any folder";
    const std::string listed_only = dir.path() + "/listed_only";
    dir.file("listed_only/a.txt");
    // Read permission without search permission: the names can be listed, but a stat of an entry
    // fails.
    ASSERT_EQ(chmod(listed_only.c_str(), 0444), 0);
    const auto kind_only =
        find_all(listed_only + "/*.txt", 0x00, nullptr, platform::FindDetail::KindOnly);
    const auto full = find_all(listed_only + "/*.txt", 0x00);
    // Nothing can be deleted from a folder without search permission, so the mode is restored
    // before the fixture's directory goes away.
    chmod(listed_only.c_str(), 0755);
    EXPECT_TRUE(full.empty());
    EXPECT_TRUE(kind_only.empty());
}

TEST_F(FindTest, AttributesSizesAndDates) {
    struct tm local {};
    local.tm_year = 2001 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 3;
    local.tm_hour = 4;
    local.tm_min = 5;
    local.tm_sec = 7;
    // A negative value lets mktime work out whether daylight saving time applies, so the file's
    // time is 04:05:07 on the local clock.
    local.tm_isdst = -1;
    timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("a.txt").c_str(), times, 0), 0);
    int fd = open(at("big.bin").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 5,000,000,000 is more than the 32-bit size field can hold (at most 4,294,967,295), so the
    // search has to report 0xFFFFFFFF and not the low 32 bits.
    ASSERT_EQ(ftruncate(fd, 5'000'000'000LL), 0);  // sparse
    close(fd);

    auto found = find_all(at("*.*"), 0x3F);
    // Indexing a map creates a zeroed entry for a missing name, so an attribute of 0 alone would
    // not show that a.txt was found; its size and date do.
    EXPECT_EQ(found["a.txt"].attribute, 0);
    EXPECT_EQ(found["a.txt"].size, 5u);
    // DOS dates count years from 1980 and months from 1, so 2001 gives 21 and tm_mon 1 gives 2.
    EXPECT_EQ(found["a.txt"].date, (21 << 9) | (2 << 5) | 3);
    // Seconds are kept in steps of two: 7 becomes 3.
    EXPECT_EQ(found["a.txt"].time, (4 << 11) | (5 << 5) | 3);
    EXPECT_EQ(found["ro.txt"].attribute, platform::kAttrReadOnly);
    EXPECT_EQ(found[".hidden"].attribute, platform::kAttrHidden);
    EXPECT_EQ(found["pipe"].attribute, platform::kAttrSystem);
    EXPECT_EQ(found["sub"].attribute, platform::kAttrDirectory);
    EXPECT_EQ(found["sub"].size, 0u);
    EXPECT_EQ(found["link_to_sub"].attribute, platform::kAttrDirectory);
    EXPECT_EQ(found["link.txt"].size, 5u);
    EXPECT_EQ(found["."].attribute, platform::kAttrDirectory);
    EXPECT_EQ(found[".."].attribute, platform::kAttrDirectory);
    EXPECT_EQ(found["big.bin"].size, 0xFFFFFFFFu);
}

TEST_F(FindTest, NamesMatchAndUnnamableOnesAreSkipped) {
    EXPECT_EQ(names(find_all(at("*.TXT"), 0)),
              (std::set<std::string>{"a.txt", "B.TXT", "ro.txt", "link.txt"}));
    // Without an extension field the pattern leaves out the .txt files, and the mask leaves out
    // pipe.
    EXPECT_EQ(names(find_all(at("*"), 0x10)),
              (std::set<std::string>{"readme", "sub", "link_to_sub", ".", ".."}));
    EXPECT_EQ(names(find_all(at("bad*"), 0x3F)), std::set<std::string>{});
    EXPECT_EQ(names(find_all(at("a.txt"), 0)), std::set<std::string>{"a.txt"});
    // A relative pattern searches the current directory; '\' separates like '/'.
    ASSERT_TRUE(platform::change_directory(dir.path()));
    // Only readme matches, since ro.txt has an extension and the pattern has none.
    EXPECT_EQ(names(find_all("r*", 0)), std::set<std::string>{"readme"});
    EXPECT_EQ(names(find_all("sub\\*.*", 0)), std::set<std::string>{"inner.txt"});
    EXPECT_EQ(names(find_all(".\\sub/../sub\\I*.t?t", 0)), std::set<std::string>{"inner.txt"});
}

TEST_F(FindTest, NamesWhoseCodePage932FormNamesAnotherFileAreSkipped) {
    // U+00A5 and U+301C have code page 932 forms (0x5C and 0x8160) that convert back to
    // a backslash and U+FF5E: delivered, they would name other files.
    tav_test::TempDir other;
    other.file("a\u00A5b.txt");
    // This name and the next share one code page 932 form, so delivering both would give the same
    // name twice. Only the U+FF5E file is what that form converts back to.
    other.file("x\u301C.txt");
    other.file("x\uFF5E.txt");
    other.file("..\\x.txt");  // a backslash in a host name
    EXPECT_EQ(names(find_all(other.path() + "/*.*", 0)),
              std::set<std::string>{"x" + platform::cp932("\uFF5E") + ".txt"});
}

TEST_F(FindTest, DirectoryWhoseNameEndsInTrailByte0x5C) {
    dir.file("表/x.txt");
    // The bytes here hold 0x5C three times: two separators and, between them, the second half of
    // the folder's name, which must not split the path.
    EXPECT_EQ(names(find_all(dir.path() + "\\" + platform::cp932("表") + "\\*.*", 0)),
              std::set<std::string>{"x.txt"});
    // As one unit, the double-byte name fits a single ?, while .. does not.
    const std::set<std::string> one_unit{platform::cp932("表"), "."};
    EXPECT_EQ(names(find_all(at(platform::cp932("?")), 0x10)), one_unit);
}

// An existing folder with no match gives the code for no more files. A folder that is missing, or
// a file used as one, gives path not found, and a drive letter gives invalid drive.
TEST_F(FindTest, ErrorCodes) {
    struct Case {
        std::string pattern;
        int code;
    } cases[] = {
        {at("nothing*.zip"), platform::kErrNoMoreFiles},
        {at("missing/*.*"), platform::kErrPathNotFound},
        {at("a.txt/*.*"), platform::kErrPathNotFound},
        {"C:\\WORK\\*.*", platform::kErrInvalidDrive},
        {at(".hidden"), platform::kErrNoMoreFiles},  // exists, but H is not in the mask
    };
    for (const Case& c : cases) {
        int first = -1;
        EXPECT_TRUE(find_all(c.pattern, 0, &first).empty());
        EXPECT_EQ(first, c.code) << c.pattern;
    }
}

TEST_F(FindTest, RestartingAnAreaReleasesTheOldSearch) {
    platform::FindArea area;
    ASSERT_EQ(platform::find_first(at("*.*"), 0x3F, area), 0);
    // The first search still has entries to deliver here. Starting again in the same area drops
    // them, so the find_next below ends after readme.
    ASSERT_EQ(platform::find_first(at("readme"), 0, area), 0);
    EXPECT_STREQ(area.entry.name, "readme");
    EXPECT_EQ(platform::find_next(area), platform::kErrNoMoreFiles);
    ASSERT_EQ(platform::find_first(at("*.*"), 0, area), 0);
    platform::find_end(area);
    EXPECT_EQ(area.search, nullptr);
    platform::find_end(area);
}

// The direct look-up of a name gives what the directory search gives for it, or declines and
// leaves the question to the search.
TEST_F(FindTest, ExactLookUpGivesTheSearchsEntryOrDeclines) {
    // Read-only and archive never restrict a search, so kFiles admits ordinary files only, while
    // kAll also admits hidden, system and directory entries.
    constexpr uint16_t kAll = platform::kAttrReadOnly | platform::kAttrHidden |
                              platform::kAttrSystem | platform::kAttrArchive |
                              platform::kAttrDirectory;
    constexpr uint16_t kFiles = platform::kAttrReadOnly | platform::kAttrArchive;
    struct Case {
        std::string pattern;
        uint16_t mask;
        bool exact;  // the look-up answers itself
    } cases[] = {
        {"a.txt", kAll, true},
        {"B.TXT", kAll, true},
        {"readme", kFiles, true},
        {"ro.txt", kFiles, true},
        {"sub", kAll, true},
        {"sub/inner.txt", kAll, true},
        {"link.txt", kAll, true},
        {"link_to_sub", kAll, true},
        {"pipe", kAll, true},
        {".hidden", kAll, true},
        {".", kAll, true},
        {"A.TXT", kAll, false},    // only in another case: the search finds a.txt
        {"b.txt", kAll, false},    // the search finds B.TXT
        {"readme.", kAll, false},  // an empty extension: the search finds readme
        {"a.t?t", kAll, false},    // wildcards
        {"*", kAll, false},
        {".hidden", kFiles, false},  // the mask keeps it out
        {"sub", kFiles, false},
        {"pipe", kFiles, false},
        {"missing", kAll, false},
        {"none/a.txt", kAll, false},
        {"sub/", kAll, false},
        {"c:a.txt", kAll, false},
    };
    // Each pattern goes to both calls. Where the look-up answers, the first entry of the search
    // has to agree with it in all fields; where it declines, the search may still succeed, as
    // A.TXT does by finding a.txt.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        platform::FindEntry exact;
        const bool answered = platform::find_exact(at(c.pattern), c.mask, exact);
        EXPECT_EQ(answered, c.exact);
        platform::FindArea area;
        const int error = platform::find_first(at(c.pattern), c.mask, area);
        if (answered) {
            ASSERT_EQ(error, 0);
            EXPECT_STREQ(exact.name, area.entry.name);
            EXPECT_EQ(exact.attribute, area.entry.attribute);
            EXPECT_EQ(exact.size, area.entry.size);
            EXPECT_EQ(exact.date, area.entry.date);
            EXPECT_EQ(exact.time, area.entry.time);
        }
        platform::find_end(area);
    }
}

}  // namespace
