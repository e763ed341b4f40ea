/*
 * Reads a terrain definition file into a TerrainDef, loads the pictures it names into a page's
 * TerrainLayers, and reads the sky list. mis_ResolveTerrain drives the terrain side: it clears the
 * layers, fills ctx.terrain through terrain_LoadDef (defaults, then readDefLine for each line),
 * and only then runs the loaders, which take their file names from ctx.terrain. The colour,
 * relief, detail-colour and character-map loaders run in that order, then the edge layer is built
 * from the relief. Pictures are copied only when they are kSide by kSide, except the detail colour
 * picture. sky_LoadList parses "sunsets.def" in begin/end blocks; sky_Find and sky_LoadNames work
 * on the list it fills.
 */
#include "qarnedit/mission/Terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/CaseBlindPath.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/FileLayer.h"
#include "qarnedit/engine/ImageFiles.h"
#include "qarnedit/engine/Jpeg.h"
#include "qarnedit/engine/LineParser.h"
#include "qarnedit/engine/TextTable.h"
#include "qarnedit/engine/Util.h"
#include "qarnedit/mission/Mission.h"

namespace qarnedit {

namespace {

// The wrapping in the smoothing and edge passes uses "& (kSide - 1)", which equals a modulo only
// while kSide is a power of two.
constexpr int kSide = TerrainLayers::kSide;
constexpr size_t kCells = TerrainLayers::kCells;

// A null token never matches, so a missing keyword or value falls through every comparison; the
// comparison ignores case.
bool is(const char* token, const char* word) {
    return token != nullptr && platform::equalsNoCase(token, word);
}

template <size_t N>
void setText(char (&field)[N], std::string_view text) {
    mission_SetText(field, text);
}

// Used for the 16.16 fields horizon and water_opacity: the text is parsed as a real number, then
// converted by util_RealToFixed.
int32_t realToFixed(const char* text) { return util_RealToFixed(util_ParseReal(text)); }

// The extension of a file name, after its last '.', lower-cased; empty without one.
std::string extensionOf(std::string_view name) {
    // rfind takes the last dot, so "a.b.PCX" gives "pcx" and "desert" gives "".
    size_t dot = name.rfind('.');
    return platform::asciiLower(dot == std::string_view::npos ? std::string_view()
                                                              : name.substr(dot + 1));
}

template <size_t N>
std::string_view fieldText(const char (&field)[N]) {
    return mission_Text(field);
}

// A picture named by a definition: bare names only, with the default extension when the name
// has no dot. A name that could leave the game folder is dropped.
template <size_t N>
void setPictureName(char (&field)[N], const char* value, std::string_view extension) {
    // A rejected name leaves the field empty; extensionOf then gives "", so every loader skips
    // that picture.
    std::string name(value);
    if (!terrain_IsBareName(name)) {
        setText(field, "");
        return;
    }
    // Example: "ground" under color_map becomes "ground.tga", while "ground.pcx" is kept as given.
    if (name.find('.') == std::string::npos) name.append(".").append(extension);
    setText(field, name);
}

// Every picture field is a char[16], so one pointer-to-member type covers the whole table; the
// extension is the default added to a name without a dot.
struct PictureKey {
    const char* keyword;
    char (TerrainDef::*field)[16];
    const char* extension;
};
constexpr PictureKey kPictures[] = {
    {"color_map", &TerrainDef::color_map, "tga"},
    {"elev_map", &TerrainDef::elev_map, "pcx"},
    {"detail_map", &TerrainDef::detail_map, "pcx"},
    {"detail_color", &TerrainDef::detail_color, "tga"},
    {"detail_elev", &TerrainDef::detail_elev, "pcx"},
    {"detail_shade", &TerrainDef::detail_shade, "pcx"},
    {"char_data", &TerrainDef::char_data, "txt"},
    {"sky_map", &TerrainDef::sky_map, "pcx"},
    {"sky_palette", &TerrainDef::sky_palette, "pcx"},
    {"water_map", &TerrainDef::water_map, "pcx"},
    {"water_palette", &TerrainDef::water_palette, "pcx"},
    {"moon_sun_object", &TerrainDef::moon_sun_object, "3do"},
    {"star_field", &TerrainDef::star_field, "sky"},
};

// Keywords are tried in order: picture names, then the whole-number keys, then the chain below.
// The first match stores its value and stops, and a keyword that matches nothing is ignored.
// value(i) gives "" for a token past the end of the line.
void readDefLine(EngineContext& ctx, std::string_view file, int line, TerrainDef& d,
                 const AsciiTokens& t) {
    const char* key = t.token[0];
    auto value = [&](int i) { return i < t.count ? t.token[i] : ""; };
    auto number = [&](int i, int bits) { return ascii_FieldNumber(ctx, file, line, t, i, bits); };
    // The number is narrowed through uint64_t to uint32_t before int32_t, so a field read as
    // 4294967295 would be stored as -1.
    auto whole = [&](int i) { return int32_t(uint32_t(uint64_t(number(i, 32)))); };
    // Only the low 8 bits of the field are kept.
    auto byte = [&](int i) { return uint8_t(uint64_t(number(i, 8))); };
    for (const PictureKey& p : kPictures) {
        if (!is(key, p.keyword)) continue;
        setPictureName(d.*p.field, value(1), p.extension);
        return;
    }
    static constexpr struct {
        const char* keyword;
        int32_t TerrainDef::*field;
    } kWholes[] = {
        {"saturation", &TerrainDef::saturation}, {"gamma", &TerrainDef::gamma},
        {"sun_slope", &TerrainDef::sun_slope},   {"sky_height", &TerrainDef::sky_height},
        {"scale_bits", &TerrainDef::scale_bits}, {"fog_level", &TerrainDef::fog_level},
    };
    for (const auto& w : kWholes) {
        if (!is(key, w.keyword)) continue;
        d.*w.field = whole(1);
        return;
    }
    if (is(key, "terrain_name")) {
        setText(d.terrain_name, value(1));
    } else if (is(key, "terrain_creator")) {
        setText(d.terrain_creator, value(1));
    } else if (is(key, "water_height")) {
        // Kept in 17.15 fixed point: what its 32 bits hold.
        d.water_height =
            int32_t(ascii_FieldNumber(ctx, file, line, t, 1, 17, -65536, 65535) * 32768);
    } else if (is(key, "water_opacity")) {
        d.water_opacity = realToFixed(value(1));
    } else if (is(key, "horizon")) {
        d.horizon = realToFixed(value(1));
    } else if (is(key, "camouflage")) {
        // A word outside these three leaves camouflage unchanged; after terrain_SetDefaults that
        // is 0, green.
        const char* words[] = {"green", "brown", "white"};
        for (int i = 0; i < 3; ++i)
            if (is(value(1), words[i])) d.camouflage = i;
    } else if (is(key, "filter")) {
        // Reads three whole numbers from tokens 1, 2 and 3.
        for (int i = 0; i < 3; ++i) d.filter[i] = whole(1 + i);
    } else if (is(key, "fog_color")) {
        // Packs the three bytes as 0x00RRGGBB, for example "255 128 0" gives 0xFF8000; this also
        // clears the top byte of the default 0xC0C0C0C0.
        d.fog_color = uint32_t(byte(1)) * 65536u + uint32_t(byte(2)) * 256u + uint32_t(byte(3));
    } else if (is(key, "turbidity")) {
        double v = util_ParseReal(value(1));
        // A non-finite value becomes 0. Clamping to ±3e9 keeps the conversion to int64_t defined
        // before util_Saturate narrows it, and the conversion truncates, so "2.7" becomes 2.
        d.turbidity[0] = std::isfinite(v) ? util_Saturate(int64_t(std::clamp(v, -3e9, 3e9))) : 0;
        d.turbidity[1] = whole(2);
        d.turbidity[2] = whole(3);
    } else if (is(key, "type") && t.count == 5 && d.typeCount < kMaxTerrainTypes) {
        const char* surfaces[] = {"dirt", "grass", "snow", "cement", "sand", "packed_dirt"};
        TerrainType& type = d.types[d.typeCount++];
        type.red = byte(1);
        type.green = byte(2);
        type.blue = byte(3);
        type.surface = kSurfaceOther;
        // Index i + 1 follows the TerrainSurface order: "grass" gives 2, kSurfaceGrass, and an
        // unknown word stays kSurfaceOther.
        for (int i = 0; i < 6; ++i)
            if (is(value(4), surfaces[i])) type.surface = uint8_t(i + 1);
    }
}

bool isFullSize(int width, int height) { return width == kSide && height == kSide; }

void copyPixels(const Image32& picture, std::span<uint32_t> layer, size_t count) {
    // Copies the fewest of the requested count, the layer's cells and the picture's whole 4-byte
    // pixels, so a short buffer never over-reads.
    count = std::min({count, layer.size(), picture.pixels.size() / 4});
    std::memcpy(layer.data(), picture.pixels.data(), count * 4);
}

void loadColorLayer(MissionContext& ctx, MissionPage& page) {
    // The JPEG form of the colour map takes precedence; tga or pcx is read only when it fails. A
    // picture that is not full size leaves the layer as mis_ResolveTerrain cleared it.
    if (mis_LoadColorMapJpg(ctx, page)) return;
    std::string name(fieldText(ctx.terrain.color_map));
    std::string ext = extensionOf(name);
    Image32 picture;
    ImageResult read = ImageResult::NotFound;
    if (ext == "tga") read = tga_Read32(ctx.engine, picture, name);
    if (ext == "pcx") read = pcx_Read32(ctx.engine, picture, name);
    if (read == ImageResult::Read && isFullSize(picture.width, picture.height))
        copyPixels(picture, page.terrainLayers->color, kCells);
}

// An r16 relief is copied as read (with ctx.falseColourRelief passed to the reader), and an 8-bit
// pcx relief is smoothed into 16-bit heights. Any other extension leaves the relief layer
// untouched.
void loadRelief(MissionContext& ctx, MissionPage& page) {
    std::string name(fieldText(ctx.terrain.elev_map));
    std::string ext = extensionOf(name);
    TerrainLayers& layers = *page.terrainLayers;
    if (ext == "r16") {
        Image32 picture;
        if (r16_Read32(ctx.engine, picture, name, ctx.falseColourRelief) == ImageResult::Read &&
            isFullSize(picture.width, picture.height))
            copyPixels(picture, layers.relief, kCells);
    } else if (ext == "pcx") {
        Image8 picture;
        if (pcx_Read8(ctx.engine, picture, name) == ImageResult::Read &&
            isFullSize(picture.width, picture.height) && picture.pixels.size() >= kCells)
            terrain_SmoothHeights(picture.pixels.data(), layers.relief.data());
    }
}

// A detail_color name without a .tga extension clears detailFlag. A readable tga of any size is
// copied up to kCells pixels. rawDetail keeps the pixels as read, and shadedDetail gets the
// alpha-modulated copy.
void loadDetail(MissionContext& ctx, MissionPage& page) {
    TerrainLayers& layers = *page.terrainLayers;
    std::string name(fieldText(ctx.terrain.detail_color));
    if (extensionOf(name) != "tga") {
        layers.detailFlag = 0;
        return;
    }
    Image32 picture;
    if (tga_Read32(ctx.engine, picture, name) != ImageResult::Read) return;
    size_t count = std::min(size_t(picture.width) * size_t(picture.height), kCells);
    copyPixels(picture, layers.rawDetail, count);
    std::copy_n(layers.rawDetail.begin(), count, layers.shadedDetail.begin());
    terrain_AlphaModulate(layers.shadedDetail.data(), count);
    layers.stripDescription = {};
}

void loadCharacterMap(MissionContext& ctx, MissionPage& page) {
    TerrainLayers& layers = *page.terrainLayers;
    std::string name(fieldText(ctx.terrain.detail_map));
    if (extensionOf(name) != "pcx") {
        layers.detailFlag = 0;
        return;
    }
    // Taken before the read: a save by someone else meanwhile shows at this page's save.
    if (auto disk = file_ResolveDisk(ctx.engine, name)) layers.charMapStamp = file_StampOf(*disk);
    Image8 picture;
    if (pcx_Read8(ctx.engine, picture, name) != ImageResult::Read ||
        !isFullSize(picture.width, picture.height) || picture.pixels.size() < kCells)
        return;
    // On success the palette is converted from four bytes per entry to three, with bytes 0 and 2
    // swapped. The map is then marked unmodified.
    std::copy_n(picture.pixels.begin(), kCells, layers.charMap.begin());
    for (int i = 0; i < 256; ++i) {
        layers.palette[size_t(i) * 3 + 0] = picture.palette[size_t(i) * 4 + 2];
        layers.palette[size_t(i) * 3 + 1] = picture.palette[size_t(i) * 4 + 1];
        layers.palette[size_t(i) * 3 + 2] = picture.palette[size_t(i) * 4 + 0];
    }
    layers.charMapModified = 0;
}

}  // namespace

bool terrain_IsBareName(std::string_view name) {
    // Examples: "desert" passes, "maps/desert", "C:desert" and ".." fail, and "..desert" passes
    // because it has no separator.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string_view::npos;
}

void terrain_SetDefaults(TerrainDef& def) {
    // Zeroing first clears every name, typeCount and the type table, so only the fields below get
    // non-zero defaults; horizon 65536 is 1.0 in 16.16.
    std::memset(&def, 0, sizeof def);
    def.sky_height = 1236;
    def.sun_slope = 60;
    def.horizon = 65536;
    def.turbidity[0] = 23;
    def.turbidity[1] = 8;
    def.turbidity[2] = 4;
    def.fog_color = 0xC0C0C0C0;
}

int terrain_LoadDef(EngineContext& ctx, std::string_view terrainName, TerrainDef& def) {
    terrain_SetDefaults(def);
    // Defaults are set before the name check, so a rejected name still leaves a usable default
    // definition.
    if (!terrain_IsBareName(terrainName)) return 0;
    std::string file(terrainName);
    util_SetExtension(file, "trn");
    int result = ascii_ParseFile(
        ctx, file,
        [&](const AsciiTokens* t, int line) {
            // The callback accepts every line, so the result depends only on ascii_ParseFile; a
            // null token list carries no fields and is skipped.
            if (t != nullptr) readDefLine(ctx, file, line, def, *t);
            return 0;
        },
        0);
    return result == 0 ? 1 : 0;
}

int mis_LoadColorMapJpg(MissionContext& ctx, MissionPage& page) {
    if (!page.terrainLayers) return 0;
    std::string name(fieldText(ctx.terrain.color_map));
    // Without a colour-map name there is nothing to look for; otherwise the name with its
    // extension set to jpg is tried.
    if (name.empty()) return 0;
    util_SetExtension(name, "jpg");
    PoolBlock file = file_LoadFileEx(ctx.engine, name);
    if (!file) return 0;
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    int width = 0, height = 0;
    // The JPEG header is probed before decoding, so a picture of the wrong size never touches the
    // layer.
    if (!jpeg_Probe(bytes, width, height) || !isFullSize(width, height)) return 0;
    ZeroedLayer<uint32_t>& layer = page.terrainLayers->color;
    // The 32-bit colour layer is handed to the decoder as raw bytes, four per cell.
    std::span<uint8_t> pixels(reinterpret_cast<uint8_t*>(layer.data()), layer.size() * 4);
    if (jpeg_Decode(bytes, width, height, pixels)) return 1;
    std::fill(layer.begin(), layer.end(), 0u);  // no half-decoded picture
    return 0;
}

int mis_ResolveTerrain(MissionContext& ctx, MissionPage& page) {
    // No layers or no terrain name means nothing to load; this counts as success.
    if (!page.terrainLayers) return 1;
    TerrainLayers& layers = *page.terrainLayers;
    // Starts every call from cleared layers with detailFlag set; the detail and character-map
    // loaders may clear the flag again.
    layers.clear();
    layers.detailFlag = 1;
    if (page.terrain[0] == 0) return 1;
    // ctx.terrain must be filled before the loaders run, because every loader takes its file name
    // from it.
    if (!terrain_LoadDef(ctx.engine, fieldText(page.terrain), ctx.terrain)) return 0;
    loadColorLayer(ctx, page);
    loadRelief(ctx, page);
    loadDetail(ctx, page);
    loadCharacterMap(ctx, page);
    // Edges are derived from the relief, so this has to follow loadRelief.
    terrain_BuildEdges(layers.relief.data(), layers.edge.data());
    // The shift undoes the × 32768 applied when water_height was read: a file value of 2 was
    // stored as 65536 and comes back as 2.
    page.terrainWaterHeight = ctx.terrain.water_height >> 15;
    return 1;
}

// A wrapping 3×3 weighted sum: diagonals weigh 512, orthogonal neighbours 768 and the cell itself
// 2304, 7424 in all. The × 2259 >> 16 step scales the total to 16 bits, so a flat height h gives
// about h × 255.9: 1 gives 255 and 255 gives 65255.
void terrain_SmoothHeights(const uint8_t* h, uint32_t* relief) {
    for (int y = 0; y < kSide; ++y) {
        const uint8_t* up = h + size_t((y + kSide - 1) & (kSide - 1)) * kSide;
        const uint8_t* row = h + size_t(y) * kSide;
        const uint8_t* down = h + size_t((y + 1) & (kSide - 1)) * kSide;
        for (int x = 0; x < kSide; ++x) {
            int l = (x + kSide - 1) & (kSide - 1), r = (x + 1) & (kSide - 1);
            int64_t d = up[l] + up[r] + down[l] + down[r];
            int64_t e = row[l] + row[r] + up[x] + down[x] + 3 * row[x];
            relief[size_t(y) * kSide + size_t(x)] =
                uint32_t(((512 * d + 768 * e) * 2259) >> 16) & 0xFFFFu;
        }
    }
}

// Compares each cell with its four orthogonal neighbours, wrapping at the borders; diagonal
// neighbours are not looked at.
void terrain_BuildEdges(const uint32_t* relief, uint32_t* edge) {
    for (int y = 0; y < kSide; ++y) {
        const uint32_t* up = relief + size_t((y + kSide - 1) & (kSide - 1)) * kSide;
        const uint32_t* row = relief + size_t(y) * kSide;
        const uint32_t* down = relief + size_t((y + 1) & (kSide - 1)) * kSide;
        for (int x = 0; x < kSide; ++x) {
            int l = (x + kSide - 1) & (kSide - 1), r = (x + 1) & (kSide - 1);
            uint32_t v = row[x];
            bool flat = up[x] == v && down[x] == v && row[l] == v && row[r] == v;
            edge[size_t(y) * kSide + size_t(x)] = flat ? 0u : 0x404040u;
        }
    }
}

void terrain_AlphaModulate(uint32_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t p = pixels[i];
        // Each byte b is widened to 15 bits by b × 257 >> 1, so 255 becomes 32767.
        uint32_t a = (((p >> 24) & 0xFF) * 257) >> 1;
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            uint32_t c = (((p >> shift) & 0xFF) * 257) >> 1;
            // For each colour byte: 32767 × 32767 >> 16 >> 7 gives 127, so a full channel at full
            // alpha comes out as 127, about c × a / 510.
            out |= (((c * a) >> 16) >> 7) << shift;
        }
        // The alpha is inverted onto 0–127: an opaque 255 gives 127 ^ 0x7F = 0, and a transparent
        // 0 gives 127.
        uint32_t alpha = (((a * (a | 0x7F7F)) >> 16) >> 7) ^ 0x7F;
        pixels[i] = out | (alpha << 24);
    }
}

