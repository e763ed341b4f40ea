/*
 * Exercises the Insert Item, Numeric Move/Copy and Item Attributes dialogs by scripting a fake
 * dialog host. Each test queues a script on runner.scripts and then calls a ui_ function. That
 * function runs the dialog and hands its host to the next queued script, which reads controls,
 * types, picks entries and clicks 1 (OK) or 2 (Close/Cancel). The fixture inherits the page,
 * mission context, environment, view, random source and prompt recorder from test::DialogWorld,
 * and adds helpers that find items, set the selection and pick entries. One script is used up per
 * dialog run, so a script must be queued before the call that shows the dialog. Two tests instead
 * drive real Qt widgets offscreen, and one checks that every shown text resolves.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <cstring>

#include "qarnedit/dialogs/GeneralInfo.h"
#include "qarnedit/dialogs/ItemDialogs.h"
#include "qarnedit/dialogs/QtDlg.h"
#include "qarnedit/dialogs/fakes/FakeDlgHost.h"
#include "qarnedit/dialogs/tests/DialogTestSupport.h"

namespace qarnedit::dlg {
namespace {

// Helpers shared by the tests below; every test reads and writes the same page through page->items
// and the page selection.
class ItemDialogsTest : public test::DialogWorld {
protected:
    // Counts only matching items, since nth is decremented only when type_id matches; for example,
    // itemOf(100, 1) skips the first item of definition 100 and returns the second. If there is no
    // match, it records a non-fatal failure and returns 0 so the test goes on with item 0.
    int itemOf(int32_t defId, int nth = 0) const {
        for (int i = 0; i < page->itemCount; ++i)
            if (page->items[i].type_id == defId && nth-- == 0) return i;
        ADD_FAILURE() << "no item of definition " << defId;
        return 0;
    }
    // Definition index for an id, used where a test renames or retunes an entry of the definition
    // table or must keep an item's defIndex in step with its type_id.
    int defIndex(int32_t id) const { return itemdef_IndexById(mctx->items, id); }
    // Clears the page selection first, so the selection holds exactly the listed items, added in
    // the given order.
    void select(std::initializer_list<int> items) {
        sel_Clear(*page);
        for (int i : items) sel_Add(*page, i);
    }
    // Queues one script and runs Item Attributes on the current selection; in these tests the
    // result is true after OK and false after Cancel.
    bool attributes(FakeDlgRunner::Script script) {
        runner.scripts.push_back(std::move(script));
        return ui_ItemAttributes(*env, *page);
    }
    // Picks the entry whose text matches exactly. The ASSERT_GE only returns from this helper, so
    // a missing entry fails the test while the rest of the script still runs.
    static void choose(FakeDlgHost& h, int id, const std::string& text) {
        const int pos = dlg_FindExact(h, CtrlId(id), text);
        ASSERT_GE(pos, 0) << text;
        h.choose(id, pos);
    }
    // All entry texts of a list or combo in display order, so whole lists can be compared at once.
    static std::vector<std::string> entries(const FakeDlgHost& h, int id) {
        std::vector<std::string> out;
        for (int i = 0; i < h.count(id); ++i) out.push_back(h.itemText(id, i));
        return out;
    }
};

// ---- Insert Item ---------------------------------------------------------------------------

TEST_F(ItemDialogsTest, InsertItemRemembersItsChoiceAndNeedsADefinition) {
    // The same settings object is passed to every run, so the test can see what the dialog
    // remembers between runs.
    InsertSettings s;
    runner.scripts.push_back([&](FakeDlgHost& h) {
        // First run: the list is empty, no kind radio is checked and OK is disabled, so clicking 1
        // leaves the dialog open and only Close ends it.
        EXPECT_EQ(h.count(2830), 0);
        for (int radio = 2800; radio <= 2805; ++radio) EXPECT_FALSE(h.checked(radio));
        EXPECT_FALSE(h.enabled(1)) << "no definition chosen yet";
        h.click(1);
        EXPECT_FALSE(h.ended());
        h.click(2);
    });
    // Closing returns false, sets cancelled and leaves kind at 0.
    EXPECT_FALSE(ui_InsertItem(*env, s));
    EXPECT_TRUE(s.cancelled);
    EXPECT_EQ(s.kind, 0);

    // Second run: the marker kind lists only the three shown markers; the vehicle kind lists its
    // entries sorted by name, and entry 1 of that list is "Blue tank". Box 2832 makes the result
    // carry randomFacing.
    runner.scripts.push_back([&](FakeDlgHost& h) {
        h.click(2805);  // markers: the hidden waypoint and area trigger stay out
        EXPECT_EQ(entries(h, 2830),
                  (std::vector<std::string>{"Blue start", "Radius marker", "Red start"}));
        h.click(2803);
        EXPECT_EQ(entries(h, 2830).front(), "Blue jeep") << "sorted";
        h.doubleClick(2830, 1);
        EXPECT_FALSE(h.ended()) << "a double click only selects";
        h.click(2832);
        h.click(1);
    });
    EXPECT_TRUE(ui_InsertItem(*env, s));
    EXPECT_FALSE(s.cancelled);
    EXPECT_EQ(s.kind, kItemVehicle);
    EXPECT_EQ(s.name, "Blue tank");
    EXPECT_TRUE(s.randomFacing);

    // Third run, with showAll on: the dialog reopens on the remembered kind, name and box.
    // Switching to markers lists 5 entries, hidden ones included; because no marker is chosen, OK
    // stays disabled.
    env->showAll = true;
    runner.scripts.push_back([&](FakeDlgHost& h) {
        EXPECT_TRUE(h.checked(2803));
        EXPECT_EQ(h.text(2830), "Blue tank");
        EXPECT_TRUE(h.checked(2832));
        h.click(2805);
        EXPECT_EQ(h.count(2830), 5) << "/SHOWALL lists the hidden markers too";
        EXPECT_FALSE(h.enabled(1));
        h.click(2);
    });
    const InsertChoice choice = ui_AskInsertItem(*env, s);
    EXPECT_TRUE(choice.cancelled);
    EXPECT_EQ(s.kind, kItemVehicle) << "Close keeps the earlier choice";

    // With new settings and no name chosen, OK gives a cancelled choice.
    InsertSettings fresh;
    runner.scripts.push_back([](FakeDlgHost& h) { h.click(1); });
    EXPECT_TRUE(ui_AskInsertItem(*env, fresh).cancelled) << "no name, nothing to insert";
}

// ---- Numeric Move/Copy ---------------------------------------------------------------------

TEST_F(ItemDialogsTest, NumericMoveReadsMetresAndRests) {
    // Distances are entered as metres plus a rest in 256ths. The x field gets "-1" and its rest
    // "128", giving -1 * 256 + 128 = -128; z gets 2 * 256 = 512; the oversized y saturates at
    // INT32_MAX. Clicking 3004 picks move over the default 3003.
    NumericMoveSettings s;
    runner.scripts.push_back([](FakeDlgHost& h) {
        EXPECT_TRUE(h.checked(3003));
        EXPECT_EQ(h.text(3000), "0");
        h.type(3000, "-1");
        h.type(3010, "128");
        h.type(3001, "99999999999999");
        h.type(3002, "2");
        h.click(3004);
        h.click(1);
    });
    EXPECT_TRUE(ui_NumericMove(*env, s));
    EXPECT_EQ(s.dx, -128);
    EXPECT_EQ(s.dy, INT32_MAX) << "saturated, not wrapped";
    EXPECT_EQ(s.dz, 512);
    EXPECT_TRUE(s.move);
    // Second run: the dialog shows the values typed last time. A Cancel after typing keeps the
    // stored dx of -128.
    runner.scripts.push_back([](FakeDlgHost& h) {
        EXPECT_TRUE(h.checked(3004));
        EXPECT_EQ(h.text(3000), "-1");
        EXPECT_EQ(h.text(3010), "128");
        h.type(3000, "7");
        h.click(2);
    });
    EXPECT_FALSE(ui_NumericMove(*env, s));
    EXPECT_TRUE(s.cancelled);
    EXPECT_EQ(s.dx, -128);
}

// ---- Item Attributes -----------------------------------------------------------------------

TEST_F(ItemDialogsTest, AttributesOkWritesChangedFieldsToEverySelectedItem) {
    // Three person items with different teams; the copies in before hold their ids and untouched
    // fields for the checks after OK.
    const int a = itemOf(100), b = itemOf(101), c = itemOf(102);
    page->items[a].team = 1;
    page->items[b].team = 2;
    page->items[c].team = 0;
    page->items[a].fov = 90;
    select({a, b, c});
    const MissionItem before[3] = {page->items[a], page->items[b], page->items[c]};
    EXPECT_TRUE(attributes([&](FakeDlgHost& h) {
        EXPECT_EQ(h.caption(), "Item Attributes");
        EXPECT_EQ(h.text(4005), "Type: Person");
        // The number shown is the id of c, the last item in the selection.
        EXPECT_EQ(h.text(4042), "Social Security Number: " + std::to_string(before[2].id));
        EXPECT_FALSE(h.visible(4038));
        EXPECT_FALSE(h.enabled(4053)) << "people do not hover";
        // The expectations below show how typed text is stored. "7.9" and "-2.5" become 7 and -2;
        // fov 400 is clamped to 360 and grenades 60 to 50. The x fields "100" and "64" give 100 *
        // 256 + 64; the z fields "1" and "0" give 256. Layer entry " 2" stores 1, while group
        // entry " 3" stores 3.
        h.type(4004, "123");
        h.type(4013, "-7");
        choose(h, 4045, "Diamond");
        choose(h, 4044, " 2 - Defences");
        choose(h, 4008, " 3 - Red bridge guard");
        choose(h, 4009, " 4 - Blue armour");
        choose(h, 4043, "Baker");
        choose(h, 4006, " 1 - Red patrol along the river");
        h.type(4007, "3");
        choose(h, 4032, "Bravo");
        h.type(4029, "15");
        h.type(4015, "2");
        h.type(4017, "9");
        h.click(4014);
        h.click(4055);
        h.type(4020, "400");
        h.type(4021, "7.9");
        h.type(4022, "-2.5");
        h.type(1248, "60");
        // Choosing a weapon also sets both engagement distances, 5 and 100 for this one.
        choose(h, 4031, "M249");
        h.type(4001, "100");
        h.type(4010, "64");
        h.type(4003, "1");
        h.type(4012, "0");
        h.click(1);
    }));
    // Every changed control is written to all three selected items, not only to the one shown.
    for (int i : {a, b, c}) {
        const MissionItem& it = page->items[i];
        EXPECT_EQ(it.facing, 123);
        EXPECT_EQ(it.facing2, -7);
        EXPECT_EQ(it.map_symbol, 3);
        EXPECT_EQ(it.layer, 1);
        EXPECT_EQ(it.group_id, 3);
        EXPECT_EQ(it.group_rel, 4);
        EXPECT_EQ(it.name_index, 1);
        EXPECT_EQ(it.waypoint_id, 1);
        EXPECT_EQ(it.wpnumber, 3);
        EXPECT_EQ(it.ttoolindex, 1);
        EXPECT_EQ(it.wpdistance, 15);
        EXPECT_EQ(it.nolessthan, 2);
        EXPECT_EQ(it.nomorethan, 9);
        EXPECT_TRUE(it.bmsi_attributes & (1 << 4));
        EXPECT_TRUE(it.bmsi_attributes & (1 << 20));
        EXPECT_EQ(it.fov, 360);
        EXPECT_EQ(it.waccuracy2, 7);
        EXPECT_EQ(it.perception2, -2);
        EXPECT_EQ(it.grenades, 50);
        EXPECT_EQ(it.weapon_type, 9);
        EXPECT_EQ(it.edistances[0], 5);
        EXPECT_EQ(it.edistances[1], 100);
        EXPECT_EQ(it.x, 100 * 256 + 64);
        EXPECT_EQ(it.z, 256);
    }
    // The team combo was not touched, so each item keeps its own team and the untouched y keeps
    // its old value.
    EXPECT_EQ(page->items[a].team, 1) << "an untouched combo leaves each item's own value";
    EXPECT_EQ(page->items[b].team, 2);
    EXPECT_EQ(page->items[b].y, before[1].y);

    // Once the team combo is chosen, its value goes to every selected item.
    EXPECT_TRUE(attributes([&](FakeDlgHost& h) {
        choose(h, 4030, "Evil (Red)");
        h.click(1);
    }));
    for (int i : {a, b, c}) EXPECT_EQ(page->items[i].team, 2);
}

// The values below lie outside the dialog's lists. The dialog shows such a value as a "(n)" entry,
// so an OK without changes must not write any of them back.
TEST_F(ItemDialogsTest, AttributesCancelAndUntouchedOkLeaveThePage) {
    const int a = itemOf(100), b = itemOf(30);
    page->items[a].group_id = 70;    // beyond the group list
    page->items[a].weapon_type = 3;  // not in the weapon list
    page->items[a].layer = 40;
    page->items[a].team = 9;
    page->items[a].map_symbol = 12;
    page->items[a].blink_parent_a = 6;
    page->items[a].wpgoal[2] = 5;
    select({b, a});
    // The raw page bytes are compared, so any change anywhere on the page fails the test.
    const auto before = test::pageBytes(*page);
    // The typing and the team choice happen before Cancel, and the page still stays byte-for-byte
    // the same.
    EXPECT_FALSE(attributes([](FakeDlgHost& h) {
        h.type(4004, "1");
        choose(h, 4030, "Yellow");
        h.click(2);
    }));
    EXPECT_TRUE(test::pageBytes(*page) == before);
    EXPECT_TRUE(attributes([](FakeDlgHost& h) {
        EXPECT_EQ(h.text(4008), "(70)");
        EXPECT_EQ(h.text(4031), "(3)");
        h.click(1);
    }));
    EXPECT_TRUE(test::pageBytes(*page) == before);
}

// The enabled set is the controls shared by every selected kind. Adding a person to a vehicle
// drops 4053, and a person alone enables 43 of the 48 controls. The optional definition id can
// widen the set: for example, item 200 gains 4043 with 1041.
TEST_F(ItemDialogsTest, EnabledControlsFollowTheSelectedKinds) {
    ASSERT_EQ(ui_AttributeControls().size(), 48u);
    // By the original control numbers.
    auto enabledFor = [&](std::initializer_list<int> items, int32_t defId = -1) {
        select(items);
        std::set<int> numbers;
        // Converted to int so the sets can be compared with plain control numbers.
        for (AttribCtrl c : ui_AttributeControlsEnabled(*page, defId)) numbers.insert(int(c));
        return numbers;
    };
    const std::set<int> vehicle = {4004, 4013, 4045, 4030, 4043, 4020, 4021, 4022, 4006, 4007,
                                   4029, 4032, 4033, 4036, 4054, 4055, 4025, 4026, 4053};
    EXPECT_EQ(enabledFor({itemOf(30)}), vehicle);
    std::set<int> vehicleNoHover = vehicle;
    vehicleNoHover.erase(4053);
    EXPECT_EQ(enabledFor({itemOf(30), itemOf(100)}), vehicleNoHover);
    EXPECT_EQ(enabledFor({itemOf(100)}).size(), 43u);
    EXPECT_EQ(
        enabledFor({itemOf(kWaypointMarkerId)}),
        (std::set<int>{4004, 4045, 4038, 4030, 4006, 4007, 4029, 4032, 1252, 1253, 1254, 1255}));
    EXPECT_EQ(enabledFor({itemOf(kAreaTriggerMarkerId)}), std::set<int>{4007});
    EXPECT_EQ(enabledFor({itemOf(6010)}), std::set<int>{});
    EXPECT_EQ(enabledFor({itemOf(200)}), (std::set<int>{4004, 4013, 4045, 4030}));
    EXPECT_EQ(enabledFor({itemOf(200)}, 1041), (std::set<int>{4004, 4013, 4045, 4030, 4043}));
    EXPECT_EQ(enabledFor({itemOf(300)}), (std::set<int>{4004, 4013, 4045, 4030, 4043}));
    EXPECT_EQ(enabledFor({itemOf(400)}, 4047),
              (std::set<int>{4004, 4013, 4045, 4030, 4006, 4007, 4025}));
}

// Item a sits at z = 0 over terrain of height h, which is above 256 so the absolute view has a
// nonzero metre part. Clicking 1246 switches the fields to absolute height, showing h >> 8 metres
// and h & 255 as the rest. That switch changes view.showFlags and calls refreshInfo once, and a
// later Cancel keeps it. With absolute heights on, an OK with 10 metres stores z = 10 * 256 - h;
// if h were 300, z would be 2260.
TEST_F(ItemDialogsTest, AbsoluteHeightsShowAndStoreAboveTheTerrain) {
    const int a = itemOf(100);
    MissionItem& it = page->items[a];
    it.z = 0;
    const int32_t h = terrain_HeightAt(*page, it.x, it.y);
    ASSERT_GT(h, 256);
    select({a});
    int refreshed = 0;
    env->ports.refreshInfo = [&] { ++refreshed; };
    view.showFlags &= ~uint32_t(kShowAbsoluteHeight);
    EXPECT_FALSE(attributes([&](FakeDlgHost& h2) {
        EXPECT_EQ(h2.text(4003), "0");
        h2.click(1246);
        EXPECT_EQ(h2.text(4003), std::to_string(h >> 8));
        EXPECT_EQ(h2.text(4012), std::to_string(h & 255));
        h2.click(2);
    }));
    EXPECT_TRUE(view.showFlags & kShowAbsoluteHeight) << "Cancel does not undo the switch";
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(it.z, 0);
    EXPECT_TRUE(attributes([&](FakeDlgHost& h2) {
        h2.type(4003, "10");
        h2.type(4012, "0");
        h2.click(1);
    }));
    EXPECT_EQ(it.z, 2560 - h);
}

TEST_F(ItemDialogsTest, WeaponsSetTheirEngagementDistances) {
    const int a = itemOf(100);
    select({a});
    // Each row gives a weapon's entry text, its stored weapon_type, and the near and far distances
    // that choosing it writes.
    struct Row {
        const char* weapon;
        int32_t id, near, far;
    } rows[] = {{"PSG1", 1, 100, 500},
                {"BL50", 2, 100, 500},
                {"SOCOM (silenced)", 6, 100, 300},
                {"Glock (automatic)", 8, 5, 100},
                {"M249", 9, 5, 100},
                {"Knife", 43, 5, 100}};
    for (const Row& r : rows) {
        // The result is not checked here; the stored fields below show that OK was taken.
        attributes([&](FakeDlgHost& h) {
            choose(h, 4031, r.weapon);
            h.click(1);
        });
        EXPECT_EQ(page->items[a].weapon_type, r.id) << r.weapon;
        EXPECT_EQ(page->items[a].edistances[0], r.near) << r.weapon;
        EXPECT_EQ(page->items[a].edistances[1], r.far) << r.weapon;
    }
}

// A waypoint number of 32 and an area trigger number of 100 are refused with a critical message
// and leave wpnumber unchanged; 31 and 99 are stored without a message. In both cases the facing
// typed in the same run is still written.
TEST_F(ItemDialogsTest, WaypointNumbersHaveTheirLimits) {
    struct Row {
        int32_t defId;
        const char* typed;
        int32_t stored;  // -1: unchanged
        const char* message;
    } rows[] = {
        {kWaypointMarkerId, "32", -1, "Cannot have more than 32 waypoints in a group"},
        {kWaypointMarkerId, "31", 31, nullptr},
        {kAreaTriggerMarkerId, "100", -1, "Cannot have more than 99 area triggers"},
        {kAreaTriggerMarkerId, "99", 99, nullptr},
    };
    for (const Row& r : rows) {
        const int i = itemOf(r.defId);
        select({i});
        const int32_t old = page->items[i].wpnumber;
        // Prompts are counted before each run so every row checks only the message it caused.
        const size_t asked = prompts.asked().size();
        EXPECT_TRUE(attributes([&](FakeDlgHost& h) {
            h.type(4007, r.typed);
            h.type(4004, "77");
            h.click(1);
        }));
        EXPECT_EQ(page->items[i].wpnumber, r.stored < 0 ? old : r.stored) << r.typed;
        EXPECT_EQ(page->items[i].facing, 77) << "the other fields are still written";
        if (r.message != nullptr) {
            ASSERT_EQ(prompts.asked().size(), asked + 1);
            EXPECT_EQ(prompts.asked().back().text, r.message);
            EXPECT_EQ(prompts.asked().back().icon, platform::Icon::Critical);
        } else {
            EXPECT_EQ(prompts.asked().size(), asked);
        }
    }
}

// Each row types one value into one control, clicks OK and reads the stored field back through
// get. Grenades stay within 0..50 and fov within 0..360. The blink groups stop at 127, even for an
// input too large for 32 bits. Accuracy "1e30" and y in metres saturate at INT32_MAX.
TEST_F(ItemDialogsTest, ValuesAreClamped) {
    const int a = itemOf(100);
    select({a});
    struct Row {
        int id;
        const char* typed;
        int32_t expected;
        // A plain function pointer; the capture-less lambdas in the table convert to it.
        int32_t (*get)(const MissionItem&);
    } rows[] = {
        {1248, "60", 50, [](const MissionItem& i) { return int32_t(i.grenades); }},
        {1248, "-1", 0, [](const MissionItem& i) { return int32_t(i.grenades); }},
        {4020, "-5", 0, [](const MissionItem& i) { return i.fov; }},
        {4020, "400", 360, [](const MissionItem& i) { return i.fov; }},
        {1002, "200", 127, [](const MissionItem& i) { return int32_t(i.blink_group_a); }},
        {1006, "99999999999", 127, [](const MissionItem& i) { return int32_t(i.blink_group_b); }},
        {4021, "1e30", INT32_MAX, [](const MissionItem& i) { return i.waccuracy2; }},
        {4002, "99999999999", INT32_MAX, [](const MissionItem& i) { return i.y; }},
    };
    for (const Row& r : rows) {
        attributes([&](FakeDlgHost& h) {
            h.type(r.id, r.typed);
            h.click(1);
        });
        EXPECT_EQ(r.get(page->items[a]), r.expected) << r.id << " " << r.typed;
    }
}

// The definitions are renamed so that choosing "Soldier_A", which has random_size 2, draws among
// sub-types named by number. A draw of 0.9 over 2 variants selects Soldier_02 (definition 102).
// With 3 variants, 0.99 points at Soldier_03, which does not exist, so the chosen definition 100
// stays. The vehicle b has another type and keeps definition 30.
TEST_F(ItemDialogsTest, SubTypesMatchExactlyAndVariantsAreDrawn) {
    ItemDef* defs = mctx->items.defs;
    std::strcpy(defs[defIndex(100)].name, "Soldier_A");
    defs[defIndex(100)].random_size = 2;
    std::strcpy(defs[defIndex(101)].name, "Soldier_01");
    std::strcpy(defs[defIndex(102)].name, "Soldier_02");
    std::strcpy(defs[defIndex(104)].name, "Soldier");  // a prefix of the others
    const int a = itemOf(103), b = itemOf(30);
    // defIndex is set to match type_id, since the dialog shows the item from its definition.
    page->items[a].defIndex = defIndex(103);
    select({b, a});  // the person is shown; the vehicle is of another type
    random.values = {0.9};
    EXPECT_TRUE(attributes([&](FakeDlgHost& h) {
        EXPECT_EQ(h.text(4000), "Blue medic");
        choose(h, 4000, "Soldier_A");
        h.click(1);
    }));
    EXPECT_EQ(page->items[a].type_id, 102) << "variant 2 of 2";
    EXPECT_EQ(page->items[a].defIndex, defIndex(102));
    EXPECT_EQ(page->items[b].type_id, 30) << "other types keep their definitions";

    defs[defIndex(100)].random_size = 3;
    random.values = {0.99};  // "Soldier_03" does not exist
    attributes([&](FakeDlgHost& h) {
        EXPECT_EQ(h.text(4000), "Soldier_02");
        choose(h, 4000, "Soldier_A");
        h.click(1);
    });
    EXPECT_EQ(page->items[a].type_id, 100) << "the chosen sub-type stays";

    // Item a gets type 104, named "Soldier", to check that a definition whose name is a prefix of
    // others is shown as itself.
    page->items[a].type_id = 104;
    page->items[a].defIndex = defIndex(104);
    select({a});
    attributes([&](FakeDlgHost& h) {
        EXPECT_EQ(h.text(4000), "Soldier") << "its own definition, not one that begins alike";
        h.click(2);
    });
}

// For item 6010, the definition combo lists only the three shown marker definitions; with showAll
// it lists all 5.
TEST_F(ItemDialogsTest, HiddenDefinitionsAreOfferedOnlyUnderShowAll) {
    select({itemOf(6010)});
    attributes([](FakeDlgHost& h) {
        EXPECT_EQ(entries(h, 4000),
                  (std::vector<std::string>{"Blue start", "Radius marker", "Red start"}));
    });
    env->showAll = true;
    attributes([](FakeDlgHost& h) { EXPECT_EQ(h.count(4000), 5); });
}

// Uses real Qt widgets. The zero-delay single shot runs once the modal dialog's event loop is
// running, finds the dialog and reaches its controls by object name. Setting the index does not
// emit activated, so the signal is emitted by hand before OK is clicked. The three items then all
// get team 4.
TEST_F(ItemDialogsTest, OffscreenDialogChangesTheTeamOfThreeItems) {
    test::QtAppHolder app;
    QtDlgRunner qt;
    DlgEnv qtEnv(*mctx, view, qt, registry, random, prompts);
    // The new environment is given the fixture's weapon table as well.
    qtEnv.weaponTable = weapons.get();
    const int items[] = {itemOf(100), itemOf(101), itemOf(30)};
    select({items[0], items[1], items[2]});
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* team = dialog->findChild<QComboBox*>("4030");
        ASSERT_NE(team, nullptr);
        const int pos = team->findText("Violet");
        ASSERT_GE(pos, 0);
        team->setCurrentIndex(pos);
        Q_EMIT team->activated(pos);
        dialog->findChild<QPushButton*>("1")->click();
    });
    EXPECT_TRUE(ui_ItemAttributes(qtEnv, *page));
    for (int i : items) EXPECT_EQ(page->items[i].team, 4);
}

}  // namespace
}  // namespace qarnedit::dlg

namespace qarnedit::dlg {
namespace {

// Every text the dialogs show comes from the shipped table: a misspelt key would show as
// "Bad Texttool String".
TEST_F(ItemDialogsTest, EveryShownTextResolvesInTheShippedTable) {
    // Checks the caption, every control's text and every list or combo entry for the
    // lookup-failure text, naming the dialog, the control and the entry when one fails.
    auto check = [](FakeDlgHost& h, const DlgTemplate& t) {
        EXPECT_EQ(h.caption().find(kBadTexttoolString), std::string::npos) << t.name;
        for (const DlgCtrl& c : t.controls) {
            EXPECT_EQ(h.text(c.id).find(kBadTexttoolString), std::string::npos)
                << t.name << " " << c.id;
            for (int i = 0; i < h.count(c.id); ++i)
                EXPECT_EQ(h.itemText(c.id, i).find(kBadTexttoolString), std::string::npos)
                    << t.name << " " << c.id << " entry " << i;
        }
    };
    // A runner that opens each modal dialog on a fake host, runs the check and returns 0 without
    // clicking anything; modeless dialogs are not opened.
    struct Checker final : DlgRunner {
        std::function<void(FakeDlgHost&, const DlgTemplate&)> check;
        int runModal(DlgController& c) override {
            FakeDlgHost h(c.dlgTemplate());
            h.open(c);
            check(h, c.dlgTemplate());
            return 0;
        }
        std::unique_ptr<DlgWindow> openModeless(DlgController&) override { return nullptr; }
    } checker;
    checker.check = check;
    DlgEnv e(*mctx, view, checker, registry, random, prompts);
    e.weaponTable = weapons.get();
    // A person item is selected and Insert Item starts on the person kind, so their lists are
    // filled when checked.
    select({itemOf(100)});
    ui_ItemAttributes(e, *page);
    InsertSettings s;
    s.kind = kItemPerson;
    ui_InsertItem(e, s);
    ui_GeneralInfo(e, *page);
}

}  // namespace
}  // namespace qarnedit::dlg
