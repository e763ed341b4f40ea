// The messenger against the simulated game on a private X server: the game is found by its
// title, its in-game flag read from its memory, and each chat message typed with its mode key,
// whole and in turn with a console command of the auto host.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>

#include "platform/X11GameProcess.h"
#include "questral/core/tests/TestWorld.h"
#include "questral/hosting/Messenger.h"
#include "questral/hosting/tests/GameRig.h"
#include "tools/XDesk.h"
#include "tools/XvfbServer.h"
#include "tools/addins/SampleAddins.h"
#include "tools/simgame/SimGame.h"

// Last: Xlib defines names (None, Status) that the headers above use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;
using namespace questral::hosting;

namespace {

using simgame::logLines;
using simgame::typedLines;
using testworld::waitFor;
// The messenger's window ticks it once a second.
constexpr std::chrono::seconds kTick{1};

// A private X server, and the simulated game of build 2 on it (row 6 of the messenger is the auto
// host's build 2), started by startGame() once the test has set up the desktop it wants.
class MessengerGame : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(x.ok()) << "Xvfb did not start"; }
    void startGame() {
        const fs::path link = world.root.path() / "QARNDEM.EXE";
        fs::create_symlink(tools::builtFile("tools/qarn_simgame"), link);
        game = std::make_unique<tools::ChildProcess>(
            link.string(),
            std::vector<std::string>{"--build", "2", "--game-folder", world.game.string(), "--log",
                                     log.string()},
            x.display());
        ASSERT_TRUE(waitFor([&] { return !logLines(log).empty(); }));
    }

    tools::XvfbServer x;
    testworld::World world;
    const fs::path log = world.root.path() / "game.log";
    std::unique_ptr<tools::ChildProcess> game;
};

TEST_F(MessengerGame, TypesChatIntoTheRunningGame) {
    ASSERT_NO_FATAL_FAILURE(startGame());
    platform::SteadyClock clock;
    testworld::MessengerRig rig(x.display(), clock,
                                {{"gl hf all", kPublicChat}, {"team go", kTeamChat}});
    const auto& connection = rig.connection;
    platform::X11GameProcess& process = rig.process;
    GameInput& input = rig.input;
    Messenger& m = rig.messenger;
    ASSERT_TRUE(m.attach()) << process.lastProblem();
    ASSERT_TRUE(m.start());
    // The auto host's command is typed first; the messenger waits its turn.
    GameInput::Client autoHost(input, connection);
    GameInput::Message host;
    host.text = "resetgames";
    host.address = kChatBuilds[6].chatAddress;
    autoHost.type(host);

    const auto run = testworld::ticking(m, kTick);
    ASSERT_TRUE(waitFor([&] { return typedLines(log).size() >= 3; }, run)) << testworld::slurp(log);
    const auto typed = typedLines(log);
    EXPECT_EQ(typed[0], "console: resetgames");
    EXPECT_EQ(typed[1], "chat-team: team go");
    EXPECT_EQ(typed[2], "chat-public: gl hf all");

    // Between games nothing more is sent.
    game->send("state 0");
    ASSERT_TRUE(waitFor([&] { return !input.busy(); }, [&] { m.pump(); }));
    const size_t before = typedLines(log).size();
    const auto quiet = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    waitFor([&] { return std::chrono::steady_clock::now() >= quiet; }, run);
    EXPECT_EQ(typedLines(log).size(), before);
    game->send("quit");
}

// A window manager that has ended leaves its root properties behind; its check window is gone.
// The messenger must then give the game the focus itself instead of asking nobody for it.
TEST_F(MessengerGame, AWindowManagerThatHasGoneIsNotAskedForTheFocus) {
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
    ASSERT_NO_FATAL_FAILURE(startGame());
    platform::SteadyClock clock;
    testworld::MessengerRig rig(x.display(), clock, {{"gl hf", kPublicChat}});
    Messenger& m = rig.messenger;
    ASSERT_TRUE(m.attach()) << rig.connection->lastProblem();
    ASSERT_TRUE(m.start());
    ASSERT_TRUE(waitFor([&] { return !typedLines(log).empty(); }, testworld::ticking(m, kTick)))
        << testworld::slurp(log) << m.problem();
    EXPECT_EQ(typedLines(log), (std::vector<std::string>{"chat-public: gl hf"}));
    game->send("quit");
}

