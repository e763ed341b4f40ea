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

using namespace list_ids;
constexpr int kClose = 2;

class ListEditors : public test::EditorDialogTest {
protected:
    void SetUp() override {
        EditorDialogTest::SetUp();
        env->ports.redrawPage = [this] { ++redraws; };
    }
    void play(FakeDlgRunner::Script script) { runner.scripts.push_back(std::move(script)); }
    std::vector<int> selection() const {
        return std::vector<int>(page->selection, page->selection + page->selCount);
    }
    int marker(int32_t typeId, int32_t list, int32_t number) {
        int i = add(typeId);
        page->items[i].waypoint_id = list;
        page->items[i].wpnumber = number;
        return i;
    }

    int redraws = 0;
    std::vector<std::string> printed;
    ListPrinters printers{[&](const MissionPage&) { printed.push_back("waypoints"); },
                          [&](const MissionPage&) { printed.push_back("areas"); },
                          [&](const MissionPage&) { printed.push_back("groups"); }};
};

TEST_F(ListEditors, WaypointListsAreShownEditedAndSelected) {
    mission_SetText(page->waypoints[1].description, "Patrol");
    mission_SetText(page->waypoints[9].description, std::string(1279, 'w'));  // never shown
    page->waypoints[5].flags = 8;
    page->waypoints[5].color = 30;  // not a colour of the table
    const int second = marker(kWaypointMarkerId, 5, 2);
    const int first = marker(kWaypointMarkerId, 5, 1);
    sel_Add(*page, add(7));
    play([&](FakeDlgHost& h) {
        EXPECT_EQ(h.caption(), "Waypoints");
        EXPECT_EQ(h.count(kWaypointList), 127);
        EXPECT_EQ(h.currentIndex(kWaypointList), 0);
        EXPECT_EQ(h.text(kWaypointDescription), "Patrol");
        EXPECT_EQ(h.text(kClose), "Close");
        h.type(kWaypointDescription, "Patrol north");
        EXPECT_EQ(h.itemText(kWaypointList, 0), " 1 - Patrol north");  // at once
        EXPECT_EQ(h.currentIndex(kWaypointList), 0);
        chooseData(h, kWaypointColor, 3);
        h.choose(kWaypointList, 4);  // list 5
        EXPECT_EQ(h.text(kWaypointSize), "Size 2");
        EXPECT_EQ(h.text(kWaypointColor), "(30)");
        h.click(kWaypointNoLoop);
        EXPECT_EQ(redraws, 2);  // the colour and the loop show at once
        h.click(kWaypointSelect);
        h.click(kWaypointPrint);
        h.click(kWaypointRed);
        h.click(kClose);  // stores too
    });
    EXPECT_TRUE(ui_EditWaypoints(*env, *page, printers));
    EXPECT_STREQ(page->waypoints[1].description, "Patrol north");
    EXPECT_EQ(page->waypoints[1].color, 3);
    EXPECT_EQ(page->waypoints[5].color, 30);  // kept through the "(30)" entry
    EXPECT_EQ(page->waypoints[5].flags, 8 | 1 | 4);
    EXPECT_EQ(page->waypoints[9].description[1278], 'w');
    EXPECT_EQ(selection(), (std::vector<int>{2, first, second}));
    EXPECT_EQ(printed, std::vector<std::string>{"waypoints"});
    EXPECT_EQ(prompts.asked().size(), 0u);
}

TEST_F(ListEditors, WaypointEditorSaysWhenAListHoldsMoreThan32Markers) {
    for (int n = 0; n < kMaxWaypointPoints + 1; ++n) marker(kWaypointMarkerId, 2, n);
    play([](FakeDlgHost& h) {
        h.choose(kWaypointList, 1);
        EXPECT_EQ(h.text(kWaypointSize), "Size 32");
    });
    EXPECT_TRUE(ui_EditWaypoints(*env, *page));
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].text, "Cannot have more than 32 waypoints in a group");
    EXPECT_EQ(prompts.asked()[0].title, "Exceeded Maximum Number of Waypoints");
}

TEST_F(ListEditors, AreaTriggersSelectOnlyTheirOwnMarkers) {
    mission_SetText(page->areaTriggers[3].description, "Bridge");
    page->areaTriggers[3].color = 20;  // past the 17 area colours
    const int own = marker(kAreaTriggerMarkerId, 0, 3);
    marker(kAreaTriggerMarkerId, 0, 4);
    marker(kWaypointMarkerId, 0, 3);
    const int before = add(7);
    sel_Add(*page, before);
    play([&](FakeDlgHost& h) {
        EXPECT_EQ(h.count(kAreaList), 99);
        EXPECT_EQ(h.count(kAreaColor), 17);
        EXPECT_FALSE(h.enabled(1175));
        h.choose(kAreaList, 2);
        EXPECT_EQ(h.text(kAreaDescription), "Bridge");
        h.click(kAreaSelect);
        h.click(kAreaPrint);
        h.type(kAreaDescription, "Bridge zone");
        h.choose(kAreaList, 0);
        chooseData(h, kAreaColor, 16);  // white, stored at once
        EXPECT_EQ(page->areaTriggers[1].color, 16);
        h.click(1);
    });
    EXPECT_TRUE(ui_EditAreaTriggers(*env, *page, printers));
    EXPECT_EQ(selection(), (std::vector<int>{before, own}));
    EXPECT_STREQ(page->areaTriggers[3].description, "Bridge zone");
    EXPECT_EQ(page->areaTriggers[3].color, 20);
    EXPECT_EQ(printed, std::vector<std::string>{"areas"});
}

