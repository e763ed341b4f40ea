/*
 * Converts a colour packed as 0x00BBGGRR between its packed value, its decimal red, green and blue
 * text and its six-digit hexadecimal text, and snaps colours to steps of 51. HexText goes through
 * the decimal form: it packs with ColorToRGBText and reads that text back with RGBTextToHex. The
 * anonymous helpers read digits, cut text at a separator and read numbers, and they give -1 or 0
 * for what they cannot read instead of failing.
 */
#include "tintora/Colour.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tintora {

namespace {

// Returns -1 to mark a non-digit, which IsHexText tests and HexDigitValue turns into 0.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    // An empty separator is found at every position and the loop would never end, so the whole
    // text is one part.
    if (separator.empty()) return {text};
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(separator, at);
        // When no separator is left, the part runs to the end of the text; "1,,3" gives "1", ""
        // and "3".
        parts.push_back(text.substr(at, next == std::string_view::npos ? next : next - at));
        if (next == std::string_view::npos) return parts;
        at = next + separator.size();
    }
}

int numberOf(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    int value = 0;
    // Reads the leading digits and leaves value at 0 when there are none, so " 7x" gives 7 and "x"
    // gives 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

std::string ColorToRGBText(Colour colour, std::string_view separator) {
    // Peels the channels off by division: 0x00D57B3A is 13990714, so blue is 213, green is
    // (13990714 - 13959168) / 256 = 123, and red is 58.
    const Colour blue = colour / 65536;
    const Colour green = (colour - blue * 65536) / 256;
    const Colour red = colour - blue * 65536 - green * 256;
    std::string text = std::to_string(red);
    text.append(separator).append(std::to_string(green));
    text.append(separator).append(std::to_string(blue));
    return text;
}

std::string RGBTextToHex(std::string_view text, std::string_view separator) {
    const std::vector<std::string_view> parts = split(text, separator);
    std::string hex;
    for (std::size_t i = 0; i < 3; ++i) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02X", i < parts.size() ? numberOf(parts[i]) : 0);
        hex += digits;
    }
    return hex;
}

std::string HexDigitValue(char c) { return std::to_string(std::max(digitValue(c), 0)); }

std::string HexToRGBText(std::string_view digits, std::string_view separator) {
    const auto at = [&](std::size_t i) { return i < digits.size() ? digits[i] : ' '; };
    const auto channel = [&](std::size_t first) {
        return std::to_string(16 * std::stoi(HexDigitValue(at(first))) +
                              std::stoi(HexDigitValue(at(first + 1))));
    };
    std::string text = channel(0);
    text.append(separator).append(channel(2));
    text.append(separator).append(channel(4));
    return text;
}

// Divides into steps of 51, rounds to the nearest step, halves away from zero, and multiplies
// back: 130 / 51 is about 2.55, which rounds to 3, so 153; 127 / 51 is about 2.49, so 102.
int SnapToWebSafe(int channel) { return static_cast<int>(std::lround(channel / 51.0)) * 51; }

Colour WebSafeColor(Colour colour) {
    return rgbColour(SnapToWebSafe(colour & 0xFF), SnapToWebSafe(colour >> 8 & 0xFF),
                     SnapToWebSafe(colour >> 16 & 0xFF));
}

std::string HexText(Colour colour) {
    std::string text = "#";
    return text.append(RGBTextToHex(ColorToRGBText(colour, ","), ","));
}

bool IsHexText(std::string_view text) {
    if (text.size() != 7 || text.front() != '#') return false;
    for (char c : text.substr(1))
        if (digitValue(c) < 0) return false;
    return true;
}

}  // namespace tintora
