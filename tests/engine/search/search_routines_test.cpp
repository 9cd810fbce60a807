// The search routines on their own: matching, attribute words, path pieces, the directory
// search on real directories, and the records left when an allocation fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/search/search.h"
#include "engine/trace/trace.h"
#include "helpers/faults.h"
#include "helpers/support.h"
#include "helpers/trace.h"

namespace {

// Allocations through the platform layer since the last arming; the n-th from now fails.
long allocations() { return tav_test::seen(platform::FaultPoint::Alloc); }
// Counting starts at one: fail_allocation(1) makes the very next allocation fail.
void fail_allocation(long n) { tav_test::fail_nth(platform::FaultPoint::Alloc, n); }

using Records = std::vector<tav_test::TraceRecord>;

// The tests run the engine's routines in this program, so they read its own context.
Records trace_records() { return tav_test::trace_records(veda1::current_context()); }

// Fixture for the plain routines. Tests that loop over failures call SetUp again in each round, so
// the trace starts empty and the records of one round do not show up in the next.
class SearchRoutines : public ::testing::Test {
protected:
    // Faults are cleared last, so the test body, or a further round of it, begins with no failure
    // armed.
    void SetUp() override {
        veda1::init_engine_context();
        veda1::library_init();
        tav_test::clear_faults();
    }
    // The fault state lives outside the fixture. A failure that was armed but not reached would
    // otherwise strike in a later test.
    void TearDown() override { tav_test::clear_faults(); }
};

// ------------------------------------------------------------------ strict_match

struct StrictCase {
    const char* name;
    const char* pattern;
    int ignore_case;
    // 1 is a match and 0 a mismatch. The third answer, -1 for an error, has tests of its own
    // below.
    int expected;
};

TEST_F(SearchRoutines, StrictMatchTable) {
    // The literal parts must be found in order and may not overlap: "AB" fails "AB*B" because its
    // single B cannot serve both as the end of the head and as the tail, while "ABB" has one for
    // each. '*' may stand for nothing ("ABC" matches "A*B*C"), but '?' must take exactly one byte
    // ("AC" fails "A?C"), and a '.' in the pattern must be present in the name ("README" fails
    // "*.*").
    const StrictCase cases[] = {
        {"README.TXT", "*", 1, 1},
        {"README.TXT", "**", 1, 1},
        {"README", "*.*", 1, 0},
        {"README.TXT", "*.*", 1, 1},
        {"A.B", "*.*", 1, 1},
        {"A", "A*", 1, 1},
        {"ABC", "A*", 1, 1},
        {"A", "*A", 1, 1},
        {"BA", "*A", 1, 1},
        {"AB", "*A", 1, 0},
        {"XAB", "AB*", 1, 0},
        {"ABC", "A?C", 1, 1},
        {"AC", "A?C", 1, 0},
        {"AB", "A??", 1, 0},
        {"ABC.TXT", "a*.txt", 1, 1},
        {"ABC.TXT", "a*.txt", 0, 0},
        {"AXBYC", "A*B*C", 1, 1},
        {"ABC", "A*B*C", 1, 1},
        {"ACB", "A*B*C", 1, 0},
        {"AB", "AB*B", 1, 0},
        {"ABB", "AB*B", 1, 1},
        {"ABA", "A?A", 1, 1},
        {"ABABA", "A?A", 1, 1},  // the matcher alone; the search never offers a longer name
        {"", "?", 1, 0},
        // A double-byte character takes two '?'; its trail byte folds like a letter.
        {"\x82\xA0.TXT", "??.TXT", 1, 1},
        {"\x82\xA0.TXT", "?.TXT", 1, 0},
        {"\x82\x61", "\x82\x41", 1, 1},
        {"\x82\x61", "\x82\x41", 0, 0},
    };
    for (const StrictCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.pattern);
        // Zero for both wildcard characters selects the usual '?' and '*'.
        EXPECT_EQ(veda1::strict_match(c.name, c.pattern, 0, 0, c.ignore_case), c.expected);
    }
    // A mismatch is an ordinary answer and leaves no trace record, unlike the -1 cases.
    EXPECT_TRUE(trace_records().empty());
}

// The third argument is the wildcard for one character, the fourth the one for a run: '%' covers
// both X and Y in "AXYB". Once others are given, '*' is a plain character, so "A*B" no longer
// matches "AXYB".
TEST_F(SearchRoutines, StrictMatchOtherWildcards) {
    EXPECT_EQ(veda1::strict_match("A*B", "A#B", '#', '%', 1), 1);
    EXPECT_EQ(veda1::strict_match("AXYB", "A%B", '#', '%', 1), 1);
    EXPECT_EQ(veda1::strict_match("AXYB", "A*B", '#', '%', 1), 0);
}

