// The main window's geometry, switches and strip picture, checked without any window.
#include <gtest/gtest.h>

#include <map>

#include "qarnedit/mission/Mission.h"
#include "qarnedit/ui/CommandTable.h"
#include "qarnedit/ui/Layout.h"
#include "qarnedit/ui/MenuTables.h"
#include "qarnedit/ui/Strip.h"
#include "qarnedit/view/MouseTools.h"

namespace qarnedit {
namespace {

// Checks the main window's layout, switch parsing, menu forwarding, log statistics and terrain
// strip as plain functions, with no window created. Each test feeds fixed font metrics, window
// sizes, arguments or tile data to one helper and compares the result with numbers worked out by
// hand. Table-driven tests loop over rows inside SCOPED_TRACE or a streamed label, so a failure
// names the row. The strip tests share a fixture whose tiles encode their own index, so each pixel
// shows which tile was drawn there.
TEST(EditorToolColumn, PlacesControlsInFontUnits) {
    const CharMetrics m{7, 14};  // t = 7, b = 24, g = 35, s = 91
    std::map<int, UiRect> at;    // by the original numbers
    // Keyed by control id, a repeated id would keep only its last place, and the count of 29 below
    // would then fail.
    for (const ToolControl& t : ui_ToolColumn(m)) at[int(t.id)] = t.place;
    struct Row {
        int id;
        UiRect place;
    };
    for (const Row& row : {
             Row{1001, {7, 7, 28, 24}},
             Row{1035, {154, 7, 28, 24}},
             Row{1010, {588, 7, 140, 24}},
             Row{1011, {7, 35, 175, 56}},
             Row{1040, {14, 35 + 14 + 3, 98, 14}},
             Row{1012, {119, 35 + 7 + 28, 56, 14}},
             Row{1016, {7, 91, 175, 7 + 17 * 14}},
             Row{1017, {14, 91 + 14, 119, 14}},
             Row{1028, {14, 91 + 15 * 14, 119, 14}},
         })
        EXPECT_EQ(at.at(row.id), row.place) << "control " << row.id;
    EXPECT_EQ(at.size(), 29u);
    // These ids must not be placed in the column at all.
    for (int never : {1004, 1026, 1027, 1036, 1037}) EXPECT_EQ(at.count(never), 0u) << never;
}

TEST(EditorToolColumn, ChildWindowsCountTheirRightAndBottomEdges) {
    // With metrics {8, 16} in a 1000 by 700 window, the page runs from x 216 to 992 inclusive,
    // giving 1000 - 8 - 216 + 1 = 777.
    const ChildPlaces p = ui_ChildPlaces({8, 16}, 1000, 700);
    EXPECT_EQ(p.page, (UiRect{216, 48, 1000 - 8 - 216 + 1, 700 - 8 - 48 + 1}));
    EXPECT_EQ(p.itemInfo, (UiRect{8, 384, 26 * 8 - 8 + 1, 700 - 8 - 384 + 1}));
    EXPECT_EQ(p.centerInfo, (UiRect{216, 8, 480 - 216 + 1, 34 - 8 + 1}));
    // A window too small for the column gives empty places, never negative sizes.
    const ChildPlaces tiny = ui_ChildPlaces({8, 16}, 100, 100);
    // For a 100-wide window, 100 - 8 - 216 + 1 would be negative, so the width is held at 0.
    EXPECT_EQ(tiny.page.width, 0);
    EXPECT_EQ(tiny.itemInfo.height, 0);
}

TEST(EditorToolColumn, RenderBitmapIsWiderByOneToSixteen) {
    // Each expected width is the smallest multiple of 16 strictly above the window width: 1001
    // gives 1008, but 1008 gives 1024 and 16 gives 32.
    for (auto [window, bitmap] : {std::pair{1001, 1008}, {1008, 1024}, {1, 16}, {16, 32}})
        EXPECT_EQ(ui_RenderBitmapWidth(window), bitmap) << window;
}

TEST(EditorToolColumn, EveryOfferedControlButTheFramesSendsACommand) {
    for (const ToolControl& t : ui_ToolColumn({8, 16})) {
        // Group boxes and statics only frame or label, so they must map to Command::None and
        // everything else must not.
        const bool focusOnly = t.kind == ToolKind::GroupBox || t.kind == ToolKind::Static;
        EXPECT_EQ(ui_ToolCommand(t.id) == Command::None, focusOnly) << int(t.id);
    }
    EXPECT_EQ(ui_ToolCommand(ToolCtrl(1044)), Command::ShowWater);
    EXPECT_EQ(ui_ToolCommand(ToolCtrl(1035)), Command::Page2);
}

TEST(EditorCommandLine, SwitchesAreCaseBlindSubstringsOfTheArguments) {
    struct Row {
        std::vector<std::string> args;
        bool showAll, heights16;
    };
    // Each argument is searched on its own, so "/160" contains "/16", while "/SHOW" and "ALL"
    // never form "/showall".
    for (const Row& row : {
             Row{{}, false, false},
             Row{{"/showall", "/16"}, true, true},
             Row{{"/ShowAll"}, true, false},
             Row{{"/160"}, false, true},
             Row{{"x/SHOWALLy"}, true, false},
             Row{{"0"}, false, false},  // what the launcher passes
             Row{{"/SHOW", "ALL"}, false, false},
         }) {
        const Switches s = app_ParseCommandLine(row.args);
        std::string name;
        // Joins the arguments only to label a failing row.
        for (const auto& a : row.args) name += a + " ";
        EXPECT_EQ(s.showAll, row.showAll) << name;
        EXPECT_EQ(s.heights16, row.heights16) << name;
    }
}

TEST(EditorMenus, PopupsOfferOnlyWhatThePageWindowPassesOn) {
    for (const auto* menu : {&ui_MapMenu(), &ui_ItemMenu()})
        for (const MenuEntry& e : *menu) {
            if (e.separator()) continue;
            EXPECT_TRUE(ui_IsForwardedPopupCommand(e.command)) << e.command;
        }
    for (Command dropped :
         {Command::MapColour, Command::Open, Command::CharacterMapEdit, Command::SaveCharacterMap})
        EXPECT_FALSE(ui_IsForwardedPopupCommand(dropped));
}

TEST(EditorMenus, BlinkGroupStatisticsGoToTheLog) {
    // Records each logged line and counts show calls, so the test can check both what was written
    // and that the log opened once.
    struct Log : MessageLog {
        void addLine(std::string_view line) override { lines.emplace_back(line); }
        void show() override { ++shown; }
        std::vector<std::string> lines;
        int shown = 0;
    } log;
    std::unique_ptr<MissionPage> page = mission_NewPage(false);
    page->itemCount = 2;
    page->items[0].blink_group_a = 3;
    page->items[0].blink_group_b = 126;
    page->items[1].blink_group_a = 3;
    page->items[1].blink_group_b = 127;  // past the last group
    ui_BlinkGroupStats(log, *page);
    // Group 3 is counted from both items' a fields, 126 once from a b field, and 127 is dropped as
    // past the last group.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Blink Group 3:  2", "Blink Group 126:  1"}));
    EXPECT_EQ(log.shown, 1);
}

class EditorStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every pixel of tile k carries k in its colour and 255 - k in its alpha byte.
        for (uint32_t k = 0; k < 256; ++k)
            std::fill_n(layers.rawDetail.begin() + k * 4096, 4096, ((255 - k) << 24) | k);
    }
    // Reads the composed picture row by row, kStripWidth pixels per row.
    uint32_t at(int x, int y) const { return picture[size_t(y) * kStripWidth + x]; }

