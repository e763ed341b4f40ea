/*
 * Implements the helpers declared in Util.h: wildcard matching over a table, path cutting and
 * splitting, the point-in-rectangle test, 16.16 multiplication, small vector arithmetic and the
 * text-to-number readers. The readers build on one another: skipBlanksAndSign strips blanks and
 * one sign, util_ParseWide adds up digits and saturates at INT64_MAX, util_ParseInt narrows that
 * through util_Saturate, and util_ParseReal hands the rest to std::from_chars. util_RealToFixed
 * scales by 65536 and clamps through util_Truncate. No function keeps state between calls.
 */
#include "qarnedit/engine/Util.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "platform/CaseBlindPath.h"

namespace qarnedit {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool charMatches(char name, char pattern) {
    switch (pattern) {
        case '?':
            return true;
        case '#':
            return isDigit(name);
        case '@':
            return isLetter(name);
        default:
            return platform::asciiLower(name) == platform::asciiLower(pattern);
    }
}

}  // namespace

int util_WildcardMatch(std::string_view name, std::string_view pattern) {
    // Table of "name from i matches pattern from j", filled from the ends, so patterns full of
    // stars cost name x pattern steps instead of trying every split again and again.
    const size_t n = name.size(), m = pattern.size();
    // anyFrom has one more row than match, so any(i + 1, j) can be read when i == n; that row
    // stays 0, since no split lies past the end of the name.
    std::vector<char> match((n + 1) * (m + 1), 0), anyFrom((n + 2) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> char& { return match[i * (m + 1) + j]; };
    // anyFrom(i, j): some split point k >= i has name from k matching pattern from j.
    auto any = [&](size_t i, size_t j) -> char& { return anyFrom[i * (m + 1) + j]; };
    // Both loops run down from the ends, so at(i + 1, j + 1), any(i + 1, j) and the column j + 1
    // are filled before any cell reads them.
    for (size_t j = m + 1; j-- > 0;) {
        for (size_t i = n + 1; i-- > 0;) {
            char r;
            if (j == m) {
                r = i == n;
            } else if (pattern[j] == '*') {
                // '*' takes zero or more characters, so a match may start at any split k >= i; for
                // name "ab" and pattern "*b", at(1, 1) holds, so any(0, 1) and then at(0, 0) are
                // 1.
                r = any(i, j + 1);
            } else if (pattern[j] == '+') {
                // '+' needs at least one character, so the split search starts at i + 1.
                r = i < n && any(i + 1, j + 1);
            } else {
                r = i < n && charMatches(name[i], pattern[j]) && at(i + 1, j + 1);
            }
            at(i, j) = r;
            any(i, j) = r || any(i + 1, j);
        }
    }
    return at(0, 0) ? 1 : 0;
}

void util_TrimPathToDir(std::string& path) {
    // Only a backslash counts here, not '/'; "C:\a\b.txt" becomes "C:\a".
    size_t slash = path.rfind('\\');
    path.resize(slash == std::string::npos ? 0 : slash);
}

void util_SetExtension(std::string& name, std::string_view extension) {
    // The first dot is used, so "a.b.c" with extension "x" becomes "a.x".
    size_t dot = name.find('.');
    if (dot == std::string::npos) {
        name += '.';
    } else {
        name.resize(dot + 1);
    }
    name += extension;
}

std::string util_PathParts(std::string_view path, int mask) {
    std::string_view drive;
    if (path.size() >= 2 && path[1] == ':') {
        drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    size_t lastSep = std::string_view::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        if (isSeparator(path[i])) lastSep = i;
    }
    std::string_view folder = lastSep == std::string_view::npos ? "" : path.substr(0, lastSep + 1);
    std::string_view file = path.substr(folder.size());
    // The dot is searched for only in the file part, so a dot in a folder name is ignored;
    // "C:\dir\a.b.tga" gives drive "C:", folder "\dir\" (with its trailing separator), name "a.b"
    // and extension ".tga", the dot included.
    size_t dot = file.rfind('.');
    std::string_view base = dot == std::string_view::npos ? file : file.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? "" : file.substr(dot);
    std::string out;
    if (mask & kPathDrive) out += drive;
    if (mask & kPathFolder) out += folder;
    if (mask & kPathName) out += base;
    if (mask & kPathExtension) out += ext;
    return out;
}

int util_PointInRect(int32_t px, int32_t py, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

int32_t fixed_Mul(int32_t a, int32_t b) {
    // The product is formed in 64 bits: 1.0 * 1.0 is 0x10000 * 0x10000 = 2^32, and the shift by 16
    // brings it back to 0x10000.
    int64_t product = static_cast<int64_t>(a) * b;
    return static_cast<int32_t>(product >> 16);
}

void vec3_Set(Vec3& v, float x, float y, float z) { v = Vec3{x, y, z}; }
void vec3_Add(const Vec3& a, const Vec3& b, Vec3& out) { out = {a.x + b.x, a.y + b.y, a.z + b.z}; }
void vec3_Sub(const Vec3& a, const Vec3& b, Vec3& out) { out = {a.x - b.x, a.y - b.y, a.z - b.z}; }

void util_FillBytes(void* dest, size_t count, uint8_t value) { std::memset(dest, value, count); }

int32_t util_Saturate(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

std::string util_UnfitNumber(std::string_view key, std::string_view token, int bits, int64_t lowest,
                             int64_t highest, std::string_view outcome) {
    return std::string(key) + " " + util_QuoteToken(token) + " does not fit its field (" +
           std::to_string(bits) + " bits: " + std::to_string(lowest) + " to " +
           std::to_string(highest) + "); " + std::string(outcome);
}

std::string util_QuoteToken(std::string_view token) {
    constexpr size_t kShown = 20;
    // A token of up to 32 characters is returned whole; one of 33 becomes its first 20 characters,
    // then "… (33 characters)".
    if (token.size() <= kShown + 12) return std::string(token);
    return std::string(token.substr(0, kShown)) + "… (" + std::to_string(token.size()) +
           " characters)";
}

namespace {

std::string_view skipBlanksAndSign(std::string_view text, bool& negative) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    return text.substr(i);
}

}  // namespace

int64_t util_ParseWide(std::string_view text) {
    bool negative;
    text = skipBlanksAndSign(text, negative);
    int64_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) break;
        const int digit = c - '0';
        // The check comes before the multiplication, so the sum never overflows;
        // "99999999999999999999" gives INT64_MAX, and with a '-' it gives -INT64_MAX, not
        // INT64_MIN.
        if (value > (INT64_MAX - digit) / 10) {
            value = INT64_MAX;
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

int32_t util_ParseInt(std::string_view text) { return util_Saturate(util_ParseWide(text)); }

double util_ParseReal(std::string_view text) {
    bool negative;
    text = skipBlanksAndSign(text, negative);
    // A second sign, as in "--5" or "+-1", gives 0; std::from_chars would take a leading '-'
    // itself, so this check lets only one sign through.
    if (text.empty() || text[0] == '-' || text[0] == '+') return 0.0;
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the sign of the direction is all that matters
        // once the value is saturated into 16.16.
        bool tiny = false;
        // Only the matched text up to end is scanned; "1e-999" gives 0.0, and "1e999" gives
        // infinity, which util_RealToFixed then saturates to INT32_MAX.
        for (const char* p = text.data(); p + 1 < end; ++p) {
            if ((*p == 'e' || *p == 'E') && p[1] == '-') tiny = true;
        }
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

int32_t util_Truncate(double value) {
    if (std::isnan(value)) return 0;
    // The bounds are compared before the cast, because converting a double outside the int32 range
    // is undefined behaviour; 2147483647.5 gives INT32_MAX.
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// 1.5 becomes 98304 (0x18000); -0.5 becomes -32768.
int32_t util_RealToFixed(double value) { return util_Truncate(value * 65536.0); }

}  // namespace qarnedit