// Each "begin" starts a fresh entry named by its value, the lines up to "end" fill it, and "end"
// appends it. A block without "end" is never added. The callback returns 1 to reject a line, which
// ends the read with 0.
int sky_LoadList(EngineContext& ctx, SkyList& list) {
    list.count = 0;
    std::memset(list.entries, 0, sizeof list.entries);
    const char* file = "sunsets.def";
    if (!file_Exists(ctx, file)) return 0;
    SkyEntry current{};
    int result = ascii_ParseFile(
        ctx, file,
        [&](const AsciiTokens* t, int line) {
            if (t == nullptr) return 0;
            const char* key = t->token[0];
            const char* value = t->count > 1 ? t->token[1] : "";
            if (is(key, "begin")) {
                current = SkyEntry{};
                setText(current.name, value);
            } else if (is(key, "end")) {
                // A 65th "end" is rejected; the 64 entries already added stay in the list.
                if (list.count >= kMaxSkies) return 1;
                list.entries[list.count++] = current;
            } else if (is(key, "skygrad")) {
                setText(current.skygrad, value);
            } else if (is(key, "clouds")) {
                setText(current.clouds, value);
            } else if (is(key, "skyheight")) {
                current.skyheight =
                    uint32_t(uint64_t(ascii_FieldNumber(ctx, file, line, *t, 1, 32)));
            } else if (is(key, "horizon")) {
                current.horizon = realToFixed(value);
            } else {
                static constexpr struct {
                    const char* keyword;
                    uint8_t SkyEntry::*field;
                } kBytes[] = {
                    {"id", &SkyEntry::id}, {"gamma", &SkyEntry::gamma}, {"sat", &SkyEntry::sat},
                    {"r", &SkyEntry::r},   {"g", &SkyEntry::g},         {"b", &SkyEntry::b},
                };
                for (const auto& b : kBytes) {
                    if (!is(key, b.keyword)) continue;
                    current.*b.field =
                        uint8_t(uint64_t(ascii_FieldNumber(ctx, file, line, *t, 1, 8)));
                    return 0;
                }
                // An unknown keyword rejects the line and so the whole read.
                return 1;
            }
            return 0;
        },
        0);
    return result == 0 ? 1 : 0;
}

