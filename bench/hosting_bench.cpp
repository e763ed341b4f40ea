// The auto host's hot paths. Targets: one engine tick with the game attached (two memory reads
// and the countdown) under 1 ms; loading and saving a 10,000-map list file under 100 ms each.
// The list file is also read by QSettings, the INI reader a Qt program would otherwise use: the
// two readers take turns (bench/Turns.h: A B, B A...), each round's list checked, and the ratio
// is of their median times.

#include <benchmark/benchmark.h>

#include <QSettings>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "bench/Turns.h"
#include "platform/Paths.h"
#include "platform/X11GameProcess.h"
#include "platform/fakes/FakeGameProcess.h"
#include "questral/hosting/AutoHostEngine.h"
#include "questral/hosting/MapListFile.h"
#include "tools/XvfbServer.h"

using namespace questral::hosting;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> bigList() {
    std::vector<std::string> v;
    for (int i = 0; i < 10000; ++i)
        v.push_back("/home/player/Games/Kestrava/maps/Map number " + std::to_string(i) + ".bms");
    return v;
}

struct ListFile {
    platform::RunTempFolder tmp{"bench-lst"};
    fs::path file = tmp.path() / "big.lst";
    ListFile() { saveMapList(file, bigList()); }
};

std::map<std::string, double> gMedians;  // seconds, by reader

void BM_LoadList10000_OursAndQSettings(benchmark::State& state) {
    ListFile f;
    const std::vector<std::string> expected = bigList();
    std::vector<turns::Side> sides{
        {"ours",
         turns::timed([&] {
             const auto list = loadMapList(f.file);
             return list && list->entries == expected;
         }),
         {}},
        // QSettings keeps what it parsed of a file that has not changed since: the file is
        // touched first (untimed), so that each round reads it, as ours does.
        {"QSettings",
         [&, read = turns::timed([&] {
                 QSettings s(QString::fromStdString(f.file.string()), QSettings::IniFormat);
                 const int total = s.value("LIST/TOTAL").toInt();
                 std::vector<std::string> out;
                 for (int i = 0; i < total; ++i)
                     out.push_back(
                         s.value("LIST/MAP" + QString::number(i)).toString().toStdString());
                 return out == expected;
             })] {
             fs::last_write_time(f.file, fs::last_write_time(f.file) + std::chrono::seconds(1));
             return read();
         },
         {}}};
    turns::take(state, sides);
    for (const auto& side : sides) gMedians[side.name] = turns::medianSeconds(side);
}
BENCHMARK(BM_LoadList10000_OursAndQSettings)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

void BM_SaveList10000(benchmark::State& state) {
    ListFile f;
    const auto entries = bigList();
    for (auto _ : state)
        if (!saveMapList(f.file, entries)) return state.SkipWithError("the save failed");
    const auto saved = loadMapList(f.file);
    if (!saved || saved->entries != entries) state.SkipWithError("the saved list differs");
}
BENCHMARK(BM_SaveList10000)->Unit(benchmark::kMillisecond);

// The engine over a game it reads through the given process; game-timer mode, so each tick
// reads the timer and the state byte.
void tickLoop(benchmark::State& state, std::shared_ptr<platform::GameProcess> game) {
    AutoHostState s;
    s.KvVersion = 2;
    PlayList list;
    list.add("/maps/a.bms");
    platform::SteadyClock clock;
    platform::SeededRandom random(1);
    GameInput input(clock);
    AutoHostEngine engine(s, list, game, input, random, clock,
                          AutoHostPorts{[](const std::string&, const std::string&,
                                           AutoHostPorts::Done done) { done({}); },
                                        {},
                                        [](const std::string&) {},
                                        {},
                                        {}},
                          "/tmp");
    engine.controls().useGameTimer = true;
    if (engine.StartList() != AutoHostEngine::StartResult::Started || !game->attached()) {
        state.SkipWithError("the game is not attached");
        return;
    }
    for (auto _ : state) engine.tick();
}

void BM_TickFakeGame(benchmark::State& state) {
    auto game = std::make_shared<platform::FakeGameProcess>();
    game->title = kGameVersions[2].title;
    game->memory[kGameVersions[2].state] = 1;
    game->setLong(kGameVersions[2].timer, 62500);
    tickLoop(state, game);
}
BENCHMARK(BM_TickFakeGame)->Unit(benchmark::kMicrosecond);

void BM_TickSimulatedGame(benchmark::State& state) {
    tools::XvfbServer x;
    if (!x.ok()) return state.SkipWithError("Xvfb did not start");
    const fs::path self = fs::read_symlink("/proc/self/exe");
    platform::RunTempFolder tmp("bench-game");
    const fs::path link = tmp.path() / "QARNDEM.EXE";
    fs::create_symlink(self.parent_path().parent_path() / "tools" / "qarn_simgame", link);
    tools::ChildProcess game(link.string(),
                             {"--build", "2", "--game-folder", tmp.path().string(), "--log",
                              (tmp.path() / "log").string()},
                             x.display());
    game.send("timer 600");
    auto process = std::make_shared<platform::X11GameProcess>(
        std::vector<std::string>{"QARNDEM.EXE"}, x.display());
    for (int i = 0; i < 500 && !process->attachByTitle(kGameVersions[2].title); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tickLoop(state, process);
}
BENCHMARK(BM_TickSimulatedGame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (gMedians["ours"] > 0)
        std::printf(
            "\nLoading the 10,000-map list, QSettings / ours (median times, in turns; "
            "above 1 ours is faster): %.2fx\n",
            gMedians["QSettings"] / gMedians["ours"]);
    benchmark::Shutdown();
    return 0;
}
