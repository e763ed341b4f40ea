// The map updater over a shared folder of a thousand 1 MB maps that are all up to date: by size
// and date it should cost little more than looking at the files (stat on both sides); with the
// CRC test it reads every byte twice and should keep up with cksum reading the same files.
// QARN_BENCH_MAPS changes the number of maps.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/Paths.h"
#include "questral/exchange/MapUpdater.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace questral::exchange;

int mapCount() {
    const char* v = std::getenv("QARN_BENCH_MAPS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 1000;
}

struct Fixture {
    platform::RunTempFolder root{"qarn-bench-updater"};
    fs::path pc = root.path() / "pc", rem = root.path() / "remote";
    std::vector<std::string> names;

    Fixture() {
        fs::create_directories(pc);
        fs::create_directories(rem);
        std::string bytes(1 << 20, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 2654435761u >> 24);
        const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        for (int i = 0; i < mapCount(); ++i) {
            const std::string name = "map" + std::to_string(i) + ".bms";
            bytes[0] = static_cast<char>(i);
            for (const auto& folder : {pc, rem}) {
                std::ofstream(folder / name, std::ios::binary) << bytes;
                ::utimensat(AT_FDCWD, (folder / name).c_str(), times, 0);
            }
            names.push_back(name);
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void runUpdater(benchmark::State& state, UpdateTests tests) {
    Fixture& f = fixture();
    const UpdateView view{[](const std::string&) {}, [](const std::string&) { return false; },
                          [](std::time_t t) { return std::to_string(t); }};
    for (auto _ : state) {
        MapUpdateRun run(f.pc.string(), f.rem.string(), ListMaps(f.rem), tests, true, view);
        run.Start();
        // Next is a value while the run goes well: it ends when no map is left or one failed.
        for (;;) {
            const auto more = run.Next();
            if (!more) {
                state.SkipWithError(more.error().text.c_str());
                break;
            }
            if (!*more) break;
        }
        if (!fs::exists(f.pc / f.names.front())) state.SkipWithError("a map went missing");
    }
}

void BM_UpdaterBySizeAndDate(benchmark::State& state) { runUpdater(state, {false, true, true}); }
void BM_UpdaterWithCrc(benchmark::State& state) { runUpdater(state, {true, true, true}); }

// Listing the shared folder and looking at both copies of every map.
void BM_StatBothSides(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        long long total = 0;
        for (const auto& e : fs::directory_iterator(f.rem)) {
            struct stat a {
            }, b{};
            ::stat(e.path().c_str(), &a);
            ::stat((f.pc / e.path().filename()).c_str(), &b);
            total += a.st_size + b.st_size;
        }
        benchmark::DoNotOptimize(total);
    }
}

// cksum over every copy on both sides, as a user would check them by hand.
void BM_CksumBothSides(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<std::string> argv{"cksum"};
    for (const auto& n : f.names) {
        argv.push_back((f.pc / n).string());
        argv.push_back((f.rem / n).string());
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int status = 0;
        if (posix_spawnp(&pid, "cksum", &actions, nullptr, args.data(), environ) != 0 ||
            ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("cksum failed");
        posix_spawn_file_actions_destroy(&actions);
    }
}

}  // namespace

BENCHMARK(BM_StatBothSides)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdaterBySizeAndDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CksumBothSides)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdaterWithCrc)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fixture();  // the files are made before any timing starts
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* a, const char* b) {
        const double x = reporter.seconds[a], y = reporter.seconds[b];
        return y > 0 ? x / y : 0.0;
    };
    std::printf("\n%d maps of 1 MB, all up to date\n", mapCount());
    std::printf("by size and date / stat of both sides: %.2fx (target under 5x)\n",
                ratio("BM_UpdaterBySizeAndDate", "BM_StatBothSides"));
    std::printf("with CRC / cksum of both sides:        %.2fx (target under 1.5x)\n",
                ratio("BM_UpdaterWithCrc", "BM_CksumBothSides"));
    benchmark::Shutdown();
    return 0;
}
