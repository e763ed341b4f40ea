#pragma once
// Rows, selection, keyboard, hit-testing, sorting and scrolling of the owner-drawn list, with no
// widgets: the widget turns its events into calls here, and the painter reads the result.

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace questral::ui {

// One row. Kept as a record, so a name containing any separator never shifts the fields.
struct ListRow {
    std::string text;  // UTF-8 display text
    int icon = -1;     // picture index, -1 for none
    bool bold = false;
    std::any data;
};

// The vertical bar: range 0 .. maximum, page `page`; the first visible row runs from 0 to
// maximum - page + 1.
struct ListScrollBar {
    bool shown = true;
    bool enabled = false;
    int maximum = 4;
    int page = 5;
    int value = 0;
    int lineStep = 1;
    int maxValue() const { return maximum - page + 1 > 0 ? maximum - page + 1 : 0; }
};

enum class ListKey { Up, Down, Home, End, PageUp, PageDown, Enter, Other };
enum class KeyOutcome { None, DoubleClick, Moved };
enum class ScrollRequest { LineUp, LineDown, PageUp, PageDown, Top, Bottom };

// What a mouse move did: `raiseMouseMove` is false when a drag step ended early.
struct MoveOutcome {
    bool raiseMouseMove = true;
    bool selectionChanged = false;
};

// Case-blind comparison of UTF-8 texts, -1, 0 or 1.
int compareNoCase(std::string_view a, std::string_view b);

class McListModel {
public:
    static constexpr int kKeyboardButton = 999;
    static constexpr int kLeftButton = 1;

    // Rows.
    int ListCount() const { return static_cast<int>(rows_.size()); }
    void AddItem(std::string text, int index = -1, int icon = -1, bool bold = false,
                 std::any data = {});
    // Removes a row (the current one for -1) with its data; the selection and the current row
    // stay on the rows they marked. std::out_of_range for a number that is not a row.
    void Remove(int index = -1);
    void Clear();
    const ListRow& row(int index) const;  // std::out_of_range
    std::string List(int index) const;    // "" for a number that is not a row
    void setList(int index, std::string text);
    void setListIcon(int index, int icon);
    void setListBold(int index, bool bold);
    std::string Text() const;  // "" with no current row

    // Sorting: -1 ascending, 1 descending, anything else keeps the order.
    int SortOrder() const { return sortOrder_; }
    void setSortOrder(int order);
    void SortItems();

    // Current row and selection.
    int ListIndex() const { return rows_.empty() ? -1 : listIndex_; }
    void setListIndex(int row);
    void ClampListIndex();
    bool isRow(int row) const { return row >= 0 && row < ListCount(); }
    bool isSelected(int row) const;
    int SelCount() const { return static_cast<int>(selected_.size()); }
    int SelItem(int selIndex) const;  // std::out_of_range
    const std::vector<int>& selection() const { return selected_; }
    void ClearSelection();
    void SelectAll();
    bool MultiSelect() const { return multiSelect_; }
    void setMultiSelect(bool on);
    int AnchorRow() const { return anchorRow_; }

    // Layout and scrolling.
    int RowHeight() const { return rowHeight_; }
    // Stores the larger of `value` and `minimum` (the text height of the font).
    void setRowHeight(int value, int minimum);
    bool AutoHideScrollBars() const { return autoHide_; }
    void setAutoHideScrollBars(bool on) { autoHide_ = on; }
    // Recomputes the rows that fit and the bar for a surface of `height` pixels, then sorts.
    void Refresh(int height);
    int surfaceHeight() const { return height_; }
    int VisibleRows() const { return visibleRows_; }
    double RowPitch() const { return rowPitch_; }
    const ListScrollBar& scrollBar() const { return bar_; }
    int top() const { return bar_.value; }
    bool setTop(int value);  // limited to the bar's range; true when it moved
    bool scroll(ScrollRequest request);
    bool scrollLines(int lines);  // positive: down
    void bringIntoView(int row);

    // Input.
    std::optional<int> rowAt(double y) const;  // the row under a pointer y, if any
    std::optional<int> keyTarget(ListKey key, char32_t typed) const;
    KeyOutcome keyDown(ListKey key, char32_t typed, bool ctrl, bool shift);
    bool pressAt(double y, int button, bool ctrl, bool shift);
    bool press(int row, int button, bool ctrl, bool shift);
    MoveOutcome mouseMove(double y, bool leftDown, bool ctrl, bool shift);
    bool inBand() const { return inBand_; }
    int lastDragRow() const { return lastDragRow_; }

private:
    bool moveListIndex(int row);
    void selectOnly(int row);
    void selectRange(int a, int b);
    void rowRemoved(int row);

    std::vector<ListRow> rows_;
    std::vector<int> selected_;  // ascending, no repeats
    int listIndex_ = -1;
    int anchorRow_ = 0;
    int lastDragRow_ = 0;
    int sortOrder_ = 0;
    bool multiSelect_ = false;
    bool autoHide_ = false;
    int rowHeight_ = 22;
    int height_ = 0;
    int visibleRows_ = 0;
    double rowPitch_ = 0;
    bool inBand_ = false;
    ListScrollBar bar_;
};

}  // namespace questral::ui
