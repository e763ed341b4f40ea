#include "questral/archives/Inflate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "questral/archives/DecodeError.h"

namespace questral::archives {
namespace {

// A decode-table entry packs everything a symbol needs so the hot loop does one load:
//   bits 0-7    bits the symbol takes in all, its code and the extra bits after it, so a length
//               or distance is consumed with one shift
//   bits 8-11   code length (the full length, also in second-level entries); for a link, the
//               index bits of the second level
//   bits 12-15  kind flags, tested with one instruction; a length or distance has none
//   bits 16-31  literal byte, length or distance base, or the second level's first index
constexpr uint32_t kLiteral = 0x1000;
constexpr uint32_t kEndOfBlock = 0x2000;
constexpr uint32_t kLink = 0x4000;
constexpr uint32_t kInvalid = 0x8000;
constexpr uint32_t kKindMask = 0xF000;

// A symbol's entry before its code length is known: the low byte holds the extra bits only.
constexpr uint32_t entry(uint32_t kind, uint32_t extra, uint32_t value) {
    return kind | extra | (value << 16);
}
constexpr uint32_t entryTotal(uint32_t e) { return e & 0xFF; }
constexpr uint32_t entryCodeLen(uint32_t e) { return (e >> 8) & 15; }
constexpr uint32_t entryExtra(uint32_t e) { return entryTotal(e) - entryCodeLen(e); }
constexpr uint32_t entryValue(uint32_t e) { return e >> 16; }

constexpr unsigned kMaxCodeLen = 15;
constexpr unsigned kLitBits = 10;  // first-level index bits of the literal/length table
constexpr unsigned kDistBits = 8;  // and of the distance table
constexpr uint32_t kLitMask = (1u << kLitBits) - 1;
constexpr unsigned kNumLitSyms = 288;
constexpr unsigned kNumDistSyms = 32;
// Room for the first level plus one full second level per symbol that can need one.
constexpr size_t kLitTableSize = (1u << kLitBits) + kNumLitSyms * (1u << (kMaxCodeLen - kLitBits));
constexpr size_t kDistTableSize =
    (1u << kDistBits) + kNumDistSyms * (1u << (kMaxCodeLen - kDistBits));

constexpr std::array<uint16_t, 29> kLenBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                               15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                               67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLenExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Codes 30 and 31 are Deflate64's 64 KiB window; they are decoded in both modes.
constexpr std::array<uint16_t, 32> kDistBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<uint8_t, 32> kDistExtra = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                                4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                                10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr uint32_t litTemplate(unsigned sym, bool deflate64) {
    if (sym < 256) return entry(kLiteral, 0, sym);
    if (sym == 256) return entry(kEndOfBlock, 0, 0);
    // 286 and 287 never come from a sound encoder; they copy nothing.
    if (sym >= 286) return entry(0, 0, 0);
    // In Deflate64 symbol 285 carries 16 extra bits over a base of 3; 284 with all five extra
    // bits set stays plain length 258 in both modes.
    if (sym == 285 && deflate64) return entry(0, 16, 3);
    return entry(0, kLenExtra[sym - 257], kLenBase[sym - 257]);
}

// Every symbol's entry before its code length is known, looked up while a table is built.
template <size_t N, typename Make>
constexpr std::array<uint32_t, N> symbolEntries(Make make) {
    std::array<uint32_t, N> t{};
    for (unsigned s = 0; s < N; ++s) t[s] = make(s);
    return t;
}
constexpr auto kLitEntries =
    symbolEntries<kNumLitSyms>([](unsigned s) { return litTemplate(s, false); });
constexpr auto kLit64Entries =
    symbolEntries<kNumLitSyms>([](unsigned s) { return litTemplate(s, true); });
constexpr auto kDistEntries =
    symbolEntries<kNumDistSyms>([](unsigned s) { return entry(0, kDistExtra[s], kDistBase[s]); });
// The code length alphabet: 0-15 are lengths; 16, 17 and 18 repeat, with 2, 3 and 7 extra bits
// for the count.
constexpr auto kCodeLengthEntries = symbolEntries<19>([](unsigned s) {
    return entry(kLiteral, s < 16 ? 0 : s == 16 ? 2 : s == 17 ? 3 : 7, s);
});

// Bytes with their bits in reverse order, as Huffman codes are packed most significant bit
// first while fields are read from the least significant end.
constexpr std::array<uint8_t, 256> kReversed = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        for (unsigned i = 0; i < 8; ++i) t[b] |= static_cast<uint8_t>(((b >> i) & 1) << (7 - i));
    }
    return t;
}();

