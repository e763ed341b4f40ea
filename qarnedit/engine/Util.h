#pragma once
// Small helpers the engine modules share: names, paths, fixed-point and vector arithmetic.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qarnedit {

// A little-endian 32-bit word, as the game's files store them.
inline uint32_t util_ReadU32(const std::byte* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Matches a name against the editor's wildcard patterns: '*' any run, '+' one or more, '?' any
// one character, '#' a digit, '@' a letter; other characters compare without regard to case.
int util_WildcardMatch(std::string_view name, std::string_view pattern);
// Cuts the path at its last backslash, the backslash included; no backslash leaves it empty.
void util_TrimPathToDir(std::string& path);
// Replaces everything after the first '.' by the extension, or appends '.' and the extension.
void util_SetExtension(std::string& name, std::string_view extension);

enum PathPart : int { kPathDrive = 1, kPathFolder = 2, kPathName = 4, kPathExtension = 8 };
// Splits the path into drive, folder, name and extension ("\" and "/" both separate) and joins
// the parts whose mask bits are set.
std::string util_PathParts(std::string_view path, int mask);

// 1 when the point lies in the rectangle of the two corners, in whichever order they come; the
// edges belong to it.
int util_PointInRect(int32_t px, int32_t py, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Product of two signed 16.16 values, as 16.16.
int32_t fixed_Mul(int32_t a, int32_t b);

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
void vec3_Set(Vec3& v, float x, float y, float z);
void vec3_Add(const Vec3& a, const Vec3& b, Vec3& out);
void vec3_Sub(const Vec3& a, const Vec3& b, Vec3& out);

void util_FillBytes(void* dest, size_t count, uint8_t value);
inline void util_ClearBytes(void* dest, size_t count) { util_FillBytes(dest, count, 0); }

// Whole numbers as the editor reads them from text: leading blanks and a sign allowed, reading
// stops at the first non-digit, no digits give 0; values beyond 32 bits saturate. The same in
// every locale.
int32_t util_ParseInt(std::string_view text);
// Decimal fractions ("1.5", "-.25", "3e2"), independent of the locale; no number gives 0.
double util_ParseReal(std::string_view text);
// A real truncated toward zero and saturated to 32 bits; NaN gives 0.
int32_t util_Truncate(double value);
// A real turned into 16.16 fixed point, truncated toward zero and saturated to 32 bits.
int32_t util_RealToFixed(double value);
// Saturates a wide intermediate to the 32-bit range.
int32_t util_Saturate(int64_t value);
// A whole number from a file's text: sign and digits (what follows them is not read), saturated
// to 64 bits, so a number past any field's bits stays past them.
int64_t util_ParseWide(std::string_view text);
// How a reader says a number `token` of its line's `key` that its field (of `bits` bits, holding
// `lowest` to `highest`) does not hold: "key token does not fit its field (...); " and what the
// reader made of it.
std::string util_UnfitNumber(std::string_view key, std::string_view token, int bits, int64_t lowest,
                             int64_t highest, std::string_view outcome = "it is read as 0");
// A value from a file as a report quotes it: a long one (a file may hold millions of digits on a
// line) is cut to its first 20 characters, "…" and its length, so the report stays a line.
std::string util_QuoteToken(std::string_view token);

}  // namespace qarnedit
