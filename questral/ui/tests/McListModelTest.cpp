/*
 * Tests the list model by itself, with no widgets: rows as records of text, icon, bold flag and
 * data, case-blind sorting, selection by clicks, keys and drags, removal, scroll ranges and hit
 * testing. Geometry comes from setRowHeight and from the pixel height passed to Refresh, and
 * Refresh is also what makes row 0 current; the `rows` helper does both with 20-pixel rows. The
 * selection, the current row and the anchor stay on their rows through sorting, inserting and
 * removing. Access to a row that does not exist throws std::out_of_range, while List returns an
 * empty string.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "questral/ui/McListModel.h"

using namespace questral::ui;

namespace {

// Reads the text of every row, in order, through List.
std::vector<std::string> texts(const McListModel& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.ListCount(); ++i) out.push_back(m.List(i));
    return out;
}

// A list of `n` rows "r0".."r(n-1)" on a surface of `visible` rows of 20 pixels.
McListModel rows(int n, int visible = 10) {
    // Each row's data is its index i, so a test can check that data travels with its row. Refresh
    // with visible * 20 pixels gives exactly `visible` whole rows.
    McListModel m;
    m.setRowHeight(20, 0);
    for (int i = 0; i < n; ++i) m.AddItem("r" + std::to_string(i), -1, -1, false, i);
    m.Refresh(visible * 20);
    return m;
}

}  // namespace

TEST(McListModel, RowsAreRecordsAndRewritesKeepTheirPlace) {
    McListModel m;
    // Index -1 appends, the third argument is the icon and the fourth the bold flag. Index 0
    // inserts at the top, which is how "first" ends at row 0 with icon 5.
    m.AddItem("a");
    m.AddItem("x<%S%>7<%S%>True", -1, 2, true);  // a separator in a name shifts nothing
    m.AddItem("first", 0, 5);
    EXPECT_EQ(texts(m), (std::vector<std::string>{"first", "a", "x<%S%>7<%S%>True"}));
    EXPECT_EQ(m.row(1).icon, -1);
    EXPECT_FALSE(m.row(1).bold);
    EXPECT_EQ(m.row(2).icon, 2);
    EXPECT_TRUE(m.row(2).bold);

    // Changing the icon or the text rewrites the row in place; the row's other fields are kept.
    m.setListIcon(2, 3);  // the last row stays last
    m.setList(2, "y");
    m.setListBold(0, true);
    EXPECT_EQ(texts(m), (std::vector<std::string>{"first", "a", "y"}));
    EXPECT_EQ(m.row(2).icon, 3);
    EXPECT_TRUE(m.row(2).bold);
    EXPECT_TRUE(m.row(0).bold);
    EXPECT_EQ(m.row(0).icon, 5);

    // List answers an empty string for indexes outside 0..2. In contrast, row, setListIcon and
    // AddItem at index 9 throw.
    EXPECT_EQ(m.List(3), "");
    EXPECT_EQ(m.List(-1), "");
    EXPECT_THROW(m.row(3), std::out_of_range);
    EXPECT_THROW(m.setListIcon(-1, 0), std::out_of_range);
    EXPECT_THROW(m.AddItem("z", 9), std::out_of_range);
}

TEST(McListModel, TextAndListIndexBeforeAndAfterTheFirstRefresh) {
    McListModel m;
    EXPECT_EQ(m.ListIndex(), -1);
    EXPECT_EQ(m.Text(), "");
    m.AddItem("a");
    m.AddItem("b");
    m.AddItem("c");
    // Adding rows alone sets no current row. Only Refresh makes row 0 current, and it still
    // selects nothing.
    EXPECT_EQ(m.ListIndex(), -1);
    EXPECT_EQ(m.Text(), "");  // no current row yet: empty, not a failure
    m.Refresh(100);
    EXPECT_EQ(m.ListIndex(), 0);
    EXPECT_EQ(m.SelCount(), 0);
    EXPECT_EQ(m.Text(), "a");
}

TEST(McListModel, SortOrders) {
    // Order -1 sorts ascending and 1 descending; 0 and 2 leave the insertion order.
    struct Case {
        const char* name;
        int order;
        std::vector<std::string> in, out;
    };
    // "A" and "a" compare equal and keep their input order in either direction, so the sort is
    // stable. A name sorts after any name that is its case-blind prefix: "map" < "MAP1" < "map10".
    const Case cases[] = {
        {"ascending", -1, {"b", "A", "a"}, {"A", "a", "b"}},
        {"descending", 1, {"b", "A", "a"}, {"b", "A", "a"}},
        {"descending keeps equal rows in order", 1, {"a", "b", "A"}, {"b", "a", "A"}},
        {"other value keeps the order", 2, {"b", "A", "a"}, {"b", "A", "a"}},
        {"none", 0, {"c", "a", "b"}, {"c", "a", "b"}},
        {"case-blind beyond ASCII",
         -1,
         {"\xC3\xA9t\xC3\xA9", "\xC3\x89TA", "Z"},
         {"Z", "\xC3\x89TA", "\xC3\xA9t\xC3\xA9"}},
        {"prefix first", -1, {"map10", "MAP1", "map"}, {"map", "MAP1", "map10"}},
    };
    // setSortOrder sorts at once, without a Refresh.
    for (const Case& c : cases) {
        McListModel m;
        for (const auto& t : c.in) m.AddItem(t);
        m.setSortOrder(c.order);
        EXPECT_EQ(texts(m), c.out) << c.name;
    }
}

TEST(McListModel, SortingMovesDataSelectionAndCurrentRowWithTheirRows) {
    McListModel m;
    m.setMultiSelect(true);
    const std::vector<std::string> names = {"delta", "alpha", "charlie", "bravo"};
    // The data of each row is its index in `names`, so after sorting, names[data] must equal the
    // row's own text.
    for (int i = 0; i < 4; ++i) m.AddItem(names[static_cast<std::size_t>(i)], -1, -1, false, i);
    m.Refresh(200);
    m.press(0, 1, false, false);  // "delta"
    m.press(3, 1, true, false);   // + "bravo": current and anchor row 3, which sorting moves to 1
    // Ascending order puts "bravo" at 1 and "delta" at 3, so the selection {0, 3} becomes {1, 3}.
    // The current row and the anchor follow "bravo" to row 1.
    m.setSortOrder(-1);
    EXPECT_EQ(texts(m), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
    for (int r = 0; r < 4; ++r) {
        const int data = std::any_cast<int>(m.row(r).data);
        EXPECT_EQ(names[static_cast<std::size_t>(data)], m.List(r)) << "data of row " << r;
    }
    EXPECT_EQ(m.selection(), (std::vector<int>{1, 3}));
    EXPECT_EQ(m.ListIndex(), 1);
    EXPECT_EQ(m.Text(), "bravo");
    EXPECT_EQ(m.AnchorRow(), 1);
}

TEST(McListModel, SelectionByClicks) {
    // Each click becomes press(row, 1, ctrl, shift) and must report true.
    struct Click {
        int row;
        bool ctrl, shift;
    };
    struct Case {
        const char* name;
        bool multi;
        std::vector<Click> clicks;
        std::vector<int> selected;
        int current, anchor;
    };
    // Without multi-select, modifiers are ignored and each click replaces the selection. A
    // Ctrl-click that deselects a row still makes it current and the anchor. Each Shift-click
    // rebuilds the range from the anchor: 5 then Shift 2 gives 2..5, and a later Shift 6 narrows
    // it to 5..6. Ctrl and Shift together act as Ctrl.
    const Case cases[] = {
        {"plain click", false, {{3, false, false}}, {3}, 3, 3},
        {"ctrl without multiselect replaces",
         false,
         {{1, false, false}, {4, true, false}},
         {4},
         4,
         4},
        {"shift without multiselect replaces",
         false,
         {{1, false, false}, {4, false, true}},
         {4},
         4,
         4},
        {"ctrl adds", true, {{1, false, false}, {4, true, false}}, {1, 4}, 4, 4},
        {"ctrl on a selected row removes it",
         true,
         {{1, false, false}, {4, true, false}, {1, true, false}},
         {4},
         1,
         1},
        {"shift range downwards", true, {{2, false, false}, {5, false, true}}, {2, 3, 4, 5}, 5, 2},
        {"shift range upwards keeps the anchor",
         true,
         {{5, false, false}, {2, false, true}, {6, false, true}},
         {5, 6},
         6,
         5},
        {"ctrl then shift ranges from the ctrl row",
         true,
         {{0, false, false}, {3, true, false}, {5, false, true}},
         {3, 4, 5},
         5,
         3},
        {"ctrl and shift together toggle",
         true,
         {{0, false, false}, {3, true, true}},
         {0, 3},
         3,
         3},
    };
    // Each case starts from a fresh rows(8) model, with row 0 current and nothing selected.
    for (const Case& c : cases) {
        McListModel m = rows(8);
        m.setMultiSelect(c.multi);
        for (const Click& k : c.clicks) ASSERT_TRUE(m.press(k.row, 1, k.ctrl, k.shift)) << c.name;
        EXPECT_EQ(m.selection(), c.selected) << c.name;
        EXPECT_EQ(m.ListIndex(), c.current) << c.name;
        EXPECT_EQ(m.AnchorRow(), c.anchor) << c.name;
    }
}

TEST(McListModel, SelectionMembers) {
    McListModel m = rows(3);
    // SelectAll marks all three rows, and SelItem(i) gives them in ascending order. SelItem(3) is
    // past SelCount and throws.
    m.SelectAll();
    ASSERT_EQ(m.SelCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.SelItem(i), i);
    EXPECT_THROW(m.SelItem(3), std::out_of_range);
    m.setListIndex(1);
    EXPECT_EQ(m.selection(), (std::vector<int>{1}));
    // The row becomes 2, the last one, and is selected alone.
    m.setListIndex(99);  // clamped before use
    EXPECT_EQ(m.ListIndex(), 2);
    EXPECT_EQ(m.selection(), (std::vector<int>{2}));
    m.setListIndex(-1);  // no selection; the current row stays a row
    EXPECT_EQ(m.ListIndex(), 0);
    EXPECT_EQ(m.SelCount(), 0);
    // Turning multi-select on selects the current row 0.
    m.setMultiSelect(true);
    EXPECT_EQ(m.selection(), (std::vector<int>{0}));
    m.AddItem("new", 0);  // an inserted row moves the marks down with their rows
    EXPECT_EQ(m.selection(), (std::vector<int>{1}));
    // The current row moved with "r0" to row 1, so Text still reads "r0".
    EXPECT_EQ(m.Text(), "r0");
    // ClearSelection on an empty model is accepted, and after Clear the current row is -1.
    m.Clear();
    m.ClearSelection();
    EXPECT_EQ(m.SelCount(), 0);
    EXPECT_EQ(m.ListIndex(), -1);
}

TEST(McListModel, KeyboardTargets) {
    // keyTarget only computes the row a key would move to, and std::nullopt means no move. Each
    // case starts from a plain press on `start`.
    struct Case {
        const char* name;
        int start;
        ListKey key;
        char32_t typed;
        std::optional<int> target;
    };
    // Rows r0..r19 (visible 5), with "Map" at 7 and "mission" at 12.
    const Case cases[] = {
        {"up", 4, ListKey::Up, 0, 3},
        {"up at the top stays", 0, ListKey::Up, 0, 0},
        {"down", 4, ListKey::Down, 0, 5},
        {"down at the end stays", 19, ListKey::Down, 0, 19},
        {"home", 9, ListKey::Home, 0, 0},
        {"end", 2, ListKey::End, 0, 19},
        {"page up", 9, ListKey::PageUp, 0, 4},
        {"page up near the top", 3, ListKey::PageUp, 0, 0},
        {"page down", 9, ListKey::PageDown, 0, 14},
        {"page down near the end", 17, ListKey::PageDown, 0, 19},
        {"enter moves nothing", 4, ListKey::Enter, 0, std::nullopt},
        {"typed M finds the first m row", 15, ListKey::Other, U'M', 7},
        {"typed m", 0, ListKey::Other, U'm', 7},
        {"no row starts with q", 4, ListKey::Other, U'q', std::nullopt},
        {"a function key types nothing", 4, ListKey::Other, 0, std::nullopt},
    };
    // With 20 rows and five visible, page keys move five rows: from 9 to 4 or 14, while 3 and 17
    // clamp to 0 and 19. Letters match the first character regardless of case, so "M" from 15 and
    // "m" from 0 both land on "Map" at 7 rather than on "mission" at 12.
    for (const Case& c : cases) {
        McListModel m = rows(20, 5);
        m.setList(7, "Map");
        m.setList(12, "mission");
        m.press(c.start, 1, false, false);
        EXPECT_EQ(m.keyTarget(c.key, c.typed), c.target) << c.name;
    }
}

TEST(McListModel, KeyDownMovesSelectsAndScrolls) {
    McListModel m = rows(20, 5);
    m.setMultiSelect(true);
    m.press(3, 1, false, false);
    EXPECT_EQ(m.keyDown(ListKey::Down, 0, false, true), KeyOutcome::Moved);  // shift extends
    EXPECT_EQ(m.selection(), (std::vector<int>{3, 4}));
    // A plain Down moves to row 5 and selects it alone. Row 5 lies past the visible rows 0..4, so
    // the first visible row becomes 1.
    EXPECT_EQ(m.keyDown(ListKey::Down, 0, false, false), KeyOutcome::Moved);
    EXPECT_EQ(m.selection(), (std::vector<int>{5}));
    EXPECT_EQ(m.top(), 1);  // row 5 is the last whole row shown
    // End moves to row 19 and scrolls it to the last of five visible rows, so the first visible
    // row is 20 - 5 = 15. Pressing End again changes nothing and returns None.
    EXPECT_EQ(m.keyDown(ListKey::End, 0, false, false), KeyOutcome::Moved);
    EXPECT_EQ(m.top(), 15);
    EXPECT_EQ(m.keyDown(ListKey::End, 0, false, false), KeyOutcome::None);
    // Enter reports DoubleClick without touching the selection.
    EXPECT_EQ(m.keyDown(ListKey::Enter, 0, false, false), KeyOutcome::DoubleClick);
    EXPECT_EQ(m.selection(), (std::vector<int>{19}));
    McListModel empty;
    EXPECT_EQ(empty.keyDown(ListKey::Down, 0, false, false), KeyOutcome::None);
}

TEST(McListModel, RemoveKeepsSelectionAndCurrentRowOnTheirRows) {
    struct Case {
        const char* name;
        std::vector<int> selectRows;  // first is a plain click, the rest ctrl-clicks
        int remove;
        std::vector<int> selected;
        std::string current;
    };
    // Selecting 1 and then Ctrl 4 makes 4 current. Removing row 2 shifts the selected row 4 down
    // to 3. When the current row is removed, the next row becomes current, or the previous one if
    // the removed row was last. Remove(-1) removes the current row.
    const Case cases[] = {
        {"below the current row", {1, 4}, 2, {1, 3}, "r4"},
        {"a selected row", {1, 4}, 1, {3}, "r4"},
        {"the current row goes, the next becomes current", {1, 4}, 4, {1}, "r5"},
        {"the current last row", {5}, 5, {}, "r4"},
        {"-1 removes the current row", {2}, -1, {}, "r3"},
    };
    for (const Case& c : cases) {
        McListModel m = rows(6);
        m.setMultiSelect(true);
        for (std::size_t i = 0; i < c.selectRows.size(); ++i)
            m.press(c.selectRows[i], 1, i > 0, false);
        m.Remove(c.remove);
        EXPECT_EQ(m.ListCount(), 5) << c.name;
        EXPECT_EQ(m.selection(), c.selected) << c.name;
        EXPECT_EQ(m.Text(), c.current) << c.name;
    }
    // After Remove(0), the data 7 moves up with "y". Remove(1) is past the single row and throws,
    // and Remove() on an empty model throws as well.
    McListModel m;
    m.AddItem("x", -1, -1, false, 5);
    m.AddItem("y", -1, -1, false, 7);
    m.Remove(0);
    EXPECT_EQ(std::any_cast<int>(m.row(0).data), 7);
    EXPECT_THROW(m.Remove(1), std::out_of_range);
    m.Clear();
    EXPECT_THROW(m.Remove(), std::out_of_range);
    // A row added after Clear carries its own data, not that of a removed row.
    m.AddItem("z", -1, -1, false, 9);
    EXPECT_EQ(std::any_cast<int>(m.row(0).data), 9);
}

TEST(McListModel, ScrollRanges) {
    struct Case {
        const char* name;
        int rows, visible;
        bool autoHide;
        bool shown, enabled;
        int maximum, lastTop;
    };
    // Ten rows in four places let the first visible row reach 10 - 4 = 6, and the maximum equals
    // the row count. When all rows fit, the maximum stays at the visible count 4 and the last top
    // is 0. The bar is then shown but greyed, or hidden and still enabled when auto-hide is on.
    const Case cases[] = {
        {"more rows than fit", 10, 4, false, true, true, 10, 6},
        {"more rows than fit, auto-hide", 10, 4, true, true, true, 10, 6},
        {"all fit: greyed", 3, 4, false, true, false, 4, 0},
        {"all fit: hidden", 3, 4, true, false, true, 4, 0},
        {"exactly fit", 4, 4, false, true, false, 4, 0},
        {"empty", 0, 4, false, true, false, 4, 0},
    };
    for (const Case& c : cases) {
        McListModel m;
        m.setRowHeight(20, 0);
        m.setAutoHideScrollBars(c.autoHide);
        for (int i = 0; i < c.rows; ++i) m.AddItem("r");
        m.Refresh(c.visible * 20 + 7);  // a part row at the bottom does not count
        EXPECT_EQ(m.VisibleRows(), c.visible) << c.name;
        const ListScrollBar& b = m.scrollBar();
        EXPECT_EQ(b.shown, c.shown) << c.name;
        EXPECT_EQ(b.enabled, c.enabled) << c.name;
        EXPECT_EQ(b.maximum, c.maximum) << c.name;
        EXPECT_EQ(b.page, 5) << c.name;
        m.scroll(ScrollRequest::Bottom);
        EXPECT_EQ(m.top(), c.lastTop) << c.name;
    }
}

TEST(McListModel, ScrollRequests) {
    McListModel m = rows(30, 4);
    // PageDown moves the first visible row from 0 to 5, LineDown moves it by one and
    // scrollLines(3) by three.
    EXPECT_TRUE(m.scroll(ScrollRequest::PageDown));
    EXPECT_EQ(m.top(), 5);
    EXPECT_TRUE(m.scroll(ScrollRequest::LineDown));
    EXPECT_EQ(m.top(), 6);
    EXPECT_TRUE(m.scrollLines(3));
    EXPECT_EQ(m.top(), 9);
    // Bottom gives 30 - 4 = 26. scroll returns false when the request moves nothing, as with
    // LineDown at the bottom and LineUp at the top.
    EXPECT_TRUE(m.scroll(ScrollRequest::Bottom));
    EXPECT_EQ(m.top(), 26);
    EXPECT_FALSE(m.scroll(ScrollRequest::LineDown));
    EXPECT_TRUE(m.scroll(ScrollRequest::Top));
    EXPECT_FALSE(m.scroll(ScrollRequest::LineUp));
    // Fewer rows after a refresh pull the first visible row back into range.
    m.scroll(ScrollRequest::Bottom);
    // Removing 20 rows from the front leaves 10. After Refresh(80) the last valid top is 10 - 4 =
    // 6, so the first visible row is pulled back from 26 to 6.
    for (int i = 0; i < 20; ++i) m.Remove(0);
    m.Refresh(80);
    EXPECT_EQ(m.top(), 6);
}

TEST(McListModel, HitTesting) {
    McListModel m = rows(3, 4);  // rows at 0, 20, 40; nothing from 60
    struct Case {
        double y;
        std::optional<int> row;
    };
    // The row is found by dividing y by the row height and dropping the fraction, so 19.9 still
    // hits row 0. y 60 to 79 lie inside the surface but past the third row, and a negative y hits
    // nothing.
    const Case cases[] = {{0, 0},
                          {19.9, 0},
                          {20, 1},
                          {59, 2},
                          {60, std::nullopt},
                          {79, std::nullopt},
                          {-1, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(m.rowAt(c.y), c.row) << "y " << c.y;
    // pressAt on a point with no row returns false and selects nothing.
    EXPECT_FALSE(m.pressAt(60, 1, false, false));
    EXPECT_EQ(m.SelCount(), 0);

    McListModel scrolled = rows(10, 4);
    // With row 6 at the top, y 25 is in the second visible row: 6 + 1 = 7.
    scrolled.setTop(6);
    EXPECT_EQ(scrolled.rowAt(25), 7);
}

TEST(McListModel, NoWholeRowFitting) {
    McListModel m;
    m.setRowHeight(30, 0);
    for (int i = 0; i < 5; ++i) m.AddItem("r");
    // A 30-pixel row on a 20-pixel surface leaves no whole row. VisibleRows and the pitch are 0,
    // and no pointer position hits a row.
    m.Refresh(20);
    EXPECT_EQ(m.VisibleRows(), 0);
    EXPECT_EQ(m.RowPitch(), 0.0);
    EXPECT_EQ(m.rowAt(5), std::nullopt);
    EXPECT_FALSE(m.pressAt(5, 1, false, false));
    EXPECT_EQ(m.mouseMove(5, true, false, false).selectionChanged, false);
    // PageDown, which depends on the visible count, does nothing, while Down still moves the
    // current row on from 0.
    EXPECT_EQ(m.keyDown(ListKey::PageDown, 0, false, false), KeyOutcome::None);
    EXPECT_EQ(m.keyDown(ListKey::Down, 0, false, false), KeyOutcome::Moved);
}

TEST(McListModel, DragSelection) {
    // Single selection: the row under the pointer follows it; above the rows each step
    // scrolls one row up.
    McListModel m = rows(20, 5);
    m.setTop(10);
    m.press(12, 1, false, false);
    // With the button flag set, y 65 is the fourth visible row, 10 + 3 = 13, and replaces the
    // selection. The same y again changes nothing.
    MoveOutcome out = m.mouseMove(65, true, false, false);
    EXPECT_TRUE(out.selectionChanged);
    EXPECT_EQ(m.selection(), (std::vector<int>{13}));
    EXPECT_FALSE(m.mouseMove(65, true, false, false).selectionChanged);
    // Above the surface, inBand is false and each move scrolls one row up and selects the new top
    // row: first 9, then 8.
    out = m.mouseMove(-5, true, false, false);
    EXPECT_FALSE(m.inBand());
    EXPECT_EQ(m.selection(), (std::vector<int>{9}));
    EXPECT_EQ(m.top(), 9);
    m.mouseMove(-5, true, false, false);
    EXPECT_EQ(m.top(), 8);
    EXPECT_EQ(m.selection(), (std::vector<int>{8}));

    // Multiple selection: a range from the anchor, scrolling one row per step.
    McListModel r = rows(20, 5);
    r.setMultiSelect(true);
    r.press(2, 1, false, false);
    r.mouseMove(45, false, false, false);
    // y 85 is row 4, so the range from the anchor 2 covers 2..4. Repeating the same y raises no
    // move notice.
    out = r.mouseMove(85, true, false, false);
    EXPECT_TRUE(out.selectionChanged);
    EXPECT_EQ(r.selection(), (std::vector<int>{2, 3, 4}));
    out = r.mouseMove(85, true, false, false);
    EXPECT_FALSE(out.raiseMouseMove);  // same row again
    // y 105 lies past the five 20-pixel rows, so the view scrolls one row (top 1) and the range
    // grows to row 5.
    out = r.mouseMove(105, true, false, false);
    EXPECT_EQ(r.top(), 1);
    EXPECT_EQ(r.selection(), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(r.mouseMove(40, true, true, false).selectionChanged, false);  // ctrl: no range
}

// compareNoCase returns -1, 0 or 1. A prefix sorts before the longer name, and case is ignored for
// multi-byte letters too.
TEST(McListModel, CompareNoCase) {
    EXPECT_EQ(compareNoCase("abc", "ABC"), 0);
    EXPECT_EQ(compareNoCase("abc", "abd"), -1);
    EXPECT_EQ(compareNoCase("b", "A"), 1);
    EXPECT_EQ(compareNoCase("\xC3\x84pfel", "\xC3\xA4PFEL"), 0);
    EXPECT_EQ(compareNoCase("ab", "a"), 1);
    EXPECT_EQ(compareNoCase("\xFF\xC3", "\xFF\xC3"), 0);  // broken UTF-8 is still ordered
}
