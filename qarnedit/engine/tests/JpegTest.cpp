/*
 * Tests the engine's baseline JPEG decoder against libjpeg and against hand-built files. Pictures
 * come either from cjpeg run on the fixed plasma PPM or from segments assembled in the test.
 * decode() fills a buffer of width × height × 4 bytes, prefilled with 0xAB, and keeps the result
 * code and the error. jpegsimd's global switch chooses between the vector kernels and the scalar
 * code, and tests that change it set it back afterwards. Spoiled headers are made by patching
 * bytes at offsets found with findMarker.
 */
#include <gtest/gtest.h>

#include "qarnedit/engine/Jpeg.h"
#include "qarnedit/engine/JpegSimd.h"
#include "qarnedit/engine/tests/ImageTools.h"

using namespace qarnedit;
using namespace qarnedit::test;

namespace {

// Concatenates byte strings, used to build files from segments.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A cjpeg picture of the plasma fixture.
Bytes cjpeg(const std::filesystem::path& ppm, const std::string& options) {
    // cjpeg writes the JPEG to standard output.
    const auto r = runTool("cjpeg " + options + " '" + ppm.string() + "'");
    EXPECT_TRUE(r.ok) << "cjpeg " << options;
    return r.out;
}

// Offset of the first marker `code` outside entropy-coded data (segments are walked).
size_t findMarker(const Bytes& b, uint8_t code) {
    // Starts after SOI (FF D8) and jumps from segment to segment using each big-endian length,
    // which counts its own two bytes. It stops at SOS (FF DA) because entropy-coded data follows,
    // and adds a test failure and returns 0 when the marker is not found.
    size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        if (b[at + 1] == code) return at;
        if (b[at + 1] == 0xDA) break;
        at += 2 + (b[at + 2] << 8 | b[at + 3]);
    }
    ADD_FAILURE() << "no marker " << int(code);
    return 0;
}

struct Decoded {
    int result = 0;
    JpegError error = JpegError::None;
    Bytes pixels;
};

Decoded decode(const Bytes& file, int width, int height) {
    Decoded d;
    // The 0xAB prefill makes any bytes the decoder left untouched visible.
    d.pixels.assign(static_cast<size_t>(width) * height * 4, 0xAB);
    d.result = jpeg_Decode(file, width, height, d.pixels, &d.error);
    return d;
}

// Hand-made grey pictures of 8 x 8 blocks: every block has DC difference 0 (code "0") and ends
// at once (AC code "0"), so its samples are 128. `scan` is the entropy-coded data and what
// follows it.
Bytes segment(uint8_t marker, const Bytes& payload) {
    // The length field counts itself plus the payload, high byte first.
    const size_t n = payload.size() + 2;
    return Bytes{0xFF, marker, uint8_t(n >> 8), uint8_t(n)} + payload;
}
// APP0 for JFIF version 1.1 with no units, density 1 × 1 and no thumbnail.
Bytes jfif() { return segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}); }
// Builds one 8-bit quantisation table of ones and a one-component frame 8 high and 8·blocksWide
// wide. The DC table's only code, "0", means size 0. With a nonzero restart, a DRI segment sets
// that restart interval.
Bytes handMade(int blocksWide, const Bytes& acSymbols, const Bytes& scan, uint16_t restart = 0) {
    Bytes counts(16, 0);
    Bytes ac = Bytes{0x10} + counts + acSymbols;
    // counts[0] holds the number of 1-bit codes and counts[1] the number of 2-bit codes. One AC
    // symbol gets code "0"; two symbols get "00" and "01".
    ac[1 + (acSymbols.size() == 1 ? 0 : 1)] = static_cast<uint8_t>(acSymbols.size());
    Bytes dc = Bytes{0x00} + counts + Bytes{0};
    dc[1] = 1;
    Bytes f = Bytes{0xFF, 0xD8} + jfif() + segment(0xDB, Bytes{0} + Bytes(64, 1)) +
              segment(0xC0, {8, 0, 8, 0, uint8_t(8 * blocksWide), 1, 1, 0x11, 0}) +
              segment(0xC4, dc) + segment(0xC4, ac);
    if (restart) f = f + segment(0xDD, {uint8_t(restart >> 8), uint8_t(restart)});
    return f + segment(0xDA, {1, 1, 0x00, 0, 63, 0}) + scan;
}
const Bytes kEoi{0xFF, 0xD9};

}  // namespace

