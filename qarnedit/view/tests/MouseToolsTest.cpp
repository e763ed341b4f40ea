// The mouse tools driven as the page window drives them, with a host that records what the
// window was asked to do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarnedit/mission/tests/MissionFixture.h"
#include "qarnedit/view/MouseTools.h"

namespace qarnedit::testing {
namespace {

struct RecordingHost : PageHost {
    void captureMouse() override { calls += "capture;"; }
    // While a test leaves movesQueued true, the tool treats the move it is handling as one of a
    // burst and skips its redraw; see the zoom drag test.
    void releaseMouse() override { calls += "release;"; }
    void redraw() override { calls += "redraw;"; }
    void blit() override { calls += "blit;"; }
    void invalidate() override { calls += "invalidate;"; }
    void refreshCenterInfo() override { calls += "centre;"; }
    void drawRubberBand(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
        calls += "band " + std::to_string(x1) + "," + std::to_string(y1) + "," +
                 std::to_string(x2) + "," + std::to_string(y2) + ";";
    }
    void showItemMenu(int32_t, int32_t) override { calls += "itemmenu;"; }
    void showMapMenu(int32_t, int32_t) override { calls += "mapmenu;"; }
    bool moreMovesQueued() override { return movesQueued; }
    InsertChoice askInsertItem() override { return choice; }
    // Gives nextRandom modulo the bound, so a test picks the random outcome; with nextRandom 1
    // every bound above 1 gives 1.
    int32_t random(int32_t bound) override { return nextRandom % bound; }

    std::string calls;
    bool movesQueued = false;
    InsertChoice choice;
    int32_t nextRandom = 0;
};

// 400 by 300 pixels puts the centre pixel at (200, 150); kMetre matches the 256 map units to the
// metre of the grid sizes.
constexpr int kW = 400, kH = 300;
constexpr int32_t kMetre = 256;

class MouseToolsTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        second = mission_NewPage(true);
        clip = mission_NewPage(false);
        mission_Clear(*mctx, *second);
        mission_Clear(*mctx, *clip);
        pixels.assign(size_t(kW) * kH, 0);
        // The pitch is the row width in bytes at four bytes a pixel, so render_SetTarget accepts
        // the buffer and returns 1.
        RenderDescription d{kW, kH, kW * 4, pixels.data(), nullptr, 32};
        ASSERT_EQ(render_SetTarget(view.renderer, d), 1);
        view.mission = mctx.get();
        view.renderer.state = &view.state;
        view.renderer.mission = mctx.get();
        view.pages[0] = page.get();
        view.pages[1] = second.get();
        view.clipboard = clip.get();
        view.state.zoom = 1.0f / 256.0f;  // one pixel is one metre; centre pixel (200, 150)
        view.state.snap = 0;
        // Runs after the zoom and state pointer are set so the transform is built from them; with
        // zoom 1/256 a pixel step is 256 units, so pixel (px, py) is world ((px - 200) m, (150 -
        // py) m).
        view_SetTransform(view.renderer);
    }
    // The extra pages go before the base fixture tears down the mission they were cleared against.
    void TearDown() override {
        second.reset();
        clip.reset();
        MissionTest::TearDown();
    }
    void mouse(MouseEvent e, int32_t px, int32_t py, MouseKeys keys = {}) {
        page_MouseProc(view, host, e, keys, px, py);
    }
    // An item at a pixel of the view.
    int itemAt(int32_t px, int32_t py) { return add(7, (px - 200) * kMetre, (150 - py) * kMetre); }
    // The selected indices in the order the page stores them, so tests also check selection order.
    std::vector<int> selection() const {
        return std::vector<int>(page->selection, page->selection + page->selCount);
    }

    std::unique_ptr<MissionPage> second, clip;
    std::vector<uint32_t> pixels;
    EditorView view;
    RecordingHost host;
};

