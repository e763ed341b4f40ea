// The auto host against the simulated game on a private X server: found by its title, its
// timer and state read from its memory, its console typed into, and its mission slot changed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/X11GameProcess.h"
#include "questral/core/PutIn.h"
#include "questral/core/tests/PutInFakes.h"
#include "questral/hosting/AutoHostEngine.h"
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

std::vector<std::string> lines(const fs::path& log) {
    std::vector<std::string> out;
    std::istringstream in(testworld::slurp(log));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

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
        if (!x_->ok()) GTEST_SKIP() << "Xvfb did not start";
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
        waitFor([&] { return !lines(log).empty() && lines(log)[0].rfind("ready", 0) == 0; });
        return child;
    }

    // Runs the engine's two timers until `done` holds or 20 s have passed.
    bool waitFor(const std::function<bool()>& done, AutoHostEngine* engine = nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto nextTick = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            if (engine) {
                engine->pump();
                if (std::chrono::steady_clock::now() >= nextTick) {
                    engine->tick();
                    nextTick += std::chrono::milliseconds(250);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    AutoHostEngine makeEngine() {
        list.add(maps[0]);
        list.add(maps[1]);
        state.KvVersion = 2;
        return AutoHostEngine(
            state, list, process, input, random, clock,
            AutoHostPorts{[this](const std::string& file, const std::string& slot) {
                              std::string s = slot;
                              return questral::PutMapIn(world.context, file, s,
                                                        questral::kPutLooseOnly, false);
                          },
                          [](const std::string&, const std::string&,
                             std::function<void(bool)> done) { done(false); },
                          [this](const std::string& text) { messages.push_back(text); },
                          {}},
            world.temp.string());
    }

    static tools::XvfbServer* x_;
    testworld::PutInWorld world;
    fs::path log = world.root.path() / "game.log";
    std::string maps[2];
    AutoHostState state;
    PlayList list;
    platform::SteadyClock clock;
    platform::SeededRandom random{1};
    std::vector<std::string> messages;
    std::shared_ptr<platform::X11GameProcess> process = std::make_shared<platform::X11GameProcess>(
        std::vector<std::string>{"QARNDEM.EXE"}, x_->display());
    GameInput input{clock};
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
    EXPECT_TRUE(messages.empty()) << messages[0] << " / " << process->lastProblem();
    EXPECT_EQ(process->pid(), game->pid());

    // The timer reaches 0: "resetgames" is typed, and once the game is idle the map goes in.
    ASSERT_TRUE(waitFor([&] { return contains(lines(log), "console: resetgames"); }, &engine));
    game->send("state 0");
    const std::string first = "slot D08M03.BMS: " + std::to_string(fs::file_size(maps[0])) + " " +
                              simgame::fileDigest(maps[0]);
    ASSERT_TRUE(waitFor([&] { return contains(lines(log), first); }, &engine));

    // The next game: the timer runs down again and the next map follows.
    game->send("state 1");
    game->send("timer 1");
    const std::string second = "slot D08M03.BMS: " + std::to_string(fs::file_size(maps[1])) + " " +
                               simgame::fileDigest(maps[1]);
    ASSERT_TRUE(waitFor(
        [&] {
            if (contains(lines(log), "console: resetgames") && !engine.inserting())
                game->send("state 0");
            return contains(lines(log), second);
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
    EXPECT_NE(process->lastProblem().find("another program"), std::string::npos);
    engine.Writemessage("say hello", 192, kGameVersions[2].console);
    waitFor([&] { return !engine.busy(); }, &engine);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& l : lines(log)) EXPECT_EQ(l.find("console"), std::string::npos) << l;
}

TEST_F(AutoHostGame, AGameThatClosesIsLetGo) {
    auto game = startGame("QARNDEM.EXE");
    AutoHostEngine engine = makeEngine();
    engine.controls().resetGames = true;
    ASSERT_EQ(engine.StartList(), AutoHostEngine::StartResult::Started);
    engine.insertNow();
    ASSERT_TRUE(waitFor([&] { return contains(lines(log), "console: resetgames"); }, &engine));
    game->kill();
    ASSERT_TRUE(waitFor([&] { return !engine.inserting(); }, &engine));
    EXPECT_EQ(process->pid(), 0);
    engine.tick();
    EXPECT_EQ(engine.game(), AutoHostEngine::Game::Gone);
    // The insert under way went through; with no game, reads say "idle", which may bring one
    // more map, but nothing is ever typed again.
    const std::string slot = testworld::slurp(world.game / "D08M03.BMS");
    EXPECT_TRUE(slot == testworld::slurp(maps[0]) || slot == testworld::slurp(maps[1]));
}