// Compares the decoder byte for byte with libjpeg across subsamplings, sizes that are not
// multiples of the unit, restarts and grey. Each row is encoded by cjpeg, probed for its size,
// then decoded by both.
TEST(Jpeg, MatchesLibjpegAccurateIntegerDecoding) {
    struct Row {
        const char* what;
        int width, height;
        const char* options;
    } rows[] = {
        {"4:2:0 colour map", 1024, 1024, "-quality 85 -sample 2x2"},
        {"4:2:2", 64, 48, "-quality 90 -sample 2x1"},
        {"4:4:4", 40, 24, "-quality 75 -sample 1x1"},
        {"4:1:1", 70, 20, "-quality 75 -sample 4x1"},
        {"4:4:0", 30, 50, "-quality 75 -sample 1x2"},
        {"luma 2x2, chroma 1x1 and 2x1", 33, 17, "-sample 2x2,1x1,2x1"},
        {"width and height not multiples of the unit", 37, 21, "-sample 2x2"},
        {"one pixel", 1, 1, "-sample 2x2"},
        {"quality 100", 48, 32, "-quality 100 -sample 2x2"},
        {"optimised Huffman tables", 64, 64, "-optimize -sample 2x2"},
        {"restart every unit", 64, 40, "-restart 1B -sample 2x2"},
        {"restart every row", 64, 40, "-restart 1 -sample 2x2"},
        {"grey", 45, 31, "-grayscale"},
    };
    const auto dir = scratchFolder();
    // Both ways through the decoder: the vector kernels where the processor has them, and the
    // scalar code every processor runs.
    const bool vector = jpegsimd::enabled();
    // Where vector kernels are off, both passes run the scalar code.
    for (const bool useVector : {vector, false}) {
        jpegsimd::setEnabled(useVector);
        const std::string way = useVector ? " (vector kernels)" : " (scalar code)";
        for (const auto& r : rows) {
            const Bytes file = cjpeg(makePpm(dir, r.width, r.height), r.options);
            int w = 0, h = 0;
            ASSERT_EQ(jpeg_Probe(file, w, h), 1) << r.what;
            ASSERT_EQ(w, r.width);
            ASSERT_EQ(h, r.height);
            const Decoded ours = decode(file, w, h);
            ASSERT_EQ(ours.result, 1) << r.what << way << ": " << jpeg_ErrorText(ours.error);
            int lw = 0, lh = 0;
            const Bytes theirs = libjpegDecode(file, lw, lh);
            ASSERT_EQ(ours.pixels.size(), theirs.size()) << r.what;
            size_t differ = 0;
            for (size_t i = 0; i < theirs.size(); ++i) differ += ours.pixels[i] != theirs[i];
            EXPECT_EQ(differ, 0u) << r.what << way << ": bytes that differ from libjpeg";
        }
    }
    // Puts the switch back for the tests that follow.
    jpegsimd::setEnabled(vector);
}

