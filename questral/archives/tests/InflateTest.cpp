#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "questral/archives/Inflate.h"
#include "questral/archives/Streams.h"
#include "questral/archives/tests/BitWriter.h"
#include "questral/archives/tests/ZipTestKit.h"

namespace questral::archives {
namespace {

using testing::BitWriter;
using testing::canonicalCodes;

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// One symbol of RFC 1951's fixed literal/length code.
void fixedLit(BitWriter& w, unsigned sym) {
    if (sym < 144)
        w.code(0x30 + sym, 8);
    else if (sym < 256)
        w.code(0x190 + sym - 144, 9);
    else if (sym < 280)
        w.code(sym - 256, 7);
    else
        w.code(0xC0 + sym - 280, 8);
}

// Header of a dynamic block. The code-length code gives symbols 0 to 15 four bits each (a
// complete code of 16 members) unless `withRepeat16`, which trades symbol 15 for the repeat
// code 16; each literal/length and distance length is then one 4-bit code.
void dynamicHeader(BitWriter& w, bool final, const std::vector<uint8_t>& lit,
                   const std::vector<uint8_t>& dist, bool withRepeat16 = false) {
    w.bits(final ? 1 : 0, 1);                            // BFINAL
    w.bits(2, 2);                                        // BTYPE: dynamic codes
    w.bits(static_cast<uint32_t>(lit.size() - 257), 5);  // HLIT
    w.bits(static_cast<uint32_t>(dist.size() - 1), 5);   // HDIST
    w.bits(19 - 4, 4);                                   // HCLEN: all 19 code-length lengths follow
    std::array<uint8_t, 19> cl{};
    for (int s = 0; s < 16; ++s) cl[s] = 4;
    if (withRepeat16) {
        cl[15] = 0;
        cl[16] = 4;
    }
    static constexpr std::array<uint8_t, 19> order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
    for (uint8_t s : order) w.bits(cl[s], 3);  // code-length code lengths, in RFC order
    const auto clCodes = canonicalCodes(cl);
    if (withRepeat16) w.code(clCodes[16], 4).bits(0, 2);  // repeat "previous" 3 times, first
    for (uint8_t l : lit) w.code(clCodes[l], 4);
    for (uint8_t l : dist) w.code(clCodes[l], 4);
}

template <size_t N>
std::array<uint8_t, N> toArray(const std::vector<uint8_t>& v) {
    std::array<uint8_t, N> a{};
    std::copy(v.begin(), v.end(), a.begin());
    return a;
}

// Dynamic block: literal 'a' (1 bit), end (2 bits), length symbol 259 = 5 (2 bits); the
// distance code is a single code of length 1 for distance 1. Output "aaaaaa".
std::vector<uint8_t> singleDistanceCodeStream() {
    std::vector<uint8_t> lit(260, 0), dist(1, 0);
    lit['a'] = 1;
    lit[256] = 2;
    lit[259] = 2;
    dist[0] = 1;
    BitWriter w;
    dynamicHeader(w, true, lit, dist);
    const auto codes = canonicalCodes(toArray<260>(lit));
    w.code(codes['a'], 1);  // literal 'a'
    w.code(codes[259], 2);  // length 5, no extra bits
    w.code(0, 1);           // distance symbol 0: distance 1, no extra bits
    w.code(codes[256], 2);  // end of block
    return w.finish();
}

// Dynamic block with no length symbols and no distance code at all: "hi".
std::vector<uint8_t> noDistanceCodeStream() {
    std::vector<uint8_t> lit(257, 0), dist(1, 0);
    lit['h'] = 1;
    lit['i'] = 2;
    lit[256] = 2;
    BitWriter w;
    dynamicHeader(w, true, lit, dist);
    const auto codes = canonicalCodes(toArray<257>(lit));
    w.code(codes['h'], 1).code(codes['i'], 2).code(codes[256], 2);
    return w.finish();
}

// Fixed block: literal 'x', length symbol 284 with its five extra bits all set, distance 1.
std::vector<uint8_t> length284Stream() {
    BitWriter w;
    w.bits(1, 1).bits(1, 2);  // final, fixed codes
    fixedLit(w, 'x');
    fixedLit(w, 284);
    w.bits(31, 5);  // extra bits: 227 + 31 = 258
    w.code(0, 5);   // distance symbol 0
    fixedLit(w, 256);
    return w.finish();
}

// Fixed block: literal 'x', symbol 285 followed by `extra16` 16-bit extra bits when given
// (Deflate64), distance 1.
std::vector<uint8_t> length285Stream(std::optional<uint32_t> extra16) {
    BitWriter w;
    w.bits(1, 1).bits(1, 2);
    fixedLit(w, 'x');
    fixedLit(w, 285);
    if (extra16) w.bits(*extra16, 16);
    w.code(0, 5);
    fixedLit(w, 256);
    return w.finish();
}

struct Row {
    const char* name;
    std::vector<uint8_t> stream;
    int32_t declared;
    bool deflate64;
    int32_t status;
    std::string output;  // expected output when decoding ends by itself
};

TEST(Inflate, HandBuiltStreams) {
    const std::string hello = "hello";
    std::vector<uint8_t> storedThenType3 = {0x00, 0x02, 0x00, 0xFD, 0xFF, 'a', 'b', 0x07};
    std::vector<uint8_t> storedBadNlen = {0x01, 0x05, 0x00, 0x05, 0x00, 'h', 'e', 'l', 'l', 'o'};
    std::vector<uint8_t> storedHello = {0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'};
    std::vector<uint8_t> repeatFirst;
    {
        BitWriter w;
        std::vector<uint8_t> lit(257, 0), dist(1, 0);
        lit[256] = 1;
        lit['a'] = 1;
        dynamicHeader(w, true, lit, dist, true);
        repeatFirst = w.finish();
    }
    const std::vector<Row> rows = {
        {"final empty fixed block", {0x03, 0x00}, 10, false, 0, ""},
        {"final empty stored block", {0x01, 0x00, 0x00, 0xFF, 0xFF}, 10, false, 0, ""},
        {"bytes after the final block", {0x03, 0x00, 0xDE, 0xAD}, 10, false, 0, ""},
        {"end code in bits never written", {0x03}, 10, false, 0, ""},
        {"stored NLEN not inverse", storedBadNlen, 10, false, -2, hello},
        {"block type 3 after data", storedThenType3, 10, false, -1, "ab"},
        {"stored block larger than declared", storedHello, 4, false, -1, ""},
        {"output shorter than declared", storedHello, 100, false, 0, hello},
        {"empty entry", {0x03, 0x00}, 0, false, 0, ""},
        {"empty stored block, empty entry", {0x01, 0x00, 0x00, 0xFF, 0xFF}, 0, false, 0, ""},
        {"single distance code", singleDistanceCodeStream(), 6, false, 0, "aaaaaa"},
        {"no distance code", noDistanceCodeStream(), 2, false, 0, "hi"},
        {"284 + 31 in Deflate", length284Stream(), 259, false, 0, std::string(259, 'x')},
        {"284 + 31 in Deflate64", length284Stream(), 259, true, 0, std::string(259, 'x')},
        {"285 in Deflate", length285Stream(std::nullopt), 259, false, 0, std::string(259, 'x')},
        {"285 in Deflate64", length285Stream(997), 1001, true, 0, std::string(1001, 'x')},
        {"repeat code first", repeatFirst, 10, false, -1, "<untouched>"},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> data = row.stream;
        const int32_t status = Inflate(data, row.declared - 1, row.deflate64);
        EXPECT_EQ(status, row.status) << row.name;
        const std::vector<uint8_t> expected =
            row.output == "<untouched>" ? row.stream : bytesOf(row.output);
        EXPECT_EQ(data, expected) << row.name;
    }
}

TEST(Inflate, MalformedStreamsAreReportedAndLeaveTheInput) {
    BitWriter longer;
    longer.bits(1, 1).bits(1, 2);
    for (char c : std::string("hello")) fixedLit(longer, static_cast<uint8_t>(c));
    fixedLit(longer, 256);
    BitWriter beforeStart;
    beforeStart.bits(1, 1).bits(1, 2);
    fixedLit(beforeStart, 257);  // length 3 with nothing produced yet
    beforeStart.code(0, 5);
    fixedLit(beforeStart, 256);
    BitWriter unusedCode;  // the single-distance-code block, but with distance code bit 1
    {
        std::vector<uint8_t> lit(260, 0), dist(1, 0);
        lit['a'] = 1;
        lit[256] = 2;
        lit[259] = 2;
        dist[0] = 1;
        dynamicHeader(unusedCode, true, lit, dist);
        const auto codes = canonicalCodes(toArray<260>(lit));
        unusedCode.code(codes['a'], 1).code(codes[259], 2).code(1, 1);
    }
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> rows = {
        {"longer than declared", longer.finish()},
        {"match before the start", beforeStart.finish()},
        {"truncated after a non-final block", {0x02}},
        {"truncated stored header", {}},
        {"distance code that has no symbol", unusedCode.finish()},
    };
    for (const auto& [name, stream] : rows) {
        std::vector<uint8_t> data = stream;
        EXPECT_EQ(Inflate(data, 3, false), kInflateDamaged) << name;
        EXPECT_EQ(data, stream) << name;
        std::vector<uint8_t> out(4);
        const InflateResult r = inflateInto(stream, out, false);
        EXPECT_EQ(r.status, kInflateDamaged) << name;
        EXPECT_EQ(r.produced, 0u) << name;
        EXPECT_FALSE(r.error.empty()) << name;
    }
}

TEST(Inflate, FarDistanceCodesDecodeInBothModes) {
    // A stored block of 40000 bytes, then a fixed block copying 3 bytes from 32769 back
    // (distance symbol 30, no extra bits set).
    std::vector<uint8_t> prefix(40000);
    std::mt19937 rng(7);
    for (auto& b : prefix) b = static_cast<uint8_t>(rng());
    BitWriter w;
    w.bits(0, 1).bits(0, 2).alignToByte();
    w.bits(40000, 16).bits(~40000u & 0xFFFF, 16);
    for (uint8_t b : prefix) w.bits(b, 8);
    w.bits(1, 1).bits(1, 2);
    fixedLit(w, 257);
    w.code(30, 5).bits(0, 14);
    fixedLit(w, 256);
    const std::vector<uint8_t> stream = w.finish();
    for (bool d64 : {false, true}) {
        std::vector<uint8_t> data = stream;
        ASSERT_EQ(Inflate(data, 40002, d64), 0);
        ASSERT_EQ(data.size(), 40003u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(data[40000 + i], prefix[40000 - 32769 + i]);
    }
}

// Fixed-code match of `length` from `distance` back; lengths past 258 only in Deflate64.
void fixedMatch(BitWriter& w, uint32_t length, uint32_t distance) {
    static constexpr std::array<uint16_t, 28> lenBase = {3,  4,  5,  6,   7,   8,   9,   10, 11, 13,
                                                         15, 17, 19, 23,  27,  31,  35,  43, 51, 59,
                                                         67, 83, 99, 115, 131, 163, 195, 227};
    static constexpr std::array<uint8_t, 28> lenExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                         2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
    if (length > 258) {
        fixedLit(w, 285);
        w.bits(length - 3, 16);
    } else {
        unsigned s = 27;
        while (lenBase[s] > length) --s;
        fixedLit(w, 257 + s);
        w.bits(length - lenBase[s], lenExtra[s]);
    }
    unsigned code = 0;
    uint32_t base = 1;
    for (;; ++code) {
        const unsigned extra = code < 4 ? 0 : code / 2 - 1;
        if (distance < base + (1u << extra)) {
            w.code(code, 5).bits(distance - base, extra);
            return;
        }
        base += 1u << extra;
    }
}

// Matches are copied in whole words while the output has room and byte by byte near its end,
// and the stream's last bytes are decoded one field at a time: every short distance and
// lengths around the word size decode the same whether the match ends 0 to 17 bytes before
// the declared size, and whether or not 32 unused bytes follow the stream.
TEST(Inflate, MatchesEndingNearTheDeclaredSize) {
    for (const bool d64 : {false, true}) {
        for (const uint32_t distance : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 15u, 16u, 17u, 40u}) {
            for (const uint32_t length : {3u, 7u, 8u, 9u, 16u, 17u, 33u, 258u, 1001u}) {
                if (length > 258 && !d64) continue;
                BitWriter w;
                w.bits(1, 1).bits(1, 2);
                std::string expected;
                for (uint32_t i = 0; i < distance; ++i) {
                    expected += static_cast<char>('a' + i % 26);
                    fixedLit(w, static_cast<uint8_t>(expected.back()));
                }
                for (uint32_t i = 0; i < length; ++i)
                    expected += expected[expected.size() - distance];
                fixedMatch(w, length, distance);
                fixedLit(w, 256);
                const std::vector<uint8_t> bare = w.finish();
                std::vector<uint8_t> padded = bare;
                padded.resize(bare.size() + 32, 0xA5);
                const int32_t size = static_cast<int32_t>(expected.size());
                const std::string name = (d64 ? "Deflate64 " : "Deflate ") +
                                         std::to_string(length) + " from " +
                                         std::to_string(distance) + " back";
                for (const auto& stream : {bare, padded}) {
                    for (const int32_t slack : {0, 1, 7, 8, 9, 15, 16, 17}) {
                        std::vector<uint8_t> data = stream;
                        EXPECT_EQ(Inflate(data, size + slack - 1, d64), 0) << name;
                        EXPECT_EQ(data, bytesOf(expected)) << name << ", slack " << slack;
                    }
                    std::vector<uint8_t> data = stream;
                    EXPECT_EQ(Inflate(data, size - 2, d64), kInflateDamaged) << name;
                }
            }
        }
    }
}

// A streamed decode gives what the whole-buffer one gives, byte for byte and status for status,
// however the input is cut into pieces: streams long enough to slide the window many times,
// stored blocks, and streams that fail near the end.
TEST(Inflate, StreamedDecodeMatchesTheWholeBuffer) {
    std::mt19937 rng(3);
    std::vector<uint8_t> text;
    const std::string words = "capture the flag on the hill with the team ";
    while (text.size() < 1500000) {
        if (rng() % 8 == 0)
            text.push_back(static_cast<uint8_t>(rng()));
        else
            text.push_back(static_cast<uint8_t>(words[rng() % words.size()]));
    }
    const auto compress = [&](int level, size_t n) {
        z_stream z{};
        deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(n)));
        z.next_in = text.data();
        z.avail_in = static_cast<uInt>(n);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    };
    struct Case {
        std::string name;
        std::vector<uint8_t> stream;
        size_t declared;
        bool d64 = false;
    };
    std::vector<Case> cases = {{"level 1", compress(1, text.size()), text.size()},
                               {"level 9", compress(9, text.size()), text.size()},
                               {"stored", compress(0, 300000), 300000},
                               {"declared too small", compress(6, 700000), 699999},
                               {"Deflate64 length 285", length285Stream(997), 1001, true}};
    Case cut{"cut short", compress(6, 700000), 700000};
    cut.stream.resize(cut.stream.size() - 40);
    cases.push_back(cut);

