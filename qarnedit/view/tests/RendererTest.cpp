// The map view's pixels: blends, lines, terrain sampling, symbols and the item rules, checked
// against values worked out by hand from the drawing rules.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qarnedit/mission/Model.h"
#include "qarnedit/mission/tests/MissionFixture.h"
#include "qarnedit/view/Renderer.h"

namespace qarnedit::testing {
namespace {

constexpr uint32_t kClear = 0xDEADBEEF;
constexpr uint32_t kInk = 0x123456;

struct Frame {
    Frame(int w, int h) : pixels(size_t(w) * size_t(h), kClear) {
        RenderDescription d;
        d.width = w;
        d.height = h;
        d.pitch = w * 4;
        d.pixels = pixels.data();
        EXPECT_EQ(render_SetTarget(r, d), 1);
        r.state = &state;
        state.showFlags = 0x1F03FE;
    }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(r.target.width) + x]; }
    // Rows of '#' (ink) and '.' (anything else), for small pictures.
    std::string picture(uint32_t ink = kInk) const {
        std::string s;
        for (int y = 0; y < r.target.height; ++y) {
            for (int x = 0; x < r.target.width; ++x) s += at(x, y) == ink ? '#' : '.';
            s += '\n';
        }
        return s;
    }
    int count(uint32_t colour) const {
        int n = 0;
        for (uint32_t p : pixels) n += p == colour;
        return n;
    }
    void clear() { std::fill(pixels.begin(), pixels.end(), kClear); }

    std::vector<uint32_t> pixels;
    ViewState state;
    Renderer r;
};

TEST(PixBlend, MatchesThePackedArithmeticByteForByte) {
    struct Row {
        const char* what;
        uint32_t detail, colour, expected;
    };
    const Row rows[] = {
        // 2T + A*C/127 for small alpha: T=0x10 A=0x40 C=0x80 gives 96.
        {"small alpha", 0x40101010, 0x00808080, 0x80606060},
        {"no alpha, no detail: black", 0x00000000, 0x00FFFFFF, 0x00000000},
        {"no alpha: twice the detail", 0x00203040, 0x00FFFFFF, 0x00406080},
        {"full colour saturates", 0x7F404040, 0x00FFFFFF, 0xFEFFFFFF},
        // Alpha 0x80 is negative as a signed word: the product's high word wraps and saturates.
        {"alpha with the sign bit", 0x80000000, 0x00020202, 0xFFFFFFFF},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(pix_Blend(row.detail, row.colour), row.expected) << row.what;
        EXPECT_EQ(pix_BlendBytes(row.detail, row.colour), row.expected) << row.what;
    }
    // Both forms agree on every detail byte and alpha against a spread of colours.
    for (uint32_t a = 0; a < 256; a += 3)
        for (uint32_t t = 0; t < 256; t += 5)
            for (uint32_t c : {0u, 1u, 0x7Fu, 0x80u, 0xFEu, 0xFFu}) {
                uint32_t detail = (a << 24) | (t << 16) | ((255 - t) << 8) | t;
                uint32_t colour = (c << 16) | (c << 8) | (255 - c);
                ASSERT_EQ(pix_Blend(detail, colour), pix_BlendBytes(detail, colour));
            }
}

TEST(Lines, ClipAndStepAsTheRulesSay) {
    struct Row {
        const char* what;
        int x1, y1, x2, y2;
        const char* picture;
    };
    const Row rows[] = {
        {"far end is not drawn", 0, 0, 4, 0, "####....\n........\n........\n........\n"},
        {"one point draws nothing", 3, 2, 3, 2, "........\n........\n........\n........\n"},
        {"drawn from the smaller end", 4, 1, 0, 1, "........\n####....\n........\n........\n"},
        {"diagonal", 0, 0, 3, 3, "#.......\n.#......\n..#.....\n........\n"},
        {"steep line steps along y", 1, 0, 2, 3, ".#......\n.#......\n..#.....\n........\n"},
        {"left of the target is moved to its edge", -4, 2, 3, 2,
         "........\n........\n###.....\n........\n"},
        {"both left: nothing", -9, 0, -1, 3, "........\n........\n........\n........\n"},
        {"wholly above after the side clip: nothing", -5, -3, 20, -1,
         "........\n........\n........\n........\n"},
        // A clipped end lies on the last column, and the far end is never drawn.
        {"crossing the whole target", -8, 1, 100, 1, "........\n#######.\n........\n........\n"},
        {"far outside values do not overflow", INT32_MIN, 2, INT32_MAX, 2,
         "........\n........\n#######.\n........\n"},
    };
    for (const Row& row : rows) {
        Frame f(8, 4);
        view_DrawLine(f.r, row.x1, row.y1, row.x2, row.y2, kInk);
        EXPECT_EQ(f.picture(), row.picture) << row.what;
    }
}

class RendererTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        terrainPage = mission_NewPage(true);
        mission_Clear(*mctx, *terrainPage);
    }
    void TearDown() override {
        terrainPage.reset();
        MissionTest::TearDown();
    }
    std::unique_ptr<MissionPage> terrainPage;
};

// A colour layer naming each cell, so a pixel tells which cell it sampled.
void nameCells(TerrainLayers& t) {
    for (uint32_t r = 0; r < 1024; ++r)
        for (uint32_t c = 0; c < 1024; ++c) t.color[r * 1024 + c] = (r << 12) | c;
}

TEST_F(RendererTest, TerrainSamplesTheCellUnderEachPixel) {
    TerrainLayers& t = *terrainPage->terrainLayers;
    nameCells(t);
    Frame f(4, 4);
    f.state.zoom = 1.0f / 256.0f;  // one pixel is exactly one metre
    f.state.showFlags &= ~kShowWater;
    view_SetTransform(f.r);
    view_DrawTerrain(f.r, *terrainPage);
    // The centre pixel shows cell (0, 0); the picture wraps every 1024 m.
    EXPECT_EQ(f.at(2, 2), 0u);
    EXPECT_EQ(f.at(3, 2), 1u);
    EXPECT_EQ(f.at(0, 2), 1022u);
    EXPECT_EQ(f.at(2, 0), 1022u << 12);
    EXPECT_EQ(f.at(0, 0), (1022u << 12) | 1022u);

    // Moving the centre 3 m east and 2 m north moves the sampled cells with it.
    f.state.centerX = 3 * 256;
    f.state.centerY = 2 * 256;
    view_SetTransform(f.r);
    view_DrawTerrain(f.r, *terrainPage);
    EXPECT_EQ(f.at(2, 2), (1022u << 12) | 3u);
}

TEST_F(RendererTest, WaterAndReliefModes) {
    TerrainLayers& t = *terrainPage->terrainLayers;
    for (size_t i = 0; i < TerrainLayers::kCells; ++i) {
        t.color[i] = 0x00808080;
        t.relief[i] = 0x00001234;  // relief byte 0x12
        t.edge[i] = 0x00404040;
    }
    terrainPage->attrib |= kMissionWaterOverride;
    struct Row {
        const char* what;
        int mode;
        int32_t waterLevel;
        bool waterShown;
        uint32_t expected;
    };
    const Row rows[] = {
        {"colour above water", 0, 0x11, true, 0x00808080},
        {"colour under water", 0, 0x12, true, ((0x00808080u >> 1) & 0x7F7F7F7F) + 0x40353F4D},
        {"water not shown", 0, 0x12, false, 0x00808080},
        {"water level 0 is no water", 0, 0x100, true, 0x00808080},
        {"relief above water", 1, 0x11, true, 0x00001200},
        {"relief under water", 1, 0x12, true, (0x00001234u >> 7) & 0x001010FF},
        {"edges under water", 2, 0x20, true, (0x00404040u >> 1) + 0x40353F4D},
        {"edges above water", 2, 0x11, true, 0x00404040},
    };
    for (const Row& row : rows) {
        Frame f(2, 2);
        f.state.mapMode = row.mode;
        if (!row.waterShown) f.state.showFlags &= ~kShowWater;
        terrainPage->water_level = row.waterLevel;
        view_SetTransform(f.r);
        view_DrawTerrain(f.r, *terrainPage);
        EXPECT_EQ(f.at(1, 1), row.expected) << row.what;
    }

    // Mode 4 draws no terrain: the last frame's pixels stay.
    Frame f(2, 2);
    f.state.mapMode = 4;
    view_SetTransform(f.r);
    view_DrawTerrain(f.r, *terrainPage);
    EXPECT_EQ(f.count(kClear), 4);
}

