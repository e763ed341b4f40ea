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

[[gnu::always_inline]] QARN_CLMUL inline __m128i load(const uint8_t* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// Moves 128 bits of register forward over the distance that `k` encodes.
[[gnu::always_inline]] QARN_CLMUL inline __m128i fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// Carry-less multiplication folds 64 bytes per step (the published PCLMULQDQ method for the
// reflected polynomial); the constants are x^n mod P, bit-reflected, low half first, for the
// fold distances 544/480, 416/352, 288/224 and 160/96 bits, and the Barrett pair: floor(x^95 /
// P) as 64 bits, and P.
constexpr long long kFold64[2] = {0x154442bd4, 0x1c6e41596};
constexpr long long kFold48[2] = {0x03db1ecdc, 0x174359406};
constexpr long long kFold32[2] = {0x0f1da05aa, 0x15a546366};
constexpr long long kFold16[2] = {0x1751997d0, 0x0ccaa009e};

// From the 128 bits where the lanes met: 16-byte steps, then down to the 32-bit register.
[[gnu::always_inline]] QARN_CLMUL inline uint32_t reduceRegister(__m128i x1, const uint8_t* p,
                                                                 size_t n) {
    const __m128i k3k4 = _mm_set_epi64x(kFold16[1], kFold16[0]);
    const __m128i barrett =
        _mm_set_epi64x(0x1db710641, static_cast<long long>(0xb4e5b025f7011641ull));
    for (; n >= 16; p += 16, n -= 16) x1 = _mm_xor_si128(fold(x1, k3k4), load(p));
    // 128 bits to 96, then to 32 in one Barrett reduction: three multiplications in a row
    // where a step through 64 bits took four.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(k3k4, x1, 0x01));
    __m128i t = _mm_clmulepi64_si128(x1, barrett, 0x00);
    t = _mm_clmulepi64_si128(t, barrett, 0x10);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 2));
}

// At least 64 bytes, a multiple of 16.
[[gnu::always_inline]] QARN_CLMUL inline uint32_t foldRegister(uint32_t reg, const uint8_t* p,
                                                               size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(kFold64[1], kFold64[0]);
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
    x1 = _mm_xor_si128(_mm_xor_si128(fold(x1, _mm_set_epi64x(kFold48[1], kFold48[0])),
                                     fold(x2, _mm_set_epi64x(kFold32[1], kFold32[0]))),
                       _mm_xor_si128(fold(x3, _mm_set_epi64x(kFold16[1], kFold16[0])), x4));
    return reduceRegister(x1, p, n);
}

#define QARN_WIDE_CLMUL __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1")))

// The same with the four lanes in one 512-bit register: one multiplication pair per 64 bytes
// and for the lanes' meeting, where the 128-bit way takes four and three.
QARN_WIDE_CLMUL uint32_t foldRegisterWide(uint32_t reg, const uint8_t* p, size_t n) {
    const __m512i k1k2 = _mm512_set_epi64(kFold64[1], kFold64[0], kFold64[1], kFold64[0],
                                          kFold64[1], kFold64[0], kFold64[1], kFold64[0]);
    __m512i x = _mm512_xor_si512(_mm512_loadu_si512(p),
                                 _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x = _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k1k2, 0x00),
                                      _mm512_clmulepi64_epi128(x, k1k2, 0x11),
                                      _mm512_loadu_si512(p), 0x96);
    }
    // Each lane over its own distance to the last one, which stays as it is.
    const __m512i meet = _mm512_set_epi64(0, 0, kFold16[1], kFold16[0], kFold32[1], kFold32[0],
                                          kFold48[1], kFold48[0]);
    x = _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, meet, 0x00),
                                  _mm512_clmulepi64_epi128(x, meet, 0x11),
                                  _mm512_maskz_mov_epi64(0xC0, x), 0x96);
    // The zeroing forms: the plain ones start from an undefined register, which the compiler
    // warns of.
    const __m256i y = _mm256_xor_si256(_mm512_maskz_extracti64x4_epi64(0xF, x, 0),
                                       _mm512_maskz_extracti64x4_epi64(0xF, x, 1));
    return reduceRegister(_mm_xor_si128(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1)),
                          p, n);
}

// Asked once before main, so a call on a short input does not pay for a guarded static.
const bool kHasCarryLessMultiply = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}();
const bool kHasWideCarryLessMultiply = [] {
    __builtin_cpu_init();
    return kHasCarryLessMultiply && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("vpclmulqdq");
}();
bool useWide = kHasWideCarryLessMultiply;
bool hasCarryLessMultiply() { return kHasCarryLessMultiply; }
#endif

// Sixteen bytes per step by table, then single bytes.
uint32_t tableRegister(uint32_t reg, const uint8_t* p, size_t n) {
    const auto& t = kTables;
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

#if defined(__x86_64__)
// At least 64 bytes, all in one function: a short input pays for one call, not a chain.
QARN_CLMUL uint32_t clmulRegister(uint32_t reg, const uint8_t* p, size_t n) {
    const size_t whole = n & ~size_t(15);
    reg = useWide ? foldRegisterWide(reg, p, whole) : foldRegister(reg, p, whole);
    if (whole == n) return reg;
    const auto& t = kTables;
    for (p += whole, n -= whole; n--;) reg = t[0][(reg ^ *p++) & 0xFF] ^ (reg >> 8);
    return reg;
}
#endif

[[gnu::always_inline]] inline uint32_t updateRegister(uint32_t reg, const uint8_t* p, size_t n) {
#if defined(__x86_64__)
    if (n >= 64 && hasCarryLessMultiply()) return clmulRegister(reg, p, n);
#endif
    return tableRegister(reg, p, n);
}

}  // namespace

uint32_t crc32Update(uint32_t crc, std::span<const uint8_t> data) {
    return ~updateRegister(~crc, data.data(), data.size());
}

uint32_t crc32(std::span<const uint8_t> data) { return crc32Update(0, data); }

void crc32AllowWideRegisters(bool allowed) {
#if defined(__x86_64__)
    useWide = allowed && kHasWideCarryLessMultiply;
#else
    (void)allowed;
#endif
}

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
