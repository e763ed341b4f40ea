/*
 * Reads the map information fields from a map's first kMapHeaderBytes bytes. readMapInfo copies
 * the bytes it is given into a zero-filled header array, so every fixed offset below stays in
 * range however short the input is. It then takes texts, little-endian 16-bit numbers and single
 * bytes from that array. ReadMapHeader supplies the bytes from a file.
 */
#include "questral/exchange/MapInfo.h"

#include <algorithm>
#include <array>

#include "platform/Cp1252.h"
#include "questral/core/Files.h"
#include "questral/core/Texts.h"

namespace questral::exchange {
namespace {

using Header = std::array<uint8_t, kMapHeaderBytes>;

std::string textAt(const Header& h, size_t offset, size_t size) {
    const auto* begin = reinterpret_cast<const char*>(h.data() + offset);
    // A field without a NUL is read to its end, so a full 32-byte name is kept whole.
    const auto* end = std::find(begin, begin + size, '\0');
    return platform::cp1252ToUtf8(std::string_view(begin, static_cast<size_t>(end - begin)));
}

unsigned u16At(const Header& h, size_t offset) { return h[offset] | h[offset + 1] << 8; }

}  // namespace

bool IsBmsMagic(std::span<const uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 'B' && bytes[1] == 'M' && bytes[2] == 'S';
}

MapInfo readMapInfo(std::span<const uint8_t> bytes) {
    Header h{};
    // Only the first 544 bytes are copied; from a 10-byte input, bytes 10 to 543 stay zero and
    // read as empty texts and zeros.
    std::copy_n(bytes.begin(), std::min(bytes.size(), h.size()), h.begin());
    MapInfo info;
    info.missionName = textAt(h, 4, 32);
    info.designer = textAt(h, 36, 32);
    info.terrain = textAt(h, 68, 32);
    info.mapTypes = GetGameTypes(static_cast<uint16_t>(u16At(h, 122)));
    static const char* const kColours[] = {"Green", "Brown", "White", "Alpha"};
    if (h[116] < 4) info.itemColors = kColours[h[116]];
    info.water = std::to_string(u16At(h, 136));
    // The same two bytes read differently: 0xFF, 0xFF gives "-1" here and "65535" as water.
    info.fogLevel = std::to_string(static_cast<int16_t>(u16At(h, 140)));
    info.fogBlue = h[144];
    info.fogGreen = h[145];
    info.fogRed = h[146];
    info.fogColor =
        std::to_string(h[144]) + ", " + std::to_string(h[145]) + ", " + std::to_string(h[146]);
    info.sun = textAt(h, 224, 32);
    return info;
}

// Read on the window's thread: a pipe put under a map's name must not hold the window.
std::optional<std::vector<uint8_t>> ReadMapHeader(const std::filesystem::path& file) {
    return ReadFileStart(file, kMapHeaderBytes);
}

}  // namespace questral::exchange