// Pictures stored as red, green and blue (cjpeg -rgb) carry no JFIF segment, so the probe
// refuses them; a caller that decodes without the probe still gets the right colours, not
// red, green and blue converted as if they were Y, Cb and Cr.
TEST(Jpeg, PicturesStoredAsRgbDecodeRightWithoutTheProbe) {
    const auto dir = scratchFolder();
    const auto ppm = makePpm(dir, 37, 21);
    const Bytes adobe = cjpeg(ppm, "-rgb");
    // The same picture without its Adobe segment: the component identifiers 'R', 'G', 'B' say it.
    const size_t app14 = findMarker(adobe, 0xEE);
    const size_t app14End = app14 + 2 + (adobe[app14 + 2] << 8 | adobe[app14 + 3]);
    const Bytes idsOnly = Bytes(adobe.begin(), adobe.begin() + long(app14)) +
                          Bytes(adobe.begin() + long(app14End), adobe.end());
    struct Row {
        const char* what;
        Bytes file;
    } rows[] = {
        {"Adobe segment, no transform", adobe},
        {"component identifiers R, G, B", idsOnly},
        {"restarts and optimised tables", cjpeg(ppm, "-rgb -optimize -restart 1B")},
        {"green at full size, red and blue halved", cjpeg(ppm, "-rgb -sample 1x1,2x2,1x1")},
    };
    for (const auto& r : rows) {
        int w = 0, h = 0;
        // The probe requires JFIF, which -rgb output lacks. Decoding with the known size of 37 ×
        // 21 must still match libjpeg.
        EXPECT_EQ(jpeg_Probe(r.file, w, h), 0) << r.what;
        const Decoded ours = decode(r.file, 37, 21);
        ASSERT_EQ(ours.result, 1) << r.what << ": " << jpeg_ErrorText(ours.error);
        int lw = 0, lh = 0;
        EXPECT_EQ(ours.pixels, libjpegDecode(r.file, lw, lh)) << r.what;
    }
}

TEST(Jpeg, RestartMarkersDoNotChangeThePicture) {
    const auto ppm = makePpm(scratchFolder(), 80, 56);
    // Restart markers every three units only split the entropy-coded data, so the pixels must
    // equal those of the plain encoding.
    const Decoded plain = decode(cjpeg(ppm, "-sample 2x2"), 80, 56);
    const Decoded restarts = decode(cjpeg(ppm, "-sample 2x2 -restart 3B"), 80, 56);
    ASSERT_EQ(plain.result, 1);
    ASSERT_EQ(restarts.result, 1);
    EXPECT_EQ(plain.pixels, restarts.pixels);
}

TEST(Jpeg, WritesNothingBeyondThePicture) {
    const Bytes file = cjpeg(makePpm(scratchFolder(), 21, 13), "-sample 2x2");
    // 64 guard bytes of 0xEE follow the span given to the decoder. They must survive, and every
    // pixel's fourth byte must be 0.
    Bytes pixels(21 * 13 * 4 + 64, 0xEE);
    ASSERT_EQ(jpeg_Decode(file, 21, 13, std::span(pixels).first(21 * 13 * 4)), 1);
    EXPECT_EQ(Bytes(pixels.end() - 64, pixels.end()), Bytes(64, 0xEE));
    for (size_t i = 3; i < 21 * 13 * 4; i += 4) ASSERT_EQ(pixels[i], 0) << "fourth byte " << i;
}

TEST(Jpeg, ProbeAcceptsOnlyJfifBaselinePictures) {
    const auto ppm = makePpm(scratchFolder(), 24, 16);
    const Bytes baseline = cjpeg(ppm, "-sample 2x2");
    // The same picture with an Exif segment in place of the JFIF one.
    const size_t app0 = findMarker(baseline, 0xE0);
    const size_t app0End = app0 + 2 + (baseline[app0 + 2] << 8 | baseline[app0 + 3]);
    const Bytes exif = Bytes(baseline.begin(), baseline.begin() + long(app0)) +
                       segment(0xE1, {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42}) +
                       Bytes(baseline.begin() + long(app0End), baseline.end());
    struct Row {
        const char* what;
        Bytes file;
        int probe;
        JpegError decodeError;
    } rows[] = {
        {"progressive", cjpeg(ppm, "-progressive"), 0, JpegError::NotBaseline},
        {"arithmetic coding", cjpeg(ppm, "-arithmetic"), 0, JpegError::NotBaseline},
        {"16-bit quantisation (extended)", cjpeg(ppm, "-quality 1"), 0, JpegError::NotBaseline},
        {"Exif without JFIF", exif, 0, JpegError::None},
    };
    for (const auto& r : rows) {
        // Starting at 7 checks that a refused probe sets width and height to 0. Without JFIF only
        // the probe refuses; decode accepts the Exif file.
        int w = 7, h = 7;
        EXPECT_EQ(jpeg_Probe(r.file, w, h), r.probe) << r.what;
        EXPECT_EQ(w | h, 0) << r.what;
        EXPECT_EQ(decode(r.file, 24, 16).error, r.decodeError) << r.what;
    }
}

