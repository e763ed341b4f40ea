#include "qarnedit/engine/JpegSimd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QARN_JPEG_AVX2 1
#endif

namespace qarnedit::jpegsimd {

#ifdef QARN_JPEG_AVX2

namespace {

// Only these functions are built for AVX2; they run only once the processor is known to have it.
#define AVX2 __attribute__((target("avx2")))

bool processorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool gEnabled = processorHasAvx2();

// The constants of the scalar inverse DCT (13 fraction bits).
constexpr int kConstBits = 13, kPass1Bits = 2;
constexpr int F0_298631336 = 2446, F0_390180644 = 3196, F0_541196100 = 4433, F0_765366865 = 6270,
              F0_899976223 = 7373, F1_175875602 = 9633, F1_501321110 = 12299, F1_847759065 = 15137,
              F1_961570560 = 16069, F2_053119869 = 16819, F2_562915447 = 20995,
              F3_072711026 = 25172;

AVX2 inline __m256i add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
AVX2 inline __m256i sub(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
AVX2 inline __m256i mul(__m256i a, int k) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(k)); }

// One 1-D pass over eight vectors at once, the same sums and products as the scalar pass. Sums
// and products wrap in 32 bits, which changes nothing as long as a result is later only shifted
// into its low bits (the second pass keeps 10 bits of each). The first pass's results are
// shifted right, so they must fit: each is a sum of the inputs with weights whose magnitudes
// add up to 61,214, so inputs within +-32,768 keep them within 2^31.
// With `kLow` only the first four inputs may be other than zero, and the rest is left out.
template <bool kLow>
AVX2 inline void idct1d(const __m256i in[8], __m256i out[8]) {
    __m256i s[8];
    for (int i = 0; i < 8; ++i) s[i] = kLow && i >= 4 ? _mm256_setzero_si256() : in[i];
    __m256i z1 = mul(add(s[2], s[6]), F0_541196100);
    const __m256i tmp2e = add(z1, mul(s[6], -F1_847759065));
    const __m256i tmp3e = add(z1, mul(s[2], F0_765366865));
    const __m256i tmp0e = _mm256_slli_epi32(add(s[0], s[4]), kConstBits);
    const __m256i tmp1e = _mm256_slli_epi32(sub(s[0], s[4]), kConstBits);
    const __m256i tmp10 = add(tmp0e, tmp3e), tmp13 = sub(tmp0e, tmp3e);
    const __m256i tmp11 = add(tmp1e, tmp2e), tmp12 = sub(tmp1e, tmp2e);

    __m256i tmp0 = s[7], tmp1 = s[5], tmp2 = s[3], tmp3 = s[1];
    z1 = add(tmp0, tmp3);
    __m256i z2 = add(tmp1, tmp2);
    __m256i z3 = add(tmp0, tmp2);
    __m256i z4 = add(tmp1, tmp3);
    const __m256i z5 = mul(add(z3, z4), F1_175875602);
    tmp0 = mul(tmp0, F0_298631336);
    tmp1 = mul(tmp1, F2_053119869);
    tmp2 = mul(tmp2, F3_072711026);
    tmp3 = mul(tmp3, F1_501321110);
    z1 = mul(z1, -F0_899976223);
    z2 = mul(z2, -F2_562915447);
    z3 = add(mul(z3, -F1_961570560), z5);
    z4 = add(mul(z4, -F0_390180644), z5);
    tmp0 = add(tmp0, add(z1, z3));
    tmp1 = add(tmp1, add(z2, z4));
    tmp2 = add(tmp2, add(z2, z3));
    tmp3 = add(tmp3, add(z1, z4));

    out[0] = add(tmp10, tmp3);
    out[7] = sub(tmp10, tmp3);
    out[1] = add(tmp11, tmp2);
    out[6] = sub(tmp11, tmp2);
    out[2] = add(tmp12, tmp1);
    out[5] = sub(tmp12, tmp1);
    out[3] = add(tmp13, tmp0);
    out[4] = sub(tmp13, tmp0);
}

AVX2 inline void transpose(__m256i r[8]) {
    __m256i t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
        r[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
    }
}

// True when every lane of the eight vectors lies within -32,768 to 32,767.
AVX2 inline bool within16Bits(const __m256i v[8]) {
    const __m256i bias = _mm256_set1_epi32(32768);
    __m256i any = _mm256_setzero_si256();
    for (int i = 0; i < 8; ++i) any = _mm256_or_si256(any, _mm256_add_epi32(v[i], bias));
    return _mm256_testz_si256(any, _mm256_set1_epi32(static_cast<int>(0xFFFF0000u)));
}

constexpr int fix16(double x) { return static_cast<int>(x * (1 << 16) + 0.5); }
constexpr int kCrToRed = fix16(1.40200), kCbToBlue = fix16(1.77200), kCrToGreen = fix16(0.71414),
              kCbToGreen = fix16(0.34414);

// Eight offsets with 16 fraction bits to whole numbers in 16-bit lanes.
AVX2 inline __m128i narrowOffsets(__m256i x) {
    x = _mm256_srai_epi32(x, 16);
    return _mm_packs_epi32(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
}

// Offsets of samples i to i + 7, each written `repeat` times.
AVX2 inline void putOffsets(int16_t* to, int i, int repeat, __m128i x) {
    if (repeat == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), x);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * i), _mm_unpacklo_epi16(x, x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * i + 8), _mm_unpackhi_epi16(x, x));
    }
}