const SkyEntry* sky_Find(const SkyList& list, int32_t id) {
    if (list.count == 0) return nullptr;
    for (int i = 0; i < list.count; ++i)
        if (list.entries[i].id == id) return &list.entries[i];
    // When no entry has the id, entry 0 is returned. The id field is a uint8_t, so an id above 255
    // always falls back to it.
    return &list.entries[0];
}

void sky_LoadNames(EngineContext& ctx, SkyList& list, const RtxtTable* itemNames) {
    sky_LoadList(ctx, list);
    if (itemNames == nullptr) return;
    for (int i = 0; i < list.count && i < kMaxSkies; ++i) {
        SkyEntry& sky = list.entries[i];
        // sky.name may fill all 64 bytes without a terminator; the extra zero byte makes key a
        // terminated string.
        char key[sizeof sky.name + 1] = {};
        std::memcpy(key, sky.name, sizeof sky.name);
        // Entries are looked up by their sunsets.def name in the "SunSettings" category; entries
        // without a text keep that name.
        const RtxtEntry* named = texttable_Find(itemNames, "SunSettings", key);
        if (named == nullptr) continue;
        std::memset(sky.name, 0, sizeof sky.name);
        // Zeroing first and copying at most 63 bytes leaves the name always terminated.
        std::strncpy(sky.name, named->text, sizeof sky.name - 1);
    }
}

}  // namespace qarnedit
