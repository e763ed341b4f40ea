#pragma once
// Builds PFF archive bytes field by field, apart from the reader, so a test states exactly
// what lies in the file, damage included.

#include <cstdint>
#include <string>
#include <vector>

namespace qarnedit::testing {

struct PffItem {
    std::string name;  // up to 16 bytes are stored
    std::string data;
    uint32_t flags = 0;
};

struct PffLayout {
    uint32_t headerSize = 20;
    std::string tag = "PFF3";
    int64_t entryCount = -1;   // -1: the number of items
    int64_t tableOffset = -1;  // -1: where the table really is
    int64_t lengthBias = 0;    // added to every stored length
    bool withTrailer = true;
};

inline void putU32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string pffBytes(const std::vector<PffItem>& items, const PffLayout& layout = {}) {
    std::string out(20, '\0');
    std::vector<uint32_t> offsets;
    for (const auto& it : items) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        out += it.data;
    }
    uint32_t table = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < items.size(); ++i) {
        putU32(out, items[i].flags);
        putU32(out, offsets[i]);
        putU32(out, static_cast<uint32_t>(items[i].data.size() + layout.lengthBias));
        putU32(out, 0x3C000000);  // pack date, not read
        std::string name = items[i].name.substr(0, 16);
        name.resize(16, '\0');
        out += name;
        putU32(out, 0);
    }
    if (layout.withTrailer) out += std::string("KING", 4) + std::string(8, '\0');
    std::string header;
    putU32(header, layout.headerSize);
    header += layout.tag.substr(0, 4);
    header.resize(8, '\0');
    putU32(header, static_cast<uint32_t>(layout.entryCount < 0 ? items.size() : layout.entryCount));
    putU32(header, 36);
    putU32(header, static_cast<uint32_t>(layout.tableOffset < 0 ? table : layout.tableOffset));
    out.replace(0, 20, header);
    return out;
}

// An invertible scrambler of our own, driven by a running 32-bit value, standing in for the
// game's routine: applying it twice gives the bytes back.
inline void testScramble(void* data, size_t size, uint32_t start) {
    auto* p = static_cast<uint8_t*>(data);
    uint32_t running = start;
    for (size_t i = 0; i < size; ++i) {
        running = running * 1103515245u + 12345u;
        p[i] ^= static_cast<uint8_t>(running >> 16);
    }
}

}  // namespace qarnedit::testing
