/*
 * Holds the rows of a list with their marks (current row, selection, anchor, last drag row) and
 * turns sizes, keys, clicks and drags into changes to those marks and to a scroll position. Each
 * insert, removal or reorder of rows goes through AddItem, Remove, Clear or SortItems, which shift
 * the marks so they stay on the rows they named. selected_ is kept ascending with no repeats,
 * because lower_bound and binary_search depend on that order. Refresh must run with the surface
 * height before hit-testing, paging or drag steps make sense, since it sets the visible row count,
 * the row pitch and the bar range.
 */
#include "questral/ui/McListModel.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace questral::ui {

namespace {

// Next code point of UTF-8 text; a stray byte stands for itself so nothing is skipped.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The lead byte gives the count of continuation bytes; 0x80..0xBF is counted as a single byte.
    int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
    // A sequence that would run past the end is cut to its first byte. For example, a lone 0xE2 as
    // the last byte comes back as 0xE2.
    if (i + static_cast<std::size_t>(extra) >= s.size()) extra = 0;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra
    // bytes.
    char32_t cp = extra == 0 ? b0 : b0 & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // A byte that is not a continuation byte makes the lead byte stand alone, so only one byte
        // is consumed.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return b0;
        }
        // Worked example: C3 A9 gives (0xC3 & 0x1F) << 6 | 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    i += 1 + extra;
    return cp;
}

// Lower case for the letters that map and file names of the game can hold (Windows-1252).
char32_t foldCase(char32_t c) {
    // The range 0xC0..0xDE skips 0xD7 because it has no lower-case partner.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c == 0x178) return 0xFF;
    const bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // In these Latin Extended-A blocks, each upper-case letter sits just below its lower case. For
    // example, 0x160 becomes 0x161, and 0x17D (odd block) becomes 0x17E.
    if ((evenUpper && c % 2 == 0) || (oddUpper && c % 2 == 1)) return c + 1;
    return c;
}

std::optional<char32_t> firstFolded(std::string_view s) {
    // An empty text has no first letter, so typed-letter search never lands on an empty row.
    if (s.empty()) return std::nullopt;
    std::size_t i = 0;
    return foldCase(nextCodePoint(s, i));
}

}  // namespace

int compareNoCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = foldCase(nextCodePoint(a, i));
        const char32_t y = foldCase(nextCodePoint(b, j));
        // The order is by folded code point number, not by locale.
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the longer one is greater. For example, "abc"
    // against "ABCd" gives -1.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// ---- rows ----

void McListModel::AddItem(std::string text, int index, int icon, bool bold, std::any data) {
    ListRow r{std::move(text), icon, bold, std::move(data)};
    if (index == -1) {
        rows_.push_back(std::move(r));
        return;
    }
    // An index equal to ListCount is allowed and inserts at the end. Appending with -1 never moves
    // any mark.
    if (index < 0 || index > ListCount()) throw std::out_of_range("AddItem: no such row");
    rows_.insert(rows_.begin() + index, std::move(r));
    // Row numbers at and after the new row move down by one; keep the marks on their rows.
    for (int& s : selected_)
        if (s >= index) ++s;
    if (listIndex_ >= index) ++listIndex_;
    if (anchorRow_ >= index) ++anchorRow_;
}

const ListRow& McListModel::row(int index) const {
    if (!isRow(index)) throw std::out_of_range("no such row");
    return rows_[static_cast<std::size_t>(index)];
}

// Unlike row(), this returns "" instead of throwing.
std::string McListModel::List(int index) const { return isRow(index) ? row(index).text : ""; }

void McListModel::setList(int index, std::string text) {
    // row() does the range check and throws std::out_of_range. The object is not const here, so
    // casting the reference back is well-defined.
    const_cast<ListRow&>(row(index)).text = std::move(text);
}
void McListModel::setListIcon(int index, int icon) { const_cast<ListRow&>(row(index)).icon = icon; }
void McListModel::setListBold(int index, bool bold) {
    const_cast<ListRow&>(row(index)).bold = bold;
}

std::string McListModel::Text() const { return List(ListIndex()); }

void McListModel::Remove(int index) {
    if (index == -1) index = ListIndex();
    if (!isRow(index)) throw std::out_of_range("Remove: no such row");
    // The row is erased first, and the marks are adjusted afterwards against the new numbering.
    rows_.erase(rows_.begin() + index);
    rowRemoved(index);
}