TEST_F(RendererTest, DetailTexturesOnlyBelowOneMetrePerPixel) {
    TerrainLayers& t = *terrainPage->terrainLayers;
    t.detailFlag = 1;
    for (size_t i = 0; i < TerrainLayers::kCells; ++i) t.color[i] = 0x00808080;
    t.charMap[0] = 7;  // cell (0, 0) takes tile 7
    // Tile 7, pixel (row 32, column 32) and its neighbour: what the centre pixel samples.
    t.shadedDetail[7 * 4096 + 32 * 64 + 32] = 0x40101010;
    struct Row {
        const char* what;
        float zoom;
        uint32_t flags;
        uint32_t centre;
    };
    const uint32_t on = 0x1F03FE | kShowDetailTextures;
    const Row rows[] = {
        {"exactly one metre per pixel: off", 1.0f / 256.0f, on, 0x00808080},
        {"half a metre per pixel: on", 1.0f / 128.0f, on, 0x80606060},
        {"switch off", 1.0f / 128.0f, on & ~kShowDetailTextures, 0x00808080},
    };
    for (const Row& row : rows) {
        Frame f(4, 4);
        f.state.zoom = row.zoom;
        f.state.showFlags = row.flags & ~kShowWater;
        f.state.centerX = 128;   // half a metre east: tile column 32
        f.state.centerY = -128;  // half a metre south: tile row 32
        view_SetTransform(f.r);
        view_DrawTerrain(f.r, *terrainPage);
        EXPECT_EQ(f.at(2, 2), row.centre) << row.what;
    }
}

// Close up the blend is done several pixels at a time, and pixels of one cell share its
// lookups: every pixel, the row's last ones and those on either side of a cell's edge too,
// must still get its own cell, its own texel and its own water test, at every zoom.
TEST_F(RendererTest, DetailBlendMatchesThePixelRuleAcrossWholeRows) {
    TerrainLayers& t = *terrainPage->terrainLayers;
    t.detailFlag = 1;
    std::mt19937 random(5);
    for (size_t i = 0; i < TerrainLayers::kCells; ++i) {
        t.color[i] = random();
        t.relief[i] = random() & 0xFFFF;
        if (i % 3 == 0) t.relief[i] = (t.relief[i] & 0xFF) | 0x8000;  // right at the water
        t.charMap[i] = uint8_t(random());
    }
    for (uint32_t& texel : t.shadedDetail) texel = random();
    terrainPage->attrib |= kMissionWaterOverride;
    terrainPage->water_level = 0x80;
    // Pixels per cell: 4, 16, 64 (one texel a pixel) and 128 (two pixels a texel).
    for (const float zoom : {1.0f / 64.0f, 1.0f / 16.0f, 1.0f / 4.0f, 1.0f / 2.0f})
        for (int width : {1, 7, 9, 12, 203}) {
            const uint32_t step = uint32_t(256.0f / zoom);  // per pixel, in 16.16 cells
            for (bool water : {true, false}) {
                Frame f(width, 3);
                f.state.zoom = zoom;
                f.state.showFlags = 0x1F03FE | kShowDetailTextures;
                if (!water) f.state.showFlags &= ~kShowWater;
                view_SetTransform(f.r);
                view_DrawTerrain(f.r, *terrainPage);
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < width; ++x) {
                        const uint32_t u = uint32_t(x - width / 2) * step;
                        const uint32_t v = uint32_t(y - 3 / 2) * step;
                        const uint32_t cell = ((v >> 16) & 1023) * 1024 + ((u >> 16) & 1023);
                        const uint32_t texel =
                            t.shadedDetail[t.charMap[cell] * 4096u + ((v >> 10) & 63) * 64 +
                                           ((u >> 10) & 63)];
                        uint32_t want = pix_BlendBytes(texel, t.color[cell]);
                        if (water && ((t.relief[cell] >> 8) & 0xFF) <= 0x80)
                            want = ((want >> 1) & 0x7F7F7F7F) + 0x40353F4D;
                        ASSERT_EQ(f.at(x, y), want)
                            << "step " << step << ", width " << width
                            << (water ? " with" : " without") << " water, pixel " << x << "," << y;
                    }
            }
        }
}

