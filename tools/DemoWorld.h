#pragma once
// A small world of our own for the editor and the launcher: item definitions of every type, a
// sky list, a terrain drawn procedurally (hills, a river, a road), three 3-D models, and two
// missions saved by the editor's metafile writer and exported by its binary export.

#include <array>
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

// A 3-D model in the editor's 3DI layout (see qarnedit/mission/Model.h). Every object's
// vertices and faces are its own; a vertex names its object, a face its object's vertices.
// The arrays the editor only carries (second vertices, 12-, 8- and 80-byte records) are empty.
struct Model3di {
    struct Texture {
        std::string name, secondName;
        int16_t id = 0;
        uint8_t flags = 0;
        int16_t width = 0, height = 0;
        uint32_t value = 0;
    };
    struct Face {
        std::array<uint16_t, 3> vertex{};
        uint16_t flags = 0;  // bit e + 1 hides edge e
        int32_t material = 0;
    };
    struct Object {
        uint32_t flags = 0;
        int32_t parent = -1;
        std::array<int32_t, 3> position{};  // 24.8 fixed point
        std::vector<std::array<int16_t, 3>> vertices;
        std::vector<Face> faces;
    };
    struct Material {
        uint32_t flags = 0;
        uint16_t value = 0;
        int8_t factor = 0, kind = 0;
        int8_t textureId[2] = {};
    };
    struct Mesh {
        uint32_t flags = 0;
        int32_t radius = 0;  // 1/256 world units
        std::vector<Object> objects;
        std::vector<Material> materials;
    };
    std::string name;
    uint8_t version = 10;
    uint32_t records20 = 0;
    std::vector<Texture> textures;
    std::vector<Mesh> levels;
};
std::vector<uint8_t> encode3di(const Model3di& model);

// The demo world's models: "box", "wedge" and "cylinder" (sizes in metres at scale 1).
std::vector<Model3di> demoModels();
// Writes box.3di, wedge.3di, cylinder.3di and the textures they name into the game folder.
void writeDemoModels(const std::filesystem::path& gameFolder);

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

// Writes items.def, sunsets.def, qarnwpn.bin, the terrain, the models and the two missions into
// the game folder, and the missions' exports into the map folder. Throws std::runtime_error on
// failure.
std::vector<DemoMission> writeDemoWorld(const std::filesystem::path& gameFolder,
                                        const std::filesystem::path& mapFolder);

}  // namespace tools