// Keeps the selection, the current row and the anchor on the rows they marked.
void McListModel::rowRemoved(int row) {
    // Because selected_ is ascending, this finds the removed row or the first greater one.
    const auto it = std::lower_bound(selected_.begin(), selected_.end(), row);
    // The removed row loses its mark. erase returns the next entry, and every entry from there on
    // shifts down by one.
    auto rest = (it != selected_.end() && *it == row) ? selected_.erase(it) : it;
    for (; rest != selected_.end(); ++rest) --*rest;
    // A current row equal to the removed one keeps its number, so it now names the following row.
    if (listIndex_ > row) --listIndex_;
    if (anchorRow_ > row) --anchorRow_;
    if (lastDragRow_ > row) --lastDragRow_;
    // Clamping pulls the current row back when the last row was removed. For example, with 5 rows
    // and current 4, removing 4 gives 3.
    ClampListIndex();
}

void McListModel::Clear() {
    rows_.clear();
    selected_.clear();
    anchorRow_ = 0;
    lastDragRow_ = 0;
    // With no rows, this sets the current row to -1.
    ClampListIndex();
}

// ---- sorting ----

void McListModel::setSortOrder(int order) {
    sortOrder_ = order;
    // The new order takes effect at once, not only at the next Refresh.
    SortItems();
}

void McListModel::SortItems() {
    // Any order other than -1 or 1 leaves the rows as they are.
    if (sortOrder_ != -1 && sortOrder_ != 1) return;
    // Indices are sorted instead of rows, so the old-to-new map below can be built.
    std::vector<int> order(rows_.size());
    std::iota(order.begin(), order.end(), 0);
    const int wanted = sortOrder_;
    // A goes first when the comparison equals the wanted sign. Stable sorting keeps texts that
    // differ only in case in their previous order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return compareNoCase(rows_[static_cast<std::size_t>(a)].text,
                             rows_[static_cast<std::size_t>(b)].text) == wanted;
    });
    std::vector<int> newPlace(rows_.size());
    std::vector<ListRow> sorted;
    sorted.reserve(rows_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Example: ["b","A","c"] ascending gives order [1,0,2], so newPlace is [1,0,2] and a
        // selected row 0 becomes row 1.
        newPlace[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
        sorted.push_back(std::move(rows_[static_cast<std::size_t>(order[i])]));
    }
    rows_ = std::move(sorted);
    // Data moved with its row above; the marks follow their rows too.
    const auto follow = [&](int& r) {
        // The guard leaves -1 and other non-rows untouched.
        if (isRow(r)) r = newPlace[static_cast<std::size_t>(r)];
    };
    for (int& s : selected_) follow(s);
    // Remapped rows come out of order, and isSelected and press need selected_ ascending.
    std::sort(selected_.begin(), selected_.end());
    follow(listIndex_);
    follow(anchorRow_);
    follow(lastDragRow_);
}

// ---- current row and selection ----

void McListModel::setListIndex(int row) {
    if (rows_.empty()) {
        listIndex_ = -1;
        selected_.clear();
        return;
    }
    // A negative number asks for no selection; the current row still has to be a row.
    if (row < 0) {
        // Row 0 becomes current, but the selection is left empty.
        listIndex_ = 0;
        selected_.clear();
        return;
    }
    // Example: with 10 rows, setListIndex(25) selects row 9.
    listIndex_ = std::min(row, ListCount() - 1);
    bringIntoView(listIndex_);
    selectOnly(listIndex_);
}

void McListModel::ClampListIndex() {
    if (rows_.empty())
        listIndex_ = -1;
    else
        listIndex_ = std::clamp(listIndex_, 0, ListCount() - 1);
}

bool McListModel::isSelected(int row) const {
    // This relies on selected_ staying ascending.
    return std::binary_search(selected_.begin(), selected_.end(), row);
}

int McListModel::SelItem(int selIndex) const {
    // selIndex is a position within the selection, not a row number.
    if (selIndex < 0 || selIndex >= SelCount()) throw std::out_of_range("SelItem: no such entry");
    return selected_[static_cast<std::size_t>(selIndex)];
}

void McListModel::selectOnly(int row) {
    selected_.clear();
    if (isRow(row)) selected_.push_back(row);
}

