/*
 * Drives the small editor dialogs on a test mission through scripted fake hosts. Each script is
 * queued before the dialog call, then types into and clicks controls by their ids and reads back
 * what the dialog showed. The test then checks what reached the page, the view, the prompts and
 * the redraw and beep counters. The fixture loads the shipped text table so shown texts and
 * refusal messages match the build. One test runs a dialog on real Qt widgets, where the same ids
 * appear as object names.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <climits>

#include "platform/Random.h"
#include "platform/fakes/FakeRandom.h"
#include "qarnedit/dialogs/QtDlg.h"
#include "qarnedit/dialogs/SmallDialogs.h"
#include "qarnedit/dialogs/fakes/FakeDlgHost.h"
#include "qarnedit/dialogs/tests/DialogTestSupport.h"
#include "qarnedit/mission/tests/MissionFixture.h"
#include "qarnedit/view/ViewState.h"

namespace qarnedit::dlg {
namespace {

using qarnedit::testing::MissionTest;
using Script = FakeDlgRunner::Script;

// Adds to the mission fixture a dialog environment wired to a fake runner, a registry, a fake
// random source and the fixture's prompts, with the redraw and beep ports only counting their
// calls.
class SmallDialogsTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        showReportsAsMessages();  // as the editor's session does
        // The texts as the build ships them.
        shipped = texttable_Load(*ctx, QARNEDIT_TEXT_TABLE_DIR "/text.bin");
        // Every later step reads texts from this table, so a failed load stops the setup here.
        ASSERT_NE(shipped, nullptr);
        texttool_SetTable(*ctx, shipped.get());
        env = std::make_unique<DlgEnv>(*mctx, view, runner, registry, random, prompts);
        env->ports.redrawPage = [this] { ++redraws; };
        env->ports.beep = [this] { ++beeps; };
    }
    void TearDown() override {
        // The table is released while the pools it was carved from still exist, so this must come
        // before the base teardown.
        shipped.reset();  // its block lives in the engine's pools
        MissionTest::TearDown();
    }
    // Each dialog run takes one queued script, so the queue is empty once every played script has
    // run, as the rotate test checks at its end.
    void play(Script script) { runner.scripts.push_back(std::move(script)); }

    std::unique_ptr<RtxtTable> shipped;
    ViewState view;
    FakeDlgRunner runner;
    DlgRegistry registry;
    platform::FakeRandom random;
    std::unique_ptr<DlgEnv> env;
    int redraws = 0, beeps = 0;
};

TEST_F(SmallDialogsTest, GetCenterTakesMetresAndCancelKeepsTheCentre) {
    struct Row {
        const char* x;
        const char* y;
        int button;
        int32_t cx, cy;
    } rows[] = {
        {"10", "-3", 1, 2560, -768},
        {"99999999999", "-99999999999", 1, INT32_MAX, INT32_MIN},
        {"abc", " 7", 1, 0, 1792},
        {"10", "10", 2, 300, 600},
    };
    // Each typed unit becomes 256 in the view, so "10" gives 2560 and " 7" gives 1792. Text that
    // is not a number gives 0, and values past the int32 range clamp to its ends. Button 2 returns
    // 0 and keeps the centre at 300, 600.
    for (const Row& r : rows) {
        view.centerX = 300;
        view.centerY = 600;
        std::string shownX;
        play([&](FakeDlgHost& h) {
            shownX = h.text(2900);
            h.type(2900, r.x);
            h.type(2901, r.y);
            h.click(r.button);
        });
        EXPECT_EQ(ui_GetCenterDlg(*env), r.button == 1 ? 1 : 0) << r.x;
        // The edit shows the centre divided by 256 with the fraction dropped, so 300 shows as 1.
        EXPECT_EQ(shownX, "1") << r.x;
        EXPECT_EQ(view.centerX, r.cx) << r.x;
        EXPECT_EQ(view.centerY, r.cy) << r.x;
    }
}

TEST_F(SmallDialogsTest, IntegrityCheckListsAndSelectsItemsWithoutDefinition) {
    add(7);  // the first definition of the table
    // Items 2 and 10 get a type that has no definition.
    for (int i = 1; i < 12; ++i) add(i == 2 || i == 10 ? 55555 : 100);
    page->items[2].type_id = page->items[10].type_id = 55555;
    // Item 0 starts selected so the test can see whether the dialog touches the selection.
    sel_Add(*page, 0);

    std::vector<std::string> lines;
    std::string label;
    play([&](FakeDlgHost& h) {
        for (int p = 0; p < h.count(4501); ++p) lines.push_back(h.itemText(4501, p));
        label = h.text(4500);
        EXPECT_FALSE(h.enabled(103));
        // Left open: Escape ends it.
    });
    EXPECT_EQ(ui_IntegrityCheckDlg(*env, *page), 0);
    // The list holds item indices sorted as strings, so "10" comes before "2".
    EXPECT_EQ(lines, (std::vector<std::string>{"10", "2"}));  // sorted as texts
    EXPECT_EQ(label, "Unknown Items (2)");
    // Leaving by Escape returns 0 and keeps the earlier selection.
    EXPECT_EQ(page->selCount, 1);

    // Button 4502 replaces the selection of item 0 with the listed items and returns 1.
    play([](FakeDlgHost& h) { h.click(4502); });
    EXPECT_EQ(ui_IntegrityCheckDlg(*env, *page), 1);
    ASSERT_EQ(page->selCount, 2);
    EXPECT_EQ(page->selection[0], 2);
    EXPECT_EQ(page->selection[1], 10);
}

TEST_F(SmallDialogsTest, BriefingStoresOneLineFeedPerBreakAnd255CharactersAndCancelStoresNothing) {
    // The stored briefing uses CR LF breaks, which the edit shows as single line feeds.
    mission_SetText(page->briefing, "Line one\r\nLine two");
    std::string shown;
    int limit = 0;
    play([&](FakeDlgHost& h) {
        shown = h.text(1001);
        limit = h.textLimit(1001);
        h.type(1001, "Changed");
        h.click(2);
    });
    ui_BriefingDlg(*env, *page);
    EXPECT_EQ(shown, "Line one\nLine two");
    EXPECT_EQ(limit, 255);
    // Cancel leaves the stored text, CR LF breaks included, as it was.
    EXPECT_EQ(mission_Text(page->briefing), "Line one\r\nLine two");

    play([](FakeDlgHost& h) {
        // The over-long text is cut to 255 bytes, and each typed break is stored as one line feed,
        // not as CR LF.
        h.type(1001, "Go\nnorth " + std::string(300, 'x'));
        h.click(1);
    });
    EXPECT_EQ(ui_BriefingDlg(*env, *page), 1);
    std::string stored(mission_Text(page->briefing));
    EXPECT_EQ(stored.size(), 255u);
    EXPECT_EQ(stored.substr(0, 9), "Go\nnorth ") << "a break takes one byte of the field";
}

TEST_F(SmallDialogsTest, GroupRotateTurnsAboutTheCentreAndCancelPutsItemsBack) {
    // Item a sits at (0, 4000) and item b at (1000, 4000), so they turn about their centre (500,
    // 4000).
    int a = add(7, 0, 4000), b = add(7, 1000, 4000);
    page->items[a].facing = 350;
    page->items[b].facing = 359;
    sel_Add(*page, a);
    sel_Add(*page, b);
    play([&](FakeDlgHost& h) {
        // Three clicks of 1031 bring the angle to 90, and the items move while the dialog is open.
        // The offset of a, (-500, 0), becomes (0, 499), the offset of b, (500, 0), becomes (0,
        // -499), and b's facing of 359 + 90 wraps to 89.
        for (int i = 0; i < 3; ++i) h.click(1031);
        EXPECT_EQ(h.text(1001), "90");
        EXPECT_EQ(page->items[a].x, 500);
        EXPECT_EQ(page->items[a].y, 4000 + 499);
        EXPECT_EQ(page->items[b].x, 500);
        EXPECT_EQ(page->items[b].y, 4000 - 499);
        EXPECT_EQ(page->items[b].facing, 89);
        h.click(2);
    });
    // Cancel puts positions and facings back, yet the call still returns 1 because the dialog ran.
    EXPECT_EQ(ui_GroupRotateDlg(*env, *page), 1);
    EXPECT_EQ(page->items[a].x, 0);
    EXPECT_EQ(page->items[a].y, 4000);
    EXPECT_EQ(page->items[b].x, 1000);
    EXPECT_EQ(page->items[a].facing, 350);
    EXPECT_GE(redraws, 4);

    play([&](FakeDlgHost& h) {
        // Button 1013 takes a degree off, so a's facing goes from 350 to 349.
        h.click(1013);
        EXPECT_EQ(h.text(1001), "-1");
        EXPECT_EQ(page->items[a].facing, 349);
        h.type(1001, "-30");
        // Button 3 applies the typed angle as the whole turn from the starting facings, so b gets
        // 359 - 30 = 329 instead of turning on from 358.
        h.click(3);
        EXPECT_EQ(page->items[b].facing, 329);
        // Each click of 1028 adds a degree, so OK keeps 350 - 30 + 2 = 322 and 359 - 30 + 2 = 331.
        h.click(1028);
        h.click(1028);
        h.click(1);
    });
    ui_GroupRotateDlg(*env, *page);
    EXPECT_EQ(page->items[a].facing, 322);
    EXPECT_EQ(page->items[b].facing, 331);

    sel_Clear(*page);
    EXPECT_EQ(ui_GroupRotateDlg(*env, *page), 0);  // nothing to turn: no dialog
    EXPECT_TRUE(runner.scripts.empty());
}

TEST_F(SmallDialogsTest, SelectBlinkGroupAddsShownMembersOnly) {
    for (int i = 0; i < 4; ++i) add(100);
    page->items[0].blink_group_a = 5;
    // A member of group 5 may carry the group in either of its two fields.
    page->items[1].blink_group_b = 5;
    page->items[2].blink_group_a = 5;  // not shown
    page->items[3].blink_group_a = 6;
    sel_Add(*page, 3);
    auto shown = [](int i) { return i != 2; };
    // Group 0, text that is not a number, and group 2, which has no members, each leave the
    // selection at its one item.
    for (const char* typed : {"0", "abc", "2"}) {
        play([&](FakeDlgHost& h) {
            h.type(1247, typed);
            h.click(1);
        });
        ui_SelectBlinkGroupDlg(*env, *page, shown);
        EXPECT_EQ(page->selCount, 1) << typed;
    }
    play([](FakeDlgHost& h) {
        h.type(1247, "5");
        h.click(1);
    });
    // Group 5 adds items 0 and 1 after the already selected item 3. Item 2 is left out because the
    // shown predicate rejects it.
    ui_SelectBlinkGroupDlg(*env, *page, shown);
    ASSERT_EQ(page->selCount, 3);
    EXPECT_EQ(page->selection[1], 0);
    EXPECT_EQ(page->selection[2], 1);
}

TEST_F(SmallDialogsTest, WindGustsAreCheckedStoredInTurnsAndWrittenOnOkOnly) {
    auto addGust = [](FakeDlgHost& h, const char* name, const char* start, const char* stop,
                      const char* heading, const char* speed) {
        h.type(1001, name);
        h.type(1000, start);
        h.type(1003, stop);
        h.type(1002, heading);
        h.type(1004, speed);
        // Button 1013 adds the gust built from the fields just typed.
        h.click(1013);
    };
    struct Refusal {
        const char* start;
        const char* stop;
        const char* heading;
        const char* speed;
        const char* message;
    } refusals[] = {
        {"10", "5", "0", "0", "Start time must be less then or equal to stop time."},
        {"0", "5", "0", "129", "Wind speed values range from 0 - 128."},
        {"0", "5", "-1", "3", "Negative values are not allowed."},
        {"-4", "5", "0", "3", "Negative values are not allowed."},
    };
    play([&](FakeDlgHost& h) {
        EXPECT_EQ(h.text(1001), "(NO NAME)");
        EXPECT_FALSE(h.enabled(1028));
        // Each of these gusts is refused with a beep and a message, and none is added.
        for (const Refusal& r : refusals) addGust(h, "x", r.start, r.stop, r.heading, r.speed);
        EXPECT_EQ(h.count(1024), 0);
        addGust(h, "Gale", "10", "20", "90", "128");
        EXPECT_EQ(h.itemText(1024, 0), "Name: Gale  start: 10  stop: 20  heading: 90  speed: 128");
        // After an add, the start field takes the last stop time, while the stop and name fields
        // reset.
        EXPECT_EQ(h.text(1000), "20");
        EXPECT_EQ(h.text(1003), "0");
        EXPECT_EQ(h.text(1001), "(NO NAME)");
        EXPECT_TRUE(h.enabled(1028));
        EXPECT_TRUE(h.visible(2));
        h.click(2);  // Cancel: nothing is kept
    });
    ui_WindDlg(*env, *page);
    EXPECT_TRUE(page->windGusts.empty());
    std::vector<std::string> said = prompts.texts();
    ASSERT_EQ(said.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(said[i], refusals[i].message);
    // The negative-value refusal is titled with its own message, while the start-after-stop
    // refusal is titled Error.
    EXPECT_EQ(prompts.asked()[2].title, "Negative values are not allowed.");
    EXPECT_EQ(prompts.asked()[0].title, "Error");
    EXPECT_EQ(beeps, 4);

    play([&](FakeDlgHost& h) {
        // The list keeps 24 gusts; the 25th add raises the maximum-count message instead.
        for (int i = 0; i < 25; ++i) addGust(h, "g", "0", "1", "90", "3");
        EXPECT_EQ(h.count(1024), 24);
        h.choose(1024, 5);
        h.click(1028);
        EXPECT_EQ(h.count(1024), 23);
        // After row 5 is deleted, the row before it becomes current.
        EXPECT_EQ(h.currentIndex(1024), 4);
        h.click(1);
    });
    EXPECT_EQ(ui_WindDlg(*env, *page), 1);
    ASSERT_EQ(page->windGusts.size(), 23u);
    // Headings are stored as 256ths of a turn, so 90 degrees is stored as 90 * 256 / 360 = 64.
    EXPECT_EQ(page->windGusts[0].heading, 64);
    EXPECT_EQ(prompts.texts().back(), "The maximum number of wind gusts is 24.");

    play([&](FakeDlgHost& h) {
        // On reopening, the stored 64 is shown as 90 again.
        EXPECT_EQ(h.itemText(1024, 0), "Name: g  start: 0  stop: 1  heading: 90  speed: 3");
        // Button 1031 clears the whole list and disables delete, so OK then stores no gusts.
        h.click(1031);
        EXPECT_EQ(h.count(1024), 0);
        EXPECT_FALSE(h.enabled(1028));
        h.click(1);
    });
    ui_WindDlg(*env, *page);
    EXPECT_TRUE(page->windGusts.empty());
}

TEST_F(SmallDialogsTest, AboutShowsTheVersionAndOnlyOkEndsIt) {
    std::string version;
    play([&](FakeDlgHost& h) {
        version = h.text(1183);
        h.click(1);
    });
    EXPECT_EQ(ui_AboutDlg(*env), 1);
    EXPECT_EQ(version, "Version # 2001");
}

// One dialog through the real widgets: the edits carry their ids and OK commits.
TEST_F(SmallDialogsTest, GetCenterOnQtWidgets) {
    test::QtAppHolder app;
    QtDlgRunner qt;
    DlgEnv qtEnv(*mctx, view, qt, registry, random, prompts);
    view.centerX = 256 * 12;
    // A zero-delay timer fires only once the dialog's modal loop runs, so it finds the dialog as
    // the active modal widget and can press OK.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "GETCENTER");
        auto* x = dialog->findChild<QLineEdit*>("2900");
        ASSERT_NE(x, nullptr);
        // A centre of 3072 shows as 12, and typing -4 stores -4 * 256 = -1024.
        EXPECT_EQ(x->text(), "12");
        x->setText("-4");
        dialog->findChild<QPushButton*>("1")->click();
    });
    EXPECT_EQ(ui_GetCenterDlg(qtEnv), 1);
    EXPECT_EQ(view.centerX, -1024);
}

}  // namespace
}  // namespace qarnedit::dlg
