// The launcher's game tools against the Windows simulated game running under Wine, as players
// run the real game on Linux: found through the prefix's App Paths, attached to by its window
// title, its memory read at the game's fixed addresses, its console and chat typed into, its
// mission slot and player names changed. A look-alike (another Windows program with the game's
// title) runs beside it and must never be touched. One Xvfb and one Wine prefix serve the cases
// of one run (CMakeLists.txt makes a few runs of them, so that none is long), since Wine's first
// start is slow.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/ProgramRunner.h"
#include "platform/SystemIntegration.h"
#include "platform/X11GameProcess.h"
#include "platform/fakes/FakePrompts.h"
#include "questral/core/Launch.h"
#include "questral/core/PutIn.h"
#include "questral/core/Startup.h"
#include "questral/core/tests/PutInFakes.h"
#include "questral/hosting/AutoHostEngine.h"
#include "questral/hosting/Messenger.h"
#include "questral/hosting/tests/GameRig.h"
#include "questral/windows/FrmChat.h"
#include "questral/windows/FrmName.h"
#include "questral/windows/tests/AppHolder.h"
#include "tools/BmsFixture.h"
#include "tools/XDesk.h"
#include "tools/XvfbServer.h"
#include "tools/simgame/SimGame.h"

// Key symbols only: the rest of Xlib clashes with the test frameworks.
#include <X11/keysym.h>

namespace fs = std::filesystem;
using namespace questral::hosting;

namespace {

const char* const kWine = "/usr/bin/wine";
const char* const kWineServer = "/usr/bin/wineserver";
const char* const kOpenbox = "/usr/bin/openbox";
// The status the simulated game ends with when started with --probe.
constexpr int kProbeStatus = 42;
// CTest's mark of a skipped test (SKIP_RETURN_CODE).
constexpr int kSkipped = 77;
// Which build of the Windows simulated game the cases run against: 64 or 32 (--bits=N).
int gBits = 64;
const char* const kAppPaths =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QARNDEM.EXE";
// The messenger's row for the build the stand-in plays (the auto host's build 2).
const ChatBuild& kBuild = kChatBuilds[6];
// The desktops the cases of focus and keys run on.
const struct Desktop {
    const char* name;
    bool windowManager;  // openbox
} kDesktops[] = {{"NoWindowManager", false}, {"Openbox", true}};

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

// A process of its own that stops every Wine process of the test's prefix and removes the
// prefix's folder (some 700 MB) once the test program ends, however it ends (a crash, a
// timeout's kill): it waits for the end of a pipe only the test program holds.
class WineGuard {
public:
    explicit WineGuard(const fs::path& folder) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            setsid();  // out of the test's process group, which a timeout may kill whole
            close(fds[1]);
            for (char c;;) {
                const ssize_t n = read(fds[0], &c, 1);
                if (n > 0 || (n < 0 && errno == EINTR)) continue;
                break;
            }
            run({kWineServer, "-k"});
            std::error_code ec;
            fs::remove_all(folder, ec);
            _exit(0);
        }
        close(fds[0]);
        pipe_ = fds[1];
    }
    ~WineGuard() {
        if (pipe_ >= 0) close(pipe_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    int pipe_ = -1;
};

std::string windowsPath(const fs::path& unixPath) {
    std::string s = "Z:" + unixPath.string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

using simgame::logLines;
using simgame::typedLines;
using testworld::waitFor;

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// The steady clock, with time that can be skipped (the messenger's 20 s game-start wait).
struct SkippingClock final : platform::Clock {
    int64_t nowMs() const override { return steady.nowMs() + skipped; }
    platform::SteadyClock steady;
    int64_t skipped = 0;
};

// Whether Wine's 32-bit Windows libraries are installed, where Debian's Wine and Wine's own
// builds put them; a Wine without them cannot start a 32-bit program in any prefix.
bool hasWine32BitLibraries() {
    for (const fs::path root : {"/usr/lib", "/usr/lib32", "/usr/local/lib"}) {
        std::vector<fs::path> folders{root};
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root, ec)) folders.push_back(e.path());
        for (const auto& f : folders)
            if (fs::exists(f / "wine" / "i386-windows" / "kernel32.dll", ec)) return true;
    }
    return false;
}

// A 96-byte static i386 program that only exits with status 42 (the one scripts/deps.sh tries).
const unsigned char kI386Probe[] = {
    0x7f, 0x45, 0x4c, 0x46, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // ELF header: executable, i386, entry 0x8048054, one program header at 52.
    0x02, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x54, 0x80, 0x04, 0x08, 0x34, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0x00, 0x20, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00,
    // One loadable segment: the whole file at 0x8048000, readable and executable.
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x04, 0x08, 0x00, 0x80, 0x04, 0x08,
    0x60, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
    // mov ebx, 42; mov eax, 1 (exit); int 0x80
    0xbb, 0x2a, 0x00, 0x00, 0x00, 0xb8, 0x01, 0x00, 0x00, 0x00, 0xcd, 0x80};
static_assert(sizeof kI386Probe == 96);

// Why no Wine can start a 32-bit program here when the kernel is the reason: it refuses the
// program `bytes` make (exec format error: a kernel built without IA-32 emulation, or with it
// switched off). "" when it starts it, or fails for another reason.
std::string kernelRefuses(const unsigned char* bytes, size_t size) {
    std::string file = (fs::temp_directory_path() / "i386-probe.XXXXXX").string();
    const int fd = mkostemp(file.data(), O_CLOEXEC);
    if (fd < 0) return {};
    const bool written = write(fd, bytes, size) == ssize_t(size) && fchmod(fd, 0700) == 0;
    close(fd);
    int error = 0;
    if (written) {
        char* argv[] = {file.data(), nullptr};
        pid_t pid = 0;
        error = posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv, environ);
        if (error == 0) waitpid(pid, nullptr, 0);
    }
    unlink(file.c_str());
    return error == ENOEXEC ? "this kernel cannot run 32-bit programs (exec format error), so no "
                              "Wine can start the 32-bit simulated game here"
                            : "";
}

