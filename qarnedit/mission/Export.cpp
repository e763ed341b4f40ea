/*
 * Builds a binary mission file from an edited page and writes it to disk. bms_Build first sorts
 * the page's items, then counts them per block and cuts any block over its limit, with a warning.
 * It then lays out the header, the four item blocks, the waypoint records, the group and sound
 * records and the event section, in that order. Sorting has to come first because marker places,
 * block contents and the selection all depend on item order. The build also writes back into the
 * page: item order, waypoint lists, group counts and each event's first-row indices.
 */
#include "qarnedit/mission/Export.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "platform/AtomicFile.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/TextTable.h"
#include "qarnedit/mission/Mission.h"

namespace qarnedit {

namespace {

void put8(uint8_t* at, int32_t v) { at[0] = uint8_t(v); }
// Numbers are written low byte first, and only the low bits that fit are kept; put16 of 0x12345
// writes 0x45, 0x23.
void put16(uint8_t* at, int32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(uint32_t(v) >> 8);
}
void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
// The cast to unsigned makes the shifts see the two's-complement bytes of a negative value.
void put32(uint8_t* at, int32_t v) { put32(at, uint32_t(v)); }

// A text cut to its field; a text that fills the field has no terminating zero.
template <size_t N>
void putText(uint8_t* at, size_t size, const char (&text)[N]) {
    // Only the text's bytes are copied, so the rest of the field keeps whatever zeros the buffer
    // already held; a 40-character name in a 32-byte field keeps its first 32 bytes.
    std::string_view t = mission_Text(text);
    std::memcpy(at, t.data(), std::min(t.size(), size));
}

// 1/256 m to 16.16 m, kept inside 32 bits.
int32_t fixedPosition(int32_t v) {
    // The product is taken in 64 bits so it cannot overflow before the clamp; 512 (2 m) becomes
    // 131072, 0x20000, which is 2.0 in 16.16.
    int64_t wide = int64_t{v} * 256;
    return int32_t(std::clamp<int64_t>(wide, INT32_MIN, INT32_MAX));
}

// Seconds to fiftieths in 16 bits, kept inside them.
int32_t fiftieths(int32_t seconds) {
    // 3 s gives 150, 2000 s gives 100000, which is cut to 65535, and -1 s gives 0.
    return int32_t(std::clamp<int64_t>(int64_t{seconds} * 50, 0, 65535));
}

void warn(MissionContext& ctx, const std::string& text) {
    // The caption comes from the text table, falling back to "Warning".
    std::string caption = texttool_Format(ctx.engine, "Dialog Message", "WARNING", "Warning");
    ctx.engine.reports.add({kReportExport, text, caption, platform::Severity::Warning});
}

// The header must arrive zeroed, because fields that are not written, and a missing sky, stay
// zero; counts are the already capped block counts, so they match the records that follow.
void buildHeader(const MissionContext& ctx, const MissionPage& p, const int (&counts)[4],
                 uint8_t* h) {
    // Three magic bytes come first, then the version byte.
    std::memcpy(h, "BMS", 3);
    h[3] = kBmsVersion;
    putText(h + 4, kBmsNameBytes, p.name);
    putText(h + 36, kBmsNameBytes, p.designer);
    putText(h + 68, 16, p.terrain);
    putText(h + 84, 16, p.cnv_file);
    putText(h + 100, 16, p.tt_file);
    put32(h + 116, p.terrain_color);
    put32(h + 120, p.attrib);
    put32(h + 124, p.visible_if);
    put32(h + 128, p.notvisible_if);
    put32(h + 132, p.arty);
    put32(h + 136, p.water_level);
    put32(h + 140, p.fog_level);
    put32(h + 144, p.fog_color);
    // The 25 loadout bytes go row by row at 148..172.
    for (int row = 0; row < 5; ++row)
        for (int c = 0; c < 5; ++c) put8(h + 148 + 5 * row + c, p.loadout[row][c]);
    for (int b = 0; b < 4; ++b) put32(h + 176 + 4 * b, counts[b]);
    put32(h + 192, p.eventCount);
    put32(h + 196, p.weather_type);
    for (int i = 0; i < 4; ++i) {
        put8(h + 200 + i, p.subgoals_win[i]);
        put8(h + 204 + i, p.subgoals_lose[i]);
    }
    // When no sky entry matches the page's sunset, all sky fields stay zero.
    if (const SkyEntry* sky = sky_Find(ctx.sky, p.sunset)) {
        putText(h + 208, 16, sky->clouds);
        putText(h + 224, 16, sky->skygrad);
        put32(h + 240, sky->skyheight);
        put32(h + 244, sky->horizon);
        h[248] = sky->gamma;
        h[249] = sky->sat;
        h[250] = sky->r;
        h[251] = sky->g;
        h[252] = sky->b;
    }
    put32(h + 256, p.wind[0]);
    put32(h + 260, p.wind[1]);
    put8(h + 264, p.teammate[0]);
    put8(h + 265, p.teammate[1]);
    // The briefing fills 288..543, the end of the 544-byte header.
    putText(h + 288, 256, p.briefing);
}

// The waypoint records. A point names its marker by the marker's place in block 3; a point
// whose marker did not make it into the block is dropped and said so.
void appendWaypoints(MissionContext& ctx, MissionPage& p, int markersWritten,
                     std::vector<uint8_t>& out) {
    // markersBefore[i] is the number of markers among items 0..i-1, which is a marker's place in
    // block 3 because that block is written in item order. For types [marker, building, marker] it
    // is [0,1,1,2], so item 2 is place 1.
    std::vector<int32_t> markersBefore(size_t(p.itemCount) + 1, 0);
    for (int i = 0; i < p.itemCount; ++i)
        markersBefore[size_t(i) + 1] = markersBefore[size_t(i)] + (p.items[i].type == kItemMarker);
    int dropped = 0;
    for (int l = 0; l < kMaxWaypointLists; ++l) {
        const WaypointList& list = p.waypoints[l];
        uint8_t record[kBmsWaypointBytes] = {};
        put32(record, list.flags);
        int written = 0;
        // A list's count is clamped to 0..kMaxWaypointPoints; the kept points are packed from
        // offset 8 with no gaps.
        for (int k = 0; k < std::clamp(list.count, 0, kMaxWaypointPoints); ++k) {
            int32_t item = list.points[k];
            int32_t place = item > 0 && item < p.itemCount ? markersBefore[size_t(item)] : 0;
            // The block keeps only the first counts[2] markers in item order, so any place at or
            // past that count points at a record that was not written.
            if (place >= markersWritten) {
                ++dropped;
                continue;
            }
            put32(record + 8 + 4 * written++, place);
        }
        put32(record + 4, written);
        out.insert(out.end(), record, record + sizeof record);
    }
    if (dropped > 0)
        warn(ctx, std::to_string(dropped) +
                      " waypoint(s) were left out of their lists because their markers were "
                      "left out of the marker block.");
}

void appendGroupsAndWavs(const MissionPage& p, std::vector<uint8_t>& out) {
    for (const MissionGroup& g : p.groups) {
        uint8_t record[kBmsGroupBytes] = {};
        // Only flag bits 0 and 1 are carried into the record.
        put32(record, uint32_t((g.flags & 1) ? 1 : 0) | uint32_t((g.flags & 2) ? 2 : 0));
        put32(record + 8, g.commander);
        put32(record + 12, 10);
        out.insert(out.end(), record, record + sizeof record);
    }
    for (const WavList& w : p.wavs) {
        uint8_t record[kBmsWavBytes] = {};
        // The sound file name is cut to its 16-byte field at offset 4.
        putText(record + 4, kBmsWavFileBytes, w.file_name);
        out.insert(out.end(), record, record + sizeof record);
    }
}

// A first pass gives each event its first trigger and action index as running sums of the clamped
// counts and stores them in the page. Counts 2 and 3 give first triggers 0 and 2 and a total of 5.
void appendEvents(MissionPage& p, std::vector<uint8_t>& out) {
    int32_t triggers = 0, actions = 0;
    for (int e = 0; e < p.eventCount; ++e) {
        MissionEvent& ev = p.events[e];
        ev.firstTrigger = triggers;
        ev.firstAction = actions;
        triggers += std::clamp(ev.triggerCount, 0, kMaxEventRows);
        actions += std::clamp(ev.actionCount, 0, kMaxEventRows);
    }
    uint8_t totals[kBmsEventTotalsBytes] = {};
    put32(totals, p.eventCount);
    put32(totals + 4, triggers);
    put32(totals + 8, actions);
    out.insert(out.end(), totals, totals + sizeof totals);
    for (int e = 0; e < p.eventCount; ++e) {
        const MissionEvent& ev = p.events[e];
        uint8_t record[kBmsEventBytes] = {};
        put32(record, ev.flags);
        put32(record + 4, ev.firstTrigger);
        put32(record + 8, ev.firstAction);
        put16(record + 14, fiftieths(ev.reset));
        put16(record + 18, fiftieths(ev.delay));
        // The counts are clamped exactly as in the first pass, so the indices and the rows written
        // later agree.
        put8(record + 21, std::clamp(ev.triggerCount, 0, kMaxEventRows));
        put8(record + 22, std::clamp(ev.actionCount, 0, kMaxEventRows));
        out.insert(out.end(), record, record + sizeof record);
    }
    // The trigger rows of every event come first, then all action rows, each in event order, which
    // is the order the first-row indices assume.
    for (bool trigger : {true, false}) {
        for (int e = 0; e < p.eventCount; ++e) {
            const MissionEvent& ev = p.events[e];
            int count = std::clamp(trigger ? ev.triggerCount : ev.actionCount, 0, kMaxEventRows);
            for (int r = 0; r < count; ++r) {
                const EventRow& row = trigger ? ev.triggers[r] : ev.actions[r];
                uint8_t bytes[kBmsRowBytes];
                for (int v = 0; v < 8; ++v) put32(bytes + 4 * v, row.v[v]);
                out.insert(out.end(), bytes, bytes + sizeof bytes);
            }
        }
    }
}

// Whether one of 16 keys is below a value, eight lanes at a time (GCC and Clang vectors).
constexpr size_t kBlock = 16;
// The caller must leave 16 readable keys. A vector comparison sets a lane to all ones where it is
// true, so the OR of both halves is nonzero exactly when some key is below the value.
bool anyBelow(const int16_t* keys, int16_t value) {
    typedef int16_t Lanes __attribute__((vector_size(16)));
    Lanes a, b, v;
    std::memcpy(&a, keys, sizeof a);
    std::memcpy(&b, keys + 8, sizeof b);
    for (int k = 0; k < 8; ++k) v[k] = value;
    Lanes below = (a < v) | (b < v);
    uint64_t half[2];
    std::memcpy(half, &below, sizeof half);
    return (half[0] | half[1]) != 0;
}

}  // namespace

// Any type not listed here goes to block 1, index 0.
int bms_BlockOf(int32_t type) {
    switch (type) {
        case kItemDecoration:
        case kItemBuilding:
            return 1;
        case kItemMarker:
            return 2;
        case kItemPerson:
            return 3;
        default:
            return 0;
    }
}

void bms_MakeItemRecord(const MissionItem& it, uint8_t* r) {
    // The record is zeroed first, so padding and the bytes after offset 100 stay zero.
    std::memset(r, 0, kBmsItemBytes);
    put32(r + 0, it.type_id);
    put32(r + 4, it.name_index);
    put32(r + 8, it.id);
    put32(r + 12, it.bmsi_attributes);
    put32(r + 16, fixedPosition(it.x));
    put32(r + 20, fixedPosition(it.y));
    put32(r + 24, fixedPosition(it.z));
    put32(r + 28, it.wpdistance);
    put32(r + 32, it.waccuracy2);
    put32(r + 36, it.perception2);
    put32(r + 40, it.perfectionist2);
    put32(r + 44, it.edistances[0]);
    put32(r + 48, it.edistances[1]);
    // The facing is reduced modulo 360, so 370 is written as 10.
    put16(r + 52, it.facing % 360);
    put16(r + 54, it.facing2);
    put16(r + 56, it.fov);
    put16(r + 58, it.movetimer);
    put16(r + 60, it.crouchtimer);
    put16(r + 62, it.shoottimer);
    put16(r + 64, it.attention);
    put8(r + 66, it.alert_state);
    put8(r + 67, it.team);
    put8(r + 68, it.nomorethan);
    put8(r + 69, it.nolessthan);
    put8(r + 70, it.weapon_type);
    put8(r + 71, it.sweapon_type);
    put8(r + 72, it.group_id);
    put8(r + 73, it.waypoint_id);
    put8(r + 74, it.wpnumber);
    put8(r + 75, it.obliqueness);
    put8(r + 76, it.map_symbol);
    put32(r + 80, it.group_rel);
    put32(r + 84, it.advancetimer);
    put32(r + 88, it.ttoolindex);
    put8(r + 92, it.blink_parent_a);
    put8(r + 93, it.blink_parent_b);
    put8(r + 94, it.blink_group_a);
    put8(r + 95, it.blink_group_b);
    put8(r + 96, it.grenades);
    for (int i = 0; i < 4; ++i) put8(r + 97 + i, it.wpgoal[i]);
}

void bms_SortItems(MissionPage& page) {
    // A negative item count is treated as zero.
    const size_t n = size_t(std::max(page.itemCount, 0));
    // The game's files were always made with an exchange procedure: for each position i, every
    // later item with a smaller key (definition id, then waypoint number) is swapped into i in
    // turn. It decides where items of equal keys end up, so it is replayed exactly, on the keys'
    // ranks (16 bits, as a page holds at most 5,000 items) and indices, and the records move once.
    std::vector<int64_t> wide(n);
    for (size_t i = 0; i < n; ++i) {
        const MissionItem& it = page.items[i];
        // wpnumber is shifted into 0..2^32-1 so that comparing wide orders items by type, then
        // waypoint; type 3 with waypoint -1 gives 3*2^32 + 2147483647.
        wide[i] = int64_t{it.type_id} * (int64_t{1} << 32) + (int64_t{it.wpnumber} - INT32_MIN);
    }
    // The procedure swaps only on a strictly smaller later key, so sorted input would come out
    // unchanged, selection included.
    if (std::is_sorted(wide.begin(), wide.end())) return;  // nothing would be swapped
    std::vector<int64_t> distinct(wide);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<int16_t> key(n);
    std::vector<int32_t> order(n);
    for (size_t i = 0; i < n; ++i) {
        key[i] =
            int16_t(std::lower_bound(distinct.begin(), distinct.end(), wide[i]) - distinct.begin());
        order[i] = int32_t(i);
    }
    // For keys [2,1,0], i=0 takes 1 and then 0 into its place, leaving [0,2,1]; i=1 swaps 1 in,
    // giving [0,1,2].
    for (size_t i = 0; i + 1 < n; ++i) {
        int16_t current = key[i];
        int32_t currentIndex = order[i];
        size_t j = i + 1;
        while (j < n) {
            // Most keys are not smaller than the one in hand: skip them a block at a time.
            while (j + kBlock <= n) {
                // A block with no smaller key would cause no swap and leave current unchanged, so
                // skipping it cannot alter the result.
                if (anyBelow(&key[j], current)) break;
                j += kBlock;
            }
            // After a break, the smaller key can sit anywhere in the block, so the scan goes on
            // one position at a time until it passes it.
            if (j < n && key[j] < current) {
                std::swap(current, key[j]);
                std::swap(currentIndex, order[j]);
            }
            ++j;
        }
        key[i] = current;
        order[i] = currentIndex;
    }
    std::vector<MissionItem> sorted(n);
    // order[i] is the original index of the item that now sits at position i; the same mapping is
    // handed to the selection.
    for (size_t i = 0; i < n; ++i) sorted[i] = page.items[order[i]];
    std::copy(sorted.begin(), sorted.end(), page.items);
    sel_FollowPermutation(page, order);
}

std::vector<uint8_t> bms_Build(MissionContext& ctx, MissionPage& page) {
    bms_SortItems(page);
    int counts[4] = {};
    // bms_BlockOf returns 0 to 3, so the index stays in range.
    for (int i = 0; i < page.itemCount; ++i) ++counts[bms_BlockOf(page.items[i].type)];
    static constexpr struct {
        int block;
        const char* key;
        const char* text;
    } kChecks[] = {
        {1, "TOO_MANY_DECOR",
         "The total number of Decorations and Buildings (%i) exceeds the maximum (%i)"},
        {2, "TOO_MANY_MARKERS", "The total number of Markers (%i) exceeds the maximum (%i)"},
        {3, "TOO_MANY_ORGANICS", "The total number of People (%i) exceeds the maximum (%i)"},
        {0, "TOO_MANY_ITEMS",
         "The total number of Vehicles and Objects (%i) exceeds the maximum (%i)"},
    };
    for (const auto& check : kChecks) {
        int limit = kBmsBlockLimit[check.block];
        if (counts[check.block] <= limit) continue;
        warn(ctx, texttool_Format(ctx.engine, "Dialog Message", check.key, check.text,
                                  {static_cast<long long>(counts[check.block]),
                                   static_cast<long long>(limit)}));
        // Capping the count stops the block loop after that many items in sorted order; later
        // items of the block are not written.
        counts[check.block] = limit;
    }

    // The header bytes start zeroed, so buildHeader only has to write the fields it fills.
    std::vector<uint8_t> out(kBmsHeaderBytes, 0);
    out.reserve(kBmsHeaderBytes + size_t(page.itemCount) * kBmsItemBytes + 32768);
    buildHeader(ctx, page, counts, out.data());
    for (int block = 0; block < 4; ++block) {
        int written = 0;
        // Each block scans every item and writes those of its block, in sorted order.
        for (int i = 0; i < page.itemCount && written < counts[block]; ++i) {
            if (bms_BlockOf(page.items[i].type) != block) continue;
            size_t at = out.size();
            out.resize(at + kBmsItemBytes);
            bms_MakeItemRecord(page.items[i], out.data() + at);
            ++written;
        }
    }
    // The lists must be rebuilt before appendWaypoints reads them; the return value is the number
    // of markers left out.
    if (int extra = mission_BuildWaypointLists(ctx, page); extra > 0)
        warn(ctx, std::to_string(extra) +
                      " waypoint marker(s) were left out: a waypoint list holds at most " +
                      std::to_string(kMaxWaypointPoints) + " markers.");
    appendWaypoints(ctx, page, counts[2], out);
    mission_CountGroupMembers(page);
    appendGroupsAndWavs(page, out);
    appendEvents(page, out);
    return out;
}

platform::Result<void> bms_Export(MissionContext& ctx, MissionPage& page,
                                  const std::filesystem::path& file) {
    // The build changes the page even when the write that follows fails.
    std::vector<uint8_t> bytes = bms_Build(ctx, page);
    platform::Result<void> written =
        platform::writeFileAtomic(file, std::as_bytes(std::span(bytes.data(), bytes.size())));
    if (!written)
        return platform::writeFailure("The mission could not be exported to \"" + file.string() +
                                      "\": " + written.error().text +
                                      ". Any earlier file there was left as it was.");
    return {};
}

}  // namespace qarnedit
