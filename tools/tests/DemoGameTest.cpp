// The demo game folder scripts/run.sh makes: its "Launch QARN" runs a real program, the simulated
// game, and a start that cannot work ends at once with a reason the launcher can show.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/Clock.h"
#include "platform/ProcessList.h"
#include "platform/fakes/FakeProcessList.h"
#include "questral/core/Launch.h"
#include "questral/core/Settings.h"
#include "questral/core/tests/TestWorld.h"
#include "tools/XvfbServer.h"

using namespace testworld;

namespace {

struct Demo {
    platform::RunTempFolder root{"qarn-demo"};
    fs::path game = root.path() / "demo game";
    fs::path settingsFile = root.path() / "program" / "stowly.ini";
    fs::path bin = fs::path(std::getenv("QARN_BINARY_DIR") ? std::getenv("QARN_BINARY_DIR") : ".");

    int make(const std::string& options) {
        const std::string cmd = "'" + (bin / "tools/make_fixture_game").string() + "' '" +
                                game.string() + "' --settings '" + settingsFile.string() + "' " +
                                options + " >/dev/null 2>'" + (root.path() / "err").string() + "'";
        const int s = std::system(cmd.c_str());
        return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    }
    std::string runner() {
        return questral::Settings(settingsFile, questral::SettingsDefaults{}).getWindowsRunner();
    }
};

// Until `done` holds or a slow machine's worth of time has gone.
template <class F>
bool waitFor(F done) {
    for (int i = 0; i < 3000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// The environment variable DISPLAY for one scope.
struct DisplayIs {
    std::string old;
    bool had;
    explicit DisplayIs(const std::string& display) : had(std::getenv("DISPLAY") != nullptr) {
        if (had) old = std::getenv("DISPLAY");
        if (display.empty())
            ::unsetenv("DISPLAY");
        else
            ::setenv("DISPLAY", display.c_str(), 1);
    }
    ~DisplayIs() {
        if (had)
            ::setenv("DISPLAY", old.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
};

}  // namespace

TEST(DemoGame, LaunchRunsTheSimulatedGameInTheGameFolder) {
    Demo d;
    ASSERT_EQ(d.make("--simulated-game '" + (d.bin / "tools/qarn_simgame").string() + "'"), 0)
        << slurp(d.root.path() / "err");
    const std::string runner = d.runner();
    ASSERT_EQ(runner, (d.game / "run-simulated-game").string());
    tools::XvfbServer x;
    ASSERT_TRUE(x.ok());
    platform::PosixProgramRunner real(runner);
    std::shared_ptr<platform::StartedProgram> program;
    {
        DisplayIs display(x.display());
        auto w = real.startWatched(d.game / "QARNDEM.EXE", {"/D"}, d.game);
        ASSERT_TRUE(w.result.ok) << w.result.error;
        program = w.program;
    }
    ASSERT_TRUE(program);
    // The game makes its players' save file in its folder once its window is up.
    EXPECT_TRUE(waitFor([&] { return fs::exists(d.game / "qarnplyr.sav"); }))
        << program->lastOutput();
    EXPECT_FALSE(program->exit()) << program->lastOutput();
}

// Without a display (or with a game that is no program) the start ends at once, and the launcher
// has the reason to show.
TEST(DemoGame, AStartThatCannotWorkEndsAtOnceWithItsReason) {
    Demo d;
    ASSERT_EQ(d.make("--simulated-game '" + (d.bin / "tools/qarn_simgame").string() + "'"), 0);
    platform::PosixProgramRunner real(d.runner());
    platform::WatchedStart w;
    {
        DisplayIs display("");
        w = real.startWatched(d.game / "QARNDEM.EXE", {}, d.game);
    }
    ASSERT_TRUE(w.result.ok && w.program) << w.result.error;
    platform::FakeProcessList processes;
    platform::SteadyClock clock;
    questral::GameStartWatch watch(w.program, "QARNDEM.EXE", processes, clock);
    ASSERT_TRUE(waitFor([&] { return watch.step() != questral::GameStartWatch::State::Starting; }));
    EXPECT_EQ(watch.state(), questral::GameStartWatch::State::Failed);
    EXPECT_EQ(watch.failureText(),
              "Could not start QARNDEM.EXE: the game exited at once: exit status 1.\r\n\r\n"
              "The last lines it wrote:\r\nqarn_simgame: no X display");

    // The game program of a Wine demo must be a Windows program.
    Demo e;
    spit(e.root.path() / "notes.exe", "text");
    EXPECT_EQ(e.make("--game-program '" + (e.root.path() / "notes.exe").string() + "'"), 1);
    EXPECT_NE(slurp(e.root.path() / "err").find("is not a Windows program"), std::string::npos);
    spit(e.root.path() / "game.exe", "MZ\x90");
    ASSERT_EQ(e.make("--game-program '" + (e.root.path() / "game.exe").string() + "'"), 0);
    EXPECT_EQ(slurp(e.game / "QARNDEM.EXE"), "MZ\x90");
}
