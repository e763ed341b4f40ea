#pragma once
// The colour picker's conversions, no Qt. A colour is 0x00BBGGRR, red in the lowest byte, as the
// colour dialog gives it; its decimal form is red, green and blue joined by a separator, its
// hexadecimal form six upper-case digits, red first.

#include <cstdint>
#include <string>
#include <string_view>

namespace tintora {

using Colour = std::uint32_t;

constexpr Colour rgbColour(int red, int green, int blue) {
    return static_cast<Colour>(red) | static_cast<Colour>(green) << 8 |
           static_cast<Colour>(blue) << 16;
}

// "red<sep>green<sep>blue" in decimal.
std::string ColorToRGBText(Colour colour, std::string_view separator);
// The first three numbers of a decimal form as six hexadecimal digits; a missing or unreadable
// number counts as 0.
std::string RGBTextToHex(std::string_view text, std::string_view separator);
// Six hexadecimal digits (either case) as a decimal form; a character that is not a digit, or
// one that is missing, counts as 0.
std::string HexToRGBText(std::string_view digits, std::string_view separator);
// "0" to "15" for a hexadecimal digit of either case, "0" for any other character.
std::string HexDigitValue(char c);
// A channel moved to the nearest of 0, 51, 102, 153, 204 and 255.
int SnapToWebSafe(int channel);
// Every channel of the colour snapped.
Colour WebSafeColor(Colour colour);

// The text the hex box shows for a colour: "#" and six digits.
std::string HexText(Colour colour);
// True for exactly "#" and six hexadecimal digits of either case.
bool IsHexText(std::string_view text);

}  // namespace tintora