class WineGame : public ::testing::Test {
protected:
    // How often Wine's first start, which makes the prefix, is tried: on a busy machine it can
    // fail, and the next start succeed.
    static constexpr int kWineStarts = 3;

    static void SetUpTestSuite() {
        const char* bin = std::getenv("QARN_BINARY_DIR");
        const bool wide = gBits == 64;
        exe_ = new fs::path(fs::path(bin ? bin : ".") / "tools" / "win32" /
                            (wide ? "qarn_simgame.exe" : "qarn_simgame32.exe"));
        if (!fs::exists(*exe_)) {
            (wide ? failure_ : skipReason_) =
                wide ? "the 64-bit Windows simulated game was not built "
                       "(scripts/deps.sh installs g++-mingw-w64-x86-64)"
                     : "the 32-bit Windows simulated game was not built "
                       "(scripts/deps.sh installs g++-mingw-w64-i686)";
            return;
        }
        // Making a prefix takes Wine long; on a kernel that runs no 32-bit code, or without
        // Wine's 32-bit libraries, no prefix would help.
        if (!wide) skipReason_ = kernelRefuses(kI386Probe, sizeof kI386Probe);
        if (!skipReason_.empty()) return;
        if (!wide && !hasWine32BitLibraries()) {
            skipReason_ =
                "this Wine cannot start 32-bit Windows programs (it needs the i386 "
                "architecture and the wine32 package)";
            return;
        }
        x_ = new tools::XvfbServer;
        if (!x_->ok()) {
            failure_ = "Xvfb did not start";
            return;
        }
        prefix_ = new platform::RunTempFolder("qarn-wine");
        setenv("WINEPREFIX", (prefix_->path() / "wine").c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        setenv("DISPLAY", x_->display().c_str(), 1);
        guard_ = new WineGuard(prefix_->path());
        gameFolder_ = new fs::path(prefix_->path() / "Games" / "QARN Demo");
        lookAlikeFolder_ = new fs::path(prefix_->path() / "Games" / "Other");
        fs::create_directories(*gameFolder_);
        fs::create_directories(*lookAlikeFolder_);
        fs::copy_file(*exe_, *gameFolder_ / "QARNDEM.EXE");
        fs::copy_file(*exe_, *lookAlikeFolder_ / "LOOKALIKE.EXE");
        // The first command makes the prefix, and tells whether this Wine starts a program of
        // the simulated game's kind at all. A start that failed is tried again in a new prefix.
        int status = -1;
        for (int start = 1; start <= kWineStarts && status != kProbeStatus; ++start) {
            if (start > 1) {
                run({kWineServer, "-k"});
                stopWine();
                std::error_code ec;
                fs::remove_all(prefix_->path() / "wine", ec);
            }
            status = run({kWine, (*gameFolder_ / "QARNDEM.EXE").string(), "--probe"});
        }
        if (status != kProbeStatus) {
            const std::string tries = " (" + std::to_string(kWineStarts) +
                                      " starts, the last ended with status " +
                                      std::to_string(status) + ")";
            (wide ? failure_ : skipReason_) =
                wide ? "wine did not start the 64-bit simulated game" + tries
                     : "this Wine cannot start 32-bit Windows programs (it needs the i386 "
                       "architecture and the wine32 package)" +
                           tries;
            return;
        }
        // The launcher reads the registry from the prefix's files (the game reads no key),
        // and Wine writes them when its server ends: once as the new prefix stands (a prefix
        // where the game is not registered), once with the game's key. No case writes the
        // registry again, so no case waits for the server to end.
        if (!stopWine() || !copyRegistry(prefix_->path() / "wine", keylessPrefix())) {
            failure_ = "the new prefix's registry was not written";
            return;
        }
        if (run({kWine, "reg", "add", kAppPaths, "/v", "Path", "/d", windowsPath(*gameFolder_),
                 "/f"}) != 0 ||
            !stopWine()) {
            failure_ = "wine reg add failed";
        }
    }
    static void TearDownTestSuite() {
        delete guard_;  // stops Wine and removes the prefix
        delete x_;
        delete prefix_;
        delete gameFolder_;
        delete lookAlikeFolder_;
        delete exe_;
        guard_ = nullptr;
        x_ = nullptr;
        prefix_ = nullptr;
    }

    // Waits until every Wine process of the prefix has ended and the server has written the
    // registry to the prefix's files.
    static bool stopWine() { return run({kWineServer, "-w"}) == 0; }

    // The registry files of a prefix in a folder of their own: the prefix as the launcher,
    // which reads those files and never asks Wine, sees it.
    static bool copyRegistry(const fs::path& from, const fs::path& to) {
        std::error_code ec;
        fs::create_directories(to, ec);
        for (const char* file : {"system.reg", "user.reg", "userdef.reg"})
            if (!ec) fs::copy_file(from / file, to / file, ec);
        return !ec;
    }
    static fs::path keylessPrefix() { return prefix_->path() / "prefix without the game"; }

    void SetUp() override {
        if (!failure_.empty()) FAIL() << failure_;
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
        fs::remove(log);
        fs::remove(lookAlikeLog);
    }

    // Starts `exe` of `folder` through wine with `args` and waits for its window.
    std::unique_ptr<tools::ChildProcess> startWindowsProgram(const fs::path& folder,
                                                             const std::string& exe,
                                                             const std::vector<std::string>& args) {
        std::vector<std::string> all{(folder / exe).string()};
        all.insert(all.end(), args.begin(), args.end());
        auto child = std::make_unique<tools::ChildProcess>(kWine, all, x_->display());
        waitFor([&] {
            const auto l = logLines(folder / "simgame.log");
            return l.size() >= 2 && l[1].rfind("ready", 0) == 0;
        });
        return child;
    }
    std::unique_ptr<tools::ChildProcess> startGame(const std::vector<std::string>& args) {
        return startWindowsProgram(*gameFolder_, "QARNDEM.EXE", args);
    }
    // Another Windows program whose window has exactly the game's title.
    std::unique_ptr<tools::ChildProcess> startLookAlike() {
        return startWindowsProgram(*lookAlikeFolder_, "LOOKALIKE.EXE", {});
    }

    // A desktop for a case of its own: no logs yet, openbox when asked for, and the game in a
    // round.
    void newDesktop(bool windowManager, tools::XDesk& desk,
                    std::unique_ptr<tools::ChildProcess>& wm,
                    std::unique_ptr<tools::ChildProcess>& game) {
        fs::remove(log);
        fs::remove(lookAlikeLog);
        ASSERT_TRUE(desk.ok());
        if (windowManager) {
            ASSERT_EQ(access(kOpenbox, X_OK), 0) << "openbox is not installed";
            wm = std::make_unique<tools::ChildProcess>(
                kOpenbox, std::vector<std::string>{"--sm-disable"}, x_->display());
            ASSERT_TRUE(desk.waitForWindowManager());
        }
        game = startGame({});
        game->send("state 1");
        ASSERT_TRUE(waitFor([&] { return contains(logLines(log), "state 1"); }));
    }

    // Nothing was typed into the look-alike, and its chat line in memory is still empty.
    void expectLookAlikeUntouched() {
        EXPECT_TRUE(typedLines(lookAlikeLog).empty()) << testworld::slurp(lookAlikeLog);
        for (const auto& l : logLines(lookAlikeLog))
            EXPECT_EQ(l.rfind("opened", 0), std::string::npos);
        platform::X11GameProcess spy({"LOOKALIKE.EXE"}, x_->display());
        ASSERT_TRUE(spy.attachByTitle(kBuild.title)) << spy.lastProblem();
        for (uint32_t i = 0; i <= kChatTextCap; ++i)
            ASSERT_EQ(spy.readByte(kBuild.chatAddress + i), 0) << "byte " << i;
    }

    static tools::XvfbServer* x_;
    static platform::RunTempFolder* prefix_;
    static WineGuard* guard_;
    static fs::path* gameFolder_;
    static fs::path* lookAlikeFolder_;
    static fs::path* exe_;

public:
    // Why every case fails (the 64-bit run must not be skipped where wine is installed), or why
    // every case is skipped (the 32-bit run, where this Wine cannot start 32-bit programs).
    static std::string failure_;
    static std::string skipReason_;

protected:
    // Without a prefix there are no folders.
    fs::path log = gameFolder_ ? *gameFolder_ / "simgame.log" : fs::path();
    fs::path lookAlikeLog = lookAlikeFolder_ ? *lookAlikeFolder_ / "simgame.log" : fs::path();
};

// The cases of focus and keys, once on each desktop: each is long enough to run in a process of
// its own (CMakeLists.txt).
class WineDesktop : public WineGame, public ::testing::WithParamInterface<Desktop> {};

tools::XvfbServer* WineGame::x_ = nullptr;
platform::RunTempFolder* WineGame::prefix_ = nullptr;
WineGuard* WineGame::guard_ = nullptr;
fs::path* WineGame::gameFolder_ = nullptr;
fs::path* WineGame::lookAlikeFolder_ = nullptr;
fs::path* WineGame::exe_ = nullptr;
std::string WineGame::failure_;
std::string WineGame::skipReason_;

}  // namespace

