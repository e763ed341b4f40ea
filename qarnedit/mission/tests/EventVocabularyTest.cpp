// The event vocabulary: complete tables, every key present in the text table the build ships,
// descriptions as the event dialog and the printouts show them, and the value lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "qarnedit/engine/TextTable.h"
#include "qarnedit/mission/EventVocabulary.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/mission/tests/MissionFixture.h"
#include "tools/DemoWorld.h"

using namespace qarnedit;
using namespace qarnedit::testing;

namespace {

// Reads the whole file as bytes; a path that cannot be opened yields an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Serialises the categories into a text-table file image that writeFile can put in the test
// folder.
std::string tableBytes(const std::vector<RtxtSourceCategory>& cats) {
    auto bytes = rtxt_Write(cats);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class EventVocabularyTest : public MissionTest {
protected:
    // The text table as the build compiles it from qarnedit/data/text.txt.
    void useShippedTable() {
        // Copies the table the build compiled into the test folder, loads it, and installs it as
        // the text table for ctx. The ASSERT returns only from this helper.
        writeFile("text.bin",
                  readFile(std::filesystem::path(QARNEDIT_TEXT_TABLE_DIR) / "text.bin"));
        shipped = texttable_Load(*ctx, "text.bin");
        ASSERT_NE(shipped, nullptr);
        texttool_SetTable(*ctx, shipped.get());
    }
    void TearDown() override {
        // Reset ahead of the base teardown, so the table is released before the engine it was
        // loaded into goes.
        shipped.reset();  // its block lives in the engine's pools
        MissionTest::TearDown();
    }
    std::unique_ptr<RtxtTable> shipped;
};

// Sets the leading values of the row and leaves the rest zero: row({0, 1, 6, 3, 2}) fills v[0] to
// v[4].
EventRow row(std::initializer_list<int32_t> v) {
    EventRow r{};
    std::copy(v.begin(), v.end(), r.v);
    return r;
}

// Checks that the table is exactly size entries long and that each entry's number equals its
// position, so an entry can be found by indexing with its value.
template <typename T>
void expectIndexed(std::span<const T> table, int (*number)(const T&), size_t size,
                   const char* what) {
    ASSERT_EQ(table.size(), size) << what;
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(number(table[i]), int(i)) << what;
}

// Sorting and comparing with 0 to size − 1 proves that the offering order lists every entry
// exactly once.
void expectPermutation(std::span<const int> order, size_t size, const char* what) {
    std::vector<int> sorted(order.begin(), order.end());
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted.size(), size) << what;
    for (size_t i = 0; i < size; ++i) EXPECT_EQ(sorted[i], int(i)) << what;
}

}  // namespace

TEST_F(EventVocabularyTest, TablesAreCompleteAndOfferedInTheirOrders) {
    expectIndexed<TriggerKindInfo>(
        event_TriggerKinds(), [](auto& k) { return k.kind; }, 6, "kinds");
    expectIndexed<GroupConditionInfo>(
        event_GroupConditions(), [](auto& c) { return c.condition; }, 15, "conditions");
    expectIndexed<ActionTypeInfo>(
        event_ActionTypes(), [](auto& a) { return a.type; }, 19, "actions");
    expectIndexed<AiChangeInfo>(
        event_AiChanges(), [](auto& c) { return c.subtype; }, 26, "AI changes");
    expectPermutation(event_TriggerKindOrder(), 6, "kind order");
    expectPermutation(event_GroupConditionOrder(), 15, "condition order");
    expectPermutation(event_ActionTypeOrder(), 19, "action order");
    expectPermutation(event_AiChangeOrder(), 26, "AI order");
    // Trigger kind 3 is offered last, after kinds 4 and 5.
    EXPECT_EQ(std::vector<int>(event_TriggerKindOrder().begin(), event_TriggerKindOrder().end()),
              (std::vector<int>{0, 1, 2, 4, 5, 3}));
    EXPECT_EQ(event_AiChangeOrder()[6], 22);
    EXPECT_EQ(event_GroupConditionOrder()[4], 14);

    // 38 change texts beside the null and the weapon change: two for each on/off change.
    int changeTexts = 0;
    for (const auto& c : event_AiChanges()) {
        // Subtypes 0 and 1 are skipped. Subtypes 2 to 25 are 24 changes, so a total of 38 means 14
        // of them carry an "otherwise" text.
        if (c.subtype > 1) changeTexts += 1 + (c.otherwise.key != nullptr);
    }
    EXPECT_EQ(changeTexts, 38);

    std::set<int> ids;
    // Each id must be new to the set. The table is not in id order: 0, then 43, and 46 last.
    for (const auto& w : event_Weapons()) EXPECT_TRUE(ids.insert(w.id).second) << w.id;
    EXPECT_EQ(ids.size(), 46u);
    EXPECT_EQ(event_Weapons().front().id, 0);
    EXPECT_EQ(event_Weapons()[1].id, 43);
    EXPECT_EQ(event_Weapons().back().id, 46);
}

