#pragma once
// A small world of our own for the editor and the launcher: item definitions of every type, a
// sky list, a terrain drawn procedurally (hills, a river, a road), and two missions saved by the
// editor's metafile writer and exported by its binary export.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tools {

// Picture files in the layouts the editor reads. Pixels are {blue, green, red, alpha} words,
// rows from the top.
std::vector<uint8_t> tgaEncode32(std::span<const uint32_t> pixels, int width, int height);
std::vector<uint8_t> r16Encode(std::span<const uint16_t> samples, int width, int height);

std::string demoItemsDef();
// The game's weapon and name table "qarnwpn.bin" as the demo world carries it: win and lose
// conditions, people's names and player waypoint names, written by our own table writer.
std::vector<uint8_t> demoWeaponTable();
std::string demoSunsetsDef();

inline constexpr const char* kDemoTerrain = "valley";

// Writes the terrain: "valley.trn" and its colour (TGA), relief (R16), detail colour (TGA) and
// character-map (PCX) pictures. Throws std::runtime_error when a file cannot be written.
void writeDemoTerrain(const std::filesystem::path& gameFolder);

struct DemoMission {
    std::string mis;  // file name of the metafile in the game folder's "missions" folder
    std::string bms;  // file name of the exported map in the map folder
};

// Writes items.def, sunsets.def, qarnwpn.bin, the terrain and the two missions into the game
// folder, and the missions' exports into the map folder. Throws std::runtime_error on failure.
std::vector<DemoMission> writeDemoWorld(const std::filesystem::path& gameFolder,
                                        const std::filesystem::path& mapFolder);

}  // namespace tools
