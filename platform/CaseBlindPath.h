#pragma once
// Game files come in any letter case, and paths read from the game's files use "\".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Resolves `relative` below `base`, matching each part of it against the real names on disk
// without regard to ASCII letter case; both "\" and "/" separate parts. An exact match wins
// over a case-blind one. Returns nullopt when some part does not exist, or when the path is
// absolute or has a ".." part (the result never leaves `base`).
std::optional<std::filesystem::path> resolveCaseBlind(const std::filesystem::path& base,
                                                      std::string_view relative);

// Like resolveCaseBlind, but a missing last part is allowed: the result then names the file to
// create in the resolved folder, spelt as given.
std::optional<std::filesystem::path> resolveCaseBlindForWrite(const std::filesystem::path& base,
                                                              std::string_view relative);

// The letters A to Z in lower case; every other byte as it is, whatever the locale.
constexpr char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
// ASCII case-blind equality, as the game and the settings file compare names.
bool equalsNoCase(std::string_view a, std::string_view b);
// ASCII case-blind order, bytes above the letters compared as unsigned: -1, 0 or 1.
int compareNoCase(std::string_view a, std::string_view b);
// ASCII letters in lower (upper) case; other bytes as they are, whatever the locale.
std::string asciiLower(std::string_view s);
std::string asciiUpper(std::string_view s);

}  // namespace platform
