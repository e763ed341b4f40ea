#pragma once
// Helpers shared by the PFF tests: files in a private folder, hex literals, a packed archive.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "questral/archives/ClsPFF.h"

namespace pfftest {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A call's value; a failed call fails the test and gives the type's empty value.
template <typename T>
T valueOf(const platform::Result<T>& result) {
    if (result) return *result;
    ADD_FAILURE() << "error " << result.error().code << ": " << result.error().text;
    return T{};
}

inline Bytes readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    return Bytes(s.begin(), s.end());
}

inline void writeBytes(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// "14 00 00 00 'PFF3' ..." : hex bytes, and quoted ASCII runs, blanks ignored.
inline Bytes hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ' || text[i] == '\n') {
            ++i;
        } else if (text[i] == '\'') {
            const size_t end = text.find('\'', i + 1);
            for (size_t k = i + 1; k < end; ++k) out.push_back(static_cast<uint8_t>(text[k]));
            i = end + 1;
        } else {
            out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

// Distinct, recognisable content for an entry.
inline Bytes content(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 8));
    return b;
}

// Where the archive's live bytes end: behind the trailer that follows its table.
inline uint64_t liveEnd(const fs::path& p) {
    const Bytes b = readBytes(p);
    auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    return b.size() < 20 ? 0 : uint64_t(u32(16)) + 36ull * u32(8) + 12;
}

// Bytes of the file that nothing owns: neither the header, the table with its trailer, nor the
// data of any record.
inline uint64_t unownedBytes(const fs::path& p) {
    const Bytes b = readBytes(p);
    if (b.size() < 20) return b.size();
    auto u32 = [&](uint64_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    const uint64_t count = u32(8), table = u32(16);
    std::vector<std::pair<uint64_t, uint64_t>> owned = {{0, 20}, {table, table + 36 * count + 12}};
    for (uint64_t i = 0; i < count && table + 36 * i + 36 <= b.size(); ++i) {
        const uint64_t at = u32(table + 36 * i + 4);
        owned.emplace_back(at, at + u32(table + 36 * i + 8));
    }
    std::sort(owned.begin(), owned.end());
    uint64_t covered = 0, reach = 0;
    for (auto [from, to] : owned) {
        from = std::max(from, reach);
        to = std::min<uint64_t>(to, b.size());
        if (to > from) covered += to - from;
        reach = std::max(reach, to);
    }
    return b.size() - covered;
}

struct TempDir {
    platform::RunTempFolder folder{"qarn-pff"};
    fs::path operator/(const std::string& name) const { return folder.path() / name; }
};

}  // namespace pfftest
