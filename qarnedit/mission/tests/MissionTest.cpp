/*
 * Exercises the mission page through the MissionTest fixture, which supplies `page`, the context
 * `mctx` with its item definitions, and `add`, which places an item of a definition id and returns
 * its index. Each test sets items or events directly, calls one operation or a rebuild, then
 * checks the page's tables. Derived tables (waypoint lists, group counts, area triggers) come only
 * from the rebuild calls, so tests change items first and rebuild after. Failure is a return value
 * here: -1 for an item that does not fit, 0 for a refused selection or event edit, and a count of
 * what was dropped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "qarnedit/mission/tests/MissionFixture.h"

using namespace qarnedit;
using namespace qarnedit::testing;

namespace {

// Lists the serial of each used item in page order, so a test can see which items a delete or copy
// left and in what order.
std::vector<int32_t> serials(const MissionPage& p) {
    std::vector<int32_t> out;
    for (int i = 0; i < p.itemCount; ++i) out.push_back(p.items[i].id);
    return out;
}

// The points of a waypoint list are item indices into `items`, copied here for the first `count`
// entries.
std::vector<int32_t> points(const MissionPage& p, int list) {
    const WaypointList& l = p.waypoints[list];
    return std::vector<int32_t>(l.points, l.points + l.count);
}

}  // namespace

// Out-of-range colour indices such as 23 and -1 give white, and an unknown colour name gives index
// 0, as the name lookup of "teal" in lower case still finds 14.
TEST_F(MissionTest, ClearedPageHasItsDefaults) {
    EXPECT_STREQ(page->groups[1].description, "Blue Players");
    EXPECT_STREQ(page->groups[2].description, "Red Players");
    EXPECT_EQ(page->layers[0].color, color_IndexByName("WHITE"));
    EXPECT_EQ(page->layers[16].color, 1) << "BLACK";
    EXPECT_EQ(page->layers[17].color, 0);
    EXPECT_EQ(page->loadout[kLoadSidearm][2], 6);
    EXPECT_EQ(page->loadout[kLoadPrimary][1], 8);
    EXPECT_EQ(page->loadout[kLoadAux][4], 31);
    EXPECT_EQ(color_ByIndex(23), 0xFFFFFFu);
    EXPECT_EQ(color_ByIndex(-1), 0xFFFFFFu);
    EXPECT_EQ(color_ByIndex(14), 0x008F8Fu);
    EXPECT_EQ(color_IndexByName("teal"), 14);
    EXPECT_EQ(color_IndexByName("no such colour"), 0);
}

// The editor's start gives its new pages their defaults without zeroing them first: that must
// come to the same as clearing a page that has been used, whatever the memory held before.
TEST_F(MissionTest, ANewPageWithItsDefaultsIsAClearedPage) {
    // Three rounds give the allocator several chances to hand back the just-freed, 0x5A-filled
    // record as the fresh page.
    for (int round = 0; round < 3; ++round) {
        auto used = mission_NewPage(true);
        // Only the MissionRecord bytes are filled, so `path` and the terrain layers are dirtied by
        // hand just below.
        std::memset(static_cast<MissionRecord*>(used.get()), 0x5A, sizeof(MissionRecord));
        used->path = "old.mis";
        used->terrainLayers->relief[12345] = 7;
        used->terrainLayers->palette[3] = 9;
        mission_Clear(*mctx, *used);
        used.reset();  // its memory is free for the next page
        auto fresh = mission_NewPage(true);
        mission_InitNewPage(*mctx, *fresh);
        auto cleared = mission_NewPage(true);
        std::memset(static_cast<MissionRecord*>(cleared.get()), 0xA5, sizeof(MissionRecord));
        mission_Clear(*mctx, *cleared);
        // The two pages start from different fills (0x5A memory and 0xA5), so equal bytes show
        // that every byte is set by both paths and none is left from what the memory held.
        EXPECT_EQ(std::memcmp(static_cast<MissionRecord*>(fresh.get()),
                              static_cast<MissionRecord*>(cleared.get()), sizeof(MissionRecord)),
                  0);
        EXPECT_STREQ(fresh->groups[1].description, "Blue Players");
        EXPECT_TRUE(fresh->path.empty());
        const TerrainLayers& t = *fresh->terrainLayers;
        EXPECT_TRUE(std::all_of(t.relief.begin(), t.relief.end(), [](uint32_t v) { return !v; }));
        EXPECT_TRUE(std::all_of(t.palette.begin(), t.palette.end(), [](uint8_t v) { return !v; }));
    }
}

// The last row has no definition: the item is still added, as kItemNone with defIndex -1, and
// still takes the shared defaults checked below.
TEST_F(MissionTest, NewItemsTakeTheirDefinitionsDefaults) {
    page->defaultLayer = 4;
    const struct {
        int32_t typeId, type, team, movetimer, defIndex;
    } rows[] = {
        {7, kItemVehicle, 0, 3, 0},   {30, kItemVehicle, 2, 3, 1},  {100, kItemPerson, 1, 3, 2},
        {6005, kItemMarker, 0, 0, 6}, {99999, kItemNone, 0, 3, -1},  // no such definition
    };
    for (const auto& r : rows) {
        int i = add(r.typeId, 512, -256);
        ASSERT_GE(i, 0);
        const MissionItem& it = page->items[i];
        SCOPED_TRACE(r.typeId);
        EXPECT_EQ(it.type, r.type);
        EXPECT_EQ(it.team, r.team);
        EXPECT_EQ(it.movetimer, r.movetimer);
        EXPECT_EQ(it.defIndex, r.defIndex);
        // On an empty page each new item's serial is its index plus one.
        EXPECT_EQ(it.id, i + 1);
        EXPECT_EQ(it.x, 512);
        EXPECT_EQ(it.y, -256);
        EXPECT_EQ(it.layer, 4);
        EXPECT_EQ(it.fov, 180);
        EXPECT_EQ(it.edistances[1], 1024);
    }
}

// Once the page holds kMaxItems items, both add and append return -1 and leave the last item byte
// for byte as it was.
TEST_F(MissionTest, AFullPageRefusesItemsAndChangesNothing) {
    for (int i = 0; i < kMaxItems; ++i) ASSERT_EQ(add(7, i), i);
    MissionItem last = page->items[kMaxItems - 1];
    EXPECT_EQ(add(7), -1);
    EXPECT_EQ(mission_AppendItem(*page, last), -1);
    EXPECT_EQ(page->itemCount, kMaxItems);
    EXPECT_EQ(std::memcmp(&last, &page->items[kMaxItems - 1], sizeof last), 0);
    sel_Add(*page, 0);
    auto other = mission_NewPage(false);
    mission_Clear(*mctx, *other);
    // Leaves `other` exactly one slot free, so of the two selected items one copy fits and the
    // return value counts the one that did not.
    for (int i = 0; i < kMaxItems - 1; ++i) mission_AppendItem(*other, page->items[0]);
    sel_Add(*page, 1);
    EXPECT_EQ(mission_CopySelection(*other, *page, 0, 0, 0), 1) << "one copy did not fit";
    EXPECT_EQ(other->itemCount, kMaxItems);
    EXPECT_EQ(other->selCount, 1);
}

// Selection holds indices 7 and 3, that is serials 8 and 4; the rest keep their serials and their
// order, and the selection is emptied.
TEST_F(MissionTest, DeleteRemovesExactlyTheSelectedItems) {
    for (int i = 0; i < 10; ++i) add(7);
    sel_Add(*page, 7);
    sel_Add(*page, 3);
    mission_DeleteSelected(*page);
    EXPECT_EQ(serials(*page), (std::vector<int32_t>{1, 2, 3, 5, 6, 7, 9, 10}));
    EXPECT_EQ(page->selCount, 0);
}

// Copies follow selection order, not page order: selecting 2, 0, 1 puts the type-100 item first.
TEST_F(MissionTest, CopyGivesNewSerialsAndSelectsTheCopies) {
    add(7, 100, 200);
    add(30, 300, 400);
    add(100, 500, 600);
    add(200);
    for (int i : {2, 0, 1}) sel_Add(*page, i);
    page->items[0].hidden = 1;
    auto clip = mission_NewPage(false);
    mission_Clear(*mctx, *clip);
    EXPECT_EQ(mission_CopySelection(*clip, *page, -500, -600, 0), 0);
    ASSERT_EQ(clip->itemCount, 3);
    EXPECT_EQ(serials(*clip), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(clip->items[0].type_id, 100) << "selection order";
    // The copy of item 0 (x 100) is shifted by -500 to -400 and comes out visible although its
    // source is hidden.
    EXPECT_EQ(clip->items[1].x, -400);
    EXPECT_EQ(clip->items[1].hidden, 0);
    EXPECT_EQ(clip->selCount, 3);
    EXPECT_EQ(page->layers[3].color, color_IndexByName("ORANGE"))
        << "clearing the clipboard leaves the current page alone";

    // With the last argument true, x moves 500 to 510 but z stays; without it, z takes the 30 as
    // well, and the unselected item 3 stays where it was.
    mission_MoveSelection(*page, 10, 20, 30, true);
    EXPECT_EQ(page->items[2].x, 510);
    EXPECT_EQ(page->items[2].z, 0) << "absolute heights keep z";
    mission_MoveSelection(*page, 0, 0, 30);
    EXPECT_EQ(page->items[2].z, 30);
    EXPECT_EQ(page->items[3].x, 0);
}

// sel_Add returns 1 for a new index and 0 for a repeat or an index past the items; sel_Toggle
// returns 1 on adding and -1 on removing.
TEST_F(MissionTest, SelectionAndHiding) {
    for (int i = 0; i < 4; ++i) add(7);
    page->items[2].markBits = 3;
    EXPECT_EQ(sel_Add(*page, 2), 1);
    EXPECT_EQ(sel_Add(*page, 2), 0);
    EXPECT_EQ(sel_Add(*page, 9), 0) << "no such item";
    EXPECT_EQ(sel_Toggle(*page, 1), 1);
    EXPECT_EQ(sel_Toggle(*page, 2), -1);
    EXPECT_EQ(sel_Remove(*page, 2), 0);
    // Only item 1 is selected now, so items 0 and 3 are hidden and item 1 is not, giving the sum
    // 2.
    mission_HideUnselected(*page);
    EXPECT_EQ(page->items[0].hidden + page->items[1].hidden + page->items[3].hidden, 2);
    mission_HideSelected(*page);
    EXPECT_EQ(page->items[1].hidden, 1);
    mission_ClearHidden(*page);
    EXPECT_EQ(page->items[1].hidden, 0);
    sel_Clear(*page);
    EXPECT_EQ(page->selCount, 0);
    // Of item 2's markBits 3, only the low bit is expected to survive these selection calls.
    EXPECT_EQ(page->items[2].markBits, 1u);
}

// The kind is the type of the last selected item (`same`, 100); matches are appended in page order
// after the existing selection, skipping what the filter hides and what is already selected.
TEST_F(MissionTest, SelectSameTypeAddsWhatTheFilterShowsOfTheLastSelectedKind) {
    const int first = add(100), refused = add(100), other = add(200), same = add(100),
              last = add(100);
    const auto shown = [&](int i) { return i != refused; };
    sel_SelectSameType(*page, shown);
    EXPECT_EQ(page->selCount, 0) << "no selection, no kind to look for";
    sel_Add(*page, other);
    sel_Add(*page, same);
    sel_SelectSameType(*page, shown);
    EXPECT_EQ(std::vector<int32_t>(page->selection, page->selection + page->selCount),
              (std::vector<int32_t>{other, same, first, last}));
}

// Markers are type 6005 items; `waypoint_id` picks the list and `wpnumber` the order within it, so
// numbers 3, 1, 2 give the list b, c, a. The 6006 item with list 5 is not taken in.
TEST_F(MissionTest, WaypointListsFollowTheMarkersNumbers) {
    auto marker = [&](int list, int number) {
        int i = add(6005);
        page->items[i].waypoint_id = list;
        page->items[i].wpnumber = number;
        return i;
    };
    int a = marker(5, 3), b = marker(5, 1), c = marker(5, 2);
    int stray = marker(128, 1), negative = marker(-1, 1);
    add(7);  // not a marker
    int other = add(6006);
    page->items[other].waypoint_id = 5;
    EXPECT_EQ(mission_BuildWaypointLists(*mctx, *page), 0);
    EXPECT_EQ(points(*page, 5), (std::vector<int32_t>{b, c, a}));
    // List ids 128 and -1 are outside the lists and are reset to 0.
    EXPECT_EQ(page->items[stray].waypoint_id, 0);
    EXPECT_EQ(page->items[negative].waypoint_id, 0);

    // Numbers 100 down to 66 in page order: the last three (68, 67, 66) are past the 32nd and
    // dropped, so the sorted list starts at 69 and 3 is returned.
    for (int n = 0; n < 35; ++n) marker(9, 100 - n);
    EXPECT_EQ(mission_BuildWaypointLists(*mctx, *page), 3) << "markers past the 32nd";
    EXPECT_EQ(page->waypoints[9].count, 32);
    EXPECT_EQ(page->items[page->waypoints[9].points[0]].wpnumber, 69);
}

TEST_F(MissionTest, GroupsAndAreaTriggersAreRebuilt) {
    for (int g : {1, 1, 63, 64, 0}) page->items[add(7)].group_id = g;
    // Group 0 gets no count although one item names it.
    mission_CountGroupMembers(*page);
    EXPECT_EQ(page->groups[1].members, 2);
    EXPECT_EQ(page->groups[63].members, 1);
    EXPECT_EQ(page->groups[0].members, 0);

    // Corners are type 6013 items whose `wpnumber` names the trigger.
    auto corner = [&](int trigger, int x, int y) {
        int i = add(6013, x, y);
        page->items[i].wpnumber = trigger;
        return i;
    };
    int single = corner(4, 50, 60);
    corner(7, 100, 100);
    int west = corner(7, -20, 300);
    corner(7, 500, -40);
    corner(100, 1, 1);  // no such trigger
    // Trigger 7's corners (100,100), (-20,300) and (500,-40) give the box -20..500 by -40..300,
    // with the x -20 corner as westmost; trigger 4's single corner gives a box of one point.
    mission_BuildAreaTriggers(*mctx, *page);
    const AreaTrigger& s = page->areaTriggers[4];
    EXPECT_EQ(s.number, 4);
    EXPECT_EQ(s.westmost, single);
    EXPECT_EQ(s.minX, s.maxX);
    EXPECT_EQ(s.minY, s.maxY);
    const AreaTrigger& t = page->areaTriggers[7];
    EXPECT_EQ(t.westmost, west);
    EXPECT_EQ(t.minX, -20);
    EXPECT_EQ(t.maxX, 500);
    EXPECT_EQ(t.minY, -40);
    EXPECT_EQ(t.maxY, 300);
    EXPECT_EQ(page->areaTriggers[5].number, 0);
}

TEST_F(MissionTest, RebuildsWithoutMarkerDefinitionsLeaveTablesEmpty) {
    int i = add(6005);
    page->items[i].waypoint_id = 3;
    // With the definitions freed, neither rebuild recognises a marker, so the lists stay empty and
    // no waypoint_id is touched.
    itemdef_Free(mctx->items);
    EXPECT_EQ(mission_BuildWaypointLists(*mctx, *page), 0);
    mission_BuildAreaTriggers(*mctx, *page);
    EXPECT_EQ(page->waypoints[3].count, 0);
    EXPECT_EQ(page->items[i].waypoint_id, 3) << "nothing is reset without a marker definition";
}

TEST_F(MissionTest, DeletingAnEventRepairsEventTriggers) {
    // An EVENT trigger row has the kind in v[1] and the target event in v[3].
    auto eventTrigger = [](int target) { return EventRow{{0, kEventTriggerKind, 0, target}}; };
    page->eventCount = 5;
    for (int e = 0; e < 5; ++e) std::snprintf(page->events[e].name, 60, "E%d", e);
    MissionEvent& first = page->events[0];
    for (int target : {2, 3, 2, 4, 1}) {
        ASSERT_EQ(event_InsertTrigger(*page, 0, first.triggerCount, eventTrigger(target)), 1);
    }
    ASSERT_EQ(event_InsertTrigger(*page, 0, 0, EventRow{{0, 7, 0, 2}}), 1) << "not an EVENT row";
    // Rows [kind 7→2, E→2, E→3, E→2, E→4, E→1] become [2, 2, 3, 1]: EVENT rows aiming at event 2
    // go, higher targets drop by one, and the kind-7 row keeps its 2.
    EXPECT_EQ(event_Delete(*page, 2), 1);
    EXPECT_EQ(page->eventCount, 4);
    EXPECT_STREQ(page->events[2].name, "E3");
    EXPECT_EQ(page->events[4].name[0], 0);
    ASSERT_EQ(first.triggerCount, 4);
    std::vector<int32_t> targets;
    for (int r = 0; r < first.triggerCount; ++r) targets.push_back(first.triggers[r].v[3]);
    EXPECT_EQ(targets, (std::vector<int32_t>{2, 2, 3, 1}));
    EXPECT_EQ(first.triggers[4].v[1], 0) << "freed row slots are zero";

    MissionEvent fresh{};
    std::strcpy(fresh.name, "new");
    // Inserting at 1 raises EVENT targets from 1 up, giving [2, 3, 4, 2], and again leaves the
    // kind-7 row alone.
    EXPECT_EQ(event_Insert(*page, fresh, 1), 1);
    EXPECT_STREQ(page->events[1].name, "new");
    targets.clear();
    for (int r = 0; r < first.triggerCount; ++r) targets.push_back(first.triggers[r].v[3]);
    EXPECT_EQ(targets, (std::vector<int32_t>{2, 3, 4, 2}));
}

TEST_F(MissionTest, EventOperationsIgnoreIndicesOutsideTheTables) {
    page->eventCount = 1;
    MissionEvent ev{};
    // An index equal to the event count is refused, so insertion only goes before an existing
    // event.
    EXPECT_EQ(event_Insert(*page, ev, 1), 0) << "index equal to the count";
    EXPECT_EQ(event_Insert(*page, ev, -1), 0);
    EXPECT_EQ(event_Delete(*page, 1), 0);
    EXPECT_EQ(event_DeleteTrigger(*page, 0, 0), 0);
    EXPECT_EQ(event_InsertAction(*page, 0, 1, EventRow{}), 0);
    EXPECT_EQ(event_InsertAction(*page, 3, 0, EventRow{}), 0);
    // Each row is inserted at 0, so the last one, with v[0] 9, ends up first.
    for (int r = 0; r < kMaxEventRows; ++r)
        ASSERT_EQ(event_InsertAction(*page, 0, 0, EventRow{{r}}), 1);
    EXPECT_EQ(event_InsertAction(*page, 0, 0, EventRow{}), 0) << "an eleventh row";
    EXPECT_EQ(page->events[0].actions[0].v[0], 9);
    EXPECT_EQ(event_DeleteAction(*page, 0, 9), 1);
    EXPECT_EQ(page->events[0].actionCount, 9);
    page->eventCount = kMaxEvents;
    EXPECT_EQ(event_Insert(*page, ev, 0), 0) << "a full event table";
    EXPECT_EQ(page->eventCount, kMaxEvents);
}

// Positions are in 1/256 of a cell, so x >> 8 is the relief column.
TEST_F(MissionTest, HeightAtIsBilinearOverTheRelief) {
    EXPECT_EQ(terrain_HeightAt(*page, 0, 0), 0) << "a page without terrain";
    auto terrainPage = mission_NewPage(true);
    auto& relief = terrainPage->terrainLayers->relief;
    // Positions off the grid, such as -5000, still give the flat height.
    std::fill(relief.begin(), relief.end(), 1000u);
    // h = 2 * relief / 4 = relief / 2 anywhere on a flat relief.
    for (int32_t x : {0, 77, 1023 * 256 + 255, -5000})
        EXPECT_EQ(terrain_HeightAt(*terrainPage, x, 3333), 500) << x;
    // A ramp rising eastward by 4 per column: column c holds 4c.
    for (size_t r = 0; r < 1024; ++r)
        for (size_t c = 0; c < 1024; ++c) relief[r * 1024 + c] = uint32_t(4 * c);
    // Column 10 holds 40, halved to 20; half a cell further lies between 40 and 44, that is 42,
    // giving 21.
    EXPECT_EQ(terrain_HeightAt(*terrainPage, 10 << 8, 5 << 8), 20);
    EXPECT_EQ(terrain_HeightAt(*terrainPage, (10 << 8) + 128, 5 << 8), 21) << "half a cell";
    EXPECT_EQ(terrain_HeightAt(*terrainPage, (10 << 8) + 128, (5 << 8) + 200), 21)
        << "a ramp along x does not change along y";
}
