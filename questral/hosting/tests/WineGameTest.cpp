// The launcher's game tools against the Windows simulated game running under Wine, as players
// run the real game on Linux: found through the prefix's App Paths, attached to by its window
// title, its memory read at the game's fixed addresses, its console typed into, its mission slot
// changed. One Xvfb and one Wine prefix serve every case, since Wine's first start is slow.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "platform/ProgramRunner.h"
#include "platform/SystemIntegration.h"
#include "platform/X11GameProcess.h"
#include "questral/core/Launch.h"
#include "questral/core/PutIn.h"
#include "questral/core/tests/PutInFakes.h"
#include "questral/hosting/AutoHostEngine.h"
#include "tools/BmsFixture.h"
#include "tools/XvfbServer.h"
#include "tools/simgame/SimGame.h"

namespace fs = std::filesystem;
using namespace questral::hosting;

namespace {

const char* const kWine = "/usr/bin/wine";
const char* const kAppPaths =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QARNDEM.EXE";

// Runs a program to its end with the test's environment; its exit status, or -1.
int run(std::vector<std::string> args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string windowsPath(const fs::path& unixPath) {
    std::string s = "Z:" + unixPath.string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

std::vector<std::string> lines(const fs::path& log) {
    std::vector<std::string> out;
    std::istringstream in(testworld::slurp(log));
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Runs `step` until `done` holds or 30 s have passed.
bool waitFor(const std::function<bool()>& done, const std::function<void()>& step = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        if (step) step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class WineGame : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (access(kWine, X_OK) != 0) return;
        const char* bin = std::getenv("QARN_BINARY_DIR");
        exe_ = new fs::path(fs::path(bin ? bin : ".") / "tools" / "win32" / "qarn_simgame.exe");
        if (!fs::exists(*exe_)) return;
        x_ = new tools::XvfbServer;
        prefix_ = new platform::RunTempFolder("qarn-wine");
        setenv("WINEPREFIX", (prefix_->path() / "wine").c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        setenv("DISPLAY", x_->display().c_str(), 1);
        // The first command makes the prefix; the key is written out once the server stops.
        gameFolder_ = new fs::path(prefix_->path() / "Games" / "QARN Demo");
        fs::create_directories(*gameFolder_);
        fs::copy_file(*exe_, *gameFolder_ / "QARNDEM.EXE");
        registered_ = run({kWine, "reg", "add", kAppPaths, "/v", "Path", "/d",
                           windowsPath(*gameFolder_), "/f"}) == 0 &&
                      run({"/usr/bin/wineserver", "-w"}) == 0;
    }
    static void TearDownTestSuite() {
        if (prefix_) run({"/usr/bin/wineserver", "-k"});
        delete x_;
        delete prefix_;
        delete gameFolder_;
        delete exe_;
        x_ = nullptr;
        prefix_ = nullptr;
    }

    void SetUp() override {
        if (!exe_ || !fs::exists(*exe_))
            GTEST_SKIP() << "wine or the Windows simulated game is missing";
        if (!x_->ok()) GTEST_SKIP() << "Xvfb did not start";
        ASSERT_TRUE(registered_) << "wine reg add failed";
        fs::remove(log);
    }

    // Starts the stand-in through wine with `args` and waits for its window.
    std::unique_ptr<tools::ChildProcess> startGame(const std::vector<std::string>& args) {
        std::vector<std::string> all{(*gameFolder_ / "QARNDEM.EXE").string()};
        all.insert(all.end(), args.begin(), args.end());
        auto child = std::make_unique<tools::ChildProcess>(kWine, all, x_->display());
        waitFor([&] {
            const auto l = lines(log);
            return l.size() >= 2 && l[1].rfind("ready", 0) == 0;
        });
        return child;
    }

    static tools::XvfbServer* x_;
    static platform::RunTempFolder* prefix_;
    static fs::path* gameFolder_;
    static fs::path* exe_;
    static bool registered_;
    fs::path log = *gameFolder_ / "simgame.log";
};

tools::XvfbServer* WineGame::x_ = nullptr;
platform::RunTempFolder* WineGame::prefix_ = nullptr;
fs::path* WineGame::gameFolder_ = nullptr;
fs::path* WineGame::exe_ = nullptr;
bool WineGame::registered_ = false;

}  // namespace

TEST_F(WineGame, GameFolderIsFoundThroughThePrefixAppPaths) {
    const fs::path prefix = std::getenv("WINEPREFIX");
    EXPECT_EQ(fs::path(platform::WineGameAppPath(prefix, "QARNDEM.EXE")), *gameFolder_);
    EXPECT_EQ(platform::WineGameAppPath(prefix, "QARNFULL.EXE"), "");
    EXPECT_EQ(platform::WineGameAppPath(prefix_->path() / "no-such-prefix", "QARNDEM.EXE"), "");
}

TEST_F(WineGame, AutoHostRunsTheGameUnderWine) {
    auto game = startGame({"-w", "QARNPAR"});
    ASSERT_TRUE(contains(lines(log), "args -w QARNPAR")) << testworld::slurp(log);

    testworld::PutInWorld world;
    world.settings.setGameFolderSetting(gameFolder_->string());
    std::string maps[2];
    for (int i = 0; i < 2; ++i) {
        const auto bytes = tools::makeBmsMap("Map " + std::to_string(i), 0x0200);
        maps[i] = (world.maps / ("map" + std::to_string(i) + ".bms")).string();
        testworld::spit(maps[i], std::string(bytes.begin(), bytes.end()));
    }
    platform::X11GameProcess process({"QARNDEM.EXE"}, x_->display());
    platform::SteadyClock clock;
    platform::SeededRandom random{1};
    GameInput input(process, clock);
    AutoHostState state;
    state.KvVersion = 2;
    PlayList list;
    list.add(maps[0]);
    list.add(maps[1]);
    std::vector<std::string> messages;
    AutoHostEngine engine(state, list, process, input, random, clock,
                          AutoHostPorts{[&](const std::string& file, const std::string& slot) {
                                            std::string s = slot;
                                            return questral::PutMapIn(world.context, file, s,
                                                                      questral::kPutLooseOnly,
                                                                      false);
                                        },
                                        [](const std::string&, const std::string&,
                                           std::function<void(bool)> done) { done(false); },
                                        [&](const std::string& text) { messages.push_back(text); },
                                        {}},
                          world.temp.string());
    engine.controls().resetGames = true;
    engine.controls().useGameTimer = true;
    auto nextTick = std::chrono::steady_clock::now();
    const auto runEngine = [&] {
        engine.pump();
        if (std::chrono::steady_clock::now() >= nextTick) {
            engine.tick();
            nextTick += std::chrono::milliseconds(250);
        }
    };

    // Found by its title in the Wine process, whose memory holds the state and the timer.
    game->send("timer 2");
    ASSERT_TRUE(waitFor([&] { return contains(lines(log), "timer 2"); }));
    ASSERT_EQ(engine.StartList(), AutoHostEngine::StartResult::Started);
    EXPECT_TRUE(messages.empty()) << messages[0] << " / " << process.lastProblem();
    EXPECT_NE(process.pid(), 0);

    // The timer runs out: the console command is typed, and once idle the next map goes in.
    ASSERT_TRUE(waitFor([&] { return contains(lines(log), "console: resetgames"); }, runEngine))
        << testworld::slurp(log) << process.lastProblem();
    game->send("state 0");
    const std::string first = "slot D08M03.BMS: " + std::to_string(fs::file_size(maps[0])) + " " +
                              simgame::fileDigest(maps[0]);
    ASSERT_TRUE(waitFor([&] { return contains(lines(log), first); }, runEngine))
        << testworld::slurp(log);

    // The game closes: the engine lets it go and types nothing more.
    game->send("quit");
    ASSERT_TRUE(waitFor([&] { return process.pid() == 0 && !engine.inserting(); }, runEngine));
    engine.tick();
    EXPECT_EQ(engine.game(), AutoHostEngine::Game::Gone);
}

TEST_F(WineGame, LaunchStartsTheGameThroughWineWithItsParameters) {
    testworld::World world;
    world.settings.setGameFolderSetting(
        platform::WineGameAppPath(std::getenv("WINEPREFIX"), "QARNDEM.EXE"));
    world.settings.setGameParameters("-host \"My Server\" -port 2302");
    platform::PosixProgramRunner wine(kWine);
    questral::Services services{world.settings, world.prompts,   wine,
                                world.net,      world.processes, world.services.paths};
    questral::LaunchContext launch{services};
    questral::launchQARN(launch);
    EXPECT_TRUE(world.prompts.texts().empty()) << world.prompts.texts()[0];
    ASSERT_TRUE(waitFor([&] {
        const auto l = lines(log);
        return l.size() >= 2 && l[1].rfind("ready", 0) == 0;
    })) << testworld::slurp(log);
    EXPECT_EQ(lines(log)[0], "args -host My Server -port 2302");

    platform::X11GameProcess process({"QARNDEM.EXE"}, x_->display());
    ASSERT_TRUE(process.attachByTitle(kGameVersions[2].title)) << process.lastProblem();
    ::kill(process.pid(), SIGKILL);
}

TEST_F(WineGame, AMissingRunnerIsReportedPlainly) {
    testworld::World world;
    world.settings.setGameFolderSetting(gameFolder_->string());
    platform::PosixProgramRunner wine((prefix_->path() / "no-such-wine").string());
    questral::Services services{world.settings, world.prompts,   wine,
                                world.net,      world.processes, world.services.paths};
    questral::LaunchContext launch{services};
    questral::launchQARN(launch);
    ASSERT_EQ(world.prompts.texts().size(), 1u);
    EXPECT_EQ(world.prompts.texts()[0].rfind("Could not start ", 0), 0u)
        << world.prompts.texts()[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(log));
}
