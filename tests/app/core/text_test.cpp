/*
 * Checks the fixed-size text type and the functions that terminate, convert, strip and measure it.
 * A text carries its length apart from its bytes, so a terminating zero is asked for and never
 * counted. Several cases therefore fill the spare bytes with 'x' first and then look at which of
 * them changed.
 */
#include "app/core/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using tav::PText;

TEST(TerminateText, FlagOneAppendsZeroAndFlagZeroLeavesTextAlone) {
    PText text("0123456789");
    // Fills the room behind the ten digits with 'x', so a zero at index 10 can only come from the
    // call.
    std::memset(text.chars + 10, 'x', sizeof text.chars - 10);

    char* kept = tav::terminate_text(text, 79, 0);
    EXPECT_EQ(kept, text.chars);
    EXPECT_EQ(text.chars[10], 'x');
    EXPECT_EQ(text.length, 10);

    char* terminated = tav::terminate_text(text, 79, 1);
    EXPECT_EQ(terminated, text.chars);
    EXPECT_EQ(text.chars[10], 0) << "the zero is written over what lay behind the text";
    EXPECT_EQ(text.chars[11], 'x') << "and nothing else";
    EXPECT_EQ(text.length, 10);
}

TEST(TerminateText, FullTextStillGetsItsZero) {
    // The longest content takes indexes 0 to 254, so the zero goes to index 255 and costs no
    // character.
    PText text(std::string(255, 'a'));
    text.chars[255] = 'x';  // the spare byte is not zero beforehand
    EXPECT_EQ(tav::terminate_text(text, 255, 1), text.chars);
    EXPECT_EQ(text.chars[255], 0);
    EXPECT_EQ(text.chars[254], 'a');
}

TEST(TextFromCstring, KeepsBytesAndDropsAllAfterThe255th) {
    EXPECT_EQ(tav::text_from_cstring("\x95\x5c"
                                     "abc")
                  .str(),
              "\x95\x5c"
              "abc");
    std::string long_text(300, 'z');
    PText text = tav::text_from_cstring(long_text.c_str());
    EXPECT_EQ(text.length, 255);
    EXPECT_EQ(text.str(), std::string(255, 'z'));
    EXPECT_EQ(tav::text_from_cstring("").length, 0);
}

TEST(CstringFromText, CopiesBytesAndZeroWithinTheDestination) {
    char wide[300];
    std::memset(wide, 'x', sizeof wide);
    EXPECT_EQ(tav::cstring_from_text(PText("path/a.txt"), wide), 10u);
    EXPECT_STREQ(wide, "path/a.txt");

    // Five bytes hold four characters and the zero; the returned 4 leaves the zero out.
    char narrow[5];
    std::memset(narrow, 'x', sizeof narrow);
    EXPECT_EQ(tav::cstring_from_text(PText("abcdefgh"), narrow), 4u);
    EXPECT_STREQ(narrow, "abcd");
}

// Taking the two occurrences first present out of "aabbab" leaves "ab", which must go as well. An
// empty substring removes nothing.
TEST(RemoveAll, RemovesEveryOccurrenceIncludingOnesMadeByEarlierRemovals) {
    struct Case {
        const char* text;
        const char* substring;
        const char* expected;
    } cases[] = {
        {"aabbab", "ab", ""}, {"a b  c ", " ", "abc"}, {"xyz", "ab", "xyz"},
        {"xyz", "", "xyz"},   {"", "ab", ""},          {"abab-abab", "abab", "-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tav::remove_all(PText(c.text), c.substring).str(), c.expected)
            << c.text << " without " << c.substring;
    }
}

TEST(CharLength, LeadBytesTakeTheirTrailByteUnlessTheTextEnds) {
    // Offsets: 'a' 0, the pair 1 and 2, 'b' 3, the lone lead byte 4.
    const std::string text =
        "a\x95\x5c"
        "b\x81";
    EXPECT_EQ(tav::char_length(text, 0), 1u);
    EXPECT_EQ(tav::char_length(text, 1), 2u);  // 0x95 0x5C is one character
    EXPECT_EQ(tav::char_length(text, 3), 1u);
    EXPECT_EQ(tav::char_length(text, 4), 1u) << "a lead byte at the end stands alone";
    EXPECT_EQ(tav::char_length("\xE0\x40", 0), 2u);
    EXPECT_EQ(tav::char_length("\xA0\x40", 0), 1u) << "half-width katakana is one byte";
}
