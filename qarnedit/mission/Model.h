#pragma once
// A loaded 3-D model as the editor keeps it: up to four levels of detail, each a mesh of
// objects whose faces index the object's own vertices. Elements are held by index ranges into
// the mesh's arrays rather than by pointers into the file's bytes, so a range checked once at
// load time stays valid for every reader.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qarnedit {

inline constexpr int kMaxModelLevels = 4;

struct ModelVertex {
    int16_t x = 0, y = 0, z = 0;
    int16_t object = 0;
};

struct ModelFace {
    uint16_t flags = 0;                // bit e + 1 set hides edge e (e from 0 to 2)
    std::array<uint16_t, 3> vertex{};  // indices into the owning object's vertices
    int32_t material = -1;             // index into the mesh's materials, -1 for none
};

struct ModelObject {
    uint32_t flags = 0;
    uint32_t firstVertex = 0, vertexCount = 0;  // range of the mesh's vertices
    uint32_t firstFace = 0, faceCount = 0;      // range of the mesh's faces
    int32_t parent = -1;
    std::array<int32_t, 3> position{};  // 24.8 fixed point
    std::array<int32_t, 3> relative{};  // position minus the parent's
};

struct ModelMesh {
    std::string name;  // the model's file name with "-H", "-M", "-L" or "-T"
    uint32_t flags = 0;
    int32_t value = 0;  // the model's radius in 1/256 world units, read from level 0
    std::vector<ModelVertex> vertices;
    std::vector<ModelFace> faces;
    std::vector<ModelObject> objects;
};

struct ModelRecord {
    std::string name;  // the graphic name the model was asked for; the cache key
    int32_t version = 0;
    int32_t levelCount = 0;
    std::array<const ModelMesh*, kMaxModelLevels> levels{};  // null where the file has none
    int32_t radius = 0;                                      // copied from the level-0 mesh
    int32_t firstTexture = 0, endTexture = 0;
    int32_t largestMaterialProduct = 0;
};

}  // namespace qarnedit
