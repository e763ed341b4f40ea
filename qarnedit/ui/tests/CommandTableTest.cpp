// The command table on the editor's real main window, started on the demo world: every command
// and its effect on the page and the view, the tool column, the keys, and closing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/fakes/FakePrompts.h"
#include "qarnedit/commands/EditCommands.h"
#include "qarnedit/dialogs/EventDialogs.h"
#include "qarnedit/dialogs/QtDlg.h"
#include "qarnedit/dialogs/fakes/FakeDlgHost.h"
#include "qarnedit/engine/Pcx.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/ui/CommandTable.h"
#include "qarnedit/ui/EditorSession.h"
#include "qarnedit/ui/InfoWindows.h"
#include "qarnedit/ui/MainWindow.h"
#include "qarnedit/ui/StripWindow.h"
#include "qarnedit/ui/tests/EditorTestWorld.h"

namespace qarnedit {
namespace {

using platform::Answer;
using test::GameFolder;
using test::Started;

class FakeSessionEnd final : public SessionEnd {
public:
    bool allowsInteraction() override { return interaction; }
    void cancel() override { ++cancelled; }
    bool interaction = true;
    int cancelled = 0;
};

class CommandTableTest : public ::testing::Test {
public:
    void SetUp() override { fresh(); }
    // A newly started editor with the demo's first mission on page 1.
    void fresh() {
        started.reset();
        started = std::make_unique<Started>(game);
        ASSERT_EQ(started->status, 0);
        w = started->app->window();
        s = started->app->session();
        table = ui_MainCommands(*w);
        ASSERT_NE(table, nullptr);
        table->useRunner(&runner);
        const auto mission = game.path() / "missions" / "valley_assault.mis";
        ASSERT_EQ(mis_Load(s->mission, *s->pages[0], mission.string()), 1);
        s->pages[0]->path = mission.string();
        mis_MarkPageUnchanged(s->mission, *s->pages[0]);  // as File > Open leaves it
        ASSERT_GT(page().itemCount, 3);
        startState = s->view.state;
        startMouse = s->view.mouse;
    }
    // The same start as fresh() on the running editor: the view as it started and the mission
    // loaded again on page 1. Starting a whole editor per row cost most of this file's time.
    void reload() {
        s->view.state = startState;
        s->view.mouse = startMouse;
        const auto mission = game.path() / "missions" / "valley_assault.mis";
        ASSERT_EQ(mis_Load(s->mission, *s->pages[0], mission.string()), 1);
        s->pages[0]->path = mission.string();
        mis_MarkPageUnchanged(s->mission, *s->pages[0]);
        sel_Clear(page());
    }
    void TearDown() override {
        if (table != nullptr) table->useRunner(nullptr);
    }
    MissionPage& page() { return s->view.current(); }
    // A mission is read on a thread of its own: until it and its models are on the page.
    void waitForOpen() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !table->opening(); }, 120000));
    }
    platform::FakePrompts& prompts() { return started->prompts; }
    void select(std::initializer_list<int> items) {
        sel_Clear(page());
        for (int i : items) sel_Add(page(), i);
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, mods);
        QCoreApplication::sendEvent(w, &e);
    }

    GameFolder game;
    std::unique_ptr<Started> started;
    MainWindow* w = nullptr;
    EditorSession* s = nullptr;
    CommandTable* table = nullptr;
    dlg::FakeDlgRunner runner;
    ViewState startState;
    MouseState startMouse;
};

