// The auto host against the simulated game on a private X server: found by its title, its
// timer and state read from its memory, its console typed into, and its mission slot changed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/X11GameProcess.h"
#include "questral/core/PutIn.h"
#include "questral/core/tests/PutInFakes.h"
#include "questral/hosting/AutoHostEngine.h"
#include "questral/hosting/tests/GameRig.h"
#include "tools/BmsFixture.h"
#include "tools/XvfbServer.h"
#include "tools/simgame/SimGame.h"

namespace fs = std::filesystem;
using namespace questral::hosting;

namespace {

fs::path simGameProgram() {
    const char* dir = std::getenv("QARN_BINARY_DIR");
    return fs::path(dir ? dir : ".") / "tools" / "qarn_simgame";
}

using simgame::logLines;

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

class AutoHostGame : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x_ = new tools::XvfbServer; }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(x_->ok()) << "Xvfb did not start";
        const auto bin = world.root.path() / "bin";
        fs::create_directories(bin);
        for (int i = 0; i < 2; ++i) {
            const auto bytes = tools::makeBmsMap("Map " + std::to_string(i), 0x0200);
            maps[i] = (world.maps / ("map" + std::to_string(i) + ".bms")).string();
            testworld::spit(maps[i], std::string(bytes.begin(), bytes.end()));
        }
    }

    // Starts the simulated game under the program name `name` and waits for its window.
    std::unique_ptr<tools::ChildProcess> startGame(const std::string& name) {
        const auto link = world.root.path() / "bin" / name;
        fs::create_symlink(simGameProgram(), link);
        auto child = std::make_unique<tools::ChildProcess>(
            link.string(),
            std::vector<std::string>{"--build", "2", "--game-folder", world.game.string(), "--log",
                                     log.string()},
            x_->display());
        waitFor([&] { return !logLines(log).empty() && logLines(log)[0].rfind("ready", 0) == 0; });
        return child;
    }

    // Runs the engine's two timers until `done` holds or 30 s have passed.
    static bool waitFor(const std::function<bool()>& done, AutoHostEngine* engine = nullptr) {
        return testworld::waitFor(
            done, engine ? testworld::ticking(*engine, std::chrono::milliseconds(250))
                         : std::function<void()>());
    }

    AutoHostEngine makeEngine() {
        list.add(maps[0]);
        list.add(maps[1]);
        return testworld::makeAutoHost(state, list, rig, clock, world, messages);
    }

    static tools::XvfbServer* x_;
    testworld::PutInWorld world;
    fs::path log = world.root.path() / "game.log";
    std::string maps[2];
    AutoHostState state;
    PlayList list;
    platform::SteadyClock clock;
    std::vector<std::string> messages;
    testworld::GameRig rig{x_->display(), clock};
};

tools::XvfbServer* AutoHostGame::x_ = nullptr;

}  // namespace

TEST_F(AutoHostGame, RotatesMapsAsTheGameTimerRunsDown) {
    auto game = startGame("QARNDEM.EXE");
    AutoHostEngine engine = makeEngine();
    engine.controls().resetGames = true;
    engine.controls().useGameTimer = true;
    game->send("timer 2");
    ASSERT_EQ(engine.StartList(), AutoHostEngine::StartResult::Started);
    EXPECT_TRUE(messages.empty()) << messages[0] << " / " << rig.process.lastProblem();
    EXPECT_EQ(rig.process.pid(), game->pid());

    // The timer reaches 0: "resetgames" is typed, and once the game is idle the map goes in.
    ASSERT_TRUE(waitFor([&] { return contains(logLines(log), "console: resetgames"); }, &engine));
    game->send("state 0");
    const std::string first = simgame::slotLine("D08M03.BMS", maps[0]);
    ASSERT_TRUE(waitFor([&] { return contains(logLines(log), first); }, &engine));

    // The next game: the timer runs down again and the next map follows.
    game->send("state 1");
    game->send("timer 1");
    const std::string second = simgame::slotLine("D08M03.BMS", maps[1]);
    ASSERT_TRUE(waitFor(
        [&] {
            if (contains(logLines(log), "console: resetgames") && !engine.inserting())
                game->send("state 0");
            return contains(logLines(log), second);
        },
        &engine));
    EXPECT_TRUE(testworld::slurp(world.game / "D08M03.BMS") == testworld::slurp(maps[1]));
}

TEST_F(AutoHostGame, AnotherProgramWithTheTitleIsLeftAlone) {
    auto imposter = startGame("imposter");
    AutoHostEngine engine = makeEngine();
    engine.controls().resetGames = true;
    ASSERT_EQ(engine.StartList(), AutoHostEngine::StartResult::Started);
    EXPECT_EQ(messages, (std::vector<std::string>{"Qarn game is not open!"}));
    EXPECT_NE(rig.process.lastProblem().find("another program"), std::string::npos);
    engine.Writemessage("say hello", 192, kGameVersions[2].console);
    waitFor([&] { return !engine.busy(); }, &engine);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& l : logLines(log)) EXPECT_EQ(l.find("console"), std::string::npos) << l;
}

// Killed while the map waits for the round to end: a game that has gone reads 0 like one whose
// round is over, and must get no map.
TEST_F(AutoHostGame, AGameKilledWhileTheMapWaitsGetsNone) {
    auto game = startGame("QARNDEM.EXE");
    AutoHostEngine engine = makeEngine();
    engine.controls().resetGames = true;
    engine.controls().useGameTimer = true;
    game->send("timer 600");
    ASSERT_EQ(engine.StartList(), AutoHostEngine::StartResult::Started);
    engine.insertNow();
    ASSERT_TRUE(waitFor([&] { return contains(logLines(log), "console: resetgames"); }, &engine));
    ASSERT_TRUE(engine.inserting());
    game->kill();
    ASSERT_TRUE(waitFor([&] { return !engine.inserting(); }, &engine));
    EXPECT_EQ(rig.process.pid(), 0);
    EXPECT_EQ(engine.game(), AutoHostEngine::Game::Gone);
    EXPECT_EQ(engine.problem().rfind("The game closed while \"" + maps[0] + "\" waited", 0), 0u)
        << engine.problem();
    // Nothing is put in, also not by the ticks that follow while the game stays away.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    waitFor([&] { return std::chrono::steady_clock::now() >= end; }, &engine);
    EXPECT_FALSE(fs::exists(world.game / "D08M03.BMS"));
}