// An empty pattern is an error with a record, not a mismatch. An empty name is allowed: the table
// above has "" against "?" answering 0.
TEST_F(SearchRoutines, StrictMatchEmptyPatternFails) {
    EXPECT_EQ(veda1::strict_match("A", "", 0, 0, 1), -1);
    EXPECT_EQ(trace_records(), (Records{{"A0003:0300", 1}}));
}

// Each failure must come back as -1 with a record from every level it passed through, innermost
// first. The third case has a shorter chain because the tail comparison is not part of the ordered
// search.
TEST_F(SearchRoutines, StrictMatchAllocationFailuresLeaveTheirChain) {
    struct Case {
        int fail_at;
        Records expected;
    };
    const Case cases[] = {
        // The first segment cannot be taken out during the ordered search.
        {1, {{"A0003:0294", 3}, {"A0003:0296", 2}, {"A0003:0298", 2}, {"A0003:0300", 2}}},
        // The second segment.
        {2, {{"A0003:0294", 3}, {"A0003:0296", 2}, {"A0003:0298", 2}, {"A0003:0300", 2}}},
        // The last segment for the tail comparison.
        {3, {{"A0003:0294", 3}, {"A0003:0300", 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail_at);
        // Starts the round with an empty trace; the records are compared as a whole, so leftovers
        // of the previous case would break the comparison.
        SetUp();
        fail_allocation(c.fail_at);
        EXPECT_EQ(veda1::strict_match("AXB", "A*B", 0, 0, 1), -1);
        EXPECT_EQ(trace_records(), c.expected);
    }
}

// ------------------------------------------------------------ attribute model

TEST_F(SearchRoutines, AttrWordsFromDos) {
    struct Case {
        uint8_t dos;
        uint16_t type, attr;
    };
    // The type comes from bits 0x10 (D) and 0x08 (V), with kTypeF when neither is set. The
    // attributes come from 0x01 (R), 0x02 (H), 0x04 (S) and 0x20 (A), with kAttrN when none is
    // set. So 0x16 = 0x10 + 0x04 + 0x02 gives D with H and S, and 0x18 gives both types at once
    // with kAttrN.
    const Case cases[] = {
        {0x00, veda1::kTypeF, veda1::kAttrN},
        {0x21, veda1::kTypeF, veda1::kAttrR | veda1::kAttrA},
        {0x10, veda1::kTypeD, veda1::kAttrN},
        {0x16, veda1::kTypeD, veda1::kAttrH | veda1::kAttrS},
        {0x08, veda1::kTypeV, veda1::kAttrN},
        {0x18, veda1::kTypeD | veda1::kTypeV, veda1::kAttrN},
        {0x27, veda1::kTypeF, veda1::kAttrR | veda1::kAttrH | veda1::kAttrS | veda1::kAttrA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.dos));
        const veda1::AttrWords w = veda1::attr_words_from_dos(c.dos);
        EXPECT_EQ(w.type, c.type);
        EXPECT_EQ(w.attr, c.attr);
    }
}

// The date word holds the years since 1980 in its top seven bits, then four bits of month and five
// of day. The time word holds five bits of hour, six of minute and five of seconds halved.
TEST_F(SearchRoutines, DatetimeFromDos) {
    struct Case {
        uint16_t date, time;
        std::vector<int> expected;  // year month day hour minute second hundredths
    };
    // The fields are unpacked without a range check. A date of zero gives month 0 and day 0, and
    // 0xFFFF gives year 1980 + 127 = 2107, month 15 and 31 * 2 = 62 seconds. The 29 in the middle
    // case likewise becomes 58 seconds.
    const Case cases[] = {
        {0, 0, {1980, 0, 0, 0, 0, 0, 0}},
        {(15 << 9) | (2 << 5) | 31, (23 << 11) | (59 << 5) | 29, {1995, 2, 31, 23, 59, 58, 0}},
        {0xFFFF, 0xFFFF, {2107, 15, 31, 31, 63, 62, 0}},
    };
    for (const Case& c : cases) {
        const veda1::FileDateTime t = veda1::datetime_from_dos(c.date, c.time);
        EXPECT_EQ(
            (std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second, t.hundredths}),
            c.expected);
    }
}

