// The list and path routines of the job side on their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/job/job.h"
#include "helpers/support.h"
#include "veda1.h"

namespace {

using namespace veda1;

// Exercises the list and path helpers directly, without an engine run: entry lists cut by a
// separator, splitting and merging of paths, and trimming. Most tests walk a table of inputs with
// exact results, and small wrappers turn in-place edits and output buffers into strings that can
// be compared. The test that locates entries also reads the shared trace by index, so it needs a
// trace that nothing has written to yet.
std::string normalized(std::string text, const char* separator) {
    normalize_list(text.data(), separator);
    // The edit leaves the string's size as it was, so going through c_str() cuts the result at the
    // new terminator; returning text itself would keep the stale bytes behind it.
    return text.c_str();
}

TEST(ListRoutines, NormaliseAndCount) {
    struct Case {
        const char* text;
        const char* separator;
        const char* normal;
        int raw_count;
    };
    // The raw count is the number of separators, plus one if the text does not end in one; empty
    // text gives 0. ";A;;B;" thus counts 4, two of them empty, and normalises to the two real
    // entries.
    const Case cases[] = {
        {";A;;B;", ";", "A;B", 4}, {";;;", ";", "", 3},
        {"A;B", ";", "A;B", 2},    {"A;B;", ";", "A;B", 2},
        {"A;;B", ";", "A;B", 3},   {"", ";", "", 0},
        {"A", ";", "A", 1},        {"**A**B*", "*", "A*B", 5},
        {"A; B", ";", "A; B", 2},  {"x<>y<><>z", "<>", "x<>y<>z", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(count_entries(c.text, c.separator), c.raw_count);
        const std::string normal = normalized(c.text, c.separator);
        EXPECT_EQ(normal, c.normal);
        // Normalising a normal list must change nothing.
        EXPECT_EQ(normalized(normal, c.separator), normal);
    }
    EXPECT_EQ(count_entries("A*B", "*"), 2);
}

TEST(ListRoutines, CountBeyondSixteenBitsIsRefused) {
    std::string many;
    // Dropping the last separator leaves 32767 entries, the largest signed 16-bit value. One more
    // gives -1 instead of a wrapped count.
    for (int i = 0; i < 32767; ++i) many += "a;";
    many.pop_back();
    EXPECT_EQ(count_entries(many.c_str(), ";"), 32767);
    many += ";a";
    EXPECT_EQ(count_entries(many.c_str(), ";"), -1);
}

TEST(ListRoutines, LocateAndFetchEntries) {
    const EngineContext* trace = veda1_trace();
    ASSERT_EQ(int{trace->trace_count}, 0);
    int32_t start = -1, length = -1;
    EXPECT_EQ(locate_entry("A; B;CC", ";", 2, &start, &length), 1);
    // Offsets count from 0 and blanks belong to the entry: in "A; B;CC" entry 2 is " B", at offset
    // 2 with length 2.
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 2);
    // The entry comes back in a buffer of its own, which the caller must release.
    char* entry = fetch_entry("A; B;CC", ";", 3, &length);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry, "CC");
    EXPECT_EQ(length, 2);
    platform::release(entry);

    EXPECT_EQ(nth_separator_offset("A;B", ";", 2), -3);
    EXPECT_EQ(locate_entry("A;B", ";", 3, &start, &length), 0);
    EXPECT_EQ(int{trace->trace_count}, 0);  // "no such entry" is no failure of its own
    // The same missing entry that locate_entry answers quietly with 0 does leave a record when it
    // is fetched.
    EXPECT_EQ(fetch_entry("A;B", ";", 3, &length), nullptr);
    ASSERT_EQ(int{trace->trace_count}, 1);
    EXPECT_STREQ(trace->trace_ids[0], "A0003:0120");
    EXPECT_EQ(int{trace->trace_codes[0]}, 2);

    // Entries are numbered from 1, so 0 is a bad argument: -1 and a record, not the 0 of a missing
    // entry.
    EXPECT_EQ(locate_entry("A;B", ";", 0, &start, &length), -1);
    EXPECT_EQ(nth_separator_offset(nullptr, ";", 1), -1);
    ASSERT_EQ(int{trace->trace_count}, 3);
    EXPECT_STREQ(trace->trace_ids[1], "A0003:0119");
    EXPECT_EQ(int{trace->trace_codes[1]}, 1);
    EXPECT_STREQ(trace->trace_ids[2], "A0003:0115");
    EXPECT_EQ(int{trace->trace_codes[2]}, 1);
}

