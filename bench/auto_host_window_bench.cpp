// The auto-host window with a play list of 100,000 maps. Target: one engine tick, and one report
// of the engine while an insert waits (many a second), each under 1 ms including what the window
// shows. The window is drawn offscreen unless QT_QPA_PLATFORM names another platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>

#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeGameProcess.h"
#include "platform/fakes/FakeRandom.h"
#include "questral/core/tests/PutInFakes.h"
#include "questral/hosting/GameVersions.h"
#include "questral/windows/FrmAutoHost.h"

using namespace questral;

namespace {

constexpr int kMaps = 100000;

struct HostBench {
    testworld::PutInWorld world;
    hosting::AutoHostState state;
    std::shared_ptr<platform::FakeGameProcess> game = std::make_shared<platform::FakeGameProcess>();
    WindowRegistry registry;
    LoadedForms forms;
    platform::FakeClock clock;
    platform::FakeRandom random;
    hosting::GameInput input{clock};
    AutoHostContext context{world.context,
                            registry,
                            forms,
                            state,
                            game,
                            input,
                            random,
                            clock,
                            [](long long, QWidget*) -> std::optional<long long> { return 2; },
                            {}};
    std::unique_ptr<FrmAutoHost> window;

    // A game in the middle of a round, with 100 s left on its timer.
    HostBench() {
        const auto& build = hosting::kGameVersions[2];
        game->title = build.title;
        game->memory[build.state] = 1;
        game->setLong(build.timer, 6250);
        world.settings.setGameTimer(1);
        world.settings.setKvVersion(2);
        window = std::make_unique<FrmAutoHost>(context);
        std::vector<std::string> maps;
        for (int i = 0; i < kMaps; ++i)
            maps.push_back("/home/player/maps/Map number " + std::to_string(i) + ".bms");
        window->playList().append(maps);
        window->mnu_refreshlist_Click();
        window->Check1->setChecked(true);
        window->StartList();
    }
};

int argc = 1;
char name[] = "bench";
char* argv[] = {name};

void BM_AutoHostTick100000(benchmark::State& state) {
    QApplication app(argc, argv);
    HostBench b;
    if (b.window->engine().game() != hosting::AutoHostEngine::Game::Attached)
        return state.SkipWithError("the game is not attached");
    for (auto _ : state) b.window->engine().tick();
}
BENCHMARK(BM_AutoHostTick100000)->Unit(benchmark::kMicrosecond);

// "Insert now" while the round runs: the engine types "resetgames" and reports at each pump.
// The fake clock stands still, so every pump finds the insert still waiting.
void BM_AutoHostPumpWhileInserting100000(benchmark::State& state) {
    QApplication app(argc, argv);
    HostBench b;
    b.window->Command3_Click();
    if (!b.window->engine().inserting()) return state.SkipWithError("no insert under way");
    for (auto _ : state) b.window->engine().pump();
}
BENCHMARK(BM_AutoHostPumpWhileInserting100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