constexpr uint32_t reverseBits(uint32_t code, unsigned length) {
    return ((uint32_t{kReversed[code & 0xFF]} << 8) | kReversed[(code >> 8) & 0xFF]) >>
           (16 - length);
}

enum class Shape { Complete, Incomplete, Empty, OverSubscribed };

struct CodeInfo {
    Shape shape = Shape::Empty;
    unsigned maxLen = 0;
};

// Builds a two-level lookup table from code lengths (canonical Huffman codes, RFC 1951 3.2.2).
// Unfilled slots of an incomplete code stay invalid, so looking one up is a data error.
CodeInfo CreateCodes(uint32_t* table, const uint8_t* lengths, unsigned count, unsigned tableBits,
                     const uint32_t* symbolEntry) {
    // Four tallies, so that a run of equal lengths does not wait on the count it just stored.
    std::array<std::array<uint16_t, kMaxCodeLen + 1>, 4> tally{};
    unsigned n = 0;
    for (; n + 4 <= count; n += 4) {
        ++tally[0][lengths[n]];
        ++tally[1][lengths[n + 1]];
        ++tally[2][lengths[n + 2]];
        ++tally[3][lengths[n + 3]];
    }
    for (; n < count; ++n) ++tally[0][lengths[n]];
    std::array<unsigned, kMaxCodeLen + 1> perLength{};
    CodeInfo info;
    for (unsigned bits = 1; bits <= kMaxCodeLen; ++bits) {
        perLength[bits] = tally[0][bits] + tally[1][bits] + tally[2][bits] + tally[3][bits];
        if (perLength[bits] != 0) info.maxLen = bits;
    }
    if (info.maxLen == 0) return info;

    int left = 1;
    for (unsigned bits = 1; bits <= kMaxCodeLen; ++bits) {
        left = 2 * left - static_cast<int>(perLength[bits]);
        if (left < 0) {
            info.shape = Shape::OverSubscribed;
            return info;
        }
    }
    info.shape = left == 0 ? Shape::Complete : Shape::Incomplete;

    // The symbols in code order, by length and then by symbol: canonical codes are then
    // consecutive numbers.
    std::array<uint16_t, kNumLitSyms> sorted;
    std::array<unsigned, kMaxCodeLen + 1> next{};
    for (unsigned bits = 1; bits < kMaxCodeLen; ++bits)
        next[bits + 1] = next[bits] + perLength[bits];
    for (n = 0; n < count; ++n) {
        if (lengths[n] != 0) sorted[next[lengths[n]]++] = static_cast<uint16_t>(n);
    }

    // The first level grows by doubling: once the codes of one length are in place, the table
    // so far is copied behind itself, which repeats each code for every value of the bits after
    // it. It starts at the shortest length in use. Slots no code of that length or shorter owns
    // are overwritten by a longer code or a link later, unless the code is incomplete: those
    // start invalid and stay so.
    const uint32_t firstSize = 1u << tableBits;
    const uint32_t invalid = entry(kInvalid, 0, 0);
    const bool holes = info.shape != Shape::Complete;
    unsigned len = 1;
    while (perLength[len] == 0 && len < tableBits) ++len;
    if (holes) std::fill_n(table, 1u << len, invalid);
    uint32_t code = 0;
    unsigned at = 0;
    for (;; ++len) {
        for (unsigned k = 0; k < perLength[len]; ++k, ++code) {
            table[reverseBits(code, len)] = symbolEntry[sorted[at++]] + (len << 8) + len;
        }
        code <<= 1;
        if (len == tableBits) break;
        std::memcpy(table + (1u << len), table, sizeof(uint32_t) << len);
    }
    if (info.maxLen <= tableBits) return info;

    // Long codes: their first tableBits bits pick a second-level table indexed by the rest.
    const unsigned subBits = info.maxLen - tableBits;
    uint32_t nextSub = firstSize;
    // Which first-level slots already link to a second level: the slots themselves may hold
    // anything from an earlier block until they are written.
    std::array<uint64_t, (1u << kLitBits) / 64> linked{};
    for (len = tableBits + 1; len <= info.maxLen; ++len) {
        for (unsigned k = 0; k < perLength[len]; ++k, ++code) {
            const unsigned n = sorted[at++];
            const uint32_t rev = reverseBits(code, len);
            const uint32_t e = symbolEntry[n] + (len << 8) + len;
            const uint32_t head = rev & (firstSize - 1);
            if (!(linked[head / 64] >> (head % 64) & 1)) {
                linked[head / 64] |= uint64_t{1} << (head % 64);
                table[head] = entry(kLink, 0, nextSub) | (subBits << 8);
                if (holes) std::fill(table + nextSub, table + nextSub + (1u << subBits), invalid);
                nextSub += 1u << subBits;
            }
            uint32_t* sub = table + entryValue(table[head]);
            const uint32_t tail = rev >> tableBits;
            const unsigned tailLen = len - tableBits;
            for (uint32_t i = tail; i < (1u << subBits); i += 1u << tailLen) sub[i] = e;
        }
        code <<= 1;
    }
    return info;
}