TEST(ScreenToWorld, CentrePixelIsTheViewCentreAndZoomStaysInRange) {
    Frame f(640, 480);
    f.state.centerX = 12345;
    f.state.centerY = -678;
    f.state.centerZ = 9;
    f.state.zoom = 0.25f;
    view_SetTransform(f.r);
    int32_t x, y, z;
    EXPECT_EQ(view_ScreenToWorld(f.r, 320, 240, x, y, z), 1);
    EXPECT_EQ(x, 12345);
    EXPECT_EQ(y, -678);
    EXPECT_EQ(z, 9);
    EXPECT_EQ(view_ScreenToWorld(f.r, 324, 236, x, y, z), 1);
    EXPECT_EQ(x, 12345 + 16);
    EXPECT_EQ(y, -678 + 16);

    for (auto [zoom, expected] : {std::pair{0.0f, kMinZoom}, {1e9f, kMaxZoom}, {2.0f, 2.0f}}) {
        f.state.zoom = zoom;
        view_SetTransform(f.r);
        EXPECT_EQ(f.r.transform.zoom, expected);
    }
}

TEST(Symbols, ArrowPointsAlongItsFacing) {
    Frame f(64, 64);
    f.state.zoom = 1.0f / 16.0f;  // 1 m = 16 px; s = 16 px, tip 20.8 px
    view_SetTransform(f.r);
    view_DrawArrow(f.r, 0, 0, 0, 1.0f, 0, kInk);
    // Facing north: the tip line runs up from the centre; the diamond's corners lie 16 px off.
    EXPECT_EQ(f.at(32, 32 - 19), kInk);
    EXPECT_NE(f.at(32, 32 + 19), kInk);
    EXPECT_EQ(f.at(32 - 8, 32 - 8), kInk);  // on the diamond's north-west side
    f.clear();
    view_DrawArrow(f.r, 0, 0, 90, 1.0f, 0, kInk);
    EXPECT_EQ(f.at(32 + 19, 32), kInk);  // facing east
    EXPECT_NE(f.at(32 - 19, 32), kInk);
}

TEST(Symbols, FieldOfViewConeSpansItsAngle) {
    // A person facing north with fov 90: an arc of 8 m from 45 to 135 degrees.
    Frame f(64, 64);
    f.state.zoom = 2.0f / 256.0f;  // 8 m = 16 px
    view_SetTransform(f.r);
    view_DrawArrow(f.r, 0, 0, 0, 1.0f, 90, kInk);
    EXPECT_EQ(f.at(32 + 5, 32 - 5), kInk);  // on the radius to the north-east end
    EXPECT_EQ(f.at(32 - 6, 32 - 6), kInk);  // on the radius from the north-west end
    int ahead = 0;
    for (int x = 20; x < 44; ++x) ahead += f.at(x, 16) == kInk || f.at(x, 17) == kInk;
    EXPECT_GT(ahead, 0);                 // the arc straight ahead, 8 m out
    EXPECT_NE(f.at(32, 32 + 15), kInk);  // nothing behind
    EXPECT_NE(f.at(32 + 15, 32), kInk);  // nor beside
}

TEST(Symbols, CircleMarkerOfRadiusZeroDrawsOnlyItsSmallArrow) {
    Frame f(64, 64);
    f.state.zoom = 1.0f / 16.0f;
    view_SetTransform(f.r);
    view_DrawCircleMarker(f.r, 0, 0, 0, 0.0f, 360, kInk);
    int small = f.count(kInk);
    EXPECT_GT(small, 0);
    // The arrow is scaled by 0.5468: nothing beyond 12 px from the centre.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            if (f.at(x, y) == kInk) {
                EXPECT_LE((x - 32) * (x - 32) + (y - 32) * (y - 32), 144);
            }
        }
    f.clear();
    view_DrawCircleMarker(f.r, 0, 0, 0, 1.0f, 360, kInk);
    EXPECT_EQ(f.at(32, 32 + 16), kInk);  // the full circle of 1 m
    EXPECT_EQ(f.at(32 + 16, 32), kInk);
}

