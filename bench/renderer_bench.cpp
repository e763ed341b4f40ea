// The map view at 1920 x 1080: terrain passes and a full redraw of a page of 5,000 items,
// beside the time of clearing the same framebuffer, which no redraw can beat.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "qarnedit/mission/Mission.h"
#include "qarnedit/view/Renderer.h"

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

BENCHMARK(BM_ClearBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainColourWithDetail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraw5000Items)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