void McListModel::selectRange(int a, int b) {
    // The ends may come in either order and are clipped to the rows. For example, (7,3) with 5
    // rows selects 3..4. With no rows, "to" is -1 and nothing is selected.
    const int from = std::max(0, std::min(a, b));
    const int to = std::min(std::max(a, b), ListCount() - 1);
    selected_.clear();
    for (int r = from; r <= to; ++r) selected_.push_back(r);
}

// The current row stays selected, so "clear" leaves one mark when a row exists.
void McListModel::ClearSelection() { selectOnly(ListIndex()); }

void McListModel::SelectAll() { selectRange(0, ListCount() - 1); }

void McListModel::setMultiSelect(bool on) {
    multiSelect_ = on;
    ClearSelection();
}

// ---- layout and scrolling ----

void McListModel::setRowHeight(int value, int minimum) { rowHeight_ = std::max(value, minimum); }

void McListModel::Refresh(int height) {
    height_ = std::max(0, height);
    // Pitch spreads the leftover pixels over the whole rows. For example, a height of 100 with
    // rows of 22 gives 4 rows at a pitch of 25.0.
    visibleRows_ = rowHeight_ > 0 ? height_ / rowHeight_ : 0;
    rowPitch_ = visibleRows_ > 0 ? static_cast<double>(height_) / visibleRows_ : 0.0;
    bar_.page = 5;
    bar_.lineStep = 1;
    if (ListCount() > visibleRows_) {
        bar_.shown = true;
        bar_.enabled = true;
        // This choice makes maxValue equal ListCount - visibleRows. For example, 12 rows with 4
        // visible gives maximum 12 and a last top row of 8.
        bar_.maximum = ListCount() - visibleRows_ + bar_.page - 1;
        bar_.value = std::min(bar_.value, bar_.maxValue());
    } else {
        bar_.maximum = bar_.page - 1;
        bar_.value = 0;
        // When every row fits, auto-hide hides the bar; otherwise the bar stays shown but
        // disabled.
        bar_.shown = !autoHide_;
        bar_.enabled = autoHide_;
    }
    // Each refresh also re-sorts, so rows added since the last one take their place.
    SortItems();
    ClampListIndex();
}

bool McListModel::setTop(int value) {
    const int v = std::clamp(value, 0, bar_.maxValue());
    // Returns false when clamping leaves the top where it was.
    if (v == bar_.value) return false;
    bar_.value = v;
    return true;
}

bool McListModel::scroll(ScrollRequest request) {
    switch (request) {
        case ScrollRequest::LineUp:
            // Line steps do nothing while the bar is hidden; page and end requests rely only on
            // setTop's clamp.
            return bar_.shown && setTop(top() - bar_.lineStep);
        case ScrollRequest::LineDown:
            return bar_.shown && setTop(top() + bar_.lineStep);
        case ScrollRequest::PageUp:
            return setTop(top() - bar_.page);
        case ScrollRequest::PageDown:
            return setTop(top() + bar_.page);
        case ScrollRequest::Top:
            return setTop(0);
        case ScrollRequest::Bottom:
            return setTop(bar_.maxValue());
    }
    // This is reached only by a value outside the enum.
    return false;
}

bool McListModel::scrollLines(int lines) {
    return bar_.shown && setTop(top() + lines * bar_.lineStep);
}

void McListModel::bringIntoView(int row) {
    // While the bar is hidden, no scrolling happens.
    if (!bar_.shown) return;
    if (row < top()) setTop(row);
    // A row below the view becomes the last visible row. For example, with top 0, 4 visible rows
    // and row 6, the top moves to 3.
    if (visibleRows_ + top() <= row) setTop(row - visibleRows_ + 1);
}

// ---- input ----

std::optional<int> McListModel::rowAt(double y) const {
    if (visibleRows_ == 0 || y < 0) return std::nullopt;
    // Example: pitch 25, top 8 and y 60 give row 10.
    const int r = top() + static_cast<int>(std::floor(y / rowPitch_));
    if (!isRow(r)) return std::nullopt;
    return r;
}

