#include "qarnedit/engine/Jpeg.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "qarnedit/engine/JpegSimd.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qarnedit {

namespace {

// ---------------------------------------------------------------------------------------------
// Shared tables. Their values follow the Independent JPEG Group's decoder exactly, so that our
// pixels are the same as libjpeg's with its accurate integer method.

constexpr int kScaleBits = 16;
constexpr int32_t kOneHalf = 1 << (kScaleBits - 1);
constexpr int32_t fix16(double x) { return static_cast<int32_t>(x * (1 << kScaleBits) + 0.5); }

// Sample range limit: 256 zeros, identity, 384 x 255, 384 zeros, the first 128 identity values.
// The inverse DCT indexes it at offset 384 with its result masked to 10 bits, so wild values
// wrap into the right clamp; the colour conversion indexes it at offset 256.
constexpr size_t kRangeSize = 5 * 256 + 128;
constexpr int kRangeMask = 1023;

struct SharedTables {
    int32_t crToRed[256];
    int32_t cbToBlue[256];
    int32_t crToGreen[256];
    int32_t cbToGreen[256];
    uint8_t range[kRangeSize];
};

constexpr SharedTables makeSharedTables() {
    SharedTables t{};
    for (int i = 0; i < 256; ++i) {
        const int32_t x = i - 128;
        t.crToRed[i] = (fix16(1.40200) * x + kOneHalf) >> kScaleBits;
        t.cbToBlue[i] = (fix16(1.77200) * x + kOneHalf) >> kScaleBits;
        t.crToGreen[i] = -fix16(0.71414) * x;
        t.cbToGreen[i] = -fix16(0.34414) * x + kOneHalf;
    }
    size_t at = 256;
    for (int i = 0; i < 256; ++i) t.range[at++] = static_cast<uint8_t>(i);
    for (int i = 0; i < 384; ++i) t.range[at++] = 255;
    at += 384;
    for (int i = 0; i < 128; ++i) t.range[at++] = static_cast<uint8_t>(i);
    return t;
}

constexpr SharedTables kTables = makeSharedTables();
constexpr const uint8_t* kSampleLimit = kTables.range + 256;
constexpr const uint8_t* kIdctLimit = kTables.range + 384;

// Position in the 8x8 block (row-major) of the k-th coefficient in zigzag order.
constexpr uint8_t kNaturalOrder[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// ---------------------------------------------------------------------------------------------
// Markers and big-endian reads.

constexpr uint8_t kSOF0 = 0xC0, kDHT = 0xC4, kRST0 = 0xD0, kRST7 = 0xD7, kSOI = 0xD8, kEOI = 0xD9,
                  kSOS = 0xDA, kDQT = 0xDB, kDRI = 0xDD, kAPP0 = 0xE0, kAPP14 = 0xEE;

bool isUnsupportedFrame(uint8_t m) {
    return (m >= 0xC1 && m <= 0xC3) || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) ||
           m == 0xCD || m == 0xCE;
}

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Finds the next marker from `pos`: 0xFF, optional 0xFF fill bytes, then a code other than 0.
// Returns the code and leaves `pos` behind it; 0 when the data ends first.
uint8_t nextMarker(std::span<const uint8_t> data, size_t& pos) {
    while (pos < data.size()) {
        if (data[pos++] != 0xFF) continue;
        while (pos < data.size() && data[pos] == 0xFF) ++pos;
        if (pos >= data.size()) break;
        const uint8_t code = data[pos++];
        if (code != 0) return code;
    }
    pos = data.size();
    return 0;
}

// A marker segment's payload (after its length field); false when it does not fit the data.
bool readSegment(std::span<const uint8_t> data, size_t& pos, std::span<const uint8_t>& payload) {
    if (data.size() - pos < 2) return false;
    const size_t length = be16(data.data() + pos);
    if (length < 2 || data.size() - pos < length) return false;
    payload = data.subspan(pos + 2, length - 2);
    pos += length;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Huffman tables.

// Codes of up to kLookBits bits are found with one look into a table.
constexpr int kLookBits = 9;
constexpr int kLookSize = 1 << kLookBits;

struct HuffTable {
    bool defined = false;
    uint8_t lookLength[kLookSize];  // code length of a prefix, 0 when the code is longer
    uint8_t lookSymbol[kLookSize];
    int32_t maxCode[18];      // largest code of each length, -1 when none
    int32_t valueOffset[17];  // symbol index = code + valueOffset[length]
    uint8_t symbols[256];
    // Symbols whose code and value bits both fit in the prefix, decoded at once: the bits used
    // in the low byte (0 when not), the zero run in the next, the value in the high half. A DC
    // table's entries are its differences; an AC table's end of block is marked by kEndOfBlock.
    int32_t fast[kLookSize];
};

constexpr int32_t kEndOfBlock = 1 << 12;

// Fills the fast entries from the look-ahead table.
void buildFast(HuffTable& t, bool isDc) {
    for (int prefix = 0; prefix < kLookSize; ++prefix) {
        t.fast[prefix] = 0;
        const int length = t.lookLength[prefix];
        const int symbol = t.lookSymbol[prefix];
        const int size = isDc ? symbol : symbol & 15;
        if (length == 0 || length + size > kLookBits) continue;
        if (size == 0) {
            if (isDc) t.fast[prefix] = length;
            if (!isDc && symbol == 0) t.fast[prefix] = kEndOfBlock | length;
            continue;
        }
        const int bits = (prefix >> (kLookBits - length - size)) & ((1 << size) - 1);
        const int value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
        t.fast[prefix] = static_cast<int32_t>(static_cast<uint32_t>(value) << 16) |
                         (isDc ? 0 : symbol >> 4) << 8 | (length + size);
    }
}

// Builds the canonical codes; false for counts whose codes do not fit their lengths (the code of
// all ones is reserved, as libjpeg holds too) or DC sizes beyond 15 bits.
bool buildHuffTable(HuffTable& t, const uint8_t* counts, std::span<const uint8_t> symbols,
                    bool isDc) {
    std::memcpy(t.symbols, symbols.data(), symbols.size());
    std::memset(t.lookLength, 0, sizeof t.lookLength);
    std::memset(t.lookSymbol, 0, sizeof t.lookSymbol);
    int32_t code = 0;
    int32_t index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int n = counts[length - 1];
        t.valueOffset[length] = index - code;
        if (n > 0 && code + n >= (1 << length)) return false;
        for (int i = 0; i < n; ++i, ++code, ++index) {
            if (length <= kLookBits) {
                const int shift = kLookBits - length;
                for (int fill = 0; fill < (1 << shift); ++fill) {
                    t.lookLength[(code << shift) | fill] = static_cast<uint8_t>(length);
                    t.lookSymbol[(code << shift) | fill] = t.symbols[index];
                }
            }
        }
        t.maxCode[length] = n > 0 ? code - 1 : -1;
        code <<= 1;
    }
    t.maxCode[17] = 0x7FFFFFFF;
    if (isDc) {
        for (uint8_t s : symbols) {
            if (s > 15) return false;
        }
    }
    buildFast(t, isDc);
    t.defined = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Entropy-coded data.

class BitReader {
public:
    void start(std::span<const uint8_t> data, size_t pos) {
        data_ = data;
        pos_ = pos;
        marker_ = 0;
        reset();
    }

    // Drops the bits in hand, as a restart marker asks.
    void reset() {
        buffer_ = 0;
        bits_ = 0;
    }

    size_t position() const { return pos_; }
    uint8_t marker() const { return marker_; }
    void clearMarker() { marker_ = 0; }
    // True once more bits were taken than the data held.
    bool overrun() const { return bits_ < 0; }

    // Makes at least 32 bits available; past a marker or the end they read as zeros.
    void ensure() {
        if (bits_ < 32) fill();
    }

    uint32_t peek(int n) const { return static_cast<uint32_t>(buffer_ >> (64 - n)); }
    void skip(int n) {
        buffer_ <<= n;
        bits_ -= n;
    }

    // `n` bits (1 to 16) as a signed coefficient value.
    int32_t receiveExtend(int n) {
        const int32_t v = static_cast<int32_t>(peek(n));
        skip(n);
        return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
    }

private:
    void fill() {
        // Eight bytes at once when none of them is 0xFF (no stuffing, no marker): as many whole
        // bytes go into the buffer as fit.
        if (marker_ == 0 && bits_ >= 0 && data_.size() - pos_ >= 8) {
            uint64_t next;
            std::memcpy(&next, data_.data() + pos_, 8);
            const uint64_t inverted = ~next;
            if (((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) == 0) {
                if constexpr (std::endian::native == std::endian::little)
                    next = __builtin_bswap64(next);
                const int bytes = (56 - bits_) / 8 + 1;
                buffer_ |= (next & (~uint64_t{0} << (64 - 8 * bytes))) >> bits_;
                bits_ += 8 * bytes;
                pos_ += static_cast<size_t>(bytes);
                return;
            }
        }
        while (bits_ <= 56 && marker_ == 0 && pos_ < data_.size()) {
            uint8_t byte = data_[pos_++];
            if (byte == 0xFF) {
                while (pos_ < data_.size() && data_[pos_] == 0xFF) ++pos_;
                if (pos_ >= data_.size()) break;
                const uint8_t next = data_[pos_++];
                if (next != 0) {
                    marker_ = next;
                    break;
                }
            }
            if (bits_ >= 0) buffer_ |= static_cast<uint64_t>(byte) << (56 - bits_);
            bits_ += 8;
        }
    }

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    uint64_t buffer_ = 0;  // next bit at the top
    int bits_ = 0;         // real bits in the buffer; negative after an overrun
    uint8_t marker_ = 0;   // marker that stopped the filling
};

int decodeSymbol(BitReader& br, const HuffTable& t) {
    const uint32_t look = br.peek(kLookBits);
    if (const int length = t.lookLength[look]) {
        br.skip(length);
        return t.lookSymbol[look];
    }
    for (int length = kLookBits + 1; length <= 16; ++length) {
        const int32_t code = static_cast<int32_t>(br.peek(length));
        if (code <= t.maxCode[length]) {
            br.skip(length);
            return t.symbols[(code + t.valueOffset[length]) & 0xFF];
        }
    }
    // No code of 16 bits or fewer matches: counted as size 0 (the end of an AC block).
    br.skip(17);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Accurate integer inverse DCT (Loeffler, Ligtenberg and Moschytz, as in the IJG's islow).

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
constexpr int64_t F0_298631336 = 2446, F0_390180644 = 3196, F0_541196100 = 4433,
                  F0_765366865 = 6270, F0_899976223 = 7373, F1_175875602 = 9633,
                  F1_501321110 = 12299, F1_847759065 = 15137, F1_961570560 = 16069,
                  F2_053119869 = 16819, F2_562915447 = 20995, F3_072711026 = 25172;

constexpr int64_t descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }

// One 1-D pass over 8 values s0..s7 (in frequency order); writes 8 results through `put`.
template <typename Put>
inline void idct1d(int64_t s0, int64_t s1, int64_t s2, int64_t s3, int64_t s4, int64_t s5,
                   int64_t s6, int64_t s7, Put put) {
    int64_t z1 = (s2 + s6) * F0_541196100;
    const int64_t tmp2e = z1 + s6 * -F1_847759065;
    const int64_t tmp3e = z1 + s2 * F0_765366865;
    const int64_t tmp0e = (s0 + s4) * (int64_t{1} << kConstBits);
    const int64_t tmp1e = (s0 - s4) * (int64_t{1} << kConstBits);
    const int64_t tmp10 = tmp0e + tmp3e, tmp13 = tmp0e - tmp3e;
    const int64_t tmp11 = tmp1e + tmp2e, tmp12 = tmp1e - tmp2e;

    int64_t tmp0 = s7, tmp1 = s5, tmp2 = s3, tmp3 = s1;
    z1 = tmp0 + tmp3;
    int64_t z2 = tmp1 + tmp2;
    int64_t z3 = tmp0 + tmp2;
    int64_t z4 = tmp1 + tmp3;
    const int64_t z5 = (z3 + z4) * F1_175875602;
    tmp0 *= F0_298631336;
    tmp1 *= F2_053119869;
    tmp2 *= F3_072711026;
    tmp3 *= F1_501321110;
    z1 *= -F0_899976223;
    z2 *= -F2_562915447;
    z3 = z3 * -F1_961570560 + z5;
    z4 = z4 * -F0_390180644 + z5;
    tmp0 += z1 + z3;
    tmp1 += z2 + z4;
    tmp2 += z2 + z3;
    tmp3 += z1 + z4;

    put(0, tmp10 + tmp3);
    put(7, tmp10 - tmp3);
    put(1, tmp11 + tmp2);
    put(6, tmp11 - tmp2);
    put(2, tmp12 + tmp1);
    put(5, tmp12 - tmp1);
    put(3, tmp13 + tmp0);
    put(4, tmp13 - tmp0);
}

// Dequantises `coef` (natural order) with `quant` and writes 8x8 samples to `out`. With
// `kLowQuarter` the caller knows that only rows and columns 0 to 3 hold coefficients; the
// zeros are then left out of the arithmetic, which gives the same results faster.
template <bool kLowQuarter>
void inverseDct(const int16_t* coef, const uint16_t* quant, uint8_t* out, size_t stride) {
    constexpr int kUsed = kLowQuarter ? 4 : 8;
    int32_t ws[64];
    for (int c = 0; c < kUsed; ++c) {
        const int16_t* in = coef + c;
        const uint16_t* q = quant + c;
        const auto dq = [&](int row) {
            return row < kUsed ? int64_t{in[row * 8]} * q[row * 8] : int64_t{0};
        };
        if ((in[8] | in[16] | in[24] | (kLowQuarter ? 0 : in[32] | in[40] | in[48] | in[56])) ==
            0) {
            const int32_t dc = static_cast<int32_t>(dq(0) * (1 << kPass1Bits));
            for (int row = 0; row < 8; ++row) ws[row * 8 + c] = dc;
            continue;
        }
        idct1d(dq(0), dq(1), dq(2), dq(3), dq(4), dq(5), dq(6), dq(7), [&](int row, int64_t v) {
            ws[row * 8 + c] = static_cast<int32_t>(descale(v, kConstBits - kPass1Bits));
        });
    }
    constexpr int kFinal = kConstBits + kPass1Bits + 3;
    for (int r = 0; r < 8; ++r) {
        const int32_t* w = ws + r * 8;
        uint8_t* o = out + r * stride;
        const auto at = [&](int col) { return col < kUsed ? int64_t{w[col]} : int64_t{0}; };
        if ((w[1] | w[2] | w[3] | (kLowQuarter ? 0 : w[4] | w[5] | w[6] | w[7])) == 0) {
            std::memset(o, kIdctLimit[descale(w[0], kPass1Bits + 3) & kRangeMask], 8);
            continue;
        }
        idct1d(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7),
               [&](int col, int64_t v) { o[col] = kIdctLimit[descale(v, kFinal) & kRangeMask]; });
    }
}

// One pixel {blue, green, red, 0} by the JFIF conversion.
inline void putPixel(uint8_t* out, int luma, int cb, int cr) {
    out[0] = kSampleLimit[luma + kTables.cbToBlue[cb]];
    out[1] = kSampleLimit[luma + ((kTables.cbToGreen[cb] + kTables.crToGreen[cr]) >> kScaleBits)];
    out[2] = kSampleLimit[luma + kTables.crToRed[cr]];
    out[3] = 0;
}

// One row of pixels from luma and per-pixel colour offsets. Clamping to 0..255 by comparison
// (or by the saturating pack) equals the range table here: the sums stay within -256 to 639.
void convertRow(const uint8_t* luma, const int16_t* blue, const int16_t* green, const int16_t* red,
                uint8_t* out, int w) {
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; x + 8 <= w; x += 8) {
        const __m128i l =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + x)), zero);
        const auto plus = [&](const int16_t* offsets) {
            const __m128i v =
                _mm_add_epi16(l, _mm_load_si128(reinterpret_cast<const __m128i*>(offsets + x)));
            return _mm_packus_epi16(v, v);
        };
        const __m128i bg = _mm_unpacklo_epi8(plus(blue), plus(green));
        const __m128i r0 = _mm_unpacklo_epi8(plus(red), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_unpacklo_epi16(bg, r0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4 + 16), _mm_unpackhi_epi16(bg, r0));
    }