// Each command of the table, sent as the menus and the tool column send it, and what it does to
// the page or the view.
TEST_F(CommandTableTest, EveryCommandChangesWhatItNames) {
    struct Row {
        Command command;
        std::function<void(CommandTableTest&)> before;
        std::function<void(CommandTableTest&)> check;
    };
    auto noop = [](CommandTableTest&) {};
    const std::vector<Row> rows = {
        {Command::Copy,
         [](auto& t) {
             t.select({1, 2});
         },
         [](auto& t) {
             ASSERT_EQ(t.s->clipboard->itemCount, 2);
             EXPECT_EQ(t.s->clipboard->items[1].x, 0);
         }},
        {Command::Cut, [](auto& t) { t.select({0}); },
         [](auto& t) { EXPECT_EQ(t.s->clipboard->itemCount, 1); }},
        {Command::Paste,
         [](auto& t) {
             t.select({0});
             t.w->command(Command::Copy);
         },
         [](auto& t) { EXPECT_EQ(t.s->view.mouse.toolMode, kToolPaste); }},
        {Command::Delete,
         [](auto& t) {
             t.select({0, 1});
         },
         [](auto& t) { EXPECT_EQ(t.page().selCount, 0); }},
        {Command::Move, [](auto& t) { t.select({2}); },
         [](auto& t) {
             EXPECT_EQ(t.s->view.mouse.toolMode, kToolMove);
             EXPECT_EQ(t.s->view.mouse.moveAnchorX, t.page().items[2].x);
         }},
        {Command::UnhideAll, [](auto& t) { t.page().items[1].hidden = 1; },
         [](auto& t) { EXPECT_EQ(t.page().items[1].hidden, 0); }},
        {Command::HideSelected, [](auto& t) { t.select({1}); },
         [](auto& t) {
             EXPECT_EQ(t.page().items[1].hidden, 1);
             EXPECT_EQ(t.page().selCount, 0);
         }},
        {Command::HideUnselected, [](auto& t) { t.select({1}); },
         [](auto& t) {
             EXPECT_EQ(t.page().items[0].hidden, 1);
             EXPECT_EQ(t.page().items[1].hidden, 0);
         }},
        {Command::UnselectAll, [](auto& t) { t.select({1}); },
         [](auto& t) { EXPECT_EQ(t.page().selCount, 0); }},
        {Command::MapColour, [](auto& t) { t.s->view.state.mapMode = 2; },
         [](auto& t) { EXPECT_EQ(t.s->view.state.mapMode, 0); }},
        {Command::MapDepth, noop, [](auto& t) { EXPECT_EQ(t.s->view.state.mapMode, 1); }},
        {Command::MapFirstOrder, noop, [](auto& t) { EXPECT_EQ(t.s->view.state.mapMode, 2); }},
        {Command::Snap, noop, [](auto& t) { EXPECT_EQ(t.s->view.state.snap, 1); }},
        {Command::GridView, noop, [](auto& t) { EXPECT_EQ(t.s->view.state.gridShown, 0); }},
        {Command::GridLarger, noop, [](auto& t) { EXPECT_EQ(t.s->view.state.gridSize, 0x40000); }},
        {Command::GridSmaller, noop, [](auto& t) { EXPECT_EQ(t.s->view.state.gridSize, 0x10000); }},
        {Command::InsertMode, noop, [](auto& t) { EXPECT_EQ(t.s->view.state.insertMode, 1); }},
        {Command::Page2, noop, [](auto& t) { EXPECT_EQ(t.s->view.state.currentPage, 1); }},
        {Command::ViewBySide, noop, [](auto& t) { EXPECT_EQ(t.s->view.state.viewBy, 1); }},
        {Command::ViewByLayer, noop, [](auto& t) { EXPECT_EQ(t.s->view.state.viewBy, 2); }},
        {Command::SuspendRedraw, noop,
         [](auto& t) { EXPECT_EQ(t.s->view.state.redrawSuspended, 1); }},
        {Command::ResumeRedraw, [](auto& t) { t.s->view.state.redrawSuspended = 1; },
         [](auto& t) { EXPECT_EQ(t.s->view.state.redrawSuspended, 0); }},
        {Command::AbsoluteHeight, noop,
         [](auto& t) { EXPECT_TRUE(t.s->view.state.showFlags & kShowAbsoluteHeight); }},
        {Command::SelectThisType,
         [](auto& t) {
             t.select({0});
             // One of its kind hidden: the view's filter keeps it out.
             for (int i = t.page().itemCount - 1; i > 0; --i)
                 if (t.page().items[i].type_id == t.page().items[0].type_id) {
                     t.page().items[i].hidden = 1;
                     break;
                 }
         },
         [](auto& t) {
             int shown = 0;
             for (int i = 0; i < t.page().itemCount; ++i) {
                 const MissionItem& it = t.page().items[i];
                 shown += it.type_id == t.page().items[0].type_id && !it.hidden;
             }
             EXPECT_GT(shown, 1);
             EXPECT_EQ(t.page().selCount, shown);
         }},
        {Command::BlinkGroupStats, [](auto& t) { t.page().items[0].blink_group_a = 3; },
         [](auto& t) {
             EXPECT_NE(t.table->log().text().find("Blink Group 3"), std::string::npos);
         }},
        {Command::Clear, [](auto& t) { t.prompts().push(Answer::Yes); },
         [](auto& t) {
             EXPECT_EQ(t.page().itemCount, 0);
             EXPECT_TRUE(t.page().path.empty());
         }},
        {Command::GetCenter,
         [](auto& t) {
             t.runner.scripts.push_back([](dlg::FakeDlgHost& h) {
                 h.type(2900, "10");
                 h.type(2901, "-3");
                 h.click(1);
             });
         },
         [](auto& t) {
             EXPECT_EQ(t.s->view.state.centerX, 2560);
             EXPECT_EQ(t.s->view.state.centerY, -768);
         }},
        {Command::Briefing,
         [](auto& t) {
             t.runner.scripts.push_back([](dlg::FakeDlgHost& h) {
                 h.type(1001, "Hold");
                 h.click(1);
             });
         },
         [](auto& t) { EXPECT_EQ(mission_Text(t.page().briefing), "Hold"); }},
        {Command::Wind,
         [](auto& t) {
             t.runner.scripts.push_back([](dlg::FakeDlgHost& h) {
                 h.type(1000, "1");
                 h.type(1003, "2");
                 h.click(1013);
                 h.click(1);
             });
         },
         [](auto& t) { EXPECT_EQ(t.page().windGusts.size(), 1u); }},
    };
    for (const Row& r : rows) {
        reload();
        SCOPED_TRACE(r.command);
        r.before(*this);
        w->command(r.command);
        r.check(*this);
    }
}