TEST(Jpeg, HandMadeEntropyData) {
    // Blocks "00": DC 0, end of block. Two blocks fit one byte with "1111" fill.
    const Bytes eob{0x00};
    // In the last two rows the AC codes are "00" for run 15 with a 1-bit value and "01" for end of
    // block. 0x12 0x4F reads DC "0" and then "001" four times, putting coefficients at indexes 16,
    // 32, 48 and 64, past the last index 63. 0x12 0x5F has three such runs and then "01".
    struct Row {
        const char* what;
        Bytes file;
        int blocksWide;
        JpegError expected;
    } rows[] = {
        {"two plain blocks", handMade(2, eob, Bytes{0x0F} + kEoi), 2, JpegError::None},
        {"restart between the blocks", handMade(2, eob, Bytes{0x3F, 0xFF, 0xD0, 0x3F} + kEoi, 1), 2,
         JpegError::None},
        {"restart number not checked", handMade(2, eob, Bytes{0x3F, 0xFF, 0xD5, 0x3F} + kEoi, 1), 2,
         JpegError::None},
        {"other marker at a restart", handMade(2, eob, Bytes{0x3F, 0xFF, 0xFE, 0x3F} + kEoi, 1), 2,
         JpegError::BadData},
        {"end of picture at a restart", handMade(2, eob, Bytes{0x3F} + kEoi, 1), 2,
         JpegError::Truncated},
        {"end of picture inside the data", handMade(4, eob, Bytes{0x0F} + kEoi), 4,
         JpegError::Truncated},
        {"restart where none is due", handMade(4, eob, Bytes{0x3F, 0xFF, 0xD0, 0x0F} + kEoi), 4,
         JpegError::BadData},
        {"no end marker", handMade(2, eob, Bytes{0x0F}), 2, JpegError::Truncated},
        {"only a start marker", Bytes{0xFF, 0xD8} + kEoi, 2, JpegError::Truncated},
        // AC symbols: "00" is a run of 15 and a 1-bit value, "01" ends the block. Four runs of
        // 16 pass the 64th coefficient.
        {"coefficient past the block", handMade(1, {0xF1, 0x00}, Bytes{0x12, 0x4F} + kEoi), 1,
         JpegError::BadData},
        {"three runs of 16 stay inside", handMade(1, {0xF1, 0x00}, Bytes{0x12, 0x5F} + kEoi), 1,
         JpegError::None},
    };
    // Only rows expected to decode are compared with libjpeg.
    for (const auto& r : rows) {
        const Decoded d = decode(r.file, 8 * r.blocksWide, 8);
        EXPECT_EQ(d.error, r.expected) << r.what << ": " << jpeg_ErrorText(d.error);
        EXPECT_EQ(d.result, r.expected == JpegError::None ? 1 : 0) << r.what;
        if (r.expected != JpegError::None) continue;
        int w = 0, h = 0;
        EXPECT_EQ(d.pixels, libjpegDecode(r.file, w, h)) << r.what;
    }
}

