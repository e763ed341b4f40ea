#pragma once
// The mission held in memory: a page with its general information, items, selection, waypoint
// lists, groups, events, wav lists, layers, area triggers, briefing and (for the user's two
// pages) the terrain's pictures; and the operations that keep its tables consistent.
//
// Every table has a fixed maximum and a count of entries in use. No operation writes past a
// table: a full table refuses the new entry and says so through its result.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qarnedit/mission/MissionContext.h"

namespace qarnedit {

inline constexpr int kMaxItems = 5000;
inline constexpr int kMaxWaypointLists = 128;  // list 0 is never used
inline constexpr int kMaxWaypointPoints = 32;
inline constexpr int kMaxGroups = 64;  // group 0 is never used
inline constexpr int kMaxEvents = 256;
inline constexpr int kMaxEventRows = 10;
inline constexpr int kMaxWavLists = 32;  // list 0 is never used
inline constexpr int kMaxLayers = 32;
inline constexpr int kMaxAreaTriggers = 100;  // trigger 0 is never used
inline constexpr int kMaxBlinkGroup = 126;

inline constexpr int32_t kWaypointMarkerId = 6005;
inline constexpr int32_t kRadiusMarkerId = 6006;
inline constexpr int32_t kAreaTriggerMarkerId = 6013;
inline constexpr int32_t kEventTriggerKind = 2;  // trigger row naming another event

// Mission attribute bits.
enum MissionAttribute : uint32_t {
    kMissionWaterOverride = 1u << 0,
    kMissionFogLevelOverride = 1u << 1,
    kMissionFogColorOverride = 1u << 2,
    kMissionWeatherOverride = 1u << 3,
    kMissionNoVoxels = 1u << 4,
    kMissionNight = 1u << 20,
    kMissionNoShadows = 1u << 21,
    kMissionAttackDefend = 1u << 23,
    kMissionCooperative = 1u << 24,
    kMissionDeathmatch = 1u << 25,
    kMissionKingOfTheHill = 1u << 26,
    kMissionFlagball = 1u << 27,
    kMissionCaptureTheFlag = 1u << 28,
    kMissionTeamDeathmatch = 1u << 29,
    kMissionTeamKingOfTheHill = 1u << 30,
    kMissionSearchAndDestroy = 1u << 31,
};

// Rows of the default loadout table.
enum LoadoutRow : int { kLoadSidearm, kLoadPrimary, kLoadSecondary, kLoadExplosives, kLoadAux };

// One placed object. Positions are in 1/256 m, headings in whole degrees.
struct MissionItem {
    int32_t type_id;  // definition id
    int32_t id;       // serial number
    int32_t type;     // copied from the definition (ItemType)
    int32_t x, y, z;
    int32_t facing;   // heading, 0 = north
    int32_t facing2;  // pitch, 90 = up
    int32_t reserved;
    int32_t team;
    int32_t map_symbol;
    int32_t bmsi_attributes;
    int32_t nolessthan, nomorethan;
    int32_t name_index;
    int32_t weapon_type, sweapon_type;
    int32_t group_id;
    int32_t waypoint_id;
    int32_t wpnumber;
    int32_t wpdistance;
    int32_t fov;
    int32_t alert_state;
    int32_t obliqueness;
    int32_t movetimer, crouchtimer, shoottimer, attention;
    int32_t advancetimer;
    int32_t waccuracy2, perception2, perfectionist2;
    int32_t edistances[2];
    char bumper[4];  // four characters, not terminated when all four are used
    int32_t camo_type, speed, ai, advance, formation, icon_value;
    int32_t ammo_50_cal, ammo_tow, ammo_stinger, ammo_grenade;
    int32_t delay, smoke_time;
    char name_override[4];
    int8_t blink_parent_a, blink_parent_b;
    int8_t blink_group_a, blink_group_b;
    int8_t grenades;
    int8_t wpgoal[4];
    int32_t attributes;
    int32_t defIndex;  // position in the definition table; -1 when the id names no definition
    int32_t hidden;
    int32_t layer;
    uint32_t markBits;
    int32_t further;
    int32_t loadout[5];
    int32_t group_rel;
    int32_t ttoolindex;
};

struct WaypointList {
    char description[1280];
    int32_t flags;  // bit 0 no loop, bit 1 blue team, bit 2 red team
    int32_t color;
    int32_t count;
    int32_t points[kMaxWaypointPoints];  // item indices, in route order
};

struct MissionGroup {
    char description[256];
    int32_t flags;
    int32_t color;
    int32_t commander;
    int32_t members;  // rebuilt, never stored in files
};

struct EventRow {
    int32_t v[8];
};

struct MissionEvent {
    char name[60];
    int32_t flags;  // bit 0 reset after the reset time, bit 1 pre-mission, bit 2 post-mission
    int32_t reset;  // seconds
    int32_t delay;  // seconds
    int32_t triggerCount;
    int32_t actionCount;
    EventRow triggers[kMaxEventRows];
    EventRow actions[kMaxEventRows];
    int32_t firstTrigger;  // filled by the binary export
    int32_t firstAction;
};

struct WavList {
    char description[256];
    char file_name[40];
};

struct LayerInfo {
    char name[256];
    int32_t color;
};

struct AreaTrigger {
    char description[256];
    int32_t flags;
    int32_t color;
    // Rebuilt from the markers.
    int32_t number;  // its own number when a marker belongs to it, else 0
    int32_t westmost;
    int32_t minX, maxY, maxX, minY;
};

struct WindEntry {
    char name[24];
    int32_t start, stop;
    int16_t heading, speed;
};

// Everything of a page that is plain data; cleared by zeroing.
struct MissionRecord {
    char name[80];
    char designer[80];
    char terrain[16];
    char cnv_file[16];
    char tt_file[16];
    int32_t terrain_color;
    uint32_t attrib;
    uint32_t visible_if;
    uint32_t notvisible_if;
    int32_t arty;
    int32_t water_level;
    int32_t fog_level;
    uint32_t fog_color;
    int32_t weather_type;
    int32_t sunset;
    int32_t loadout[5][5];  // [LoadoutRow][class]
    int32_t teammate[2];
    int32_t wind[2];  // speed, direction
    uint32_t hiddenLayers;
    int32_t defaultLayer;
    int32_t lowest_elev;
    int32_t terrainWaterHeight;
    int32_t wpNames[2][8];  // blue, red
    int32_t itemCount;
    MissionItem items[kMaxItems];
    int32_t selCount;
    int32_t selection[kMaxItems];
    WaypointList waypoints[kMaxWaypointLists];
    MissionGroup groups[kMaxGroups];
    int32_t eventCount;
    MissionEvent events[kMaxEvents];
    WavList wavs[kMaxWavLists];
    LayerInfo layers[kMaxLayers];
    AreaTrigger areaTriggers[kMaxAreaTriggers];
    int32_t generalLoadout[6];
    int32_t time_limit;
    int32_t tank_loadout;
    char briefing[256];
    int8_t subgoals_win[4];
    int8_t subgoals_lose[4];
};

// Size and position of the character-map strip's picture; reset when a terrain loads.
struct StripDescription {
    int32_t width = 0, height = 0, x = 0, y = 0;
};

// The terrain's pictures: only the user's two pages have them.
// A terrain layer: a fixed number of values, zero when made. Its memory comes zeroed from the
// system, so a layer costs nothing until it is written; filling the layers of both pages (44 MB)
// byte by byte used to be most of the editor's start-up.
template <typename T>
class ZeroedLayer {
public:
    explicit ZeroedLayer(size_t count)
        : data_(static_cast<T*>(std::calloc(count, sizeof(T)))), size_(count) {
        if (!data_) throw std::bad_alloc();
    }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    size_t size() const { return size_; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    T& operator[](size_t i) { return data_.get()[i]; }
    const T& operator[](size_t i) const { return data_.get()[i]; }
    // Back to zeros: fresh zeroed memory where the system has it, so pages nobody writes again
    // are never touched.
    void zero() {
        if (T* fresh = static_cast<T*>(std::calloc(size_, sizeof(T))))
            data_.reset(fresh);
        else
            std::fill(begin(), end(), T{});
    }
    operator std::span<T>() { return {data(), size_}; }
    operator std::span<const T>() const { return {data(), size_}; }

private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, Free> data_;
    size_t size_;
};

// Which file stood under a name, and how it was: another program's save changes one of these.
struct FileStamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file `path` names now; none when there is no such file.
std::optional<FileStamp> file_StampOf(const std::filesystem::path& path);

struct TerrainLayers {
    static constexpr int kSide = 1024;
    static constexpr size_t kCells = size_t(kSide) * kSide;
    static constexpr int kStripWidth = 768, kStripHeight = 256;

