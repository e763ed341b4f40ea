/*
 * Checks the conversion between Windows-1252 and UTF-8 both ways: each single byte gives valid
 * UTF-8 that converts back to the same byte, some bytes give the expected characters, and UTF-8
 * outside the code page or malformed yields no value.
 */
#include <gtest/gtest.h>

#include "platform/Cp1252.h"

using namespace platform;

TEST(Cp1252, EveryByteRoundTrips) {
    // All 256 byte values, including 0 and the range 0x80 to 0x9F.
    for (int b = 0; b < 256; ++b) {
        std::string in(1, static_cast<char>(b));
        const std::string utf8 = cp1252ToUtf8(in);
        ASSERT_TRUE(isValidUtf8(utf8)) << "byte " << b;
        const auto back = utf8ToCp1252(utf8);
        ASSERT_TRUE(back.has_value()) << "byte " << b;
        EXPECT_EQ(*back, in) << "byte " << b;
    }
}

TEST(Cp1252, KnownCharacters) {
    struct Row {
        std::string cp;
        std::string utf8;
    } rows[] = {
        {"\x80", "\u20AC"},
        {"\x9F", "\u0178"},
        {"\xE9", "\u00E9"},
        {"\x99", "\u2122"},
        {"Map \x93one\x94", "Map \u201Cone\u201D"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(cp1252ToUtf8(r.cp), r.utf8);
        EXPECT_EQ(utf8ToCp1252(r.utf8), r.cp);
    }
}

TEST(Cp1252, RefusesWhatItCannotEncode) {
    // Each case must give an empty optional rather than a substituted byte.
    EXPECT_FALSE(utf8ToCp1252("\u65E5\u672C").has_value());  // CJK
    EXPECT_FALSE(utf8ToCp1252("\xC3").has_value());          // truncated sequence
    EXPECT_FALSE(utf8ToCp1252("\xC0\xAF").has_value());      // overlong "/"
}