struct Tables {
    std::array<uint32_t, kLitTableSize> lit;
    std::array<uint32_t, kDistTableSize> dist;
};

// The fixed codes never change, so they are built once per process for each mode.
const Tables& BuildFixedTables(bool deflate64) {
    static const auto build = [](bool d64) {
        auto t = std::make_unique<Tables>();
        std::array<uint8_t, kNumLitSyms> lit{};
        std::fill(lit.begin(), lit.begin() + 144, 8);
        std::fill(lit.begin() + 144, lit.begin() + 256, 9);
        std::fill(lit.begin() + 256, lit.begin() + 280, 7);
        std::fill(lit.begin() + 280, lit.end(), 8);
        std::array<uint8_t, kNumDistSyms> dist;
        dist.fill(5);
        CreateCodes(t->lit.data(), lit.data(), kNumLitSyms, kLitBits,
                    d64 ? kLit64Entries.data() : kLitEntries.data());
        CreateCodes(t->dist.data(), dist.data(), kNumDistSyms, kDistBits, kDistEntries.data());
        return t;
    };
    static const std::unique_ptr<Tables> plain = build(false);
    static const std::unique_ptr<Tables> wide = build(true);
    return deflate64 ? *wide : *plain;
}

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;  // little-endian hosts only, as every target of this program is
}

// Kept out of line so the decoding loops stay small.
[[noreturn, gnu::cold, gnu::noinline]] void fail(const char* what) { throw DecodeError(what); }

void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// For a distance under 8: a multiplier that repeats that many bytes across a word, and how
// many of the word's bytes are whole repeats.
constexpr std::array<uint64_t, 8> kRepeat = {0,
                                             0x0101010101010101,
                                             0x0001000100010001,
                                             0x0001000001000001,
                                             0x0000000100000001,
                                             0x0000010000000001,
                                             0x0001000000000001,
                                             0x0100000000000001};
constexpr std::array<uint8_t, 8> kRepeatStep = {0, 8, 8, 6, 8, 5, 6, 7};

// Room a match copy may write past its end: five words, whatever the length.
constexpr size_t kCopySlack = 40;

// A match with at least kCopySlack bytes of room after it, its distance already checked. Most
// matches are under 40 bytes: five words, written without a loop or a branch on the length,
// cover them. The bytes past the match are overwritten later or never handed out.
[[gnu::always_inline]] inline uint8_t* copyNear(uint8_t* out, uint32_t length, uint32_t distance) {
    const uint8_t* src = out - distance;
    uint8_t* const end = out + length;
    if (distance >= 8) {
        // Each word is read after the one before it was written, so a distance of 8 to 15
        // still repeats the bytes just copied.
        store64(out, load64(src));
        store64(out + 8, load64(src + 8));
        store64(out + 16, load64(src + 16));
        store64(out + 24, load64(src + 24));
        store64(out + 32, load64(src + 32));
        if (length > 40) {
            out += 40;
            src += 40;
            do {
                store64(out, load64(src));
                store64(out + 8, load64(src + 8));
                out += 16;
                src += 16;
            } while (out < end);
        }
        return end;
    }
    // A distance under 8 repeats its bytes with that period: one word holds them repeated,
    // and stepping by the whole periods that fit in a word keeps it aligned.
    const uint64_t period = load64(src) & ((uint64_t{1} << (8 * distance)) - 1);
    const uint64_t word = period * kRepeat[distance];
    const uint32_t step = kRepeatStep[distance];
    do {
        store64(out, word);
        out += step;
    } while (out < end);
    return end;
}

