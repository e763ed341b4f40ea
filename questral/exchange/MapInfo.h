#pragma once
// What the map information window shows of a map: the fields of the 544-byte mission header,
// read from bytes alone so that any file (short, foreign, hostile) gives a defined answer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace questral::exchange {

inline constexpr size_t kMapHeaderBytes = 544;

struct MapInfo {
    std::string missionName;  // texts are UTF-8, read as Windows-1252 up to the first NUL
    std::string designer;
    std::string terrain;     // 32 bytes: a full terrain name runs on into the dialog file name
    std::string mapTypes;    // the game-type names, joined by ", "
    std::string itemColors;  // "Green", "Brown", "White", "Alpha" or "" for other values
    std::string fogColor;    // "B, G, R" in file order
    std::string fogLevel;    // signed 16-bit, decimal
    std::string water;       // unsigned 16-bit, decimal
    std::string sun;         // the sky gradient name
    uint8_t fogRed = 0, fogGreen = 0, fogBlue = 0;
};

// True when the bytes begin with "BMS".
bool IsBmsMagic(std::span<const uint8_t> bytes);

// The header fields of a map. A file shorter than the header reads as if the missing bytes
// were zero; the magic is not checked here (IsBmsMagic).
MapInfo readMapInfo(std::span<const uint8_t> bytes);

// The first kMapHeaderBytes bytes of a file (fewer when it is shorter); nullopt when it cannot
// be read.
std::optional<std::vector<uint8_t>> ReadMapHeader(const std::filesystem::path& file);

}  // namespace questral::exchange
