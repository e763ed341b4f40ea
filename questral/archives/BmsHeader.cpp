/*
 * Reads, edits and writes back the six header bytes at offset 120 of a map file image. read()
 * checks the "BMS" signature and the length before copying them. The getters build little-endian
 * values from these bytes, and the setters change bytes 122-125. writeTo() runs read() on the
 * target before copying all six bytes back.
 */
#include "questral/archives/BmsHeader.h"

#include <algorithm>

namespace questral::archives {

BmsHeader::BmsHeader(std::span<const uint8_t, 6> field) {
    std::copy(field.begin(), field.end(), field_.begin());
}

std::optional<BmsHeader> BmsHeader::read(std::span<const uint8_t> file) {
    if (file.size() < kMinimumSize || file[0] != 'B' || file[1] != 'M' || file[2] != 'S')
        return std::nullopt;
    return BmsHeader(file.subspan(kFieldOffset).first<6>());
}

uint32_t BmsHeader::attributes() const {
    return uint32_t(field_[0]) | uint32_t(field_[1]) << 8 | uint32_t(gameTypes()) << 16;
}

uint16_t BmsHeader::gameTypes() const { return static_cast<uint16_t>(field_[2] | field_[3] << 8); }

uint32_t BmsHeader::gameTypeWord() const {
    return gameTypes() | uint32_t(field_[4]) << 16 | uint32_t(field_[5]) << 24;
}

void BmsHeader::setGameTypes(uint16_t bits) {
    field_[2] = static_cast<uint8_t>(bits);
    field_[3] = static_cast<uint8_t>(bits >> 8);
}

void BmsHeader::setGameTypeWord(uint32_t word) {
    // Byte 2+i gets bits 8i to 8i+7, so the word 0x11223344 is stored as 44 33 22 11 in bytes
    // 122-125.
    for (size_t i = 0; i < 4; ++i) field_[2 + i] = static_cast<uint8_t>(word >> (8 * i));
}

bool BmsHeader::writeTo(std::span<uint8_t> file) const {
    if (!read(file)) return false;
    std::copy(field_.begin(), field_.end(), file.begin() + kFieldOffset);
    return true;
}

}  // namespace questral::archives
