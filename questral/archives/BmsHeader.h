#pragma once
// The game-type field of a binary mission file's header (*.BMS, little-endian): bytes 120-123
// are the attribute word, whose upper half (bytes 122-123) holds one bit per game type the map
// offers; bytes 124-125 belong to the next field and are carried along unchanged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace questral::archives {

enum BmsGameType : uint16_t {
    kGameAttackDefend = 0x0080,
    kGameCooperative = 0x0100,
    kGameDeathmatch = 0x0200,
    kGameKingOfTheHill = 0x0400,
    kGameFlagball = 0x0800,
    kGameCaptureTheFlag = 0x1000,
    kGameTeamDeathmatch = 0x2000,
    kGameTeamKingOfTheHill = 0x4000,
    kGameSearchAndDestroy = 0x8000,
};

class BmsHeader {
public:
    // Bytes a map needs for the fields read here: through byte 125.
    static constexpr size_t kMinimumSize = 126;

    // The header of a map file (its first bytes or all of it); nullopt when the bytes do not
    // begin with "BMS" or end before byte 125.
    static std::optional<BmsHeader> read(std::span<const uint8_t> file);

    uint32_t attributes() const;  // bytes 120-123
    uint16_t gameTypes() const;   // bytes 122-123
    // Bytes 122-125 as one 32-bit value: the game types and the low half of the next field.
    uint32_t gameTypeWord() const;

    // Sets the game-type bits; bytes 124-125 keep their value.
    void setGameTypes(uint16_t bits);
    void setGameTypeWord(uint32_t word);

    // Writes bytes 120-125 into a map file image; false (and nothing written) when the image
    // is not a map that read() accepts.
    bool writeTo(std::span<uint8_t> file) const;

private:
    static constexpr size_t kFieldOffset = 120;
    explicit BmsHeader(std::span<const uint8_t, 6> field);
    std::array<uint8_t, 6> field_{};  // bytes 120-125
};

}  // namespace questral::archives