TEST_F(SearchRoutines, FileInfoFromFind) {
    platform::FindEntry entry;
    // 0x11 is the directory bit 0x10 plus the read-only bit 0x01, which the checks below expect
    // split into type and attribute.
    entry.attribute = 0x11;
    entry.date = (20 << 9) | (7 << 5) | 4;
    entry.time = (9 << 11) | (30 << 5) | 5;
    entry.size = 4096;
    // The longest name an entry can hold, so losing its last character or the closing zero would
    // show in the comparison.
    std::string long_name(platform::kMaxName, 'n');
    std::copy(long_name.begin(), long_name.end(), entry.name);
    const veda1::FileInfo info = veda1::file_info_from_find(entry);
    EXPECT_EQ(std::string(info.name), long_name);
    EXPECT_EQ(info.size, 4096u);
    EXPECT_EQ(info.type, veda1::kTypeD);
    EXPECT_EQ(info.attr, veda1::kAttrR);
    EXPECT_EQ(info.modified.year, 2000);
    EXPECT_EQ(info.modified.second, 10);
}

// The relation is between two sets of attribute bits, and at most one is reported for a pair: KK
// when they are equal, KI when the filter's set lies inside the entry's, IK when the entry's lies
// inside the filter's, II when they overlap but each has something the other lacks. Sets with
// nothing in common give 0.
TEST_F(SearchRoutines, MatRelations) {
    using namespace veda1;
    const uint16_t all = MAT_KK | MAT_KI | MAT_IK | MAT_II;
    struct Case {
        uint16_t filter_set, modes, entry_attr, expected;
    };
    // kAttrN takes part as a bit like the others, so N|R against N is IK while R against N is 0.
    // An empty filter set lies inside every entry set and therefore gives KI.
    const Case cases[] = {
        {kAttrR, all, kAttrR | kAttrA, MAT_KI},
        {kAttrR | kAttrA, all, kAttrR | kAttrA, MAT_KK},
        {kAttrR | kAttrH | kAttrA, all, kAttrR | kAttrA, MAT_IK},
        {kAttrR | kAttrH, all, kAttrR | kAttrA, MAT_II},
        {kAttrH | kAttrS, all, kAttrR | kAttrA, 0},
        {kAttrN, all, kAttrN, MAT_KK},
        {kAttrN | kAttrR, all, kAttrN, MAT_IK},
        {kAttrR, all, kAttrN, 0},
        {0, all, kAttrN, MAT_KI},
        {0, all, kAttrR | kAttrH | kAttrS | kAttrA, MAT_KI},
        // Only the asked relations are tested.
        {kAttrR | kAttrA, MAT_KI | MAT_IK | MAT_II, kAttrR | kAttrA, 0},
        {kAttrR, MAT_KK, kAttrR | kAttrA, 0},
        {kAttrR, all, kAttrR | kAttrA, MAT_KI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.filter_set << " " << c.modes << " " << c.entry_attr);
        EXPECT_EQ(mat_relations(c.filter_set, c.modes, c.entry_attr), c.expected);
    }
}

// The filter holds the wanted types, then one attribute set each for files, directories and
// volumes, then one word of allowed relations each in the same order. The answer has a bit per
// accepting slot: 0x0001 file, 0x0002 directory, 0x0004 volume.
TEST_F(SearchRoutines, MatFilterAccepts) {
    using namespace veda1;
    const uint16_t all = MAT_KK | MAT_KI | MAT_IK | MAT_II;
    const MatFilter every_type{kTypeF | kTypeD | kTypeV, kAttrN, kAttrN, kAttrN, all, all, all};
    const MatFilter files_only{kTypeF, kAttrN, kAttrN, kAttrN, all, all, all};
    const MatFilter dirs_only{kTypeD, kAttrN, kAttrN, kAttrN, MAT_KK, MAT_KK, MAT_KK};
    // With no relation allowed a slot accepts nothing, even when type and attributes agree
    // exactly.
    const MatFilter no_modes{kTypeF | kTypeD, kAttrN, kAttrN, kAttrN, 0, 0, 0};
    // Each slot has its own set: files must be read-only, directories plain.
    const MatFilter per_slot{kTypeF | kTypeD, kAttrR, kAttrN, 0, MAT_KK, MAT_KK, 0};
    struct Case {
        const MatFilter* filter;
        uint16_t type, attr, expected;
    };
    // An entry that is both directory and volume is tested in both slots and yields 0x0002 |
    // 0x0004 = 0x0006. MAT_KK alone asks for equal sets, so dirs_only turns down a hidden
    // directory.
    const Case cases[] = {
        {&every_type, kTypeF, kAttrN, 0x0001}, {&every_type, kTypeD, kAttrN, 0x0002},
        {&every_type, kTypeV, kAttrN, 0x0004}, {&every_type, kTypeD | kTypeV, kAttrN, 0x0006},
        {&files_only, kTypeD, kAttrN, 0},      {&files_only, kTypeF, kAttrN, 0x0001},
        {&dirs_only, kTypeD, kAttrN, 0x0002},  {&dirs_only, kTypeD, kAttrH, 0},
        {&dirs_only, kTypeF, kAttrN, 0},       {&no_modes, kTypeF, kAttrN, 0},
        {&no_modes, kTypeD, kAttrN, 0},        {&per_slot, kTypeF, kAttrR, 0x0001},
        {&per_slot, kTypeF, kAttrN, 0},        {&per_slot, kTypeD, kAttrN, 0x0002},
        {&per_slot, kTypeD, kAttrR, 0},
    };
    for (const Case& c : cases) {
        // The address difference is the index of the case, which tells apart cases whose type and
        // attributes are the same.
        SCOPED_TRACE(::testing::Message() << (&c - cases));
        EXPECT_EQ(mat_filter_accepts(*c.filter, c.type, c.attr), c.expected);
    }
}