// A kernel that cannot run a program's kind says exec format error: the 32-bit run is then
// skipped naming the kernel, not packages that would not help. Every kernel refuses the probe
// made for a machine that does not exist, as one without IA-32 emulation refuses the i386 one.
TEST(WineGame32Skip, NamesTheKernelWhenItCannotRunTheProgram) {
    unsigned char foreign[sizeof kI386Probe];
    std::memcpy(foreign, kI386Probe, sizeof foreign);
    foreign[18] = 0x34, foreign[19] = 0x12;  // machine 0x1234, which no one has
    EXPECT_EQ(kernelRefuses(foreign, sizeof foreign).rfind("this kernel cannot run 32-bit", 0), 0u);
}

TEST_F(WineGame, GameFolderIsFoundThroughThePrefixAppPaths) {
    const fs::path prefix = std::getenv("WINEPREFIX");
    EXPECT_EQ(fs::path(platform::WineGameAppPath(prefix, "QARNDEM.EXE")), *gameFolder_);
    EXPECT_EQ(platform::WineGameAppPath(prefix, "QARNFULL.EXE"), "");
    EXPECT_EQ(platform::WineGameAppPath(prefix_->path() / "no-such-prefix", "QARNDEM.EXE"), "");
}

TEST_F(WineGame, AutoHostRunsTheGameUnderWine) {
    auto game = startGame({"-w", "QARNPAR"});
    ASSERT_TRUE(contains(logLines(log), "args [-w] [QARNPAR]")) << testworld::slurp(log);

    testworld::PutInWorld world;
    world.settings.setGameFolderSetting(gameFolder_->string());
    std::string maps[2];
    for (int i = 0; i < 2; ++i) {
        const auto bytes = tools::makeBmsMap("Map " + std::to_string(i), 0x0200);
        maps[i] = (world.maps / ("map" + std::to_string(i) + ".bms")).string();
        testworld::spit(maps[i], std::string(bytes.begin(), bytes.end()));
    }
    platform::SteadyClock clock;
    testworld::GameRig rig(x_->display(), clock);
    platform::X11GameProcess& process = rig.process;
    AutoHostState state;
    PlayList list;
    list.add(maps[0]);
    list.add(maps[1]);
    std::vector<std::string> messages;
    AutoHostEngine engine = testworld::makeAutoHost(state, list, rig, clock, world, messages);
    engine.controls().resetGames = true;
    engine.controls().useGameTimer = true;
    const auto runEngine = testworld::ticking(engine, std::chrono::milliseconds(250));

    // Runs the engine for a second of real time, at four ticks.
    const auto runSecond = [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        waitFor([&] { return std::chrono::steady_clock::now() >= end; }, runEngine);
    };
    const auto slotLines = [&] {
        int n = 0;
        for (const auto& l : logLines(log)) n += l.rfind("slot ", 0) == 0;
        return n;
    };

    // Found by its title in the Wine process, whose memory holds the state and the timer. A
    // round runs (state 1) with a minute left: nothing is typed and nothing goes in.
    game->send("timer 60");
    ASSERT_TRUE(waitFor([&] { return contains(logLines(log), "timer 60"); }));
    ASSERT_EQ(engine.StartList(), AutoHostEngine::StartResult::Started);
    EXPECT_TRUE(messages.empty()) << messages[0] << " / " << process.lastProblem();
    EXPECT_NE(process.pid(), 0);
    runSecond();
    EXPECT_FALSE(engine.inserting());
    EXPECT_TRUE(typedLines(log).empty()) << testworld::slurp(log);
    EXPECT_EQ(slotLines(), 0);

    // The timer runs out: the console command is typed, and the map waits while the round
    // still runs.
    game->send("timer 1");
    ASSERT_TRUE(waitFor([&] { return contains(logLines(log), "console: resetgames"); }, runEngine))
        << testworld::slurp(log) << process.lastProblem();
    runSecond();
    EXPECT_TRUE(engine.inserting());
    EXPECT_EQ(slotLines(), 0) << testworld::slurp(log);

    // Once the game is idle, the next map goes in.
    game->send("state 0");
    const std::string first = simgame::slotLine("D08M03.BMS", maps[0]);
    ASSERT_TRUE(waitFor([&] { return contains(logLines(log), first); }, runEngine))
        << testworld::slurp(log);
    EXPECT_EQ(slotLines(), 1);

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
    const auto started = questral::launchQARN(launch);
    EXPECT_TRUE(started) << started.error().text;
    ASSERT_TRUE(waitFor([&] {
        const auto l = logLines(log);
        return l.size() >= 2 && l[1].rfind("ready", 0) == 0;
    })) << testworld::slurp(log);
    EXPECT_EQ(logLines(log)[0], "args [-host] [My Server] [-port] [2302]");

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
    const auto started = questral::launchQARN(launch);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().text.rfind("Could not start ", 0), 0u) << started.error().text;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(WineGame, MessengerTypesIntoTheGameAndNeverIntoALookAlike) {
    auto lookAlike = startLookAlike();
    SkippingClock clock;
    testworld::MessengerRig rig(
        x_->display(), clock, {{"gl hf", kPublicChat}, {"welcome all", 0}, {"team go", kTeamChat}});
    platform::X11GameProcess& process = rig.process;
    GameInput& input = rig.input;
    Messenger& m = rig.messenger;
    const auto typeAll = [&] { return waitFor([&] { return !input.busy(); }, [&] { m.pump(); }); };
    // The game logs a line once it has handled the Enter key, which may take a while under load.
    const auto typedCount = [&](size_t n) {
        return waitFor([&] { return typedLines(log).size() >= n; });
    };

    // Only the look-alike runs: Enable does not find the game.
    EXPECT_FALSE(m.attach());
    EXPECT_NE(process.lastProblem().find("another program"), std::string::npos);

    auto game = startGame({});
    game->send("state 0");
    ASSERT_TRUE(waitFor([&] { return contains(logLines(log), "state 0"); }));
    ASSERT_TRUE(m.attach()) << process.lastProblem();
    ASSERT_TRUE(m.start());
    EXPECT_NE(process.pid(), 0);

    // Between games the countdown stands still and nothing is typed.
    for (int i = 0; i < 3; ++i) m.tick();
    typeAll();
    EXPECT_EQ(m.countdown(), "1");
    EXPECT_FALSE(m.gameStartPending());

    // A game starts: the game-start timer is set, and a periodic message goes out at every
    // second tick, in order (the game-start entry is skipped forward).
    game->send("state 1");
    ASSERT_TRUE(waitFor([&] { return contains(logLines(log), "state 1"); }));
    m.tick();
    EXPECT_TRUE(m.gameStartPending());
    EXPECT_FALSE(input.busy());
    m.tick();
    ASSERT_TRUE(typeAll());
    m.tick();
    ASSERT_TRUE(typeAll());
    ASSERT_TRUE(typedCount(2)) << testworld::slurp(log);
    EXPECT_EQ(typedLines(log),
              (std::vector<std::string>{"chat-team: team go", "chat-public: gl hf"}))
        << testworld::slurp(log);

    // 20 s after the start, the game-start message, with its public chat key.
    clock.skipped += kGameStartDelayMs;
    m.pump();
    ASSERT_TRUE(typeAll());
    ASSERT_TRUE(typedCount(3)) << testworld::slurp(log);
    EXPECT_EQ(typedLines(log).back(), "chat-public: welcome all") << testworld::slurp(log);
    EXPECT_TRUE(m.problem().empty()) << m.problem();

    // The game closes: the messenger looks for it again each tick, and the look-alike with
    // the same title is never taken for it.
    game->send("quit");
    ASSERT_TRUE(waitFor([&] { return !process.attached(); }));
    for (int i = 0; i < 3; ++i) m.tick();
    typeAll();
    EXPECT_FALSE(m.inGame());
    EXPECT_EQ(process.pid(), 0);
    EXPECT_EQ(typedLines(log).size(), 3u);
    expectLookAlikeUntouched();
}