TEST_F(CommandTableTest, ShowTogglesFlipTheirBitAndCheckBox) {
    const struct {
        Command command;
        int bit, checkBox;
    } toggles[] = {{Command::ShowVehicles, 1, 1017},       {Command::ShowPeople, 3, 1018},
                   {Command::ShowObjects, 6, 1020},        {Command::ShowDecorations, 2, 1021},
                   {Command::ShowBuildings, 5, 1019},      {Command::ShowMarkers, 4, 1022},
                   {Command::ShowTeamBlue, 17, 1023},      {Command::ShowTeamRed, 18, 1024},
                   {Command::ShowTeamGreen, 16, 1025},     {Command::ShowTeamYellow, 19, 1046},
                   {Command::ShowTeamViolet, 20, 1047},    {Command::ShowFovCones, 7, 1041},
                   {Command::ShowAreaTriggers, 8, 1042},   {Command::ShowWater, 9, 1044},
                   {Command::ShowDetailTextures, 21, 1026}};
    for (const auto& t : toggles) {
        SCOPED_TRACE(t.command);
        const uint32_t before = s->view.state.showFlags;
        w->command(t.command);
        EXPECT_EQ(s->view.state.showFlags ^ before, 1u << t.bit);
        auto* box = qobject_cast<QAbstractButton*>(w->control(ToolCtrl(t.checkBox)));
        if (t.checkBox == 1026) {
            EXPECT_EQ(box, nullptr);  // never offered
            continue;
        }
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), bool(s->view.state.showFlags & (1u << t.bit)));
    }
}

TEST_F(CommandTableTest, ToolColumnButtonsSendTheirCommands) {
    const std::pair<int, Command> buttons[] = {
        {1001, Command::MapColour},      {1002, Command::MapDepth},
        {1003, Command::MapFirstOrder},  {1010, Command::UnselectAll},
        {1013, Command::GridSmaller},    {1014, Command::GridLarger},
        {1015, Command::Snap},           {1017, Command::ShowVehicles},
        {1018, Command::ShowPeople},     {1019, Command::ShowBuildings},
        {1020, Command::ShowObjects},    {1021, Command::ShowDecorations},
        {1022, Command::ShowMarkers},    {1023, Command::ShowTeamBlue},
        {1024, Command::ShowTeamRed},    {1025, Command::ShowTeamGreen},
        {1028, Command::AbsoluteHeight}, {1034, Command::Page1},
        {1035, Command::Page2},          {1040, Command::GridView},
        {1041, Command::ShowFovCones},   {1042, Command::ShowAreaTriggers},
        {1043, Command::VisibleLayers},  {1044, Command::ShowWater},
        {1046, Command::ShowTeamYellow}, {1047, Command::ShowTeamViolet}};
    QSignalSpy sent(w, &MainWindow::commandReceived);
    for (const auto& [button, command] : buttons) {
        auto* b = qobject_cast<QAbstractButton*>(w->control(ToolCtrl(button)));
        ASSERT_NE(b, nullptr) << button;
        sent.clear();
        b->click();
        ASSERT_FALSE(sent.isEmpty()) << button;
        EXPECT_EQ(sent.first().first().value<Command>(), command) << button;
    }
    // Buttons that are never created: their commands still work from the table.
    for (int never : {1004, 1026, 1027, 1036, 1037})
        EXPECT_EQ(w->control(ToolCtrl(never)), nullptr);
}

TEST_F(CommandTableTest, KeysDriveTheViewAndTheSelection) {
    select({0});
    const int32_t x0 = page().items[0].x, y0 = page().items[0].y;
    key(Qt::Key_Right, Qt::ControlModifier);
    key(Qt::Key_Up);
    EXPECT_EQ(page().items[0].x, x0 + 256);
    EXPECT_EQ(page().items[0].y, y0 + 1);
    s->view.state.zoom = 950.f;
    key(Qt::Key_PageUp);
    EXPECT_FLOAT_EQ(s->view.state.zoom, 1000.f);
    key(Qt::Key_3, Qt::KeypadModifier);
    EXPECT_FLOAT_EQ(s->view.state.zoom, 900.f);
    s->view.state.centerX = 0;
    key(Qt::Key_6, Qt::KeypadModifier);
    EXPECT_EQ(s->view.state.centerX, 13107);
    key(Qt::Key_F2);
    EXPECT_EQ(s->view.state.mapMode, 1);
    key(Qt::Key_Insert);
    EXPECT_EQ(s->view.state.insertMode, 1);
    key(Qt::Key_U);
    EXPECT_EQ(page().selCount, 0);
    select({0});
    const int count = page().itemCount;
    key(Qt::Key_Delete);
    EXPECT_EQ(page().itemCount, count - 1);
    key(Qt::Key_6);  // the 6 above the letters is no key of the map
    EXPECT_EQ(s->view.state.centerX, 13107);
}