// A grey row of `blocks` blocks whose DC coefficients are 2047 and 0 in turn, each with the AC
// coefficient right of it 2047, dequantised by `quant`: large enough values overflow 32 bits in
// the first pass of the inverse DCT, where the vector kernels must leave the block to the
// scalar code.
Bytes extremeBlocks(uint8_t quant, int blocks) {
    // Bits are collected most significant first and padded with ones. Each 0xFF byte is followed
    // by a stuffed 0x00, as the JPEG entropy coding requires.
    std::vector<bool> bits;
    const auto put = [&](unsigned value, int n) {
        for (int i = n - 1; i >= 0; --i) bits.push_back((value >> i) & 1);
    };
    for (int k = 0; k < blocks; ++k) {
        put(0, 1);                  // DC size 11
        // In JPEG's magnitude coding an 11-bit value with a leading 0 bit is negative, so all
        // zeros stands for -2047.
        put(k % 2 ? 0 : 2047, 11);  // +2047, then -2047 back to 0
        put(0b10, 2);               // AC run 0 size 11
        put(2047, 11);
        put(0, 1);  // end of block
    }
    while (bits.size() % 8) bits.push_back(true);
    Bytes scan;
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        for (size_t j = 0; j < 8; ++j) byte = static_cast<uint8_t>(byte << 1 | bits[i + j]);
        scan.push_back(byte);
        if (byte == 0xFF) scan.push_back(0);
    }
    // DC table: a single 1-bit code, meaning size 11.
    Bytes dc = Bytes{0x00, 1} + Bytes(15, 0) + Bytes{11};
    // End of block is "0", run 0 size 11 is "10" (a code of all ones is not allowed).
    Bytes ac = Bytes{0x10, 1, 1} + Bytes(14, 0) + Bytes{0x00, 0x0B};
    const auto w = static_cast<uint16_t>(8 * blocks);
    return Bytes{0xFF, 0xD8} + jfif() + segment(0xDB, Bytes{0} + Bytes(64, quant)) +
           segment(0xC0, {8, 0, 8, uint8_t(w >> 8), uint8_t(w), 1, 1, 0x11, 0}) +
           segment(0xC4, dc) + segment(0xC4, ac) + segment(0xDA, {1, 1, 0x00, 0, 63, 0}) + scan +
           kEoi;
}

// Each row decodes the same file with the vector kernels and then with the scalar code; the pixels
// must match.
TEST(Jpeg, VectorAndScalarWaysAgreeOnExtremeCoefficients) {
    if (!jpegsimd::enabled()) GTEST_SKIP() << "no vector kernels on this processor";
    struct Row {
        const char* what;
        uint8_t quant;
    } rows[] = {
        {"small values", 1},
        {"the largest the vector kernels take; the second pass wraps", 16},
        {"values that overflow the first pass", 255},
    };
    constexpr int kBlocks = 40;
    for (const auto& r : rows) {
        const Bytes file = extremeBlocks(r.quant, kBlocks);
        const Decoded vector = decode(file, 8 * kBlocks, 8);
        jpegsimd::setEnabled(false);
        const Decoded scalar = decode(file, 8 * kBlocks, 8);
        // Set straight back to true, since the test only runs when the kernels are enabled.
        jpegsimd::setEnabled(true);
        ASSERT_EQ(vector.result, 1) << r.what << ": " << jpeg_ErrorText(vector.error);
        ASSERT_EQ(scalar.result, 1) << r.what;
        EXPECT_EQ(vector.pixels, scalar.pixels) << r.what;
    }
}