// Luma plus one colour's offsets for 16 pixels; the results are in bytes 0-7 and 16-23.
AVX2 inline __m256i plusOffsets(__m256i luma, const int16_t* offsets) {
    const __m256i v =
        _mm256_add_epi16(luma, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets)));
    return _mm256_packus_epi16(v, v);
}

// The same for 8 pixels; the results are in bytes 0-7.
AVX2 inline __m128i plusOffsets(__m128i luma, const int16_t* offsets) {
    const __m128i v =
        _mm_add_epi16(luma, _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets)));
    return _mm_packus_epi16(v, v);
}

inline uint8_t clampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

template <bool kLow>
AVX2 bool inverseDctOf(const int16_t* coef, const uint16_t* quant, uint8_t* out, size_t stride) {
    __m256i v[8], w[8];
    for (int r = 0; r < 8; ++r) {
        const __m256i c =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + r * 8)));
        const __m256i q =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + r * 8)));
        v[r] = _mm256_mullo_epi32(c, q);  // |c * q| < 2^31 always
    }
    if (!within16Bits(v)) return false;
    // Columns first: each vector is a row, each lane a column.
    idct1d<kLow>(v, w);
    const __m256i round1 = _mm256_set1_epi32(1 << (kConstBits - kPass1Bits - 1));
    for (int r = 0; r < 8; ++r)
        w[r] = _mm256_srai_epi32(add(w[r], round1), kConstBits - kPass1Bits);
    // Then rows: each vector a column of the intermediate block, each lane a row.
    transpose(w);
    idct1d<kLow>(w, v);
    transpose(v);
    // The range limit of the scalar code: the result's low 10 bits as a signed number, plus 128,
    // clamped to 0..255 (by the saturating packs below).
    constexpr int kFinal = kConstBits + kPass1Bits + 3;
    const __m256i round2 = _mm256_set1_epi32(1 << (kFinal - 1));
    const __m256i centre = _mm256_set1_epi32(128);
    for (int r = 0; r < 8; ++r) {
        const __m256i x = _mm256_srai_epi32(add(v[r], round2), kFinal);
        v[r] = add(_mm256_srai_epi32(_mm256_slli_epi32(x, 22), 22), centre);
    }
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int r = 0; r < 8; r += 4) {
        const __m256i lo = _mm256_packs_epi32(v[r], v[r + 1]);
        const __m256i hi = _mm256_packs_epi32(v[r + 2], v[r + 3]);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), order);
        const __m128i a = _mm256_castsi256_si128(bytes), b = _mm256_extracti128_si256(bytes, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r * stride), a);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (r + 1) * stride),
                         _mm_unpackhi_epi64(a, a));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (r + 2) * stride), b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (r + 3) * stride),
                         _mm_unpackhi_epi64(b, b));
    }
    return true;
}

