// The list editors: each one's main path through a fake host, the waypoint editor's message for
// lists holding more markers than they keep, and one run of the waypoint editor on real
// widgets driven with keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "qarnedit/dialogs/EventDialogs.h"
#include "qarnedit/dialogs/ListEditors.h"
#include "qarnedit/dialogs/QtDlg.h"
#include "qarnedit/dialogs/fakes/FakeDlgHost.h"
#include "qarnedit/dialogs/tests/DialogTestSupport.h"
#include "qarnedit/dialogs/tests/EditorDialogFixture.h"

namespace qarnedit::dlg {
namespace {

// Id of the Close button, which the waypoint editor labels "Close".
constexpr int kClose = 2;

// Adds to the editor fixture a count of page redraws and three print callbacks that record which
// list's print button ran.
class ListEditors : public test::EditorDialogTest {
protected:
    void SetUp() override {
        EditorDialogTest::SetUp();
        // The redraw hook is set after the base SetUp, which is where env is prepared.
        env->ports.redrawPage = [this] { ++redraws; };
    }
    void play(FakeDlgRunner::Script script) { runner.scripts.push_back(std::move(script)); }
    // The page selection in order, so tests can check the order in which editors append items.
    std::vector<int> selection() const {
        return std::vector<int>(page->selection, page->selection + page->selCount);
    }
    // Adds an item of typeId and puts it in the given list at the given number within that list.
    int marker(int32_t typeId, int32_t list, int32_t number) {
        int i = add(typeId);
        page->items[i].waypoint_id = list;
        page->items[i].wpnumber = number;
        return i;
    }

    int redraws = 0;
    std::vector<std::string> printed;
    // The three callbacks, in order, for waypoint, area trigger and group lists; each pushes its
    // own tag.
    ListPrinters printers{[&](const MissionPage&) { printed.push_back("waypoints"); },
                          [&](const MissionPage&) { printed.push_back("areas"); },
                          [&](const MissionPage&) { printed.push_back("groups"); }};
};

TEST_F(ListEditors, WaypointListsAreShownEditedAndSelected) {
    // Description 9 is 1279 characters long and is never shown; the test checks that its last
    // character survives the run.
    mission_SetText(page->waypoints[1].description, "Patrol");
    mission_SetText(page->waypoints[9].description, std::string(1279, 'w'));  // never shown
    page->waypoints[5].flags = 8;
    page->waypoints[5].color = 30;  // not a colour of the table
    // Two markers are placed in list 5 out of order: second is item 0 with number 2 and first is
    // item 1 with number 1. add(7) then becomes item 2, which is selected before the run.
    const int second = marker(kWaypointMarkerId, 5, 2);
    const int first = marker(kWaypointMarkerId, 5, 1);
    sel_Add(*page, add(7));
    play([&](FakeDlgHost& h) {
        EXPECT_EQ(h.caption(), "Waypoints");
        EXPECT_EQ(h.count(WaypointsCtrl::List), 127);
        EXPECT_EQ(h.currentIndex(WaypointsCtrl::List), 0);
        EXPECT_EQ(h.text(WaypointsCtrl::Description), "Patrol");
        EXPECT_EQ(h.text(kClose), "Close");
        h.type(WaypointsCtrl::Description, "Patrol north");
        // Typing rewrites the list line at once, and the current line stays where it was.
        EXPECT_EQ(h.itemText(WaypointsCtrl::List, 0), " 1 - Patrol north");  // at once
        EXPECT_EQ(h.currentIndex(WaypointsCtrl::List), 0);
        chooseData(h, WaypointsCtrl::Color, 3);
        // Line index 4 is list 5; its two markers give "Size 2", and its colour 30 has no table
        // entry, so it is shown as "(30)" and kept.
        h.choose(WaypointsCtrl::List, 4);  // list 5
        EXPECT_EQ(h.text(WaypointsCtrl::Size), "Size 2");
        EXPECT_EQ(h.text(WaypointsCtrl::Color), "(30)");
        h.click(WaypointsCtrl::NoLoop);
        // Both the colour change and the loop box redraw the page at once.
        EXPECT_EQ(redraws, 2);  // the colour and the loop show at once
        h.click(WaypointsCtrl::Select);
        h.click(WaypointsCtrl::Print);
        h.click(WaypointsCtrl::Red);
        // Close also stores the edited fields.
        h.click(kClose);  // stores too
    });
    EXPECT_TRUE(ui_EditWaypoints(*env, *page, printers));
    EXPECT_STREQ(page->waypoints[1].description, "Patrol north");
    EXPECT_EQ(page->waypoints[1].color, 3);
    EXPECT_EQ(page->waypoints[5].color, 30);  // kept through the "(30)" entry
    EXPECT_EQ(page->waypoints[5].flags, 8 | 1 | 4);
    EXPECT_EQ(page->waypoints[9].description[1278], 'w');
    // Select keeps the earlier selection and appends list 5's markers in number order: 2, then
    // first (1), then second (0).
    EXPECT_EQ(selection(), (std::vector<int>{2, first, second}));
    EXPECT_EQ(printed, std::vector<std::string>{"waypoints"});
    EXPECT_EQ(prompts.asked().size(), 0u);
}

TEST_F(ListEditors, WaypointEditorSaysWhenAListHoldsMoreThan32Markers) {
    // Puts one marker more than kMaxWaypointPoints into list 2; choosing that list shows "Size
    // 32", and exactly one message with this text and title is raised during the run.
    for (int n = 0; n < kMaxWaypointPoints + 1; ++n) marker(kWaypointMarkerId, 2, n);
    play([](FakeDlgHost& h) {
        h.choose(WaypointsCtrl::List, 1);
        EXPECT_EQ(h.text(WaypointsCtrl::Size), "Size 32");
    });
    EXPECT_TRUE(ui_EditWaypoints(*env, *page));
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].text, "Cannot have more than 32 waypoints in a group");
    EXPECT_EQ(prompts.asked()[0].title, "Exceeded Maximum Number of Waypoints");
}

