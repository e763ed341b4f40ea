#include "Base64.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QARN_BASE64_AVX2 1
#endif

namespace questral::exchange {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every 12-bit value to its two characters: three input bytes take two look-ups instead of four.
constexpr std::array<char, 2 * 4096> kPairs = [] {
    std::array<char, 2 * 4096> t{};
    for (unsigned v = 0; v < 4096; ++v) {
        t[2 * v] = kAlphabet[v >> 6];
        t[2 * v + 1] = kAlphabet[v & 63];
    }
    return t;
}();

void encodeTail(const unsigned char* in, size_t n, char* o) {
    if (n == 1) {
        o[0] = kAlphabet[in[0] >> 2];
        o[1] = kAlphabet[(in[0] & 3) << 4];
    } else if (n == 2) {
        const unsigned v = unsigned(in[0]) << 8 | in[1];
        o[0] = kAlphabet[v >> 10];
        o[1] = kAlphabet[(v >> 4) & 63];
        o[2] = kAlphabet[(v & 15) << 2];
    }
}

void encodePortable(const unsigned char* in, size_t n, char* o) {
    size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        std::memcpy(o, &kPairs[2 * (v >> 12)], 2);
        std::memcpy(o + 2, &kPairs[2 * (v & 0xfff)], 2);
    }
    encodeTail(in + i, n - i, o);
}

#ifdef QARN_BASE64_AVX2
// 24 bytes to 32 characters per step: each 128-bit lane spreads its 12 bytes into four 32-bit
// words of three bytes, cuts each word into four 6-bit indices with two multiplies, and turns
// the indices into characters by adding a per-range offset chosen with a byte shuffle.
__attribute__((target("avx2"))) size_t encodeBlocksAvx2(const unsigned char* in, size_t n,
                                                        char* o) {
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i offsets =
        _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                         'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    size_t i = 0;
    // Each step reads 28 bytes (two 16-byte loads 12 apart) and uses 24 of them.
    for (; i + 28 <= n; i += 24, o += 32) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 12));
        __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        v = _mm256_shuffle_epi8(v, spread);
        const __m256i a = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00)),
                                             _mm256_set1_epi32(0x04000040));
        const __m256i b = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0)),
                                             _mm256_set1_epi32(0x01000010));
        const __m256i indices = _mm256_or_si256(a, b);
        // 0..25 → 13, 26..51 → 0, 52..61 → 1..10, 62 → 11, 63 → 12: the offset's slot.
        __m256i slot = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
        const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices);
        slot = _mm256_or_si256(slot, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
        const __m256i chars = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, slot), indices);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), chars);
    }
    return i;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

void EncodeBase64IntoPortable(std::string_view data, char* out) {
    encodePortable(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
}

void EncodeBase64Into(std::string_view data, char* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    size_t done = 0;
#ifdef QARN_BASE64_AVX2
    if (hasAvx2()) done = encodeBlocksAvx2(in, data.size(), out);
#endif
    encodePortable(in + done, data.size() - done, out + done / 3 * 4);
}

void AppendBase64(std::string& out, std::string_view data) {
    const size_t at = out.size();
    const size_t length = at + Base64Length(data.size());
    if (out.capacity() < length) out.reserve(std::max(length, 2 * out.capacity()));
#ifdef __cpp_lib_string_resize_and_overwrite
    // The new characters are written once, straight into the buffer, without a zero fill first.
    out.resize_and_overwrite(length, [&](char* buffer, size_t size) {
        EncodeBase64Into(data, buffer + at);
        return size;
    });
#else
    out.resize(length);
    EncodeBase64Into(data, out.data() + at);
#endif
}

std::string EncodeBase64(std::string_view data) {
    std::string out;
    AppendBase64(out, data);
    return out;
}

void Base64EncodeBytes(std::string& data) { data = EncodeBase64(data); }

}  // namespace questral::exchange
