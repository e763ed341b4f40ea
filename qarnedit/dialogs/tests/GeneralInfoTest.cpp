/*
 * Drives the General Information dialog through scripted fake hosts, and once through the Qt host.
 * The tests check what OK writes to the mission page, that Cancel and an untouched OK leave its
 * bytes unchanged, how typed numbers are clamped, and when a terrain change reloads or asks about
 * unsaved character-map paint. run queues one script and calls ui_GeneralInfo with ports whose
 * loadTerrain records each terrain it is asked to load and returns 1. Controls are addressed by
 * numeric id, and entries by their exact text through choose.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <cstring>

#include "qarnedit/dialogs/GeneralInfo.h"
#include "qarnedit/dialogs/QtDlg.h"
#include "qarnedit/dialogs/fakes/FakeDlgHost.h"
#include "qarnedit/dialogs/tests/DialogTestSupport.h"

namespace qarnedit::dlg {
namespace {

class GeneralInfoTest : public test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        // Writes hills.trn into the test directory; the tests later choose it from terrain combo
        // 3802.
        writeFile("hills.trn", "terrain_name \"Hills\"\r\n");
        // Records the page's terrain text at each load, so tests can check whether a reload
        // happened and for which name.
        ports.loadTerrain = [this](MissionPage& p) {
            loaded.push_back(std::string(mission_Text(p.terrain)));
            return 1;
        };
    }
    bool run(FakeDlgRunner::Script script) {
        runner.scripts.push_back(std::move(script));
        return ui_GeneralInfo(*env, *page, ports);
    }
    static void choose(FakeDlgHost& h, int id, const std::string& text) {
        // dlg_FindExact gives -1 when no entry matches. The assert then stops the script and names
        // the missing text.
        const int pos = dlg_FindExact(h, id, text);
        ASSERT_GE(pos, 0) << text;
        h.choose(id, pos);
    }
    // Finds a sky entry's id by name in the context's sky table, returning -1 when absent, so
    // tests need not hard-code ids.
    int skyId(const char* name) const {
        for (int i = 0; i < mctx->sky.count; ++i)
            if (std::string(mctx->sky.entries[i].name) == name) return mctx->sky.entries[i].id;
        return -1;
    }

    GeneralInfoPorts ports;
    std::vector<std::string> loaded;
};

TEST_F(GeneralInfoTest, OkWritesEveryField) {
    page->visible_if = 0x40000002;  // campaign variables 1 and 30, in hidden boxes
    const bool ok = run([&](FakeDlgHost& h) {
        EXPECT_EQ(h.caption(), "General Information");
        EXPECT_FALSE(h.visible(3828));
        EXPECT_EQ(h.text(3812), "Grenadier") << "the class shown on opening";
        h.type(3800, std::string(90, 'n'));
        // The designer text is stored converted to the code page, as dlg_StorePageText does.
        h.type(3801, "Designer \xC3\xA9");
        choose(h, 3802, "hills.trn");
        choose(h, 3803, "White");
        h.click(3826);  // team deathmatch on
        h.click(3831);  // attack and defend off
        h.click(1153);  // water override on
        // Fog level 9 is stored as 7, the clamp's maximum.
        h.type(1002, "-12");
        h.type(1001, "9");
        h.click(1155);
        // Red 255, green 128 and blue 0 pack into fog_color 0xFF8000.
        h.type(1007, "255");
        h.type(1008, "128");
        h.type(1010, "0");
        h.click(1157);
        choose(h, 1156, "Snow");
        choose(h, 1158, "DUSK1");
        h.click(3829);
        choose(h, 1174, "Hold area");
        h.type(1175, "typed, not chosen");
        choose(h, 1181, "Time out");
        h.type(3816, "4");
        // Wind speed 60 is stored as 45; direction 300 is kept.
        h.type(1231, "60");
        h.type(1230, "300");
        // Steyr is chosen while Grenadier is shown, and BL50 after switching to Sniper. The
        // primary loadout checks below show that both choices land.
        choose(h, 3805, "Steyr");  // Grenadier's primary
        choose(h, 3812, "Sniper");
        choose(h, 3805, "BL50");
        choose(h, 3811, "Claymore");
        choose(h, 3809, "CQB");
        choose(h, 3810, " No Teammate");
        h.click(1);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::string(page->name), std::string(77, 'n'));
    EXPECT_EQ(std::string(page->designer), "Designer \xE9");
    EXPECT_EQ(std::string(page->terrain), "hills.trn");
    EXPECT_EQ(loaded, std::vector<std::string>{"hills.trn"});
    EXPECT_EQ(page->terrain_color, 2);
    EXPECT_EQ(page->attrib, kMissionCooperative | kMissionTeamDeathmatch | kMissionWaterOverride |
                                kMissionFogLevelOverride | kMissionFogColorOverride |
                                kMissionWeatherOverride | kMissionNight);
    EXPECT_EQ(page->visible_if, 0x40000002u);
    EXPECT_EQ(page->water_level, -12);
    EXPECT_EQ(page->fog_level, 7);
    EXPECT_EQ(page->fog_color, 0xFF8000u);
    EXPECT_EQ(page->weather_type, 2);
    EXPECT_EQ(page->sunset, skyId("DUSK1"));
    EXPECT_EQ(page->subgoals_win[0], 1);
    EXPECT_EQ(page->subgoals_win[1], -1);
    EXPECT_EQ(page->subgoals_lose[3], 1);
    EXPECT_EQ(page->arty, 4);
    EXPECT_EQ(page->wind[0], 45);
    EXPECT_EQ(page->wind[1], 300);
    EXPECT_EQ(page->loadout[kLoadPrimary][4], 12);
    EXPECT_EQ(page->loadout[kLoadPrimary][0], 2);
    EXPECT_EQ(page->loadout[kLoadExplosives][0], 29);
    EXPECT_EQ(page->teammate[0], 3);
    EXPECT_EQ(page->teammate[1], 0);
    // The status window opens and closes while the General Information dialog is still open,
    // during OK.
    EXPECT_EQ(runner.log, (std::vector<std::string>{"open GENERALINFO", "open STATUSDIALOG",
                                                    "close STATUSDIALOG", "close GENERALINFO"}));
}

TEST_F(GeneralInfoTest, CancelLeavesThePageByteForByte) {
    const auto before = test::pageBytes(*page);
    EXPECT_FALSE(run([&](FakeDlgHost& h) {
        h.type(3800, "Renamed");
        choose(h, 3802, "hills.trn");
        choose(h, 3805, "Steyr");
        // Class switches and other edits live only in the dialog until OK; Cancel writes nothing
        // and loads no terrain.
        choose(h, 3812, "Sniper");  // leaving Grenadier keeps its change only in the dialog
        choose(h, 3805, "BL50");
        h.click(3826);
        h.click(2);
    }));
    EXPECT_TRUE(test::pageBytes(*page) == before);
    EXPECT_TRUE(loaded.empty());
}

// OK with no edit keeps every byte, also what the controls cannot show as it is stored.
TEST_F(GeneralInfoTest, StoredValuesOutsideTheControlsSurviveAnUntouchedOk) {
    // Each field is set to a value its control cannot show or would alter. An OK with no edit must
    // write back none of the controls' own readings.
    page->fog_level = 500;             // as the demo mission has it: the edit would clamp it to 7
    std::memset(page->name, 'n', 79);  // the edit takes 77
    std::memset(page->cnv_file, 'c', 15);   // the edit takes 12
    page->wind[0] = 60;                     // an edit stores at most 45
    page->fog_color = 0x7F123456;           // a byte no edit shows
    page->visible_if = 0xC0000003;          // bits 0 and 31 have no box
    page->loadout[kLoadExplosives][4] = 0;  // an empty slot, not a rocket
    page->loadout[kLoadPrimary][4] = 99;
    page->weather_type = 7;
    page->sunset = 200;
    page->teammate[1] = 9;
    page->terrain_color = 6;
    page->subgoals_win[2] = 50;
    page->subgoals_lose[0] = -1;
    page->wind[1] = -5;
    const auto before = test::pageBytes(*page);
    EXPECT_TRUE(run([&](FakeDlgHost& h) {
        EXPECT_EQ(h.text(3811), "(0)");
        EXPECT_EQ(h.text(1158), "(200)");
        h.click(1);
    }));
    EXPECT_TRUE(test::pageBytes(*page) == before);
    EXPECT_TRUE(loaded.empty()) << "\"valley\" is the entry valley.trn: no reload";

    // A control the user changes stores what it shows; the others still keep theirs.
    run([&](FakeDlgHost& h) {
        h.type(1008, "0");
        h.click(1);
    });
    EXPECT_EQ(page->fog_color, 0x7F120056u);
    EXPECT_EQ(page->fog_level, 500);
    EXPECT_EQ(page->visible_if, 0xC0000003u);
}

TEST_F(GeneralInfoTest, NumbersAreClampedAndCut) {
    // Member pointers let one loop check different MissionRecord fields. Fog level 1001 clamps to
    // 0..7, arty saturates at INT32_MIN, and water level reads the leading number of "  12abc".
    struct Row {
        int id;
        const char* typed;
        int32_t MissionRecord::*field;
        int32_t expected;
    } rows[] = {
        {1001, "9", &MissionRecord::fog_level, 7},
        {1001, "-2", &MissionRecord::fog_level, 0},
        {1001, "99999999999999", &MissionRecord::fog_level, 7},
        {3816, "-99999999999999", &MissionRecord::arty, INT32_MIN},
        {1002, "  12abc", &MissionRecord::water_level, 12},
    };
    for (const Row& r : rows) {
        run([&](FakeDlgHost& h) {
            h.type(r.id, r.typed);
            h.click(1);
        });
        EXPECT_EQ(page.get()->*r.field, r.expected) << r.typed;
    }
    // Wind speed clamps to 0..45, and text that is no number reads as 0.
    struct Wind {
        const char* typed;
        int32_t speed;
    } winds[] = {{"60", 45}, {"45", 45}, {"-3", 0}, {"x", 0}};
    for (const Wind& w : winds) {
        run([&](FakeDlgHost& h) {
            h.type(1231, w.typed);
            h.click(1);
        });
        EXPECT_EQ(page->wind[0], w.speed) << w.typed;
    }
    // Each component clamps to 0..255 and packs as red<<16 | green<<8 | blue. So 300 gives
    // 0xFF0000, and "-4", "1", "2" gives 0x102.
    struct Fog {
        const char *r, *g, *b;
        uint32_t color;
    } fogs[] = {
        {"255", "128", "0", 0xFF8000}, {"300", "0", "0", 0xFF0000}, {"-4", "1", "2", 0x102}};
    for (const Fog& f : fogs) {
        run([&](FakeDlgHost& h) {
            h.type(1007, f.r);
            h.type(1008, f.g);
            h.type(1010, f.b);
            h.click(1);
        });
        EXPECT_EQ(page->fog_color, f.color) << f.r;
    }
}

TEST_F(GeneralInfoTest, TerrainOnlyChangesOnAnExactChoice) {
    // A name in another case is the same terrain.
    mission_SetText(page->terrain, "VALLEY");
    // An untouched OK keeps "VALLEY" as it is and does not rewrite it as the listed entry.
    run([](FakeDlgHost& h) { h.click(1); });
    EXPECT_STREQ(page->terrain, "VALLEY");
    // A new page's empty terrain selects nothing, so OK gives it none.
    auto fresh = mission_NewPage(true);
    mission_Clear(*mctx, *fresh);
    runner.scripts.push_back([](FakeDlgHost& h) {
        // An empty terrain matches no entry, so the combo shows no selection and OK stores an
        // empty terrain.
        EXPECT_EQ(h.currentIndex(3802), -1);
        h.click(1);
    });
    ui_GeneralInfo(*env, *fresh, ports);
    EXPECT_STREQ(fresh->terrain, "");
}

// Another terrain replaces the character map: paint not yet saved is asked about as on every
// road that drops it. Yes writes the map under the old terrain's name and loads the new one, No
// only loads it, Cancel keeps the terrain and its paint; the dialog's other changes apply.
TEST_F(GeneralInfoTest, ANewTerrainAsksAboutCharacterMapPaintFirst) {
    const std::filesystem::path pcx = dir / "valleych.pcx";
    const std::string original = qarnedit::testing::readAll(pcx);
    const std::string terrain(mission_Text(page->terrain));
    // Each pass restores the pcx file and the terrain, and changes one byte of the character map
    // with its modified flag set. It also replaces prompts so exactly one answer is queued.
    for (const platform::Answer answer :
         {platform::Answer::Yes, platform::Answer::No, platform::Answer::Cancel}) {
        SCOPED_TRACE(static_cast<int>(answer));
        writeFile("valleych.pcx", original);
        mission_SetText(page->terrain, terrain);
        loaded.clear();
        page->terrainLayers->charMap[7] = uint8_t(page->terrainLayers->charMap[7] + 1);
        page->terrainLayers->charMapModified = 1;
        prompts = platform::FakePrompts();
        prompts.push(answer);
        run([&](FakeDlgHost& h) {
            choose(h, 3802, "hills.trn");
            h.type(3800, "Renamed");
            h.click(1);
        });
        EXPECT_STREQ(page->name, "Renamed");
        ASSERT_EQ(prompts.asked().size(), 1u);
        EXPECT_EQ(prompts.asked()[0].text, "Do you wish to save changes to the character map?");
        EXPECT_EQ(prompts.asked()[0].buttons, platform::Buttons::YesNoCancel);
        // Cancel keeps the old terrain and the modified flag, but the rename still applies. Yes
        // and No both load hills.trn.
        if (answer == platform::Answer::Cancel) {
            EXPECT_EQ(mission_Text(page->terrain), terrain);
            EXPECT_TRUE(loaded.empty());
            EXPECT_EQ(page->terrainLayers->charMapModified, 1);
        } else {
            EXPECT_EQ(loaded, std::vector<std::string>{"hills.trn"});
        }
        // The saved file differs from the original only when Yes wrote the map.
        EXPECT_EQ(qarnedit::testing::readAll(pcx) != original, answer == platform::Answer::Yes);
    }
}

// Switching from Grenadier to Sniper and back restores AK-47. OK then writes the primary slots
// unchanged.
TEST_F(GeneralInfoTest, SwitchingClassesKeepsEachClassesLoadout) {
    page->loadout[kLoadPrimary][0] = 1;
    page->loadout[kLoadPrimary][4] = 13;
    run([&](FakeDlgHost& h) {
        EXPECT_EQ(h.text(3805), "AK-47");
        choose(h, 3812, "Sniper");
        EXPECT_EQ(h.text(3805), "PSG1");
        choose(h, 3812, "Grenadier");
        EXPECT_EQ(h.text(3805), "AK-47");
        h.click(1);
    });
    EXPECT_EQ(page->loadout[kLoadPrimary][0], 1);
    EXPECT_EQ(page->loadout[kLoadPrimary][4], 13);
}

TEST_F(GeneralInfoTest, OffscreenDialogTicksAMapType) {
    test::QtAppHolder app;
    QtDlgRunner qt;
    DlgEnv qtEnv(*mctx, view, qt, registry, random, prompts);
    page->attrib &= ~kMissionTeamDeathmatch;
    bool statusSeen = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        // Widgets are found by their id as object name.
        dialog->findChild<QCheckBox*>("3826")->click();
        dialog->findChild<QPushButton*>("1")->click();
    });
    // Registers a STATUSDIALOG factory that flags its use, so the test can see that OK opened the
    // real status dialog.
    registry.add("STATUSDIALOG", [&] {
        statusSeen = true;
        return std::make_unique<StatusDialog>(*ctx);
    });
    EXPECT_TRUE(ui_GeneralInfo(qtEnv, *page, ports));
    EXPECT_TRUE(page->attrib & kMissionTeamDeathmatch);
    EXPECT_TRUE(statusSeen);
    // After pending events are processed, no top-level widget may still be visible.
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

}  // namespace
}  // namespace qarnedit::dlg