// Copies a match of `length` bytes from `distance` back; returns the new output position.
[[gnu::always_inline]] inline uint8_t* copyMatch(uint8_t* out, const uint8_t* outBegin,
                                                 const uint8_t* outEnd, uint32_t length,
                                                 uint32_t distance) {
    if (distance > static_cast<size_t>(out - outBegin)) {
        fail("deflate match reaches before the start of the output");
    }
    const size_t room = static_cast<size_t>(outEnd - out);
    if (room >= length + kCopySlack) return copyNear(out, length, distance);
    // Near the end of the output: byte by byte.
    if (length > room) fail("deflate data is longer than the declared size");
    const uint8_t* src = out - distance;
    uint8_t* const end = out + length;
    if (distance == 1) {
        std::memset(out, out[-1], length);
    } else {
        while (out < end) *out++ = *src++;
    }
    return end;
}

// A streamed decode keeps this much output behind the current position: the farthest a
// Deflate64 match reaches back.
constexpr size_t kWindow = 65536;
// Output gathered before it is handed on and the window slides.
constexpr size_t kOutBlock = 512 * 1024;
// Room past the block for the longest match (Deflate64's) and the words a copy may overrun.
constexpr size_t kOutTail = 65538 + 64;
constexpr size_t kInBuffer = 256 * 1024;
// Input held before a block header is read: a dynamic header (at most about 600 bytes) then
// never runs out in the middle while more input is still to come.
constexpr size_t kInReserve = 1024;
// Bytes kept before the read position when the input buffer is refilled: a stored block gives
// back the whole bytes still in the bit buffer.
constexpr size_t kInBehind = 8;

// The last decode's dynamic tables, for the next decode on the thread: thousands of small files
// one after another then allocate them once.
std::unique_ptr<Tables>& spareTables() {
    thread_local std::unique_ptr<Tables> spare;
    return spare;
}

#if defined(__x86_64__)
const bool hasBmi2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}();
#else
const bool hasBmi2 = false;
#endif
bool useBmi2 = hasBmi2;

class Decoder {
public:
    Decoder(std::span<const uint8_t> in, std::span<uint8_t> out, bool deflate64)
        : in_(in.data()),
          inEnd_(in.data() + in.size()),
          outBegin_(out.data()),
          out_(out.data()),
          outEnd_(out.data() + out.size()),
          deflate64_(deflate64),
          outSoft_(outEnd_) {}

    // Streamed: input comes from `read` through buffers.in, output leaves through `write` from
    // buffers.out, which keeps the window behind the current position.
    Decoder(const StreamReader& read, const StreamWriter& write, uint64_t limit, bool deflate64,
            InflateBuffers& buffers)
        : deflate64_(deflate64), read_(&read), write_(&write), limit_(limit) {
        // Sized once and reused: filling new memory is what the stream is there to avoid.
        if (buffers.in.size() < kInBuffer) buffers.in.resize(kInBuffer);
        if (buffers.out.size() < kWindow + kOutBlock + kOutTail)
            buffers.out.resize(kWindow + kOutBlock + kOutTail);
        inBuf_ = buffers.in.data();
        inCap_ = buffers.in.size();
        in_ = inEnd_ = inBuf_;
        inputEnded_ = false;
        outBegin_ = out_ = flushed_ = buffers.out.data();
        outCap_ = buffers.out.size();
        outSoft_ = outBegin_ + kWindow + kOutBlock;
        setOutEnd();
    }

