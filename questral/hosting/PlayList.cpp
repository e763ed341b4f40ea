/*
 * Holds the play list's entries along with the current index and per-entry selection and insert
 * counts. Every reordering (moveUp, moveDown, shuffle, removeSelected) carries current_ along with
 * its entry, so current_ is always -1 or a valid index. The engine steps through the list with
 * pickNext() or draws from it with pickRandom(), and records plays with countInsert().
 */
#include "PlayList.h"

#include <algorithm>
#include <utility>

#include "platform/CaseBlindPath.h"

namespace questral::hosting {

std::string replaceNoCase(const std::string& text, const std::string& what,
                          const std::string& with) {
    if (what.empty()) return text;
    // Matching is done on lowercased copies, while the pieces come from the original text, which
    // relies on asciiLower keeping byte positions unchanged.
    const std::string lower = platform::asciiLower(text), key = platform::asciiLower(what);
    std::string out;
    size_t at = 0;
    // The search resumes after each hit, so hits never overlap: "aXa" with "x" → "yy" gives
    // "ayya".
    for (size_t hit; (hit = lower.find(key, at)) != std::string::npos; at = hit + key.size())
        out += text.substr(at, hit - at) + with;
    return out + text.substr(at);
}

std::vector<std::string> PlayList::texts() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.text);
    return out;
}

void PlayList::setCurrent(int index) {
    // Any index outside the list, such as 5 in a three-entry list, clears the current entry.
    current_ = index >= 0 && static_cast<size_t>(index) < entries_.size() ? index : -1;
}

void PlayList::add(const std::string& text) { entries_.push_back({text, 0, false}); }

void PlayList::append(const std::vector<std::string>& texts) {
    entries_.reserve(entries_.size() + texts.size());
    for (const auto& t : texts) add(t);
}

void PlayList::clear() {
    entries_.clear();
    current_ = -1;
}

size_t PlayList::removeSelected() {
    std::vector<PlayEntry> kept;
    kept.reserve(entries_.size());
    int newCurrent = -1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].selected) continue;
        // The kept entry's new position becomes current. When the current entry is removed,
        // newCurrent stays -1.
        if (static_cast<int>(i) == current_) newCurrent = static_cast<int>(kept.size());
        kept.push_back(std::move(entries_[i]));
    }
    const size_t removed = entries_.size() - kept.size();
    entries_ = std::move(kept);
    current_ = newCurrent;
    return removed;
}

void PlayList::select(size_t i, bool on) { entries_.at(i).selected = on; }

void PlayList::selectAll(bool on) {
    for (auto& e : entries_) e.selected = on;
}

std::vector<size_t> PlayList::selectedIndexes() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].selected) out.push_back(i);
    return out;
}

PlayList::Move PlayList::moveUp() {
    // A valid current_ implies a non-empty list, which moveDown relies on for its size() - 1.
    if (current_ < 0) return Move::NoCurrent;
    if (current_ == 0) return Move::AtEdge;
    for (size_t i = 1; i < entries_.size(); ++i) {
        // Scanning from the top moves a selected run as a whole. With 2 and 3 selected, 2 moves to
        // 1 and then 3 moves into the freed 2. A run starting at 0 is skipped.
        if (!entries_[i].selected || entries_[i - 1].selected) continue;
        std::swap(entries_[i], entries_[i - 1]);
        if (current_ == static_cast<int>(i))
            current_ = static_cast<int>(i - 1);
        else if (current_ == static_cast<int>(i - 1))
            current_ = static_cast<int>(i);
    }
    // Moved is returned even when no entry was selected and nothing moved.
    return Move::Moved;
}

PlayList::Move PlayList::moveDown() {
    if (current_ < 0) return Move::NoCurrent;
    if (current_ + 1 == static_cast<int>(entries_.size())) return Move::AtEdge;
    // The mirror of moveUp: scanning from the bottom, i starts at size() - 2.
    for (size_t i = entries_.size() - 1; i-- > 0;) {
        if (!entries_[i].selected || entries_[i + 1].selected) continue;
        std::swap(entries_[i], entries_[i + 1]);
        if (current_ == static_cast<int>(i))
            current_ = static_cast<int>(i + 1);
        else if (current_ == static_cast<int>(i + 1))
            current_ = static_cast<int>(i);
    }
    return Move::Moved;
}

void PlayList::replaceInSelected(const std::string& what, const std::string& with) {
    for (auto& e : entries_) {
        if (!e.selected) continue;
        // Counts and selection are reset even when `what` does not occur in the entry.
        e = {replaceNoCase(e.text, what, with), 0, false};
    }
}

int PlayList::find(const std::string& what, size_t from) const {
    // An empty `what` matches the first entry at `from`, and a `from` past the end gives -1.
    const std::string key = platform::asciiLower(what);
    for (size_t i = from; i < entries_.size(); ++i)
        if (platform::asciiLower(entries_[i].text).find(key) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

void PlayList::shuffle(platform::Random& random) {
    for (size_t i = entries_.size(); i > 1; --i) {
        // Each step swaps position i - 1 with a pick from [0, i), and the current index follows
        // whichever of the two entries it named.
        const size_t j = platform::randomIndex(random, i);
        std::swap(entries_[i - 1], entries_[j]);
        if (current_ == static_cast<int>(i - 1))
            current_ = static_cast<int>(j);
        else if (current_ == static_cast<int>(j))
            current_ = static_cast<int>(i - 1);
    }
}

int PlayList::pickNext() {
    if (entries_.empty()) return -1;
    const int n = static_cast<int>(entries_.size());
    if (current_ >= 0 && current_ < n) entries_[current_].selected = false;
    // From -1, or from the last entry, this wraps to 0. Selections on other entries are left as
    // they are.
    current_ = current_ + 1 >= n ? 0 : current_ + 1;
    entries_[current_].selected = true;
    return current_;
}

int PlayList::pickRandom(platform::Random& random) const {
    if (entries_.empty()) return -1;
    // The pick does not change current_, the selection or the counts.
    return static_cast<int>(platform::randomIndex(random, entries_.size()));
}

void PlayList::resetCounts() {
    for (auto& e : entries_) e.inserts = 0;
}

}  // namespace questral::hosting