// Every key resolves in the shipped table, in its category, to the text the program carries
// as its built-in copy: a typo in either place shows here.
TEST_F(EventVocabularyTest, EveryKeyIsInTheShippedTextTableWithTheBuiltInText) {
    useShippedTable();
    auto keys = event_VocabularyKeys();
    // The lower bound stops an empty key list from passing the loop without checking anything.
    EXPECT_GT(keys.size(), 150u);
    for (const VocabKey& k : keys) {
        const RtxtEntry* e = texttable_Find(shipped.get(), k.category, k.text.key);
        ASSERT_NE(e, nullptr) << k.category << " / " << k.text.key;
        // The text is taken over e->length bytes rather than up to a terminator.
        EXPECT_EQ(std::string(e->text, e->length), k.text.text)
            << k.category << " / " << k.text.key;
    }
}

TEST_F(EventVocabularyTest, DescribesRowsWithTheShippedTableAndWithoutAnyTable) {
    struct Case {
        const char* name;
        bool trigger;
        EventRow r;
        bool isLast;
        const char* text;
    } cases[] = {
        {"lost units, and", true, row({0, 1, 6, 3, 2}), false,
         "Group 3 has lost 2 or more units and"},
        {"false, or", true, row({3, 1, 6, 3, 2}), false, "Group 3 has not lost 2 or more units or"},
        {"xor", true, row({4, 1, 1, 1, 2}), false, "Group 1 sees Group 2 xor"},
        {"event, last", true, row({0, 2, 0, 4}), true, "Event 4 has been triggered"},
        {"waypoint, three values", true, row({0, 1, 7, 2, 5, 9}), true,
         "Group 2 reaches waypoint 5, 9"},
        {"null kind", true, row({0, 0}), true, "Null"},
        {"squadmates off", true, row({1, 5}), true, "Squadmates are off"},
        {"unknown kind", true, row({0, 9}), true, "???"},
        {"unknown condition", true, row({0, 1, 15, 1}), false, "??? and"},
        {"berserk on", false, row({0, 3, 16, 5, 1}), true, "Change group 5 berserk to on"},
        {"berserk off", false, row({0, 3, 16, 5, 0}), true, "Change group 5 berserk to off"},
        {"team blue", false, row({0, 16, 0, 2, 1}), true, "Change group 2 to team Blue"},
        {"team 7", false, row({0, 16, 0, 2, 7}), true, "Change group 2 to team "},
        {"unknown weapon", false, row({0, 3, 1, 4, 99}), true, "Change group 4 weapons to (None)"},
        {"weapon", false, row({0, 12, 1, 6, 42}), true,
         "Change all Red in area 6 weapons to (Rocket)"},
        {"fov", false, row({0, 13, 7, 2, 90}), true, "Change all Blue in area 2 fov to 90 degrees"},
        {"unknown subtype", false, row({0, 3, 26, 1, 1}), true, "Change group 1???"},
        {"speed", false, row({0, 11, 0, 3, 40}), true, "Set group 3 to 40kph"},
        {"blue win", false, row({0, 8}), true, "Blue Win"},
        {"null action", false, row({0, 0}), true, "Null"},
        {"reserved", false, row({0, 19}), true, "Reserved"},
        {"negative type", false, row({0, -1}), true, "Reserved"},
    };
    // The built-in pass has to run first, because once the shipped table is installed it stays for
    // the rest of the test.
    for (bool withTable : {false, true}) {
        if (withTable) useShippedTable();
        for (const Case& c : cases) {
            std::string got = c.trigger ? event_DescribeTrigger(*ctx, c.r, c.isLast)
                                        : event_DescribeAction(*ctx, c.r);
            EXPECT_EQ(got, c.text) << c.name << (withTable ? " (shipped table)" : " (built-in)");
        }
    }
}