// Closing the window and ending the desktop session ask the same questions; Cancel keeps
// everything open and unsaved. Every road of the session's end writes the backups first. The
// answers stand only once the session manager says the session is over: an end another program
// calls off leaves the next close asking again.
TEST_F(CommandTableTest, ClosingAndTheEndOfTheSessionAskFirst) {
    w->show();
    select({0});
    w->command(Command::Delete);  // a change to lose
    prompts().push(Answer::Cancel);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(prompts().texts().back(), "Do you wish to save Page 1?");

    const std::filesystem::path backup = mis_BackupPath(1);
    auto backedUp = [&] {
        const bool there = std::filesystem::exists(backup);
        std::filesystem::remove(backup);
        return there;
    };
    backedUp();
    FakeSessionEnd end;
    prompts().push(Answer::Cancel);
    table->commitData(end);
    EXPECT_EQ(end.cancelled, 1);
    EXPECT_TRUE(backedUp());

    // No leave to ask, or a save of the program's state: the backups, and no question.
    size_t asked = prompts().asked().size();
    end.interaction = false;
    table->commitData(end);
    table->saveState();
    EXPECT_EQ(prompts().asked().size(), asked);
    EXPECT_EQ(end.cancelled, 1);
    EXPECT_TRUE(backedUp());
    end.interaction = true;

    prompts().push(Answer::Yes);
    prompts().pushText((game.path() / "kept.mis").string());
    table->commitData(end);
    EXPECT_EQ(end.cancelled, 1);
    EXPECT_TRUE(std::filesystem::exists(game.path() / "kept.mis"));
    select({0});
    w->command(Command::Delete);  // changed again, the end called off
    prompts().push(Answer::Cancel);
    EXPECT_FALSE(w->close());

    // The session is over: the windows close without asking again.
    asked = prompts().asked().size();
    table->sessionDies();
    EXPECT_TRUE(backedUp());
    EXPECT_TRUE(w->close());
    EXPECT_EQ(prompts().asked().size(), asked);
}

TEST_F(CommandTableTest, FileCommandsOpenSaveAndExportThroughTheFileChoice) {
    const std::string saved = (game.path() / "copy.mis").string();
    prompts().pushText(saved);
    w->command(Command::Save);
    EXPECT_EQ(page().path, saved);
    EXPECT_NE(w->windowTitle().toStdString().find("copy.mis"), std::string::npos);

    const int count = page().itemCount;
    w->command(Command::Clear);  // just saved: nothing to ask
    EXPECT_EQ(page().itemCount, 0);
    prompts().pushText(saved);
    w->command(Command::Open);
    waitForOpen();
    EXPECT_EQ(page().itemCount, count);

    // The export puts the items in the game's order: that is no change of the user's.
    prompts().pushText((game.path() / "maps" / "copy").string());
    w->command(Command::ExportBinary);
    EXPECT_TRUE(std::filesystem::exists(game.path() / "maps" / "copy.bms"));
    EXPECT_FALSE(mis_PageChanged(s->mission, page()));
    EXPECT_EQ(prompts().pending(), 0u);
}

