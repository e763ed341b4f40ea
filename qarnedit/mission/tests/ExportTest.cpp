/*
 * Checks the binary mission export by building a page's byte image and reading it back with
 * BmsFile, a reader that walks the format's parts in order at fixed offsets and record sizes
 * without using the export's code. Each test prepares the page through the MissionTest fixture,
 * calls build() and compares fields, record counts and the reader's final offset against the byte
 * count. The tests also pin the item sort and its effect on the page and selection, the cutting of
 * overfull blocks with warnings, header conversions, route indices into the marker block, the file
 * write and the demo world's export.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "qarnedit/mission/Export.h"
#include "qarnedit/mission/tests/MissionFixture.h"
#include "questral/archives/BmsHeader.h"
#include "tools/DemoWorld.h"

using namespace qarnedit;
using namespace qarnedit::testing;

namespace {

// A reader of binary missions written from the format's table alone, independent of the
// export's code: every part of the file in order, with the sizes the table gives.
struct BmsFile {
    struct Item {
        int32_t typeId, nameIndex, serial, bmsiAttributes, x, y, z;
        int16_t facing;
        uint8_t team, groupId, waypointId, wpnumber;
    };
    // One 24-byte event record; firstTrigger and firstAction index the shared row tables read
    // after all events, and reset and delay are counts of fiftieths held in 16 bits.
    struct Event {
        uint32_t flags, firstTrigger, firstAction;
        uint16_t reset50, delay50;
        uint8_t triggers, actions;
    };
    std::string name, designer, terrain, briefing;
    // counts holds the record count of each of the four item blocks, taken from the header at 176
    // to 188; the blocks follow one another, so a wrong count shifts every later offset.
    uint32_t attrib = 0, counts[4] = {}, eventCount = 0;
    uint8_t sidearm[5] = {}, primary[5] = {};
    std::string skygrad;
    std::vector<Item> blocks[4];
    struct Route {
        uint32_t flags, count;
        std::vector<uint32_t> points;
    };
    std::vector<Route> routes;
    std::vector<uint32_t> groupFlags, groupConstant;
    std::vector<std::string> wavNames;
    uint32_t totalTriggers = 0, totalActions = 0;
    std::vector<Event> events;
    std::vector<std::array<int32_t, 8>> triggerRows, actionRows;
    // Offset just past the last action row; tests compare it with the byte count, so extra or
    // missing bytes fail even when every field read matches.
    size_t end = 0;

    // Walks the bytes with one running offset: header fields at fixed places, then the item
    // blocks, 128 routes, 64 groups, 32 sound names, the totals, the events and the rows. Every
    // read goes through at(), so a count pointing past the data throws instead of reading out of
    // bounds. With no items and no events the walk ends at 544 + 128*136 + 64*32 + 32*20 + 12 =
    // 20652.
    static BmsFile read(const std::vector<uint8_t>& b) {
        BmsFile f;
        size_t at = 0;
        auto u32 = [&](size_t o) {
            return uint32_t(b.at(o)) | uint32_t(b.at(o + 1)) << 8 | uint32_t(b.at(o + 2)) << 16 |
                   uint32_t(b.at(o + 3)) << 24;
        };
        auto u16 = [&](size_t o) { return uint16_t(b.at(o) | b.at(o + 1) << 8); };
        // Fixed-width text cut at its first zero byte; a field with no zero comes back as all n
        // bytes, since find gives npos.
        auto text = [&](size_t o, size_t n) {
            std::string s(reinterpret_cast<const char*>(&b.at(o)), n);
            return s.substr(0, s.find('\0'));
        };
        EXPECT_EQ(text(0, 3), "BMS");
        EXPECT_EQ(b.at(3), 15);
        f.name = text(4, 32);
        f.designer = text(36, 32);
        f.terrain = text(68, 16);
        f.attrib = u32(120);
        for (int c = 0; c < 5; ++c) f.sidearm[c] = b.at(148 + c), f.primary[c] = b.at(153 + c);
        for (int k = 0; k < 4; ++k) f.counts[k] = u32(176 + 4 * k);
        f.eventCount = u32(192);
        f.skygrad = text(224, 16);
        f.briefing = text(288, 256);
        // The fixed header ends with the 256-byte briefing at 288, so the first item record starts
        // at 288 + 256 = 544.
        at = 544;
        for (int k = 0; k < 4; ++k) {
            for (uint32_t i = 0; i < f.counts[k]; ++i, at += 164) {
                f.blocks[k].push_back(
                    Item{int32_t(u32(at)), int32_t(u32(at + 4)), int32_t(u32(at + 8)),
                         int32_t(u32(at + 12)), int32_t(u32(at + 16)), int32_t(u32(at + 20)),
                         int32_t(u32(at + 24)), int16_t(u16(at + 52)), b.at(at + 67), b.at(at + 72),
                         b.at(at + 73), b.at(at + 74)});
            }
        }
        // Each route is 136 bytes: flags, a point count, then 32 point slots of 4 bytes (8 +
        // 32*4); all 128 are present whatever the page holds.
        for (int l = 0; l < 128; ++l, at += 136) {
            Route r{u32(at), u32(at + 4), {}};
            for (int k = 0; k < 32; ++k) r.points.push_back(u32(at + 8 + 4 * k));
            f.routes.push_back(r);
        }
        for (int g = 0; g < 64; ++g, at += 32) {
            f.groupFlags.push_back(u32(at));
            f.groupConstant.push_back(u32(at + 12));
        }
        for (int w = 0; w < 32; ++w, at += 20) f.wavNames.push_back(text(at + 4, 16));
        // The event count appears again ahead of the events, then the trigger and action totals
        // that size the two row tables; the three words take 12 bytes.
        EXPECT_EQ(u32(at), f.eventCount);
        f.totalTriggers = u32(at + 4);
        f.totalActions = u32(at + 8);
        at += 12;
        for (uint32_t e = 0; e < f.eventCount; ++e, at += 24) {
            f.events.push_back(Event{u32(at), u32(at + 4), u32(at + 8), u16(at + 14), u16(at + 18),
                                     b.at(at + 21), b.at(at + 22)});
        }
        // Trigger rows first, then action rows, 8 signed words each; the totals give their counts
        // because an event only names its first row.
        for (auto* rows : {&f.triggerRows, &f.actionRows}) {
            uint32_t n = rows == &f.triggerRows ? f.totalTriggers : f.totalActions;
            for (uint32_t r = 0; r < n; ++r, at += 32) {
                std::array<int32_t, 8> row{};
                for (int v = 0; v < 8; ++v) row[size_t(v)] = int32_t(u32(at + 4 * size_t(v)));
                rows->push_back(row);
            }
        }
        f.end = at;
        return f;
    }
};

class ExportTest : public MissionTest {
protected:
    // As the sort test shows, building also reorders the page's items and remaps its selection, so
    // a call changes the page.
    std::vector<uint8_t> build() { return bms_Build(*mctx, *page); }
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const auto& a : ctx->reports.list()) out.push_back(a.text);
        return out;
    }
};

}  // namespace

// An empty page still gets the fixed route, group and sound tables, 20652 bytes, and the reader
// must end on the last byte; the group, sidearm and primary values checked are written with no
// items present, and no report is raised.
TEST_F(ExportTest, AnEmptyPageHasTheFixedTablesOnly) {
    auto bytes = build();
    EXPECT_EQ(bytes.size(), 20652u);
    BmsFile f = BmsFile::read(bytes);
    EXPECT_EQ(f.end, bytes.size());
    EXPECT_EQ(f.groupConstant[5], 10u);
    EXPECT_EQ(f.sidearm[2], 6);
    EXPECT_EQ(f.primary[1], 8);
    EXPECT_TRUE(ctx->reports.list().empty());
}

// Items 7 and 30 land in block 0 and both 6005 items in block 2, each block ordered by type id,
// then waypoint number (2 before 5). The page itself is reordered, and the selection made before
// the build still names the tank and waypoint 2 at their new places.
TEST_F(ExportTest, ItemsAreSortedByDefinitionThenNumberAndTheSelectionFollows) {
    int tank = add(30);
    int jeep = add(7);
    int five = add(6005), two = add(6005);
    page->items[five].wpnumber = 5;
    page->items[two].wpnumber = 2;
    sel_Add(*page, tank);
    sel_Add(*page, two);
    (void)jeep;
    BmsFile f = BmsFile::read(build());
    ASSERT_EQ(f.blocks[0].size(), 2u);
    EXPECT_EQ(f.blocks[0][0].typeId, 7);
    EXPECT_EQ(f.blocks[0][1].typeId, 30);
    ASSERT_EQ(f.blocks[2].size(), 2u);
    EXPECT_EQ(f.blocks[2][0].wpnumber, 2);
    EXPECT_EQ(f.blocks[2][1].wpnumber, 5);
    EXPECT_EQ(page->items[0].type_id, 7) << "the page itself is sorted";
    EXPECT_EQ(page->items[page->selection[0]].type_id, 30);
    EXPECT_EQ(page->items[page->selection[1]].wpnumber, 2);
}

TEST_F(ExportTest, EqualKeysKeepTheOrderTheExchangeProcedureGives) {
    // Keys 2a 1 2b 0: the exchange procedure leaves 0 1 2b 2a (a plain stable sort would not).
    for (int wp : {2, 1, 2, 0}) page->items[add(7)].wpnumber = wp;
    page->items[0].name_index = 1;  // 2a
    page->items[2].name_index = 2;  // 2b
    bms_SortItems(*page);
    std::vector<int32_t> tags;
    // Each tag packs the waypoint number in the tens and the name index in the units, so 22 is 2b
    // and 21 is 2a; 22 before 21 shows the equal keys traded places.
    for (int i = 0; i < 4; ++i)
        tags.push_back(page->items[i].wpnumber * 10 + page->items[i].name_index);
    EXPECT_EQ(tags, (std::vector<int32_t>{0, 10, 22, 21}));
}

// 700 items over 4 ids and 5 waypoint numbers give long runs of equal keys, where sorts differ;
// the fixed seed keeps the input the same on every run and name_index marks each item.
TEST_F(ExportTest, TheSortMatchesTheExchangeProcedureOnManyEqualKeys) {
    std::mt19937 random(3);
    const int32_t ids[] = {7, 30, 6005, 200};
    for (int i = 0; i < 700; ++i) {
        int k = add(ids[random() % 4]);
        page->items[k].wpnumber = int32_t(random() % 5) - 2;
        page->items[k].name_index = i;  // tells equal keys apart
    }
    std::vector<MissionItem> naive(page->items, page->items + page->itemCount);
    // Reference order: for each position i, every later item that sorts before the current one at
    // i is swapped into i; a swap can carry an item past its equals, so the result is not stable.
    for (size_t i = 0; i + 1 < naive.size(); ++i) {
        for (size_t j = i + 1; j < naive.size(); ++j) {
            const MissionItem &a = naive[i], &b = naive[j];
            if (a.type_id > b.type_id || (a.type_id == b.type_id && a.wpnumber > b.wpnumber))
                std::swap(naive[i], naive[j]);
        }
    }
    // The item at index 5 is selected before sorting; afterwards the selection must point at that
    // same item, found by its name index.
    sel_Add(*page, 5);
    int32_t selected = page->items[5].name_index;
    bms_SortItems(*page);
    for (size_t i = 0; i < naive.size(); ++i)
        ASSERT_EQ(page->items[i].name_index, naive[i].name_index) << "position " << i;
    EXPECT_EQ(page->items[page->selection[0]].name_index, selected);
}

// The markers are added first, yet the warning for the 1030 decorations and buildings comes before
// the one for 600 markers; both blocks are cut to 1024 and 512.
TEST_F(ExportTest, OverfullBlocksAreCutWithTwoWarningsDecorationsFirst) {
    for (int i = 0; i < 600; ++i) add(6006, i);
    for (int i = 0; i < 1030; ++i) add(200, i);
    auto bytes = build();
    ASSERT_EQ(warnings(), (std::vector<std::string>{
                              "The total number of Decorations and Buildings (1030) exceeds the "
                              "maximum (1024)",
                              "The total number of Markers (600) exceeds the maximum (512)"}));
    EXPECT_EQ(ctx->reports.list()[0].title, "Warning");
    BmsFile f = BmsFile::read(bytes);
    EXPECT_EQ(f.counts[1], 1024u);
    EXPECT_EQ(f.counts[2], 512u);
    EXPECT_EQ(f.end, bytes.size()) << "the header's counts are the records written";
    // Each kept record adds 164 bytes: 20652 + 1536*164 = 272556.
    EXPECT_EQ(bytes.size(), 20652u + (1024 + 512) * 164u);
}

// The 40-character name fills its 32 bytes; event times become fiftieths, 2 to 100 and 10 to 500,
// while 5000 (250000) stops at 65535 and -3 becomes 0. Facings 370 and 450 come out as 10 and 90,
// -30 and -90 stay, and a position too far for 32 bits stops at INT32_MAX or INT32_MIN.
TEST_F(ExportTest, HeaderFieldsAreCutAndConvertedAsTheFormatSays) {
    mission_SetText(page->name, std::string(40, 'N'));
    mission_SetText(page->designer, "Me");
    page->attrib = kMissionCaptureTheFlag | kMissionDeathmatch | kMissionNight;
    page->sunset = 99;
    page->eventCount = 1;
    page->events[0].reset = 2;
    page->events[0].delay = 10;
    page->eventCount = 2;
    page->events[1].reset = 5000;  // beyond 16 bits of fiftieths
    page->events[1].delay = -3;
    for (int facing : {370, -30, 450, -90}) page->items[add(7)].facing = facing;
    page->items[add(7, 1 << 30, -(1 << 30))].id = 77;
    // Two sky entries with ids 0 and 4: a sunset of 99 matches neither and takes day1, while 4
    // later selects dusk.
    writeFile("sunsets.def",
              "begin DAY1\r\nid 0\r\nskygrad day1\r\nend\r\n"
              "begin DUSK\r\nid 4\r\nskygrad dusk\r\nend\r\n");
    ASSERT_EQ(sky_LoadList(*ctx, mctx->sky), 1);
    auto bytes = build();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[4]), 32), std::string(32, 'N'))
        << "no terminating zero";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[36]), 3), std::string("Me\0", 3));
    BmsFile f = BmsFile::read(bytes);
    EXPECT_EQ(f.skygrad, "day1") << "an unmatched sky value takes the first entry";
    EXPECT_EQ(f.events[0].reset50, 100);
    EXPECT_EQ(f.events[0].delay50, 500);
    EXPECT_EQ(f.events[1].reset50, 65535) << "kept inside 16 bits";
    EXPECT_EQ(f.events[1].delay50, 0);
    std::vector<int16_t> facings;
    for (int i = 0; i < 4; ++i) facings.push_back(f.blocks[0][size_t(i)].facing);
    EXPECT_EQ(facings, (std::vector<int16_t>{10, -30, 90, -90}));
    EXPECT_EQ(f.blocks[0][4].x, INT32_MAX) << "far positions are kept inside 32 bits";
    EXPECT_EQ(f.blocks[0][4].y, INT32_MIN);

    // The questral archives header reader must accept the image, give back the page's attribute
    // word unchanged and show the game types of the two modes set in attrib.
    auto header = questral::archives::BmsHeader::read(bytes);
    ASSERT_TRUE(header.has_value()) << "the launcher reads the exported header";
    EXPECT_EQ(header->gameTypes() & 0xFF80,
              questral::archives::kGameCaptureTheFlag | questral::archives::kGameDeathmatch);
    EXPECT_EQ(header->attributes(), page->attrib);
    page->sunset = 4;
    EXPECT_EQ(BmsFile::read(build()).skygrad, "dusk");
}

// The three events share 6 trigger and 3 action rows; event 2 starts at row 3 of each, so events 0
// and 1 hold three triggers between them, and the export writes firstTrigger back into the page.
TEST_F(ExportTest, AFullPageReadsBackThroughTheFormatsTable) {
    fillPage(*page);
    auto bytes = build();
    BmsFile f = BmsFile::read(bytes);
    EXPECT_EQ(f.end, bytes.size());
    EXPECT_EQ(f.name, "Full page");
    EXPECT_EQ(f.terrain, "hills");
    EXPECT_EQ(f.briefing, page->briefing);
    EXPECT_EQ(f.counts[0], 3u) << "jeep, tank, crate";
    EXPECT_EQ(f.counts[1], 2u) << "bush, hut";
    EXPECT_EQ(f.counts[2], 5u) << "radius, area trigger, three waypoints";
    EXPECT_EQ(f.counts[3], 1u);
    const BmsFile::Item& person = f.blocks[3][0];
    EXPECT_EQ(person.typeId, 100);
    EXPECT_EQ(person.team, 1);
    EXPECT_EQ(person.x, -1000 * 256);
    // The route of list 4 names its markers, numbered 1 2 3, by their places in block 3.
    const auto& route = f.routes[4];
    ASSERT_EQ(route.count, 3u);
    EXPECT_EQ(route.flags, 3u);
    for (uint32_t k = 0; k < 3; ++k) {
        const BmsFile::Item& marker = f.blocks[2][route.points[k]];
        EXPECT_EQ(marker.typeId, kWaypointMarkerId);
        EXPECT_EQ(marker.wpnumber, k + 1);
        EXPECT_EQ(marker.waypointId, 4);
    }
    EXPECT_EQ(route.points[3], 0u) << "unused slots are zero";
    EXPECT_EQ(f.groupFlags[5], 2u);
    EXPECT_EQ(f.wavNames[2], "radio01.wav");
    ASSERT_EQ(f.events.size(), 3u);
    EXPECT_EQ(f.totalTriggers, 6u);
    EXPECT_EQ(f.totalActions, 3u);
    EXPECT_EQ(f.events[2].firstTrigger, 3u);
    EXPECT_EQ(f.events[2].firstAction, 3u);
    EXPECT_EQ(f.events[1].triggers, 2);
    EXPECT_EQ(f.actionRows[1][7], 9) << "action rows as they stand in memory";
    EXPECT_EQ(page->events[2].firstTrigger, 3);
}

// The 520 markers of type 50 sort ahead of the 6005 waypoint marker and push it past the
// 512-record cut, so route 2 is written empty and a second report follows the overflow warning.
TEST_F(ExportTest, PointsWhoseMarkersWereCutAreDroppedWithAWarning) {
    for (int i = 0; i < 520; ++i) add(50);  // markers that sort before the waypoint marker
    int late = add(6005);
    page->items[late].waypoint_id = 2;
    page->items[late].wpnumber = 1;
    BmsFile f = BmsFile::read(build());
    EXPECT_EQ(f.counts[2], 512u);
    EXPECT_EQ(f.routes[2].count, 0u);
    EXPECT_EQ(ctx->reports.list().size(), 2u);
    EXPECT_NE(ctx->reports.list()[1].text.find("left out of their lists"), std::string::npos);
}

// The written file must equal build()'s bytes; writing into a missing folder fails with an error
// naming the target file.
TEST_F(ExportTest, ExportWritesTheFileWholeOrNotAtAll) {
    fillPage(*page);
    std::filesystem::path target = dir / "out.bms";
    ASSERT_TRUE(bms_Export(*mctx, *page, target));
    std::ifstream in(target, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, build());
    const platform::Result<void> failed = bms_Export(*mctx, *page, dir / "missing" / "out.bms");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().text.find("out.bms"), std::string::npos);
}

// The demo's first mission, 63 items, is read back: persons in block 3 have ids 100 to 199 and
// block 2 ids of 6005 or more. Points are looked up with at(), so an index past block 2 throws;
// each point's marker must belong to its route and be numbered 1 to count in order.
TEST_F(ExportTest, TheDemoMissionsExportReadsBackThroughTheFormatsTable) {
    auto missions = tools::writeDemoWorld(dir, dir / "maps");
    ASSERT_EQ(missions.size(), 2u);
    std::ifstream in(dir / "maps" / missions[0].bms, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    BmsFile f = BmsFile::read(bytes);
    EXPECT_EQ(f.end, bytes.size());
    EXPECT_EQ(f.name, "Valley Assault");
    EXPECT_EQ(f.terrain, "valley");
    EXPECT_EQ(f.skygrad, "dawn1") << "sky 3 of the demo sky list";
    for (int b = 0; b < 4; ++b) EXPECT_GT(f.counts[b], 0u) << "block " << b + 1;
    EXPECT_EQ(f.counts[0] + f.counts[1] + f.counts[2] + f.counts[3], 63u);
    for (const auto& item : f.blocks[3]) EXPECT_TRUE(item.typeId >= 100 && item.typeId < 200);
    for (const auto& item : f.blocks[2]) EXPECT_GE(item.typeId, 6005);
    int routes = 0;
    for (size_t l = 0; l < f.routes.size(); ++l) {
        const auto& route = f.routes[l];
        if (route.count == 0) continue;
        ++routes;
        for (uint32_t k = 0; k < route.count; ++k) {
            const BmsFile::Item& marker = f.blocks[2].at(route.points[k]);
            EXPECT_EQ(marker.typeId, kWaypointMarkerId);
            EXPECT_EQ(marker.waypointId, l);
            EXPECT_EQ(marker.wpnumber, k + 1) << "route " << l;
        }
    }
    EXPECT_EQ(routes, 2);
    EXPECT_EQ(f.events.size(), 3u);
    EXPECT_EQ(f.events[1].reset50, 3000);
    EXPECT_EQ(f.triggerRows.size(), 3u);
    EXPECT_EQ(f.triggerRows[1][1], kEventTriggerKind) << "the EVENT trigger of the second event";
    auto header = questral::archives::BmsHeader::read(bytes);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->gameTypes() & 0xFF80,
              questral::archives::kGameAttackDefend | questral::archives::kGameCooperative);
}