// A model of one flat triangle per level, each level a different size, so the outline drawn
// tells which level was chosen.
struct LevelModel {
    explicit LevelModel(int levels) {
        model.levelCount = levels;
        model.radius = 40 << 8;
        for (int l = 0; l < levels; ++l) {
            ModelMesh& m = meshes[l];
            int16_t s = int16_t(64 * (l + 1));
            m.vertices = {{0, 0, 0, 0}, {s, 0, 0, 0}, {0, s, 0, 0}};
            m.faces = {ModelFace{0, {0, 1, 2}, -1}};
            m.objects = {ModelObject{0, 0, 3, 0, 1}};
            model.levels[l] = &m;
        }
    }
    ModelMesh meshes[kMaxModelLevels];
    ModelRecord model;
};

TEST(Models, OutlineLevelFollowsTheScreenRadius) {
    struct Row {
        int levels;
        float radius;
        int expected;
    };
    const Row rows[] = {{4, 151, 0}, {4, 150, 1}, {4, 81, 1}, {4, 80, 2}, {4, 21, 2},
                        {4, 20, 3},  {2, 20, 1},  {1, 5, 0},  {3, 10, 2}};
    for (const Row& row : rows) {
        LevelModel m(row.levels);
        EXPECT_EQ(view_ChooseOutline(m.model, row.radius), row.expected)
            << row.levels << " levels at " << row.radius;
    }
    LevelModel gap(4);
    gap.model.levels[2] = nullptr;
    EXPECT_EQ(view_ChooseOutline(gap.model, 30), 1);
}

TEST(Models, HiddenAndDegenerateEdgesAreNotDrawn) {
    LevelModel m(1);
    Frame f(32, 32);
    f.state.zoom = 1.0f / 8.0f;  // 64 units = 8 px
    view_SetTransform(f.r);
    view_DrawModelOutline(f.r, 0, 0, 90, m.model, 0, kInk, 0);  // facing east: no turn
    int all = f.count(kInk);
    EXPECT_GT(all, 0);
    f.clear();
    m.meshes[0].faces[0].flags = 1u << 3;  // hide the edge from vertex 2 back to vertex 0
    view_DrawModelOutline(f.r, 0, 0, 90, m.model, 0, kInk, 0);
    EXPECT_LT(f.count(kInk), all);
    EXPECT_NE(f.at(16, 16 - 4), kInk);  // the west edge is gone
    EXPECT_EQ(f.at(16 + 4, 16), kInk);  // the south edge stays

    // Vertex indices past the object's range are skipped, never read.
    m.meshes[0].faces[0].vertex = {0, 7, 2};
    f.clear();
    view_DrawModelOutline(f.r, 0, 0, 90, m.model, 0, kInk, 0);
    EXPECT_EQ(f.count(kInk), 0);
}

