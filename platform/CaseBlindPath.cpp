/*
 * Resolves a relative path under a base folder one part at a time, matching each part against the
 * names present in the folder reached so far. splitParts turns the text into parts and refuses a
 * leading separator or any "..". resolve then walks the parts with findEntry, which tries the
 * exact spelling before it lists the folder. The two public entry points differ only in whether
 * the last part may be missing.
 */
#include "CaseBlindPath.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace platform {
namespace {

// Splits on both separators and drops empty and "." parts, so "Data\.\Maps//X.ini" gives [Data,
// Maps, X.ini]. An empty text gives no parts, which resolve turns into `base` itself.
std::optional<std::vector<std::string>> splitParts(std::string_view relative) {
    std::vector<std::string> parts;
    if (!relative.empty() && (relative.front() == '/' || relative.front() == '\\')) {
        return std::nullopt;
    }
    std::string cur;
    // Ends the current part. It returns false on "..", which makes the whole split fail rather
    // than skip that part.
    auto flush = [&]() -> bool {
        if (cur == "..") return false;
        if (!cur.empty() && cur != ".") parts.push_back(cur);
        cur.clear();
        return true;
    };
    for (char c : relative) {
        if (c == '/' || c == '\\') {
            if (!flush()) return std::nullopt;
        } else {
            cur.push_back(c);
        }
    }
    // The text after the last separator is a part too, and may itself be "..".
    if (!flush()) return std::nullopt;
    return parts;
}

std::optional<std::filesystem::path> findEntry(const std::filesystem::path& folder,
                                               const std::string& name) {
    std::error_code ec;
    // The exact spelling is checked first, so a folder holding both "a.ini" and "A.INI" gives the
    // one asked for. Only then is the folder listed, and the first case-blind match in listing
    // order is taken.
    if (std::filesystem::exists(folder / name, ec)) return folder / name;
    // With `ec`, a folder that cannot be listed, or a file reached as if it were a folder, yields
    // no entries, so the lookup ends in nullopt instead of throwing.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (equalsNoCase(e.path().filename().string(), name)) return e.path();
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> resolve(const std::filesystem::path& base,
                                             std::string_view relative, bool allowNewLast) {
    auto parts = splitParts(relative);
    if (!parts) return std::nullopt;
    std::filesystem::path cur = base;
    for (size_t i = 0; i < parts->size(); ++i) {
        auto found = findEntry(cur, (*parts)[i]);
        if (!found) {
            // For writing, only the last part may be missing, and it is appended with the caller's
            // spelling; a missing folder earlier in the path still fails.
            if (allowNewLast && i + 1 == parts->size()) return cur / (*parts)[i];
            return std::nullopt;
        }
        cur = *found;
    }
    return cur;
}

}  // namespace

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

int compareNoCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(asciiLower(a[i]));
        const auto y = static_cast<unsigned char>(asciiLower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = asciiLower(c);
    return out;
}

std::string asciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::optional<std::filesystem::path> resolveCaseBlind(const std::filesystem::path& base,
                                                      std::string_view relative) {
    return resolve(base, relative, false);
}

std::optional<std::filesystem::path> resolveCaseBlindForWrite(const std::filesystem::path& base,
                                                              std::string_view relative) {
    return resolve(base, relative, true);
}

}  // namespace platform
