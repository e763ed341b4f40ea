#include "BmsFixture.h"

#include <algorithm>
#include <cstring>

namespace tools {
namespace {

void putText(std::vector<uint8_t>& b, size_t offset, size_t size, const std::string& text) {
    std::memcpy(b.data() + offset, text.data(), std::min(size, text.size()));
}

void putU32(std::vector<uint8_t>& b, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> makeBmsMap(const std::string& missionName, uint16_t gameTypes,
                                const std::string& designer, const std::string& briefing) {
    std::vector<uint8_t> b(kBmsHeaderSize, 0);
    putText(b, 0, 3, "BMS");
    b[3] = 15;
    putText(b, 4, 32, missionName);
    putText(b, 36, 32, designer);
    putText(b, 68, 16, "desert");
    putU32(b, 120, static_cast<uint32_t>(gameTypes) << 16);
    putU32(b, 136, 0x00010000);  // water level 1 m
    putText(b, 288, 256, briefing.empty() ? missionName + ": a map made for tests." : briefing);
    // Empty fixed tables behind the header, as an export of a page without items writes them:
    // 128 waypoint lists of 136 bytes, 64 groups of 32, 32 wav lists of 20, event totals.
    b.resize(b.size() + 128 * 136 + 64 * 32 + 32 * 20 + 12, 0);
    return b;
}

}  // namespace tools
