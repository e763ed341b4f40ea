/*
 * Extends the engine fixture with mission state. SetUp builds a MissionContext from the engine
 * context, sends its log to a RecordingLog, writes and loads the test definitions, then makes and
 * clears a page. Tests place items with add or fill a whole page with fillPage. makeRoomForTerrain
 * rebuilds the memory pool, so it must reload definitions and make a new page before any further
 * use. TearDown drops the page, then the mission context, then the engine, reversing the order of
 * creation.
 */
#pragma once
// A fresh engine and mission context per test, with a small set of item definitions of every
// type (ids as items.def writes them: the definition id plus 100000).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qarnedit/engine/tests/EngineFixture.h"
#include "qarnedit/mission/Mission.h"

namespace qarnedit::testing {

// Each record runs begin, id, type, an optional attrib line and end, with CRLF line endings.
// fillPage refers to these by definition id: 100007 is type 7, and 106013 is type 6013.
inline constexpr const char* kTestItemDefs =
    "begin Jeep\r\nid 100007\r\ntype vehicle\r\nend\r\n"
    "begin Tank\r\nid 100030\r\ntype vehicle\r\nattrib: evil\r\nend\r\n"
    "begin Rifleman\r\nid 100100\r\ntype person\r\nattrib: good\r\nend\r\n"
    "begin Bush\r\nid 100200\r\ntype decoration\r\nend\r\n"
    "begin Hut\r\nid 100300\r\ntype building\r\nend\r\n"
    "begin Crate\r\nid 100400\r\ntype object\r\nend\r\n"
    "begin Waypoint\r\nid 106005\r\ntype marker\r\nend\r\n"
    "begin Radius\r\nid 106006\r\ntype marker\r\nend\r\n"
    "begin AreaTrigger\r\nid 106013\r\ntype marker\r\nend\r\n"
    "begin Flag\r\nid 100050\r\ntype marker\r\nend\r\n";

// Reads in binary mode, so CRLF bytes come back exactly as they were written.
inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps every logged line and counts show calls, so tests can check what was reported and how
// often.
class RecordingLog : public MessageLog {
public:
    void addLine(std::string_view line) override { lines.emplace_back(line); }
    void show() override { ++shown; }
    std::vector<std::string> lines;
    int shown = 0;
};

class MissionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        mctx = std::make_unique<MissionContext>(*ctx);
        // Points at the fixture's own member; mctx is reset in TearDown before that member goes
        // away.
        mctx->log = &log;
        writeFile("items.def", kTestItemDefs);
        // ASSERT_EQ here ends SetUp on failure; a result of 1 is treated as success.
        ASSERT_EQ(itemdef_Load(*ctx, mctx->items, "items.def", 0), 1);
        page = mission_NewPage(false);
        mission_Clear(*mctx, *page);
    }
    void TearDown() override {
        // The page goes first, then the context, then the engine, reversing the order in which
        // SetUp made them.
        page.reset();
        mctx.reset();
        EngineTest::TearDown();
    }
    // Room for a terrain's 1024 x 1024 pictures: the pool is made anew, so the definitions
    // (read from `defsFile`) and the page move too.
    void makeRoomForTerrain(const char* defsFile = "items.def", uint32_t key = 0) {
        // Freed before mem_Init replaces the pool, since the definitions live in the old pool.
        itemdef_Free(mctx->items);
        // 24 << 20 is 25,165,824 bytes, which is 24 MiB.
        ctx->memory.main.configuredSize = 24 << 20;
        ASSERT_EQ(mem_Init(*ctx), 0);
        ASSERT_EQ(itemdef_Load(*ctx, mctx->items, defsFile, key), 1);
        page = mission_NewPage(true);
        mission_Clear(*mctx, *page);
    }
    int add(int32_t typeId, int32_t x = 0, int32_t y = 0) {
        // Returns the new item's index in page->items; the last argument is passed as 0.
        return mission_AddItem(*mctx, *page, typeId, x, y, 0);
    }
    // A page using every table: items of every type with most fields set, a waypoint route,
    // groups, an area trigger, wav lists, layers, events with trigger and action rows.
    void fillPage(MissionPage& p) {
        mission_SetText(p.name, "Full page");
        mission_SetText(p.designer, "Tests, with commas");
        mission_SetText(p.terrain, "hills");
        mission_SetText(p.cnv_file, "talk.dbf");
        mission_SetText(p.tt_file, "texts.rc");
        mission_SetText(p.briefing, "Take the bridge.\nHold it for ten minutes.\n");
        p.terrain_color = 1;
        p.attrib = kMissionNight | kMissionDeathmatch | kMissionSearchAndDestroy;
        p.visible_if = 6;
        p.notvisible_if = 0x80000000u;
        p.arty = 3;
        p.water_level = -12;
        p.fog_level = 40;
        p.fog_color = 0x00A0B0C0;
        p.weather_type = 2;
        p.sunset = 4;
        p.loadout[kLoadExplosives][3] = 77;
        p.teammate[0] = 11;
        p.teammate[1] = 12;
        p.wind[0] = 7;
        p.wind[1] = 270;
        p.lowest_elev = -5;
        // Sets wpNames[0] to 1 through 8 and wpNames[1] to 20 through 27.
        for (int i = 0; i < 8; ++i) p.wpNames[0][i] = i + 1, p.wpNames[1][i] = 20 + i;
        p.subgoals_win[0] = 1;
        p.subgoals_lose[3] = -2;
        const int32_t types[] = {7, 30, 100, 200, 300, 400, 6006, 6013};
        for (int k = 0; k < 8; ++k) {
            // Positions spread out per k: x runs from -3000 to 4000, y from 0 to 3500, and the
            // last argument from 0 to 1792.
            int i = mission_AddItem(*mctx, p, types[k], 1000 * k - 3000, 500 * k, 256 * k);
            MissionItem& it = p.items[i];
            it.facing = 45 * k - 90;
            it.facing2 = k;
            it.map_symbol = k % 9;
            it.name_index = k + 2;
            // Sets one distinct bit per item, from 0x10 when k is 0 up to 0x800 when k is 7.
            it.bmsi_attributes = 0x10 << k;
            it.nolessthan = k;
            it.nomorethan = 8 - k;
            it.weapon_type = 3;
            it.sweapon_type = 4;
            it.grenades = int8_t(k);
            it.group_id = 1 + k % 3;
            it.group_rel = k % 2;
            it.wpgoal[k % 4] = 1;
            it.ttoolindex = 9;
            it.attributes = k;
            it.layer = k % 4;
            it.alert_state = k % 3;
            it.blink_group_a = int8_t(k + 1);
            // Gives values from 0 down to -7, so signed fields are stored negative.
            it.blink_group_b = int8_t(-k);
            it.blink_parent_a = 1;
            it.blink_parent_b = int8_t(k % 2);
            // Only the area trigger item gets a wpnumber of its own.
            if (types[k] == 6013) it.wpnumber = 5;
        }
        // Numbers 3, 1 and 2 are added in that order at x 7680, 2560 and 5120, so route order
        // differs from insertion order.
        for (int n : {3, 1, 2}) {
            int i = mission_AddItem(*mctx, p, kWaypointMarkerId, n * 2560, 0, 0);
            p.items[i].waypoint_id = 4;
            p.items[i].wpnumber = n;
            p.items[i].movetimer = 9;
        }
        mission_SetText(p.waypoints[4].description, "Route to the bridge");
        p.waypoints[4].flags = 3;
        p.waypoints[4].color = 5;
        // A 1279-character description gives one very long text.
        mission_SetText(p.waypoints[9].description, std::string(1279, 'w'));
        mission_SetText(p.groups[5].description, "Reserve");
        p.groups[5].flags = 2;
        p.groups[5].commander = 17;
        p.groups[2].color = 3;
        mission_SetText(p.areaTriggers[5].description, "Bridge zone");
        p.areaTriggers[5].color = 6;
        p.areaTriggers[5].flags = 1;
        mission_SetText(p.wavs[2].description, "Radio");
        mission_SetText(p.wavs[2].file_name, "radio01.wav");
        mission_SetText(p.layers[3].name, "Roadblocks");
        p.eventCount = 3;
        for (int e = 0; e < 3; ++e) {
            MissionEvent& ev = p.events[e];
            std::snprintf(ev.name, sizeof ev.name, "Event %d", e);
            ev.flags = e;
            ev.reset = e * 2;
            ev.delay = e * 10;
            // Event e gets e + 1 trigger rows, and the first field of each row is its row index.
            // Event 2 gets no action rows, so its actionCount is 0.
            for (int r = 0; r < e + 1; ++r) {
                ev.triggers[r] = EventRow{{r, 1 + e, 2, 3, 4, 5, 6, 7}};
                if (e != 2) ev.actions[r] = EventRow{{0, 5, 7, 1, 2, 3, 4, 9 + r}};
            }
            ev.triggerCount = e + 1;
            ev.actionCount = e == 2 ? 0 : e + 1;
        }
    }

    // Declared before mctx, so it is destroyed after mctx, which holds a pointer to it.
    RecordingLog log;
    std::unique_ptr<MissionContext> mctx;
    std::unique_ptr<MissionPage> page;
};

}  // namespace qarnedit::testing