TEST(Jpeg, HostileHeaders) {
    const auto ppm = makePpm(scratchFolder(), 16, 16);
    const Bytes good = cjpeg(ppm, "-sample 2x2");
    const size_t sof = findMarker(good, 0xC0);
    const size_t dht = findMarker(good, 0xC4);
    const size_t dqt = findMarker(good, 0xDB);
    const size_t sos = findMarker(good, 0xDA);
    const size_t app0 = findMarker(good, 0xE0);
    // patchedIn copies the values over a file starting at an offset. patched does the same on a
    // copy of good.
    const auto patchedIn = [](Bytes b, size_t at, std::initializer_list<uint8_t> values) {
        std::copy(values.begin(), values.end(), b.begin() + long(at));
        return b;
    };
    const auto patched = [&](size_t at, std::initializer_list<uint8_t> values) {
        return patchedIn(good, at, values);
    };
    // Offsets from each marker: +2 is the segment length. In APP0, +4 starts "JFIF" and +9 is the
    // major version. In DQT and DHT, +4 is the class and table byte, and DHT's sixteen counts
    // start at +5 (nine 2-bit codes cannot fit, only four exist). In SOF, +4 is precision, +5
    // height, +9 component count, +11 and +12 the first component's sampling and table, and +14
    // the second component's sampling. In SOS, +4 is the count, +5 the first component and +6 its
    // table selectors.
    struct Row {
        const char* what;
        Bytes file;
        JpegError expected;
    } rows[] = {
        {"not JFIF", patched(app0 + 4, {'J', 'F', 'X', 'X'}), JpegError::NotJfif},
        {"JFIF version 2", patched(app0 + 9, {2}), JpegError::NotJfif},
        {"quantisation table 4", patched(dqt + 4, {0x04}), JpegError::BadTable},
        {"Huffman table 4", patched(dht + 4, {0x04}), JpegError::BadTable},
        {"Huffman counts above 256", patched(dht + 5, {0xFF, 0xFF}), JpegError::BadTable},
        {"Huffman counts overfill lengths", patched(dht + 5, {0, 9}), JpegError::BadTable},
        {"zero height", patched(sof + 5, {0, 0}), JpegError::BadFrame},
        {"zero components", patched(sof + 9, {0}), JpegError::BadFrame},
        {"two components", patched(sof + 9, {2}), JpegError::BadFrame},
        {"sampling factor 0", patched(sof + 11, {0x02}), JpegError::BadFrame},
        {"sampling factor 5", patched(sof + 11, {0x52}), JpegError::BadFrame},
        {"12-bit samples", patched(sof + 4, {12}), JpegError::NotBaseline},
        {"component with quantisation table 5", patched(sof + 12, {5}), JpegError::BadTable},
        {"component with undefined quantisation table", patched(sof + 12, {3}),
         JpegError::BadTable},
        {"scan with other component", patched(sos + 5, {9}), JpegError::BadScan},
        {"scan with fewer components", patched(sos + 4, {1}), JpegError::BadScan},
        {"scan with undefined table", patched(sos + 6, {0x33}), JpegError::BadTable},
        {"segment longer than the file", patched(dqt + 2, {0xFF, 0xF0}), JpegError::Truncated},
        {"chroma factor not dividing luma's",
         patchedIn(patched(sof + 11, {0x32}), sof + 14, {0x21}), JpegError::BadFrame},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(decode(r.file, 16, 16).error, r.expected) << r.what;
    }
    // A size other than the picture's gives SizeMismatch. A buffer one byte short of 16 × 16 × 4
    // gives BufferTooSmall.
    EXPECT_EQ(decode(good, 16, 17).error, JpegError::SizeMismatch);
    Bytes small(16 * 16 * 4 - 1);
    JpegError e{};
    EXPECT_EQ(jpeg_Decode(good, 16, 16, small, &e), 0);
    EXPECT_EQ(e, JpegError::BufferTooSmall);
}

// Cuts run from an empty file, through the header, to just short of EOI. Every cut must fail to
// decode, while the probe is expected to succeed only from 200 bytes on, once the header is whole.
TEST(Jpeg, TruncatedFilesFail) {
    const Bytes file = cjpeg(makePpm(scratchFolder(), 32, 32), "-sample 2x2 -restart 1B");
    for (size_t cut : {size_t{0}, size_t{1}, size_t{20}, size_t{200}, file.size() / 2,
                       file.size() - 3, file.size() - 2}) {
        const Bytes part(file.begin(), file.begin() + long(cut));
        int w = 0, h = 0;
        const bool probed = jpeg_Probe(part, w, h) == 1;
        EXPECT_EQ(probed, cut >= 200) << "cut at " << cut;
        const Decoded d = decode(part, 32, 32);
        EXPECT_EQ(d.result, 0) << "cut at " << cut;
    }
}