#endif
    for (; x < w; ++x) {
        const int l = luma[x];
        const auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
        out[x * 4] = clamp(l + blue[x]);
        out[x * 4 + 1] = clamp(l + green[x]);
        out[x * 4 + 2] = clamp(l + red[x]);
        out[x * 4 + 3] = 0;
    }
}

// Bits 2 and 5 of a coefficient's position mark column and row 4 or beyond; `spread`, the
// positions of a block's coefficients or-ed together, tells whether only the low quarter is used.
constexpr bool lowQuarter(uint8_t spread) { return (spread & 0x24) == 0; }

void scalarInverseDct(const int16_t* coef, const uint16_t* quant, uint8_t* out, size_t stride,
                      uint8_t spread) {
    if (lowQuarter(spread)) {
        inverseDct<true>(coef, quant, out, stride);
    } else {
        inverseDct<false>(coef, quant, out, stride);
    }
}

// A block without AC coefficients: the inverse DCT gives one value everywhere.
void flatBlock(int16_t dc, uint16_t quant, uint8_t* out, size_t stride) {
    const int32_t ws = static_cast<int32_t>(int64_t{dc} * quant * (1 << kPass1Bits));
    const uint8_t value = kIdctLimit[descale(ws, kPass1Bits + 3) & kRangeMask];
    for (int r = 0; r < 8; ++r) std::memset(out + r * stride, value, 8);
}