    for (const Case& c : cases) {
        std::vector<uint8_t> whole(c.declared);
        const InflateResult expected = inflateInto(c.stream, whole, c.d64);
        whole.resize(expected.produced);
        for (const size_t piece : {size_t{1}, size_t{7}, size_t{4099}, c.stream.size()}) {
            SCOPED_TRACE(c.name + ", pieces of " + std::to_string(piece));
            size_t at = 0;
            const StreamReader read = [&](std::span<uint8_t> into) {
                const size_t n = std::min({piece, into.size(), c.stream.size() - at});
                std::copy_n(c.stream.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
                at += n;
                return n;
            };
            std::vector<uint8_t> got;
            const StreamWriter write = [&](std::span<const uint8_t> b) {
                EXPECT_LE(b.size(), 1u << 20) << "handed on in pieces";
                got.insert(got.end(), b.begin(), b.end());
            };
            InflateBuffers buffers;
            const InflateResult r = inflateStream(read, write, c.declared, c.d64, buffers);
            EXPECT_EQ(r.status, expected.status);
            EXPECT_EQ(r.error, expected.error);
            EXPECT_EQ(r.produced, expected.produced);
            if (expected.status != kInflateDamaged) {
                EXPECT_TRUE(got == whole);
            }
        }
    }
}

class InflateWithTools : public ::testing::Test {
protected:
    platform::RunTempFolder temp{"inflate-test"};
};

TEST_F(InflateWithTools, ZlibStreamsAtEveryLevelAndStrategy) {
    const auto script = testing::sourceDir() / "questral/archives/tests/make_deflate_fixtures.py";
    ASSERT_TRUE(
        testing::run("python3 " + testing::quoted(script) + " " + testing::quoted(temp.path())));
    // The loop for processors with BMI2 and the baseline one, where this one has both.
    for (const bool bmi2 : {true, false}) {
        inflateAllowBmi2(bmi2);
        int cases = 0;
        for (const auto& f : std::filesystem::directory_iterator(temp.path())) {
            if (f.path().extension() != ".deflate") continue;
            ++cases;
            auto raw = f.path();
            raw.replace_extension(".raw");
            const std::vector<uint8_t> expected = testing::readFile(raw);
            std::vector<uint8_t> data = testing::readFile(f.path());
            EXPECT_EQ(Inflate(data, static_cast<int32_t>(expected.size()) - 1, false), 0)
                << f.path() << " bmi2 " << bmi2;
            EXPECT_TRUE(data == expected) << f.path() << " bmi2 " << bmi2;
        }
        EXPECT_GE(cases, 16);
    }
    inflateAllowBmi2(true);
}

TEST_F(InflateWithTools, SevenZipDeflate64WithMatchesBeyond32KiB) {
    // Noise, 40 KiB of other noise, then the first noise again: its only match is ~60 KiB back.
    std::vector<uint8_t> a(20000), b(40000);
    std::mt19937 rng(11);
    for (auto& x : a) x = static_cast<uint8_t>(rng());
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    std::vector<uint8_t> input = a;
    input.insert(input.end(), b.begin(), b.end());
    input.insert(input.end(), a.begin(), a.end());
    testing::writeFile(temp.path() / "far.bin", input);
    const auto zip = temp.path() / "far.zip";
    ASSERT_TRUE(testing::run("7z a -tzip -mm=Deflate64 -mx=9 " + testing::quoted(zip) + " " +
                             testing::quoted(temp.path() / "far.bin")));
    std::vector<uint8_t> data = testing::firstEntryData(testing::readFile(zip));
    // Far matches make the stream much smaller than the noise it holds.
    EXPECT_LT(data.size(), 70000u);
    EXPECT_EQ(Inflate(data, static_cast<int32_t>(input.size()) - 1, true), 0);
    EXPECT_TRUE(data == input);
}

// The hand-built streams that should decode are valid for other decoders too.
TEST_F(InflateWithTools, HandBuiltStreamsPassUnzipAnd7z) {
    const struct {
        const char* name;
        std::vector<uint8_t> stream;
        uint16_t method;
        std::string output;
    } rows[] = {
        {"single", singleDistanceCodeStream(), 8, "aaaaaa"},
        {"nodist", noDistanceCodeStream(), 8, "hi"},
        {"len284", length284Stream(), 9, std::string(259, 'x')},
        {"len285", length285Stream(997), 9, std::string(1001, 'x')},
    };
    for (const auto& row : rows) {
        const std::vector<uint8_t> out = bytesOf(row.output);
        testing::TestEntry e{std::string(row.name) + ".txt", row.method, row.stream,
                             testing::crcOf(out), static_cast<uint32_t>(out.size())};
        const auto zip = temp.path() / (std::string(row.name) + ".zip");
        testing::writeFile(zip, testing::buildZip({e}));
        EXPECT_TRUE(testing::run("unzip -tq " + testing::quoted(zip))) << row.name;
        EXPECT_TRUE(testing::run("7z t " + testing::quoted(zip))) << row.name;
    }
}

}  // namespace
}  // namespace questral::archives
