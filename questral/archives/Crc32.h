#pragma once
// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320, register started at all ones,
// result complemented): the checksum of ZIP entries, of PFF entries and of whole files.

#include <array>
#include <cstdint>
#include <span>

namespace questral::archives {

// Continues a CRC-32 over more bytes. `crc` is a finished CRC (0 to start), as zlib's crc32()
// takes it, so crc32Update(crc32Update(0, a), b) == crc32(a followed by b).
uint32_t crc32Update(uint32_t crc, std::span<const uint8_t> data);

// The CRC-32 of the bytes; 0 for none.
uint32_t crc32(std::span<const uint8_t> data);

// Where the processor multiplies carry-less in 512-bit registers, inputs of 64 bytes and more
// go through them; false keeps them to 128-bit ones, so that tests can check both ways.
void crc32AllowWideRegisters(bool allowed);

// The 256-entry table of the byte-at-a-time step, shared by every user.
const std::array<uint32_t, 256>& crc32Table();

// Register-level interface for callers that feed bytes one at a time (the cipher's key
// updates, streaming checks). Signed results keep the bit pattern callers store.
class Cls_CRC32 {
public:
    Cls_CRC32();

    // Starts the register at all ones.
    void ResetCRC32();
    // Feeds one byte into the register.
    void CalcCRC32Byte(uint8_t value);
    // The complement of the register; the register is unchanged.
    int32_t CRC32() const;
    // Sets the register as given.
    void CRC32(int32_t value);
    // Table entry 0..255; throws std::out_of_range outside that range.
    int32_t GetcrcTable(int index) const;
    // The CRC-32 of the whole array; the register ends holding it.
    int32_t CalcCRC32File(std::span<const uint8_t> bytes);

private:
    std::array<int32_t, 256> crcTable{};
    int32_t crcValue = 0;
};

}  // namespace questral::archives
