/*
 * Tests of the play list: moving selected entries with their insert counts, removing selected ones
 * while tracking the current entry, picking entries in order or at random, shuffling, and
 * case-blind search and replace. Each test builds a list with make and compares it to an expected
 * string from show.
 */
#include <gtest/gtest.h>

#include "platform/fakes/FakeRandom.h"
#include "questral/hosting/PlayList.h"

using questral::hosting::PlayList;

namespace {

// A list of entries "a".."e" with counts 10..14; `sel` marks the selected ones, `cur` current.
PlayList make(size_t n, const std::string& sel, int cur) {
    PlayList l;
    // Each entry's text is one letter, 'a' for index 0; show reads only that first letter.
    for (size_t i = 0; i < n; ++i) l.add(std::string(1, char('a' + i)));
    for (size_t i = 0; i < n; ++i) {
        // Entry i gets 10+i inserts, so a count names its entry after any move: 13 is always "d".
        for (long long k = 0; k < 10 + static_cast<long long>(i); ++k) l.countInsert(i);
        // sel needs at least n characters; any character but 'x' leaves the entry unselected.
        l.select(i, sel[i] == 'x');
    }
    l.setCurrent(cur);
    return l;
}

// Texts with their counts and selection: "a10 B11" (capital = selected).
std::string show(const PlayList& l) {
    std::string s;
    for (const auto& e : l.entries()) {
        if (!s.empty()) s += ' ';
        // A selected "b" shows as 'B', shifted from the lowercase range.
        s += e.selected ? char(e.text[0] - 'a' + 'A') : e.text[0];
        s += std::to_string(e.inserts);
    }
    return s;
}

}  // namespace

TEST(PlayList, MovesSelectedEntriesWithTheirCounts) {
    struct Row {
        const char* name;
        size_t n;
        const char* sel;
        int cur;
        bool up;
        const char* want;
        int wantCurrent;
    };
    // Selected entries move one step as a block and the current index follows its entry. A
    // selected run already at the edge stays put while other selected entries still move: with
    // "xx.x" moved up, d swaps with c and the current goes from 3 to 2.
    const Row rows[] = {
        {"down two adjacent", 4, ".xx.", 1, false, "a10 d13 B11 C12", 2},
        {"up two adjacent", 4, ".xx.", 2, true, "B11 C12 a10 d13", 1},
        {"up gapped", 5, ".x.x.", 1, true, "B11 a10 D13 c12 e14", 0},
        {"up run at the top stays", 4, "xx.x", 3, true, "A10 B11 D13 c12", 2},
        {"down run at the bottom stays", 4, "x.xx", 0, false, "b11 A10 C12 D13", 1},
        {"current at the top: nothing", 3, "xx.", 0, true, "A10 B11 c12", 0},
        {"current at the bottom: nothing", 3, ".xx", 2, false, "a10 B11 C12", 2},
    };
    for (const auto& r : rows) {
        PlayList l = make(r.n, r.sel, r.cur);
        r.up ? l.moveUp() : l.moveDown();
        EXPECT_EQ(show(l), r.want) << r.name;
        EXPECT_EQ(l.current(), r.wantCurrent) << r.name;
    }
    // With no current entry (-1) neither move does anything and both report NoCurrent.
    PlayList none = make(3, "x..", -1);
    EXPECT_EQ(none.moveUp(), PlayList::Move::NoCurrent);
    EXPECT_EQ(none.moveDown(), PlayList::Move::NoCurrent);
}

TEST(PlayList, RemovesSelectedAndKeepsTheCurrentEntry) {
    struct Row {
        const char* sel;
        int cur;
        const char* want;
        int wantCurrent;
    };
    // The current entry keeps pointing at the same text: d at 3 becomes 1 once a and c go. If the
    // current entry is itself removed, the current becomes -1.
    const Row rows[] = {
        {"x.x.x", 3, "b11 d13", 1},
        {"xxxxx", 2, "", -1},
        {".....", 4, "a10 b11 c12 d13 e14", 4},
        {"..x..", 2, "a10 b11 d13 e14", -1},
    };
    for (const auto& r : rows) {
        PlayList l = make(5, r.sel, r.cur);
        l.removeSelected();
        EXPECT_EQ(show(l), r.want) << r.sel;
        EXPECT_EQ(l.current(), r.wantCurrent) << r.sel;
    }
}

TEST(PlayList, NextInOrderWrapsAndMovesTheSelection) {
    PlayList l = make(3, "...", -1);
    std::vector<int> picks;
    // With no current entry, picking starts at 0 and wraps after the last entry. Only the last
    // pick is left selected.
    for (int i = 0; i < 4; ++i) picks.push_back(l.pickNext());
    EXPECT_EQ(picks, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(show(l), "A10 b11 c12");
    PlayList empty;
    EXPECT_EQ(empty.pickNext(), -1);
}

TEST(PlayList, RandomPicksAreUniformOverTheEntries) {
    platform::FakeRandom r;
    // Fractions are used one per pick, in order. With two entries, 0.49 gives 0 and 0.5 gives 1,
    // as flooring 0.5 × 2 = 1 gives.
    r.values = {0.0, 0.49, 0.5, 0.999999, 0.7};
    PlayList one = make(1, ".", -1), two = make(2, "..", -1);
    EXPECT_EQ(one.pickRandom(r), 0);
    EXPECT_EQ(two.pickRandom(r), 0);
    EXPECT_EQ(two.pickRandom(r), 1);
    EXPECT_EQ(two.pickRandom(r), 1);
    EXPECT_EQ(one.pickRandom(r), 0);
}

TEST(PlayList, ShuffleKeepsEveryEntryWithItsCount) {
    platform::SeededRandom r(7);
    PlayList l = make(5, ".....", -1);
    l.shuffle(r);
    auto e = l.entries();
    // Sorting by text lets each count be checked against its letter.
    std::sort(e.begin(), e.end(), [](auto& x, auto& y) { return x.text < y.text; });
    for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i].inserts, 10 + static_cast<long long>(i));
    EXPECT_NE(show(l), "a10 b11 c12 d13 e14");
}

TEST(PlayList, SearchAndReplaceIgnoreCase) {
    PlayList l;
    l.append({"/maps/Desert.bms", "/maps/forest.bms", "/MAPS/desert2.bms"});
    EXPECT_EQ(l.find("desert", 0), 0);
    EXPECT_EQ(l.find("desert", 1), 2);
    EXPECT_EQ(l.find("desert", 3), -1);
    // An empty pattern matches at the start index itself.
    EXPECT_EQ(l.find("", 1), 1);
    l.countInsert(0);
    l.select(0, true);
    l.select(2, true);
    l.replaceInSelected("/maps/", "/srv/");
    EXPECT_EQ(l.texts(), (std::vector<std::string>{"/srv/Desert.bms", "/maps/forest.bms",
                                                   "/srv/desert2.bms"}));
    // Replacing changes only the texts: counts stay and the selection is cleared.
    EXPECT_EQ(l.at(0).inserts, 0);
    EXPECT_TRUE(l.selectedIndexes().empty());
}
