/*
 * Holds the in-memory mission page and the edits the editor makes to it: clearing, swapping and
 * defaults, adding, copying, moving and deleting items, the selection, rotation from a snapshot,
 * rebuilding the derived waypoint, group and area-trigger tables, the event table, and terrain
 * height lookup. A page is a trivially copyable MissionRecord plus members that own memory (path,
 * stamps, saved text, wind gusts, terrain layers), so clearing and swapping treat the two parts
 * separately. The selection is a list of indices into the item table, so any step that moves items
 * must clear or remap it. The rebuilds and item defaults compare each item's defIndex, so
 * definitions must be resolved (mission_ItemDefaults or mission_CompleteItems) before the tables
 * are rebuilt.
 */
#include "qarnedit/mission/Mission.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/CaseBlindPath.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/TextTable.h"
#include "qarnedit/engine/Util.h"

namespace qarnedit {

// mission_Clear zeroes the record with memset and mission_SwapPages copies it by plain assignment,
// so a member with a constructor or owned memory would break both.
static_assert(std::is_trivially_copyable_v<MissionRecord>, "a page is cleared by zeroing");

// Pages store positions in this table, not colours, so reordering it changes every stored colour;
// position 0 (ORANGE) is also what an unknown name resolves to.
const NamedColor kNamedColors[kNamedColorCount] = {
    {0xFF8F00, "ORANGE"},    {0x000000, "BLACK"},      {0xFFFF00, "YELLOW"},
    {0xFF0000, "RED"},       {0x00FF00, "GREEN"},      {0x0000FF, "BLUE"},
    {0x8F8F8F, "GRAY"},      {0xDCDCDC, "LTGRAY"},     {0x8F008F, "PURPLE"},
    {0x00FFFF, "CYAN"},      {0xBB7106, "BROWN"},      {0x009186, "AQUA"},
    {0xB2006A, "INDIGO"},    {0xF4AC35, "TAN"},        {0x008F8F, "TEAL"},
    {0x8F0000, "DARKRED"},   {0xFFFFFF, "WHITE"},      {0x8F8FFF, "VIOLET"},
    {0xFF008F, "PINK"},      {0xFF00FF, "MAGENTA"},    {0x00008F, "DARKBLUE"},
    {0x008F00, "DARKGREEN"}, {0xA07B00, "DARKYELLOW"},
};

// An index outside the table gives white rather than failing.
uint32_t color_ByIndex(int index) {
    return index >= 0 && index < kNamedColorCount ? kNamedColors[index].color : 0xFFFFFF;
}

// A case-blind linear search; an unknown name returns 0, which cannot be told apart from a match
// on the first entry.
int color_IndexByName(std::string_view name) {
    for (int i = 0; i < kNamedColorCount; ++i) {
        if (platform::equalsNoCase(kNamedColors[i].name, name)) return i;
    }
    return 0;
}

// Every per-cell layer gets kCells entries; the strip alone is sized kStripWidth by kStripHeight.
TerrainLayers::TerrainLayers()
    : color(kCells),
      relief(kCells),
      edge(kCells),
      charMap(kCells),
      shadedDetail(kCells),
      rawDetail(kCells),
      strip(size_t(kStripWidth) * kStripHeight) {}

// Layers are zeroed in place, keeping their storage; the modified mark and stamp of the character
// map are reset too, so a cleared page carries no painted map.
void TerrainLayers::clear() {
    for (auto* layer : {&color, &relief, &edge, &shadedDetail, &rawDetail, &strip}) layer->zero();
    charMap.zero();
    palette.fill(0);
    stripDescription = {};
    detailFlag = 0;
    charMapModified = 0;
    charMapStamp.reset();
}

// A file's identity at one moment: device, inode, size and modification time in nanoseconds (5 s
// and 20 ns give 5000000020). None when stat fails, for example when the file does not exist.
std::optional<FileStamp> file_StampOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                     int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// A page made with `new MissionPage` (no parentheses) leaves the record as its memory has it.
static_assert(std::is_trivially_default_constructible_v<MissionRecord>);

// calloc hands back zeroed memory, so a page made with plain `new MissionPage` starts with an
// all-zero record; failure throws bad_alloc as the usual operator new does.
void* MissionPage::operator new(size_t size) {
    if (void* p = std::calloc(1, size)) return p;
    throw std::bad_alloc();
}

// Pairs with the calloc above; memory from it must not reach the global operator delete.
void MissionPage::operator delete(void* p) noexcept { std::free(p); }

// Without terrain, terrainLayers stays null and terrain_HeightAt gives 0 everywhere.
std::unique_ptr<MissionPage> mission_NewPage(bool withTerrain) {
    // Default-initialised: the record keeps the zeros of its memory, untouched until used.
    std::unique_ptr<MissionPage> page(new MissionPage);
    if (withTerrain) page->terrainLayers = std::make_unique<TerrainLayers>();
    return page;
}

// The record is zeroed first because the defaults below only fill fields that are empty; with a
// stale record, old player names would survive.
void mission_Clear(MissionContext& ctx, MissionPage& page) {
    std::memset(static_cast<MissionRecord*>(&page), 0, sizeof(MissionRecord));
    page.path.clear();
    page.pathStamp.reset();
    page.savedText.reset();
    page.windGusts.clear();
    if (page.terrainLayers) page.terrainLayers->clear();
    mission_InitNewPage(ctx, page);
}

// Player names are written only where a group's description is empty, so this keeps names already
// on the page.
void mission_InitNewPage(MissionContext& ctx, MissionPage& page) {
    mission_DefaultPlayerNames(ctx, page);
    mission_DefaultLayerColors(page);
    mission_SetDefaults(page);
}

// The record part is copied through the spare; the owning members are swapped, so terrain layers
// and saved text change owner without being copied.
void mission_SwapPages(MissionPage& a, MissionPage& b) {
    // A record is a few megabytes: the spare copy lives on the heap, not the stack.
    auto spare = std::make_unique<MissionRecord>(static_cast<const MissionRecord&>(a));
    static_cast<MissionRecord&>(a) = static_cast<const MissionRecord&>(b);
    static_cast<MissionRecord&>(b) = *spare;
    std::swap(a.path, b.path);
    std::swap(a.pathStamp, b.pathStamp);
    std::swap(a.windGusts, b.windGusts);
    std::swap(a.terrainLayers, b.terrainLayers);
    std::swap(a.savedText, b.savedText);
}

// Only the loadout is set: five columns per row, sidearm and primary from the tables, the other
// rows one value across.
void mission_SetDefaults(MissionPage& page) {
    const int32_t sidearm[5] = {5, 5, 6, 5, 5};
    const int32_t primary[5] = {2, 8, 14, 14, 14};
    for (int c = 0; c < 5; ++c) {
        page.loadout[kLoadSidearm][c] = sidearm[c];
        page.loadout[kLoadPrimary][c] = primary[c];
        page.loadout[kLoadSecondary][c] = 15;
        page.loadout[kLoadExplosives][c] = 23;
        page.loadout[kLoadAux][c] = 31;
    }
}

// Only groups 1 and 2 are named here, from the text table, with the English text as fallback.
void mission_DefaultPlayerNames(MissionContext& ctx, MissionPage& page) {
    if (page.groups[1].description[0] == 0)
        mission_SetText(page.groups[1].description,
                        texttool_Format(ctx.engine, "Players", "BLUEPLAYERS", "Blue Players"));
    if (page.groups[2].description[0] == 0)
        mission_SetText(page.groups[2].description,
                        texttool_Format(ctx.engine, "Players", "REDPLAYERS", "Red Players"));
}

// Layer i takes the colour of the i-th name; layers past these 17 keep whatever colour they hold.
void mission_DefaultLayerColors(MissionPage& page) {
    static constexpr const char* kNames[] = {"WHITE", "YELLOW",  "RED",    "ORANGE",   "GREEN",
                                             "CYAN",  "VIOLET",  "PINK",   "MAGENTA",  "BLUE",
                                             "GRAY",  "DARKRED", "PURPLE", "DARKBLUE", "DARKGREEN",
                                             "TEAL",  "BLACK"};
    for (size_t i = 0; i < std::size(kNames); ++i)
        page.layers[i].color = color_IndexByName(kNames[i]);
}

// ---- items ----

void mission_ItemDefaults(const MissionContext& ctx, MissionItem& item) {
    // A negative defIndex means the type id has no definition; type and team then stay 0.
    item.defIndex = itemdef_IndexById(ctx.items, item.type_id);
    const ItemDef* def = item.defIndex >= 0 ? &ctx.items.defs[item.defIndex] : nullptr;
    item.type = def != nullptr ? def->type : 0;
    item.waccuracy2 = item.perception2 = item.perfectionist2 = 100;
    item.edistances[0] = 16;
    item.edistances[1] = 1024;
    item.obliqueness = 15;
    // Waypoint markers start with a move timer of 0, every other item with 3.
    item.movetimer = item.type_id == kWaypointMarkerId ? 0 : 3;
    item.crouchtimer = 3;
    item.shoottimer = 5;
    item.attention = 30;
    item.advancetimer = 10;
    item.fov = 180;
    item.wpdistance = 4;
    item.team = 0;
    // The evil flag is tested last, so an item carrying both flags ends on team 2.
    if (def != nullptr && (def->attributes & kAttribGood)) item.team = 1;
    if (def != nullptr && (def->attributes & kAttribEvil)) item.team = 2;
}

// One past the largest id, scanning every item: ids 3 and 7 give 8, an empty page gives 1. At
// INT32_MAX the largest is returned unchanged, so ids repeat rather than overflow.
int32_t mission_NextItemId(const MissionPage& page) {
    int32_t largest = 0;
    for (int i = 0; i < page.itemCount; ++i) largest = std::max(largest, page.items[i].id);
    return largest == INT32_MAX ? largest : largest + 1;
}

int mission_AddItem(const MissionContext& ctx, MissionPage& page, int32_t typeId, int32_t x,
                    int32_t y, int32_t z) {
    // -1 when the table is full; otherwise the new item's index.
    if (page.itemCount >= kMaxItems) return -1;
    MissionItem item{};
    item.type_id = typeId;
    item.id = mission_NextItemId(page);
    mission_ItemDefaults(ctx, item);
    item.x = x;
    item.y = y;
    item.z = z;
    // New items go to the page's current default layer.
    item.layer = page.defaultLayer;
    page.items[page.itemCount] = item;
    return page.itemCount++;
}

// Copies every field but the id, which is made fresh for this page; -1 when full.
int mission_AppendItem(MissionPage& page, const MissionItem& item) {
    if (page.itemCount >= kMaxItems) return -1;
    MissionItem& slot = page.items[page.itemCount];
    slot = item;
    slot.id = mission_NextItemId(page);
    return page.itemCount++;
}

// Resolves definitions again after the table was filled from elsewhere; an id of 0 gets one past
// the largest of all items, those later in the table included.
void mission_CompleteItems(const MissionContext& ctx, MissionPage& page) {
    for (int i = 0; i < page.itemCount; ++i) {
        MissionItem& item = page.items[i];
        item.defIndex = itemdef_IndexById(ctx.items, item.type_id);
        item.type = item.defIndex >= 0 ? ctx.items.defs[item.defIndex].type : 0;
        if (item.id == 0) item.id = mission_NextItemId(page);
    }
}

// The target's selection is replaced by the copies that fit; the result counts the copies dropped
// because the target was full.
int mission_CopySelection(MissionPage& target, const MissionPage& source, int32_t dx, int32_t dy,
                          int32_t dz) {
    sel_Clear(target);
    int dropped = 0;
    for (int s = 0; s < source.selCount; ++s) {
        MissionItem copy = source.items[source.selection[s]];
        // The offset is added in 64 bits, so the addition cannot overflow before util_Saturate
        // brings it back.
        copy.x = util_Saturate(int64_t{copy.x} + dx);
        copy.y = util_Saturate(int64_t{copy.y} + dy);
        copy.z = util_Saturate(int64_t{copy.z} + dz);
        // Copies are always visible, whatever the hidden state of their originals.
        copy.hidden = 0;
        int index = mission_AppendItem(target, copy);
        if (index < 0) {
            ++dropped;
            continue;
        }
        sel_Add(target, index);
    }
    return dropped;
}

// With absoluteHeights, z is left as it is and only x and y move.
void mission_MoveSelection(MissionPage& page, int32_t dx, int32_t dy, int32_t dz,
                           bool absoluteHeights) {
    for (int s = 0; s < page.selCount; ++s) {
        MissionItem& item = page.items[page.selection[s]];
        item.x = util_Saturate(int64_t{item.x} + dx);
        item.y = util_Saturate(int64_t{item.y} + dy);
        if (!absoluteHeights) item.z = util_Saturate(int64_t{item.z} + dz);
    }
}

void mission_NudgeSelection(MissionPage& page, int32_t dx, int32_t dy) {
    // The count is clamped so a selCount out of range cannot read past the selection array.
    int count = std::clamp(page.selCount, 0, kMaxItems);
    for (int s = 0; s < count; ++s) {
        MissionItem& it = page.items[page.selection[s]];
        it.x = util_Saturate(int64_t(it.x) + dx);
        it.y = util_Saturate(int64_t(it.y) + dy);
    }
}

void mission_DeleteSelected(MissionPage& page) {
    // One pass of compaction leaves the same items in the same order as deleting them one by
    // one in selection order.
    std::vector<bool> doomed(size_t(page.itemCount), false);
    for (int s = 0; s < page.selCount; ++s) doomed[size_t(page.selection[s])] = true;
    int kept = 0;
    for (int i = 0; i < page.itemCount; ++i) {
        if (doomed[size_t(i)]) continue;
        if (kept != i) page.items[kept] = page.items[i];
        ++kept;
    }
    // Vacated slots past the new count are zeroed so they hold no stale items.
    std::memset(&page.items[kept], 0, sizeof(MissionItem) * size_t(page.itemCount - kept));
    page.itemCount = kept;
    // Compaction invalidates the stored indices, so the selection is emptied.
    sel_Clear(page);
}

void mission_ClearHidden(MissionPage& page) {
    for (int i = 0; i < page.itemCount; ++i) page.items[i].hidden = 0;
}

void mission_HideSelected(MissionPage& page) {
    for (int s = 0; s < page.selCount; ++s) page.items[page.selection[s]].hidden = 1;
}

void mission_HideUnselected(MissionPage& page) {
    // All items are hidden first, then the selected ones shown again.
    for (int i = 0; i < page.itemCount; ++i) page.items[i].hidden = 1;
    for (int s = 0; s < page.selCount; ++s) page.items[page.selection[s]].hidden = 0;
}

// ---- selection ----

void sel_Clear(MissionPage& page) {
    page.selCount = 0;
    // Besides emptying the list, the bit of value 2 in each item's markBits is cleared.
    for (int i = 0; i < page.itemCount; ++i) page.items[i].markBits &= ~2u;
}

// 1 only when the index was added; 0 for an index out of range, one already selected, or a full
// list.
int sel_Add(MissionPage& page, int index) {
    if (index < 0 || index >= page.itemCount) return 0;
    for (int s = 0; s < page.selCount; ++s)
        if (page.selection[s] == index) return 0;
    if (page.selCount >= kMaxItems) return 0;
    page.selection[page.selCount++] = index;
    return 1;
}

int sel_Remove(MissionPage& page, int index) {
    for (int s = 0; s < page.selCount; ++s) {
        if (page.selection[s] != index) continue;
        // Later entries shift down one place, keeping the selection order; only the first match is
        // removed.
        std::memmove(&page.selection[s], &page.selection[s + 1],
                     sizeof(int32_t) * size_t(page.selCount - s - 1));
        --page.selCount;
        return 1;
    }
    return 0;
}

// -1 when the index was removed, 1 when added, 0 when neither happened.
int sel_Toggle(MissionPage& page, int index) {
    if (sel_Remove(page, index)) return -1;
    return sel_Add(page, index);
}

void sel_SelectSameType(MissionPage& page, const std::function<bool(int index)>& visible) {
    // The kind comes from the last selected item; every visible item of that kind is added,
    // duplicates being refused by sel_Add.
    if (page.selCount <= 0 || page.selCount > kMaxItems) return;
    const int32_t kind = page.items[page.selection[page.selCount - 1]].type_id;
    for (int i = 0; i < page.itemCount; ++i)
        if (page.items[i].type_id == kind && visible(i)) sel_Add(page, i);
}

// oldIndexOf[i] is the old index of the item now at i; it is inverted here. With {2,0,1},
// newIndexOf becomes {1,2,0}, so a selected index 0 becomes 1. Entries outside the table stay as
// they are.
void sel_FollowPermutation(MissionPage& page, const std::vector<int32_t>& oldIndexOf) {
    std::vector<int32_t> newIndexOf(oldIndexOf.size());
    for (size_t i = 0; i < oldIndexOf.size(); ++i) newIndexOf[size_t(oldIndexOf[i])] = int32_t(i);
    for (int s = 0; s < page.selCount; ++s) {
        int32_t& sel = page.selection[s];
        if (sel >= 0 && size_t(sel) < newIndexOf.size()) sel = newIndexOf[size_t(sel)];
    }
}

// ---- rotating the selection ----

RotateSnapshot mission_SnapshotSelection(const MissionPage& page) {
    // Rotation always starts from this snapshot, so repeated turns while dragging do not pile up
    // rounding. The centre is the mean, truncated toward zero: x of 1 and 2 give cx 1.
    RotateSnapshot s;
    int count = std::clamp(page.selCount, 0, kMaxItems);
    if (count == 0) return s;
    int64_t sumX = 0, sumY = 0;
    for (int k = 0; k < count; ++k) {
        const MissionItem& it = page.items[page.selection[k]];
        sumX += it.x;
        sumY += it.y;
    }
    s.cx = int32_t(sumX / count);
    s.cy = int32_t(sumY / count);
    for (int k = 0; k < count; ++k) {
        const MissionItem& it = page.items[page.selection[k]];
        s.records.push_back(
            {util_Saturate(int64_t(it.x) - s.cx), util_Saturate(int64_t(it.y) - s.cy), it.facing});
    }
    return s;
}

void mission_RotateSelection(const RotateSnapshot& snapshot, MissionPage& page, int degrees) {
    // Degrees to radians; the turn is by -a. For 90 degrees, c is about 0 and s about -1, so an
    // offset of (10, 0) lands at (cx, cy - 10).
    double a = degrees * 0.017453;
    double c = std::cos(-a), s = std::sin(-a);
    // Only as many items as both the snapshot and the current selection hold are moved.
    size_t n = std::min<size_t>(snapshot.records.size(), size_t(std::max(page.selCount, 0)));
    for (size_t k = 0; k < n; ++k) {
        const RotateRecord& r = snapshot.records[k];
        MissionItem& it = page.items[page.selection[k]];
        it.x = util_Saturate(int64_t(snapshot.cx) + util_Truncate(r.dx * c - r.dy * s));
        it.y = util_Saturate(int64_t(snapshot.cy) + util_Truncate(r.dx * s + r.dy * c));
        // C++ remainder keeps the sign, so a heading of -30 becomes 330 below.
        int heading = int((int64_t(r.heading) + degrees) % 360);
        it.facing = heading < 0 ? heading + 360 : heading;
    }
}

// ---- rebuilds ----

int mission_BuildWaypointLists(const MissionContext& ctx, MissionPage& page) {
    // Counts are reset first; a marker whose waypoint_id is outside 1 to kMaxWaypointLists - 1 has
    // it set to 0 and joins no list.
    for (WaypointList& list : page.waypoints) list.count = 0;
    int marker = itemdef_IndexById(ctx.items, kWaypointMarkerId);
    // Without a marker definition every list stays empty and nothing is dropped.
    if (marker < 0) return 0;
    int dropped = 0;
    for (int i = 0; i < page.itemCount; ++i) {
        MissionItem& item = page.items[i];
        if (item.defIndex != marker) continue;
        if (item.waypoint_id < 1 || item.waypoint_id >= kMaxWaypointLists) {
            item.waypoint_id = 0;
            continue;
        }
        WaypointList& list = page.waypoints[item.waypoint_id];
        // Markers beyond a full list are counted in the result, not stored.
        if (list.count >= kMaxWaypointPoints) {
            ++dropped;
            continue;
        }
        list.points[list.count++] = i;
    }
    for (int l = 1; l < kMaxWaypointLists; ++l) {
        WaypointList& list = page.waypoints[l];
        // The exchange order the game's files were always made with; it also decides where
        // markers of equal number end up.
        for (int a = 0; a + 1 < list.count; ++a) {
            // Wpnumbers 3, 1, 2 become 1, 3, 2 after the first pass and 1, 2, 3 after the second.
            for (int b = a + 1; b < list.count; ++b) {
                if (page.items[list.points[a]].wpnumber > page.items[list.points[b]].wpnumber)
                    std::swap(list.points[a], list.points[b]);
            }
        }
        // Slots past the count name nothing.
        std::fill(list.points + list.count, list.points + kMaxWaypointPoints, 0);
    }
    return dropped;
}

void mission_CountGroupMembers(MissionPage& page) {
    // Only group ids 1 to kMaxGroups - 1 are counted; items with 0 or an id out of range belong to
    // none.
    for (MissionGroup& g : page.groups) g.members = 0;
    for (int i = 0; i < page.itemCount; ++i) {
        int32_t g = page.items[i].group_id;
        if (g >= 1 && g < kMaxGroups) ++page.groups[g].members;
    }
}

void mission_BuildAreaTriggers(const MissionContext& ctx, MissionPage& page) {
    // Each trigger n becomes the bounding box of the markers whose wpnumber is n; number 0 marks
    // an unused slot, which is why all slots are reset first.
    for (AreaTrigger& t : page.areaTriggers) {
        t.number = t.westmost = 0;
        t.minX = t.maxY = t.maxX = t.minY = 0;
    }
    int marker = itemdef_IndexById(ctx.items, kAreaTriggerMarkerId);
    if (marker < 0) return;
    for (int i = 0; i < page.itemCount; ++i) {
        const MissionItem& item = page.items[i];
        int32_t n = item.wpnumber;
        if (item.defIndex != marker || n < 1 || n >= kMaxAreaTriggers) continue;
        AreaTrigger& t = page.areaTriggers[n];
        if (t.number == 0) {
            t.number = n;
            t.westmost = i;
            t.minX = t.maxX = item.x;
            t.minY = t.maxY = item.y;
            continue;
        }
        // The strict comparison keeps the first marker found when two share the smallest x.
        if (item.x < t.minX) {
            t.minX = item.x;
            t.westmost = i;
        }
        t.maxX = std::max(t.maxX, item.x);
        t.minY = std::min(t.minY, item.y);
        t.maxY = std::max(t.maxY, item.y);
    }
}

// ---- events ----

namespace {

// A row names another event when its kind, v[1], is the event-trigger kind; v[3] then holds that
// event's index.
bool namesEventTrigger(const EventRow& row) { return row.v[1] == kEventTriggerKind; }

int insertRow(EventRow* rows, int32_t& count, int row, const EventRow& values) {
    // row may equal count, which appends; 0 when the index is out of range or the table is full.
    if (row < 0 || row > count || count >= kMaxEventRows) return 0;
    std::memmove(&rows[row + 1], &rows[row], sizeof(EventRow) * size_t(count - row));
    rows[row] = values;
    ++count;
    return 1;
}

int deleteRow(EventRow* rows, int32_t& count, int row) {
    if (row < 0 || row >= count || count > kMaxEventRows) return 0;
    // The whole tail up to the table's end moves, then the last slot is zeroed, so unused rows
    // stay empty.
    std::memmove(&rows[row], &rows[row + 1], sizeof(EventRow) * size_t(kMaxEventRows - row - 1));
    rows[kMaxEventRows - 1] = EventRow{};
    --count;
    return 1;
}

MissionEvent* eventAt(MissionPage& page, int index) {
    return index >= 0 && index < page.eventCount ? &page.events[index] : nullptr;
}

}  // namespace

int mission_NewEvent(EngineContext& engine, MissionPage& page) {
    // -1 when the table is full; the new event is named from the text table with its own index.
    if (page.eventCount < 0 || page.eventCount >= kMaxEvents) return -1;
    const int index = page.eventCount;
    MissionEvent& ev = page.events[index];
    ev = MissionEvent{};
    mission_SetText(
        ev.name, texttool_Format(engine, "Triggers", "EVENT_NUM", "Event %i", {(long long)index}));
    ++page.eventCount;
    return index;
}

int event_Insert(MissionPage& page, const MissionEvent& event, int index) {
    // index must name an existing event, so this cannot append; a full table refuses too.
    if (index < 0 || index >= page.eventCount || page.eventCount >= kMaxEvents) return 0;
    MissionEvent copy = event;  // the record may live in the table itself
    std::memmove(&page.events[index + 1], &page.events[index],
                 sizeof(MissionEvent) * size_t(page.eventCount - index));
    page.events[index] = copy;
    ++page.eventCount;
    // Trigger rows naming an event at or after index move up by one, the inserted event's rows
    // included.
    for (int e = 0; e < page.eventCount; ++e) {
        MissionEvent& ev = page.events[e];
        for (int r = 0; r < std::min(ev.triggerCount, kMaxEventRows); ++r)
            if (namesEventTrigger(ev.triggers[r]) && ev.triggers[r].v[3] >= index)
                ++ev.triggers[r].v[3];
    }
    return 1;
}

int event_Delete(MissionPage& page, int index) {
    // Trigger rows naming the deleted event are removed; those naming later events move down by
    // one.
    if (index < 0 || index >= page.eventCount) return 0;
    std::memmove(&page.events[index], &page.events[index + 1],
                 sizeof(MissionEvent) * size_t(page.eventCount - index - 1));
    --page.eventCount;
    std::memset(&page.events[page.eventCount], 0, sizeof(MissionEvent));
    for (int e = 0; e < page.eventCount; ++e) {
        MissionEvent& ev = page.events[e];
        int r = 0;
        while (r < std::min(ev.triggerCount, kMaxEventRows)) {
            EventRow& row = ev.triggers[r];
            if (namesEventTrigger(row) && row.v[3] == index) {
                deleteRow(ev.triggers, ev.triggerCount, r);  // the next row moves into r
                continue;
            }
            if (namesEventTrigger(row) && row.v[3] > index) --row.v[3];
            ++r;
        }
    }
    return 1;
}

int event_InsertTrigger(MissionPage& page, int event, int row, const EventRow& values) {
    // An event index out of range gives 0 without touching any table.
    MissionEvent* ev = eventAt(page, event);
    return ev != nullptr ? insertRow(ev->triggers, ev->triggerCount, row, values) : 0;
}

int event_InsertAction(MissionPage& page, int event, int row, const EventRow& values) {
    MissionEvent* ev = eventAt(page, event);
    return ev != nullptr ? insertRow(ev->actions, ev->actionCount, row, values) : 0;
}

int event_DeleteTrigger(MissionPage& page, int event, int row) {
    MissionEvent* ev = eventAt(page, event);
    return ev != nullptr ? deleteRow(ev->triggers, ev->triggerCount, row) : 0;
}

int event_DeleteAction(MissionPage& page, int event, int row) {
    MissionEvent* ev = eventAt(page, event);
    return ev != nullptr ? deleteRow(ev->actions, ev->actionCount, row) : 0;
}

// ---- terrain height and statistics ----

int32_t terrain_HeightAt(const MissionPage& page, int32_t x, int32_t y) {
    // A page without terrain has height 0 everywhere.
    if (!page.terrainLayers) return 0;
    const ZeroedLayer<uint32_t>& relief = page.terrainLayers->relief;
    auto h = [&](int32_t r, int32_t c) -> int32_t {
        // Relief is a 1024 by 1024 grid read with wrap-around through the mask; stored values are
        // doubled.
        return int32_t(relief[size_t(r & 1023) * 1024 + size_t(c & 1023)]) * 2;
    };
    // Positions are in 1/256 of a cell, and rows are counted from the top, so the row falls as y
    // grows. The fractions are scaled by 256: x = 384 gives column 1 and fx 32768.
    int32_t c = x >> 8;
    int32_t r = 1024 - (y >> 8);
    int32_t fx = (x & 255) * 256;
    int32_t fy = (y & 255) * 256;
    // Interpolates along y in both columns, then between them along x; the result is shifted right
    // by 2.
    int32_t a = h(r, c) + fixed_Mul(fy, h(r - 1, c) - h(r, c));
    int32_t b = h(r, c + 1) + fixed_Mul(fy, h(r - 1, c + 1) - h(r, c + 1));
    return (a + fixed_Mul(fx, b - a)) >> 2;
}

}  // namespace qarnedit