// Two copies of the launcher on one desktop, each with its messenger on, type into the one game
// at once: they take turns, and each message reaches the game whole, once.
TEST_F(WineGame, MessengersOfTwoLaunchersTakeTurns) {
    tools::XDesk desk(x_->display());
    std::unique_ptr<tools::ChildProcess> wm, game;
    ASSERT_NO_FATAL_FAILURE(newDesktop(false, desk, wm, game));
    platform::SteadyClock clock;
    testworld::MessengerRig first(x_->display(), clock,
                                  {{"from the first launcher to all", kPublicChat}});
    testworld::MessengerRig second(x_->display(), clock,
                                   {{"from the second launcher to the team", kTeamChat}});
    for (auto* rig : {&first, &second}) {
        ASSERT_TRUE(rig->messenger.attach()) << rig->process.lastProblem();
        ASSERT_TRUE(rig->messenger.start());
        for (int i = 0; i < 3 && !rig->input.busy(); ++i) rig->messenger.tick();
        ASSERT_TRUE(rig->input.busy());
    }
    ASSERT_TRUE(waitFor([&] { return !first.input.busy() && !second.input.busy(); },
                        [&] {
                            first.messenger.pump();
                            second.messenger.pump();
                        }));
    first.messenger.stop();
    second.messenger.stop();
    EXPECT_EQ(first.messenger.problem(), "");
    EXPECT_EQ(second.messenger.problem(), "");
    ASSERT_TRUE(waitFor([&] { return typedLines(log).size() >= 2; })) << testworld::slurp(log);
    auto typed = typedLines(log);
    std::sort(typed.begin(), typed.end());
    EXPECT_EQ(typed, (std::vector<std::string>{"chat-public: from the first launcher to all",
                                               "chat-team: from the second launcher to the team"}))
        << testworld::slurp(log);
    game->send("quit");
    waitFor([&] { return !first.connection->attached(); });
}