// The scalar tables' formulas, (k * (x - 128) + 1/2) >> 16 with 16 fraction bits, in 32-bit
// lanes: the products stay below 2^24.
AVX2 inline void chromaOffsets(const uint8_t* cb, const uint8_t* cr, int n, int repeat,
                               int16_t* blue, int16_t* green, int16_t* red) {
    const __m256i centre = _mm256_set1_epi32(128), half = _mm256_set1_epi32(1 << 15);
    for (int i = 0; i < n; i += 8) {
        const __m256i b = _mm256_sub_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + i))),
            centre);
        const __m256i r = _mm256_sub_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + i))),
            centre);
        putOffsets(blue, i, repeat, narrowOffsets(add(mul(b, kCbToBlue), half)));
        putOffsets(green, i, repeat,
                   narrowOffsets(add(sub(mul(b, -kCbToGreen), mul(r, kCrToGreen)), half)));
        putOffsets(red, i, repeat, narrowOffsets(add(mul(r, kCrToRed), half)));
    }
}

AVX2 inline void convertRow(const uint8_t* luma, const int16_t* blue, const int16_t* green,
                            const int16_t* red, uint8_t* out, int w) {
    int x = 0;
    const __m256i zero = _mm256_setzero_si256();
    for (; x + 16 <= w; x += 16) {
        const __m256i l =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x)));
        const __m256i bg =
            _mm256_unpacklo_epi8(plusOffsets(l, blue + x), plusOffsets(l, green + x));
        const __m256i r0 = _mm256_unpacklo_epi8(plusOffsets(l, red + x), zero);
        const __m256i p0 = _mm256_unpacklo_epi16(bg, r0), p1 = _mm256_unpackhi_epi16(bg, r0);
        // p0 holds pixels 0-3 and 8-11, p1 pixels 4-7 and 12-15.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4),
                            _mm256_permute2x128_si256(p0, p1, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4 + 32),
                            _mm256_permute2x128_si256(p0, p1, 0x31));
    }
    if (x + 8 <= w) {
        const __m128i l =
            _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + x)));
        const __m128i bg = _mm_unpacklo_epi8(plusOffsets(l, blue + x), plusOffsets(l, green + x));
        const __m128i r0 = _mm_unpacklo_epi8(plusOffsets(l, red + x), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_unpacklo_epi16(bg, r0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4 + 16), _mm_unpackhi_epi16(bg, r0));
        x += 8;
    }
    for (; x < w; ++x) {
        const int l = luma[x];
        out[x * 4] = clampByte(l + blue[x]);
        out[x * 4 + 1] = clampByte(l + green[x]);
        out[x * 4 + 2] = clampByte(l + red[x]);
        out[x * 4 + 3] = 0;
    }
}

}  // namespace

bool enabled() { return gEnabled; }

bool setEnabled(bool on) {
    gEnabled = on && processorHasAvx2();
    return gEnabled;
}

AVX2 bool inverseDct(const int16_t* coef, const uint16_t* quant, uint8_t* out, size_t stride,
                     bool lowQuarter) {
    return lowQuarter ? inverseDctOf<true>(coef, quant, out, stride)
                      : inverseDctOf<false>(coef, quant, out, stride);
}

AVX2 void convertUnit(const uint8_t* luma, size_t lumaStride, const uint8_t* cb, const uint8_t* cr,
                      size_t chromaStride, int rx, int ry, int w, int h, uint8_t* out,
                      size_t rowBytes) {
    alignas(32) int16_t blue[32], green[32], red[32];
    const int samples = ((w + rx - 1) / rx + 7) / 8 * 8;
    for (int row = 0; row * ry < h; ++row) {
        chromaOffsets(cb + row * chromaStride, cr + row * chromaStride, samples, rx, blue, green,
                      red);
        const int end = row * ry + ry < h ? row * ry + ry : h;
        for (int y = row * ry; y < end; ++y)
            convertRow(luma + y * lumaStride, blue, green, red, out + y * rowBytes, w);
    }
}

#else  // no vector kernels on this processor family

bool enabled() { return false; }
bool setEnabled(bool) { return false; }
bool inverseDct(const int16_t*, const uint16_t*, uint8_t*, size_t, bool) { return false; }
void convertUnit(const uint8_t*, size_t, const uint8_t*, const uint8_t*, size_t, int, int, int, int,
                 uint8_t*, size_t) {}

#endif

}  // namespace qarnedit::jpegsimd
