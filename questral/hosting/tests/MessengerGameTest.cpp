// The messenger against the simulated game on a private X server: the game is found by its
// title, its in-game flag read from its memory, and each chat message typed with its mode key,
// whole and in turn with a console command of the auto host.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/X11GameProcess.h"
#include "questral/core/tests/TestWorld.h"
#include "questral/hosting/Messenger.h"
#include "tools/XvfbServer.h"
#include "tools/addins/SampleAddins.h"

// Last: Xlib defines names (None, Status) that the headers above use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fs = std::filesystem;
using namespace questral::hosting;

namespace {

std::vector<std::string> lines(const fs::path& log) {
    std::vector<std::string> out;
    std::istringstream in(testworld::slurp(log));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::vector<std::string> typedLines(const fs::path& log) {
    std::vector<std::string> out;
    for (const auto& l : lines(log))
        if (l.rfind("chat-", 0) == 0 || l.rfind("console:", 0) == 0) out.push_back(l);
    return out;
}

TEST(MessengerGame, TypesChatIntoTheRunningGame) {
    tools::XvfbServer x;
    if (!x.ok()) GTEST_SKIP() << "Xvfb did not start";
    testworld::World world;
    const fs::path log = world.root.path() / "game.log";
    const fs::path link = world.root.path() / "QARNDEM.EXE";
    fs::create_symlink(tools::builtFile("tools/qarn_simgame"), link);
    // Row 6 of the messenger is the auto host's build 2.
    tools::ChildProcess game(
        link.string(),
        {"--build", "2", "--game-folder", world.game.string(), "--log", log.string()}, x.display());
    auto waitFor = [&](const std::function<bool()>& done, const std::function<void()>& step) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            if (step) step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return !lines(log).empty(); }, {}));

    auto connection = std::make_shared<platform::X11GameProcess>(
        std::vector<std::string>{"QARNDEM.EXE"}, x.display());
    platform::X11GameProcess& process = *connection;
    platform::SteadyClock clock;
    platform::SeededRandom random{1};
    GameInput input(clock);
    Messenger m(connection, input, random, clock);
    m.version = 6;
    m.interval = "1";
    m.messages = {{"gl hf all", kPublicChat}, {"team go", kTeamChat}};
    ASSERT_TRUE(m.attach()) << process.lastProblem();
    ASSERT_TRUE(m.start());
    // The auto host's command is typed first; the messenger waits its turn.
    GameInput::Client autoHost(input, connection);
    GameInput::Message host;
    host.text = "resetgames";
    host.address = kChatBuilds[6].chatAddress;
    autoHost.type(host);

    auto nextTick = std::chrono::steady_clock::now();
    auto run = [&] {
        m.pump();
        if (std::chrono::steady_clock::now() >= nextTick) {
            m.tick();
            nextTick += std::chrono::milliseconds(1000);
        }
    };
    ASSERT_TRUE(waitFor([&] { return typedLines(log).size() >= 3; }, run)) << testworld::slurp(log);
    const auto typed = typedLines(log);
    EXPECT_EQ(typed[0], "console: resetgames");
    EXPECT_EQ(typed[1], "chat-team: team go");
    EXPECT_EQ(typed[2], "chat-public: gl hf all");

    // Between games nothing more is sent.
    game.send("state 0");
    ASSERT_TRUE(waitFor([&] { return !input.busy(); }, [&] { m.pump(); }));
    const size_t before = typedLines(log).size();
    const auto quiet = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    waitFor([&] { return std::chrono::steady_clock::now() >= quiet; }, run);
    EXPECT_EQ(typedLines(log).size(), before);
    game.send("quit");
}

// A window manager that has ended leaves its root properties behind; its check window is gone.
// The messenger must then give the game the focus itself instead of asking nobody for it.
TEST(MessengerGame, AWindowManagerThatHasGoneIsNotAskedForTheFocus) {
    tools::XvfbServer x;
    if (!x.ok()) GTEST_SKIP() << "Xvfb did not start";
    {
        Display* d = XOpenDisplay(x.display().c_str());
        ASSERT_NE(d, nullptr);
        const Window root = DefaultRootWindow(d);
        const Window gone = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
        long check = static_cast<long>(gone);
        XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
        long supported = static_cast<long>(XInternAtom(d, "_NET_ACTIVE_WINDOW", False));
        XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&supported), 1);
        XDestroyWindow(d, gone);
        XCloseDisplay(d);
    }
    testworld::World world;
    const fs::path log = world.root.path() / "game.log";
    const fs::path link = world.root.path() / "QARNDEM.EXE";
    fs::create_symlink(tools::builtFile("tools/qarn_simgame"), link);
    tools::ChildProcess game(
        link.string(),
        {"--build", "2", "--game-folder", world.game.string(), "--log", log.string()}, x.display());
    const auto until = [](const std::function<bool()>& done, const std::function<void()>& step) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end) {
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    ASSERT_TRUE(until([&] { return !lines(log).empty(); }, [] {}));
    auto connection = std::make_shared<platform::X11GameProcess>(
        std::vector<std::string>{"QARNDEM.EXE"}, x.display());
    platform::SteadyClock clock;
    platform::SeededRandom random{1};
    GameInput input(clock);
    Messenger m(connection, input, random, clock);
    m.version = 6;
    m.interval = "1";
    m.messages = {{"gl hf", kPublicChat}};
    ASSERT_TRUE(m.attach()) << connection->lastProblem();
    ASSERT_TRUE(m.start());
    auto nextTick = std::chrono::steady_clock::now();
    const auto run = [&] {
        m.pump();
        if (std::chrono::steady_clock::now() >= nextTick) {
            m.tick();
            nextTick += std::chrono::milliseconds(1000);
        }
    };
    ASSERT_TRUE(until([&] { return !typedLines(log).empty(); }, run))
        << testworld::slurp(log) << m.problem();
    EXPECT_EQ(typedLines(log), (std::vector<std::string>{"chat-public: gl hf"}));
    game.send("quit");
}

}  // namespace