// What a player does on the desktop while the messenger runs, in the orders that once lost keys:
// another Windows program opens after Enable (Wine makes it its active window, while the X focus
// may stay on the game), the player clicks into it, a menu of another program holds the
// keyboard. Each message must reach the game, or be reported as not sent and reach it later;
// no key may go anywhere else. With and without a window manager.
TEST_P(WineDesktop, KeysReachTheGameWhateverTakesTheFocusOrTheKeyboard) {
    const Desktop& desktop = GetParam();
    tools::XDesk desk(x_->display());
    std::unique_ptr<tools::ChildProcess> wm, game;
    ASSERT_NO_FATAL_FAILURE(newDesktop(desktop.windowManager, desk, wm, game));

    // Enable sends entry 1 first, then the others in order.
    SkippingClock clock;
    testworld::MessengerRig rig(x_->display(), clock,
                                {{"4 grab", kPublicChat},
                                 {"1 first", kPublicChat},
                                 {"2 opened", kTeamChat},
                                 {"3 clicked", kPublicChat}});
    const auto& connection = rig.connection;
    GameInput& input = rig.input;
    Messenger& m = rig.messenger;
    ASSERT_TRUE(m.attach()) << connection->lastProblem();
    ASSERT_TRUE(m.start());
    m.tick();
    // Types the next message and waits until the game has logged it.
    const auto sendNext = [&](const std::string& line) {
        for (int i = 0; i < 3 && !input.busy(); ++i) m.tick();
        ASSERT_TRUE(input.busy());
        ASSERT_TRUE(waitFor([&] { return !input.busy(); }, [&] { m.pump(); }));
        ASSERT_TRUE(waitFor([&] { return contains(typedLines(log), line); }))
            << testworld::slurp(log) << "look-alike:\n"
            << testworld::slurp(lookAlikeLog) << m.problem();
        EXPECT_EQ(m.problem(), "");
    };
    ASSERT_NO_FATAL_FAILURE(sendNext("chat-public: 1 first"));

    // Another Windows program opens: Wine makes it its active window.
    auto lookAlike = startLookAlike();
    platform::X11GameProcess spy({"LOOKALIKE.EXE"}, x_->display());
    ASSERT_TRUE(spy.attachByTitle(kBuild.title)) << spy.lastProblem();
    ASSERT_NO_FATAL_FAILURE(sendNext("chat-team: 2 opened"));

    // The player brings it to the front, where the game may have covered it, and clicks
    // into it.
    const unsigned long other = desk.findWindow(kBuild.title, spy.pid());
    ASSERT_NE(other, 0u);
    ASSERT_TRUE(desk.raise(other));
    ASSERT_TRUE(desk.click(other));
    ASSERT_TRUE(waitFor([&] { return contains(logLines(lookAlikeLog), "click"); }))
        << testworld::slurp(lookAlikeLog);
    // The window manager gives it the X focus; without one, Wine makes it its active window
    // and the X focus stays where the launcher put it.
    if (desktop.windowManager) {
        ASSERT_TRUE(waitFor([&] { return desk.focusedPid() == spy.pid(); }))
            << "the click did not move the focus; it is with " << desk.focusedPid();
    }
    ASSERT_NO_FATAL_FAILURE(sendNext("chat-public: 3 clicked"));

    // A menu of another program holds the keyboard: the message is not sent and says why,
    // and no key reaches the menu or the game.
    const auto opened = [&] {
        int n = 0;
        for (const auto& l : logLines(log)) n += l.rfind("opened", 0) == 0;
        return n;
    };
    const int openedBefore = opened();
    ASSERT_TRUE(desk.grabKeyboard());
    for (int i = 0; i < 3 && !input.busy(); ++i) m.tick();
    ASSERT_TRUE(waitFor([&] { return !m.problem().empty(); }, [&] { m.pump(); }));
    EXPECT_EQ(m.problem().rfind("The message \"4 grab\" was not sent: another program holds "
                                "the keyboard",
                                0),
              0u)
        << m.problem();
    const auto held = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    waitFor([&] { return std::chrono::steady_clock::now() >= held; }, [&] { m.pump(); });
    EXPECT_EQ(desk.keysWhileGrabbed(), 0);
    EXPECT_EQ(opened(), openedBefore) << testworld::slurp(log);
    EXPECT_EQ(typedLines(log).size(), 3u) << testworld::slurp(log);
    // The menu closes: the message goes out.
    desk.releaseKeyboard();
    ASSERT_TRUE(waitFor([&] { return !input.busy(); }, [&] { m.pump(); }));
    ASSERT_TRUE(waitFor([&] { return contains(typedLines(log), "chat-public: 4 grab"); }))
        << testworld::slurp(log) << m.problem();
    EXPECT_EQ(m.problem(), "");
    EXPECT_EQ(typedLines(log),
              (std::vector<std::string>{"chat-public: 1 first", "chat-team: 2 opened",
                                        "chat-public: 3 clicked", "chat-public: 4 grab"}));
    expectLookAlikeUntouched();
    game->send("quit");
    lookAlike->send("quit");
    waitFor([&] { return !connection->attached() && !spy.attached(); });
}