// --------------------------------------------------------------- path pieces

struct Pieces {
    // The drive keeps its colon, the directory its last separator and the extension its dot, so
    // the four pieces put together in this order give the path back.
    std::string drive, directory, name, extension;
    bool operator==(const Pieces&) const = default;
};

// Lets a failed comparison print the pieces; the bars keep empty ones visible.
std::ostream& operator<<(std::ostream& out, const Pieces& p) {
    return out << "[" << p.drive << "|" << p.directory << "|" << p.name << "|" << p.extension
               << "]";
}

TEST_F(SearchRoutines, SplitPath) {
    struct Case {
        const char* path;
        int double_byte;
        Pieces expected;
    };
    // Both '/' and '\\' separate, and the last of either ends the directory. The extension starts
    // at the last dot behind that point: "DATA.OLD.TXT" gives ".TXT", while the dot in "a.b/c"
    // belongs to the directory.
    const Case cases[] = {
        {"C:\\WORK\\A*.TXT", 1, {"C:", "\\WORK\\", "A*", ".TXT"}},
        {"DATA.OLD.TXT", 1, {"", "", "DATA.OLD", ".TXT"}},
        {"/tmp/dir/x.y", 1, {"", "/tmp/dir/", "x", ".y"}},
        {"a\\b/c\\d", 1, {"", "a\\b/c\\", "d", ""}},
        {"a.b/c", 1, {"", "a.b/", "c", ""}},
        {"dir/", 1, {"", "dir/", "", ""}},
        {"", 1, {"", "", "", ""}},
        // The trail byte 0x5C of a double-byte character is no separator.
        {"dir\\\x95\x5C.TXT", 1, {"", "dir\\", "\x95\x5C", ".TXT"}},
        {"dir\\\x95\x5C.TXT", 0, {"", "dir\\\x95\x5C", "", ".TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char *drive, *directory, *name, *extension;
        // A failed split must end the test here, because the lines below build strings from the
        // pieces and a null pointer cannot be used for that.
        ASSERT_EQ(veda1::split_path(c.path, c.double_byte, &drive, &directory, &name, &extension),
                  0);
        EXPECT_EQ((Pieces{drive, directory, name, extension}), c.expected);
        // Every piece is an allocation of its own that the caller must release. A piece the path
        // lacks is an empty string, not null, and is released in the same way.
        for (char* piece : {drive, directory, name, extension}) platform::release(piece);
    }
    EXPECT_TRUE(trace_records().empty());
}

// A null output pointer means the piece is not wanted. The single allocation shows that no copy is
// made for the other three.
TEST_F(SearchRoutines, SplitPathGivesOnlyTheAskedPieces) {
    char* name = nullptr;
    ASSERT_EQ(veda1::split_path("C:\\W\\A.TXT", 1, nullptr, nullptr, &name, nullptr), 0);
    EXPECT_STREQ(name, "A");
    platform::release(name);
    EXPECT_EQ(allocations(), 1);
}

TEST_F(SearchRoutines, SplitPathAllocationFailureLeavesNothing) {
    // Pieces are made in the order drive, extension, name, directory.
    for (int fail_at = 1; fail_at <= 4; ++fail_at) {
        SCOPED_TRACE(fail_at);
        SetUp();
        fail_allocation(fail_at);
        char *drive, *directory, *name, *extension;
        // Pieces made before the failure are not handed out either: with fail_at 3 the drive and
        // the extension already exist when the name fails, yet all four pointers come back null.
        EXPECT_EQ(veda1::split_path("C:\\W\\A.TXT", 1, &drive, &directory, &name, &extension), -2);
        EXPECT_EQ(drive, nullptr);
        EXPECT_EQ(directory, nullptr);
        EXPECT_EQ(name, nullptr);
        EXPECT_EQ(extension, nullptr);
        // The second number of the record tells which piece failed, counted in the order in which
        // they are made.
        EXPECT_EQ(trace_records(), (Records{{"A0004:0031", fail_at}}));
    }
}

TEST_F(SearchRoutines, JoinStrings) {
    char* joined = nullptr;
    ASSERT_EQ(veda1::join_strings("A*", ".TXT", &joined), 0);
    EXPECT_STREQ(joined, "A*.TXT");
    platform::release(joined);
    // Null inputs count as empty, and the result is still an allocated string that has to be
    // released.
    ASSERT_EQ(veda1::join_strings(nullptr, nullptr, &joined), 0);
    EXPECT_STREQ(joined, "");
    platform::release(joined);
    // Without a place for the result the call succeeds and delivers nothing.
    EXPECT_EQ(veda1::join_strings("A", "B", nullptr), 0);

    fail_allocation(1);
    EXPECT_EQ(veda1::join_strings("A", "B", &joined), -2);
    // The variable still held the address released above, so the failing call must overwrite it
    // with null; otherwise the caller would be left with a dangling pointer.
    EXPECT_EQ(joined, nullptr);
    EXPECT_EQ(trace_records(), (Records{{"A0004:0032", 1}}));
}

// ---------------------------------------------------------------- name list

// The names as the list gives them back, each taken once, after adding them in this order.
std::vector<std::string> taken_in_order(const std::vector<std::string>& names) {
    veda1::NameList list;
    for (const std::string& name : names) list.add(name);
    // Comes after the last add and before the first take_next, since the order is made over the
    // names present.
    list.start_name_order();
    std::vector<std::string> taken;
    while (const char* name = list.take_next()) taken.emplace_back(name);
    // Asking again after the end still gives null; it does not begin a second pass.
    EXPECT_EQ(list.take_next(), nullptr);
    return taken;
}

// Compares the list with a plain std::sort over name_order_less. Matching it element by element
// needs an order that separates any two different names; otherwise their sequence would depend on
// how they were added.
TEST_F(SearchRoutines, ANameListGivesItsNamesBackInNameOrder) {
    // A fixed seed makes a failing set come up again on the next run.
    std::mt19937 random(25);
    // Pieces that the order treats apart: case, digit runs with and without zeros, dots,
    // double-byte characters whose trail byte looks like a letter or '\', a one-byte kana.
    const std::vector<std::string> pieces = {
        "a", "A", "b", "0",        "00",       "1",        "9",    "10", "x",  "X",
        ".", "_", "-", "\x83\x41", "\x83\x5F", "\x95\x5C", "\xB1", "zz", "007"};
    // Makes count names of the prefix plus one to most random pieces. Repeats are part of the
    // test: with at most 2 of 19 pieces there are 19 + 361 = 380 choices, so the 2000 names made
    // that way must contain duplicates, and the list has to give back every copy.
    auto made = [&](const std::string& prefix, std::size_t count, std::size_t most) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < count; ++i) {
            std::string name = prefix;
            for (std::size_t n = 1 + random() % most; n > 0; --n)
                name += pieces[random() % pieces.size()];
            names.push_back(name);
        }
        return names;
    };
    std::vector<std::string> long_names;  // enough to fill several blocks
    // 240 equal bytes and then a number: the names take more than 288,000 bytes together and
    // differ only at their ends.
    for (int i = 0; i < 1200; ++i) long_names.push_back(std::string(240, 'n') + std::to_string(i));
    // The first set checks that an empty list can be put in order and ends at once.
    const std::vector<std::vector<std::string>> sets = {
        {},
        {"only"},
        made("", 3000, 6),
        made("photo_", 3000, 4),  // a shared start: the keys begin after it
        made("IMG_0", 2000, 2),   // the shared start ends inside a run of digits
        {"a", "A", "a0", "a00", "a000", "A0", "a1", "a01", "ab"},  // keys that end early
        {"x\x83", "X\x83\x41", "x\x83\x41", "X\x83", "x"},  // a name ends in a lone lead byte
        long_names,
    };
    for (std::size_t i = 0; i < sets.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<std::string> names = sets[i];
        std::vector<std::string> expected = names;
        std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
            return veda1::name_order_less(a, b);
        });
        // The same names are added in three different orders, and the result may not depend on it.
        for (int round = 0; round < 3; ++round) {
            std::shuffle(names.begin(), names.end(), random);
            EXPECT_EQ(taken_in_order(names), expected);
        }
    }
}

