#pragma once
// The game's 3-D models (3DI files) as the editor keeps them: up to four levels of detail, each
// a mesh of objects whose faces index the object's own vertices. Elements are held by index
// ranges into the mesh's arrays rather than by pointers into the file's bytes, so a range
// checked once at load time stays valid for every reader.
//
// Models come from the game folder and its archives, which anyone can replace: every count,
// range and index of a file is checked against the file before anything is built from it. A
// model that fails is remembered, so it is not read again on every redraw or open.

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qarnedit {

struct MissionContext;
struct MissionPage;
class RtxtTable;

// ---- The file: little-endian, in this order ----
//
// header (160 bytes):
//   0 "3DI"   3 version byte (10 or above)   4 name, 32 bytes, NUL-terminated when shorter
//   36 i32 levels of detail   40 four u32 mesh pointers (ignored)   56 i32 radius (from level 0)
//   60 u16 first texture slot   62 u16 end texture slot   64 i32 largest material product
//   68 u32 count of 20-byte records   72 u32 their pointer (ignored); other bytes as stored
// the 20-byte records; a u32 texture count and that many 80-byte texture records;
// then per level of detail a 232-byte mesh header followed by its data block.
//
// texture record (80): 0 name[16]  16 second name[16]  40 i16 id  42 u8 flags  44 i16 width
//   46 i16 height  48 u32 picture pointer (ignored)  56 u32 value
// mesh header (232): 0 name[16]  16 u32 flags (bit 0: positions relative to the parent)
//   20 u32 size of the data block  24 u32 pointer (ignored)  28 i32 radius in 1/256 world units
//   32 nine pairs of u32 count and u32 pointer (ignored), in kMeshCountOrder
// The data block holds the arrays one after the other in kMeshBlockOrder; what is left after
// the last array is carried as stored.
// vertex (8): i16 x, y, z, i16 object index
// face (80): 0 u16 flags (bit e + 1 hides edge e)  4 i32 material index  28, 30, 32 u16 vertex
//   indices into the face's object's vertices
// object (120): 0 u32 flags  then five pairs of u32 count and u32 pointer (ignored) at 4:
//   vertices, faces, first 12-byte records, second-list vertices, 80-byte records;
//   44 i32 parent index (negative: none)  48 three i32 relative position  60 three i32 position
//   (24.8 fixed point)
// 80-byte record: 0 u32 count of 8-byte records  4 u32 pointer (ignored)
// material (128): 0 u32 flags  4 u16 texture slot  6 u16 value  8 i8 factor  9 i8 kind
//   10 u16 width power  12 u16 height power  14 u16 width mask  16 u16 height mask
//   18 i8 first texture id  19 i8 second texture id  20 u32 texture pointer (ignored)
//   24 u32 texture value

inline constexpr int kMaxModelLevels = 4;
inline constexpr int kMaxModels = 500;
// Room for every level of every model the model table holds: with fewer, a model loaded late
// would lose the level the map view draws.
inline constexpr int kMaxModelMeshes = kMaxModels * kMaxModelLevels;
inline constexpr int kMaxModelTextures = 2500;

inline constexpr size_t kModelHeaderBytes = 160;
inline constexpr size_t kModelNameBytes = 32;
inline constexpr size_t kModelRecord20Bytes = 20;
inline constexpr size_t kTextureRecordBytes = 80;
inline constexpr size_t kMeshHeaderBytes = 232;
inline constexpr int kModelMinVersion = 10;

// The nine element arrays of a mesh.
enum MeshArray : int {
    kMeshVertices,
    kMeshSecondVertices,
    kMeshFaces,
    kMeshRecords12A,
    kMeshObjects,
    kMeshRecords12B,
    kMeshMaterials,
    kMeshRecords8,
    kMeshRecords80,
    kMeshArrayCount
};
inline constexpr std::array<size_t, kMeshArrayCount> kMeshElementBytes = {8,  8,   80, 12, 120,
                                                                          12, 128, 8,  80};
// The order of the counts in the mesh header, and the order of the arrays in the data block.
inline constexpr std::array<MeshArray, kMeshArrayCount> kMeshCountOrder = {
    kMeshVertices,   kMeshSecondVertices, kMeshFaces,    kMeshRecords12A, kMeshObjects,
    kMeshRecords12B, kMeshMaterials,      kMeshRecords8, kMeshRecords80};
inline constexpr std::array<MeshArray, kMeshArrayCount> kMeshBlockOrder = {
    kMeshVertices,   kMeshSecondVertices, kMeshFaces,     kMeshRecords12A, kMeshObjects,
    kMeshRecords12B, kMeshRecords8,       kMeshRecords80, kMeshMaterials};

// Texture record flags.
inline constexpr uint8_t kTextureNoPicture = 0x80;
inline constexpr uint8_t kTexturePassOn = 0x20;
// Material flags.
inline constexpr uint32_t kMaterialSlotTexture = 0x1;
inline constexpr uint32_t kMaterialPassedOn = 0x200;
inline constexpr uint32_t kMaterialTextureMissing = 0x800;
inline constexpr uint32_t kMaterialScaleValue = 0x4000;
inline constexpr uint32_t kMaterialTexture = 0x8000;
inline constexpr uint32_t kMaterialSpecial = 0x10000000;
// Object flag the loader sets when one of the object's faces has a special material.
inline constexpr uint32_t kObjectSpecial = 0x2;

// ---- In memory ----

struct ModelVertex {
    int16_t x = 0, y = 0, z = 0;
    int16_t object = 0;
};

struct ModelFace {
    uint16_t flags = 0;                // bit e + 1 set hides edge e (e from 0 to 2)
    std::array<uint16_t, 3> vertex{};  // indices into the owning object's vertices
    int32_t material = -1;             // index into the mesh's materials, -1 for none
};

// A run of elements of one of the mesh's arrays.
struct ModelRange {
    uint32_t first = 0, count = 0;
};

struct ModelObject {
    uint32_t flags = 0;
    uint32_t firstVertex = 0, vertexCount = 0;  // range of the mesh's vertices
    uint32_t firstFace = 0, faceCount = 0;      // range of the mesh's faces
    int32_t parent = -1;
    std::array<int32_t, 3> position{};  // 24.8 fixed point
    std::array<int32_t, 3> relative{};  // position minus the parent's
    ModelRange records12{};             // of the first 12-byte records
    ModelRange secondVertices{};
    ModelRange records80{};
};

struct ModelMaterial {
    uint32_t flags = 0;
    uint16_t textureSlot = 0;
    uint16_t value = 0;
    int8_t factor = 0, kind = 0;
    uint16_t widthPow = 0, heightPow = 0, widthMask = 0, heightMask = 0;
    int8_t textureId[2] = {};
    int32_t texture = -1;  // index into the texture table, -1 for none
    uint32_t textureValue = 0;
};

struct ModelMesh {
    std::string name;  // the model's file name with "-H", "-M", "-L" or "-T"
    uint32_t flags = 0;
    int32_t value = 0;  // the model's radius in 1/256 world units, read from level 0
    std::array<uint8_t, kMeshHeaderBytes> header{};  // as stored
    std::vector<ModelVertex> vertices;
    std::vector<ModelVertex> secondVertices;
    std::vector<ModelFace> faces;
    std::vector<ModelObject> objects;
    std::vector<ModelMaterial> materials;
    std::vector<ModelRange> records80;  // each the run of 8-byte records it owns
    std::array<uint32_t, kMeshArrayCount> counts{};
};

struct ModelRecord {
    std::string name;        // the graphic name the model was first asked for
    std::string storedName;  // the name in the file's header
    int32_t version = 0;
    int32_t levelCount = 0;
    std::array<const ModelMesh*, kMaxModelLevels> levels{};  // null where the file has none
    int32_t radius = 0;                                      // copied from the level-0 mesh
    int32_t firstTexture = 0, endTexture = 0;
    int32_t largestMaterialProduct = 0;
    std::array<uint8_t, kModelHeaderBytes> header{};  // as stored
    std::vector<std::array<uint8_t, kModelRecord20Bytes>> records20;
};

// A texture record of the texture table, with the outside picture while its model loads.
struct ModelTexture {
    std::array<uint8_t, kTextureRecordBytes> bytes{};  // as stored; the name may be rewritten
    bool alpha = false;                                // named by its second name
    std::vector<uint32_t> picture;                     // 0xAARRGGBB, rows from the top
    int32_t pictureWidth = 0, pictureHeight = 0;

    std::string name() const;  // bounded: a 16-byte field need not end in NUL
    std::string secondName() const;
    int16_t id() const;
    uint8_t flags() const { return bytes[42]; }
    int16_t width() const;
    int16_t height() const;
    uint32_t value() const;
    void setName(std::string_view text);  // cut to the field's 16 bytes, NUL-padded
};

// Appends to "modelbin.txt". The first line of a run starts the file anew with a header.
class ModelLog {
public:
    // The file (empty: "modelbin.txt" in the user's state folder, settled at the first line).
    std::filesystem::path file;
    // The local time of the header; the real clock unless a test sets it.
    std::function<std::tm()> localTime;

    void write(std::string_view text);

private:
    bool started_ = false;
};

struct ModelTables {
    std::vector<std::unique_ptr<ModelRecord>> models;
    std::vector<std::unique_ptr<ModelMesh>> meshes;
    std::vector<ModelTexture> textures;
    std::vector<std::string> failed;  // file names that did not load, upper-cased
    int32_t mode = 0;
    ModelLog log;
};

// ---- Operations ----

void model_ResetTables(MissionContext& ctx);
void model_SetMode(MissionContext& ctx, int32_t mode);
// The model of a graphic: cached by its file name "<graphic up to its first '.'>.3di"
// (case-blind), else loaded from that file. Null when it cannot be had; the failure is logged once
// and remembered. `loaded` tells whether a file was read.
ModelRecord* model_Get(MissionContext& ctx, std::string_view graphic, bool* loaded = nullptr);
// True when model_Get would answer without reading a file.
bool model_Known(const MissionContext& ctx, std::string_view graphic);
// Reads one 3DI file into the record; 1 or 0, with the reason in `error`.
int model_Load(MissionContext& ctx, ModelRecord& model, std::string_view fileName,
               std::string* error = nullptr);
// Fills the texture's picture from its outside file, or with a checkerboard.
void model_LoadExternalTexture(MissionContext& ctx, ModelTexture& texture);
void model_Log(MissionContext& ctx, std::string_view text);

// The file name model_Get reads for a graphic name.
std::string model_FileName(std::string_view graphic);
// Largest power p in 0..15 with 2^p not above the side, and its mask.
uint16_t model_SizePower(int32_t side);

// Start-up: clears the model tables and reads "items.def", then names the definitions from
// the item-name table (which may be null). 1 when the definitions were read, else 0.
int itemdef_LoadAll(MissionContext& ctx, const RtxtTable* names);
// The graphic of the first definition the page uses whose model is neither loaded nor known to
// fail, as model_LoadPageModels would read it next; empty when there is none.
std::string model_NextToRead(const MissionContext& ctx, const MissionPage& page);
// Gives every definition used by an item of the page (not people, and only with a graphic) its
// model. `beforeLoad` is called with the graphic name before each file is read, for a status
// line. The number of models read.
int model_LoadPageModels(MissionContext& ctx, MissionPage& page,
                         const std::function<void(std::string_view graphic)>& beforeLoad = {});
// Gives the definitions the page uses the models already read (or known to fail); reads no file.
void model_TakeKnownModels(MissionContext& ctx, MissionPage& page);

}  // namespace qarnedit
