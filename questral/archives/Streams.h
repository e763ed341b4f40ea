#pragma once
// How the decoders take their input and give their output when an entry is streamed rather
// than held whole: in pieces, through callbacks, so an entry's size never decides the memory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace platform {
class RandomAccessFile;
}

namespace questral::archives {

// Fills the front of `into` with the next input bytes and gives how many; 0 only at the end.
using StreamReader = std::function<size_t(std::span<uint8_t> into)>;

// Takes the next output bytes, in order. It throws to stop the decode.
using StreamWriter = std::function<void(std::span<const uint8_t> bytes)>;

// Decoded data put aside in a file already open (entries spooled one behind the other into one
// file, so that thousands of them take one descriptor): `size` bytes at `offset`, whose CRC-32
// was `crc` when they were checked. Whoever holds `file` keeps it readable.
struct SpooledData {
    std::shared_ptr<const platform::RandomAccessFile> file;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
};

}  // namespace questral::archives