TEST_F(SearchRoutines, CharacterLookup) {
    const char text[] = "\x95\x5C\\x\\";  // a double-byte character with trail 0x5C, then \x\.
    // Offsets 0 and 1 are the double-byte character, 2 and 4 the real backslashes. With
    // double-byte reading on, the search steps over offset 1; with it off, the trail byte there is
    // the first hit.
    EXPECT_EQ(veda1::find_char(text, '\\', 1), text + 2);
    EXPECT_EQ(veda1::find_char(text, '\\', 0), text + 1);
    EXPECT_EQ(veda1::find_last_char(text, '\\', 1), text + 4);
    // A value above 0xFF is looked for as a lead byte followed by its trail byte.
    EXPECT_EQ(veda1::find_char(text, 0x955C, 1), text);
    // Read in units, a lead byte followed by a double-byte character hides the pair.
    const char pair[] = "\x95\x95\x5C";
    // The first two bytes form one unit and 0x5C is left alone, so the pair at offset 1 does not
    // start on a character boundary. Byte by byte it is found.
    EXPECT_EQ(veda1::find_char(pair, 0x955C, 1), nullptr);
    EXPECT_EQ(veda1::find_char(pair, 0x955C, 0), pair + 1);
    EXPECT_EQ(veda1::find_char(text, 'y', 1), nullptr);
    EXPECT_EQ(veda1::find_last_char("", '.', 1), nullptr);
    EXPECT_EQ(veda1::last_byte("AB"), 'B');
    EXPECT_EQ(veda1::last_byte(""), 0);
    EXPECT_EQ(veda1::fold_upper('a'), 'A');
    EXPECT_EQ(veda1::fold_upper('z'), 'Z');
    // '`' and '{' are the neighbours of 'a' and 'z' and must stay as they are, as must bytes above
    // ASCII.
    EXPECT_EQ(veda1::fold_upper('`'), '`');
    EXPECT_EQ(veda1::fold_upper('{'), '{');
    EXPECT_EQ(veda1::fold_upper(0xE0), 0xE0);
}

