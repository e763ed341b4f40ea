/*
 * Checks colour text conversions in both directions, hex digit values, snapping to web-safe
 * colours and the shape of a valid hex text.
 */
#include <gtest/gtest.h>

#include "tintora/Colour.h"

using namespace tintora;

TEST(Colour, DecimalAndHexadecimalForms) {
    struct Case {
        Colour colour;
        const char* decimal;
        const char* hex;
    };
    // Each row is checked four ways: colour to decimal, decimal to hex, hex back to decimal, and
    // colour to '#'-prefixed hex.
    const Case cases[] = {
        {0x000000, "0,0,0", "000000"},
        {0xFFFFFF, "255,255,255", "FFFFFF"},
        {rgbColour(15, 0, 255), "15,0,255", "0F00FF"},
        {rgbColour(16, 1, 10), "16,1,10", "10010A"},
        {0x0000FF, "255,0,0", "FF0000"},  // red is the lowest byte
        {0x00FF00, "0,255,0", "00FF00"},
        {0xFF0000, "0,0,255", "0000FF"},
        {0x0000FF + 1, "0,1,0", "000100"},  // channel boundaries carry into the next channel
        {0x010000 - 1, "255,255,0", "FFFF00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToRGBText(c.colour, ","), c.decimal) << std::hex << c.colour;
        EXPECT_EQ(RGBTextToHex(c.decimal, ","), c.hex) << c.decimal;
        EXPECT_EQ(HexToRGBText(c.hex, ","), c.decimal) << c.hex;
        EXPECT_EQ(HexText(c.colour), std::string("#") + c.hex);
    }
    EXPECT_EQ(ColorToRGBText(rgbColour(1, 2, 3), ", "), "1, 2, 3") << "any separator";
    EXPECT_EQ(RGBTextToHex("1; 2; 3", "; "), "010203");
    EXPECT_EQ(RGBTextToHex("7", ","), "070000") << "missing numbers count as 0";
    EXPECT_EQ(HexToRGBText("0f00ff", ","), "15,0,255") << "lower case";
    EXPECT_EQ(HexToRGBText("GG0000", ","), "0,0,0") << "no hex digit counts as 0";
    EXPECT_EQ(HexToRGBText("FF", ","), "255,0,0") << "missing digits count as 0";
}

TEST(Colour, HexDigitValues) {
    // The ASCII neighbours of the digit and letter ranges, '/' and ':' around '0'..'9' and '@' and
    // '`' before 'A' and 'a', must all give 0.
    const std::pair<char, const char*> cases[] = {
        {'0', "0"},  {'9', "9"}, {'A', "10"}, {'F', "15"}, {'a', "10"},
        {'f', "15"}, {'G', "0"}, {'g', "0"},  {'#', "0"},  {' ', "0"},
        {'/', "0"},  {':', "0"}, {'@', "0"},  {'`', "0"},  {'\0', "0"},
    };
    for (const auto& [c, want] : cases) EXPECT_EQ(HexDigitValue(c), want) << int(c);
}

TEST(Colour, WebSafeSnapping) {
    // The thresholds lie between the multiples of 51; none is exactly halfway.
    const std::pair<int, int> channels[] = {
        {0, 0},     {25, 0},    {26, 51},   {76, 51},   {77, 102},  {127, 102},
        {128, 153}, {178, 153}, {179, 204}, {229, 204}, {230, 255}, {255, 255},
    };
    for (const auto& [in, want] : channels) EXPECT_EQ(SnapToWebSafe(in), want) << in;
    // Each channel snaps to its nearest multiple of 51: 200 to 204, 30 to 51 and 130 to 153,
    // giving #CC3399.
    EXPECT_EQ(WebSafeColor(rgbColour(200, 30, 130)), rgbColour(204, 51, 153));
    EXPECT_EQ(HexText(WebSafeColor(rgbColour(200, 30, 130))), "#CC3399");
}

TEST(Colour, HexTextIsHashAndSixDigits) {
    // Valid means exactly '#' followed by six hex digits, in either case.
    for (const char* good : {"#FFFFFF", "#0f00ff", "#123abc"}) EXPECT_TRUE(IsHexText(good)) << good;
    for (const char* bad :
         {"", "#", "#FFFFF", "FFFFFFF", "#FFFFFG", "#FFFFFFF", "# FFFFF", "FFFFFF"})
        EXPECT_FALSE(IsHexText(bad)) << bad;
}