// While a message is typed the connection sees what could take its keys: a press of the
// desktop's own mouse outside the game window or of its keyboard, a window that opens; never its
// own XTest keys, nor a click into the game itself. Each row does its thing, then opens a window:
// what was seen first tells whether the thing itself was seen.
TEST_F(MessengerGame, WhatCouldTakeTheKeysIsSeenAndShortcutsFound) {
    ASSERT_NO_FATAL_FAILURE(startGame());
    platform::X11GameProcess connection({"QARNDEM.EXE"}, x.display());
    ASSERT_TRUE(connection.attachByTitle(kChatBuilds[6].title)) << connection.lastProblem();
    tools::XDesk desk(x.display());
    ASSERT_TRUE(desk.ok());
    const unsigned long window = desk.findWindow(kChatBuilds[6].title, connection.pid());
    ASSERT_NE(window, 0u);
    using Seen = platform::GameProcess::Disturbance;
    using Key = platform::GameProcess::Key;
    const struct Row {
        const char* name;
        std::function<void()> act;
        Seen first;
    } rows[] = {
        {"nothing", [] {}, Seen::Window},
        {"the launcher's own key",
         [&] {
             connection.focus();
             EXPECT_EQ(connection.pressKey(platform::kVkReturn), Key::Pressed);
         },
         Seen::Window},
        {"a click of the desktop's mouse beside the game",
         [&] { EXPECT_TRUE(desk.clickDesktop()); }, Seen::Input},
        {"a click into the game window", [&] { EXPECT_TRUE(desk.click(window)); }, Seen::Window},
        {"a click beside the game after one into it",
         [&] {
             EXPECT_TRUE(desk.click(window));
             EXPECT_TRUE(desk.clickDesktop());
         },
         Seen::Input},
        {"a key of the desktop's keyboard", [&] { EXPECT_TRUE(desk.pressKey(XK_Shift_L)); },
         Seen::Input},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(connection.watch());
        row.act();
        ASSERT_TRUE(desk.grabKeyboard());  // a menu: a window of its own
        desk.releaseKeyboard();
        ASSERT_TRUE(waitFor([&] { return connection.disturbance() != Seen::Nothing; }));
        EXPECT_EQ(connection.disturbance(), row.first);
        // This game cannot be asked whether it has taken the keys: X has given them to it.
        EXPECT_TRUE(connection.keysTaken());
        connection.unwatch();
    }

    // A hotkey tool holds Enter, however it grabs it: with any modifiers or with none, through
    // the core protocol or XInput 2, on any keyboard, on the root window or a window around the
    // game's (here a frame a window manager would make). No key of ours goes to it. Our look at
    // a key leaves no grab of its own behind, and a shortcut of Control+T is no shortcut for T.
    using Grab = tools::XDesk::Grab;
    const unsigned long frame = desk.frame(window);
    ASSERT_NE(frame, 0u);
    const struct Grabber {
        const char* name;
        Grab how;
        unsigned int modifiers;
        unsigned long on;
    } grabbers[] = {
        {"core, any modifiers, root", Grab::Core, tools::XDesk::kAnyModifiers, 0},
        {"core, no modifiers, frame", Grab::Core, 0, frame},
        {"core, no modifiers, the game's own window", Grab::Core, 0, window},
        {"XInput 2, no modifiers, the game's own window", Grab::XInput2, 0, window},
        {"XInput 2, any modifiers, root", Grab::XInput2, tools::XDesk::kAnyModifiers, 0},
        {"XInput 2, no modifiers, root", Grab::XInput2, 0, 0},
        {"XInput 2, any modifiers, frame", Grab::XInput2, tools::XDesk::kAnyModifiers, frame},
        {"XInput 2, another keyboard", Grab::XInput2OtherKeyboard, tools::XDesk::kAnyModifiers, 0},
    };
    for (const auto& grabber : grabbers) {
        SCOPED_TRACE(grabber.name);
        ASSERT_TRUE(desk.grabShortcut(XK_Return, grabber.modifiers, grabber.how, grabber.on));
        EXPECT_TRUE(connection.usedAsShortcut(platform::kVkReturn));
        EXPECT_FALSE(connection.usedAsShortcut(84));
        connection.focus();
        EXPECT_EQ(connection.pressKey(platform::kVkReturn), Key::Shortcut);
        EXPECT_EQ(desk.keysWhileGrabbed(), 0);
        desk.releaseShortcut();
        EXPECT_FALSE(connection.usedAsShortcut(platform::kVkReturn));
    }
    for (Grab how : {Grab::Core, Grab::XInput2}) {
        ASSERT_TRUE(desk.grabShortcut(XK_t, ControlMask, how));
        EXPECT_FALSE(connection.usedAsShortcut(84));
        desk.releaseShortcut();
    }
    game->send("quit");
}

// A watch that ends with the desktop's input still on its way takes that input and lets it go:
// none is left queued, or held for good (the leak check at the end of the run sees it).
TEST_F(MessengerGame, AWatchLeavesNoEventBehind) {
    ASSERT_NO_FATAL_FAILURE(startGame());
    platform::X11GameProcess connection({"QARNDEM.EXE"}, x.display());
    ASSERT_TRUE(connection.attachByTitle(kChatBuilds[6].title)) << connection.lastProblem();
    tools::XDesk desk(x.display());
    ASSERT_TRUE(desk.ok());
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(connection.watch());
        EXPECT_TRUE(desk.pressKey(XK_Shift_L));
        EXPECT_TRUE(desk.clickDesktop());
        connection.unwatch();
    }
    game->send("quit");
}

// A game that answers nothing would take the keys and never act on them: a stopped one says so.
// Only one connection at a time, of this copy of the launcher or another, types on a display.
TEST_F(MessengerGame, AStoppedGameAndAnotherTypistKeepTheKeysBack) {
    ASSERT_NO_FATAL_FAILURE(startGame());
    platform::X11GameProcess connection({"QARNDEM.EXE"}, x.display());
    ASSERT_TRUE(connection.attachByTitle(kChatBuilds[6].title)) << connection.lastProblem();
    ASSERT_TRUE(connection.watch());
    EXPECT_TRUE(connection.keysTaken());
    ASSERT_EQ(kill(connection.pid(), SIGSTOP), 0);
    EXPECT_TRUE(waitFor([&] { return !connection.keysTaken(); }));
    ASSERT_EQ(kill(connection.pid(), SIGCONT), 0);
    EXPECT_TRUE(waitFor([&] { return connection.keysTaken(); }));
    connection.unwatch();

    platform::X11GameProcess other({"QARNDEM.EXE"}, x.display());
    ASSERT_TRUE(connection.takeKeys());
    EXPECT_FALSE(other.takeKeys());
    connection.releaseKeys();
    EXPECT_TRUE(other.takeKeys());
    EXPECT_FALSE(connection.takeKeys());
    other.releaseKeys();
    // The lock lives in the user's runtime folder, one for each display.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR")) {
        EXPECT_TRUE(fs::exists(fs::path(run) / ("questral-keys-" + x.display() + ".lock")));
    }
    game->send("quit");
}

}  // namespace