// The messenger's connection to the game, with a hook the test runs after each focus request and
// each key that went out, so that a click, a new window or a shortcut comes at a chosen moment of
// a message.
class HookedGame final : public platform::GameProcess {
public:
    explicit HookedGame(std::shared_ptr<platform::X11GameProcess> game) : game_(std::move(game)) {}
    bool attachByTitle(const std::string& title) override { return game_->attachByTitle(title); }
    bool attached() override { return game_->attached(); }
    void detach() override { game_->detach(); }
    int pid() const override { return game_->pid(); }
    const std::string& boundTitle() const override { return game_->boundTitle(); }
    uint8_t readByte(uint32_t address) override { return game_->readByte(address); }
    int32_t readLong(uint32_t address) override { return game_->readLong(address); }
    bool writeText(uint32_t address, const std::string& text, size_t maxBytes) override {
        return game_->writeText(address, text, maxBytes);
    }
    Focus focus() override {
        const Focus f = game_->focus();
        if (after) after("focus");
        return f;
    }
    Key pressKey(int virtualKey) override {
        const Key k = game_->pressKey(virtualKey);
        if (after && k == Key::Pressed) after("key " + std::to_string(virtualKey));
        return k;
    }
    bool usedAsShortcut(int virtualKey) override { return game_->usedAsShortcut(virtualKey); }
    bool watch() override { return game_->watch(); }
    Disturbance disturbance() override { return game_->disturbance(); }
    bool keysTaken() override { return game_->keysTaken(); }
    void unwatch() override { game_->unwatch(); }
    bool takeKeys() override { return game_->takeKeys(); }
    void releaseKeys() override { game_->releaseKeys(); }

    std::function<void(const std::string& step)> after;

private:
    std::shared_ptr<platform::X11GameProcess> game_;
};

// What can move the keys while a message is typed, in the orders that lost messages reported as
// sent: the player clicks into another Wine program after the message's open key, or after the
// game was told to take the focus for its Enter; another program opens a window meanwhile. The
// message may then not have arrived: the messenger says so and sends it again, so it reaches the
// game at least once. A hotkey tool that holds a key of the message as a shortcut gets none of
// its keys: the message is not sent, the messenger says why, and sends it once the tool lets go.
// With and without a window manager.
TEST_P(WineDesktop, AMessageThatMayNotHaveArrivedIsSaidAndSentAgain) {
    const Desktop& desktop = GetParam();
    tools::XDesk desk(x_->display());
    std::unique_ptr<tools::ChildProcess> wm, game;
    ASSERT_NO_FATAL_FAILURE(newDesktop(desktop.windowManager, desk, wm, game));
    // Another Windows program, beside the game so that a click into it hits it.
    auto lookAlike = startLookAlike();
    lookAlike->send("move 400 0");
    ASSERT_TRUE(waitFor([&] { return contains(logLines(lookAlikeLog), "moved"); }));
    platform::X11GameProcess spy({"LOOKALIKE.EXE"}, x_->display());
    ASSERT_TRUE(spy.attachByTitle(kBuild.title)) << spy.lastProblem();
    const unsigned long other = desk.findWindow(kBuild.title, spy.pid());
    ASSERT_NE(other, 0u);
    const auto count = [](const fs::path& file, const std::string& line) {
        const auto l = logLines(file);
        return std::count(l.begin(), l.end(), line);
    };

    platform::SteadyClock clock;
    testworld::GameRig rig(x_->display(), clock);
    auto hooked = std::make_shared<HookedGame>(rig.connection);
    Messenger m(hooked, rig.input, rig.random, clock);
    m.version = 6;
    m.interval = "1";
    ASSERT_TRUE(m.attach()) << rig.process.lastProblem();
    GameInput& input = rig.input;

    // Types `text` as the messenger's one message and runs it to its end; every status line
    // shown on the way.
    const auto send = [&](const std::string& text, long long code) {
        m.messages = {{text, code}};
        EXPECT_TRUE(m.start());
        std::vector<std::string> shown;
        const auto look = [&] {
            m.pump();
            if (!m.problem().empty() && (shown.empty() || shown.back() != m.problem()))
                shown.push_back(m.problem());
        };
        for (int i = 0; i < 3 && !input.busy(); ++i) m.tick();
        EXPECT_TRUE(input.busy());
        EXPECT_TRUE(waitFor([&] { return !input.busy(); }, look));
        m.stop();
        return shown;
    };
    const auto startsWith = [](const std::vector<std::string>& shown, const std::string& head) {
        for (const auto& s : shown)
            if (s.rfind(head, 0) == 0) return true;
        return false;
    };

    struct Order {
        const char* name;
        const char* text;
        long long code;
        const char* moment;  // the step after which it comes
        bool click;          // else another window opens
    } orders[] = {
        {"a click after the open key", "clicked after T", kPublicChat, "key 84", true},
        {"a click before the Enter", "clicked before Enter", kTeamChat, "enter focus", true},
        {"a window opened during the message", "window opened", kPublicChat, "key 84", false},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        const std::string line =
            std::string(order.code == kTeamChat ? "chat-team: " : "chat-public: ") + order.text;
        bool opened = false, done = false;
        hooked->after = [&](const std::string& step) {
            opened = opened || step == "key " + std::to_string(order.code);
            const bool now = std::string(order.moment) == "enter focus" ? opened && step == "focus"
                                                                        : step == order.moment;
            if (done || !now) return;
            done = true;
            if (order.click) {
                const auto clicks = count(lookAlikeLog, "click");
                ASSERT_TRUE(desk.click(other));
                ASSERT_TRUE(waitFor([&] { return count(lookAlikeLog, "click") > clicks; }))
                    << testworld::slurp(lookAlikeLog);
            } else {
                lookAlike->send("window");
                ASSERT_NE(desk.waitForWindow("Another window", spy.pid()), 0u);
            }
        };
        const auto shown = send(order.text, order.code);
        hooked->after = nullptr;
        EXPECT_TRUE(done);
        EXPECT_TRUE(startsWith(
            shown, "The message \"" + std::string(order.text) + "\" may not have arrived"))
            << (shown.empty() ? "nothing shown" : shown.back());
        // Sent again: it reached the game at least once, and at most once more.
        EXPECT_TRUE(waitFor([&] { return count(log, line) >= 1; }))
            << testworld::slurp(log) << m.problem();
        EXPECT_LE(count(log, line), 2);
        EXPECT_EQ(m.problem(), "");
    }

    // A hotkey tool holds a key of the message, through the core protocol or XInput 2: neither
    // of its keys goes out while it does.
    using Grab = tools::XDesk::Grab;
    const struct Shortcut {
        const char* name;
        unsigned long keysym;
        Grab how;
        const char* text;
    } shortcuts[] = {{"T", XK_t, Grab::Core, "shortcut T"},
                     {"Enter", XK_Return, Grab::Core, "shortcut Enter"},
                     {"Enter", XK_Return, Grab::XInput2, "shortcut Enter through XInput"}};
    for (const auto& shortcut : shortcuts) {
        SCOPED_TRACE(shortcut.text);
        const std::string text = shortcut.text;
        ASSERT_TRUE(desk.grabShortcut(shortcut.keysym, tools::XDesk::kAnyModifiers, shortcut.how));
        const auto openedBefore = count(log, "opened chat-public");
        m.messages = {{text, kPublicChat}};
        ASSERT_TRUE(m.start());
        for (int i = 0; i < 3 && !input.busy(); ++i) m.tick();
        ASSERT_TRUE(waitFor([&] { return !m.problem().empty(); }, [&] { m.pump(); }));
        EXPECT_EQ(
            m.problem().rfind("The message \"" + text + "\" was not sent: another program uses " +
                                  shortcut.name + " as a shortcut",
                              0),
            0u)
            << m.problem();
        const auto held = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        waitFor([&] { return std::chrono::steady_clock::now() >= held; }, [&] { m.pump(); });
        EXPECT_EQ(desk.keysWhileGrabbed(), 0);
        EXPECT_EQ(count(log, "opened chat-public"), openedBefore) << testworld::slurp(log);
        desk.releaseShortcut();
        ASSERT_TRUE(waitFor([&] { return !input.busy(); }, [&] { m.pump(); }));
        m.stop();
        EXPECT_TRUE(waitFor([&] { return count(log, "chat-public: " + text) == 1; }))
            << testworld::slurp(log) << m.problem();
        EXPECT_EQ(m.problem(), "");
    }
    expectLookAlikeUntouched();
    game->send("quit");
    lookAlike->send("quit");
    waitFor([&] { return !rig.connection->attached() && !spy.attached(); });
}