// Open, Clear and closing the window ask about a page only when it changed since it was opened
// or saved, and always then: Cancel keeps the page, No goes on, Yes saves it first.
TEST_F(CommandTableTest, APageIsAskedAboutOnlyWhenItChanged) {
    const std::string other = (game.path() / "missions" / "river_crossing.mis").string();
    const std::string kept = (game.path() / "kept.mis").string();
    struct Row {
        const char* name;
        Command command;
        bool changed;
        std::optional<Answer> answer;  // to "Do you wish to save Page 1?"
        bool goesOn;
    } rows[] = {
        {"Open, unchanged", Command::Open, false, {}, true},
        {"Open, changed, Cancel", Command::Open, true, Answer::Cancel, false},
        {"Open, changed, No", Command::Open, true, Answer::No, true},
        {"Open, changed, Yes", Command::Open, true, Answer::Yes, true},
        {"Clear, unchanged", Command::Clear, false, {}, true},
        {"Clear, changed, Cancel", Command::Clear, true, Answer::Cancel, false},
        {"Clear, changed, Yes", Command::Clear, true, Answer::Yes, true},
        {"Exit, unchanged", Command::Exit, false, {}, true},
        {"Exit, changed, Cancel", Command::Exit, true, Answer::Cancel, false},
        {"Exit, changed, No", Command::Exit, true, Answer::No, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reload();
        std::filesystem::remove(kept);
        w->show();
        if (r.changed) {
            select({0});
            w->command(Command::Delete);
        }
        const int items = page().itemCount;
        const std::string path = page().path;
        prompts() = platform::FakePrompts();
        if (r.answer) prompts().push(*r.answer);
        if (r.answer == Answer::Yes) prompts().pushText(kept);
        if (r.goesOn && r.command == Command::Open) prompts().pushText(other);
        w->command(r.command);
        if (r.command == Command::Open) waitForOpen();

        int asked = 0;
        for (const auto& a : prompts().asked()) {
            if (a.text != "Do you wish to save Page 1?") continue;
            ++asked;
            EXPECT_EQ(a.title, r.command == Command::Open    ? "Open"
                               : r.command == Command::Clear ? "Clear"
                                                             : "Exit");
        }
        EXPECT_EQ(asked, r.changed ? 1 : 0);
        EXPECT_EQ(prompts().pending(), 0u);
        if (!r.goesOn) {
            EXPECT_EQ(page().itemCount, items) << "the page stays as it was";
            EXPECT_EQ(page().path, path);
            EXPECT_TRUE(w->isVisible());
        } else if (r.command == Command::Open) {
            EXPECT_EQ(page().path, other);
        } else if (r.command == Command::Clear) {
            EXPECT_EQ(page().itemCount, 0);
        } else {
            EXPECT_FALSE(w->isVisible());
        }
        EXPECT_EQ(std::filesystem::exists(kept), r.answer == Answer::Yes);
    }
}

// Paint on the character map is asked about on every road that drops the page's terrain, also
// when the mission itself is unchanged: Yes writes the map first, No lets the paint go, Cancel
// keeps the page, its paint and the window as they were.
TEST_F(CommandTableTest, PaintOnTheCharacterMapIsAskedAboutBeforeItIsDropped) {
    const std::string other = (game.path() / "missions" / "river_crossing.mis").string();
    const std::filesystem::path pcx = game.path() / "valleych.pcx";
    auto slurp = [&] {
        std::ifstream in(pcx, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string original = slurp();
    ASSERT_FALSE(original.empty());
    const size_t cell = 1024 * 300 + 500;
    const struct Road {
        const char* name;
        std::function<void()> take;
    } roads[] = {
        {"Open", [&] { w->command(Command::Open); }},
        {"Clear", [&] { w->command(Command::Clear); }},
        {"Exit", [&] { w->command(Command::Exit); }},
        {"close box", [&] { w->close(); }},
    };
    for (const Road& road : roads) {
        for (const Answer answer : {Answer::Yes, Answer::No, Answer::Cancel}) {
            SCOPED_TRACE(std::string(road.name) + ", answered " +
                         std::to_string(static_cast<int>(answer)));
            std::ofstream(pcx, std::ios::binary) << original;
            reload();
            w->show();
            ASSERT_NE(page().terrainLayers, nullptr);
            const uint8_t painted = uint8_t(page().terrainLayers->charMap[cell] + 1);
            page().terrainLayers->charMap[cell] = painted;  // as a click of the paint tool does
            page().terrainLayers->charMapModified = 1;
            const std::string path = page().path;
            const int items = page().itemCount;

            prompts() = platform::FakePrompts();
            prompts().push(answer);
            const bool goesOn = answer != Answer::Cancel;
            if (goesOn && std::string(road.name) == "Open") prompts().pushText(other);
            road.take();
            waitForOpen();

            int asked = 0;
            for (const auto& a : prompts().asked()) {
                if (a.text != "Do you wish to save changes to the character map?") continue;
                ++asked;
                EXPECT_EQ(a.buttons, platform::Buttons::YesNoCancel);
            }
            EXPECT_EQ(asked, 1) << ::testing::PrintToString(prompts().texts());
            EXPECT_EQ(prompts().pending(), 0u);
            if (answer == Answer::Yes) {
                const std::string bytes = slurp();
                Image8 saved;
                ASSERT_EQ(pcx_Read8(saved,
                                    std::span(reinterpret_cast<const uint8_t*>(bytes.data()),
                                              bytes.size()),
                                    "valleych.pcx"),
                          ImageResult::Read);
                EXPECT_EQ(saved.pixels[cell], painted);
            } else {
                EXPECT_TRUE(slurp() == original) << "the map on disk is left alone";
            }
            if (!goesOn) {
                EXPECT_EQ(page().path, path);
                EXPECT_EQ(page().itemCount, items);
                EXPECT_EQ(page().terrainLayers->charMap[cell], painted);
                EXPECT_EQ(page().terrainLayers->charMapModified, 1);
                EXPECT_TRUE(w->isVisible());
            } else if (std::string(road.name) == "Open") {
                EXPECT_EQ(page().path, other);
            } else if (std::string(road.name) == "Clear") {
                EXPECT_EQ(page().itemCount, 0);
                EXPECT_EQ(page().terrainLayers->charMapModified, 0);
            } else {
                EXPECT_FALSE(w->isVisible());
            }
        }
    }
}

// The strip shows the tiles of the terrain the page has now: opened on an empty page, it is
// drawn again when File > Open brings a terrain, and shows its tiles.
TEST_F(CommandTableTest, TheCharacterStripFollowsTheTerrainAMissionBrings) {
    const std::string mission = page().path;
    mission_Clear(s->mission, page());
    w->show();
    w->command(Command::CharacterMapEdit);
    StripWindow* strip = w->stripWindow();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip));
    QCoreApplication::processEvents();
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } count;
    strip->installEventFilter(&count);
    const auto tilePixel = [&] { return strip->grab().toImage().pixel(32, 32) & 0xFFFFFF; };
    EXPECT_EQ(tilePixel(), 0u) << "no terrain, no tiles";
    count.paints = 0;

    prompts().pushText(mission);
    w->command(Command::Open);
    waitForOpen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return count.paints > 0; }, 10000));
    EXPECT_NE(tilePixel(), 0u);
    w->command(Command::CharacterMapEdit);
}