// ------------------------------------------------------- directory search

class DirectorySearch : public SearchRoutines {
protected:
    // May run again within a test: the directory stays the same, the files are written anew, and
    // create_directory accepts a directory that already exists.
    void SetUp() override {
        SearchRoutines::SetUp();
        for (const char* name :
             {"README", "README.TXT", "AB.TXT", "ABC.TXT", "ABCD.TXT", ".hidden"})
            dir.file(name, "x");
        // One plain and one hidden directory; a leading dot is what makes an entry hidden here.
        std::filesystem::create_directory(dir.path() + "/sub");
        std::filesystem::create_directory(dir.path() + "/.hd");
    }

    veda1::SearchState make_state(const std::string& file_pattern) {
        veda1::SearchState state;
        veda1::search_init(state);
        EXPECT_TRUE(veda1::search_set_pattern(state, (dir.path() + "/" + file_pattern).c_str()));
        // R, H, S and A without the directory bit 0x10: every kind of file, no directories. Tests
        // that need another mask set it afterwards.
        state.attr_mask = 0x27;
        return state;
    }

    // Every name that the given search step delivers, sorted, and the code that ended it.
    template <typename Step>
    std::pair<std::vector<std::string>, int> collect(veda1::SearchState& state, Step step) {
        // Names are copied because each step overwrites state.current. The loop has to stop at the
        // first nonzero code, since a further step would start the search over.
        std::vector<std::string> names;
        int code;
        while ((code = step(state)) == 0) names.emplace_back(state.current.name);
        // Directory order is not fixed. Sorting goes by byte value, so expected lists put dots
        // first, then capitals, then small letters.
        std::sort(names.begin(), names.end());
        return {names, code};
    }

    tav_test::TempDir dir;
};

using Names = std::vector<std::string>;