// A replaced text table whose texts ask for other arguments than the editor passes falls back
// to the built-in texts instead of reading garbage.
TEST_F(EventVocabularyTest, ReplacedTableWithStrayConversionsFallsBack) {
    // Each text asks for other conversions than the editor passes: a %n, four %i, or a %i where a
    // string goes. "100% Group" is a label and is never formatted.
    writeFile("odd.bin", tableBytes({{"Triggers",
                                      {{"SEEN_ENEMY_TRUE", "%s sees %s%n"},
                                       {"CHANGE_GROUP", "%i %i %i %i"},
                                       {"WEAPONS_TO", " %i"},
                                       {"GROUP1", "100% Group"},
                                       {"NULL", "Nothing"}}}}));
    auto table = texttable_Load(*ctx, "odd.bin");
    ASSERT_NE(table, nullptr);
    texttool_SetTable(*ctx, table.get());
    EXPECT_EQ(event_DescribeTrigger(*ctx, row({0, 1, 1, 1, 2}), true), "Group 1 sees Group 2");
    EXPECT_EQ(event_DescribeAction(*ctx, row({0, 3, 1, 4, 42})),
              "Change group 4 weapons to (Rocket)");
    // Labels for trigger kind 1, condition 1. labels[2] is the odd table's NULL text, showing that
    // labels are read from the installed table.
    RowParams p = event_TriggerParams(*ctx, 1, 1);
    EXPECT_EQ(p.labels[0], "100% Group");  // labels are shown as they stand
    EXPECT_EQ(p.labels[2], "Nothing");
}

TEST_F(EventVocabularyTest, ParamsGiveLabelsListsAndChoice) {
    useShippedTable();
    // Kind 1 with condition 7, a waypoint: three value lists, with the fourth slot unused.
    RowParams p = event_TriggerParams(*ctx, 1, 7);
    EXPECT_TRUE(p.hasChoice);
    EXPECT_EQ(p.labels,
              (std::array<std::string, 4>{"Group 1", "Waypoint List", "Waypoint Number", "Null"}));
    EXPECT_EQ(p.lists, (std::array<ValueList, 4>{ValueList::Groups, ValueList::WaypointLists,
                                                 ValueList::WaypointNumbers, ValueList::None}));
    p = event_TriggerParams(*ctx, 2, 5);  // another kind ignores the condition
    EXPECT_FALSE(p.hasChoice);
    EXPECT_EQ(p.lists[0], ValueList::Events);
    EXPECT_EQ(p.lists[1], ValueList::None);
    // Kind 4 has no parameters, and an out-of-range action type (40) gives all-None lists in the
    // same way.
    p = event_TriggerParams(*ctx, 4, 0);
    EXPECT_EQ(p.lists, (std::array<ValueList, 4>{}));

    p = event_ActionParams(*ctx, 3, 21);
    EXPECT_TRUE(p.hasChoice);
    EXPECT_EQ(p.labels[1], "Coaward (0 or 1)");
    EXPECT_EQ(p.lists[1], ValueList::ZeroOne);
    p = event_ActionParams(*ctx, 15, 0);
    EXPECT_FALSE(p.hasChoice);
    EXPECT_EQ(p.labels[0], "Sub Goal Number");
    EXPECT_EQ(p.lists[0], ValueList::LoseConditions);
    p = event_ActionParams(*ctx, 40, 0);
    EXPECT_EQ(p.lists, (std::array<ValueList, 4>{}));

    EXPECT_EQ(event_TriggerKindName(*ctx, 3), "CampVar");
    // An out-of-range kind gives "Null", as does a group condition asked for under a kind other
    // than 1.
    EXPECT_EQ(event_TriggerKindName(*ctx, 6), "Null");
    EXPECT_EQ(event_GroupConditionName(*ctx, 1, 13), "Shot Enemy");
    EXPECT_EQ(event_GroupConditionName(*ctx, 2, 13), "Null");
    EXPECT_EQ(event_ActionName(*ctx, 19), "(reserved)");
    EXPECT_EQ(event_AiAttributeChangeName(*ctx, 13, 20), "Rolls Over");
    EXPECT_EQ(event_AiAttributeChangeName(*ctx, 2, 20), "Null");
}

