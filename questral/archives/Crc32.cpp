#include "questral/archives/Crc32.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace questral::archives {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr int kSlices = 16;

// tables[0] is the classic byte table; tables[k][n] is the CRC of byte n followed by k zero
// bytes, which lets the loop fold sixteen input bytes per step with independent look-ups.
using SliceTables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr SliceTables makeTables() {
    SliceTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ kPolynomial : c >> 1;
        t[0][n] = c;
    }
    for (int s = 1; s < kSlices; ++s) {
        for (uint32_t n = 0; n < 256; ++n) {
            const uint32_t prev = t[s - 1][n];
            t[s][n] = (prev >> 8) ^ t[0][prev & 0xFFu];
        }
    }
    return t;
}

constexpr SliceTables kTables = makeTables();

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

#if defined(__x86_64__)
#define QARN_CLMUL __attribute__((target("pclmul,sse4.1")))

QARN_CLMUL inline __m128i load(const uint8_t* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// Moves 128 bits of register forward over the distance that `k` encodes.
QARN_CLMUL inline __m128i fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// Carry-less multiplication folds 64 bytes per step (the published PCLMULQDQ method for the
// reflected polynomial); the constants are x^n mod P, bit-reflected, for the fold distances
// 544/480, 416/352, 288/224 and 160/96 bits, and the Barrett pair: floor(x^95 / P) as 64 bits,
// and P.
QARN_CLMUL uint32_t foldRegister(uint32_t reg, const uint8_t* p, size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k48 = _mm_set_epi64x(0x174359406, 0x03db1ecdc);
    const __m128i k32 = _mm_set_epi64x(0x15a546366, 0x0f1da05aa);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i barrett =
        _mm_set_epi64x(0x1db710641, static_cast<long long>(0xb4e5b025f7011641ull));
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x1 = _mm_xor_si128(fold(x1, k1k2), load(p));
        x2 = _mm_xor_si128(fold(x2, k1k2), load(p + 16));
        x3 = _mm_xor_si128(fold(x3, k1k2), load(p + 32));
        x4 = _mm_xor_si128(fold(x4, k1k2), load(p + 48));
    }
    // The four lanes meet in one step, each folded over its own distance to the last: a short
    // input pays one fold's latency here, not three in a row.
    x1 = _mm_xor_si128(_mm_xor_si128(fold(x1, k48), fold(x2, k32)),
                       _mm_xor_si128(fold(x3, k3k4), x4));
    for (; n >= 16; p += 16, n -= 16) x1 = _mm_xor_si128(fold(x1, k3k4), load(p));
    // 128 bits to 96, then to 32 in one Barrett reduction: three multiplications in a row
    // where a step through 64 bits took four.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(k3k4, x1, 0x01));
    __m128i t = _mm_clmulepi64_si128(x1, barrett, 0x00);
    t = _mm_clmulepi64_si128(t, barrett, 0x10);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 2));
}

// Asked once before main, so a call on a short input does not pay for a guarded static.
const bool kHasCarryLessMultiply = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}();
bool hasCarryLessMultiply() { return kHasCarryLessMultiply; }
#endif

uint32_t updateRegister(uint32_t reg, const uint8_t* p, size_t n) {
    const auto& t = kTables;
#if defined(__x86_64__)
    if (n >= 64 && hasCarryLessMultiply()) {
        const size_t whole = n & ~size_t(15);
        reg = foldRegister(reg, p, whole);
        p += whole;
        n -= whole;
    }
#endif
    while (n >= 16) {
        const uint32_t a = load32(p) ^ reg;
        const uint32_t b = load32(p + 4);
        const uint32_t c = load32(p + 8);
        const uint32_t d = load32(p + 12);
        reg = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
              t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
              t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
              t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
        p += 16;
        n -= 16;
    }
    while (n--) reg = t[0][(reg ^ *p++) & 0xFF] ^ (reg >> 8);
    return reg;
}

}  // namespace

uint32_t crc32Update(uint32_t crc, std::span<const uint8_t> data) {
    return ~updateRegister(~crc, data.data(), data.size());
}

uint32_t crc32(std::span<const uint8_t> data) { return crc32Update(0, data); }

const std::array<uint32_t, 256>& crc32Table() { return kTables[0]; }

Cls_CRC32::Cls_CRC32() {
    for (size_t n = 0; n < 256; ++n) crcTable[n] = static_cast<int32_t>(kTables[0][n]);
}

void Cls_CRC32::ResetCRC32() { crcValue = -1; }

void Cls_CRC32::CalcCRC32Byte(uint8_t value) {
    const auto reg = static_cast<uint32_t>(crcValue);
    crcValue = static_cast<int32_t>(kTables[0][(reg ^ value) & 0xFFu] ^ (reg >> 8));
}

int32_t Cls_CRC32::CRC32() const { return static_cast<int32_t>(~static_cast<uint32_t>(crcValue)); }

void Cls_CRC32::CRC32(int32_t value) { crcValue = value; }

int32_t Cls_CRC32::GetcrcTable(int index) const {
    if (index < 0 || index > 255) throw std::out_of_range("CRC table index out of range");
    return crcTable[static_cast<size_t>(index)];
}

int32_t Cls_CRC32::CalcCRC32File(std::span<const uint8_t> bytes) {
    ResetCRC32();
    const uint32_t reg =
        updateRegister(static_cast<uint32_t>(crcValue), bytes.data(), bytes.size());
    crcValue = static_cast<int32_t>(~reg);
    return crcValue;
}

}  // namespace questral::archives
