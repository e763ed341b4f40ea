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
#include "tools/FixtureGame.h"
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
        ASSERT_TRUE(w.result.ok()) << w.result.error().text;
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
    ASSERT_TRUE(w.result.ok() && w.program) << (w.result ? "not watched" : w.result.error().text);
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

// scripts/run.sh after its build, as a newcomer meets it at a terminal: the demo is offered only
// when Questral would find no game, and Enter then makes it; a game installed under Wine, or one
// the settings name, is said instead and nothing is written.
TEST(DemoGame, TheRunScriptOffersTheDemoOnlyWhenQuestralFindsNoGame) {
    const char* source = std::getenv("QARN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    struct Row {
        const char* name;
        bool installed;          // the game installed under Wine, through App Paths
        const char* configured;  // [FOLDERS] QARN: "" none, "game", "gone"
        const char* said;        // part of what the script says
        bool demoMade;
    } rows[] = {
        {"installed under Wine", true, "", "(installed under Wine (App Paths))", false},
        {"set in the settings", false, "game", "(set in the launcher's settings)", false},
        {"none", false, "", "No game folder is configured", true},
        {"set and gone", false, "gone", "no longer exists", true},
        {"set and gone, installed", true, "gone",
         "(installed under Wine (App Paths); Questral offers it at start in place of", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The script in a tree of its own, whose build folder holds the programs it runs.
        platform::RunTempFolder root("qarn-run");
        const fs::path tree = root.path() / "tree", build = tree / "build/release";
        const fs::path bin = build / "questral/app", home = root.path() / "home";
        fs::create_directories(tree / "scripts");
        fs::create_directories(bin);
        fs::create_directories(build / "tools");
        fs::copy_file(fs::path(source) / "scripts/game-folder.sh", tree / "scripts/game-folder.sh");
        const fs::path built(std::getenv("QARN_BINARY_DIR"));
        for (const char* tool : {"find_game_folder", "make_fixture_game", "qarn_simgame", "win32"})
            if (fs::exists(built / "tools" / tool))
                fs::create_directory_symlink(built / "tools" / tool, build / "tools" / tool);
        fs::create_directory_symlink(built / "styles", build / "styles");
        const fs::path game = home / ".wine/drive_c/Games/QARN";
        tools::writeFixtureGame(game, game / "maps");
        if (r.installed) tools::registerGameUnderWine(home / ".wine", game);
        const fs::path settings = bin / "stowly.ini";
        if (*r.configured)
            spit(settings,
                 "[FOLDERS]\r\nQARN=" +
                     (std::string(r.configured) == "game" ? game.string()
                                                          : (root.path() / "gone").string()) +
                     "\r\n");
        const std::string before = slurp(settings);

        // At a terminal (script gives it one), the user presses Enter at whatever is asked.
        const fs::path out = root.path() / "out";
        const std::string command =
            "cd '" + root.path().string() + "' && printf '\\n' | env HOME='" + home.string() +
            "' WINEPREFIX='" + (home / ".wine").string() + "' XDG_CONFIG_HOME='" +
            (home / ".config").string() + "' script -qec \"bash '" +
            (tree / "scripts/game-folder.sh").string() + "' '" + build.string() +
            "'\" /dev/null >'" + out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        const std::string said = slurp(out);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
        EXPECT_NE(said.find(r.said), std::string::npos) << said;
        EXPECT_EQ(said.find("[Y/n]") != std::string::npos, r.demoMade) << said;
        EXPECT_EQ(fs::exists(tree / "build/demo-game/qarn.pff"), r.demoMade) << said;
        if (r.demoMade) {
            EXPECT_EQ(
                questral::Settings(settings, questral::SettingsDefaults{}).getGameFolderSetting(),
                (tree / "build/demo-game").string());
        } else {
            EXPECT_EQ(slurp(settings), before) << "nothing is written when a game is found";
            EXPECT_NE(said.find(game.string()), std::string::npos) << said;
        }
    }
}

// scripts/run.sh to its end, at a terminal, with nothing to build: Questral starts whatever is
// answered at the demo's question, and the end of input (Ctrl-D) there is "no".
TEST(DemoGame, TheRunScriptStartsQuestralWhateverIsAnswered) {
    const char* source = std::getenv("QARN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    struct Row {
        const char* name;
        const char* typed;  // for printf
        bool demoMade;
    } rows[] = {
        {"end of input", "\\004", false},
        {"n", "n\\n", false},
        {"Enter", "\\n", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        platform::RunTempFolder root("qarn-run");
        const fs::path tree = root.path() / "tree", build = tree / "build/release";
        const fs::path bin = build / "questral/app", home = root.path() / "home";
        const fs::path stubs = root.path() / "stubs", started = root.path() / "started";
        fs::create_directories(tree / "scripts");
        fs::create_directories(bin);
        fs::create_directories(build / "tools");
        fs::create_directories(stubs);
        fs::create_directories(home);
        for (const char* script : {"run.sh", "game-folder.sh"})
            fs::copy_file(fs::path(source) / "scripts" / script, tree / "scripts" / script);
        // What is installed and built already: the package check and cmake have nothing to do.
        spit(tree / "scripts/deps.sh", "exit 0\n");
        spit(stubs / "cmake", "#!/bin/sh\nexit 0\n");
        spit(bin / "questral", "#!/bin/sh\necho \"$@\" >'" + started.string() + "'\n");
        for (const fs::path& p : {stubs / "cmake", bin / "questral"})
            fs::permissions(p, fs::perms::owner_all);
        const fs::path built(std::getenv("QARN_BINARY_DIR"));
        for (const char* tool : {"find_game_folder", "make_fixture_game", "qarn_simgame", "win32"})
            if (fs::exists(built / "tools" / tool))
                fs::create_directory_symlink(built / "tools" / tool, build / "tools" / tool);
        fs::create_directory_symlink(built / "styles", build / "styles");

        const fs::path out = root.path() / "out";
        const std::string command = "cd '" + root.path().string() + "' && printf '" + r.typed +
                                    "' | env PATH='" + stubs.string() + "':\"$PATH\" HOME='" +
                                    home.string() + "' WINEPREFIX='" + (home / ".wine").string() +
                                    "' XDG_CONFIG_HOME='" + (home / ".config").string() +
                                    "' script -qec \"bash '" + (tree / "scripts/run.sh").string() +
                                    "' -tray\" /dev/null >'" + out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        const std::string said = slurp(out);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
        EXPECT_NE(said.find("[Y/n]"), std::string::npos) << said;
        EXPECT_EQ(slurp(started), "-tray\n") << "Questral was not started:\n" << said;
        EXPECT_EQ(fs::exists(tree / "build/demo-game/qarn.pff"), r.demoMade) << said;
    }
}