// Trigger 3 has one area-trigger marker (own) in list 0. A marker of trigger 4 and a waypoint
// marker with number 3 must not be picked up by Select. Trigger 3's colour 20 has no entry among
// the 17 area colours and is kept.
TEST_F(ListEditors, AreaTriggersSelectOnlyTheirOwnMarkers) {
    mission_SetText(page->areaTriggers[3].description, "Bridge");
    page->areaTriggers[3].color = 20;  // past the 17 area colours
    const int own = marker(kAreaTriggerMarkerId, 0, 3);
    marker(kAreaTriggerMarkerId, 0, 4);
    marker(kWaypointMarkerId, 0, 3);
    const int before = add(7);
    sel_Add(*page, before);
    play([&](FakeDlgHost& h) {
        EXPECT_EQ(h.count(AreaTriggersCtrl::List), 99);
        EXPECT_EQ(h.count(AreaTriggersCtrl::Color), 17);
        EXPECT_FALSE(h.enabled(1175));
        // Line index 2 is trigger 3.
        h.choose(AreaTriggersCtrl::List, 2);
        EXPECT_EQ(h.text(AreaTriggersCtrl::Description), "Bridge");
        h.click(AreaTriggersCtrl::Select);
        h.click(AreaTriggersCtrl::Print);
        h.type(AreaTriggersCtrl::Description, "Bridge zone");
        h.choose(AreaTriggersCtrl::List, 0);
        // A colour choice is stored at once, before OK.
        chooseData(h, AreaTriggersCtrl::Color, 16);  // white, stored at once
        EXPECT_EQ(page->areaTriggers[1].color, 16);
        h.click(1);
    });
    EXPECT_TRUE(ui_EditAreaTriggers(*env, *page, printers));
    // The earlier selection stays first, followed by only the one marker of trigger 3.
    EXPECT_EQ(selection(), (std::vector<int>{before, own}));
    EXPECT_STREQ(page->areaTriggers[3].description, "Bridge zone");
    EXPECT_EQ(page->areaTriggers[3].color, 20);
    EXPECT_EQ(printed, std::vector<std::string>{"areas"});
}

TEST_F(ListEditors, GroupsSelectVisibleMembersAndKeepTheirCommander) {
    mission_SetText(page->groups[2].description, "Assault");
    // Commander 70 has no entry in the commander combo, so it is shown as an extra "(70)" entry
    // and kept.
    page->groups[2].commander = 70;  // past the 64 entries
    page->groups[4].flags = 4;
    // Two members of group 2, one of them hidden, and one item of group 3.
    const int shown = add(100), hidden = add(100), other = add(100);
    for (int i : {shown, hidden}) page->items[i].group_id = 2;
    page->items[other].group_id = 3;
    page->items[hidden].hidden = 1;
    play([&](FakeDlgHost& h) {
        h.choose(GroupsCtrl::List, 1);
        // Size counts both members of group 2, the hidden one included, while Select picks only
        // the visible one.
        EXPECT_EQ(h.text(GroupsCtrl::Size), "Size 2");
        EXPECT_EQ(h.count(GroupsCtrl::Commander), 65);  // "None", 63 groups, "(70)"
        EXPECT_EQ(h.text(GroupsCtrl::Commander), "(70)");
        h.click(GroupsCtrl::Select);
        h.choose(GroupsCtrl::List, 3);
        EXPECT_EQ(h.itemText(GroupsCtrl::Commander, 2), " 2 - Assault");
        chooseData(h, GroupsCtrl::Commander, 2);
        // Flag2 adds 2 to group 4's flags of 4, giving 6.
        h.click(GroupsCtrl::Flag2);
        h.click(GroupsCtrl::Print);
    });
    EXPECT_TRUE(ui_EditGroups(*env, *page, printers));
    EXPECT_EQ(selection(), std::vector<int>{shown});
    EXPECT_EQ(page->groups[2].commander, 70);
    EXPECT_EQ(page->groups[4].commander, 2);
    EXPECT_EQ(page->groups[4].flags, 4 | 2);
    EXPECT_EQ(printed, std::vector<std::string>{"groups"});
}