TEST_F(EventVocabularyTest, ValueListsHoldTheirEntries) {
    useShippedTable();
    fillPage(*page);
    mission_SetText(page->groups[5].description, "Reserve");
    page->subgoals_win[0] = 2;
    // fillPage sets the slots not written here. Slot 4 resolves to STRWINCOND000, and the entry
    // value is the 1-based slot, 4.
    page->subgoals_win[1] = -1;  // 255: no condition
    page->subgoals_win[2] = 7;   // not in the weapon table
    writeFile(
        "qarnwpn.bin",
        tableBytes({{"WinConditions", {{"STRWINCOND000", "Kill all"}, {"STRWINCOND002", "Hold"}}},
                    {"LoseConditions", {{"STRLOSECOND000", "Lose all"}}}}));
    std::unique_ptr<RtxtTable> weapons = texttable_Load(*ctx, "qarnwpn.bin");
    ASSERT_NE(weapons, nullptr);
    EventListSource source{*ctx, *page, weapons.get()};

    auto groups = event_ListEntries(source, ValueList::Groups);
    ASSERT_EQ(groups.size(), 64u);
    EXPECT_EQ(groups[0].text, "Null");
    // Group numbers are padded to two characters, so group 5 reads " 5 - Reserve", and an empty
    // description leaves "63 - ".
    EXPECT_EQ(groups[5].text, " 5 - Reserve");
    EXPECT_EQ(groups[5].value, 5);
    EXPECT_EQ(groups[63].text, "63 - ");
    EXPECT_EQ(event_ListEntries(source, ValueList::WaypointLists).size(), 128u);
    EXPECT_EQ(event_ListEntries(source, ValueList::Areas).back().value, 99);

    auto events = event_ListEntries(source, ValueList::Events);
    // Events list all 256 slots; slot 1 has a description from fillPage, slot 255 has none.
    ASSERT_EQ(events.size(), 256u);  // every slot, used or not
    EXPECT_EQ(events[1].text, "(1) Event 1");
    EXPECT_EQ(events[255].text, "(255) ");

    auto camp = event_ListEntries(source, ValueList::CampaignVariables);
    ASSERT_EQ(camp.size(), 32u);
    EXPECT_EQ(camp[31].text, "Campaign Variable #31");
    auto wins = event_ListEntries(source, ValueList::WinConditions);
    ASSERT_EQ(wins.size(), 4u);
    // Slot values 2, 255 and 7 give the STRWINCOND002 text, "Null", and "Bad Texttool String" for
    // a key missing from the table.
    EXPECT_EQ(wins[0].text, "1 - Hold");
    EXPECT_EQ(wins[1].text, "2 - Null");
    EXPECT_EQ(wins[2].text, "3 - Bad Texttool String");
    EXPECT_EQ(wins[3].text, "4 - Kill all");
    EXPECT_EQ(wins[3].value, 4);
    EXPECT_EQ(event_ListEntries(source, ValueList::LoseConditions)[0].text, "1 - Lose all");

    // Each entry gives a list's length and its last value; the weapon list ends on id 46, matching
    // the weapon table checked above.
    struct Size {
        ValueList list;
        size_t size;
        int32_t last;
    } sizes[] = {{ValueList::WaypointNumbers, 32, 31}, {ValueList::ZeroOne, 2, 1},
                 {ValueList::UpTo31, 32, 31},          {ValueList::UpTo100, 101, 100},
                 {ValueList::UpTo128, 129, 128},       {ValueList::UpTo359, 360, 359},
                 {ValueList::UpTo999, 1000, 999},      {ValueList::Teams, 3, 2},
                 {ValueList::Weapons, 46, 46}};
    for (const Size& s : sizes) {
        auto list = event_ListEntries(source, s.list);
        ASSERT_EQ(list.size(), s.size) << int(s.list);
        EXPECT_EQ(list.back().value, s.last) << int(s.list);
    }
    EXPECT_EQ(event_ListEntries(source, ValueList::Teams)[1].text, "Good (Blue)");
    EXPECT_EQ(event_ListEntries(source, ValueList::Weapons)[1].text, "Knife");
    EXPECT_TRUE(event_ListEntries(source, ValueList::None).empty());
}