struct Split {
    std::string drive, directory, name, extension;
    bool operator==(const Split&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Split& s) {
    return out << "[" << s.drive << "|" << s.directory << "|" << s.name << "|" << s.extension
               << "]";
}

Split split(const std::string& path) {
    // The drive needs three bytes: letter, colon and terminator.
    char drive[3], directory[kPathBuffer], name[kPathBuffer], extension[kPathBuffer];
    split_dos_path(path.c_str(), drive, directory, name, extension);
    return {drive, directory, name, extension};
}

TEST(PathRoutines, SplitDosPath) {
    const std::string dbcs_5c = "\x95\x5C";  // a double-byte character whose trail byte is '\'
    struct Case {
        std::string path;
        Split expected;
    };
    // A last component of "." or ".." goes to the directory, and a trail byte 0x5C never
    // separates. In the last case the path is cut to 259 bytes before it is split: one slash and
    // 258 letters remain, and the extension is lost.
    const std::vector<Case> cases = {
        {"C:\\W\\A.TXT", {"C:", "\\W\\", "A", ".TXT"}},
        {"  /w/sub/page.html", {"", "/w/sub/", "page", ".html"}},
        {"a.b.c", {"", "", "a.b", ".c"}},
        {"dir\\..", {"", "dir\\..", "", ""}},
        {".", {"", ".", "", ""}},
        {"*:*\\*.BAK", {"*:", "*\\", "*", ".BAK"}},
        {"a" + dbcs_5c + "b.txt", {"", "", "a" + dbcs_5c + "b", ".txt"}},
        {"d/" + dbcs_5c + "/x", {"", "d/" + dbcs_5c + "/", "x", ""}},
        {"/" + std::string(300, 'n') + ".ext", {"", "/", std::string(258, 'n'), ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.path), c.expected) << c.path;
}

TEST(PathRoutines, MergeAddsSlashOnlyWhereNeededAndRefusesOverlongPaths) {
    const std::string dbcs_5c = "\x95\x5C";
    char path[kPathBuffer];
    struct Case {
        Split parts;
        const char* expected;
    };
    // Missing slashes and dots are added, present ones are not doubled, and an empty directory
    // gets no slash. Of the drive only the first letter counts, so "Dx" gives "D:".
    const std::vector<Case> cases = {
        {{"C:", "\\W\\", "A", ".TXT"}, "C:\\W\\A.TXT"},
        {{"", "w", "A", "TXT"}, "w/A.TXT"},
        {{"", "w/", "A", ""}, "w/A"},
        {{"", "", "", ".bashrc"}, ".bashrc"},
        {{"Dx", "", "n", ""}, "D:n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(merge_dos_path(path, c.parts.drive.c_str(), c.parts.directory.c_str(),
                                   c.parts.name.c_str(), c.parts.extension.c_str()));
        EXPECT_STREQ(path, c.expected);
    }
    // A directory ending in a trail byte 0x5C does not end in a separator.
    const std::string dir = "d" + dbcs_5c;
    ASSERT_TRUE(merge_dos_path(path, "", dir.c_str(), "x", ""));
    EXPECT_EQ(std::string(path), dir + "/x");

    const std::string long_name(255, 'n');
    EXPECT_TRUE(merge_dos_path(path, "", "/dd/", long_name.c_str(), ""));  // 259 bytes
    // One byte more makes 260, which is refused, and the buffer is left empty rather than holding
    // a cut path.
    EXPECT_FALSE(merge_dos_path(path, "", "/ddd/", long_name.c_str(), ""));
    EXPECT_STREQ(path, "");
}

// Unlike split_dos_path, this split knows no drive, directory or leading blanks to drop; only the
// last dot matters, and ".." has no extension.
TEST(PathRoutines, FileNameSplitKeepsEveryByte) {
    char name[kPathBuffer], extension[kPathBuffer];
    struct Case {
        const char* file;
        const char* name;
        const char* extension;
    };
    const Case cases[] = {{" a:b\\c.txt", " a:b\\c", ".txt"},
                          {"..", "..", ""},
                          {"archive.tar.gz", "archive.tar", ".gz"},
                          {"README", "README", ""}};
    for (const Case& c : cases) {
        split_file_name(c.file, name, extension);
        EXPECT_STREQ(name, c.name) << c.file;
        EXPECT_STREQ(extension, c.extension) << c.file;
    }
}

TEST(PathRoutines, TrimTrailing) {
    std::string text = "a b   ";
    trim_trailing(text.data(), ' ');
    EXPECT_STREQ(text.c_str(), "a b");
    // With nothing but blanks the trim has to stop at the start of the text.
    std::string blanks = "   ";
    trim_trailing(blanks.data(), ' ');
    EXPECT_STREQ(blanks.c_str(), "");
}

}  // namespace
