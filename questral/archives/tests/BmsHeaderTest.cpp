/*
 * Tests BmsHeader on synthetic map files. Reads take the attribute and game-type words near byte
 * 120, and writes change only the game-type bytes. Buffers that are too short or lack the BMS
 * magic are refused both for reading and for writing, and a refused write leaves the buffer
 * unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "questral/archives/BmsHeader.h"

using namespace questral::archives;

namespace {

std::vector<uint8_t> mapFile(size_t size) {
    // Building at least 126 bytes and resizing afterwards lets mapFile(125) keep the magic and
    // field but lose byte 125.
    std::vector<uint8_t> f(std::max<size_t>(size, 126), 0xEE);
    f[0] = 'B';
    f[1] = 'M';
    f[2] = 'S';
    // attribute word 0x22001234 (Team deathmatch and Deathmatch), next field ends in 0xBEEF
    const uint8_t field[] = {0x34, 0x12, 0x00, 0x22, 0xEF, 0xBE};
    std::copy(std::begin(field), std::end(field), f.begin() + 120);
    f.resize(size);
    return f;
}

}  // namespace

TEST(BmsHeader, ReadsAndSetsTheGameTypes) {
    auto file = mapFile(400);
    auto h = BmsHeader::read(file);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->attributes(), 0x22001234u);
    EXPECT_EQ(h->gameTypes(), kGameTeamDeathmatch | kGameDeathmatch);
    // Bytes 122-125 read little-endian: 00 22 EF BE gives 0xBEEF2200, so the game types sit in its
    // low half.
    EXPECT_EQ(h->gameTypeWord(), 0xBEEF2200u);
    h->setGameTypes(kGameCaptureTheFlag | kGameAttackDefend);
    EXPECT_EQ(h->gameTypeWord(), 0xBEEF1080u) << "bytes 124-125 stay";
    ASSERT_TRUE(h->writeTo(file));
    auto expected = mapFile(400);
    expected[122] = 0x80;
    expected[123] = 0x10;
    EXPECT_EQ(file, expected) << "only the game-type bytes change";
    h->setGameTypeWord(0x12345678u);
    ASSERT_TRUE(h->writeTo(file));
    EXPECT_EQ(BmsHeader::read(file)->gameTypeWord(), 0x12345678u);
}

TEST(BmsHeader, RefusesWhatIsNotAMap) {
    auto wrongMagic = mapFile(200);
    wrongMagic[2] = 's';
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"too short by one", mapFile(125)},
        {"not BMS", wrongMagic},
    };
    const auto header = BmsHeader::read(mapFile(126));
    ASSERT_TRUE(header) << "126 bytes are enough";
    // The valid header is written into each bad buffer too, and the buffer must come back
    // identical.
    for (auto [label, bytes] : cases) {
        EXPECT_FALSE(BmsHeader::read(bytes)) << label;
        const auto before = bytes;
        EXPECT_FALSE(header->writeTo(bytes)) << label;
        EXPECT_EQ(bytes, before) << label;
    }
}
