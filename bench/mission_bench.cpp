// A full page (5,000 items of every type in random order, 256 events of ten trigger and ten
// action rows): saving and loading its metafile, and exporting it as a binary mission.
// Targets: save + load under 50 ms, export under 20 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/mission/Export.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/mission/Mission.h"
#include "tools/DemoWorld.h"

namespace fs = std::filesystem;
using namespace qarnedit;

namespace {

// Builds one shared test page: writes the demo item definitions to a per-process temp folder,
// loads them, then fills the page with kMaxItems random items and kMaxEvents events with every
// trigger and action row set. The fixed seed 7 makes the page the same on every run.
struct World {
    World() : engine(folder()), ctx(engine) {
        fs::create_directories(folder());
        std::string defs = tools::demoItemsDef();
        FILE* f = std::fopen((folder() / "items.def").c_str(), "wb");
        std::fwrite(defs.data(), 1, defs.size(), f);
        std::fclose(f);
        mem_Init(engine);
        file_Init(engine);
        itemdef_Load(engine, ctx.items, "items.def", kItemDefsKey);
        page = mission_NewPage(false);
        mission_Clear(ctx, *page);
        std::mt19937 random(7);
        const int32_t ids[] = {1, 30, 100, 101, 200, 201, 300, 400, 6005, 6006, 6013};
        for (int i = 0; i < kMaxItems; ++i) {
            // Positions fall in 0 to 262,143 (1024 << 8 minus one); the returned index k is where
            // the new item's remaining fields are written.
            int k = mission_AddItem(ctx, *page, ids[random() % std::size(ids)],
                                    int32_t(random() % (1024 << 8)),
                                    int32_t(random() % (1024 << 8)), 0);
            MissionItem& it = page->items[k];
            it.wpnumber = int32_t(random() % 8);
            it.waypoint_id = int32_t(random() % 128);
            it.group_id = int32_t(random() % 64);
            // Gives facings from -360 to 359.
            it.facing = int32_t(random() % 720) - 360;
        }
        page->eventCount = kMaxEvents;
        // Fills each entry of the events array, matching the eventCount set just above.
        for (MissionEvent& e : page->events) {
            std::snprintf(e.name, sizeof e.name, "Event %u", unsigned(random() % 1000));
            e.triggerCount = e.actionCount = kMaxEventRows;
            for (int r = 0; r < kMaxEventRows; ++r) {
                for (int v = 0; v < 8; ++v) {
                    e.triggers[r].v[v] = int32_t(random() % 100);
                    e.actions[r].v[v] = int32_t(random() % 100);
                }
            }
        }
    }
    // The folder, including the .mis files the benchmarks save there, is removed when the static
    // World is destroyed at exit.
    ~World() { fs::remove_all(folder()); }
    static fs::path folder() {
        // The process id keeps concurrent runs from sharing or deleting each other's folder.
        return fs::temp_directory_path() / ("qarn_mission_bench_" + std::to_string(::getpid()));
    }

    EngineContext engine;
    MissionContext ctx;
    std::unique_ptr<MissionPage> page;
};

// Function-local static: the page is built once, on the first benchmark's call before its timed
// loop, so setup is never timed and every benchmark sees the same page.
World& world() {
    static World w;
    return w;
}

void MetafileSaveAndLoad(benchmark::State& state) {
    World& w = world();
    // Loading into a second page leaves the source page untouched between save and load.
    auto loaded = mission_NewPage(false);
    const fs::path file = World::folder() / "full.mis";
    for (auto _ : state) {
        if (!mis_Save(w.ctx, *w.page, file)) state.SkipWithError("save failed");
        if (!mis_Load(w.ctx, *loaded, file.string())) state.SkipWithError("load failed");
    }
    // Reports the size of the file from the last iteration.
    state.counters["bytes"] = double(fs::file_size(file));
}
BENCHMARK(MetafileSaveAndLoad)->Unit(benchmark::kMillisecond);

void ExportUnsortedPage(benchmark::State& state) {
    World& w = world();
    auto scratch = mission_NewPage(false);
    size_t bytes = 0;
    for (auto _ : state) {
        // The copy back from the unsorted source is excluded from the measured time, so only
        // bms_Build is timed.
        state.PauseTiming();
        *static_cast<MissionRecord*>(scratch.get()) = *w.page;  // the items in random order again
        state.ResumeTiming();
        bytes = bms_Build(w.ctx, *scratch).size();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(ExportUnsortedPage)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void MetafileFormatOnly(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(mis_Format(w.ctx, *w.page, nullptr));
}
BENCHMARK(MetafileFormatOnly)->Unit(benchmark::kMillisecond);

void MetafileLoadOnly(benchmark::State& state) {
    World& w = world();
    auto loaded = mission_NewPage(false);
    const fs::path file = World::folder() / "load.mis";
    // Saved once outside the loop, so only mis_Load is timed.
    mis_Save(w.ctx, *w.page, file);
    for (auto _ : state) mis_Load(w.ctx, *loaded, file.string());
}
BENCHMARK(MetafileLoadOnly)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