    TerrainLayers();
    void clear();

    ZeroedLayer<uint32_t> color;   // {blue, green, red, 0}
    ZeroedLayer<uint32_t> relief;  // heights
    ZeroedLayer<uint32_t> edge;    // 0x404040 where the relief changes
    ZeroedLayer<uint8_t> charMap;
    std::array<uint8_t, 768> palette{};  // red, green, blue per character-map value
    ZeroedLayer<uint32_t> shadedDetail;
    ZeroedLayer<uint32_t> rawDetail;
    ZeroedLayer<uint32_t> strip;  // 768 x 256
    StripDescription stripDescription;
    int32_t detailFlag = 0;
    int32_t charMapModified = 0;
    // The character map's file on disk as the page last read or wrote it; none when it came
    // from an archive or was not there. Another page's or program's save changes it.
    std::optional<FileStamp> charMapStamp;
};

struct MissionPage : MissionRecord {
    std::string path;                    // file last opened or saved; empty for a new page
    std::optional<FileStamp> pathStamp;  // that file as this page last read or wrote it
    std::vector<WindEntry> windGusts;    // read from metafiles, never written
    std::unique_ptr<TerrainLayers> terrainLayers;  // null on clipboard and scratch pages
    // The page as a save writes it (without the date line) when it was last opened or saved;
    // none for a page as new, as mission_Clear leaves it. What tells a changed page.
    std::optional<std::string> savedText;