// One block's coefficients into `coef` (all zero on entry), the positions of the AC ones or-ed
// into `spread`; the number of AC coefficients, or -1 for one beyond the block.
inline int decodeCoefficients(BitReader& br, const HuffTable& dc, const HuffTable& ac,
                              int32_t& predictor, int16_t* coef, uint8_t& spread) {
    br.ensure();
    int32_t difference = 0;
    if (const int32_t fast = dc.fast[br.peek(kLookBits)]) {
        br.skip(fast & 0xFF);
        difference = fast >> 16;
    } else if (const int size = decodeSymbol(br, dc)) {
        difference = br.receiveExtend(size);
    }
    // Wraps as libjpeg's does on hostile data instead of overflowing.
    predictor =
        static_cast<int32_t>(static_cast<uint32_t>(predictor) + static_cast<uint32_t>(difference));
    coef[0] = static_cast<int16_t>(predictor);
    int count = 0;
    for (int k = 1; k < 64; ++k) {
        br.ensure();
        if (const int32_t fast = ac.fast[br.peek(kLookBits)]) {
            if (fast & kEndOfBlock) {
                br.skip(fast & 0xFF);
                break;
            }
            k += (fast >> 8) & 15;
            if (k > 63) return -1;
            br.skip(fast & 0xFF);
            const uint8_t at = kNaturalOrder[k];
            coef[at] = static_cast<int16_t>(fast >> 16);
            spread |= at;
            ++count;
            continue;
        }
        const int rs = decodeSymbol(br, ac);
        const int run = rs >> 4;
        const int sz = rs & 15;
        if (sz == 0) {
            if (run != 15) break;
            k += 15;
            continue;
        }
        k += run;
        if (k > 63) return -1;
        const uint8_t at = kNaturalOrder[k];
        coef[at] = static_cast<int16_t>(br.receiveExtend(sz));
        spread |= at;
        ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Decoder state for one call.

struct Component {
    uint8_t id = 0;
    int h = 1, v = 1;  // sampling factors
    int quant = 0;
    int dcTable = 0, acTable = 0;
    int xRatio = 1, yRatio = 1;  // picture pixels per sample
};

constexpr int kMaxComponents = 3;
constexpr int kMaxPlane = 32 * 32;

class Decoder {
public:
    Decoder(std::span<const uint8_t> data, int width, int height, std::span<uint8_t> pixels)
        : data_(data), wantWidth_(width), wantHeight_(height), pixels_(pixels) {}

    JpegError run();

private:
    JpegError readApp0(std::span<const uint8_t> s);
    void readApp14(std::span<const uint8_t> s);
    bool storedAsRgb() const;
    JpegError readDqt(std::span<const uint8_t> s);
    JpegError readDht(std::span<const uint8_t> s);
    JpegError readDri(std::span<const uint8_t> s);
    JpegError readSof(std::span<const uint8_t> s);
    JpegError readSos(std::span<const uint8_t> s);
    JpegError decodeScan();
    JpegError restart();
    int decodeBlock(Component& c, int32_t& predictor, int16_t* coef, uint8_t& spread);
    void writeMcu(int mcuX, int mcuY);
    void writeSharedChroma(uint8_t* base, size_t rowBytes, int w, int h);
    void writeRgb(uint8_t* base, size_t rowBytes, int w, int h);

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    int wantWidth_, wantHeight_;
    std::span<uint8_t> pixels_;

    uint16_t quant_[4][64] = {};
    bool quantDefined_[4] = {};
    HuffTable dc_[4], ac_[4];

    bool jfifSeen_ = false;
    int adobeTransform_ = -1;  // from an Adobe segment; -1 when there is none
    bool rgb_ = false;         // the components are red, green and blue, not Y, Cb and Cr
    bool frameSeen_ = false;
    int width_ = 0, height_ = 0;
    int componentCount_ = 0;
    Component comp_[kMaxComponents];
    int mcuWidth_ = 8, mcuHeight_ = 8;
    int mcusPerRow_ = 0, mcuRows_ = 0;

    const bool vector_ = jpegsimd::enabled();
    unsigned restartInterval_ = 0;
    unsigned restartsLeft_ = 0;
    BitReader bits_;
    uint8_t pendingMarker_ = 0;
    bool pictureComplete_ = false;

    alignas(16) uint8_t plane_[kMaxComponents][kMaxPlane];
};

JpegError Decoder::run() {
    if (wantWidth_ <= 0 || wantHeight_ <= 0 ||
        pixels_.size() / 4 / static_cast<size_t>(wantWidth_) < static_cast<size_t>(wantHeight_)) {
        return JpegError::BufferTooSmall;
    }
    for (;;) {
        uint8_t marker = pendingMarker_;
        pendingMarker_ = 0;
        if (marker == 0) marker = nextMarker(data_, pos_);
        if (marker == 0) return JpegError::Truncated;
        if (marker == kSOI) continue;
        // Only a completely decoded picture counts; an early end is not a success.
        if (marker == kEOI) return pictureComplete_ ? JpegError::None : JpegError::Truncated;
        if (isUnsupportedFrame(marker)) return JpegError::NotBaseline;
        std::span<const uint8_t> segment;
        if (!readSegment(data_, pos_, segment)) return JpegError::Truncated;
        JpegError e = JpegError::None;
        switch (marker) {
            case kAPP0:
                e = readApp0(segment);
                break;
            case kAPP14:
                readApp14(segment);
                break;
            case kDQT:
                e = readDqt(segment);
                break;
            case kDHT:
                e = readDht(segment);
                break;
            case kDRI:
                e = readDri(segment);
                break;
            case kSOF0:
                e = readSof(segment);
                break;
            case kSOS:
                e = readSos(segment);
                if (e == JpegError::None) e = decodeScan();
                break;
            default:
                break;  // other segments carry nothing the picture needs
        }
        if (e != JpegError::None) return e;
    }
}

JpegError Decoder::readApp0(std::span<const uint8_t> s) {
    // Identifier, version, units and the two densities; a thumbnail may follow.
    if (s.size() < 12 || std::memcmp(s.data(), "JFIF", 4) != 0 || s[5] != 1) {
        return JpegError::NotJfif;
    }
    jfifSeen_ = true;
    return JpegError::None;
}

void Decoder::readApp14(std::span<const uint8_t> s) {
    // "Adobe", version, two flag words, then the colour transform: 0 = none (RGB).
    if (s.size() >= 12 && std::memcmp(s.data(), "Adobe", 5) == 0) adobeTransform_ = s[11];
}

// Which colours three components hold, decided as libjpeg decides it: a JFIF picture is always
// Y, Cb, Cr; otherwise an Adobe segment says, and without one the component identifiers 'R',
// 'G', 'B' (as cjpeg -rgb writes them) mean red, green and blue. Converting those as Y, Cb, Cr
// would give wrong colours that look like a picture.
bool Decoder::storedAsRgb() const {
    if (componentCount_ != 3 || jfifSeen_) return false;
    if (adobeTransform_ >= 0) return adobeTransform_ == 0;
    return comp_[0].id == 'R' && comp_[1].id == 'G' && comp_[2].id == 'B';
}

JpegError Decoder::readDqt(std::span<const uint8_t> s) {
    size_t at = 0;
    while (at < s.size()) {
        const int table = s[at] & 0x0F;
        const bool wide = (s[at] >> 4) != 0;
        ++at;
        if (table > 3) return JpegError::BadTable;
        const size_t need = wide ? 128 : 64;
        if (s.size() - at < need) return JpegError::BadTable;
        for (int k = 0; k < 64; ++k) {
            quant_[table][kNaturalOrder[k]] = wide ? be16(&s[at + 2 * k]) : s[at + k];
        }
        quantDefined_[table] = true;
        at += need;
    }
    return JpegError::None;
}

JpegError Decoder::readDht(std::span<const uint8_t> s) {
    size_t at = 0;
    while (at < s.size()) {
        const bool isAc = (s[at] & 0x10) != 0;
        const int table = s[at] & 0x0F;
        ++at;
        if (table > 3 || s.size() - at < 16) return JpegError::BadTable;
        const uint8_t* counts = &s[at];
        at += 16;
        size_t total = 0;
        for (int i = 0; i < 16; ++i) total += counts[i];
        if (total > 256 || s.size() - at < total) return JpegError::BadTable;
        HuffTable& t = isAc ? ac_[table] : dc_[table];
        t.defined = false;
        if (!buildHuffTable(t, counts, s.subspan(at, total), !isAc)) return JpegError::BadTable;
        at += total;
    }
    return JpegError::None;
}

JpegError Decoder::readDri(std::span<const uint8_t> s) {
    if (s.size() < 2) return JpegError::Truncated;
    restartInterval_ = be16(s.data());
    restartsLeft_ = restartInterval_;
    return JpegError::None;
}

JpegError Decoder::readSof(std::span<const uint8_t> s) {
    if (s.size() < 6) return JpegError::Truncated;
    if (s[0] != 8) return JpegError::NotBaseline;
    height_ = be16(&s[1]);
    width_ = be16(&s[3]);
    componentCount_ = s[5];
    if (height_ == 0 || width_ == 0 || componentCount_ == 0) return JpegError::BadFrame;
    // Colour maps are three-component pictures; grey ones are shown as they are.
    if (componentCount_ != 1 && componentCount_ != 3) return JpegError::BadFrame;
    if (s.size() < 6 + 3 * static_cast<size_t>(componentCount_)) return JpegError::Truncated;
    int hMax = 1, vMax = 1;
    for (int i = 0; i < componentCount_; ++i) {
        Component& c = comp_[i];
        c.id = s[6 + 3 * i];
        c.h = s[7 + 3 * i] >> 4;
        c.v = s[7 + 3 * i] & 0x0F;
        c.quant = s[8 + 3 * i];
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return JpegError::BadFrame;
        if (c.quant > 3) return JpegError::BadTable;
        hMax = std::max(hMax, c.h);
        vMax = std::max(vMax, c.v);
    }
    // A single component forms its own 8 x 8 units whatever its factors say.
    if (componentCount_ == 1) {
        comp_[0].h = comp_[0].v = 1;
        hMax = vMax = 1;
    }
    for (int i = 0; i < componentCount_; ++i) {
        Component& c = comp_[i];
        // Each sample covers a whole number of pixels; other layouts are not upsampled.
        if (hMax % c.h != 0 || vMax % c.v != 0) return JpegError::BadFrame;
        c.xRatio = hMax / c.h;
        c.yRatio = vMax / c.v;
    }
    if (width_ != wantWidth_ || height_ != wantHeight_) return JpegError::SizeMismatch;
    mcuWidth_ = 8 * hMax;
    mcuHeight_ = 8 * vMax;
    mcusPerRow_ = (width_ - 1) / mcuWidth_ + 1;
    mcuRows_ = (height_ - 1) / mcuHeight_ + 1;
    frameSeen_ = true;
    return JpegError::None;
}

JpegError Decoder::readSos(std::span<const uint8_t> s) {
    if (!frameSeen_) return JpegError::BadScan;
    if (s.empty()) return JpegError::Truncated;
    const int count = s[0];
    // One interleaved scan carries the whole picture, so it must hold every component.
    if (count != componentCount_) return JpegError::BadScan;
    if (s.size() < 1 + 2 * static_cast<size_t>(count) + 3) return JpegError::Truncated;
    for (int i = 0; i < count; ++i) {
        Component& c = comp_[i];
        if (s[1 + 2 * i] != c.id) return JpegError::BadScan;
        c.dcTable = s[2 + 2 * i] >> 4;
        c.acTable = s[2 + 2 * i] & 0x0F;
        if (c.dcTable > 3 || c.acTable > 3) return JpegError::BadTable;
        if (!dc_[c.dcTable].defined || !ac_[c.acTable].defined || !quantDefined_[c.quant]) {
            return JpegError::BadTable;
        }
    }
    rgb_ = storedAsRgb();
    return JpegError::None;
}

// Decodes one block's coefficients into `coef` (all zero on entry) and ors the positions of the
// AC coefficients it wrote into `spread`. The number of AC coefficients, or -1 for one beyond
// the block. Everything it changes is held in locals while it runs: a store through a byte
// pointer would otherwise make the compiler reload the bit buffer after every coefficient.
int Decoder::decodeBlock(Component& c, int32_t& predictor, int16_t* coef, uint8_t& spread) {
    BitReader br = bits_;
    int32_t dcValue = predictor;
    uint8_t positions = 0;
    const int count =
        decodeCoefficients(br, dc_[c.dcTable], ac_[c.acTable], dcValue, coef, positions);
    bits_ = br;
    predictor = dcValue;
    spread = positions;
    return count;
}

JpegError Decoder::restart() {
    bits_.reset();
    uint8_t marker = bits_.marker();
    bits_.clearMarker();
    size_t pos = bits_.position();
    if (marker == 0) marker = nextMarker(data_, pos);
    if (marker == 0) return JpegError::Truncated;
    if (marker == kEOI) return JpegError::Truncated;  // the picture is not complete yet
    if (marker < kRST0 || marker > kRST7) return JpegError::BadData;
    bits_.start(data_, pos);
    restartsLeft_ = restartInterval_;
    return JpegError::None;
}

JpegError Decoder::decodeScan() {
    bits_.start(data_, pos_);
    restartsLeft_ = restartInterval_;
    int32_t predictor[kMaxComponents] = {};
    alignas(16) int16_t coef[64] = {};
    for (int my = 0; my < mcuRows_; ++my) {
        for (int mx = 0; mx < mcusPerRow_; ++mx) {
            if (restartInterval_ != 0) {
                if (restartsLeft_ == 0) {
                    if (JpegError e = restart(); e != JpegError::None) return e;
                    std::fill(std::begin(predictor), std::end(predictor), 0);
                }
                --restartsLeft_;
            }
            for (int ci = 0; ci < componentCount_; ++ci) {
                Component& c = comp_[ci];
                const size_t stride = static_cast<size_t>(c.h) * 8;
                for (int by = 0; by < c.v; ++by) {
                    for (int bx = 0; bx < c.h; ++bx) {
                        uint8_t spread = 0;
                        const int acCount = decodeBlock(c, predictor[ci], coef, spread);
                        if (acCount < 0) return JpegError::BadData;
                        uint8_t* out = &plane_[ci][by * 8 * stride + bx * 8];
                        if (acCount == 0) {
                            flatBlock(coef[0], quant_[c.quant][0], out, stride);
                            continue;
                        }
                        if (!vector_ || !jpegsimd::inverseDct(coef, quant_[c.quant], out, stride,
                                                              lowQuarter(spread)))
                            scalarInverseDct(coef, quant_[c.quant], out, stride, spread);
                        std::memset(coef, 0, sizeof coef);
                    }
                }
            }
            if (bits_.overrun()) {
                const uint8_t m = bits_.marker();
                return m == 0 || m == kEOI ? JpegError::Truncated : JpegError::BadData;
            }
            writeMcu(mx, my);
        }
    }
    pictureComplete_ = true;
    // The next marker is either the one that stopped the bit reader or further on.
    pendingMarker_ = bits_.marker();
    pos_ = bits_.position();
    return JpegError::None;
}

void Decoder::writeMcu(int mcuX, int mcuY) {
    const int x0 = mcuX * mcuWidth_;
    const int y0 = mcuY * mcuHeight_;
    const int w = std::min(mcuWidth_, width_ - x0);
    const int h = std::min(mcuHeight_, height_ - y0);
    const size_t rowBytes = static_cast<size_t>(width_) * 4;
    uint8_t* base = pixels_.data() + static_cast<size_t>(y0) * rowBytes + size_t(x0) * 4;
    if (componentCount_ == 1) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = &plane_[0][y * 8];
            uint8_t* out = base + y * rowBytes;
            for (int x = 0; x < w; ++x, out += 4) {
                out[0] = out[1] = out[2] = src[x];
                out[3] = 0;
            }
        }
        return;
    }
    if (rgb_) {
        writeRgb(base, rowBytes, w, h);
        return;
    }
    const Component& cy = comp_[0];
    const Component& cb = comp_[1];
    const Component& cr = comp_[2];
    if (cy.xRatio == 1 && cy.yRatio == 1 && cb.xRatio == cr.xRatio && cb.yRatio == cr.yRatio) {
        writeSharedChroma(base, rowBytes, w, h);
        return;
    }
    uint8_t cbCol[32], crCol[32], yCol[32];
    for (int x = 0; x < w; ++x) {
        yCol[x] = static_cast<uint8_t>(x / cy.xRatio);
        cbCol[x] = static_cast<uint8_t>(x / cb.xRatio);
        crCol[x] = static_cast<uint8_t>(x / cr.xRatio);
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* yRow = &plane_[0][(y / cy.yRatio) * cy.h * 8];
        const uint8_t* cbRow = &plane_[1][(y / cb.yRatio) * cb.h * 8];
        const uint8_t* crRow = &plane_[2][(y / cr.yRatio) * cr.h * 8];
        uint8_t* out = base + y * rowBytes;
        for (int x = 0; x < w; ++x, out += 4) {
            putPixel(out, yRow[yCol[x]], cbRow[cbCol[x]], crRow[crCol[x]]);
        }
    }
}

