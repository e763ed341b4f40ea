#pragma once
// The bytes of a PFF archive, the game's own archive format, which the launcher writes and the
// editor reads: a 20-byte header, the entries' data, a table of 36-byte records and a 12-byte
// trailer, every word little-endian. Only the layout lives here; what a reader accepts and how it
// compares names are each program's own rules, on top of this.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qarn::pff {

inline constexpr size_t kHeaderBytes = 20;
inline constexpr size_t kRecordBytes = 36;
inline constexpr size_t kNameBytes = 16;
inline constexpr size_t kTrailerBytes = 12;
inline constexpr uint32_t kVersionTag = 0x33464650;  // "PFF3"
// The trailer: a fixed private address, four zero bytes and "KING". Nobody reads it.
inline constexpr uint8_t kTrailer[kTrailerBytes] = {10, 0, 0, 1, 0, 0, 0, 0, 'K', 'I', 'N', 'G'};

// The header; the defaults are an empty archive's.
struct Header {
    uint32_t headerSize = kHeaderBytes;
    uint32_t version = kVersionTag;
    uint32_t count = 0;
    uint32_t recordSize = kRecordBytes;
    uint32_t tableOffset = kHeaderBytes;
};

// One record of the table, its words as stored.
struct Record {
    uint32_t flags = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t packDate = 0;
    std::array<char, kNameBytes> name{};  // a 16-character name has no terminator
    uint32_t info = 0;

    // The name up to its first NUL.
    std::string_view nameView() const;
};

uint32_t getU32(const uint8_t* p);
void putU32(uint8_t* p, uint32_t v);

// `p` points at kHeaderBytes bytes.
Header decodeHeader(const uint8_t* p);
void encodeHeader(uint8_t* p, const Header& h);
// `p` points at kRecordBytes bytes.
Record decodeRecord(const uint8_t* p);
void encodeRecord(uint8_t* p, const Record& r);

}  // namespace qarn::pff