std::optional<int> McListModel::keyTarget(ListKey key, char32_t typed) const {
    const int current = ListIndex();
    int target = 0;
    switch (key) {
        case ListKey::Up:
            target = current - 1;
            break;
        case ListKey::Down:
            target = current + 1;
            break;
        case ListKey::Home:
            target = 0;
            break;
        case ListKey::End:
            target = ListCount() - 1;
            break;
        case ListKey::PageUp:
            target = current - visibleRows_;
            break;
        case ListKey::PageDown:
            target = current + visibleRows_;
            break;
        case ListKey::Enter:
            return std::nullopt;
        case ListKey::Other: {
            // A typed value of 0 means no character was typed.
            if (typed == 0) return std::nullopt;
            const char32_t want = foldCase(typed);
            // The search always starts at row 0, so repeating a letter does not cycle through
            // rows.
            const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const ListRow& r) {
                return firstFolded(r.text) == want;
            });
            if (it == rows_.end()) return std::nullopt;
            target = static_cast<int>(it - rows_.begin());
            break;
        }
    }
    // Example: current 2 with 4 visible rows and PageUp gives -2, clamped to 0. With no rows, the
    // result is 0.
    return std::clamp(target, 0, std::max(0, ListCount() - 1));
}

KeyOutcome McListModel::keyDown(ListKey key, char32_t typed, bool ctrl, bool shift) {
    // Enter counts as a double click even in an empty list.
    if (key == ListKey::Enter) return KeyOutcome::DoubleClick;
    if (rows_.empty()) return KeyOutcome::None;
    const auto target = keyTarget(key, typed);
    if (!target || *target == ListIndex()) return KeyOutcome::None;
    bringIntoView(*target);
    // The keyboard button never matches kLeftButton, so Ctrl with a key selects one row instead of
    // toggling.
    press(*target, kKeyboardButton, ctrl, shift);
    return KeyOutcome::Moved;
}

bool McListModel::pressAt(double y, int button, bool ctrl, bool shift) {
    const auto r = rowAt(y);
    return r && press(*r, button, ctrl, shift);
}

bool McListModel::press(int row, int button, bool ctrl, bool shift) {
    if (!isRow(row)) return false;
    listIndex_ = row;
    // Inserting at lower_bound keeps selected_ ascending with no repeats.
    if (ctrl && button == kLeftButton && multiSelect_) {
        const auto it = std::lower_bound(selected_.begin(), selected_.end(), row);
        if (it != selected_.end() && *it == row)
            selected_.erase(it);
        else
            selected_.insert(it, row);
        anchorRow_ = row;
    } else if (shift && multiSelect_) {
        // Shift extends from the anchor and leaves the anchor in place.
        selectRange(anchorRow_, row);
    } else {
        anchorRow_ = row;
        selectOnly(row);
    }
    return true;
}

bool McListModel::moveListIndex(int row) {
    // Returns false when the row was outside the list and had to be clamped. With no rows, this
    // branch sets -1.
    if (row > ListCount() - 1) {
        listIndex_ = ListCount() - 1;
        return false;
    }
    if (row < 0) {
        listIndex_ = rows_.empty() ? -1 : 0;
        return false;
    }
    listIndex_ = row;
    return true;
}

MoveOutcome McListModel::mouseMove(double y, bool leftDown, bool ctrl, bool shift) {
    MoveOutcome out;
    // inBand_ is true when the pointer lies within 0..height of the surface.
    inBand_ = y >= 0 && y <= height_;
    if (leftDown && visibleRows_ > 0) {
        // The row under the pointer can be negative or past the last row; moveListIndex clamps it.
        const int wanted = top() + static_cast<int>(std::floor(y / rowPitch_));
        if (multiSelect_ && !ctrl && !shift) {
            // A drag step stops early when the pointer is outside the rows or still on the
            // previous step's row.
            if (!moveListIndex(wanted) || listIndex_ == lastDragRow_) return {false, false};
            // When a drag pushes the current row out of view, the list scrolls by one row per
            // step.
            if (listIndex_ < top())
                setTop(top() - 1);
            else if (listIndex_ >= top() + visibleRows_)
                setTop(top() + 1);
            // A Ctrl or Shift drag in multi-select mode never reaches here, so it leaves the
            // selection alone.
            selectRange(anchorRow_, listIndex_);
            out.selectionChanged = true;
        } else if (!multiSelect_) {
            if (!moveListIndex(wanted)) return {false, false};
            if (listIndex_ != lastDragRow_) {
                lastDragRow_ = listIndex_;
                selectOnly(listIndex_);
                bringIntoView(listIndex_);
                out.selectionChanged = true;
            }
        }
    }
    // The row is recorded so the next step can tell whether the pointer reached a new row.
    lastDragRow_ = ListIndex();
    return out;
}

}  // namespace questral::ui