// The demo missions are a newcomer's first sight of the editor: their events name only groups
// that exist, every row reads as a sentence with nothing "null" in it, and the start markers
// stand where the briefing sends each side.
TEST_F(EventVocabularyTest, TheDemoMissionsAgreeWithTheirOwnBriefings) {
    tools::writeDemoWorld(dir, dir / "maps");
    // Called after writeDemoWorld so the demo's terrain definitions are the ones loaded.
    makeRoomForTerrain();  // the demo's definitions; the pools are made anew
    useShippedTable();
    for (const char* name : {"valley_assault.mis", "river_crossing.mis"}) {
        SCOPED_TRACE(name);
        auto p = mission_NewPage(true);
        ASSERT_EQ(mis_Load(*mctx, *p, (dir / "missions" / name).string()), 1);
        // Group member counts are filled here, and named relies on them.
        mission_CountGroupMembers(*p);
        // A group counts as named only inside 1 to kMaxGroups − 1 and with at least one member.
        auto named = [&](int32_t group) {
            return group > 0 && group < kMaxGroups && p->groups[group].members > 0;
        };
        for (int e = 0; e < p->eventCount; ++e) {
            const MissionEvent& ev = p->events[e];
            for (int t = 0; t < ev.triggerCount; ++t) {
                const EventRow& r = ev.triggers[t];
                const std::string text = event_DescribeTrigger(*ctx, r, t + 1 == ev.triggerCount);
                // Searching for "ull" catches "Null" and "null" alike.
                EXPECT_EQ(text.find("ull"), std::string::npos) << text;
                // A kind-1 trigger names its group in v[3].
                if (r.v[1] == 1) {
                    EXPECT_TRUE(named(r.v[3])) << text;
                }
                // An event trigger must point at an event index below eventCount.
                if (r.v[1] == kEventTriggerKind) {
                    EXPECT_LT(r.v[3], p->eventCount) << text;
                }
            }
            for (int a = 0; a < ev.actionCount; ++a) {
                const EventRow& r = ev.actions[a];
                const std::string text = event_DescribeAction(*ctx, r);
                EXPECT_EQ(text.find("ull"), std::string::npos) << text;
                // Action types 1 to 4 name a group in v[3], and type 7 a sound slot whose file
                // name must be set.
                if (r.v[1] >= 1 && r.v[1] <= 4) {
                    EXPECT_TRUE(named(r.v[3])) << text;
                }
                if (r.v[1] == 7) {
                    EXPECT_NE(p->wavs[r.v[3]].file_name[0], 0) << text;
                }
            }
        }
        // "Blue start" (6010) holds the blue team, "Red start" (6011) the red one; where the
        // briefing names a side's direction, its start lies there.
        double blueX = 0, redX = 0;
        for (int i = 0; i < p->itemCount; ++i) {
            const MissionItem& it = p->items[i];
            if (it.type_id == 6010) {
                EXPECT_EQ(it.team, 1);
            }
            if (it.type_id == 6011) {
                EXPECT_EQ(it.team, 2);
            }
            if (it.type_id == 6010) blueX = it.x;
            if (it.type_id == 6011) redX = it.x;
        }
        if (std::string(p->briefing).find("Blue attacks from the east") != std::string::npos) {
            // East is taken as the larger x, so blue's start must lie east of red's.
            EXPECT_GT(blueX, redX);
        }
    }
}
