// The map view at 1920 x 1080: terrain passes and a full redraw of a page of 5,000 items,
// beside the time of clearing the same framebuffer, which no redraw can beat. The items are
// drawn as symbols, then with the demo world's models as the editor loads them (as it shows a
// whole mission, and close up with every model at its finest level).
// Targets: terrain under 8 ms (mode 0), under 15 ms with the detail blend; a full redraw under
// 16 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/mission/Mission.h"
#include "qarnedit/mission/MissionContext.h"
#include "qarnedit/mission/Model.h"
#include "qarnedit/view/Renderer.h"
#include "tools/DemoWorld.h"

namespace {

using namespace qarnedit;

struct World {
    World() : pixels(size_t(1920) * 1080), page(mission_NewPage(true)) {
        RenderDescription d{1920, 1080, 1920 * 4, pixels.data(), nullptr, 32};
        render_SetTarget(r, d);
        r.state = &state;
        std::mt19937 random(7);
        TerrainLayers& t = *page->terrainLayers;
        for (size_t i = 0; i < TerrainLayers::kCells; ++i) {
            t.color[i] = random() & 0xFFFFFF;
            t.relief[i] = random() & 0xFFFF;
            t.edge[i] = (random() & 1) ? 0x404040 : 0;
            t.charMap[i] = uint8_t(random());
            t.shadedDetail[i] = random() & 0x7FFFFFFF;
        }
        t.detailFlag = 1;
        page->terrainWaterHeight = 0x30;
        page->itemCount = kMaxItems;
        for (int i = 0; i < kMaxItems; ++i) {
            MissionItem& it = page->items[i];
            it.type = 1 + int(random() % 8);
            it.type_id = it.type == 4 ? kRadiusMarkerId : 7;
            it.x = int32_t(random() % 200000) - 100000;
            it.y = int32_t(random() % 120000) - 60000;
            it.facing = int32_t(random() % 360);
            it.fov = 90;
            it.wpdistance = 3;
            it.defIndex = -1;
        }
        state.zoom = 0.01f;
    }
    std::vector<uint32_t> pixels;
    std::unique_ptr<MissionPage> page;
    ViewState state;
    Renderer r;
};

World& world() {
    static World w;
    return w;
}

// The demo world's definitions and models, loaded through the editor's own loaders.
struct Models {
    Models() : engine(folder), mission(engine) {
        std::filesystem::create_directories(folder);
        tools::writeDemoModels(folder);
        std::string defs = tools::demoItemsDef();
        FILE* f = std::fopen((folder / "items.def").c_str(), "wb");
        std::fwrite(defs.data(), 1, defs.size(), f);
        std::fclose(f);
        mem_Init(engine);
        file_Init(engine);
        mission.models.log.file = folder / "modelbin.txt";
        itemdef_LoadAll(mission, nullptr);
        for (int i = 0; i < mission.items.count; ++i) {
            ItemDef& d = mission.items.defs[i];
            if (d.graphic[0] != 0 && d.type != kItemPerson) d.model = model_Get(mission, d.graphic);
            if (d.model != nullptr) withModel.push_back(i);
            if (d.type == kItemPerson || d.type == kItemMarker) symbol.push_back(i);
        }
    }
    ~Models() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("qarn_renderer_bench_" + std::to_string(::getpid()));
    EngineContext engine;
    MissionContext mission;
    std::vector<int> withModel, symbol;
};

// The page of `world()` with its items given definitions: three in four with a model, the rest
// people and markers; `spread` is the half size of the square they stand in.
void useModels(World& w, Models& m, int32_t spread) {
    std::mt19937 random(11);
    for (int i = 0; i < kMaxItems; ++i) {
        MissionItem& it = w.page->items[i];
        bool model = random() % 4 != 0;
        const std::vector<int>& pool = model ? m.withModel : m.symbol;
        it.defIndex = pool[random() % pool.size()];
        const ItemDef& d = m.mission.items.defs[it.defIndex];
        it.type = d.type;
        it.type_id = d.id;
        it.team = int32_t(random() % 3);
        it.x = int32_t(random() % uint32_t(2 * spread)) - spread;
        it.y = int32_t(random() % uint32_t(2 * spread)) - spread;
    }
    w.r.mission = &m.mission;
}

Models& models() {
    static Models m;
    return m;
}

void BM_ClearBaseline(benchmark::State& s) {
    World& w = world();
    for (auto _ : s) {
        std::fill(w.pixels.begin(), w.pixels.end(), 0u);
        benchmark::DoNotOptimize(w.pixels.data());
    }
}

void terrain(benchmark::State& s, float zoom, uint32_t flags) {
    World& w = world();
    w.state.zoom = zoom;
    w.state.showFlags = flags;
    view_SetTransform(w.r);
    for (auto _ : s) {
        view_DrawTerrain(w.r, *w.page);
        benchmark::DoNotOptimize(w.pixels.data());
    }
}
void BM_TerrainColour(benchmark::State& s) { terrain(s, 0.001f, 0x1F03FE); }
void BM_TerrainColourWithDetail(benchmark::State& s) {
    terrain(s, 0.02f, 0x1F03FE | kShowDetailTextures);
}

void BM_FullRedraw5000Items(benchmark::State& s) {
    World& w = world();
    w.state.zoom = 0.01f;
    w.state.showFlags = 0x1F03FE | kShowDetailTextures;
    for (auto _ : s) {
        view_DrawPage(w.r, *w.page);
        benchmark::DoNotOptimize(w.pixels.data());
    }
}

void redrawWithModels(benchmark::State& s, float zoom, int32_t spread) {
    World& w = world();
    useModels(w, models(), spread);
    w.state.zoom = zoom;
    w.state.showFlags = 0x1F03FE | kShowDetailTextures;
    for (auto _ : s) {
        view_DrawPage(w.r, *w.page);
        benchmark::DoNotOptimize(w.pixels.data());
    }
    s.counters["outline_level"] =
        view_ChooseOutline(*models().mission.items.defs[models().withModel[0]].model, zoom * 768);
}
// The whole page in view: the models small, at their coarsest levels.
void BM_FullRedraw5000ItemsModels(benchmark::State& s) { redrawWithModels(s, 0.01f, 90000); }
// Close up: every item on screen at its finest level (a screen radius above 150 pixels).
void BM_FullRedraw5000ItemsModelsFinest(benchmark::State& s) { redrawWithModels(s, 0.25f, 2000); }

BENCHMARK(BM_ClearBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainColourWithDetail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraw5000Items)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraw5000ItemsModels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraw5000ItemsModelsFinest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