// An outline skips the segments it has already drawn; its pixels must stay those of every
// visible edge drawn one after another. Random meshes whose faces share edges both ways round
// and whose top vertices lie right above the bottom ones, placed so that many edges are clipped.
TEST(Models, AnOutlineDrawsThePixelsOfEveryVisibleEdge) {
    std::mt19937 random(29);
    auto coordinate = [&](int range) {
        return int16_t(int(random() % uint32_t(2 * range)) - range);
    };
    for (int trial = 0; trial < 300; ++trial) {
        ModelMesh mesh;
        for (uint32_t object = 0; object < 2; ++object) {
            const uint32_t first = uint32_t(mesh.vertices.size());
            for (int k = 0; k < 4; ++k) {
                const int16_t x = coordinate(48), y = coordinate(48);
                mesh.vertices.push_back({x, y, 0, int16_t(object)});
                mesh.vertices.push_back({x, y, 10, int16_t(object)});
            }
            const uint32_t firstFace = uint32_t(mesh.faces.size());
            for (int k = 0; k < 12; ++k) {
                ModelFace face;
                for (uint16_t& v : face.vertex) v = uint16_t(random() % 8);
                face.flags = random() % 4 == 0 ? uint16_t(2u << (random() % 3)) : 0;
                mesh.faces.push_back(face);
            }
            mesh.objects.push_back(ModelObject{0, first, 8, firstFace, 12});
        }
        ModelRecord model;
        model.levelCount = 1;
        model.levels[0] = &mesh;

        Frame outline(48, 32), edges(48, 32);
        for (Frame* f : {&outline, &edges}) {
            f->state.zoom = 0.5f;
            view_SetTransform(f->r);
        }
        for (int item = 0; item < 3; ++item) {
            const float x = coordinate(70), y = coordinate(50);
            const uint32_t colour = 0x100000u * uint32_t(item + 1);
            // Facing east at scale 1: a vertex lands at the item's position plus its own.
            view_DrawModelOutline(outline.r, x, y, 90, model, 0, colour, 0);
            for (const ModelObject& object : mesh.objects)
                for (uint32_t k = 0; k < object.faceCount; ++k) {
                    const ModelFace& face = mesh.faces[object.firstFace + k];
                    for (int e = 0; e < 3; ++e) {
                        const ModelVertex& a = mesh.vertices[object.firstVertex + face.vertex[e]];
                        const ModelVertex& b =
                            mesh.vertices[object.firstVertex + face.vertex[(e + 1) % 3]];
                        if ((face.flags & (2u << e)) || (a.x == b.x && a.y == b.y)) continue;
                        view_DrawWorldLine(edges.r, {x + a.x, y + a.y, 0}, {x + b.x, y + b.y, 0},
                                           colour);
                    }
                }
        }
        ASSERT_EQ(outline.pixels, edges.pixels) << "trial " << trial;
    }
}

TEST_F(RendererTest, ItemVisibilityAndColours) {
    int jeep = add(7), man = add(100), flag = add(50);
    page->items[man].team = 2;
    page->items[flag].layer = 3;
    Frame f(16, 16);
    struct Row {
        const char* what;
        int index;
        uint32_t flags, hiddenLayers;
        int visible;
    };
    const Row rows[] = {
        {"vehicle shown", jeep, 0x1F03FE, 0, 1},
        {"vehicles switched off", jeep, 0x1F03FE & ~kShowVehicles, 0, 0},
        {"team 2 switched off", man, 0x1F03FE & ~(kShowTeam0 << 2), 0, 0},
        {"hidden layer", flag, 0x1F03FE, 1u << 3, 0},
        {"other layer hidden", flag, 0x1F03FE, 1u << 2, 1},
    };
    for (const Row& row : rows) {
        f.state.showFlags = row.flags;
        page->hiddenLayers = row.hiddenLayers;
        EXPECT_EQ(view_ItemVisible(f.r, *page, row.index), row.visible) << row.what;
    }
    page->hiddenLayers = 0;
    page->items[jeep].hidden = 1;
    EXPECT_EQ(view_ItemVisible(f.r, *page, jeep), 0);
    page->items[jeep].team = 99;  // beyond the show flags' team bits
    page->items[jeep].hidden = 0;
    EXPECT_EQ(view_ItemVisible(f.r, *page, jeep), 0);

    f.state.viewBy = 0;
    EXPECT_EQ(view_ItemColor(f.r, *page, jeep, 0), 0xFF0000u);
    EXPECT_EQ(view_ItemColor(f.r, *page, man, 0), 0x00FF00u);
    EXPECT_EQ(view_ItemColor(f.r, *page, man, 1), kColorSelected);
    f.state.viewBy = 1;
    EXPECT_EQ(view_ItemColor(f.r, *page, man, 0), 0xFF0000u);
    f.state.viewBy = 2;
    page->layers[3].color = 5;
    EXPECT_EQ(view_ItemColor(f.r, *page, flag, 0), color_ByIndex(5));
}

TEST_F(RendererTest, ItemsBeyondOldFixedLimitsAreDrawnOnWideTargets) {
    // 1400 px right of the centre of a 3000 px wide view: past 1200, still on screen.
    int jeep = add(7, 1400 * 256, 0);
    Frame f(3000, 40);
    f.r.mission = mctx.get();
    f.state.zoom = 1.0f / 256.0f;
    view_SetTransform(f.r);
    view_DrawItem(f.r, *page, jeep, 0);
    EXPECT_GT(f.count(0xFF0000), 0);
    f.clear();
    page->items[jeep].x = 2000 * 256;  // beyond the target's right edge
    view_DrawItem(f.r, *page, jeep, 0);
    EXPECT_EQ(f.count(0xFF0000), 0);
}