TEST(Snap, RoundsHalvesAwayFromZero) {
    ViewState s;
    s.snap = 1;
    s.gridSize = 512;
    struct Row {
        int32_t in, out;
    };
    // Grid 512: 255 and -255 are under half a cell and go to 0, -256 and 256 are exact halves and
    // go away from zero, 767 stays at 512 and 768 reaches 1024, and INT32_MAX stays INT32_MAX.
    for (Row row : {Row{-256, -512},
                    {256, 512},
                    {255, 0},
                    {-255, 0},
                    {767, 512},
                    {768, 1024},
                    {INT32_MAX, INT32_MAX}}) {
        int32_t x = row.in, y = row.in, z = 7;
        view_SnapToGrid(s, x, y, z);
        EXPECT_EQ(x, row.out) << row.in;
        EXPECT_EQ(y, row.out) << row.in;
        // Snapping moves only x and y; z keeps its 7.
        EXPECT_EQ(z, 7);
    }
    // With snap off the position is left as given.
    s.snap = 0;
    int32_t x = 300, y = -300, z = 0;
    view_SnapToGrid(s, x, y, z);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, -300);
}

TEST(Strip, TilesByColumnAndRow) {
    EXPECT_EQ(strip_TileAt(0, 0, 0), 0);
    EXPECT_EQ(strip_TileAt(0, 0, 255), 3);
    EXPECT_EQ(strip_TileAt(0, 64, 0), 4);
    EXPECT_EQ(strip_TileAt(52, 0, 0), 208);
    EXPECT_EQ(strip_TileAt(52, 767, 255), 255);
}

// a and b sit 10 m either side of the centre pixel; a click there is equally near both and picks
// a, the earlier item.
TEST_F(MouseToolsTest, ClickTogglesTheNearestItemFirstInPageOrderOnTies) {
    int a = itemAt(190, 150), b = itemAt(210, 150), far = itemAt(399, 299);
    mouse(MouseEvent::LeftDown, 200, 150);  // as near to a as to b
    EXPECT_EQ(selection(), std::vector<int>{a});
    // A second click on the same spot toggles a off again.
    mouse(MouseEvent::LeftDown, 200, 150);
    EXPECT_TRUE(selection().empty());
    // One pixel from b, so b is the nearest; a double click selects like a single one.
    mouse(MouseEvent::LeftDouble, 209, 151);
    EXPECT_EQ(selection(), std::vector<int>{b});
    // 256 pixels or more from every item: nothing.
    page->items[far].hidden = 1;
    sel_Clear(*page);
    // far is hidden and a and b now sit 300 m east, out of reach of a click at the top-left
    // corner, so nothing is chosen.
    page->items[a].x = page->items[b].x = 300 * kMetre;
    mouse(MouseEvent::LeftDown, 0, 0);
    EXPECT_TRUE(selection().empty());
}

TEST_F(MouseToolsTest, BandSelectsTheSameItemsInEitherDirectionAndCtrlUnselects) {
    int in1 = itemAt(50, 50), in2 = itemAt(100, 80), out = itemAt(120, 50);
    // The first key flag starts a select band; the host sees capture, then one band call at the
    // press, one per move and one at release.
    mouse(MouseEvent::LeftDown, 40, 40, {true, false});
    EXPECT_EQ(view.mouse.toolMode, kToolSelectBand);
    mouse(MouseEvent::Move, 110, 90);
    mouse(MouseEvent::LeftUp, 110, 90);
    EXPECT_EQ(selection(), (std::vector<int>{in1, in2}));
    EXPECT_EQ(view.mouse.toolMode, kToolNone);
    EXPECT_NE(host.calls.find("capture;band 40,40,40,40;band 40,40,110,90;band 40,40,110,90;"),
              std::string::npos)
        << host.calls;

    sel_Clear(*page);
    // Dragged from the opposite corner the rectangle covers the same items.
    mouse(MouseEvent::LeftDown, 110, 90, {true, false});
    mouse(MouseEvent::Move, 40, 40);
    mouse(MouseEvent::LeftUp, 40, 40);
    EXPECT_EQ(selection(), (std::vector<int>{in1, in2}));

    sel_Add(*page, out);
    // The second key flag starts an unselect band; the 40 to 60 rectangle holds only in1, so in2
    // and the separately added out stay selected.
    mouse(MouseEvent::LeftDown, 40, 40, {false, true});
    EXPECT_EQ(view.mouse.toolMode, kToolUnselectBand);
    mouse(MouseEvent::Move, 60, 60);
    mouse(MouseEvent::LeftUp, 60, 60);
    EXPECT_EQ(selection(), (std::vector<int>{in2, out}));
}

