#pragma once
// Game files may be stored scrambled: archive entries with bit 0 of their flag word set, and
// text definition files that begin "SCR\x01". Restoring them needs the game's own routines and
// keys, which this program does not carry. The routines plug in here; without one, such data is
// refused with one clear report instead of being read as garbage.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace qarnedit {

// Restores, in place, the bytes of an archive entry stored scrambled. False when it cannot.
using EntryDescrambler = std::function<bool(std::span<std::byte> bytes)>;
// Restores, in place, the bytes behind the "SCR\x01" mark of a text file, driven by the key
// the reader passes. False when it cannot.
using TextDescrambler = std::function<bool(std::span<std::byte> bytes, uint32_t key)>;

struct Descramblers {
    EntryDescrambler entry;  // empty: scrambled entries are refused
    TextDescrambler text;    // empty: scrambled text files are refused
    // The refusal is reported once per run; repeating it for every file helps nobody.
    bool entryRefusalShown = false;
    bool textRefusalShown = false;
};

}  // namespace qarnedit