// Red, green and blue as stored, each sample replicated over the pixels it covers.
void Decoder::writeRgb(uint8_t* base, size_t rowBytes, int w, int h) {
    for (int y = 0; y < h; ++y) {
        uint8_t* out = base + y * rowBytes;
        for (int x = 0; x < w; ++x, out += 4) {
            for (int k = 0; k < 3; ++k) {
                const Component& c = comp_[k];
                out[2 - k] = plane_[k][(y / c.yRatio) * c.h * 8 + x / c.xRatio];
            }
            out[3] = 0;
        }
    }
}

// The usual layouts (4:4:4, 4:2:2, 4:2:0, ...): full-resolution luma and both chroma components
// sampled alike. Each row's colour offsets are spread out per pixel first, so the loop over the
// luma samples is plain arithmetic. Clamping by comparison equals the range table here: sums stay
// within -256 to 639.
void Decoder::writeSharedChroma(uint8_t* base, size_t rowBytes, int w, int h) {
    const int rx = comp_[1].xRatio, ry = comp_[1].yRatio;
    const size_t yStride = static_cast<size_t>(comp_[0].h) * 8;
    const size_t cStride = static_cast<size_t>(comp_[1].h) * 8;
    if (vector_ && rx <= 2) {
        jpegsimd::convertUnit(plane_[0], yStride, plane_[1], plane_[2], cStride, rx, ry, w, h, base,
                              rowBytes);
        return;
    }
    alignas(16) int16_t redAt[32], greenAt[32], blueAt[32];
    for (int cRow = 0; cRow * ry < h; ++cRow) {
        const uint8_t* cbRow = &plane_[1][cRow * cStride];
        const uint8_t* crRow = &plane_[2][cRow * cStride];
        for (int cx = 0, x = 0; x < w; ++cx) {
            const int b = cbRow[cx], r = crRow[cx];
            const auto red = static_cast<int16_t>(kTables.crToRed[r]);
            const auto green =
                static_cast<int16_t>((kTables.cbToGreen[b] + kTables.crToGreen[r]) >> kScaleBits);
            const auto blue = static_cast<int16_t>(kTables.cbToBlue[b]);
            for (int k = 0; k < rx && x < w; ++k, ++x) {
                redAt[x] = red;
                greenAt[x] = green;
                blueAt[x] = blue;
            }
        }
        const int yEnd = std::min(h, (cRow + 1) * ry);
        for (int y = cRow * ry; y < yEnd; ++y) {
            convertRow(&plane_[0][y * yStride], blueAt, greenAt, redAt, base + y * rowBytes, w);
        }
    }
}

}  // namespace

