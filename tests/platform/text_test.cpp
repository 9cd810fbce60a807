/*
 * Checks the conversions between UTF-8 and CP932 in two forms: the ones that return a bool and
 * fail on bad input, and the shorter ones that return a string whatever they are given.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

TEST(Cp932, RoundTripsJapaneseAndKeepsBackslash) {
    const std::string text = "日本語テキスト ｶﾅ 表示 \\ ~ ASCII";
    std::string cp, back;
    ASSERT_TRUE(platform::utf8_to_cp932(text, cp));
    // Guards against a conversion that merely copies its input, which would pass the round trip
    // too.
    EXPECT_NE(cp, text);
    EXPECT_EQ(cp, platform::cp932(text));
    ASSERT_TRUE(platform::cp932_to_utf8(cp, back));
    EXPECT_EQ(back, text);
    // 表 has 0x5C as its trail byte; a lone 0x5C is the backslash, never the yen sign.
    EXPECT_EQ(platform::cp932("表"), "\x95\x5C");
    EXPECT_EQ(platform::utf8("\x5C"), "\\");
    // The first 0x5C belongs to the lead byte before it and the second is a backslash, so the
    // bytes have to be read from the start.
    EXPECT_EQ(platform::utf8("\x95\x5C\x5C"), "表\\");
    EXPECT_EQ(platform::cp932("ア"), "\x83\x41");
    EXPECT_TRUE(platform::is_lead_byte(0x83));
    EXPECT_FALSE(platform::is_lead_byte(0xB1));  // half-width katakana is one byte
}

TEST(Cp932, InvalidBytesAndUnmappableTexts) {
    std::string out;
    EXPECT_FALSE(platform::cp932_to_utf8("a\x81", out));     // lead byte without trail
    EXPECT_FALSE(platform::cp932_to_utf8("\x85\x40", out));  // unassigned row
    EXPECT_EQ(platform::utf8("a\x81"), "a\xEF\xBF\xBD");
    // The unassigned pair 0x85 0x40 becomes one replacement character, so no stray @ remains,
    // whereas two 0xFD bytes give one each.
    EXPECT_EQ(platform::utf8("a\x85\x40"
                             "b\x95\x5C"),
              "a\xEF\xBF\xBD"
              "b\xE8\xA1\xA8");
    EXPECT_EQ(platform::utf8("\xFD\xFD"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_FALSE(platform::utf8_to_cp932("\xF0\x9F\x98\x80", out));  // emoji
    EXPECT_FALSE(platform::utf8_to_cp932("\xC3", out));              // broken UTF-8
    // Text that cannot be mapped comes back unchanged in UTF-8.
    EXPECT_EQ(platform::cp932("x\xF0\x9F\x98\x80"), "x\xF0\x9F\x98\x80");
}

// The text is 10000 bytes in UTF-8 and 8000 in CP932, with one-byte and two-byte characters mixed.
TEST(Cp932, LongMixedTextConvertsWhole) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += i % 3 == 0 ? "漢字" : "ab";
    std::string cp, back;
    ASSERT_TRUE(platform::utf8_to_cp932(text, cp));
    ASSERT_TRUE(platform::cp932_to_utf8(cp, back));
    EXPECT_EQ(back, text);
    EXPECT_EQ(platform::utf8(cp), text);
}

}  // namespace