INSTANTIATE_TEST_SUITE_P(Desktops, WineDesktop, ::testing::ValuesIn(kDesktops),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WineGame, AGameKilledWhileAMessageIsTypedIsReportedPlainly) {
    AppHolder app;
    auto lookAlike = startLookAlike();
    auto game = startGame({});
    testworld::World world;
    platform::SteadyClock clock;
    testworld::GameRig rig(x_->display(), clock);
    platform::X11GameProcess& process = rig.process;
    GameInput& input = rig.input;
    questral::MessengerContext context{world.services, rig.connection, input, rig.random, clock};
    questral::FrmChat f(context);
    f.show();
    f.CmbVersion->setCurrentIndex(6);
    emit f.CmbVersion->activated(6);
    f.Text1->setText("1");
    f.messenger().messages = {{"gl hf", kPublicChat}};
    f.Command3->click();
    ASSERT_TRUE(world.prompts.texts().empty()) << world.prompts.texts()[0];
    ASSERT_FALSE(f.Command3->isEnabled());
    const auto events = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); };

    // The second tick in game opens the chat line; the game dies before the text goes in.
    ASSERT_TRUE(waitFor([&] { return contains(logLines(log), "opened chat-public"); }, events))
        << testworld::slurp(log) << f.lblstatus->text().toStdString();
    const int pid = process.pid();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);  // left unreaped for now: a dead game may linger as a zombie
    ASSERT_TRUE(waitFor([&] { return !input.busy(); }, events));

    // The window says what happened, asked nothing, and still answers its buttons.
    EXPECT_TRUE(f.lblstatus->isVisible());
    EXPECT_EQ(f.lblstatus->text().toStdString().rfind(
                  "The game closed while a message was being typed: \"gl hf\" was not sent.", 0),
              0u)
        << f.lblstatus->text().toStdString();
    EXPECT_TRUE(world.prompts.texts().empty()) << world.prompts.texts()[0];
    EXPECT_EQ(process.pid(), 0);
    const auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    waitFor([&] { return std::chrono::steady_clock::now() >= quiet; }, events);
    EXPECT_FALSE(input.busy());
    EXPECT_EQ(process.pid(), 0);
    f.Command4->click();
    EXPECT_TRUE(f.Command3->isEnabled());
    EXPECT_FALSE(f.Timer->isActive());
    EXPECT_TRUE(typedLines(log).empty()) << testworld::slurp(log);
    expectLookAlikeUntouched();
}