TEST_F(DirectorySearch, MaskDecidesWhichEntriesAreDelivered) {
    struct Case {
        uint16_t mask;
        Names expected;
    };
    // Bits in the mask add entries to the ordinary files: 0x10 brings in "sub", "." and "..", but
    // ".hd" needs the hidden bit as well and first appears with 0x3F. The two dot entries do not
    // count as hidden.
    const Case cases[] = {
        {0x27, {".hidden", "AB.TXT", "ABC.TXT", "ABCD.TXT", "README", "README.TXT"}},
        {0x00, {"AB.TXT", "ABC.TXT", "ABCD.TXT", "README", "README.TXT"}},
        {0x10, {".", "..", "AB.TXT", "ABC.TXT", "ABCD.TXT", "README", "README.TXT", "sub"}},
        {0x3F,
         {".", "..", ".hd", ".hidden", "AB.TXT", "ABC.TXT", "ABCD.TXT", "README", "README.TXT",
          "sub"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        veda1::SearchState state = make_state("*.*");
        state.attr_mask = c.mask;
        EXPECT_EQ(collect(state, veda1::search_next_dos), std::make_pair(c.expected, 1));
        EXPECT_EQ(state.phase, veda1::kPhaseEnded);
        veda1::search_destroy(state);
    }
}

TEST_F(DirectorySearch, MatFilterSkipsRejectedEntries) {
    using namespace veda1;
    struct Case {
        MatFilter filter;
        Names expected;
    };
    // make_state leaves the mask at 0x27, without the directory bit, yet directories are
    // delivered: this way of searching goes by the filter alone. An all-zero filter wants no type
    // and ends with code 1 like any exhausted search.
    const Case cases[] = {
        {{kTypeD, 0, kAttrN, 0, 0, MAT_KK, 0}, {".", "..", "sub"}},
        {{kTypeD, 0, kAttrH, 0, 0, MAT_KK, 0}, {".hd"}},
        {{kTypeF, kAttrH, 0, 0, MAT_KK, 0, 0}, {".hidden"}},
        {{0, 0, 0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.size());
        SearchState state = make_state("*.*");
        state.use_mat = 1;
        state.filter = c.filter;
        EXPECT_EQ(collect(state, search_next_mat), std::make_pair(c.expected, 1));
        search_destroy(state);
    }
}

TEST_F(DirectorySearch, EndedSearchStartsOver) {
    veda1::SearchState state = make_state("README");
    ASSERT_EQ(veda1::search_next_dos(state), 0);
    EXPECT_STREQ(state.current.name, "README");
    ASSERT_EQ(veda1::search_next_dos(state), 1);
    EXPECT_STREQ(state.current.name, "README");  // unchanged by the end
    // The call after the end opens the same pattern again instead of repeating the end code.
    ASSERT_EQ(veda1::search_next_dos(state), 0);
    EXPECT_STREQ(state.current.name, "README");
    // The search is in progress at this point; the reset closes it and returns to idle rather than
    // to ended.
    veda1::search_reset(state);
    EXPECT_EQ(state.phase, veda1::kPhaseIdle);
}

TEST_F(DirectorySearch, MissingDirectoryFailsTheSearch) {
    veda1::SearchState state = make_state("nope/*.*");
    // Code 2 tells a directory that cannot be found from code 1, the normal end.
    EXPECT_EQ(veda1::search_next_dos(state), 2);
    EXPECT_EQ(state.phase, veda1::kPhaseEnded);
}

TEST_F(DirectorySearch, DosAndStrictExpansion) {
    struct Case {
        const char* pattern;
        uint8_t strict;
        Names expected;
    };
    // In DOS expansion "*.*" also takes names without a dot and '?' may stand for nothing at the
    // end of a name, so "AB?.TXT" finds AB.TXT. Strict mode runs strict_match over those
    // candidates and drops such names. It ignores case, as "a*c.txt" shows.
    const Case cases[] = {
        {"*.*", 0, {"AB.TXT", "ABC.TXT", "ABCD.TXT", "README", "README.TXT"}},
        {"*.*", 1, {"AB.TXT", "ABC.TXT", "ABCD.TXT", "README.TXT"}},
        {"*", 0, {"README"}},
        {"*", 1, {"README"}},  // strict only narrows what the directory search offers
        {"AB?.TXT", 0, {"AB.TXT", "ABC.TXT"}},
        {"AB?.TXT", 1, {"ABC.TXT"}},
        {"a*c.txt", 1, {"ABC.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + (c.strict ? " strict" : " dos"));
        veda1::SearchState state = make_state(c.pattern);
        state.attr_mask = 0x00;
        state.strict = c.strict;
        EXPECT_EQ(collect(state, veda1::next_matching_file), std::make_pair(c.expected, 1));
        veda1::search_destroy(state);
    }
    EXPECT_TRUE(trace_records().empty());
}

TEST_F(DirectorySearch, EntryWithoutFilePartYieldsNothing) {
    veda1::SearchState state = make_state("");
    // strict_match answers an empty pattern with -1 and a record. Strict mode is on here to show
    // that neither comes out of an entry that has no file part.
    state.strict = 1;
    EXPECT_GT(veda1::next_matching_file(state), 0);
    EXPECT_TRUE(trace_records().empty());
}

TEST_F(DirectorySearch, MissingDirectoryEndsTheEntry) {
    veda1::SearchState state = make_state("nope/*.*");
    // The search's code is passed on unchanged. A positive code ends this entry without being an
    // error, so nothing is traced.
    EXPECT_EQ(veda1::next_matching_file(state), 2);
    EXPECT_TRUE(trace_records().empty());
}

TEST_F(DirectorySearch, EntryThatNamesNoPlaceFails) {
    for (const char* pattern : {"Q:x*", "Q:\\x*"}) {
        SCOPED_TRACE(pattern);
        SetUp();
        veda1::SearchState state;
        veda1::search_init(state);
        ASSERT_TRUE(veda1::search_set_pattern(state, pattern));
        EXPECT_EQ(veda1::next_matching_file(state), -1);
        EXPECT_EQ(trace_records(), (Records{{"A0004:0027", 2}}));
        // Idle, not ended: the entry is turned down before a directory search begins.
        EXPECT_EQ(state.phase, veda1::kPhaseIdle);
    }
}

TEST_F(DirectorySearch, TooLongEntryIsRefusedNotCut) {
    veda1::SearchState state = make_state("README");
    // Exactly kMaxPath characters still fit; one more is refused.
    const std::string fits(platform::kMaxPath, 'a');
    EXPECT_TRUE(veda1::search_set_pattern(state, fits.c_str()));
    EXPECT_EQ(std::string(state.pattern), fits);

    veda1::SearchState refused = make_state("README");
    const std::string too_long(platform::kMaxPath + 1, 'a');
    EXPECT_FALSE(veda1::search_set_pattern(refused, too_long.c_str()));
    EXPECT_EQ(refused.pattern_refused, 1);
    EXPECT_EQ(std::string(refused.pattern), dir.path() + "/README");  // nothing copied
    // The pattern kept from before would find README, but the refusal is remembered and fails the
    // entry, so a caller that ignores the false result does not search for the wrong thing.
    EXPECT_EQ(veda1::next_matching_file(refused), -1);
    EXPECT_EQ(trace_records(), (Records{{"A0004:0027", 2}}));
}

// The five allocations are made on each call, also when a search is already under way, so fail_at
// counts from the second call. The pristine copy is a join too, which is why cases 4 and 5 share
// their first record and differ in the second number of the last.
TEST_F(DirectorySearch, AllocationFailuresCloseTheSearch) {
    struct Case {
        int fail_at;
        int result;
        Records expected;
    };
    // Working buffer, extension, name, joined pattern, pristine copy.
    const Case cases[] = {
        {1, -2, {{"A0004:0027", 1}}},
        {2, -1, {{"A0004:0031", 2}, {"A0004:0027", 3}}},
        {3, -1, {{"A0004:0031", 3}, {"A0004:0027", 3}}},
        {4, -1, {{"A0004:0032", 1}, {"A0004:0027", 4}}},
        {5, -1, {{"A0004:0032", 1}, {"A0004:0027", 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail_at);
        veda1::SearchState state = make_state("*.TXT");
        // A search in progress must be closed by the failure.
        ASSERT_EQ(veda1::next_matching_file(state), 0);
        // Empties the trace and the fault state but leaves the local state object with its open
        // search.
        SetUp();
        fail_allocation(c.fail_at);
        EXPECT_EQ(veda1::next_matching_file(state), c.result);
        EXPECT_EQ(trace_records(), c.expected);
        EXPECT_EQ(state.phase, veda1::kPhaseIdle);
    }
}

TEST_F(DirectorySearch, StrictMatchFailureFailsTheEntry) {
    // Allocations of one call up to the first candidate, counted in DOS mode.
    veda1::SearchState counting = make_state("A*B*.TXT");
    ASSERT_EQ(veda1::next_matching_file(counting), 0);
    // The next allocation after this many is the first one inside strict_match. That holds as long
    // as both modes allocate alike up to the first candidate and building the state costs no
    // allocation, since the arming below comes after make_state.
    const long before_match = allocations();
    veda1::search_destroy(counting);

    SetUp();
    veda1::SearchState state = make_state("A*B*.TXT");
    state.strict = 1;
    fail_allocation(before_match + 1);
    EXPECT_EQ(veda1::next_matching_file(state), -1);
    // The first four records are the chain strict_match leaves when its first allocation fails;
    // next_matching_file adds the last one.
    EXPECT_EQ(trace_records(), (Records{{"A0003:0294", 3},
                                        {"A0003:0296", 2},
                                        {"A0003:0298", 2},
                                        {"A0003:0300", 2},
                                        {"A0004:0027", 7}}));
    EXPECT_EQ(state.phase, veda1::kPhaseIdle);
}

}  // namespace