TEST_F(MouseToolsTest, ZoomDragScalesByThePointerAndStopsAtItsLimits) {
    view.state.zoom = 0.5f;
    // Zoom starts at 0.5; moving to x 202 gives 0.5 * 202 / 101 = 1.0.
    mouse(MouseEvent::RightDown, 100, 10, {true, false});  // 100 counts as 101
    EXPECT_EQ(view.mouse.dragState, kDragZoom);
    mouse(MouseEvent::Move, 202, 10);
    EXPECT_FLOAT_EQ(view.state.zoom, 0.5f * 202 / 101);
    // A pointer past 1024 leaves the zoom as it was.
    mouse(MouseEvent::Move, 1100, 10);  // past 1024: nothing changes
    EXPECT_FLOAT_EQ(view.state.zoom, 0.5f * 202 / 101);
    mouse(MouseEvent::RightUp, 1100, 10);
    EXPECT_EQ(view.mouse.dragState, kDragNone);
    EXPECT_NE(host.calls.find("redraw;release;"), std::string::npos);

    // A burst of moves draws once, at its end.
    host.calls.clear();
    // The first move comes while the host reports more moves queued and draws nothing; the last
    // one draws once, so the log holds just one redraw after the capture.
    mouse(MouseEvent::RightDown, 101, 10, {true, false});
    host.movesQueued = true;
    mouse(MouseEvent::Move, 150, 10);
    host.movesQueued = false;
    mouse(MouseEvent::Move, 160, 10);
    EXPECT_EQ(host.calls, "capture;redraw;");
}

TEST_F(MouseToolsTest, CtrlRightAndMiddleCentreTheViewAndRightClickOpensAMenu) {
    // Pixel (210, 140) is 10 m east and 10 m north, so the centre becomes (2560, 2560) and no tool
    // starts.
    mouse(MouseEvent::RightDown, 210, 140, {false, true});
    EXPECT_EQ(view.state.centerX, 10 * kMetre);
    EXPECT_EQ(view.state.centerY, 10 * kMetre);
    EXPECT_EQ(view.mouse.toolMode, kToolNone);
    mouse(MouseEvent::MiddleDown, 200, 150);  // the centre pixel keeps the centre
    EXPECT_EQ(view.state.centerX, 10 * kMetre);
    // Now the centre is 10 m east, so a pixel 10 m west of it puts centerX back to 0.
    mouse(MouseEvent::MiddleDown, 190, 150);
    EXPECT_EQ(view.state.centerX, 0);

    host.calls.clear();
    // A plain right click with nothing selected under the pointer opens the map menu; with a
    // selected item there, the item menu.
    mouse(MouseEvent::RightDown, 5, 5);
    EXPECT_EQ(host.calls, "mapmenu;");
    sel_Add(*page, itemAt(5, 5));
    host.calls.clear();
    mouse(MouseEvent::RightDown, 5, 5);
    EXPECT_EQ(host.calls, "itemmenu;");
}

