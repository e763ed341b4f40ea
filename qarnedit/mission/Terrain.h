#pragma once
// Terrains and skies: the terrain definition file ("<terrain>.trn") with its pictures, loaded
// into a page's layers, and the sky list "sunsets.def".
//
// Names read from mission and definition files are bare file names looked up inside the game
// folder (and its archives); a name with a folder part, "..", or a drive letter is never opened.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qarnedit {

class EngineContext;
class RtxtTable;
struct MissionContext;
struct MissionPage;

enum TerrainSurface : uint8_t {
    kSurfaceOther,
    kSurfaceDirt,
    kSurfaceGrass,
    kSurfaceSnow,
    kSurfaceCement,
    kSurfaceSand,
    kSurfacePackedDirt,
};

struct TerrainType {
    uint8_t red, green, blue, surface;
};

inline constexpr int kMaxTerrainTypes = 100;

struct TerrainDef {
    TerrainType types[kMaxTerrainTypes];
    char terrain_name[80];
    char terrain_creator[36];
    char color_map[16], elev_map[16], detail_map[16], detail_color[16], detail_elev[16],
        detail_shade[16], char_data[16], sky_map[16], sky_palette[16], water_map[16],
        water_palette[16], moon_sun_object[16], star_field[16];
    int32_t camouflage;  // 0 green, 1 brown, 2 white
    int32_t sky_height;
    int32_t sun_slope;
    int32_t water_height;   // file value << 15
    int32_t water_opacity;  // 16.16
    int32_t filter[3];
    int32_t saturation;
    int32_t gamma;
    int32_t horizon;  // 16.16
    int32_t turbidity[3];
    int32_t reserved[2];
    int32_t typeCount;
    int32_t scale_bits;
    uint32_t fog_color;
    int32_t fog_level;
};

inline constexpr int kMaxSkies = 64;

struct SkyEntry {
    char name[64];
    char skygrad[16];
    char clouds[16];
    uint32_t skyheight;
    int32_t horizon;  // 16.16
    uint8_t id, gamma, sat, r, g, b;
};

struct SkyList {
    SkyEntry entries[kMaxSkies];
    int count = 0;
};

// True for a name that may be looked up inside the game folder: not empty, no folder part
// ('/' or '\'), no drive letter, not "." or "..".
bool terrain_IsBareName(std::string_view name);

// Sets the definition to its defaults, then reads "<terrain>.trn" into it: 1 when read or when
// there is no such file, 0 when a line was rejected or the name is not a bare name.
int terrain_LoadDef(EngineContext& ctx, std::string_view terrainName, TerrainDef& def);
void terrain_SetDefaults(TerrainDef& def);

// Loads the page's terrain pictures into its layers; 1, or 0 when the definition was rejected.
int mis_ResolveTerrain(MissionContext& ctx, MissionPage& page);
// Decodes the colour map's JPEG form into the page's colour layer; 1 or 0.
int mis_LoadColorMapJpg(MissionContext& ctx, MissionPage& page);

// Empties the list and reads "sunsets.def"; 1 when read, 0 when found nowhere or a line was
// rejected (the entries completed before it stay).
int sky_LoadList(EngineContext& ctx, SkyList& list);
// The entry a mission's sky value names: the first with that id, else entry 0; null when the
// list is empty.
const SkyEntry* sky_Find(const SkyList& list, int32_t id);
// Reads the sky list as sky_LoadList does and gives each sky the display name the item-name
// table has for it; none without a table.
void sky_LoadNames(EngineContext& ctx, SkyList& list, const RtxtTable* itemNames);

// Heights of an 8-bit height picture smoothed over each cell's neighbours (wrapping).
void terrain_SmoothHeights(const uint8_t* heights, uint32_t* relief);
// 0x404040 on every cell whose relief differs from one of its four neighbours (wrapping).
void terrain_BuildEdges(const uint32_t* relief, uint32_t* edge);
// Scales each colour of {blue, green, red, alpha} pixels by alpha / 510, as the view blends
// the detail picture.
void terrain_AlphaModulate(uint32_t* pixels, size_t count);

}  // namespace qarnedit
