// The map updater over a shared folder of a thousand 1 MB maps that are all up to date: by size
// and date it should cost little more than looking at the files (stat on both sides); with the
// CRC test it reads every byte twice and should keep up with cksum reading the same files.
// Each pair takes turns (bench/Turns.h: A B, B A...) and the ratios are of the median times; every
// round's outcome is checked: the updater looked at every map and changed none, stat saw every
// byte's worth of both sides, cksum summed every copy. QARN_BENCH_MAPS changes the number of maps.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/Turns.h"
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

// One run of the updater over every map; whether it looked at each and asked nothing (all are
// up to date, so none is copied).
bool runUpdater(UpdateTests tests) {
    Fixture& f = fixture();
    bool asked = false;
    const UpdateView view{[](const std::string&) {},
                          [&asked](const std::string&) {
                              asked = true;
                              return false;
                          },
                          [](std::time_t t) { return std::to_string(t); }};
    MapUpdateRun run(f.pc.string(), f.rem.string(), ListMaps(f.rem), tests, true, view);
    run.Start();
    // Next is a value while the run goes well: it ends when no map is left or one failed.
    for (;;) {
        auto turn = std::make_shared<MapUpdateTurn>();
        run.Next(turn).walk();
        const auto& more = turn->more;
        if (!more) {
            std::fprintf(stderr, "the updater failed: %s\n", more.error().text.c_str());
            return false;
        }
        if (!*more) break;
    }
    return !asked && run.done() == f.names.size() && run.count() == f.names.size();
}

// Listing the shared folder and looking at both copies of every map.
bool statBothSides() {
    Fixture& f = fixture();
    long long total = 0;
    for (const auto& e : fs::directory_iterator(f.rem)) {
        struct stat a {
        }, b{};
        if (::stat(e.path().c_str(), &a) != 0 || ::stat((f.pc / e.path().filename()).c_str(), &b))
            return false;
        total += a.st_size + b.st_size;
    }
    benchmark::DoNotOptimize(total);
    return total == 2ll * (1 << 20) * (long long)f.names.size();
}

// cksum over every copy on both sides, as a user would check them by hand: one line for each.
bool cksumBothSides() {
    Fixture& f = fixture();
    static std::vector<std::string> argv = [&] {
        std::vector<std::string> v{"cksum"};
        for (const auto& n : f.names) {
            v.push_back((f.pc / n).string());
            v.push_back((f.rem / n).string());
        }
        return v;
    }();
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const fs::path out = f.root.path() / "cksum.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int status = 0;
    const bool ran = posix_spawnp(&pid, "cksum", &actions, nullptr, args.data(), environ) == 0 &&
                     ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(out);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return ran && lines == 2 * f.names.size();
}

std::map<std::string, double> gMedians;  // seconds, by side

void inTurns(benchmark::State& state, std::vector<turns::Side> sides) {
    turns::take(state, sides);
    for (const auto& side : sides) gMedians[side.name] = turns::medianSeconds(side);
}

void BM_BySizeAndDate_vs_Stat(benchmark::State& state) {
    inTurns(state, {{"by size and date",
                     turns::timed([] {
                         return runUpdater({false, true, true});
                     }),
                     {}},
                    {"stat", turns::timed(statBothSides), {}}});
}
void BM_WithCrc_vs_Cksum(benchmark::State& state) {
    inTurns(state, {{"with CRC",
                     turns::timed([] {
                         return runUpdater({true, true, true});
                     }),
                     {}},
                    {"cksum", turns::timed(cksumBothSides), {}}});
}

}  // namespace

BENCHMARK(BM_BySizeAndDate_vs_Stat)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WithCrc_vs_Cksum)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fixture();  // the files are made before any timing starts
    benchmark::RunSpecifiedBenchmarks();
    auto ratio = [](const char* a, const char* b) {
        return gMedians[b] > 0 ? gMedians[a] / gMedians[b] : 0.0;
    };
    std::printf("\n%d maps of 1 MB, all up to date; ratios of median times, in turns\n",
                mapCount());
    std::printf("by size and date / stat of both sides: %.2fx (target under 5x)\n",
                ratio("by size and date", "stat"));
    std::printf("with CRC / cksum of both sides:        %.2fx (target under 1.5x)\n",
                ratio("with CRC", "cksum"));
    benchmark::Shutdown();
    return 0;
}
