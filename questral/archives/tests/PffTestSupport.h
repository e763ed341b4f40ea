#pragma once
// Helpers shared by the PFF tests: files in a private folder, hex literals, a packed archive.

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

struct TempDir {
    platform::RunTempFolder folder{"qarn-pff"};
    fs::path operator/(const std::string& name) const { return folder.path() / name; }
};

}  // namespace pfftest
