/*
 * Tests a CRC-32 routine against its published check value, against zlib's crc32, and against the
 * byte-at-a-time register class Cls_CRC32. The routine is checked at every alignment and short
 * length, with both wide and 128-bit register paths. Chained crc32Update calls must equal a single
 * call. The register class keeps an unfinished value: CRC32() reads it back complemented, and the
 * CRC32(x) setter stores x so that the getter returns ~x.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "questral/archives/Crc32.h"

using namespace questral::archives;

namespace {

std::span<const uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

}  // namespace

TEST(Crc32, CheckValueAndEmpty) {
    EXPECT_EQ(crc32(bytesOf("123456789")), 0xCBF43926u);
    // All-ones start and final complement cancel on empty input, so the result is 0.
    EXPECT_EQ(crc32({}), 0u);
    Cls_CRC32 c;
    EXPECT_EQ(c.CalcCRC32File(bytesOf("123456789")), static_cast<int32_t>(0xCBF43926u));
    // CalcCRC32File leaves the finished CRC in the register, so the complementing getter returns
    // its inverse.
    EXPECT_EQ(c.CRC32(), static_cast<int32_t>(~0xCBF43926u)) << "the register holds the result";
    EXPECT_EQ(c.CalcCRC32File({}), 0);
}

// Every length and alignment around the 16-byte fold, against zlib and the byte-wise register,
// through 512-bit registers (where the processor has them) and through 128-bit ones.
TEST(Crc32, MatchesZlibAndByteStepAtEveryLengthAndOffset) {
    const auto data = randomBytes(300, 7);
    Cls_CRC32 reg;
    for (const bool wide : {true, false}) {
        crc32AllowWideRegisters(wide);
        for (size_t off = 0; off < 17; ++off) {
            // Offsets 0 to 16 hit every alignment modulo 16. Lengths go up by 1 through 40 and
            // then by 13, which covers each length near the fold while keeping the loop short.
            for (size_t len = 0; off + len <= data.size(); len += (len < 40 ? 1 : 13)) {
                const std::span<const uint8_t> part(data.data() + off, len);
                const auto expect =
                    static_cast<uint32_t>(::crc32(0, part.data(), static_cast<uInt>(len)));
                ASSERT_EQ(crc32(part), expect)
                    << "offset " << off << " length " << len << " wide " << wide;
                reg.ResetCRC32();
                // Bytes fed one at a time leave the register unfinished, so the getter's
                // complement gives the final CRC directly.
                for (uint8_t b : part) reg.CalcCRC32Byte(b);
                ASSERT_EQ(static_cast<uint32_t>(reg.CRC32()), expect)
                    << "byte step, length " << len;
            }
        }
    }
    // The register-width switch is process-wide, so it is restored for later tests.
    crc32AllowWideRegisters(true);
}

TEST(Crc32, UpdateChainsLikeOneCall) {
    const auto data = randomBytes(1000, 3);
    const std::span<const uint8_t> all(data);
    // Splitting at 333, which is not a multiple of 16, makes the first call end mid-fold and the
    // second start unaligned.
    EXPECT_EQ(crc32Update(crc32Update(0, all.first(333)), all.subspan(333)), crc32(all));
    const auto big = randomBytes(100003, 4);
    EXPECT_EQ(crc32(big),
              static_cast<uint32_t>(::crc32(0, big.data(), static_cast<uInt>(big.size()))));
}

TEST(Crc32, RegisterInterface) {
    Cls_CRC32 c;
    c.ResetCRC32();
    EXPECT_EQ(c.CRC32(), 0) << "complement of all ones";
    c.CRC32(0x1234);
    EXPECT_EQ(c.CRC32(), ~0x1234);
    EXPECT_EQ(c.GetcrcTable(1), 0x77073096);
    EXPECT_EQ(static_cast<uint32_t>(c.GetcrcTable(255)), 0x2D02EF8Du);
    // The table has 256 entries, and an index outside 0 to 255 throws.
    EXPECT_THROW(c.GetcrcTable(256), std::out_of_range);
    EXPECT_THROW(c.GetcrcTable(-1), std::out_of_range);
}
