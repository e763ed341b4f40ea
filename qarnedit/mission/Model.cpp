/*
 * Reads 3DI model files into the shared model tables and hands models to item definitions, caching
 * each by its upper-cased file name. model_Get is the entry point: it checks the loaded models and
 * the list of failed names, then calls model_Load, which checks the file's header, its 20-byte
 * records, its texture records and each level's mesh before parseMesh builds a mesh. parseMesh
 * turns a data block into arrays, then linkObjects, makeRelative and bindMaterials check indices,
 * give each object its ranges and tie materials to the model's own texture slots. Refused models
 * take back every texture and mesh they added, and their names are kept so they are not read again
 * until model_ResetTables.
 */
#include "qarnedit/mission/Model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/CaseBlindPath.h"
#include "platform/Paths.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/ImageFiles.h"
#include "qarnedit/engine/Util.h"
#include "qarnedit/mission/Mission.h"
#include "qarnedit/mission/MissionContext.h"

namespace qarnedit {

namespace {

// A checkerboard stands in for a missing texture only while its model loads, and nothing looks
// at it; a side from a hostile file (up to 32767) must not cost gigabytes for that.
constexpr int32_t kMaxCheckerSide = 2048;

// Little-endian fields of a span whose size the caller has checked.
struct Bytes {
    // Reads go through operator[] on the span without a size check, so every offset must lie
    // inside a range the caller has already measured.
    std::span<const uint8_t> b;
    uint8_t u8(size_t at) const { return b[at]; }
    int8_t i8(size_t at) const { return static_cast<int8_t>(b[at]); }
    // Low byte first: bytes 0x34, 0x12 read as 0x1234.
    uint16_t u16(size_t at) const { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
    int16_t i16(size_t at) const { return static_cast<int16_t>(u16(at)); }
    uint32_t u32(size_t at) const {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    }
    int32_t i32(size_t at) const { return static_cast<int32_t>(u32(at)); }
    // Narrows to a sub-range so that later offsets count from its start, as parseMesh's array
    // lambda does for each array of the data block.
    Bytes at(size_t offset, size_t size) const { return {b.subspan(offset, size)}; }
};

// A text field that need not end in NUL.
std::string fieldText(std::span<const uint8_t> field) {
    // Stops at the first NUL or at the field's end, so a full 16-byte name with no terminator
    // still reads as 16 characters.
    auto end = std::find(field.begin(), field.end(), uint8_t(0));
    return std::string(field.begin(), end);
}

// Wrapping arithmetic of the original 32-bit and 16-bit fields, without signed overflow.
int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// What parseMesh needs for one level: the level picks the name suffix and the texture range limits
// the material lookup to this model's own slots.
struct MeshInput {
    std::string_view fileName;
    int level;
    int32_t firstTexture, endTexture;
    Bytes header;  // kMeshHeaderBytes
    Bytes block;   // the data block, its size from the header
};

// Fails the mesh with a reason.
struct MeshError {
    std::string why;
};

// Cuts the runs of one kind of element into consecutive ranges, one per owner, checking that
// the runs stay inside the array.
bool assignRanges(std::vector<ModelRange*>& ranges, uint32_t available) {
    // A 64-bit sum, so counts near 2^32 cannot wrap past the check. Counts 3 and 5 against 7
    // available give firsts 0 and 3, then 8 > 7 fails.
    uint64_t next = 0;
    for (ModelRange* r : ranges) {
        r->first = uint32_t(next);
        next += r->count;
        if (next > available) return false;
    }
    return true;
}

// The caller sizes mesh.objects from the header's count, and the block was checked to hold that
// many 120-byte records.
void readObjects(ModelMesh& mesh, Bytes b) {
    for (ModelObject& o : mesh.objects) {
        // The counts sit at 4, 12, 20, 28 and 36 because each is followed by a pointer field that
        // is skipped.
        o.flags = b.u32(0);
        o.vertexCount = b.u32(4);
        o.faceCount = b.u32(12);
        o.records12.count = b.u32(20);
        o.secondVertices.count = b.u32(28);
        o.records80.count = b.u32(36);
        o.parent = b.i32(44);
        for (int k = 0; k < 3; ++k) {
            o.relative[k] = b.i32(48 + 4 * k);
            o.position[k] = b.i32(60 + 4 * k);
        }
        // Moves the view to the next 120-byte object record.
        b = {b.b.subspan(kMeshElementBytes[kMeshObjects])};
    }
}

// Points every object at its first elements and checks every index the editor follows.
std::string linkObjects(ModelMesh& mesh) {
    // Vertex and face runs go into temporary ranges and are copied into firstVertex and firstFace
    // only after all runs fit; the other three runs are written into the objects directly.
    const auto& n = mesh.counts;
    std::vector<ModelRange*> vertices, faces, records12, second, records80;
    std::vector<ModelRange> vertexRanges(mesh.objects.size()), faceRanges(mesh.objects.size());
    for (size_t i = 0; i < mesh.objects.size(); ++i) {
        ModelObject& o = mesh.objects[i];
        vertexRanges[i].count = o.vertexCount;
        faceRanges[i].count = o.faceCount;
        vertices.push_back(&vertexRanges[i]);
        faces.push_back(&faceRanges[i]);
        records12.push_back(&o.records12);
        second.push_back(&o.secondVertices);
        records80.push_back(&o.records80);
    }
    if (!assignRanges(vertices, n[kMeshVertices])) return "its objects hold more vertices than it";
    if (!assignRanges(faces, n[kMeshFaces])) return "its objects hold more faces than it";
    if (!assignRanges(records12, n[kMeshRecords12A]) ||
        !assignRanges(second, n[kMeshSecondVertices]) ||
        !assignRanges(records80, n[kMeshRecords80]))
        return "its objects hold more records than it";
    for (size_t i = 0; i < mesh.objects.size(); ++i) {
        ModelObject& o = mesh.objects[i];
        o.firstVertex = vertexRanges[i].first;
        o.firstFace = faceRanges[i].first;
        // Negative parents are let through and set to -1, which makeRelative reads as no parent.
        if (o.parent >= int64_t(mesh.objects.size())) return "an object's parent is no object";
        if (o.parent < 0) o.parent = -1;
        // The face run is inside the face array by assignRanges above, and face vertices count
        // from the object's own first vertex, so they are checked against its vertex count.
        for (uint32_t f = o.firstFace; f < o.firstFace + o.faceCount; ++f)
            for (uint16_t v : mesh.faces[f].vertex)
                if (v >= o.vertexCount) return "a face names a vertex outside its object";
    }
    // The 80-byte records share out the 8-byte records the same way the objects share out their
    // elements.
    std::vector<ModelRange*> eights;
    for (ModelRange& r : mesh.records80) eights.push_back(&r);
    if (!assignRanges(eights, n[kMeshRecords8])) return "its records overrun their list";
    // Every face must name a material, since the loop in parseMesh after bindMaterials indexes
    // materials by each face's material with no further check.
    for (const ModelFace& f : mesh.faces)
        if (f.material < 0 || size_t(f.material) >= mesh.materials.size())
            return "a face names a material it does not have";
    return {};
}

// Power 6 gives 63; power 0 gives 0.
uint16_t sizeMask(uint16_t power) { return uint16_t((1u << power) - 1u); }

void bindMaterials(ModelMesh& mesh, const std::vector<ModelTexture>& textures, int32_t first,
                   int32_t end) {
    // Searches only the slots [first, end) this model added, comparing each record's i16 id with
    // the material's i8 id.
    auto find = [&](int8_t id) -> int32_t {
        for (int32_t slot = first; slot < end; ++slot)
            if (textures[size_t(slot)].id() == id) return slot;
        return -1;
    };
    for (ModelMaterial& m : mesh.materials) {
        // Scales the stored value down: 100 becomes 62.
        if (m.flags & kMaterialScaleValue) m.value = uint16_t(int32_t(m.value * 0.62));
        // A slot texture takes the first texture id and copies the picture's size as powers and
        // masks; a side of 100 gives power 6 and mask 63.
        if (m.flags & kMaterialSlotTexture) {
            int32_t slot = find(m.textureId[0]);
            // On a missing id the material keeps texture -1 and is only flagged.
            if (slot < 0) {
                m.flags |= kMaterialTextureMissing;
                continue;
            }
            const ModelTexture& t = textures[size_t(slot)];
            m.textureSlot = uint16_t(slot);
            m.texture = slot;
            m.textureValue = t.value();
            if (t.flags() & kTexturePassOn) m.flags |= kMaterialPassedOn;
            m.widthPow = model_SizePower(t.width());
            m.heightPow = model_SizePower(t.height());
            m.widthMask = sizeMask(m.widthPow);
            m.heightMask = sizeMask(m.heightPow);
        } else if (m.flags & kMaterialTexture) {
            int32_t slot = find(m.textureId[1]);
            if (slot < 0) {
                m.flags |= kMaterialTextureMissing;
                continue;
            }
            m.texture = slot;
            m.textureValue = textures[size_t(slot)].value();
        }
    }
}

// Called only for meshes with header flag bit 0; vertex positions lose their object's position,
// moved from 24.8 fixed point to whole units by the shift.
std::string makeRelative(ModelMesh& mesh) {
    for (ModelVertex& v : mesh.vertices) {
        if (v.object < 0 || size_t(v.object) >= mesh.objects.size())
            return "a vertex names an object it does not have";
        const auto& p = mesh.objects[size_t(v.object)].position;
        // A position of 0x500 (5.0) turns a vertex x of 12 into 7; results are cut to 16 bits.
        v.x = int16_t(v.x - (p[0] >> 8));
        v.y = int16_t(v.y - (p[1] >> 8));
        v.z = int16_t(v.z - (p[2] >> 8));
    }
    for (ModelObject& o : mesh.objects) {
        for (int k = 0; k < 3; ++k) {
            // Every parent index was checked by linkObjects before this runs, so the lookup stays
            // inside the objects; root objects are measured from zero.
            int32_t parent = o.parent < 0 ? 0 : mesh.objects[size_t(o.parent)].position[k];
            o.relative[k] = wrapSub(o.position[k], parent);
        }
    }
    return {};
}

std::string meshName(std::string_view fileName, int level) {
    static constexpr const char* kSuffix[kMaxModelLevels] = {"-H", "-M", "-L", "-T"};
    // Cuts the last four characters whatever they are: "BOX.3DI" at level 1 gives "BOX-M"; a name
    // under four characters gives just the suffix.
    std::string name(fileName.substr(0, fileName.size() >= 4 ? fileName.size() - 4 : 0));
    return name + kSuffix[level];
}

// One mesh from its header and data block; null with the reason when the block does not hold
// what the header promises.
std::unique_ptr<ModelMesh> parseMesh(const MeshInput& in, const std::vector<ModelTexture>& textures,
                                     std::string& why) {
    auto mesh = std::make_unique<ModelMesh>();
    std::copy(in.header.b.begin(), in.header.b.end(), mesh->header.begin());
    mesh->name = meshName(in.fileName, in.level);
    mesh->flags = in.header.u32(16);
    mesh->value = in.header.i32(28);
    for (int k = 0; k < kMeshArrayCount; ++k)
        mesh->counts[kMeshCountOrder[k]] = in.header.u32(32 + 8 * size_t(k));

    // Block offsets follow kMeshBlockOrder, not the count order, so materials come last even
    // though their count is seventh in the header.
    std::array<size_t, kMeshArrayCount> offset{};
    uint64_t next = 0;
    for (MeshArray a : kMeshBlockOrder) {
        offset[a] = size_t(next);
        next += uint64_t(mesh->counts[a]) * kMeshElementBytes[a];
        if (next > in.block.b.size()) {
            why = "its arrays overrun its data block";
            return nullptr;
        }
    }
    // Safe only after the loop above proved every array fits in the block.
    auto array = [&](MeshArray a) {
        return in.block.at(offset[a], mesh->counts[a] * kMeshElementBytes[a]);
    };
    // Eight bytes per vertex: x, y, z and the object index.
    auto readVertices = [&](std::vector<ModelVertex>& out, Bytes b) {
        out.resize(b.b.size() / 8);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = {b.i16(8 * i), b.i16(8 * i + 2), b.i16(8 * i + 4), b.i16(8 * i + 6)};
    };
    readVertices(mesh->vertices, array(kMeshVertices));
    readVertices(mesh->secondVertices, array(kMeshSecondVertices));
    Bytes faces = array(kMeshFaces);
    // Faces keep flags at 0, material at 4 and the three vertex indices at 28, 30 and 32 of each
    // 80-byte record.
    mesh->faces.resize(mesh->counts[kMeshFaces]);
    for (size_t i = 0; i < mesh->faces.size(); ++i) {
        size_t at = 80 * i;
        mesh->faces[i] = {faces.u16(at),
                          {faces.u16(at + 28), faces.u16(at + 30), faces.u16(at + 32)},
                          faces.i32(at + 4)};
    }
    mesh->objects.resize(mesh->counts[kMeshObjects]);
    readObjects(*mesh, array(kMeshObjects));
    Bytes records80 = array(kMeshRecords80);
    mesh->records80.resize(mesh->counts[kMeshRecords80]);
    for (size_t i = 0; i < mesh->records80.size(); ++i)
        mesh->records80[i].count = records80.u32(80 * i);
    Bytes materials = array(kMeshMaterials);
    mesh->materials.resize(mesh->counts[kMeshMaterials]);
    for (size_t i = 0; i < mesh->materials.size(); ++i) {
        Bytes m = materials.at(128 * i, 128);
        ModelMaterial& out = mesh->materials[i];
        out.flags = m.u32(0);
        out.textureSlot = m.u16(4);
        out.value = m.u16(6);
        out.factor = m.i8(8);
        out.kind = m.i8(9);
        out.widthPow = m.u16(10);
        out.heightPow = m.u16(12);
        out.widthMask = m.u16(14);
        out.heightMask = m.u16(16);
        out.textureId[0] = m.i8(18);
        out.textureId[1] = m.i8(19);
        out.textureValue = m.u32(24);
    }

    // Checks come before makeRelative, which relies on valid parents.
    why = linkObjects(*mesh);
    if (why.empty() && (mesh->flags & 1)) why = makeRelative(*mesh);
    if (!why.empty()) return nullptr;
    // Materials are bound only for accepted meshes, and only textures earlier in the same model
    // can match.
    bindMaterials(*mesh, textures, in.firstTexture, in.endTexture);
    // Marks an object special when any of its faces uses a special material; linkObjects proved
    // every face's material index valid.
    for (ModelObject& o : mesh->objects)
        for (uint32_t f = o.firstFace; f < o.firstFace + o.faceCount; ++f)
            if (mesh->materials[size_t(mesh->faces[f].material)].flags & kMaterialSpecial)
                o.flags |= kObjectSpecial;
    return mesh;
}

// The picture of a found file as texture pixels; false when the file is not there or does not
// read.
bool readTexturePicture(EngineContext& engine, ModelTexture& t, const std::string& file, bool pcx) {
    // TGA pixels are taken as stored 32-bit little-endian words.
    if (!pcx) {
        Image32 picture;
        if (tga_Read32(engine, picture, file) != ImageResult::Read) return false;
        t.pictureWidth = picture.width;
        t.pictureHeight = picture.height;
        t.picture.resize(picture.pixelCount);
        for (size_t i = 0; i < t.picture.size(); ++i)
            t.picture[i] = detail::readLe32(picture.pixels, 4 * i);
        return true;
    }
    Image8 picture;
    if (pcx_Read8(engine, picture, file) != ImageResult::Read) return false;
    t.pictureWidth = picture.width;
    t.pictureHeight = picture.height;
    t.picture.resize(picture.pixelCount);
    for (size_t i = 0; i < t.picture.size(); ++i) {
        uint8_t index = picture.pixels[i];
        // With alpha the palette index becomes the alpha of white: index 0x40 gives 0x40FFFFFF;
        // otherwise the palette entry is the colour.
        t.picture[i] = t.alpha ? uint32_t(index) << 24 | 0xFFFFFF
                               : detail::readLe32(picture.palette, 4 * size_t(index));
    }
    return true;
}

void fillChecker(ModelTexture& t) {
    int32_t w = t.width(), h = t.height();
    // No picture is made for a side that is not positive or is above 2048.
    if (w <= 0 || h <= 0 || w > kMaxCheckerSide || h > kMaxCheckerSide) return;
    t.pictureWidth = w;
    t.pictureHeight = h;
    t.picture.resize(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The square size is an eighth of the side: with a side of 64, x & 8 flips every 8
            // pixels; sides below 8 give a uniform grey.
            bool a = (x & (w >> 3)) != 0, b = (y & (h >> 3)) != 0;
            t.picture[size_t(y) * size_t(w) + size_t(x)] = a != b ? 0xFFFFFFFFu : 0x80808080u;
        }
}

// Definitions hold raw pointers into the model table, so they must be cleared before the table is.
void clearModelPointers(MissionContext& ctx) {
    for (int i = 0; i < ctx.items.count && ctx.items.defs != nullptr; ++i)
        ctx.items.defs[i].model = nullptr;
}

}  // namespace

// ---- texture records ----

std::string ModelTexture::name() const { return fieldText({bytes.data(), 16}); }
// The second name is read by model_LoadExternalTexture when the first is empty, and then the
// texture is flagged alpha.
std::string ModelTexture::secondName() const { return fieldText({bytes.data() + 16, 16}); }
int16_t ModelTexture::id() const { return Bytes{bytes}.i16(40); }
int16_t ModelTexture::width() const { return Bytes{bytes}.i16(44); }
int16_t ModelTexture::height() const { return Bytes{bytes}.i16(46); }
uint32_t ModelTexture::value() const { return Bytes{bytes}.u32(56); }
// Zeroes all 16 bytes before copying, so a shorter name ends in NUL; a name of 16 or more fills
// the field with no terminator, which name() handles.
void ModelTexture::setName(std::string_view text) {
    size_t n = std::min<size_t>(text.size(), 16);
    std::fill(bytes.begin(), bytes.begin() + 16, uint8_t(0));
    std::copy(text.begin(), text.begin() + long(n), bytes.begin());
}

// ---- the log ----

void ModelLog::write(std::string_view text) {
    // The path is settled once, at the first line, so a test can set file before any write.
    if (file.empty()) file = platform::userStateFolder("qarnedit") / "modelbin.txt";
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // The file is opened and closed for every line; the first line of a run truncates it with "w",
    // later ones append.
    FILE* f = std::fopen(file.c_str(), started_ ? "a" : "w");
    if (f == nullptr) return;  // a log that cannot be written must not stop a model loading
    if (!started_) {
        std::tm t{};
        if (localTime) {
            t = localTime();
        } else {
            std::time_t now = std::time(nullptr);
            localtime_r(&now, &t);
        }
        const std::string dashes(64, '-');
        // The header's date is month/day/year.
        std::fprintf(f, "%s\nMODELBIN.TXT - LOG FILE - %i/%i/%i, %i:%02i:%02i\n%s\n",
                     dashes.c_str(), t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min,
                     t.tm_sec, dashes.c_str());
        started_ = true;
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

void model_Log(MissionContext& ctx, std::string_view text) { ctx.models.log.write(text); }

// ---- tables ----

void model_ResetTables(MissionContext& ctx) {
    // Definitions point into the tables; they must not keep a model that is gone.
    clearModelPointers(ctx);
    // Clearing failed means a model that failed before is tried again after a reset.
    ctx.models.models.clear();
    ctx.models.meshes.clear();
    ctx.models.textures.clear();
    ctx.models.failed.clear();
}

void model_SetMode(MissionContext& ctx, int32_t mode) { ctx.models.mode = mode; }

std::string model_FileName(std::string_view graphic) {
    std::string name(graphic);
    util_SetExtension(name, "3di");
    return name;
}

// Keeps the last k whose power fits: 100 gives 6, 64 gives 6, 1 gives 0, and 0 or a negative side
// gives 0.
uint16_t model_SizePower(int32_t side) {
    uint16_t p = 0;
    for (uint16_t k = 0; k <= 15; ++k)
        if ((int64_t(1) << k) <= side) p = k;
    return p;
}

// ---- loading ----

void model_LoadExternalTexture(MissionContext& ctx, ModelTexture& t) {
    char line[96];
    std::snprintf(line, sizeof line, "Loading External Texture %-10s\n", t.name().c_str());
    model_Log(ctx, line);
    // Any earlier picture is dropped first, so a failed read leaves either an empty picture or a
    // checkerboard, not stale pixels.
    t.picture.clear();
    std::string name = t.name();
    if (name.empty()) {
        name = t.secondName();
        t.alpha = true;
    }
    bool loaded = false;
    // With no name at all the texture is renamed "blank:WxH" from its own size and falls through
    // to the checkerboard.
    if (name.empty()) {
        char blank[48];
        std::snprintf(blank, sizeof blank, "blank:%ldx%ld", long(t.width()), long(t.height()));
        t.setName(blank);
    } else {
        name = platform::asciiUpper(name);
        // "ROCK.PCX" gives base "ROCK" and tries PCX then TGA; a name with neither extension keeps
        // its whole text and tries TGA first.
        size_t pcxAt = name.find(".PCX"), tgaAt = name.find(".TGA");
        bool pcxFirst = pcxAt != std::string::npos;
        name = name.substr(0, pcxFirst ? pcxAt : tgaAt);
        for (bool pcx : {pcxFirst, !pcxFirst}) {
            std::string file = name + (pcx ? ".PCX" : ".TGA");
            if (!readTexturePicture(ctx.engine, t, file, pcx)) continue;
            loaded = true;
            // A picture whose size disagrees with the record is still used; the mismatch is only
            // logged.
            if (t.pictureWidth != t.width() || t.pictureHeight != t.height()) {
                char texture[96], picture[96];
                std::snprintf(texture, sizeof texture,
                              "Error!  Texture:%-16s  Width:%3ld  Height:%3ld\n", t.name().c_str(),
                              long(t.width()), long(t.height()));
                std::snprintf(picture, sizeof picture,
                              "Error!  File:   %-16s  Width:%3ld  Height:%3ld\n", file.c_str(),
                              long(t.pictureWidth), long(t.pictureHeight));
                model_Log(ctx, "Error!  Mismatch in bitmap dimensions!\n");
                model_Log(ctx, texture);
                model_Log(ctx, picture);
            }
            break;
        }
    }
    if (!loaded) {
        fillChecker(t);
        std::snprintf(line, sizeof line, "Could not load External Texture %-10s\n",
                      t.name().c_str());
        model_Log(ctx, line);
    }
}

int model_Load(MissionContext& ctx, ModelRecord& model, std::string_view fileName,
               std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return 0;
    };
    // Offsets below are checked against the bytes read, never against the header's pointer fields.
    PoolBlock block = file_LoadFileEx(ctx.engine, fileName);
    if (!block) return fail("the file is missing or cannot be read");
    Bytes file{{reinterpret_cast<const uint8_t*>(block.data()), block.size()}};
    if (file.b.size() < kModelHeaderBytes) return fail("the file is shorter than its header");
    if (file.u8(0) != '3' || file.u8(1) != 'D' || file.u8(2) != 'I')
        return fail("the file is not a 3DI model");
    if (file.u8(3) < kModelMinVersion) return fail("the model's version is too old");

    std::copy_n(file.b.begin(), kModelHeaderBytes, model.header.begin());
    model.version = file.u8(3);
    model.storedName = fieldText(file.b.subspan(4, kModelNameBytes));
    // More than four levels are cut to four and a negative count to none.
    model.levelCount = std::clamp(file.i32(36), 0, kMaxModelLevels);
    size_t at = kModelHeaderBytes;
    auto remaining = [&] { return file.b.size() - at; };

    // A 64-bit product keeps a huge count from wrapping past the size check.
    uint64_t records = file.u32(68);
    if (records * kModelRecord20Bytes > remaining())
        return fail("its record count runs past the end of the file");
    model.records20.resize(size_t(records));
    for (auto& r : model.records20) {
        std::copy_n(file.b.begin() + long(at), kModelRecord20Bytes, r.begin());
        at += kModelRecord20Bytes;
    }

    if (remaining() < 4) return fail("the file ends before its textures");
    uint64_t textureCount = file.u32(at);
    at += 4;
    // The whole texture list must be inside the file even when the table has no room for some
    // records.
    if (textureCount * kTextureRecordBytes > remaining())
        return fail("its texture count runs past the end of the file");
    ModelTables& tables = ctx.models;
    // Remembered so that a refused model can give back exactly what it added.
    const size_t texturesBefore = tables.textures.size(), meshesBefore = tables.meshes.size();
    model.firstTexture = int32_t(texturesBefore);
    for (uint64_t k = 0; k < textureCount; ++k, at += kTextureRecordBytes) {
        // Records past the table's limit are skipped, but the read position still moves over them.
        if (tables.textures.size() >= size_t(kMaxModelTextures)) continue;
        ModelTexture& t = tables.textures.emplace_back();
        std::copy_n(file.b.begin() + long(at), kTextureRecordBytes, t.bytes.begin());
    }
    model.endTexture = int32_t(tables.textures.size());

    std::string levelProblem;
    for (int level = 0; level < model.levelCount; ++level) {
        // A truncated header or block ends the level loop; levels read before it are kept.
        if (remaining() < kMeshHeaderBytes) break;
        Bytes header = file.at(at, kMeshHeaderBytes);
        uint64_t size = header.u32(20);
        if (size > remaining() - kMeshHeaderBytes) break;
        MeshInput in{fileName,         level,  model.firstTexture,
                     model.endTexture, header, file.at(at + kMeshHeaderBytes, size_t(size))};
        at += kMeshHeaderBytes + size_t(size);
        // With the mesh table full a level is stepped over unread, so the next level's header is
        // still found.
        if (tables.meshes.size() >= size_t(kMaxModelMeshes)) continue;
        std::string why;
        if (auto mesh = parseMesh(in, tables.textures, why)) {
            model.levels[size_t(level)] = tables.meshes.emplace_back(std::move(mesh)).get();
        } else if (levelProblem.empty()) {
            levelProblem = "level " + std::to_string(level) + " is refused: " + why;
        }
    }
    const ModelMesh* top = model.levels[0];
    // The map view draws level 0, so a model without it is refused even when other levels parsed.
    if (top == nullptr) {
        // Nothing of a refused model stays in the tables.
        tables.textures.resize(texturesBefore);
        tables.meshes.resize(meshesBefore);
        model.levels = {};
        if (!levelProblem.empty()) return fail(levelProblem);
        return fail(tables.meshes.size() >= size_t(kMaxModelMeshes)
                        ? "the mesh table is full"
                        : "the file holds no whole level of detail");
    }

    // Runs only for textures this model added, so a picture already filled or a record flagged as
    // having none is not read again.
    for (int32_t slot = model.firstTexture; slot < model.endTexture; ++slot) {
        ModelTexture& t = tables.textures[size_t(slot)];
        if (!t.picture.empty() || (t.flags() & kTextureNoPicture)) continue;
        model_LoadExternalTexture(ctx, t);
        // Only the map view's outlines are drawn: the picture is not kept.
        std::vector<uint32_t>().swap(t.picture);
    }
    // Only materials of kinds 1 to 7 in level 0 count: factor 3 and value 40 give 120.
    model.largestMaterialProduct = 0;
    for (const ModelMaterial& m : top->materials)
        if (m.kind >= 1 && m.kind <= 7)
            model.largestMaterialProduct =
                std::max(model.largestMaterialProduct, int32_t(m.factor) * int32_t(m.value));
    model.radius = top->value;
    return 1;
}

namespace {

// Graphics that name the same file ("box", "BOX.3DI") share one model.
std::string cacheKey(std::string_view graphic) {
    // "box" and "BOX.3DI" give the same key, so they share one entry.
    return platform::asciiUpper(model_FileName(graphic));
}

ModelRecord* findLoaded(const ModelTables& tables, const std::string& key) {
    // A linear scan that rebuilds each stored name's key.
    for (const auto& m : tables.models)
        if (cacheKey(m->name) == key) return m.get();
    return nullptr;
}

// Failed keys stay until model_ResetTables, so model_Known also answers true for them.
bool failedBefore(const ModelTables& tables, const std::string& key) {
    return std::find(tables.failed.begin(), tables.failed.end(), key) != tables.failed.end();
}

}  // namespace

bool model_Known(const MissionContext& ctx, std::string_view graphic) {
    std::string key = cacheKey(graphic);
    return findLoaded(ctx.models, key) != nullptr || failedBefore(ctx.models, key);
}

ModelRecord* model_Get(MissionContext& ctx, std::string_view graphic, bool* loaded) {
    // Cleared first so callers see false on every early return.
    if (loaded != nullptr) *loaded = false;
    if (graphic.empty()) return nullptr;
    ModelTables& tables = ctx.models;
    std::string key = cacheKey(graphic);
    if (ModelRecord* hit = findLoaded(tables, key)) return hit;
    if (failedBefore(tables, key)) return nullptr;

    auto model = std::make_unique<ModelRecord>();
    model->name = std::string(graphic);
    // Stays the reason when the table is full and no file is read; loaded then stays false.
    std::string why = "the model table is full";
    int ok = 0;
    if (tables.models.size() < size_t(kMaxModels)) {
        if (loaded != nullptr) *loaded = true;
        ok = model_Load(ctx, *model, model_FileName(graphic), &why);
    }
    if (!ok) {
        // Remembered on every failure, the full-table case included.
        tables.failed.push_back(key);
        model_Log(ctx, "Could not load model " + model_FileName(graphic) + ": " + why + "\n");
        return nullptr;
    }
    // Each record is owned by a unique_ptr, so the pointer handed out survives later growth of the
    // table.
    return tables.models.emplace_back(std::move(model)).get();
}

int itemdef_LoadAll(MissionContext& ctx, const RtxtTable* names) {
    // The tables are reset before the definitions are read, and the reset clears the definitions'
    // model pointers first.
    model_SetMode(ctx, 1);
    model_ResetTables(ctx);
    if (!itemdef_Load(ctx.engine, ctx.items, "items.def", kItemDefsKey)) return 0;
    itemdef_LoadNames(ctx.items, names);
    return 1;
}

namespace {

// Calls `use` with each definition of the page's items that has no model yet and a graphic
// that could have one, with that graphic; stops when it returns false.
template <typename Use>
void forEachWantingModel(const MissionContext& ctx, const MissionPage& page, Use&& use) {
    // The item count is clamped so a bad count cannot read past the page's item array.
    const int n = std::clamp(page.itemCount, 0, kMaxItems);
    for (int i = 0; i < n; ++i) {
        int index = page.items[i].defIndex;
        // Indices outside the definitions are skipped, as is everything when no definitions are
        // loaded.
        if (index < 0 || index >= ctx.items.count || ctx.items.defs == nullptr) continue;
        ItemDef& def = ctx.items.defs[index];
        std::string graphic =
            fieldText({reinterpret_cast<const uint8_t*>(def.graphic), sizeof def.graphic});
        // Definitions with a model, without a graphic or of person type are left alone.
        if (def.model != nullptr || graphic.empty() || def.type == kItemPerson) continue;
        if (!use(def, graphic)) return;
    }
}

}  // namespace

std::string model_NextToRead(const MissionContext& ctx, const MissionPage& page) {
    std::string next;
    forEachWantingModel(ctx, page, [&](ItemDef&, std::string& graphic) {
        // Known graphics, loaded or failed, are passed over, so the answer matches the next file
        // model_LoadPageModels would read.
        if (model_Known(ctx, graphic)) return true;
        next = std::move(graphic);
        return false;
    });
    return next;
}

int model_LoadPageModels(MissionContext& ctx, MissionPage& page,
                         const std::function<void(std::string_view graphic)>& beforeLoad) {
    int read = 0;
    forEachWantingModel(ctx, page, [&](ItemDef& def, const std::string& graphic) {
        // The callback fires only when a file is about to be read, not for cached or failed
        // graphics.
        if (beforeLoad && !model_Known(ctx, graphic)) beforeLoad(graphic);
        bool loaded = false;
        def.model = model_Get(ctx, graphic, &loaded);
        // Counts only files read that gave a model; cache hits and failures add nothing.
        read += loaded && def.model != nullptr;
        return true;
    });
    return read;
}

void model_TakeKnownModels(MissionContext& ctx, MissionPage& page) {
    forEachWantingModel(ctx, page, [&](ItemDef& def, const std::string& graphic) {
        // A failed graphic is also known and gives null, so its definition keeps no model.
        if (model_Known(ctx, graphic)) def.model = model_Get(ctx, graphic);
        return true;
    });
}

}  // namespace qarnedit