TEST_F(MouseToolsTest, MoveAndPasteFollowThePointerAndRightClickCancels) {
    int a = itemAt(100, 100);
    sel_Add(*page, a);
    page_ArmMove(view);
    // Pixel (110, 95) is 10 m east and 5 m north of the item at (100, 100), so the drag offset is
    // (2560, 1280).
    mouse(MouseEvent::Move, 110, 95);  // 10 m east, 5 m north of the item
    EXPECT_EQ(view.mouse.dragDx, 10 * kMetre);
    EXPECT_EQ(view.mouse.dragDy, 5 * kMetre);
    // The click applies the offset: from (-100 m, 50 m) to (-90 m, 55 m).
    mouse(MouseEvent::LeftDown, 110, 95);
    EXPECT_EQ(page->items[a].x, (100 - 200 + 10) * kMetre);
    EXPECT_EQ(page->items[a].y, (150 - 100 + 5) * kMetre);
    EXPECT_EQ(view.mouse.toolMode, kToolNone);

    // The clipboard holds items relative to its last selected one: a paste puts that one on
    // the pointer's world point.
    MissionItem item = page->items[a];
    item.x = item.y = 0;
    sel_Add(*clip, mission_AppendItem(*clip, item));
    int before = page->itemCount;
    page_ArmPaste(view);
    // A right click while pasting cancels, so the next left click is an ordinary click on empty
    // ground.
    mouse(MouseEvent::RightDown, 300, 100);  // cancelled
    EXPECT_EQ(view.mouse.toolMode, kToolNone);
    mouse(MouseEvent::LeftDown, 300, 100);
    EXPECT_EQ(page->itemCount, before);
    EXPECT_EQ(selection(), std::vector<int>{});  // a plain click: it unselected the moved item

    page_ArmPaste(view);
    // Pixel (300, 100) is world (100 m, 50 m); the pasted copy lands there, is appended last and
    // becomes the whole selection.
    mouse(MouseEvent::LeftDown, 300, 100);
    ASSERT_EQ(page->itemCount, before + 1);
    EXPECT_EQ(page->items[before].x, 100 * kMetre);
    EXPECT_EQ(page->items[before].y, 50 * kMetre);
    EXPECT_EQ(selection(), std::vector<int>{before});
}

TEST_F(MouseToolsTest, PaintingSetsCellsOnceAndMarksTheMap) {
    view.state.currentPage = 1;
    view.state.paintMode = 1;
    view.currentStrip().chosen = 42;
    // Paints the strip's chosen tile into the second page's character map at the cell expected
    // here and flags the map as modified.
    mouse(MouseEvent::LeftDown, 203, 148);  // 3 m east, 2 m north of the centre
    EXPECT_EQ(second->terrainLayers->charMap[size_t(1022) * 1024 + 3], 42);
    EXPECT_EQ(second->terrainLayers->charMapModified, 1);
    EXPECT_EQ(view.mouse.dragState, kDragPaint);
    host.calls.clear();
    // Moving within the same cell writes nothing and asks the host for nothing; a new cell asks
    // only for invalidate.
    mouse(MouseEvent::Move, 203, 148);  // the same cell again: no repaint
    EXPECT_EQ(host.calls, "");
    mouse(MouseEvent::Move, 204, 148);
    EXPECT_EQ(host.calls, "invalidate;");
    mouse(MouseEvent::LeftUp, 204, 148);
    EXPECT_EQ(view.mouse.dragState, kDragNone);
}

TEST_F(MouseToolsTest, InsertPicksAVariantAndRandomFacing) {
    itemdef_Free(mctx->items);
    writeFile("items.def",
              "begin Tree_Oak\r\nid 100500\r\ntype decoration\r\nrandom_size 3\r\nend\r\n"
              "begin Tree_02\r\nid 100502\r\ntype decoration\r\nend\r\n");
    ASSERT_EQ(itemdef_Load(*ctx, mctx->items, "items.def", 0), 1);
    view.state.insertMode = 1;
    view.state.snap = 1;
    view.state.gridSize = 4 * kMetre;
    // Tree_Oak declares random_size 3; nextRandom 1 picks its second variant, Tree_02, and facing
    // 1.
    host.choice = InsertChoice{false, "Tree_Oak", true};
    host.nextRandom = 1;  // variant 2, facing 1
    // The pointer is at (3 m, 1 m); on the 4 m grid x snaps to 4 m and y to 0.
    mouse(MouseEvent::LeftDown, 203, 149);
    ASSERT_EQ(page->itemCount, 1);
    EXPECT_EQ(page->items[0].type_id, 502);
    EXPECT_EQ(page->items[0].x, 4 * kMetre);  // 3 m snapped to the 4 m grid
    EXPECT_EQ(page->items[0].y, 0);
    EXPECT_EQ(page->items[0].facing, 1);

    // A cancelled choice inserts nothing.
    host.choice.cancelled = true;
    mouse(MouseEvent::LeftDown, 250, 150);
    EXPECT_EQ(page->itemCount, 1);
}

}  // namespace
}  // namespace qarnedit::testing