// The lists that come from the game's own "qarnwpn.bin", as the window's dialogs offer them.
TEST_F(CommandTableTest, DialogsOfferTheGamesNamesFromItsWeaponTable) {
    auto texts = [](const dlg::FakeDlgHost& h, int id) {
        std::vector<std::string> out;
        for (int i = 0; i < h.count(id); ++i) out.push_back(h.itemText(id, i));
        return out;
    };
    std::vector<std::string> win, lose, people, waypoints;
    runner.scripts.push_back([&](dlg::FakeDlgHost& h) {
        win = texts(h, 1174);
        lose = texts(h, 1178);
        h.click(2);
    });
    w->command(Command::GeneralInfo);
    EXPECT_EQ(win, (std::vector<std::string>{"None", "Destroy all enemies", "Capture the flag",
                                             "Reach the extraction point", "Protect the convoy"}));
    ASSERT_EQ(lose.size(), 4u);
    EXPECT_EQ(lose[1], "All players killed");

    int person = -1;
    for (int i = 0; i < page().itemCount && person < 0; ++i)
        if (page().items[i].type == kItemPerson) person = i;
    ASSERT_GE(person, 0);
    select({person});
    runner.scripts.push_back([&](dlg::FakeDlgHost& h) {
        people = texts(h, 4043);     // the person's name
        waypoints = texts(h, 4032);  // the waypoint name
        h.click(2);
    });
    w->command(Command::ItemAttributes);
    EXPECT_EQ(people,
              (std::vector<std::string>{"Anders", "Brook", "Castell", "Dunmore", "Ellery"}));
    EXPECT_EQ(waypoints, (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta"}));
}

// Numeric Move/Copy, the wav lists (which "Play WavList" actions name) and the wind, opened
// from their menu entries as a map maker reaches them.
TEST_F(CommandTableTest, NumericMoveWavListsAndWindOpenFromTheMenus) {
    select({0});
    const struct {
        Command command;
        const char* dialog;
    } rows[] = {{Command::NumericMoveCopy, "NUMERICMC"},
                {Command::WavLists, "WAVLISTS"},
                {Command::Wind, "WIND"}};
    for (const auto& r : rows) {
        runner.log.clear();
        runner.scripts.push_back([](dlg::FakeDlgHost&) {});  // left open: the close box
        QAction* entry = w->menuAction(r.command);
        ASSERT_NE(entry, nullptr) << r.dialog;
        entry->trigger();
        ASSERT_FALSE(runner.log.empty()) << r.dialog;
        EXPECT_EQ(runner.log.front(), std::string("open ") + r.dialog);
    }
    // A wav list named there is what the page keeps.
    runner.scripts.push_back([](dlg::FakeDlgHost& h) {
        h.type(4705, "radio.wav");  // the file name of list 1, shown first
        h.click(1);
    });
    w->menuAction(Command::WavLists)->trigger();
    EXPECT_STREQ(page().wavs[1].file_name, "radio.wav");
}

// Every dialog as a Qt window on the two smallest screens a map maker is likely to have: 1366 x
// 768 at 100 % and 1920 x 1080 at 150 % (1280 x 720 device-independent pixels), each less a
// 40-pixel task bar. With its window frame it fits, and OK and Cancel lie inside it.
class ScreenSizeRunner final : public dlg::DlgRunner {
public:
    struct Screen {
        const char* name;
        QRect available;
    };
    static constexpr int kFrameWidth = 16, kFrameHeight = 48;
    int runModal(dlg::DlgController& controller) override {
        dlg::QtDlgDialog dialog(controller, nullptr);
        const std::string name = dialog.objectName().toStdString();
        opened.push_back(name);
        // A label's "&" is the key of the control after it; Qt shows it unless it has one.
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            const QString text = label->text();
            const int amp = text.indexOf('&');
            if (amp >= 0 && amp + 1 < text.size() && text[amp + 1] != '&' &&
                label->buddy() == nullptr)
                strayAmpersands.push_back(name + ": " + text.toStdString());
        }
        for (const Screen& screen : {Screen{"1366x768 at 100 %", {0, 0, 1366, 728}},
                                     Screen{"1920x1080 at 150 %", {0, 0, 1280, 693}}}) {
            SCOPED_TRACE(name + " on " + screen.name);
            dialog.fitInto(screen.available);
            dialog.layout()->setGeometry(dialog.rect());  // as the window system's resize does
            EXPECT_LE(dialog.width() + kFrameWidth, screen.available.width());
            EXPECT_LE(dialog.height() + kFrameHeight, screen.available.height());
            for (int id : {1, 2}) {
                QWidget* button = dialog.control(dlg::CtrlId(id));
                if (button == nullptr || button->isHidden()) continue;
                const QRect at(button->mapTo(&dialog, QPoint(0, 0)), button->size());
                EXPECT_TRUE(dialog.rect().contains(at)) << "button " << id;
            }
        }
        return 0;
    }
    std::unique_ptr<dlg::DlgWindow> openModeless(dlg::DlgController& c) override {
        return qt.openModeless(c);  // the status window
    }
    std::vector<std::string> opened;
    std::vector<std::string> strayAmpersands;
    dlg::QtDlgRunner qt;
};

// Every dialog fits a small screen, and its labels read as written ("Description:", not
// "&Description:").
TEST_F(CommandTableTest, EveryDialogFitsTheSmallScreensWithPlainLabels) {
    ScreenSizeRunner sizing;
    table->useRunner(&sizing);
    select({0});
    using C = Command;
    for (Command command : {C::GeneralInfo, C::ItemAttributes, C::Events, C::NumericMoveCopy,
                            C::Waypoints, C::AreaTriggers, C::Groups, C::WavLists, C::VisibleLayers,
                            C::LayerNames, C::WaypointNames, C::Wind, C::About, C::Briefing,
                            C::GroupRotate, C::SelectBlinkGroup, C::GetCenter, C::IntegrityCheck})
        w->command(command);
    w->insertDialog();
    EventRow row{};
    dlg::ui_EditEventTrigger(table->dialogEnv(), page(), row);
    dlg::ui_EditEventAction(table->dialogEnv(), page(), row);
    table->useRunner(&runner);
    EXPECT_EQ(sizing.strayAmpersands, std::vector<std::string>{});
    EXPECT_EQ(sizing.opened.size(), 21u);
    for (const char* name : {"GENERALINFO", "ITEMATTRIBUTES", "EDITEVENTS", "INSERTITEM",
                             "EVENTTRIGGERS", "EVENTACTIONS", "WAVLISTS", "WIND"})
        EXPECT_NE(std::find(sizing.opened.begin(), sizing.opened.end(), name), sizing.opened.end())
            << name;
}

// A combo is as wide as its longest entry, also after the trigger or action type changed its
// other lists while the dialog was open ("All Destroyed", not "All Destroyec").
class ComboWidthRunner final : public dlg::DlgRunner {
public:
    int runModal(dlg::DlgController& controller) override {
        dlg::QtDlgDialog dialog(controller, nullptr);
        dialog.show();
        const dlg::CtrlId kind = dialog.objectName() == "EVENTTRIGGERS"
                                     ? dlg::CtrlId(dlg::EventTriggerCtrl::Kind)
                                     : dlg::CtrlId(dlg::EventActionCtrl::Type);
        auto* types = qobject_cast<QComboBox*>(dialog.control(kind));
        for (int pos = 1; pos < types->count(); ++pos) {
            QTest::keyClick(types, Qt::Key_Down);  // the next type, as the user chooses it
            QCoreApplication::processEvents();
            for (QComboBox* combo : dialog.findChildren<QComboBox*>()) {
                if (!combo->isVisible() || combo->count() == 0) continue;
                int longest = 0;
                for (int i = 0; i < combo->count(); ++i)
                    longest = std::max(longest,
                                       combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
                QStyleOptionComboBox option;
                option.initFrom(combo);
                const int needed = combo->style()
                                       ->sizeFromContents(QStyle::CT_ComboBox, &option,
                                                          QSize(longest, combo->height()), combo)
                                       .width();
                EXPECT_GE(combo->width() + 2, needed)  // text measures round apart
                    << dialog.objectName().toStdString() << " type " << pos << ", combo "
                    << combo->objectName().toStdString();
            }
        }
        ++opened;
        return 0;
    }
    std::unique_ptr<dlg::DlgWindow> openModeless(dlg::DlgController& c) override {
        return qt.openModeless(c);
    }
    int opened = 0;
    dlg::QtDlgRunner qt;
};

TEST_F(CommandTableTest, EventComboBoxesShowTheirLongestEntry) {
    ComboWidthRunner widths;
    table->useRunner(&widths);
    EventRow row{};
    dlg::ui_EditEventTrigger(table->dialogEnv(), page(), row);
    dlg::ui_EditEventAction(table->dialogEnv(), page(), row);
    table->useRunner(&runner);
    EXPECT_EQ(widths.opened, 2);
}

// The centre's position is drawn whole, however far from the origin it lies.
TEST_F(CommandTableTest, TheCentreInformationShowsLongPositionsWhole) {
    w->resize(1000, 700);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    s->view.state.centerX = INT32_MIN;
    s->view.state.centerY = INT32_MIN;
    CenterInfoWindow* info = w->centerInfoWindow();
    ASSERT_NE(info, nullptr);
    ASSERT_GT(info->width(), 0);
    EXPECT_LE(QFontMetrics(info->shownFont()).horizontalAdvance(info->text()), info->width() - 10)
        << info->text().toStdString();
}

// Opening a mission shows the status window from the moment the file is chosen, also when
// every model it uses is known already and no model has to be read.
TEST_F(CommandTableTest, OpeningAMissionShowsTheStatusWindowAtOnce) {
    const std::string mission = (game.path() / "missions" / "valley_assault.mis").string();
    for (int time = 0; time < 2; ++time) {
        runner.log.clear();
        prompts().pushText(mission);
        w->command(Command::Open);
        EXPECT_EQ(runner.log.front(), "open STATUSDIALOG");
        waitForOpen();
        ASSERT_EQ(page().path, mission);
        ASSERT_GE(runner.log.size(), 2u) << "opening " << time + 1;
        EXPECT_EQ(runner.log.front(), "open STATUSDIALOG");
        EXPECT_EQ(runner.log.back(), "close STATUSDIALOG");
    }
}

// A number past its field in a mission opened with File > Open is said as the editor says the
// file's other problems, and read as 0, never as the other number its low bits make.
TEST_F(CommandTableTest, OpenSaysANumberPastItsFieldAndReadsItAsZero) {
    const std::filesystem::path far = game.path() / "missions" / "far.mis";
    std::ofstream(far, std::ios::binary)
        << "begin general_information\r\n  num_items 1\r\nend general_information\r\n"
           "begin item 0\r\n  type_id 100\r\n  position 4295044096 512 0\r\nend item\r\n";
    const size_t asked = prompts().asked().size();
    prompts().pushText(far.string());
    w->command(Command::Open);
    waitForOpen();
    EXPECT_EQ(page().path, far.string());
    ASSERT_EQ(page().itemCount, 1);
    EXPECT_EQ(page().items[0].x, 0);
    EXPECT_EQ(page().items[0].y, 512);
    const auto& all = prompts().asked();
    EXPECT_TRUE(std::any_of(all.begin() + std::ptrdiff_t(asked), all.end(), [](const auto& a) {
        return a.text.find(
                   "Line 6: position 4295044096 does not fit its field (32 bits: "
                   "-2147483648 to 4294967295); it is read as 0.") != std::string::npos;
    }));
}

// The file and its terrain are read on a thread of their own: the window's event loop goes on
// (it paints, its timers fire) and takes no input meanwhile, so nothing edits the page being
// replaced. Closing the window then asks as ever and leaves the page as it was.
TEST_F(CommandTableTest, TheWindowGoesOnWhileAMissionIsRead) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const std::string first = page().path;
    const std::string mission = (game.path() / "missions" / "river_crossing.mis").string();
    int ticks = 0, keysTaken = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!table->opening() || page().path != first) return;  // only while the file is read
        ++ticks;
        const int insertMode = s->view.state.insertMode;
        QTest::keyClick(w, Qt::Key_Insert);
        keysTaken += s->view.state.insertMode != insertMode;
    });
    timer.start(0);
    prompts().pushText(mission);
    w->command(Command::Open);
    ASSERT_TRUE(table->opening());
    EXPECT_EQ(page().path, first) << "the page changes only once the whole file was read";
    waitForOpen();
    timer.stop();
    EXPECT_EQ(page().path, mission);
    EXPECT_GE(ticks, 2) << "the event loop stood still while the mission was read";
    EXPECT_EQ(keysTaken, 0);
    EXPECT_FALSE(w->busy());

    // A file that ends early: the reading's own note, then the window's, and the page stays.
    const std::filesystem::path cut = game.path() / "missions" / "cut.mis";
    std::filesystem::copy_file(mission, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    const size_t asked = prompts().asked().size();
    prompts().pushText(cut.string());
    w->command(Command::Open);
    waitForOpen();
    EXPECT_EQ(page().path, mission);
    EXPECT_FALSE(w->busy());
    ASSERT_GE(prompts().asked().size(), asked + 2);
    EXPECT_NE(prompts().asked().back().text.find("could not be read to its end"), std::string::npos)
        << prompts().asked().back().text;

    prompts().pushText(first);
    w->command(Command::Open);
    ASSERT_TRUE(table->opening());
    prompts().push(Answer::No);  // "Do you wish to save Page 1?"
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->busy());
    waitForOpen();
    EXPECT_EQ(page().path, mission) << "a mission read for a closed window is dropped";
}

}  // namespace
}  // namespace qarnedit
