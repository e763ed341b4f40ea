/*
 * Checks tga_Read32 against two kinds of input. The first kind is files written by the ImageMagick
 * convert tool and decoded independently by netpbm's tgatoppm. The second is hand-built files that
 * cover row order, run-length packets, colour maps, refused kinds and malformed data. Each
 * hand-built file is an 18-byte header from tgaHeader joined to payload bytes with the local
 * operator+. A decoded Image32 holds its rows top first as B, G, R, A bytes, with alpha 0 whenever
 * the source carries none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "qarnedit/engine/Tga.h"
#include "qarnedit/engine/tests/ImageTools.h"

using namespace qarnedit;
using namespace qarnedit::test;

namespace {

// Fills the standard 18-byte TGA header: byte 0 is the ID length, 1 the colour-map flag, 2 the
// image type, 5-6 the map length, 7 the map entry bits, 12-15 the width and height (all
// little-endian) and 16 the pixel depth. Map start, origin and byte 17 stay zero, so rows are
// bottom-up unless a caller sets byte 17.
Bytes tgaHeader(uint8_t type, int width, int height, uint8_t depth, uint16_t mapLength = 0,
                uint8_t mapBits = 0, uint8_t idLength = 0) {
    Bytes h(18, 0);
    h[0] = idLength;
    h[1] = mapLength ? 1 : 0;
    h[2] = type;
    h[5] = static_cast<uint8_t>(mapLength);
    h[6] = static_cast<uint8_t>(mapLength >> 8);
    h[7] = mapBits;
    h[12] = static_cast<uint8_t>(width);
    h[13] = static_cast<uint8_t>(width >> 8);
    h[14] = static_cast<uint8_t>(height);
    h[15] = static_cast<uint8_t>(height >> 8);
    h[16] = depth;
    return h;
}

// The samples of a binary PNM file (P5 or P6, maximum 255).
Bytes pnmSamples(const Bytes& pnm) {
    // Skips the four whitespace-separated header fields of a PNM file (magic, width, height,
    // maximum), each after any run of whitespace. The +1 below then drops the single whitespace
    // byte after the maximum. std::min keeps a header-only input from running past the end, which
    // yields empty samples.
    size_t at = 0;
    for (int field = 0; field < 4; ++field) {
        while (at < pnm.size() && std::isspace(pnm[at])) ++at;
        while (at < pnm.size() && !std::isspace(pnm[at])) ++at;
    }
    return Bytes(pnm.begin() + long(std::min(at + 1, pnm.size())), pnm.end());
}

// Takes the left side by value, so a chain a + b + c keeps appending into one working copy.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Image types 2, 10, 1, 9, 3 and 11 cover true colour, colour-mapped and grey, each plain and
// run-length. Only the two 32-bit rows carry an alpha ramp made with -fx, so only they keep alpha.
TEST(Tga, ReadsImageMagickPictures) {
    struct Row {
        const char* what;
        const char* options;
        uint8_t type;
        bool keepsAlpha;
    } rows[] = {
        {"true colour 24", "-type TrueColor", 2, false},
        {"true colour 32", "-alpha set -channel A -fx 'i/w' +channel -type TrueColorAlpha", 2,
         true},
        {"run-length 24", "-type TrueColor -compress RLE", 10, false},
        {"run-length 32", "-alpha set -channel A -fx 'j/h' +channel -compress RLE", 10, true},
        {"colour-mapped", "-colors 23 -type Palette", 1, false},
        {"run-length colour-mapped", "-colors 23 -type Palette -compress RLE", 9, false},
        {"grey", "-colorspace Gray", 3, false},
        {"run-length grey", "-colorspace Gray -compress RLE", 11, false},
    };
    const auto dir = scratchFolder();
    const auto ppm = makePpm(dir, 19, 11);
    int n = 0;
    for (const auto& r : rows) {
        const auto file = dir / ("t" + std::to_string(n++) + ".tga");
        ASSERT_TRUE(
            runTool("convert '" + ppm.string() + "' " + r.options + " '" + file.string() + "'").ok)
            << r.what;
        const Bytes bytes = readBytes(file);
        // Byte 2 is the image type, so this confirms that convert produced the intended kind
        // before the reader is judged on it.
        ASSERT_EQ(bytes[2], r.type) << r.what;

        Image32 p;
        // The given name has a folder and an extension, and only the bare stem is expected back.
        ASSERT_EQ(tga_Read32(p, bytes, "textures\\Rock01.tga"), ImageResult::Read) << r.what;
        EXPECT_STREQ(p.name, "Rock01");
        EXPECT_EQ(p.width, 19);
        EXPECT_EQ(p.height, 11);
        // The OR of the three is zero only when each of them is zero.
        EXPECT_EQ(p.flags | p.widthMask | p.heightMask, 0u);
        // netpbm reads TGA independently and, like us, takes these files' rows bottom-up.
        // (ImageMagick 6 hands out a TGA's rows in stored order and only notes the orientation,
        // so its raw output cannot be the reference.)
        const auto alphaFile = dir / "alpha.pgm";
        const Bytes rgb = pnmSamples(
            runTool("tgatoppm -alphaout='" + alphaFile.string() + "' '" + file.string() + "'").out);
        // tgatoppm writes colour to its output and alpha to the named PGM. With their headers
        // stripped, these hold 19 * 11 * 3 = 627 and 19 * 11 = 209 samples.
        const Bytes alpha = pnmSamples(readBytes(alphaFile));
        ASSERT_EQ(rgb.size(), 19u * 11 * 3) << r.what;
        ASSERT_EQ(alpha.size(), 19u * 11) << r.what;
        for (size_t i = 0; i < alpha.size(); ++i) {
            const Bytes ours(p.pixels.begin() + long(i * 4), p.pixels.begin() + long(i * 4 + 4));
            // netpbm gives R, G, B, so the bytes are reversed to match the reader's B, G, R, A
            // layout; alpha counts only for the 32-bit files.
            const Bytes theirs{rgb[i * 3 + 2], rgb[i * 3 + 1], rgb[i * 3],
                               r.keepsAlpha ? alpha[i] : uint8_t{0}};
            ASSERT_EQ(ours, theirs) << r.what << " pixel " << i;
        }
    }
}

TEST(Tga, TakesRowsBottomUpAndRefusesOtherKinds) {
    // 2 x 2, 24 bits: the first stored row is the bottom one.
    const Bytes file = tgaHeader(2, 2, 2, 24) + Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Image32 p;
    ASSERT_EQ(tga_Read32(p, file, "a.tga"), ImageResult::Read);
    // Bytes 1-6 are stored first and form the bottom row, so the top row (7,8,9),(10,11,12) comes
    // out first, each pixel padded with alpha 0.
    EXPECT_EQ(p.pixels, (Bytes{7, 8, 9, 0, 10, 11, 12, 0, 1, 2, 3, 0, 4, 5, 6, 0}));

    // Run-length colour-mapped and grey pictures, by hand: a repeat packet, then literals.
    struct Decoded {
        const char* what;
        Bytes file;
        Bytes pixels;
    } decoded[] = {
        {"type 9", tgaHeader(9, 3, 1, 8, 2, 24) + Bytes{1, 2, 3, 4, 5, 6, 0x81, 1, 0x00, 0},
         Bytes{4, 5, 6, 0, 4, 5, 6, 0, 1, 2, 3, 0}},
        {"type 11", tgaHeader(11, 3, 1, 8) + Bytes{0x00, 9, 0x81, 200},
         Bytes{9, 9, 9, 0, 200, 200, 200, 0, 200, 200, 200, 0}},
    };
    // Type 9 has two 24-bit map entries, (1,2,3) and (4,5,6); 0x81 then repeats index 1 twice and
    // 0x00 gives one literal index 0. Type 11 starts with 0x00, one literal grey 9, then 0x81
    // repeats 200 twice; each grey becomes B = G = R.
    for (const auto& r : decoded) {
        Image32 d;
        ASSERT_EQ(tga_Read32(d, r.file, "a.tga"), ImageResult::Read) << r.what;
        EXPECT_EQ(d.pixels, r.pixels) << r.what;
    }

    // What the editor cannot decode is refused, never read as a black picture.
    struct Row {
        const char* what;
        Bytes file;
    } refused[] = {
        {"no image data", tgaHeader(0, 2, 1, 8) + Bytes{1, 2}},
        {"true colour 16 bits", tgaHeader(2, 2, 1, 16) + Bytes{1, 2, 3, 4}},
        {"grey 16 bits", tgaHeader(3, 2, 1, 16) + Bytes{1, 2, 3, 4}},
        {"map of 32-bit entries", tgaHeader(1, 2, 1, 8, 1, 32) + Bytes{1, 2, 3, 4, 0, 0}},
        {"colour-mapped without a map", tgaHeader(9, 2, 1, 8) + Bytes{0x81, 1}},
        {"run-length 16 bits", tgaHeader(10, 2, 1, 16) + Bytes{0x81, 1, 2}},
        {"type 32", tgaHeader(32, 2, 1, 8) + Bytes{0x81, 1}},
    };
    // Each of these must come back WrongKind: type 0, 16-bit true colour, grey or run-length,
    // 32-bit map entries, type 9 without a map, and type 32.
    for (const auto& r : refused) {
        Image32 b;
        EXPECT_EQ(tga_Read32(b, r.file, "a.tga"), ImageResult::WrongKind) << r.what;
    }
}

TEST(Tga, HostileFiles) {
    // Most rows promise more bytes than follow. Examples: 2 x 2 x 4 = 16 pixel bytes against 15
    // given, a 300-entry 24-bit map of 900 bytes against 10, or 0x81 covering two pixels of a
    // four-pixel image. 0xFF (128 repeats) and 0x01 (two literals) overshoot the last pixel and
    // are cut there. Index 5 of a one-entry map decodes as black. The 65535-square picture must
    // fail with NoMemory even though no pixel data follows.
    struct Row {
        const char* what;
        Bytes file;
        ImageResult expected;
        Bytes pixels;  // checked when read
    } rows[] = {
        {"short header", Bytes(17, 0), ImageResult::WrongKind, {}},
        {"ID field past the end",
         tgaHeader(2, 1, 1, 24, 0, 0, 200) + Bytes{1, 2, 3},
         ImageResult::WrongKind,
         {}},
        {"true colour data short",
         tgaHeader(2, 2, 2, 32) + Bytes(15, 1),
         ImageResult::WrongKind,
         {}},
        {"grey data short", tgaHeader(3, 4, 4, 8) + Bytes(15, 1), ImageResult::WrongKind, {}},
        {"map longer than the file",
         tgaHeader(1, 1, 1, 8, 300, 24) + Bytes(10, 1),
         ImageResult::WrongKind,
         {}},
        {"runs end early",
         tgaHeader(10, 4, 1, 24) + Bytes{0x81, 1, 2, 3},
         ImageResult::WrongKind,
         {}},
        {"grey runs end early",
         tgaHeader(11, 4, 1, 8) + Bytes{0x81, 1},
         ImageResult::WrongKind,
         {}},
        {"mapped runs end early",
         tgaHeader(9, 4, 1, 8, 1, 24) + Bytes{1, 2, 3, 0x00},
         ImageResult::WrongKind,
         {}},
        {"literal packet cut",
         tgaHeader(10, 4, 1, 24) + Bytes{0x03, 1, 2, 3},
         ImageResult::WrongKind,
         {}},
        {"65535 x 65535", tgaHeader(2, 65535, 65535, 24), ImageResult::NoMemory, {}},
        {"packet beyond the last pixel is cut",
         tgaHeader(10, 2, 1, 24) + Bytes{0xFF, 1, 2, 3},
         ImageResult::Read,
         {1, 2, 3, 0, 1, 2, 3, 0}},
        {"literal packet beyond the last pixel",
         tgaHeader(10, 1, 1, 24) + Bytes{0x01, 1, 2, 3, 4, 5, 6},
         ImageResult::Read,
         {1, 2, 3, 0}},
        {"index beyond the map stays black",
         tgaHeader(1, 2, 1, 8, 1, 24) + Bytes{7, 8, 9, 0, 5},
         ImageResult::Read,
         {7, 8, 9, 0, 0, 0, 0, 0}},
    };
    for (const auto& r : rows) {
        Image32 p;
        ASSERT_EQ(tga_Read32(p, r.file, "h.tga"), r.expected) << r.what;
        // Pixels are compared only for rows that are expected to read.
        if (r.expected == ImageResult::Read) {
            EXPECT_EQ(p.pixels, r.pixels) << r.what;
        }
    }
}

// A type 2 picture that declares a map must skip its 2 * 3 = 6 map bytes before the pixels. Bit
// 0x20 of byte 17 marks the first stored row as the top one.
TEST(Tga, SkipsAnUnusedColourMapAndHonoursTopDownRows) {
    // Two rows of one pixel: stored first is blue (1,2,3), then (4,5,6), as bytes B, G, R.
    const Bytes pixels = {1, 2, 3, 4, 5, 6};
    struct Row {
        const char* what;
        Bytes header;
        Bytes between;  // what lies between header and pixels
        bool topDown;
    } rows[] = {
        {"plain bottom-up", tgaHeader(2, 1, 2, 24), {}, false},
        {"unused two-entry map", tgaHeader(2, 1, 2, 24, 2, 24), Bytes(6, 0xEE), false},
        {"top-down", tgaHeader(2, 1, 2, 24), {}, true},
    };
    for (auto& r : rows) {
        // 0x20 is the top-left origin bit of the descriptor byte.
        if (r.topDown) r.header[17] = 0x20;
        Image32 p;
        ASSERT_EQ(tga_Read32(p, r.header + r.between + pixels, "x.tga"), ImageResult::Read)
            << r.what;
        // Row 0 of the picture is the top row.
        const Bytes top = r.topDown ? Bytes{1, 2, 3, 0} : Bytes{4, 5, 6, 0};
        // The first four bytes are the top pixel: (4,5,6) when stored bottom-up, (1,2,3) when
        // top-down.
        EXPECT_EQ(Bytes(p.pixels.begin(), p.pixels.begin() + 4), top) << r.what;
    }
    // A map that reaches past the end of the file is a broken file.
    Image32 p;
    // 200 entries of 24 bits need 600 bytes, far more than the six pixel bytes present.
    EXPECT_EQ(tga_Read32(p, tgaHeader(2, 1, 2, 24, 200, 24) + pixels, "x.tga"),
              ImageResult::WrongKind);
}