TEST_F(ListEditors, WavListsCutTheirFieldsAndKeepTheirLines) {
    mission_SetText(page->wavs[1].description, "Radio");
    play([](FakeDlgHost& h) {
        EXPECT_EQ(h.count(WavListsCtrl::List), 31);
        EXPECT_EQ(h.itemText(WavListsCtrl::List, 0), " 1 - Radio");
        EXPECT_EQ(h.text(WavListsCtrl::Description), "Radio");
        h.type(WavListsCtrl::Description, "Radio calls");
        // The file name keeps only its first 15 of these 20 characters, and typing does not
        // rewrite the list line.
        h.type(WavListsCtrl::File, "abcdefghijklmnopqrst");  // 20 characters
        EXPECT_EQ(h.itemText(WavListsCtrl::List, 0), " 1 - Radio");
        h.choose(WavListsCtrl::List, 9);
        EXPECT_EQ(h.itemData(WavListsCtrl::List, 9), 10);
        h.type(WavListsCtrl::File, "ten.wav");
    });  // left open: the close box
    EXPECT_TRUE(ui_EditWavLists(*env, *page));
    EXPECT_STREQ(page->wavs[1].description, "Radio calls");
    EXPECT_STREQ(page->wavs[1].file_name, "abcdefghijklmno");
    EXPECT_STREQ(page->wavs[10].file_name, "ten.wav");
}

TEST_F(ListEditors, LayerNamesAndColours) {
    mission_SetText(page->layers[2].name, "Roads");
    play([&](FakeDlgHost& h) {
        // 32 lines headed " n - " with n = index + 1, even for an unnamed layer; the colour combo
        // is sorted by its text.
        EXPECT_EQ(h.count(LayerNamesCtrl::List), 32);
        EXPECT_EQ(h.itemText(LayerNamesCtrl::List, 0), " 1 - ");
        EXPECT_EQ(h.itemText(LayerNamesCtrl::List, 2), " 3 - Roads");
        EXPECT_EQ(h.itemText(LayerNamesCtrl::Color, 0), "Aqua");  // sorted by text, not by index
        h.choose(LayerNamesCtrl::List, 2);
        h.type(LayerNamesCtrl::Name, "Roads and bridges");
        EXPECT_EQ(h.itemText(LayerNamesCtrl::List, 2), " 3 - Roads and bridges");
        // A colour choice is stored at once and redraws the page once.
        chooseData(h, LayerNamesCtrl::Color, 5);
        EXPECT_EQ(page->layers[2].color, 5);
        EXPECT_EQ(redraws, 1);
    });
    EXPECT_TRUE(ui_EditLayerNames(*env, *page));
    EXPECT_STREQ(page->layers[2].name, "Roads and bridges");
}

TEST_F(ListEditors, VisibleLayersKeepTheDefaultLayerShown) {
    mission_SetText(page->layers[0].name, "Base");
    // defaultLayer 1 is the second layer, so Hide All sets every bit of hiddenLayers except bit 1,
    // and that layer's box stays checked.
    page->defaultLayer = 1;
    play([&](FakeDlgHost& h) {
        EXPECT_EQ(h.text(VisibleLayersCtrl::FirstLayer), " 1 - Base");
        EXPECT_EQ(h.text(dlg_Nth(VisibleLayersCtrl::FirstLayer, 1)), " 2 - (unnamed)");
        h.click(VisibleLayersCtrl::HideAll);
        EXPECT_EQ(page->hiddenLayers, ~0u & ~2u);
        EXPECT_TRUE(h.checked(dlg_Nth(VisibleLayersCtrl::FirstLayer, 1)));
        EXPECT_FALSE(h.checked(VisibleLayersCtrl::FirstLayer));
        h.click(VisibleLayersCtrl::FirstLayer);  // shown again
        EXPECT_EQ(page->hiddenLayers & 1u, 0u);
        // Making layer 3 the default shows it, and clicking its box then cannot hide it; Show All
        // clears every bit.
        chooseData(h, VisibleLayersCtrl::DefaultLayer, 3);  // hidden until now
        EXPECT_EQ(page->defaultLayer, 3);
        EXPECT_TRUE(h.checked(dlg_Nth(VisibleLayersCtrl::FirstLayer, 3)));
        h.click(dlg_Nth(VisibleLayersCtrl::FirstLayer, 3));  // the default layer cannot be hidden
        EXPECT_TRUE(h.checked(dlg_Nth(VisibleLayersCtrl::FirstLayer, 3)));
        h.click(VisibleLayersCtrl::ShowAll);
    });
    EXPECT_TRUE(ui_EditVisibleLayers(*env, *page));
    EXPECT_EQ(page->hiddenLayers, 0u);
    EXPECT_GE(redraws, 5);
}