const char* jpeg_ErrorText(JpegError error) {
    switch (error) {
        case JpegError::None:
            return "no error";
        case JpegError::Truncated:
            return "the data ends before the picture is complete";
        case JpegError::NotJfif:
            return "not a JFIF version 1 picture";
        case JpegError::BadTable:
            return "bad or missing quantisation or Huffman table";
        case JpegError::BadFrame:
            return "bad frame header";
        case JpegError::NotBaseline:
            return "not a baseline picture";
        case JpegError::BadScan:
            return "scan does not match the frame";
        case JpegError::SizeMismatch:
            return "the picture has another size";
        case JpegError::BadData:
            return "corrupt entropy-coded data";
        case JpegError::BufferTooSmall:
            return "the pixel buffer is too small";
    }
    return "unknown error";
}

int jpeg_Probe(std::span<const uint8_t> file, int& width, int& height) {
    width = height = 0;
    size_t pos = 0;
    bool jfifSeen = false;
    for (;;) {
        const uint8_t marker = nextMarker(file, pos);
        // The frame header comes before the first scan; past that no baseline frame follows.
        if (marker == 0 || marker == kEOI || marker == kSOS) return 0;
        if (marker == kSOI) continue;
        std::span<const uint8_t> segment;
        if (!readSegment(file, pos, segment)) return 0;
        if (marker == kAPP0) {
            if (segment.size() < 4 || std::memcmp(segment.data(), "JFIF", 4) != 0) return 0;
            jfifSeen = true;
        } else if (marker == kSOF0 && jfifSeen) {
            if (segment.size() < 5) return 0;
            height = be16(&segment[1]);
            width = be16(&segment[3]);
            return 1;
        }
    }
}

int jpeg_Decode(std::span<const uint8_t> file, int width, int height, std::span<uint8_t> pixels,
                JpegError* error) {
    Decoder decoder(file, width, height, pixels);
    const JpegError e = decoder.run();
    if (error) *error = e;
    return e == JpegError::None ? 1 : 0;
}

}  // namespace qarnedit
