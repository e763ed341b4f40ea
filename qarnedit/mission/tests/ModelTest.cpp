/*
 * Tests for model loading through model_Get, using a MissionContext whose log file and clock are
 * fixed in SetUp so that the log text, including its dated header, can be checked exactly. Models
 * are written as 3DI bytes by tools::encode3di or copied from a fuzz corpus, then read back and
 * checked level by level and material by material. The tests cover the cache, which is keyed by
 * the file asked for and also remembers failures; the refusal of broken or cut files, with a
 * reason in the log; the mesh fix-ups; outside textures found by name, with a checkerboard
 * fallback; the log restarting once per run; and the models an item page draws.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "qarnedit/engine/Pcx.h"
#include "qarnedit/engine/tests/EngineFixture.h"
#include "qarnedit/mission/Mission.h"
#include "qarnedit/mission/MissionContext.h"
#include "qarnedit/mission/Model.h"
#include "tools/DemoWorld.h"

using namespace qarnedit;
using namespace qarnedit::testing;
using tools::Model3di;

namespace {

// Each test gets a fresh MissionContext on top of the engine fixture, so no cached model or log
// state carries over from one test to the next.
class ModelTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Built after EngineTest::SetUp because it takes the engine context *ctx.
        mctx = std::make_unique<MissionContext>(*ctx);
        // The log goes under dir/state, so TheLogStartsAnewOncePerRun creates that folder before
        // writing to it.
        mctx->models.log.file = dir / "state" / "modelbin.txt";
        // A fixed clock makes the log header the same on every run. tm_year counts from 1900 and
        // tm_mon counts from zero, so 11 is printed as month 12 in the header.
        mctx->models.log.localTime = [] {
            std::tm t{};
            t.tm_year = 126;
            t.tm_mon = 11;
            t.tm_mday = 15;
            t.tm_hour = 9;
            t.tm_min = 5;
            t.tm_sec = 7;
            return t;
        };
    }
    void TearDown() override {
        // mctx is destroyed before the base teardown, so it never outlives the engine context it
        // was built from.
        mctx.reset();
        EngineTest::TearDown();
    }
    void writeModel(const std::string& name, const Model3di& m) {
        std::vector<uint8_t> bytes = tools::encode3di(m);
        writeFile(name, std::string(bytes.begin(), bytes.end()));
    }
    // Reads the whole log as raw bytes. If no log file exists yet, the stream fails and the result
    // is an empty string.
    std::string log() {
        std::ifstream in(mctx->models.log.file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Counts matches that may overlap, because each new search starts one past the previous match.
    // For example, "aa" in "aaa" counts 2.
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    // One object of one triangle, which hides its last edge.
    static Model3di triangle() {
        Model3di::Object o;
        o.vertices = {{0, 0, 0}, {256, 0, 0}, {0, 256, 0}};
        o.faces = {{{0, 1, 2}, 1u << 3, 0}};
        // A single level with one object and one default material, at version 10.
        Model3di::Mesh mesh{0, 362 << 8, {o}, {Model3di::Material{}}};
        return Model3di{"triangle", 10, 0, {}, {mesh}};
    }

    std::unique_ptr<MissionContext> mctx;
};

TEST_F(ModelTest, DemoModelsLoadWithTheirLevelsTexturesAndMaterials) {
    tools::writeDemoModels(dir);
    struct Row {
        const char* graphic;
        int levels;
        int32_t product;
    };
    // "cylinder" has no extension and is still found. A product of 0 is expected for it, against
    // 200 and 150 for the others.
    for (Row row : {Row{"box.3di", 2, 200}, Row{"wedge.3di", 3, 150}, Row{"cylinder", 4, 0}}) {
        bool loaded = false;
        // The loaded flag reports whether this call read the file rather than taking the model
        // from the cache.
        ModelRecord* m = model_Get(*mctx, row.graphic, &loaded);
        ASSERT_NE(m, nullptr) << row.graphic << "\n" << log();
        EXPECT_TRUE(loaded);
        EXPECT_EQ(m->levelCount, row.levels) << row.graphic;
        EXPECT_EQ(m->largestMaterialProduct, row.product) << row.graphic;
        // The model's radius is taken from its first level.
        EXPECT_EQ(m->radius, m->levels[0]->value);
        // The radius is kept shifted left by 8, so >> 8 gives whole units.
        EXPECT_GT(m->radius >> 8, 256) << "the models are metres across";
        const std::string stem =
            std::string(row.graphic).substr(0, std::string(row.graphic).find('.'));
        const char* suffixes[] = {"-H", "-M", "-L", "-T"};
        // Levels are named by the stem plus -H, -M, -L, -T in that order. Every slot past
        // levelCount, up to kMaxModelLevels, must stay null.
        for (int l = 0; l < kMaxModelLevels; ++l) {
            if (l < row.levels) {
                ASSERT_NE(m->levels[l], nullptr) << row.graphic << " level " << l;
                EXPECT_EQ(m->levels[l]->name, stem + suffixes[l]);
                EXPECT_FALSE(m->levels[l]->faces.empty());
            } else {
                EXPECT_EQ(m->levels[l], nullptr) << row.graphic << " level " << l;
            }
        }
    }
    // An upper-case name reaches the same cached box model.
    const ModelRecord* box = model_Get(*mctx, "BOX.3DI");
    const ModelMaterial& crate = box->levels[0]->materials[0];
    EXPECT_EQ(crate.texture, box->firstTexture);
    EXPECT_EQ(crate.textureValue, 7u);
    EXPECT_TRUE(crate.flags & kMaterialPassedOn);
    // A 64-wide texture gives widthPow 6 (2^6 = 64) and widthMask 63 (64 - 1).
    EXPECT_EQ(crate.widthPow, 6);
    EXPECT_EQ(crate.widthMask, 63);
    const ModelMaterial& camo = model_Get(*mctx, "wedge")->levels[0]->materials[0];
    EXPECT_EQ(camo.textureValue, 9u);
    EXPECT_FALSE(camo.flags & kMaterialTextureMissing);

    // Both outside textures were found; the game's own bark texture is not looked for.
    std::string text = log();
    // The box and the wedge each name one outside texture, giving exactly two load lines and no
    // failures.
    EXPECT_EQ(count(text, "Loading External Texture"), 2u) << text;
    EXPECT_EQ(count(text, "Could not"), 0u) << text;
    EXPECT_EQ(count(text, "Error!"), 0u) << text;
}

// Files written by another writer (fuzz/corpus/make_qarnedit_seeds.py, from the layout in
// Model.h with Python's struct), so a reader and writer that agree on a wrong offset are caught.
TEST_F(ModelTest, ReadsModelsOfAnotherWriter) {
    // The corpus files live in the source tree, so this test needs QARN_SOURCE_DIR set in its
    // environment.
    const char* source = std::getenv("QARN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    for (const char* name : {"square.3di", "two_levels.3di", "truncated.3di"})
        std::filesystem::copy_file(
            std::filesystem::path(source) / "fuzz/corpus/qarnedit_model" / name, dir / name);
    const ModelRecord* square = model_Get(*mctx, "square");
    ASSERT_NE(square, nullptr) << log();
    EXPECT_EQ(square->storedName, "square");
    EXPECT_EQ(square->levelCount, 1);
    // The corpus square's radius is stored as 725 shifted left by 8.
    EXPECT_EQ(square->radius, 725 << 8);
    const ModelMesh& s = *square->levels[0];
    ASSERT_EQ(s.vertices.size(), 4u);
    EXPECT_EQ(s.vertices[2].x, 512);
    EXPECT_EQ(s.vertices[2].y, 512);
    ASSERT_EQ(s.faces.size(), 2u);
    EXPECT_EQ(s.faces[0].flags, 1u << 3);
    // The second face of the square uses vertices 0, 2 and 3, splitting the quad along its
    // diagonal.
    EXPECT_EQ(s.faces[1].vertex, (std::array<uint16_t, 3>{0, 2, 3}));
    EXPECT_EQ(s.materials[0].texture, square->firstTexture);
    EXPECT_EQ(s.materials[0].heightPow, 6);
    EXPECT_EQ(square->largestMaterialProduct, 80);

    const ModelRecord* two = model_Get(*mctx, "two_levels");
    ASSERT_NE(two, nullptr) << log();
    ASSERT_NE(two->levels[1], nullptr);
    EXPECT_EQ(two->levels[1]->name, "two_levels-M");
    const ModelMesh& t = *two->levels[0];
    ASSERT_EQ(t.objects.size(), 2u);
    EXPECT_EQ(t.objects[1].parent, 0);
    // The second object's vertices follow the first object's four, so they start at index 4.
    EXPECT_EQ(t.objects[1].firstVertex, 4u);
    EXPECT_EQ(t.vertices[5].x, 20 - 10) << "relative to the object's position";
    // The position relative to the parent, as it is kept after loading.
    EXPECT_EQ(t.objects[1].relative, (std::array<int32_t, 3>{2560, 0, 256}));
    EXPECT_EQ(t.objects[1].flags & kObjectSpecial, kObjectSpecial);
    EXPECT_EQ(t.materials[1].texture, two->firstTexture) << "found by its second id";
    // The largest material product for the whole model, taken across its levels.
    EXPECT_EQ(two->largestMaterialProduct, 62);

    // A file cut short is refused as a whole, so no record is returned.
    EXPECT_EQ(model_Get(*mctx, "truncated"), nullptr);
    EXPECT_EQ(count(log(), "Loading External Texture"), 0u) << "both textures are the game's own";
}

TEST_F(ModelTest, AModelIsReadOnceAndAFailureIsRemembered) {
    writeModel("triangle.3di", triangle());
    bool loaded = false;
    // "Triangle.x" finds triangle.3di: the extension is replaced and case is ignored.
    ModelRecord* first = model_Get(*mctx, "Triangle.x", &loaded);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(loaded);
    // A second request under another case returns the cached pointer without reading the file
    // again.
    EXPECT_EQ(model_Get(*mctx, "TRIANGLE.X", &loaded), first);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(model_Get(*mctx, "triangle.3di", &loaded), first) << "the same file";
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(model_Known(*mctx, "triangle.x"));
    // The cache goes by the file asked for, not by the name inside the file.
    writeModel("other.3di", triangle());
    // other.3di holds the same internal name "triangle", but it is a different file, so it gets
    // its own record.
    EXPECT_NE(model_Get(*mctx, "other"), first);

    EXPECT_FALSE(model_Known(*mctx, "missing"));
    // A failed load still reports loaded as true, because the read was attempted.
    EXPECT_EQ(model_Get(*mctx, "missing", &loaded), nullptr);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(model_Known(*mctx, "MISSING"));
    EXPECT_EQ(model_Get(*mctx, "Missing", &loaded), nullptr);
    EXPECT_FALSE(loaded) << "a model that failed is not read again";
    // A single log line shows that the failure was cached rather than retried.
    EXPECT_EQ(count(log(), "Could not load model missing.3di"), 1u) << log();
}

// Files that are not whole models: each is refused with a reason in the log, never read past
// its end. Rows are built by our writer and then broken where the row says.
TEST_F(ModelTest, BrokenFilesAreRefused) {
    struct Row {
        const char* name;
        std::function<void(Model3di&)> edit;
        std::function<void(std::vector<uint8_t>&)> patch;
        const char* reason;
    };
    // Writes v little-endian at byte offset at, overwriting a field that encode3di produced.
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // With no textures and no 20-byte records the first mesh header starts at byte 164.
    const size_t mesh = 164;
    // Each row either edits the model before encoding or patches the encoded bytes, and names a
    // phrase its log must contain. The patch offsets follow the layout encode3di writes for
    // triangle(); mesh + 232 and later offsets reach past the first mesh header into its vertex
    // and object data.
    const std::vector<Row> rows = {
        {"version 9", [](Model3di& m) { m.version = 9; }, nullptr, "version"},
        {"bad magic", nullptr, [](auto& b) { b[1] = 'X'; }, "not a 3DI"},
        {"short header", nullptr, [](auto& b) { b.resize(100); }, "shorter than its header"},
        {"no levels", [](Model3di& m) { m.levels.clear(); }, nullptr, "no whole level"},
        {"records past the end", nullptr, [&](auto& b) { put32(b, 68, 0x10000000); },
         "record count"},
        {"textures past the end", nullptr, [&](auto& b) { put32(b, 160, 0xFFFFFFFF); },
         "texture count"},
        {"block past the end", nullptr, [&](auto& b) { put32(b, mesh + 20, 0x7FFFFFFF); },
         "no whole level"},
        {"vertex count overflows", nullptr, [&](auto& b) { put32(b, mesh + 32, 0xFFFFFFFF); },
         "overrun its data block"},
        {"object holds too many vertices", nullptr,
         [&](auto& b) { put32(b, mesh + 232 + 3 * 8 + 80 + 4, 4); }, "more vertices"},
        {"face vertex outside its object",
         [](Model3di& m) { m.levels[0].objects[0].faces[0].vertex[1] = 3; }, nullptr,
         "outside its object"},
        {"face material missing", [](Model3di& m) { m.levels[0].objects[0].faces[0].material = 1; },
         nullptr, "material"},
        {"negative material", [](Model3di& m) { m.levels[0].objects[0].faces[0].material = -1; },
         nullptr, "material"},
        {"parent past the objects", [](Model3di& m) { m.levels[0].objects[0].parent = 1; }, nullptr,
         "parent"},
        {"vertex object outside, relative positions", [](Model3di& m) { m.levels[0].flags = 1; },
         [&](auto& b) { b[mesh + 232 + 6] = 5; }, "vertex names an object"},
    };
    // Each row uses a new context, because the cache remembers that "broken" failed and would
    // otherwise answer every later row without reading the file.
    for (const Row& row : rows) {
        Model3di m = triangle();
        if (row.edit) row.edit(m);
        std::vector<uint8_t> bytes = tools::encode3di(m);
        if (row.patch) row.patch(bytes);
        auto context = std::make_unique<MissionContext>(*ctx);
        // Each row's context writes to the same broken.txt, and that text is read back below to
        // find the row's reason.
        context->models.log.file = dir / "broken.txt";
        writeFile("broken.3di", std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(model_Get(*context, "broken"), nullptr) << row.name;
        // A refused file must leave no mesh behind in the context's tables.
        EXPECT_TRUE(context->models.meshes.empty()) << row.name;
        std::ifstream in(context->models.log.file);
        std::string text(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(text.find(row.reason), std::string::npos) << row.name << ": " << text;
    }

    // Every cut of a good file is refused or loads whole, and nothing is read past its end.
    Model3di good = tools::demoModels()[1];
    std::vector<uint8_t> whole = tools::encode3di(good);
    // Cuts are taken every 13 bytes from an empty file upward, and the whole file itself is never
    // written. Any cut that does load must still have its first level.
    for (size_t cut = 0; cut < whole.size(); cut += 13) {
        // A fresh context per cut, so an earlier failure of "cut" is not served from the cache.
        MissionContext context(*ctx);
        context.models.log.file = dir / "cuts.txt";
        writeFile("cut.3di", std::string(whole.begin(), whole.begin() + long(cut)));
        if (ModelRecord* m = model_Get(context, "cut")) {
            EXPECT_NE(m->levels[0], nullptr) << cut;
        }
    }
}

TEST_F(ModelTest, ABrokenLowerLevelLeavesTheModelItsOthers) {
    Model3di m = triangle();
    // Two copies of the level make three levels. Level 1 is then given a vertex index of 9 in an
    // object of three vertices.
    m.levels.push_back(m.levels[0]);
    m.levels.push_back(m.levels[0]);
    m.levels[1].objects[0].faces[0].vertex[0] = 9;
    writeModel("three.3di", m);
    ModelRecord* model = model_Get(*mctx, "three");
    ASSERT_NE(model, nullptr);
    EXPECT_NE(model->levels[0], nullptr);
    EXPECT_EQ(model->levels[1], nullptr);
    // Refusing level 1 does not stop the loader: level 2 keeps its own name, three-L.
    ASSERT_NE(model->levels[2], nullptr) << "the level after a refused one is still found";
    EXPECT_EQ(model->levels[2]->name, "three-L");
}

TEST_F(ModelTest, MeshFixUps) {
    Model3di m = triangle();
    Model3di::Mesh& mesh = m.levels[0];
    // With flags 1, the child's stored position is turned into an offset from its parent.
    mesh.flags = 1;  // positions relative to the parent
    Model3di::Object child = mesh.objects[0];
    child.parent = 0;
    child.position = {1024, -512, 256};
    child.faces[0].material = 1;
    mesh.objects[0].position = {256, 256, 0};
    mesh.objects.push_back(child);
    // Material 1 asks for texture id 4, but the only texture has id 3, so that material must be
    // marked missing.
    mesh.materials = {{kMaterialScaleValue, 100, 1, 1, {}},
                      {kMaterialSpecial | kMaterialSlotTexture, 10, 5, 3, {4, 0}}};
    m.textures = {{"skin", "", 3, 0, 64, 64, 1}};  // id 3: the material's id 4 is missing
    writeModel("fix.3di", m);
    ModelRecord* model = model_Get(*mctx, "fix");
    ASSERT_NE(model, nullptr) << log();
    const ModelMesh& got = *model->levels[0];
    ASSERT_EQ(got.objects.size(), 2u);
    EXPECT_EQ(got.objects[1].firstVertex, 3u);
    EXPECT_EQ(got.objects[1].firstFace, 1u);
    // Object 0's vertex 1 has x 256. Its position x is 256, and 256 >> 8 = 1, so the loaded x is
    // 255.
    EXPECT_EQ(got.vertices[1].x, 256 - 1) << "minus the object's position >> 8";
    // Vertex 4 is the child's second vertex, (256, 0). The child position is (1024, -512); 1024 >>
    // 8 = 4 and -512 >> 8 = -2, which gives x 252 and y 2.
    EXPECT_EQ(got.vertices[4].x, 256 - 4);
    EXPECT_EQ(got.vertices[4].y, 0 + 2);
    // The child's relative position is its position minus its parent's: 1024 - 256 = 768, -512 -
    // 256 = -768 and 256 - 0 = 256.
    EXPECT_EQ(got.objects[1].relative, (std::array<int32_t, 3>{768, -768, 256}));
    EXPECT_EQ(got.objects[0].relative, (std::array<int32_t, 3>{256, 256, 0}));
    EXPECT_EQ(got.materials[0].value, 62);
    EXPECT_TRUE(got.materials[1].flags & kMaterialTextureMissing);
    EXPECT_EQ(got.objects[0].flags & kObjectSpecial, 0u);
    // Only the child, whose face uses the kMaterialSpecial material, gets kObjectSpecial.
    EXPECT_EQ(got.objects[1].flags & kObjectSpecial, kObjectSpecial);
    EXPECT_EQ(model->largestMaterialProduct, 62);
    EXPECT_EQ(count(log(), "Could not load External Texture skin"), 1u) << log();

    // model_SizePower gives the largest p with 2^p not above the side, and 0 for sides below 2.
    // For example, 63 gives 5 and 64 gives 6.
    for (auto [side, power] :
         {std::pair{-5, 0}, {0, 0}, {1, 0}, {2, 1}, {63, 5}, {64, 6}, {32767, 14}})
        EXPECT_EQ(model_SizePower(side), power) << side;
}

TEST_F(ModelTest, OutsideTexturesAreFoundByName) {
    std::vector<uint8_t> palette(768, 0);
    // Palette entry 5 is set to 0x12 0x34 0x56, so a PCX made entirely of index 5 decodes to
    // 0x123456.
    palette[3 * 5] = 0x12, palette[3 * 5 + 1] = 0x34, palette[3 * 5 + 2] = 0x56;
    std::vector<uint8_t> fives(16 * 16, 5);
    auto pcx = pcx_Encode(fives, palette, 16, 16);
    std::vector<uint32_t> grey(16 * 16, 0xFF808080);
    auto tga = tools::tgaEncode32(grey, 16, 16);
    // File names are written in mixed case to show that the lookup ignores case.
    writeFile("BOTH.pcx", std::string(pcx.begin(), pcx.end()));
    writeFile("both.TGA", std::string(tga.begin(), tga.end()));
    writeFile("onlypcx.pcx", std::string(pcx.begin(), pcx.end()));
    writeFile("small.tga", std::string(tga.begin(), tga.end()));
    struct Row {
        const char* name;
        const char* second;
        int16_t width, height;
        uint32_t firstPixel;
        const char* finalName;
    };
    // Each row gives the texture's name, its second (alpha) name, its size, the expected first
    // pixel, and its name after loading. A first pixel of 0 means that no picture may be made.
    const Row rows[] = {
        {"both.pcx", "", 16, 16, 0x123456, "both.pcx"},  // the named kind first
        {"both.tga", "", 16, 16, 0xFF808080, "both.tga"},
        {"both", "", 16, 16, 0xFF808080, "both"},              // no kind: TGA first
        {"onlypcx.tga", "", 16, 16, 0x123456, "onlypcx.tga"},  // then the other kind
        {"", "onlypcx.pcx", 16, 16, 0x05FFFFFF, ""},           // the second name is alpha
        {"", "", 64, 64, 0x80808080, "blank:64x64"},           // nothing: a checkerboard
        {"nowhere", "", 0, 0, 0, "nowhere"},                   // no size: no checkerboard
        {"", "", 32767, 32767, 0, "blank:32767x3276"},         // no gigabytes either
    };
    for (const Row& row : rows) {
        ModelTexture t;
        t.setName(row.name);
        // Bytes 16 onward hold the second name, and bytes 44 to 47 hold the width and height as
        // little-endian 16-bit values.
        std::copy_n(row.second, std::strlen(row.second), t.bytes.begin() + 16);
        t.bytes[44] = uint8_t(row.width), t.bytes[45] = uint8_t(row.width >> 8);
        t.bytes[46] = uint8_t(row.height), t.bytes[47] = uint8_t(row.height >> 8);
        model_LoadExternalTexture(*mctx, t);
        EXPECT_EQ(t.name(), row.finalName) << row.name;
        if (row.firstPixel == 0) {
            EXPECT_TRUE(t.picture.empty()) << row.name;
            continue;
        }
        ASSERT_FALSE(t.picture.empty()) << row.name;
        // Alpha is compared only when the texture is marked as having it. Otherwise only the low
        // 24 colour bits are compared.
        EXPECT_EQ(t.picture[0] & (t.alpha ? 0xFFFFFFFFu : 0xFFFFFFu),
                  row.firstPixel & (t.alpha ? 0xFFFFFFFFu : 0xFFFFFFu))
            << row.name;
    }

    // The checkerboard of a 64 x 64 texture has squares of 8.
    ModelTexture blank;
    // A 64 x 64 checkerboard has squares 8 pixels on a side: pixels 0 to 7 are grey, pixel 8 turns
    // white, row 8 starts white, and (8, 8) is grey again.
    blank.bytes[44] = 64, blank.bytes[46] = 64;
    model_LoadExternalTexture(*mctx, blank);
    ASSERT_EQ(blank.picture.size(), 64u * 64u);
    EXPECT_EQ(blank.picture[0], 0x80808080u);
    EXPECT_EQ(blank.picture[7], 0x80808080u);
    EXPECT_EQ(blank.picture[8], 0xFFFFFFFFu);
    EXPECT_EQ(blank.picture[8 * 64], 0xFFFFFFFFu);
    EXPECT_EQ(blank.picture[8 * 64 + 8], 0x80808080u);

    // A picture of another size is kept, and said so.
    ModelTexture mismatch;
    // The texture asks for 32 x 32, but small.tga is 16 x 16. The file's picture is kept, and the
    // mismatch is written to the log.
    mismatch.setName("small.tga");
    mismatch.bytes[44] = 32, mismatch.bytes[46] = 32;
    model_LoadExternalTexture(*mctx, mismatch);
    EXPECT_EQ(mismatch.picture.size(), 16u * 16u);
    std::string text = log();
    EXPECT_NE(text.find("Error!  Mismatch in bitmap dimensions!\n"
                        "Error!  Texture:small.tga         Width: 32  Height: 32\n"
                        "Error!  File:   SMALL.TGA         Width: 16  Height: 16\n"),
              std::string::npos)
        << text;
}

TEST_F(ModelTest, TheLogStartsAnewOncePerRun) {
    std::filesystem::create_directories(dir / "state");
    // Stale text from an earlier run, which the first write of this run must replace.
    std::ofstream(mctx->models.log.file) << "old run\n";
    model_Log(*mctx, "one\n");
    model_Log(*mctx, "two\n");
    const std::string dashes(64, '-');
    // The header is 64 dashes, a title carrying the fixed clock's time, and 64 more dashes. Later
    // writes in the same run are appended.
    EXPECT_EQ(log(), dashes + "\nMODELBIN.TXT - LOG FILE - 12/15/2026, 9:05:07\n" + dashes +
                         "\none\ntwo\n");
    // A new context counts as a new run, so its first write truncates the file again.
    MissionContext next(*ctx);  // another run
    next.models.log.file = mctx->models.log.file;
    next.models.log.localTime = mctx->models.log.localTime;
    model_Log(next, "three\n");
    EXPECT_EQ(count(log(), "three"), 1u);
    EXPECT_EQ(count(log(), "one"), 0u);

    // Without a file named, the log goes to the user's state folder.
    const char* old = std::getenv("XDG_STATE_HOME");
    std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_STATE_HOME", (dir / "xdg").c_str(), 1);
    MissionContext plain(*ctx);
    model_Log(plain, "x\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "xdg" / "qarnedit" / "modelbin.txt"));
    if (old != nullptr) {
        ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
}

TEST_F(ModelTest, PageModelsLoadForEveryDefinitionThatDrawsOne) {
    tools::writeDemoModels(dir);
    writeFile("items.def",
              "begin Truck\r\nid 100001\r\ntype vehicle\r\ngraphic box.3di\r\nend\r\n"
              "begin Tank\r\nid 100030\r\ntype vehicle\r\ngraphic wedge.3di\r\nend\r\n"
              "begin Man\r\nid 100100\r\ntype person\r\ngraphic box.3di\r\nend\r\n"
              "begin Ghost\r\nid 100200\r\ntype decoration\r\ngraphic ghost.3di\r\nend\r\n"
              "begin Rock\r\nid 100210\r\ntype decoration\r\ngraphic BOX.3DI\r\nend\r\n"
              "begin Flag\r\nid 100050\r\ntype marker\r\nend\r\n");
    // The ids that mission_AddItem and itemdef_FindById use below resolve to these definitions.
    ASSERT_EQ(itemdef_LoadAll(*mctx, nullptr), 1);
    auto page = mission_NewPage(false);
    mission_Clear(*mctx, *page);
    for (int32_t id : {1, 30, 30, 100, 200, 210, 50}) mission_AddItem(*mctx, *page, id, 0, 0, 0);
    std::vector<std::string> shown;
    auto status = [&](std::string_view graphic) { shown.emplace_back(graphic); };
    // Two models load (box and wedge). The status callback runs for each distinct graphic tried,
    // ghost.3di included even though it fails; it does not run for the repeated Tank or for Rock's
    // upper-case BOX.3DI.
    EXPECT_EQ(model_LoadPageModels(*mctx, *page, status), 2);
    EXPECT_EQ(shown, (std::vector<std::string>{"box.3di", "wedge.3di", "ghost.3di"}));
    const ItemDefTable& defs = mctx->items;
    auto modelOf = [&](int32_t id) { return itemdef_FindById(defs, id)->model; };
    EXPECT_NE(modelOf(1), nullptr);
    EXPECT_EQ(modelOf(210), modelOf(1)) << "one model for one graphic, whatever its case";
    // Man has a graphic, but people get no model. Flag has no graphic at all.
    EXPECT_EQ(modelOf(100), nullptr) << "people are drawn as arrows";
    EXPECT_EQ(modelOf(200), nullptr);
    shown.clear();
    // Every graphic is now cached, whether it loaded or failed, so nothing is counted or reported.
    EXPECT_EQ(model_LoadPageModels(*mctx, *page, status), 0);
    EXPECT_TRUE(shown.empty()) << "nothing is read again, not even the model that failed";

    // Start-up again: the definitions keep no model of the tables that were emptied.
    ASSERT_EQ(itemdef_LoadAll(*mctx, nullptr), 1);
    EXPECT_EQ(modelOf(1), nullptr);
    EXPECT_TRUE(mctx->models.models.empty());
}

}  // namespace
