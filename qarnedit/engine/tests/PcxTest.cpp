/*
 * Tests the 8-bit PCX reader, the 32-bit reader that turns palette colours into green samples, and
 * the run-length encoder and writer. Pictures are made with ImageMagick and netpbm through
 * runTool, and each pixel's colour through the palette is compared with what ImageMagick reads
 * back through magickSamples. Encoded output is checked byte for byte, then read back by pcx_Read8
 * and by ImageMagick. Files damaged by patching header bytes of a small encoded picture must give
 * WrongKind or NoMemory and leave no old pixels behind.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "qarnedit/engine/Pcx.h"
#include "qarnedit/engine/tests/ImageTools.h"

using namespace qarnedit;
using namespace qarnedit::test;

namespace {

// The colour of every pixel through its palette entry, as red, green, blue.
Bytes throughPalette(const Image8& p) {
    // Image8 palette entries are four bytes in blue, green, red order (the fourth is not read
    // here), so they are swapped to red, green, blue to match ImageMagick's rgb samples.
    Bytes rgb;
    for (uint8_t i : p.pixels) {
        rgb.insert(rgb.end(), {p.palette[i * 4 + 2], p.palette[i * 4 + 1], p.palette[i * 4]});
    }
    return rgb;
}

Bytes greyRamp768() {
    // Three bytes per entry, all equal, so entry i is grey level i.
    Bytes palette(768);
    for (size_t i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i / 3);
    return palette;
}

}  // namespace

TEST(Pcx, ReadsImageMagickPictures) {
    struct Row {
        int width, height;
        uint32_t widthMask, heightMask, flags4;
        // Masks and powers are set only for a side that is a power of two, for example 64 gives
        // mask 63 and power 6 while 100 gives zeros; kImagePowerOfTwo needs both sides.
        uint16_t widthPow, heightPow;
    } rows[] = {
        {64, 64, 63, 63, kImagePowerOfTwo, 6, 6},
        {100, 64, 0, 63, 0, 0, 6},
        {37, 21, 0, 0, 0, 0, 0},  // odd width: ImageMagick pads each line to 38 bytes
    };
    const auto dir = scratchFolder();
    for (const auto& r : rows) {
        const std::string size = std::to_string(r.width) + "x" + std::to_string(r.height);
        const auto file = dir / ("p" + size + ".pcx");
        // The fixed seed makes the same plasma picture on every run; -colors 200 with -type
        // Palette gives an 8-bit paletted file.
        ASSERT_TRUE(runTool("convert -size " + size + " -seed 5 plasma:fractal -colors 200 " +
                            "-type Palette '" + file.string() + "'")
                        .ok);
        const Bytes bytes = readBytes(file);

        Image8 p8;
        // The name comes from the path without its folders and without everything from the first
        // dot, so Terrain.Char.pcx gives Terrain.
        ASSERT_EQ(pcx_Read8(p8, bytes, "C:\\maps\\Terrain.Char.pcx"), ImageResult::Read) << size;
        EXPECT_STREQ(p8.name, "Terrain") << size;
        EXPECT_EQ(p8.width, r.width);
        EXPECT_EQ(p8.height, r.height);
        EXPECT_EQ(p8.pixelCount, uint32_t(r.width * r.height));
        EXPECT_EQ(p8.widthMask, r.widthMask) << size;
        EXPECT_EQ(p8.heightMask, r.heightMask) << size;
        EXPECT_EQ(p8.flags & kImagePowerOfTwo, r.flags4) << size;
        EXPECT_EQ(p8.widthPow, r.widthPow) << size;
        EXPECT_EQ(p8.heightPow, r.heightPow) << size;
        EXPECT_EQ(throughPalette(p8), magickSamples(file, "rgb")) << size;

        Image32 p32;
        // The 32-bit form puts each pixel's palette green into byte 1 and zeroes the other three,
        // and of the flags sets only the power-of-two one.
        ASSERT_EQ(pcx_Read32(p32, bytes, "height.pcx"), ImageResult::Read) << size;
        EXPECT_STREQ(p32.name, "height");
        EXPECT_EQ(p32.flags, r.flags4) << size;
        ASSERT_EQ(p32.pixels.size(), p8.pixels.size() * 4);
        for (size_t i = 0; i < p8.pixels.size(); ++i) {
            const uint8_t green = p8.palette[p8.pixels[i] * 4 + 1];
            ASSERT_EQ(p32.pixels[i * 4 + 1], green) << size << " pixel " << i;
            ASSERT_EQ(p32.pixels[i * 4] | p32.pixels[i * 4 + 2] | p32.pixels[i * 4 + 3], 0);
        }
    }
}

// Every kind of PCX that ImageMagick and netpbm write is either read right or refused: 24-bit and
// grey files keep three colour planes, and low-colour netpbm files use fewer bits per pixel.
TEST(Pcx, ToolPicturesReadRightOrAreRefused) {
    const auto dir = scratchFolder();
    const auto ppm = makePpm(dir, 37, 21);
    const auto few = dir / "few.ppm";
    // Reducing the source to 12 colours lets netpbm write its low-colour and 8-bit forms.
    ASSERT_TRUE(runTool("convert '" + ppm.string() + "' -colors 12 '" + few.string() + "'").ok);
    struct Row {
        const char* what;
        std::string command;  // %s: the output file
        ImageResult expected;
    } rows[] = {
        {"ImageMagick true colour", "convert '" + ppm.string() + "' -type TrueColor",
         ImageResult::WrongKind},
        {"ImageMagick grey", "convert '" + ppm.string() + "' -colorspace Gray",
         ImageResult::WrongKind},
        {"ImageMagick two colours", "convert '" + ppm.string() + "' -colors 2", ImageResult::Read},
        {"netpbm 24-bit", "ppmtopcx -24bit '" + ppm.string() + "' >", ImageResult::WrongKind},
        {"netpbm 8-bit", "ppmtopcx -8bit '" + few.string() + "' >", ImageResult::Read},
        {"netpbm planes of 1 bit", "ppmtopcx '" + few.string() + "' >", ImageResult::WrongKind},
        {"netpbm packed 4 bits", "ppmtopcx -packed '" + few.string() + "' >",
         ImageResult::WrongKind},
    };
    int n = 0;
    for (const auto& r : rows) {
        const auto file = dir / ("t" + std::to_string(n++) + ".pcx");
        // Each command is completed by its output name; the netpbm ones end in >, so the name
        // becomes the redirect target.
        ASSERT_TRUE(runTool(r.command + " '" + file.string() + "' 2>/dev/null").ok) << r.what;
        const Bytes bytes = readBytes(file);
        Image8 p8;
        Image32 p32;
        // Both readers must give the same result for each kind; only files that are read get
        // compared colour by colour.
        ASSERT_EQ(pcx_Read8(p8, bytes, "t.pcx"), r.expected) << r.what;
        EXPECT_EQ(pcx_Read32(p32, bytes, "t.pcx"), r.expected) << r.what;
        if (r.expected == ImageResult::Read) {
            EXPECT_EQ(throughPalette(p8), magickSamples(file, "rgb")) << r.what;
        }
    }
}

TEST(Pcx, EncodesRunsAsTheCharacterMapFormatNeeds) {
    struct Row {
        const char* what;
        Bytes row;
        Bytes expected;
    } rows[] = {
        {"100 equal bytes", Bytes(100, 7), {0xFF, 7, 0xE5, 7}},
        {"single low byte ends the row as a run", {0x05}, {0xC1, 0x05}},
        {"single bytes below 0xC0 stand alone", {1, 2, 3}, {1, 2, 0xC1, 3}},
        {"a high byte is always a run", {0xC5, 1}, {0xC1, 0xC5, 0xC1, 1}},
        {"exactly 63 equal bytes", Bytes(63, 9), {0xFF, 9}},
        {"63 equal then another",
         [] {
             Bytes b(63, 9);
             b.push_back(4);
             return b;
         }(),
         {0xFF, 9, 0xC1, 4}},
    };
    const Bytes palette = greyRamp768();
    for (const auto& r : rows) {
        const int width = static_cast<int>(r.row.size());
        const Bytes file = pcx_Encode(r.row, palette, width, 1);
        // A file is the 128-byte header, the runs, a 0x0C byte, then the 768-byte palette as
        // given.
        ASSERT_EQ(file.size(), 128 + r.expected.size() + 769) << r.what;
        EXPECT_EQ(Bytes(file.begin() + 128, file.end() - 769), r.expected) << r.what;
        EXPECT_EQ(file[file.size() - 769], 0x0C);
        EXPECT_EQ(Bytes(file.end() - 768, file.end()), palette);
        Image8 back;
        ASSERT_EQ(pcx_Read8(back, file, "x.pcx"), ImageResult::Read) << r.what;
        EXPECT_EQ(back.pixels, r.row) << r.what;
    }
}

TEST(Pcx, WrittenFileReadsBackHereAndInImageMagick) {
    // Odd width (bytes per line stays odd), long runs, bytes above 0xC0 and zeros.
    const int width = 131, height = 7;
    // Values step by 37 every 70 pixels, so runs cross the row ends of width 131 and reach bytes
    // above 0xC0 (6 × 37 = 222); the 0xC3 breaks the first run of zeros.
    Bytes pixels(width * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i / 70) * 37);
    pixels[5] = 0xC3;
    Bytes palette(768);
    std::iota(palette.begin(), palette.end(), 0);  // wraps: a palette with distinct neighbours
    const auto file = scratchFolder() / "CHARMAP.PCX";
    ASSERT_EQ(pcx_Write(pixels, palette, file, width, height), 1);

    const Bytes bytes = readBytes(file);
    // pcx_Write stores exactly the bytes pcx_Encode returns.
    EXPECT_EQ(bytes, pcx_Encode(pixels, palette, width, height));
    EXPECT_EQ(bytes[66] | bytes[67] << 8, width);  // bytes per line, not padded

    Image8 back;
    ASSERT_EQ(pcx_Read8(back, bytes, file.string()), ImageResult::Read);
    EXPECT_EQ(back.pixels, pixels);
    // kImageHasZeroPixel is set because the first 70 pixels are 0, and is clear below for a
    // picture of all 3s.
    EXPECT_EQ(back.flags & kImageHasZeroPixel, kImageHasZeroPixel);
    EXPECT_STREQ(back.name, "CHARMAP");
    Bytes rgb;
    // The palette passed for writing holds three bytes per entry in red, green, blue order, unlike
    // the four-byte entries an Image8 holds.
    for (uint8_t i : pixels)
        rgb.insert(rgb.end(), palette.begin() + i * 3, palette.begin() + i * 3 + 3);
    EXPECT_EQ(magickSamples(file, "rgb"), rgb);

    Bytes noZero(pixels.size(), 3);
    EXPECT_EQ(pcx_Read8(back, pcx_Encode(noZero, palette, width, height), "x"), ImageResult::Read);
    EXPECT_EQ(back.flags & kImageHasZeroPixel, 0u);
}

TEST(Pcx, WriteFailuresAreReported) {
    const Bytes palette = greyRamp768();
    const Bytes pixels(16, 1);
    const auto dir = scratchFolder();
    // A missing folder, a zero width, or fewer pixels than width × height (16 against 5 × 4 = 20)
    // each give 0, and no file is left behind.
    EXPECT_EQ(pcx_Write(pixels, palette, dir / "missing" / "x.pcx", 4, 4), 0);
    EXPECT_EQ(pcx_Write(pixels, palette, dir / "x.pcx", 0, 4), 0);
    EXPECT_EQ(pcx_Write(pixels, palette, dir / "x.pcx", 5, 4), 0);  // fewer pixels than asked
    EXPECT_FALSE(std::filesystem::exists(dir / "x.pcx"));
}

TEST(Pcx, HostileFiles) {
    const Bytes palette = greyRamp768();
    // A 4 × 3 picture of 0x41, small enough that header patches can break it field by field.
    const Bytes good = pcx_Encode(Bytes(12, 0x41), palette, 4, 3);
    // Copies good, or b when given, and overwrites bytes from offset at, so chosen header fields
    // hold bad values; calls can be nested to patch two fields.
    const auto patched = [&](size_t at, std::initializer_list<uint8_t> values, Bytes b = {}) {
        if (b.empty()) b = good;
        std::copy(values.begin(), values.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    // The header of `good` with other runs; the palette stays at the end.
    const auto withRuns = [&](std::initializer_list<uint8_t> runs) {
        Bytes b(good.begin(), good.begin() + 128);
        b.insert(b.end(), runs);
        b.insert(b.end(), good.end() - 769, good.end());
        return b;
    };
    struct Row {
        const char* what;
        Bytes file;
        ImageResult expected;
    } rows[] = {
        {"empty", {}, ImageResult::WrongKind},
        {"header only", Bytes(good.begin(), good.begin() + 128), ImageResult::WrongKind},
        {"4 bits per pixel", patched(3, {4}), ImageResult::WrongKind},
        {"xmin beyond xmax", patched(4, {9, 0}), ImageResult::WrongKind},
        {"bytes per line below width", patched(66, {2, 0}), ImageResult::WrongKind},
        {"32767 x 32767", patched(8, {0xFE, 0x7F, 0xFE, 0x7F}, patched(66, {0xFF, 0x7F})),
         ImageResult::NoMemory},
        {"more rows than runs", patched(10, {0xFF, 0x0F}), ImageResult::WrongKind},
        {"shorter than header and palette", Bytes(good.begin(), good.begin() + 128 + 768),
         ImageResult::WrongKind},
    };
    for (const auto& r : rows) {
        Image8 p8;
        // Pixels left from before must be cleared even when the read fails.
        p8.pixels.assign(5, 9);
        EXPECT_EQ(pcx_Read8(p8, r.file, "x.pcx"), r.expected) << r.what;
        EXPECT_TRUE(p8.pixels.empty()) << r.what << ": old pixels are released";
        Image32 p32;
        EXPECT_EQ(pcx_Read32(p32, r.file, "x.pcx"), r.expected) << r.what;
    }
    // A run longer than its row fills that row only; the next row starts with the next run.
    Image8 p;
    // 0xFF, 1 is a run of 63 but only 4 land in the first row; each 0xC4 run fills a row of 4, and
    // the zero bytes after the third row are not read as pixels.
    ASSERT_EQ(pcx_Read8(p, withRuns({0xFF, 1, 0xC4, 2, 0xC4, 3, 0, 0, 0, 0, 0}), "x"),
              ImageResult::Read);
    EXPECT_EQ(p.pixels, (Bytes{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}));
}