TEST_F(RendererTest, WaypointRoutesOpenAndClosed) {
    int a = add(kWaypointMarkerId, 0, 0), b = add(kWaypointMarkerId, 8 * 256, 0),
        c = add(kWaypointMarkerId, 8 * 256, 8 * 256);
    for (int i : {a, b, c}) page->items[i].waypoint_id = 3;
    page->items[a].wpnumber = 1;
    page->items[b].wpnumber = 2;
    page->items[c].wpnumber = 3;
    page->waypoints[3].color = 5;
    uint32_t colour = color_ByIndex(5);
    Frame f(64, 64);
    f.r.mission = mctx.get();
    f.state.zoom = 2.0f / 256.0f;  // 1 m = 2 px
    f.state.centerX = 4 * 256;
    f.state.centerY = 4 * 256;
    view_SetTransform(f.r);
    view_DrawWaypoints(f.r, *page);
    int closed = f.count(colour);
    EXPECT_EQ(f.at(32, 32), colour);  // on the closing diagonal from the first point to the last
    f.clear();
    page->waypoints[3].flags |= 1;
    view_DrawWaypoints(f.r, *page);
    EXPECT_LT(f.count(colour), closed);
    EXPECT_NE(f.at(32, 32), colour);

    // A route of one point draws nothing.
    page->items[b].waypoint_id = 4;
    page->items[c].waypoint_id = 5;
    f.clear();
    view_DrawWaypoints(f.r, *page);
    EXPECT_EQ(f.count(colour), 0);
}

TEST_F(RendererTest, WholePageDrawsEveryLayerAndRespectsSuspension) {
    fillPage(*terrainPage);
    std::fill(terrainPage->terrainLayers->color.begin(), terrainPage->terrainLayers->color.end(),
              0x00336699u);
    mission_CompleteItems(*mctx, *terrainPage);
    sel_Add(*terrainPage, 0);
    Frame f(320, 200);
    f.r.mission = mctx.get();
    struct Host : RenderHost {
        void drawDragPreview() override { order += "p"; }
        void blit() override { order += "b"; }
        std::string order;
    } host;
    f.r.host = &host;
    f.state.zoom = 0.02f;
    f.state.redrawSuspended = 1;
    view_DrawPage(f.r, *terrainPage);
    EXPECT_EQ(f.count(kClear), 320 * 200);
    EXPECT_EQ(host.order, "");
    f.state.redrawSuspended = 0;
    view_DrawPage(f.r, *terrainPage);
    EXPECT_EQ(host.order, "pb");
    EXPECT_EQ(f.count(kClear), 0);  // the terrain covers every pixel
    EXPECT_GT(f.count(kColorSelected), 0);
    EXPECT_GT(f.count(kColorGrid), 0);
}

TEST(RenderTarget, RowsFollowTheRealHeightAndBadDescriptionsAreRefused) {
    std::vector<uint32_t> big(size_t(16) * 1500);
    Renderer r;
    RenderDescription d{16, 1500, 64, big.data(), nullptr, 32};
    ASSERT_EQ(render_SetTarget(r, d), 1);
    EXPECT_EQ(r.target.rows.size(), 1500u);
    EXPECT_EQ(r.target.rows[1499], big.data() + 16 * 1499);
    for (RenderDescription bad : {RenderDescription{16, 10, 60, big.data(), nullptr, 32},
                                  RenderDescription{16, 10, 64, big.data(), nullptr, 24},
                                  RenderDescription{0, 10, 64, big.data(), nullptr, 32},
                                  RenderDescription{16, 10, 64, nullptr, nullptr, 32}}) {
        EXPECT_EQ(render_SetTarget(r, bad), 0);
        EXPECT_TRUE(r.target.rows.empty());
    }
}

}  // namespace
}  // namespace qarnedit::testing
