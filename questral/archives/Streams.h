#pragma once
// How the decoders take their input and give their output when an entry is streamed rather
// than held whole: in pieces, through callbacks, so an entry's size never decides the memory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace questral::archives {

// Fills the front of `into` with the next input bytes and gives how many; 0 only at the end.
using StreamReader = std::function<size_t(std::span<uint8_t> into)>;

// Takes the next output bytes, in order. It throws to stop the decode.
using StreamWriter = std::function<void(std::span<const uint8_t> bytes)>;

}  // namespace questral::archives