TEST_F(ListEditors, PlayerWaypointNamesAreReadOnEveryEnding) {
    // wpNames[0] holds the blue row and wpNames[1] the red row. Parsing skips leading spaces,
    // takes the sign and stops at the first letter, so "  +12abc" gives 12. An oversized number
    // saturates at INT32_MAX, and text with no digits gives 0. The fields are read even though the
    // script ends without clicking OK.
    page->wpNames[0][0] = 7;
    page->wpNames[1][7] = -3;
    play([](FakeDlgHost& h) {
        EXPECT_EQ(h.text(WaypointNamesCtrl::FirstBlue), "7");
        EXPECT_EQ(h.text(dlg_Nth(WaypointNamesCtrl::FirstRed, 7)), "-3");
        h.type(WaypointNamesCtrl::FirstRed, "  +12abc");
        h.type(dlg_Nth(WaypointNamesCtrl::FirstBlue, 1), "99999999999");
        h.type(dlg_Nth(WaypointNamesCtrl::FirstBlue, 2), "none");
    });
    EXPECT_TRUE(ui_EditWaypointNames(*env, *page));
    EXPECT_EQ(page->wpNames[1][0], 12);
    EXPECT_EQ(page->wpNames[0][1], INT32_MAX);
    EXPECT_EQ(page->wpNames[0][2], 0);
    EXPECT_EQ(page->wpNames[1][7], -3);
}

// Every text the dialogs take from the shipped table is there: none shows the lookup failure.
TEST_F(ListEditors, EveryDialogFindsItsTexts) {
    // Scans ids -40 to 5999; the fake host throws out_of_range for an id with no control, and such
    // ids are skipped.
    auto noBadText = [](FakeDlgHost& h) {
        EXPECT_EQ(h.caption().find("Bad Texttool"), std::string::npos) << h.caption();
        for (int id = -40; id < 6000; ++id) {
            std::string text;
            try {
                text = h.text(id);
            } catch (const std::out_of_range&) {
                continue;
            }
            EXPECT_EQ(text.find("Bad Texttool"), std::string::npos) << h.caption() << " " << id;
        }
    };
    EventEditorState state;
    EventRow row{};
    // One script for each of the ten dialogs below; the empty queue afterwards shows that every
    // dialog ran once.
    for (int run = 0; run < 10; ++run) play(noBadText);
    ui_EditWaypoints(*env, *page);
    ui_EditAreaTriggers(*env, *page);
    ui_EditGroups(*env, *page);
    ui_EditWavLists(*env, *page);
    ui_EditLayerNames(*env, *page);
    ui_EditVisibleLayers(*env, *page);
    ui_EditWaypointNames(*env, *page);
    ui_EditEvents(*env, *page, state);
    ui_EditEventTrigger(*env, *page, row);
    ui_EditEventAction(*env, *page, row);
    EXPECT_TRUE(runner.scripts.empty());
}

// The real widgets: keys typed into the description rewrite the list line, and OK stores them.
TEST_F(ListEditors, OffscreenWaypointDescriptionTypedWithKeys) {
    // Uses real widgets. Select All followed by key clicks replaces the text, the list line is
    // read while the dialog is still open, and OK then stores the new description.
    test::QtAppHolder app;
    mission_SetText(page->waypoints[1].description, "Old");
    QtDlgRunner qtRunner;
    DlgEnv qtEnv(*mctx, view, qtRunner, registry, random, prompts);
    std::string line;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "EDITWAYPOINTS");
        auto* edit = dialog->findChild<QLineEdit*>("4101");
        auto* list = dialog->findChild<QListWidget*>("4100");
        ASSERT_TRUE(edit != nullptr && list != nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, "New route");
        line = list->item(0)->text().toStdString();
        dialog->findChild<QPushButton*>("1")->click();
    });
    EXPECT_TRUE(ui_EditWaypoints(qtEnv, *page));
    EXPECT_EQ(line, " 1 - New route");
    EXPECT_STREQ(page->waypoints[1].description, "New route");
}

}  // namespace
}  // namespace qarnedit::dlg