TEST_F(ListEditors, GroupsSelectVisibleMembersAndKeepTheirCommander) {
    mission_SetText(page->groups[2].description, "Assault");
    page->groups[2].commander = 70;  // past the 64 entries
    page->groups[4].flags = 4;
    const int shown = add(100), hidden = add(100), other = add(100);
    for (int i : {shown, hidden}) page->items[i].group_id = 2;
    page->items[other].group_id = 3;
    page->items[hidden].hidden = 1;
    play([&](FakeDlgHost& h) {
        h.choose(kGroupList, 1);
        EXPECT_EQ(h.text(kGroupSize), "Size 2");
        EXPECT_EQ(h.count(kGroupCommander), 65);  // "None", 63 groups, "(70)"
        EXPECT_EQ(h.text(kGroupCommander), "(70)");
        h.click(kGroupSelect);
        h.choose(kGroupList, 3);
        EXPECT_EQ(h.itemText(kGroupCommander, 2), " 2 - Assault");
        chooseData(h, kGroupCommander, 2);
        h.click(kGroupFlag2);
        h.click(kGroupPrint);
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
        EXPECT_EQ(h.count(kWavList), 31);
        EXPECT_EQ(h.itemText(kWavList, 0), " 1 - Radio");
        EXPECT_EQ(h.text(kWavDescription), "Radio");
        h.type(kWavDescription, "Radio calls");
        h.type(kWavFile, "abcdefghijklmnopqrst");  // 20 characters
        EXPECT_EQ(h.itemText(kWavList, 0), " 1 - Radio");
        h.choose(kWavList, 9);
        EXPECT_EQ(h.itemData(kWavList, 9), 10);
        h.type(kWavFile, "ten.wav");
    });  // left open: the close box
    EXPECT_TRUE(ui_EditWavLists(*env, *page));
    EXPECT_STREQ(page->wavs[1].description, "Radio calls");
    EXPECT_STREQ(page->wavs[1].file_name, "abcdefghijklmno");
    EXPECT_STREQ(page->wavs[10].file_name, "ten.wav");
}

TEST_F(ListEditors, LayerNamesAndColours) {
    mission_SetText(page->layers[2].name, "Roads");
    play([&](FakeDlgHost& h) {
        EXPECT_EQ(h.count(kLayerList), 32);
        EXPECT_EQ(h.itemText(kLayerList, 0), " 1 - ");
        EXPECT_EQ(h.itemText(kLayerList, 2), " 3 - Roads");
        EXPECT_EQ(h.itemText(kLayerColor, 0), "Aqua");  // sorted by text, not by index
        h.choose(kLayerList, 2);
        h.type(kLayerName, "Roads and bridges");
        EXPECT_EQ(h.itemText(kLayerList, 2), " 3 - Roads and bridges");
        chooseData(h, kLayerColor, 5);
        EXPECT_EQ(page->layers[2].color, 5);
        EXPECT_EQ(redraws, 1);
    });
    EXPECT_TRUE(ui_EditLayerNames(*env, *page));
    EXPECT_STREQ(page->layers[2].name, "Roads and bridges");
}

TEST_F(ListEditors, VisibleLayersKeepTheDefaultLayerShown) {
    mission_SetText(page->layers[0].name, "Base");
    page->defaultLayer = 1;
    play([&](FakeDlgHost& h) {
        EXPECT_EQ(h.text(kLayerCheck0), " 1 - Base");
        EXPECT_EQ(h.text(kLayerCheck0 + 1), " 2 - (unnamed)");
        h.click(kHideAll);
        EXPECT_EQ(page->hiddenLayers, ~0u & ~2u);
        EXPECT_TRUE(h.checked(kLayerCheck0 + 1));
        EXPECT_FALSE(h.checked(kLayerCheck0));
        h.click(kLayerCheck0);  // shown again
        EXPECT_EQ(page->hiddenLayers & 1u, 0u);
        chooseData(h, kDefaultLayer, 3);  // hidden until now
        EXPECT_EQ(page->defaultLayer, 3);
        EXPECT_TRUE(h.checked(kLayerCheck0 + 3));
        h.click(kLayerCheck0 + 3);  // the default layer cannot be hidden
        EXPECT_TRUE(h.checked(kLayerCheck0 + 3));
        h.click(kShowAll);
    });
    EXPECT_TRUE(ui_EditVisibleLayers(*env, *page));
    EXPECT_EQ(page->hiddenLayers, 0u);
    EXPECT_GE(redraws, 5);
}

TEST_F(ListEditors, PlayerWaypointNamesAreReadOnEveryEnding) {
    page->wpNames[0][0] = 7;
    page->wpNames[1][7] = -3;
    play([](FakeDlgHost& h) {
        EXPECT_EQ(h.text(kBlueName1), "7");
        EXPECT_EQ(h.text(kRedName1 + 7), "-3");
        h.type(kRedName1, "  +12abc");
        h.type(kBlueName1 + 1, "99999999999");
        h.type(kBlueName1 + 2, "none");
    });
    EXPECT_TRUE(ui_EditWaypointNames(*env, *page));
    EXPECT_EQ(page->wpNames[1][0], 12);
    EXPECT_EQ(page->wpNames[0][1], INT32_MAX);
    EXPECT_EQ(page->wpNames[0][2], 0);
    EXPECT_EQ(page->wpNames[1][7], -3);
}

// Every text the dialogs take from the shipped table is there: none shows the lookup failure.
TEST_F(ListEditors, EveryDialogFindsItsTexts) {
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
    test::QtAppHolder app;
    mission_SetText(page->waypoints[1].description, "Old");
    QtDlgRunner qtRunner;
    DlgEnv qtEnv(*mctx, view, qtRunner, registry, random);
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
