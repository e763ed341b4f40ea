/*
 * Tests the parsing of terrain definition files, the resolving of a mission page's terrain layers,
 * the alpha modulation of detail pixels, and the loading of the sky list. The fixture builds on
 * MissionTest and calls makeRoomForTerrain before each test. Its helpers write plain TGA, PCX, R16
 * and JPEG pictures into the test folder. resolve() puts a terrain name on the page and runs
 * mis_ResolveTerrain, after which layers() reads the result from page->terrainLayers. The JPEG
 * helper shells out to cjpeg, so the test that uses it needs that tool on the path.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "qarnedit/engine/Pcx.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/mission/tests/MissionFixture.h"
#include "tools/DemoWorld.h"

using namespace qarnedit;
using namespace qarnedit::testing;

namespace {

// Terrain layers are 1024 cells on a side, and pictures of another size are refused.
constexpr int kSide = 1024;
constexpr size_t kCells = size_t(kSide) * kSide;

class TerrainTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        makeRoomForTerrain();
    }
    void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        writeFile(name,
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    void writeTga(const std::string& name, uint32_t pixel, int side = kSide) {
        std::vector<uint32_t> pixels(size_t(side) * size_t(side), pixel);
        writeBytes(name, tools::tgaEncode32(pixels, side, side));
    }
    void writePcx(const std::string& name, const std::vector<uint8_t>& pixels) {
        std::vector<uint8_t> palette(768);
        for (int i = 0; i < 256; ++i)
            palette[size_t(i) * 3] = uint8_t(i), palette[size_t(i) * 3 + 2] = 7;
        writeBytes(name, pcx_Encode(pixels, palette, kSide, kSide));
    }
    // A plain-coloured JPEG made by cjpeg from a PPM of our own.
    void writeJpeg(const std::string& name, int side, uint8_t r, uint8_t g, uint8_t b) {
        std::string ppm = "P6\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
        for (int i = 0; i < side * side; ++i) ppm += {char(r), char(g), char(b)};
        writeFile("in.ppm", ppm);
        std::string command = "cjpeg -quality 95 '" + (dir / "in.ppm").string() + "' > '" +
                              (dir / name).string() + "'";
        // A failed ASSERT here returns only from this helper, not from the calling test.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    int resolve(const std::string& terrain) {
        // Sets the page's terrain name and resolves it.
        mission_SetText(page->terrain, terrain);
        return mis_ResolveTerrain(*mctx, *page);
    }
    TerrainLayers& layers() { return *page->terrainLayers; }
};

}  // namespace

TEST_F(TerrainTest, DefinitionKeywordsAndDefaults) {
    TerrainDef d;
    // With no file the defaults stay, and the call still returns 1.
    EXPECT_EQ(terrain_LoadDef(*ctx, "nothing", d), 1) << "no file keeps the defaults";
    EXPECT_EQ(d.sky_height, 1236);
    EXPECT_EQ(d.horizon, 65536);
    EXPECT_EQ(d.fog_color, 0xC0C0C0C0u);
    std::string trn =
        "terrain_name \"Desert Flats\"\r\ncolor_map desert\r\nelev_map hills.R16\r\n"
        "detail_map ../../etc/passwd\r\nmoon_sun_object c:moon\r\nwater_height 3\r\n"
        "horizon 1.5\r\nturbidity 9.9 2 3\r\nfog_color 1 2 3\r\ncamouflage white\r\n"
        "camouflage purple\r\nfilter 4 5 6\r\nsomething else\r\ntype 1 2 3\r\n";
    // The first type line is sand and the other hundred are grass, one more than the 100 types
    // that are kept.
    for (int i = 0; i < 101; ++i)
        trn += "type 10 20 30 " + std::string(i == 0 ? "sand" : "grass") + "\r\n";
    writeFile("desert.trn", trn);
    ASSERT_EQ(terrain_LoadDef(*ctx, "desert", d), 1);
    EXPECT_STREQ(d.terrain_name, "Desert Flats");
    EXPECT_STREQ(d.color_map, "desert.tga") << "the default extension";
    EXPECT_STREQ(d.elev_map, "hills.R16");
    EXPECT_STREQ(d.detail_map, "") << "a path never names a picture";
    EXPECT_STREQ(d.moon_sun_object, "");
    EXPECT_EQ(d.water_height, 3 << 15);
    // horizon 1.5 becomes 1.5 * 65536 = 98304, and water_height 3 becomes 3 << 15.
    EXPECT_EQ(d.horizon, 98304);
    EXPECT_EQ(d.turbidity[0], 9);
    EXPECT_EQ(d.turbidity[2], 3);
    EXPECT_EQ(d.fog_color, 0x010203u);
    // "white" sets camouflage to 2, and the unknown "purple" that follows leaves it unchanged.
    EXPECT_EQ(d.camouflage, 2) << "an unknown word leaves it";
    EXPECT_EQ(d.filter[1], 5);
    EXPECT_EQ(d.typeCount, 100) << "four tokens and the 101st type are ignored";
    EXPECT_EQ(d.types[0].surface, kSurfaceSand);
    EXPECT_EQ(d.types[1].surface, kSurfaceGrass);
    EXPECT_EQ(d.types[0].green, 20);

    // Names that climb out of the folder, are absolute, carry a drive, use a backslash, or are
    // empty are all refused with 0.
    for (const char* bad : {"../desert", "/etc/desert", "c:desert", "a\\b", "..", ""})
        EXPECT_EQ(terrain_LoadDef(*ctx, bad, d), 0) << bad;
}

TEST_F(TerrainTest, ColourLayerTriesTheJpegFirstThenTheNamedPicture) {
    writeFile("plain.trn", "color_map plain\r\n");
    writeTga("plain.tga", 0xFF102030);
    writeJpeg("plain.jpg", 512, 200, 0, 0);
    ASSERT_EQ(resolve("plain"), 1);
    // A JPEG that is not 1024 on a side is skipped, and the colour map named in the definition is
    // used instead.
    EXPECT_EQ(layers().color[12345] & 0xFFFFFF, 0x102030u) << "a 512 x 512 JPEG is not used";
    writeJpeg("plain.jpg", kSide, 200, 0, 0);
    ASSERT_EQ(resolve("plain"), 1);
    uint32_t px = layers().color[777];
    // JPEG is lossy, so red is checked within 3 of 200.
    EXPECT_NEAR(int((px >> 16) & 255), 200, 3) << "the JPEG's red";
    EXPECT_LT(int(px & 255), 8);
    EXPECT_EQ(layers().detailFlag, 0) << "no detail pictures named";

    writeFile("small.trn", "color_map small.tga\r\n");
    writeTga("small.tga", 0xFF102030, 512);
    ASSERT_EQ(resolve("small"), 1);
    // A 512 x 512 TGA fails the size check, so the colour layer stays zero.
    EXPECT_EQ(layers().color[0], 0u) << "a picture of another size leaves the layer black";
}

TEST_F(TerrainTest, ReliefEdgesCharacterMapAndDetail) {
    std::vector<uint8_t> heights(kCells, 100);
    writePcx("flat.pcx", heights);
    writeFile("flat.trn", "elev_map flat.pcx\r\ndetail_color flat.pcx\r\n");
    ASSERT_EQ(resolve("flat"), 1);
    // A PCX of height 100 everywhere gives relief 25590 in every cell.
    EXPECT_EQ(layers().relief[4242], 25590u);
    EXPECT_EQ(std::count(layers().edge.begin(), layers().edge.end(), 0u), ptrdiff_t(kCells));
    EXPECT_EQ(layers().detailFlag, 0) << "a detail colour that is not a TGA";

    // A relief with one raised cell, as an R16 named in upper case.
    std::vector<uint16_t> samples(kCells, 0x1000);
    // One raised sample at row 5, column 0.
    samples[size_t(5) * kSide + 0] = 0x2000;
    writeBytes("bump.r16", tools::r16Encode(samples, kSide, kSide));
    writePcx("chars.pcx", heights);
    writeTga("detail.tga", 0xFFFFFFFF, 64);
    writeFile("bump.trn",
              "elev_map bump.R16\r\ndetail_map chars.pcx\r\ndetail_color detail.tga\r\n"
              "water_height 7\r\n");
    ASSERT_EQ(resolve("bump"), 1);
    EXPECT_EQ(page->terrainWaterHeight, 7);
    std::vector<size_t> edges;
    for (size_t i = 0; i < kCells; ++i)
        if (layers().edge[i] == 0x404040u) edges.push_back(i);
    // The raised cell 5*1024 is marked along with its four neighbours: north 4*1024, south 6*1024,
    // east 5*1024+1, and west, which wraps to 6*1024-1 (row 5, column 1023).
    EXPECT_EQ(edges,
              (std::vector<size_t>{4 * kSide, 5 * kSide, 5 * kSide + 1, 6 * kSide - 1, 6 * kSide}))
        << "the cell and its four neighbours, wrapping at the west edge";
    EXPECT_EQ(layers().charMap[99], 100);
    EXPECT_EQ(layers().palette[3 * 100], 100);
    EXPECT_EQ(layers().palette[3 * 100 + 2], 7);
    EXPECT_EQ(layers().detailFlag, 1);
    EXPECT_EQ(layers().rawDetail[10], 0xFFFFFFFFu);
    // Alpha modulation turns full-alpha white into half white, as
    // AlphaModulationScalesByAlphaOver510 shows.
    EXPECT_EQ(layers().shadedDetail[10], 0x007F7F7Fu) << "white at full alpha: half white, alpha 0";
    EXPECT_EQ(layers().rawDetail[64 * 64], 0u) << "only the picture's own pixels";

    // A refused terrain returns 0 and leaves the layers cleared, while an empty terrain name
    // resolves with 1.
    EXPECT_EQ(resolve("../bump"), 0) << "a terrain outside the game folder";
    EXPECT_EQ(layers().relief[0], 0u) << "the layers stay cleared";
    EXPECT_EQ(resolve(""), 1);
}

TEST_F(TerrainTest, AlphaModulationScalesByAlphaOver510) {
    const struct {
        uint32_t in, out;
    } rows[] = {
        {0xFFFFFFFF, 0x007F7F7F}, {0x00FFFFFF, 0x7F000000}, {0x80808080, 0x40202020},
        {0xFF000000, 0x00000000}, {0x40FF4000, 0x60200800},
    };
    // Each colour channel becomes channel * alpha / 510. For example, 0x80 at alpha 0x80 gives 128
    // * 128 / 510 = 32 (0x20), and 0xFF at alpha 0x40 gives 255 * 64 / 510 = 32 (0x20).
    for (const auto& r : rows) {
        uint32_t px = r.in;
        terrain_AlphaModulate(&px, 1);
        EXPECT_EQ(px, r.out) << std::hex << r.in;
    }
}

TEST_F(TerrainTest, SkyListEntriesAndItsLimits) {
    SkyList list;
    EXPECT_EQ(sky_LoadList(*ctx, list), 0) << "no sunsets.def";
    writeFile(
        "sunsets.def",
        "begin DAY1\r\nid 0\r\nskygrad day1\r\nend\r\nbegin RED\r\nid 4\r\nr 255\r\n"
        "horizon 0.5\r\nskyheight 900\r\nclouds puffy\r\nend\r\nbegin BAD\r\nfog 3\r\nend\r\n");
    EXPECT_EQ(sky_LoadList(*ctx, list), 0);
    ASSERT_EQ(list.count, 2) << "entries before the refused line stay";
    EXPECT_EQ(ctx->reports.list().back().text, "Error in line 13");
    EXPECT_EQ(list.entries[1].id, 4);
    EXPECT_EQ(list.entries[1].horizon, 32768);
    EXPECT_STREQ(list.entries[1].clouds, "puffy");
    // sky_Find returns the entry with the matching id. An unknown id such as 77 falls back to the
    // first entry.
    EXPECT_EQ(sky_Find(list, 4), &list.entries[1]);
    EXPECT_EQ(sky_Find(list, 77), &list.entries[0]);

    std::string many;
    for (int i = 0; i < 65; ++i) many += "begin S" + std::to_string(i) + "\r\nend\r\n";
    writeFile("sunsets.def", many);
    // The 65th sky passes kMaxSkies and is refused, leaving the list full.
    EXPECT_EQ(sky_LoadList(*ctx, list), 0) << "the end of a 65th sky";
    EXPECT_EQ(list.count, kMaxSkies);
    writeFile("sunsets.def", tools::demoSunsetsDef());
    EXPECT_EQ(sky_LoadList(*ctx, list), 1);
    EXPECT_EQ(list.count, 25);
    EXPECT_STREQ(list.entries[0].name, "DAY1");
}

TEST_F(TerrainTest, TheDemoWorldLoadsWithItsTerrain) {
    tools::writeDemoWorld(dir, dir / "maps");
    ASSERT_EQ(itemdef_Load(*ctx, mctx->items, "items.def", kItemDefsKey), 1);
    // The demo world's mission loads its terrain with no reports raised.
    ASSERT_EQ(mis_Load(*mctx, *page, (dir / "missions" / "valley_assault.mis").string()), 1);
    EXPECT_TRUE(ctx->reports.list().empty());
    EXPECT_STREQ(mctx->terrain.terrain_name, "Demo Valley");
    EXPECT_GT(page->itemCount, 50);
    // The river runs through column 300 at row 0: blue water, a low bed, character 2.
    EXPECT_EQ(layers().color[300] & 0xFFFFFF, 0x2846A0u);
    EXPECT_EQ(layers().charMap[300], 2);
    EXPECT_EQ(layers().palette[2 * 3 + 2], 160);
    EXPECT_LT(layers().relief[300], layers().relief[600]);
    EXPECT_EQ(page->terrainWaterHeight, 2);
    EXPECT_GT(std::count(layers().edge.begin(), layers().edge.end(), 0x404040u), 1000);
    // The river bed at column 300 must lie lower than the hill at column 600 on the same row.
    int32_t bed = terrain_HeightAt(*page, 300 << 8, 1023 << 8);
    int32_t hill = terrain_HeightAt(*page, 600 << 8, 1023 << 8);
    EXPECT_LT(bed, hill);
    EXPECT_EQ(layers().detailFlag, 1);
}