    TerrainLayers layers;
    std::vector<uint32_t> picture;
};

TEST_F(EditorStripTest, ShowsTwelveColumnsFromTheScrollPosition) {
    // Scroll 52 puts tile 52 * 4 = 208 at column 0, row 0; column 11, row 3 is (52 + 11) * 4 + 3 =
    // 255; column 3, row 2 is 55 * 4 + 2 = 222.
    strip_Compose(&layers, 52, false, 200, picture);
    EXPECT_EQ(at(10, 10) & 0xFF, 208u);            // column 0, row 0
    EXPECT_EQ(at(767 - 5, 255 - 5) & 0xFF, 255u);  // column 11, row 3
    EXPECT_EQ(at(64 * 3 + 5, 64 * 2 + 5) & 0xFF, 222u);
    // Tile 200 is not shown, so nothing is framed.
    for (size_t i = 0; i < picture.size(); ++i) ASSERT_NE(picture[i], kStripFrameColor) << i;
}

TEST_F(EditorStripTest, GridFrameAndAlphaView) {
    // With the alpha view on, tile 0's alpha byte of 255 turns into white grey.
    strip_Compose(&layers, 0, true, 5, picture);
    EXPECT_EQ(at(10, 10), 0xFFFFFFu);  // tile 0 as grey from alpha 255
    // Grid lines lie on the 64-pixel tile borders, here x = 64 and y = 192.
    EXPECT_EQ(at(64, 30), kStripGridColor);
    EXPECT_EQ(at(30, 192), kStripGridColor);
    // Tile 5: column 1, row 1.
    EXPECT_EQ(at(64 + 20, 64), kStripFrameColor);  // over the grid line
    // The frame covers tile 5's right edge at x 127 and its bottom edge at y 127.
    EXPECT_EQ(at(64 + 63, 64 + 20), kStripFrameColor);
    EXPECT_EQ(at(64 + 20, 64 + 63), kStripFrameColor);
    // 256 tiles at four per column make 64 columns, of which 12 are shown, so scroll 99 is held at
    // 52 and tile 208 is back at the top left.
    strip_Compose(&layers, 99, false, 0, picture);  // held to the last position
    EXPECT_EQ(at(10, 10) & 0xFF, 208u);
}

TEST(EditorStrip, ClickChoosesTheTileUnderThePointer) {
    EXPECT_EQ(strip_TileAt(0, 0, 0), 0);
    // Pixel x 130 is column 2 past scroll 3 and y 200 is row 3, so the tile is 5 * 4 + 3 = 23.
    EXPECT_EQ(strip_TileAt(3, 130, 200), (3 + 2) * 4 + 3);
}

}  // namespace
}  // namespace qarnedit