    ~Decoder() {
        if (dynamic_) spareTables() = std::move(dynamic_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    InflateResult run();

private:
    bool streaming() const { return read_ != nullptr; }

    void setOutEnd() {
        outEnd_ = outBegin_ + static_cast<size_t>(std::min<uint64_t>(outCap_, limit_ - base_));
    }

    // Hands on the output not yet handed on and slides the window to the front of the buffer.
    void flushOutput() {
        if (out_ > flushed_) (*write_)(std::span<const uint8_t>(flushed_, out_));
        const size_t held = static_cast<size_t>(out_ - outBegin_);
        const size_t keep = std::min(kWindow, held);
        if (held > keep) {
            std::memmove(outBegin_, out_ - keep, keep);
            base_ += held - keep;
            out_ = outBegin_ + keep;
            setOutEnd();
        }
        flushed_ = out_;
    }

    // Moves the unread input to the front and reads until the buffer is full or input ends.
    void refillInput() {
        const size_t behind = std::min(kInBehind, static_cast<size_t>(in_ - inBuf_));
        const uint8_t* from = in_ - behind;
        const size_t held = static_cast<size_t>(inEnd_ - from);
        std::memmove(inBuf_, from, held);
        in_ = inBuf_ + behind;
        inEnd_ = inBuf_ + held;
        uint8_t* const end = inBuf_ + inCap_;
        while (!inputEnded_ && inEnd_ < end) {
            const size_t n = (*read_)(std::span<uint8_t>(const_cast<uint8_t*>(inEnd_), end));
            if (n == 0) inputEnded_ = true;
            inEnd_ += std::min(n, static_cast<size_t>(end - inEnd_));
        }
    }

    bool inputLow() const { return !inputEnded_ && static_cast<size_t>(inEnd_ - in_) < kInReserve; }

    // Between symbols of a streamed decode: makes room in the output or brings more input.
    // True when it did either, so the fast loop may go on.
    bool topUp() {
        if (!streaming()) return false;
        bool did = false;
        if (out_ >= outSoft_) {
            flushOutput();
            did = true;
        }
        if (inputLow()) {
            refillInput();
            did = true;
        }
        return did;
    }

    // Tops the bit buffer up to at least 56 bits while input lasts.
    void refill() {
        if (inEnd_ - in_ >= 8) {
            refillFast();
            return;
        }
        while (bitNum_ < 56 && in_ < inEnd_) {
            bitBuf_ |= static_cast<uint64_t>(*in_++) << bitNum_;
            bitNum_ += 8;
        }
    }

    // Only with at least 8 bytes of input left.
    void refillFast() {
        bitBuf_ |= load64(in_) << bitNum_;
        in_ += (63 - bitNum_) >> 3;
        bitNum_ |= 56;
    }

    // The entry for the bits at the front of the buffer, through the second level if needed.
    uint32_t resolve(const uint32_t* table, unsigned tableBits) const {
        uint32_t e = table[bitBuf_ & ((1u << tableBits) - 1)];
        if (e & kLink) {
            e = table[entryValue(e) +
                      ((bitBuf_ >> tableBits) & ((uint64_t{1} << entryCodeLen(e)) - 1))];
        }
        return e;
    }

    // Bits that must exist in the input: header fields and extra bits.
    uint32_t GetBits(unsigned n) {
        if (n == 0) return 0;
        if (bitNum_ < static_cast<int>(n)) {
            refill();
            if (bitNum_ < static_cast<int>(n)) fail("deflate data ends too early");
        }
        const uint32_t v = static_cast<uint32_t>(bitBuf_ & ((uint64_t{1} << n) - 1));
        DropBits(n);
        return v;
    }

    // Dropping past the end leaves a deficit: a final code may end in bits the encoder never
    // wrote, which read as zeros, but no field may be read after it.
    void DropBits(unsigned n) {
        bitBuf_ >>= n;
        bitNum_ -= static_cast<int>(n);
        if (bitNum_ < -64) fail("deflate data ends too early");
    }

    uint32_t lookup(const uint32_t* table, unsigned tableBits) const {
        const uint32_t e = resolve(table, tableBits);
        if (e & kInvalid) fail("deflate code matches no symbol");
        return e;
    }

    bool storedBlock(InflateResult& result);
    bool streamStored(InflateResult& result, uint32_t len);
    bool BuildDynamicTables();
    void decodeSymbols(const uint32_t* lit, const uint32_t* dist);
    bool carefulSymbol(const uint32_t* lit, const uint32_t* dist);
    bool fastSymbols(const uint32_t* lit, const uint32_t* dist);
    bool fastSymbolsBmi2(const uint32_t* lit, const uint32_t* dist);
    [[gnu::always_inline]] bool fastSymbolsBody(const uint32_t* lit, const uint32_t* dist);

    const uint8_t* in_;
    const uint8_t* inEnd_;
    uint8_t* outBegin_;
    uint8_t* out_;
    uint8_t* outEnd_;
    bool deflate64_;
    uint64_t bitBuf_ = 0;
    int bitNum_ = 0;
    std::unique_ptr<Tables> dynamic_;

    // Streaming only: the callbacks, the input buffer, and where the output buffer stands.
    const StreamReader* read_ = nullptr;
    const StreamWriter* write_ = nullptr;
    uint8_t* inBuf_ = nullptr;
    size_t inCap_ = 0;
    bool inputEnded_ = true;
    uint8_t* outSoft_;            // the fast loop stops here so the output can be handed on
    uint8_t* flushed_ = nullptr;  // output before this has been handed on
    size_t outCap_ = 0;
    uint64_t base_ = 0;   // output position of outBegin_
    uint64_t limit_ = 0;  // declared size
};

InflateResult Decoder::run() {
    InflateResult result;
    bool last = false;
    while (!last) {
        if (streaming()) {
            if (out_ >= outSoft_) flushOutput();
            if (inputLow()) refillInput();
        }
        last = GetBits(1) == 1;
        switch (GetBits(2)) {
            case 0:
                if (!storedBlock(result)) last = true;
                break;
            case 1: {
                const Tables& fixed = BuildFixedTables(deflate64_);
                decodeSymbols(fixed.lit.data(), fixed.dist.data());
                break;
            }
            case 2:
                if (!BuildDynamicTables()) {
                    result.status = kInflateStopped;
                    result.badTables = true;
                    last = true;
                    break;
                }
                decodeSymbols(dynamic_->lit.data(), dynamic_->dist.data());
                break;
            default:
                result.status = kInflateStopped;
                last = true;
        }
    }
    if (streaming()) flushOutput();
    result.produced = static_cast<size_t>(base_) + static_cast<size_t>(out_ - outBegin_);
    return result;
}

// Returns false when decoding has to stop (status set to -1).
bool Decoder::storedBlock(InflateResult& result) {
    // Whole bytes still held in the bit buffer go back to the input; the rest of the current
    // byte is padding.
    if (bitNum_ >= 0) in_ -= bitNum_ >> 3;
    bitBuf_ = 0;
    bitNum_ = 0;
    if (inEnd_ - in_ < 4) {
        result.status = kInflateStopped;
        return false;
    }
    const uint32_t len = in_[0] | (in_[1] << 8);
    const uint32_t nlen = in_[2] | (in_[3] << 8);
    in_ += 4;
    if (len != (~nlen & 0xFFFF)) result.status = kInflateBadStoredLength;
    if (streaming()) return streamStored(result, len);
    if (static_cast<size_t>(inEnd_ - in_) < len || static_cast<size_t>(outEnd_ - out_) < len) {
        result.status = kInflateStopped;
        return false;
    }
    if (len != 0) std::memcpy(out_, in_, len);  // an empty entry has no buffer at all
    in_ += len;
    out_ += len;
    return true;
}

// A stored block of a streamed decode, copied in pieces as input and output room allow.
bool Decoder::streamStored(InflateResult& result, uint32_t len) {
    while (len > 0) {
        if (out_ >= outSoft_) flushOutput();
        if (in_ == inEnd_) {
            if (inputEnded_) break;
            refillInput();
            continue;
        }
        const size_t n = std::min(
            {size_t{len}, static_cast<size_t>(inEnd_ - in_), static_cast<size_t>(outEnd_ - out_)});
        if (n == 0) break;  // the declared size is reached
        std::memcpy(out_, in_, n);
        in_ += n;
        out_ += n;
        len -= static_cast<uint32_t>(n);
    }
    if (len == 0) return true;
    result.status = kInflateStopped;
    return false;
}

bool Decoder::BuildDynamicTables() {
    const unsigned hlit = GetBits(5) + 257;
    const unsigned hdist = GetBits(5) + 1;
    const unsigned hclen = GetBits(4) + 4;

    std::array<uint8_t, 19> clLengths{};
    for (unsigned i = 0; i < hclen; ++i) clLengths[kCodeLengthOrder[i]] = GetBits(3);
    std::array<uint32_t, 1u << 7> clTable;
    const CodeInfo cl =
        CreateCodes(clTable.data(), clLengths.data(), 19, 7, kCodeLengthEntries.data());
    // A complete code fills every slot: no lookup below can miss.
    if (cl.shape != Shape::Complete) return false;

    // The bit buffer in locals: the lengths are bytes, and a byte store could otherwise alias it.
    std::array<uint8_t, kNumLitSyms + kNumDistSyms> lengths;  // every one read is written
    const unsigned total = hlit + hdist;
    uint64_t bitBuf = bitBuf_;
    int bitNum = bitNum_;
    const uint8_t* in = in_;
    for (unsigned i = 0; i < total;) {
        // Tops up for the longest code and count, 14 bits, while input lasts.
        if (bitNum < 14) {
            if (inEnd_ - in >= 8) {
                bitBuf |= load64(in) << bitNum;
                in += (63 - bitNum) >> 3;
                bitNum |= 56;
            } else {
                for (; bitNum < 56 && in < inEnd_; bitNum += 8) bitBuf |= uint64_t{*in++} << bitNum;
            }
        }
        const uint32_t e = clTable[bitBuf & 127];
        if (static_cast<int>(entryTotal(e)) > bitNum) fail("deflate data ends too early");
        const uint32_t count =
            static_cast<uint32_t>(bitBuf >> entryCodeLen(e)) & ((1u << entryExtra(e)) - 1);
        bitBuf >>= entryTotal(e);
        bitNum -= static_cast<int>(entryTotal(e));
        const uint32_t sym = entryValue(e);
        if (sym < 16) {
            lengths[i++] = static_cast<uint8_t>(sym);
            continue;
        }
        uint8_t value = 0;
        unsigned repeat = count + 3;
        if (sym == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
        } else if (sym == 18) {
            repeat = count + 11;
        }
        if (repeat > total - i) return false;
        std::fill_n(lengths.begin() + i, repeat, value);
        i += repeat;
    }
    bitBuf_ = bitBuf;
    bitNum_ = bitNum;
    in_ = in;

    // Not zeroed: the builder writes every slot a lookup can reach.
    if (!dynamic_) {
        dynamic_ =
            spareTables() ? std::move(spareTables()) : std::make_unique_for_overwrite<Tables>();
    }
    const bool d64 = deflate64_;
    const CodeInfo lit = CreateCodes(dynamic_->lit.data(), lengths.data(), hlit, kLitBits,
                                     d64 ? kLit64Entries.data() : kLitEntries.data());
    // RFC 1951 allows a code of one symbol with a one-bit code, for either alphabet, and a
    // block without distance codes (all literals).
    const auto usable = [](const CodeInfo& c) {
        return c.shape == Shape::Complete || (c.shape == Shape::Incomplete && c.maxLen == 1);
    };
    if (!usable(lit)) return false;
    const CodeInfo dist = CreateCodes(dynamic_->dist.data(), lengths.data() + hlit, hdist,
                                      kDistBits, kDistEntries.data());
    if (dist.shape == Shape::Empty) {
        std::fill_n(dynamic_->dist.begin(), 1u << kDistBits, entry(kInvalid, 0, 0));
        return true;
    }
    return usable(dist);
}

bool Decoder::carefulSymbol(const uint32_t* lit, const uint32_t* dist) {
    refill();
    uint32_t e = lookup(lit, kLitBits);
    DropBits(entryCodeLen(e));
    if (e & kLiteral) {
        if (out_ == outEnd_) fail("deflate data is longer than the declared size");
        *out_++ = static_cast<uint8_t>(entryValue(e));
        return false;
    }
    if (e & kEndOfBlock) return true;
    const uint32_t length = entryValue(e) + GetBits(entryExtra(e));
    if (bitNum_ < static_cast<int>(kMaxCodeLen + 14)) refill();
    e = lookup(dist, kDistBits);
    DropBits(entryCodeLen(e));
    const uint32_t distance = entryValue(e) + GetBits(entryExtra(e));
    out_ = copyMatch(out_, outBegin_, outEnd_, length, distance);
    return false;
}

void Decoder::decodeSymbols(const uint32_t* lit, const uint32_t* dist) {
    const bool bmi2 = useBmi2;
    while (!(bmi2 ? fastSymbolsBmi2(lit, dist) : fastSymbols(lit, dist))) {
        if (topUp()) continue;
        if (carefulSymbol(lit, dist)) return;
    }
}

// Decodes while input suffices for two unchecked refills and the output has room for three
// literals: one refill covers three literal codes in a row, or a length code and its extra
// bits; a second one the distance after it. No per-bit end checks are needed. The state lives
// in locals here, as every byte written could otherwise alias it. True at the end of the block.
inline bool Decoder::fastSymbolsBody(const uint32_t* lit, const uint32_t* dist) {
    const uint8_t* in = in_;
    const uint8_t* const inEnd = inEnd_;
    uint8_t* out = out_;
    uint8_t* const outBegin = outBegin_;
    uint8_t* const outEnd = outEnd_;
    uint64_t bitBuf = bitBuf_;
    // Only the low byte counts: entries are taken off whole, which spares masking each one.
    uint32_t bitNum = static_cast<uint32_t>(bitNum_);
    // Tops up to 56-63 bits; whole bytes that no longer fit stay in the input.
    const auto refill = [&]() __attribute__((always_inline)) {
        bitBuf |= load64(in) << (bitNum & 63);
        in += 7 - ((bitNum >> 3) & 7);
        bitNum |= 56;
    };
    // The shift count is the entry's low byte as it is: no masking on the way.
    const auto consume = [&](uint32_t e) __attribute__((always_inline)) {
        bitBuf >>= static_cast<uint8_t>(e);
        bitNum -= e;
    };
    // Base plus the extra bits that followed the code, taken in the same shift as the code.
    const auto valueOf = [&](uint32_t e) __attribute__((always_inline)) {
        const uint64_t bits = bitBuf & ((uint64_t{1} << entryTotal(e)) - 1);
        consume(e);
        return entryValue(e) + static_cast<uint32_t>(bits >> entryCodeLen(e));
    };
    const auto second = [&](const uint32_t* table, unsigned tableBits, uint32_t e)
        __attribute__((always_inline)) {
        return table[entryValue(e) +
                     ((bitBuf >> tableBits) & ((uint64_t{1} << entryCodeLen(e)) - 1))];
    };
    bool endOfBlock = false;
    if (inEnd - in < 16 || outEnd - out < 3 || out >= outSoft_) return false;
    // The last positions from which the loop may go on, compared directly each time round.
    const uint8_t* const inLast = inEnd - 16;
    const uint8_t* const outLast = std::min(outEnd - 3, outSoft_ - 1);
    refill();
    // The next literal/length entry is looked up as soon as its bits are at the front, so the
    // load overlaps the work on the symbol before it. A first-level entry only needs the
    // first kLitBits bits, which a later refill leaves as they are.
    uint32_t e = lit[bitBuf & kLitMask];
    for (;;) {
        if (e & kLink) e = second(lit, kLitBits, e);
        if (e & kLiteral) {
            // Three literal codes fit in one refill, and kLitBits bits still remain for the
            // entry after them.
            consume(e);
            *out++ = static_cast<uint8_t>(entryValue(e));
            e = lit[bitBuf & kLitMask];
            if (e & kLiteral) {
                consume(e);
                *out++ = static_cast<uint8_t>(entryValue(e));
                e = lit[bitBuf & kLitMask];
                if (e & kLiteral) {
                    consume(e);
                    *out++ = static_cast<uint8_t>(entryValue(e));
                    e = lit[bitBuf & kLitMask];
                }
            }
        } else {
            if (e & (kEndOfBlock | kInvalid)) {
                if (e & kInvalid) fail("deflate code matches no symbol");
                consume(e);
                endOfBlock = true;
                break;
            }
            const uint32_t length = valueOf(e);
            // The longest length (Deflate64's) leaves 25 bits, the longest distance needs 29,
            // and kLitBits more must follow it for the next entry.
            refill();
            e = dist[bitBuf & ((1u << kDistBits) - 1)];
            if (e & kLink) e = second(dist, kDistBits, e);
            if (e & kKindMask) fail("deflate code matches no symbol");
            const uint32_t distance = valueOf(e);
            e = lit[bitBuf & kLitMask];
            out = copyMatch(out, outBegin, outEnd, length, distance);
        }
        if (in > inLast || out > outLast) break;
        refill();
    }
    in_ = in;
    out_ = out;
    bitBuf_ = bitBuf;
    bitNum_ = static_cast<int>(bitNum & 0xFF);
    return endOfBlock;
}

bool Decoder::fastSymbols(const uint32_t* lit, const uint32_t* dist) {
    return fastSymbolsBody(lit, dist);
}

// The same loop where the processor has the shifts that take their count from any register and
// the instruction that keeps the low bits: the bit buffer's work then takes fewer instructions.
#if defined(__x86_64__)
[[gnu::target("bmi,bmi2")]]
#endif
bool Decoder::fastSymbolsBmi2(const uint32_t* lit, const uint32_t* dist) {
    return fastSymbolsBody(lit, dist);
}

// The decoder throws on damaged data from deep inside its loops, which keeps them free of
// status checks; the throw ends here, once per decode.
InflateResult damaged(const DecodeError& e) {
    InflateResult r;
    r.status = kInflateDamaged;
    r.error = e.what();
    return r;
}

}  // namespace

InflateResult inflateInto(std::span<const uint8_t> in, std::span<uint8_t> out, bool deflate64) {
    try {
        return Decoder(in, out, deflate64).run();
    } catch (const DecodeError& e) {
        return damaged(e);
    }
}

InflateResult inflateStream(const StreamReader& read, const StreamWriter& write, uint64_t limit,
                            bool deflate64, InflateBuffers& buffers) {
    try {
        return Decoder(read, write, limit, deflate64, buffers).run();
    } catch (const DecodeError& e) {
        return damaged(e);
    }
}

void inflateAllowBmi2(bool allowed) { useBmi2 = allowed && hasBmi2; }

int32_t Inflate(std::vector<uint8_t>& Data, int32_t OutSize, bool Deflate64) {
    std::vector<uint8_t> out(OutSize < 0 ? 0 : static_cast<size_t>(OutSize) + 1);
    const InflateResult r = inflateInto(Data, out, Deflate64);
    if (r.badTables || r.status == kInflateDamaged) return r.status;
    out.resize(r.produced);
    Data = std::move(out);
    return r.status;
}

}  // namespace questral::archives