TEST_F(WineGame, NameEditorChangesANameTheGameReads) {
    AppHolder app;
    auto game = startGame({});
    // The game made its save file at its first start.
    const fs::path sav = *gameFolder_ / "qarnplyr.sav";
    ASSERT_TRUE(fs::exists(sav));
    const std::string before = testworld::slurp(sav);
    game->send("players");
    ASSERT_TRUE(waitFor([&] {
        return contains(logLines(log), "players: Player 1|Player 2|Player 3|Player 4|Player 5");
    })) << testworld::slurp(log);

    // With no folder of its own, the name editor takes the game's from the prefix.
    testworld::World world;
    const fs::path prefix = std::getenv("WINEPREFIX");
    questral::Settings settings{
        world.program / "stowly.ini",
        questral::SettingsDefaults{
            world.program, [] { return std::string(); },
            [&] { return platform::WineGameAppPath(prefix, "qarndem.exe"); }}};
    questral::Services services{settings,  world.prompts,   world.runner,
                                world.net, world.processes, world.services.paths};
    questral::FrmName f(services);
    EXPECT_EQ(fs::path(f.Text1->text().toStdString()), *gameFolder_);
    ASSERT_EQ(f.CmbName[1]->currentText(), "Player 2");
    f.CmbName[1]->setEditText(QString::fromUtf8("J\xC3\xB6rg"));
    ASSERT_TRUE(f.SaveNames()) << world.prompts.texts().back();
    EXPECT_EQ(world.prompts.texts().back(), "Saved!");

    // The game reads the new name; nothing but the name's bytes changed.
    game->send("players");
    ASSERT_TRUE(waitFor([&] {
        return contains(logLines(log), "players: Player 1|J\xF6rg|Player 3|Player 4|Player 5");
    })) << testworld::slurp(log);
    // Each name is written again, followed by two zero bytes.
    std::string expected = before;
    for (int slot = 0; slot < 5; ++slot) {
        const std::string name = slot == 1 ? "J\xF6rg" : "Player " + std::to_string(slot + 1);
        expected.replace(slot * 2064 + 12, name.size() + 2, name + std::string(2, '\0'));
    }
    const std::string after = testworld::slurp(sav);
    ASSERT_EQ(after.size(), expected.size());
    EXPECT_EQ(std::mismatch(after.begin(), after.end(), expected.begin()).first - after.begin(),
              after.end() - after.begin())
        << "the first byte that differs";
    game->send("quit");
}

TEST_F(WineGame, StartupWithoutTheGameInThePrefixAsksForTheFolder) {
    const fs::path prefix = std::getenv("WINEPREFIX");
    struct Row {
        const char* name;
        fs::path prefix;
        bool asked;  // the start-up asks for the game folder
    } rows[] = {
        {"no prefix", prefix_->path() / "no-such-prefix", true},
        {"prefix without the key", keylessPrefix(), true},
        {"prefix with the key", prefix, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A first start: no settings yet, so the game folder comes from the prefix.
        testworld::World world;
        const fs::path program = world.root.path() / "questral";
        fs::create_directories(program);
        platform::FreedesktopIntegration integration(
            world.prompts, program / "questral", program / "uservalues.ini",
            platform::XdgFolders{world.root.path() / "data", world.root.path() / "config", {}, {}},
            row.prefix);
        questral::Services* services = nullptr;
        questral::Settings settings{
            program / "stowly.ini",
            questral::SettingsDefaults{program,
                                       [&] {
                                           const auto game = questral::GetGameFolder(*services);
                                           return game ? *game : std::string();
                                       },
                                       [&] { return integration.gameAppPath(); }}};
        questral::Services s{settings,        world.prompts,
                             world.runner,    world.net,
                             world.processes, platform::Paths{program, program, world.temp, true}};
        s.registeredGameFolder = [&] { return integration.gameAppPath(); };
        s.reports.listen([&](const platform::Error& e) { platform::show(world.prompts, e); });
        services = &s;
        testworld::FakeWindows windows;
        questral::PutInContext putIn{s, windows, {}, {}};
        questral::WindowRegistry registry;
        questral::CommandContext command{putIn, registry, {}};
        questral::StartupHooks hooks;
        bool mainShown = false;
        hooks.showMainWindow = [&](bool) { mainShown = true; };
        hooks.registration.associateBms = [] {};
        // The user cancels the one folder question and says no to the file association.
        if (row.asked) {
            world.prompts.push(platform::Answer::Ok);
            world.prompts.push(std::optional<std::string>());
        }
        world.prompts.push(platform::Answer::No);
        EXPECT_EQ(questral::RunStartup(command, questral::ParseArguments({}), hooks, "5.0.12"),
                  questral::StartupEnd::MainWindow);
        const std::string folder = settings.getGameFolderSetting();
        EXPECT_TRUE(mainShown);
        const auto texts = world.prompts.texts();
        if (row.asked) {
            ASSERT_EQ(texts.size(), 3u);
            EXPECT_EQ(texts[0].rfind("Kolvane was unable to find your qarn game folder.", 0), 0u)
                << texts[0];
            EXPECT_EQ(world.prompts.asked()[1].kind, platform::FakePrompts::Kind::Folder);
            EXPECT_EQ(folder, "");
        } else {
            EXPECT_EQ(texts, std::vector<std::string>{questral::kFirstRunQuestion});
            EXPECT_EQ(fs::path(folder), *gameFolder_);
        }
        EXPECT_EQ(texts.back(), questral::kFirstRunQuestion);
        EXPECT_FALSE(settings.getCheckGamePath());
    }
}

// Wine missing: every case is skipped, and CTest says so. Wine installed: the 64-bit run must
// run every case; only the 32-bit run may be skipped, with its reason.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--bits=32") gBits = 32;
    if (access(kWine, X_OK) != 0) {
        std::printf("Skipped: wine is not installed (%s).\n", kWine);
        return kSkipped;
    }
    const int failed = RUN_ALL_TESTS();
    if (failed != 0) return failed;
    // A run whose filter no longer names a case would pass having proved nothing.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0 &&
        !GTEST_FLAG_GET(list_tests)) {
        std::printf("No case matches this run's filter.\n");
        return 1;
    }
    const int skipped = ::testing::UnitTest::GetInstance()->skipped_test_count();
    if (skipped == 0) return 0;
    if (gBits == 32 && !WineGame::skipReason_.empty()) {
        std::printf("Skipped: %s.\n", WineGame::skipReason_.c_str());
        return kSkipped;
    }
    std::printf("wine is installed, yet %d cases were skipped.\n", skipped);
    return 1;
}