    // Pages live in memory that comes zeroed from the system, so a new page's record (1.7 MB)
    // is zero without being written: the editor makes four at every start.
    static void* operator new(size_t size);
    static void operator delete(void* p) noexcept;
};

// A zeroed page (not yet given its defaults); `withTerrain` for the user's two pages.
std::unique_ptr<MissionPage> mission_NewPage(bool withTerrain);
// Gives a page from mission_NewPage what mission_Clear gives a used one, without zeroing it again.
void mission_InitNewPage(MissionContext& ctx, MissionPage& page);
// Swaps everything two pages hold, their terrain pictures included.
void mission_SwapPages(MissionPage& a, MissionPage& b);

// The colour table.
struct NamedColor {
    uint32_t color;  // 0x00RRGGBB
    char name[32];
};
inline constexpr int kNamedColorCount = 23;
extern const NamedColor kNamedColors[kNamedColorCount];
uint32_t color_ByIndex(int index);
int color_IndexByName(std::string_view name);

void mission_Clear(MissionContext& ctx, MissionPage& page);
void mission_SetDefaults(MissionPage& page);
void mission_DefaultPlayerNames(MissionContext& ctx, MissionPage& page);
void mission_DefaultLayerColors(MissionPage& page);

void mission_ItemDefaults(const MissionContext& ctx, MissionItem& item);
// Index of a new item with its defaults, or -1 when the page holds 5000 items.
int mission_AddItem(const MissionContext& ctx, MissionPage& page, int32_t typeId, int32_t x,
                    int32_t y, int32_t z);
// Gives the record the next serial and copies it to the end; its index, or -1 when full.
int mission_AppendItem(MissionPage& page, const MissionItem& item);
int32_t mission_NextItemId(const MissionPage& page);
// Fills every item's definition index and type from its definition id and gives a serial to
// items that have none.
void mission_CompleteItems(const MissionContext& ctx, MissionPage& page);

// Copies the source's selection into the target (a different page), moved by the offsets, and
// selects the copies there. The number of items that did not fit.
int mission_CopySelection(MissionPage& target, const MissionPage& source, int32_t dx, int32_t dy,
                          int32_t dz);
// `absoluteHeights`: the view shows absolute heights, so z stays.
void mission_MoveSelection(MissionPage& page, int32_t dx, int32_t dy, int32_t dz,
                           bool absoluteHeights = false);
// Moves the selected items; positions stop at the ends of their range.
void mission_NudgeSelection(MissionPage& page, int32_t dx, int32_t dy);
void mission_DeleteSelected(MissionPage& page);
void mission_ClearHidden(MissionPage& page);
void mission_HideSelected(MissionPage& page);
void mission_HideUnselected(MissionPage& page);

void sel_Clear(MissionPage& page);
int sel_Add(MissionPage& page, int index);
int sel_Remove(MissionPage& page, int index);
int sel_Toggle(MissionPage& page, int index);
// Adds to the selection, in page order, every item with the definition of the last selected one
// that `visible` lets through (the view's filters live above this layer). Nothing without a
// selection.
void sel_SelectSameType(MissionPage& page, const std::function<bool(int index)>& visible);
// After the items were reordered (item now at i was at oldIndexOf[i]), makes the selection name
// the same items again.
void sel_FollowPermutation(MissionPage& page, const std::vector<int32_t>& oldIndexOf);

// The selection as rotating sees it: its centre and each selected item's offset from it and
// heading, in selection order.
struct RotateRecord {
    int32_t dx, dy, heading;
};
struct RotateSnapshot {
    int32_t cx = 0, cy = 0;
    std::vector<RotateRecord> records;
};
RotateSnapshot mission_SnapshotSelection(const MissionPage& page);
// Places the selected items for a rotation of `degrees` about the snapshot's centre.
void mission_RotateSelection(const RotateSnapshot& snapshot, MissionPage& page, int degrees);

// Rebuilds the points of the waypoint lists from the markers. A list keeps its first 32 markers
// in item order; the number of markers left out is returned.
int mission_BuildWaypointLists(const MissionContext& ctx, MissionPage& page);
void mission_CountGroupMembers(MissionPage& page);
void mission_BuildAreaTriggers(const MissionContext& ctx, MissionPage& page);

// Event operations do nothing for an index outside the table in use or a full table; they
// return 1 when they changed the page.
int event_Insert(MissionPage& page, const MissionEvent& event, int index);
// A zeroed event named "Event N" appended to the page; its index, or -1 when the page is full.
int mission_NewEvent(EngineContext& engine, MissionPage& page);
int event_Delete(MissionPage& page, int index);
int event_InsertTrigger(MissionPage& page, int event, int row, const EventRow& values);
int event_InsertAction(MissionPage& page, int event, int row, const EventRow& values);
int event_DeleteTrigger(MissionPage& page, int event, int row);
int event_DeleteAction(MissionPage& page, int event, int row);

// Terrain height under a position, bilinear between the relief samples; 0 without terrain.
int32_t terrain_HeightAt(const MissionPage& page, int32_t x, int32_t y);

// Copies a text into a fixed field, cut to leave room for the terminating zero.
template <size_t N>
void mission_SetText(char (&field)[N], std::string_view text) {
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (size_t i = 0; i < n; ++i) field[i] = text[i];
    for (size_t i = n; i < N; ++i) field[i] = 0;
}
// A fixed field's text: up to its terminator or the end of the field.
template <size_t N>
std::string_view mission_Text(const char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n] != 0) ++n;
    return std::string_view(field, n);
}

}  // namespace qarnedit
