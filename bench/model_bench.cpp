// Loading the 3-D models of 200 graphics, as the editor does when a mission opens: each a file of
// its own with two to four levels of detail and an outside texture, beside the time of only
// reading the same 200 files through the file layer. Target: under 0.5 s for the 200.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/mission/MissionContext.h"
#include "qarnedit/mission/Model.h"
#include "tools/DemoWorld.h"

namespace fs = std::filesystem;
using namespace qarnedit;

namespace {

constexpr int kModels = 200;

struct Folder {
    Folder() {
        fs::create_directories(path);
        tools::writeDemoModels(path);
        std::vector<tools::Model3di> kinds = tools::demoModels();
        // Every third model is a finer one, as a building or vehicle of the game would be.
        tools::Model3di fine = kinds[2];
        for (auto& level : fine.levels)
            for (int copy = 0; copy < 6; ++copy) level.objects.push_back(level.objects[0]);
        kinds.push_back(fine);
        for (int i = 0; i < kModels; ++i) {
            std::vector<uint8_t> bytes = tools::encode3di(kinds[size_t(i) % kinds.size()]);
            FILE* f = std::fopen((path / name(i)).c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~Folder() { fs::remove_all(path); }
    static std::string name(int i) { return "model" + std::to_string(i) + ".3di"; }
    fs::path path = fs::temp_directory_path() / ("qarn_model_bench_" + std::to_string(::getpid()));
};

Folder& folder() {
    static Folder f;
    return f;
}

struct Run {
    Run() : engine(folder().path), mission(engine) {
        mem_Init(engine);
        file_Init(engine);
        mission.models.log.file = folder().path / "modelbin.txt";
    }
    EngineContext engine;
    MissionContext mission;
};

void BM_ReadFilesOnly(benchmark::State& s) {
    Run run;
    for (auto _ : s) {
        size_t bytes = 0;
        for (int i = 0; i < kModels; ++i)
            bytes += file_LoadFileEx(run.engine, Folder::name(i)).size();
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_Load200Models(benchmark::State& s) {
    for (auto _ : s) {
        Run run;  // empty tables: every model is read
        int loaded = 0;
        for (int i = 0; i < kModels; ++i)
            loaded += model_Get(run.mission, Folder::name(i)) != nullptr;
        if (loaded != kModels) s.SkipWithError("a model did not load");
        benchmark::DoNotOptimize(loaded);
    }
}

BENCHMARK(BM_ReadFilesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load200Models)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
