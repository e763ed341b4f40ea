// The main window's two targets: listing a folder of 10,000 maps (under 150 ms) and start-up to a
// shown main window with no network (under 500 ms). Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <filesystem>
#include <fstream>

#include "platform/Net.h"
#include "platform/Paths.h"
#include "platform/ProcessList.h"
#include "platform/ProgramRunner.h"
#include "platform/Prompts.h"
#include "platform/fakes/FakeNet.h"
#include "platform/fakes/FakeProcessList.h"
#include "platform/fakes/FakeProgramRunner.h"
#include "platform/fakes/FakePrompts.h"
#include "questral/core/ArchiveAdapters.h"
#include "questral/core/Startup.h"
#include "questral/ui/McListBox.h"
#include "questral/windows/FrmMain.h"
#include "questral/windows/PutInDialogs.h"
#include "tools/FixtureGame.h"

namespace fs = std::filesystem;
using namespace questral;

namespace {

struct BenchWorld {
    // Members are built in declaration order: the folder paths before Settings, Settings before
    // Services, and Services before the contexts that use it.
    platform::RunTempFolder root{"qarn-bench"};
    fs::path program = root.path() / "program", game = root.path() / "game",
             maps = root.path() / "maps", many = root.path() / "many";
    platform::FakePrompts prompts;
    platform::FakeProgramRunner runner;
    platform::FakeNet net;  // not connected: no network
    platform::FakeProcessList processes;
    Settings settings{program / "stowly.ini", SettingsDefaults{program}};
    Services services{settings, prompts,   runner,
                      net,      processes, platform::Paths{program, program, root.path(), true}};
    QtPutInWindows windows{prompts};
    PutInContext context{services, windows, [] { return NewPffArchive(); },
                         [this] { return NewZipArchive(services); }};
    WindowRegistry registry;
    CommandContext command{context, registry, {}};

    BenchWorld() {
        fs::create_directories(program);
        fs::create_directories(many);
        tools::writeFixtureGame(game, maps);
        settings.setGameFolderSetting(game.string());
        settings.setMapFolder(maps.string());
        settings.setCheckGamePath(false);
        for (int i = 0; i < 10000; ++i) {
            // Every tenth name is a .zip, so the folder holds 1,000 zips and 9,000 .bms files, and
            // the count check below expects all 10,000 to be listed.
            const std::string name = "map " + std::to_string(i) + (i % 10 == 0 ? ".zip" : ".bms");
            std::ofstream(many / name) << "BMS";
        }
    }
};

BenchWorld& world() {
    // Built on first use, inside the first benchmark but before its timed loop, and then shared by
    // both benchmarks.
    static BenchWorld w;
    return w;
}

void BM_ListTenThousandMaps(benchmark::State& state) {
    BenchWorld& w = world();
    FrmMain window(w.context, w.registry, false);
    window.show();
    for (auto _ : state) {
        // Only the switch to many and the refresh are timed.
        state.PauseTiming();
        window.Text1->setText(QString::fromStdString(w.maps.string()));  // so the next change lists
        state.ResumeTiming();
        window.Text1->setText(QString::fromStdString(w.many.string()));
        window.ListBox->Refresh();
        if (window.ListBox->ListCount() != 10000) state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_ListTenThousandMaps)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartupToShownMainWindow(benchmark::State& state) {
    BenchWorld& w = world();
    for (auto _ : state) {
        FrmMain* main = nullptr;
        StartupHooks hooks;
        // RunStartup calls this when it shows the main window. processEvents lets the show be
        // handled inside the timed part.
        hooks.showMainWindow = [&](bool safe) {
            main = new FrmMain(w.context, w.registry, safe);
            main->show();
            QCoreApplication::processEvents();
        };
        RunStartup(w.command, ParseArguments({}), hooks, "5.0.12");
        // Deleting the window is untimed, so each iteration measures start-up alone and the next
        // begins with no main window left over.
        state.PauseTiming();
        delete main;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToShownMainWindow)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    // Qt chooses the platform when QApplication is built, so the variable must be set first. A
    // value already set is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
