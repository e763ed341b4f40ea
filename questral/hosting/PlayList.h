#pragma once
// The auto host's play list: map paths or web addresses in play order, each with the number of
// times the engine has put it in since the last stop, a selection and a current entry. Counts
// and selection travel with their entries whenever entries move.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Random.h"

namespace questral::hosting {

struct PlayEntry {
    std::string text;  // full path or URL, UTF-8
    long long inserts = 0;
    bool selected = false;
};

class PlayList {
public:
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const PlayEntry& at(size_t i) const { return entries_.at(i); }
    const std::vector<PlayEntry>& entries() const { return entries_; }
    std::vector<std::string> texts() const;

    // The current entry, -1 for none.
    int current() const { return current_; }
    void setCurrent(int index);

    void add(const std::string& text);
    void append(const std::vector<std::string>& texts);
    void clear();
    // Removes every selected entry in one pass; the current entry stays current when it is
    // kept. The number removed.
    size_t removeSelected();

    void select(size_t i, bool on);
    void selectAll(bool on);
    std::vector<size_t> selectedIndexes() const;

    enum class Move { NoCurrent, AtEdge, Moved };
    // Moves each selected entry one place up (down); a selected run that already touches the
    // edge stays where it is, keeping its order and selection.
    Move moveUp();
    Move moveDown();

    // In every selected entry, each occurrence of `what` (ASCII case ignored) becomes `with`;
    // such entries start counting again and lose their selection.
    void replaceInSelected(const std::string& what, const std::string& with);
    // The first entry at or after `from` whose text holds `what` (ASCII case ignored); -1.
    int find(const std::string& what, size_t from) const;

    // Fisher-Yates over the whole entries.
    void shuffle(platform::Random& random);

    // The engine's choices. In order: the entry after the current one (wrapping to 0) becomes
    // current and the only one of the two selected. Both return -1 for an empty list.
    int pickNext();
    int pickRandom(platform::Random& random) const;

    void countInsert(size_t i) { entries_.at(i).inserts += 1; }
    void resetCounts();

private:
    std::vector<PlayEntry> entries_;
    int current_ = -1;
};

// ASCII-case-blind search and replace.
std::string replaceNoCase(const std::string& text, const std::string& what,
                          const std::string& with);

}  // namespace questral::hosting
