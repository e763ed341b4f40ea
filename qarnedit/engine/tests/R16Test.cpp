/*
 * Tests the R16 height-map reader, which takes a four-byte magic, a 32-bit little-endian width and
 * height, then 16-bit little-endian samples. r16File builds such files by hand. A plain read puts
 * each sample's high byte into green; the false-colour read maps sample >> 5 to colour bands;
 * short files or sides too large for memory are refused.
 */
#include <gtest/gtest.h>

#include "qarnedit/engine/R16.h"
#include "qarnedit/engine/tests/ImageTools.h"

using namespace qarnedit;
using namespace qarnedit::test;

namespace {

Bytes r16File(uint32_t width, uint32_t height, std::initializer_list<uint16_t> samples) {
    Bytes b{'R', '1', '6', 'a'};
    for (uint32_t v : {width, height}) {
        for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(v >> s));
    }
    for (uint16_t s : samples) b.insert(b.end(), {uint8_t(s & 0xFF), uint8_t(s >> 8)});
    return b;
}

}  // namespace

TEST(R16, HeightGoesIntoGreen) {
    Image32 p;
    ASSERT_EQ(r16_Read32(p, r16File(3, 1, {0x8000, 0x12FF, 0x00FF}), "maps\\Desert.r16"),
              ImageResult::Read);
    EXPECT_STREQ(p.name, "Desert");
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 1);
    // 0x8000 gives green 0x80, 0x12FF gives 0x12 and 0x00FF gives 0, so only the high byte is kept
    // and the other bytes are zero.
    EXPECT_EQ(p.pixels, (Bytes{0, 0x80, 0, 0, 0, 0x12, 0, 0, 0, 0, 0, 0}));
}

TEST(R16, FalseColourBands) {
    struct Row {
        uint16_t v;  // sample >> 5
        uint8_t blue, green, red;
    } rows[] = {
        {0, 64, 0, 0},       {191, 255, 0, 0},  {192, 64, 32, 0},    {384, 64, 64, 0},
        {576, 32, 64, 0},    {768, 0, 64, 0},   {960, 0, 64, 32},    {1024, 0, 128, 64},
        {1152, 0, 64, 64},   {1344, 0, 32, 64}, {1536, 0, 0, 64},    {1728, 32, 0, 64},
        {1919, 127, 0, 255}, {1920, 64, 0, 64}, {2047, 191, 0, 191},
    };
    for (const auto& r : rows) {
        Image32 p;
        const uint16_t sample = static_cast<uint16_t>(r.v << 5 | 31);  // low bits do not count
        // The fourth argument asks for false colour; the rows sit on band edges, for example 191
        // and 192 on either side of the first edge.
        ASSERT_EQ(r16_Read32(p, r16File(1, 1, {sample}), "a.r16", true), ImageResult::Read);
        EXPECT_EQ(p.pixels, (Bytes{r.blue, r.green, r.red, 0})) << "v = " << r.v;
    }
}

TEST(R16, HostileFiles) {
    struct Row {
        const char* what;
        Bytes file;
        ImageResult expected;
    } rows[] = {
        {"empty", {}, ImageResult::WrongKind},
        {"other magic",
         [] {
             Bytes b = r16File(1, 1, {1});
             b[3] = 'b';
             return b;
         }(),
         ImageResult::WrongKind},
        {"header cut", Bytes{'R', '1', '6', 'a', 1, 0, 0}, ImageResult::WrongKind},
        {"samples short", r16File(2, 2, {1, 2, 3}), ImageResult::WrongKind},
        {"sides that overflow 32 bits", r16File(0x10000, 0x10000, {1}), ImageResult::NoMemory},
        {"beyond the pool", r16File(4096, 4096, {}), ImageResult::NoMemory},
        {"huge width of an empty picture", r16File(0xFFFFFFFF, 0, {}), ImageResult::NoMemory},
    };
    for (const auto& r : rows) {
        Image32 p;
        EXPECT_EQ(r16_Read32(p, r.file, "h.r16"), r.expected) << r.what;
    }
}
