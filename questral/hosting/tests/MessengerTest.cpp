// The auto messenger on a fake clock and a fake game: when periodic and game-start messages go
// out, which entry is typed, and that its typing shares the game's one input line in turn.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/AtomicFile.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeGameProcess.h"
#include "platform/fakes/FakeRandom.h"
#include "questral/core/tests/TestWorld.h"
#include "questral/hosting/Messenger.h"

using namespace questral::hosting;

namespace {

struct Rig {
    std::shared_ptr<platform::FakeGameProcess> connection =
        std::make_shared<platform::FakeGameProcess>();
    platform::FakeGameProcess& game = *connection;
    platform::FakeClock clock;
    platform::FakeRandom random;
    GameInput input{clock};
    Messenger m{connection, input, random, clock};
    int row = 6;

    explicit Rig(std::vector<ChatMessage> list, int build = 6) : row(build) {
        game.title = kChatBuilds[build].title;
        m.version = build;
        m.messages = std::move(list);
    }
    void inGame(bool on) { game.memory[kChatBuilds[row].inGameAddress] = on ? 1 : 0; }
    void enable() {
        ASSERT_TRUE(m.attach());
        ASSERT_TRUE(m.start());
    }
    // One second: the tick, then the typing it started runs to its end.
    void second() {
        m.tick();
        for (int i = 0; i < 100; ++i) {
            clock.advance(10);
            m.pump();
        }
    }
    // Lets the typing under way run to its end, without a tick.
    void typeAll() {
        for (int i = 0; i < 300 && input.busy(); ++i) {
            clock.advance(10);
            m.pump();
        }
    }
    // The texts typed so far, each with the key that opened its line ("84:hello").
    std::vector<std::string> typed() const {
        std::vector<std::string> out;
        std::string key;
        for (const auto& e : game.events) {
            if (e.rfind("key ", 0) == 0 && e != "key 13") key = e.substr(4);
            if (e.rfind("write ", 0) == 0) out.push_back(key + ":" + e.substr(e.find(' ', 6) + 1));
        }
        return out;
    }
};

TEST(Messenger, PeriodicMessagesKeepTheirInterval) {
    struct Case {
        const char* interval;
        std::vector<int> sendsAtTick;  // within the first 130 ticks in game
        const char* intervalAfter;
    } cases[] = {
        {"60", {61, 121}, "60"},
        {"2", {}, "2"},              // filled below: tick 3, then every second tick
        {"", {1, 61, 121}, "60"},    // an empty box sends at once, then falls back to 60
        {"45.5", {47, 93}, "45.5"},  // whole seconds, a half to the even number
    };
    for (int t = 3; t <= 130; t += 2) cases[1].sendsAtTick.push_back(t);
    for (const auto& c : cases) {
        Rig r({{"hello", kPublicChat}});
        r.inGame(true);
        r.m.interval = c.interval;
        r.enable();
        std::vector<int> at;
        for (int t = 1; t <= 130; ++t) {
            const size_t before = r.typed().size();
            r.second();
            if (r.typed().size() > before) at.push_back(t);
        }
        EXPECT_EQ(at, c.sendsAtTick) << "interval \"" << c.interval << "\"";
        EXPECT_EQ(r.m.interval, c.intervalAfter) << c.interval;
    }
}

TEST(Messenger, CountdownStandsStillBetweenGames) {
    Rig r({{"hello", kPublicChat}});
    r.m.interval = "3";
    r.enable();
    r.inGame(true);
    r.second();  // 3 -> 2
    r.inGame(false);
    for (int i = 0; i < 10; ++i) r.second();
    EXPECT_EQ(r.m.countdown(), "2");
    r.inGame(true);
    r.second();
    r.second();
    EXPECT_TRUE(r.typed().empty());
    r.second();
    EXPECT_EQ(r.typed(), std::vector<std::string>{"84:hello"});
}

TEST(Messenger, NextEntrySkipsGameStartMessagesForward) {
    struct Case {
        const char* name;
        std::vector<ChatMessage> list;
        bool random;
        std::deque<double> fractions;
        std::vector<std::string> typed;  // after four periodic turns
    } cases[] = {
        {"A B(start) C",
         {{"A", 84}, {"B", 0}, {"C", 89}},
         false,
         {},
         {"89:C", "84:A", "89:C", "84:A"}},
        {"start message last: its turn types nothing",
         {{"A", 84}, {"G", 1}},
         false,
         {},
         {"84:A", "84:A"}},
        {"one entry", {{"only", 192}}, false, {}, {"192:only", "192:only", "192:only", "192:only"}},
        {"random",
         {{"A", 84}, {"B", 89}, {"C", 192}},
         true,
         {0.9, 0.0, 0.5, 0.34},
         {"192:C", "84:A", "89:B", "89:B"}},
        {"random falls on a start message: the next periodic one goes",
         {{"A", 84}, {"G", 2}, {"C", 89}},
         true,
         {0.5, 0.5, 0.1, 0.99},
         {"89:C", "89:C", "84:A", "89:C"}},
    };
    for (auto& c : cases) {
        Rig r(c.list);
        r.m.random = c.random;
        r.random.values = c.fractions;
        r.m.interval = "2";
        r.inGame(true);
        r.enable();
        for (int i = 0; i < 9; ++i) r.second();  // sends at ticks 3, 5, 7 and 9
        EXPECT_EQ(r.typed(), c.typed) << c.name;
    }
}

TEST(Messenger, GameStartMessagesFollowTwentySecondsAfterTheGameStarts) {
    Rig r({{"periodic", 84}, {"gl hf", 0}, {"team up", 1}, {"sv_say hi", 2}});
    r.m.interval = "1000";
    r.m.windowOpened();
    // The opening's own timer fires with no game in progress: nothing is typed.
    r.clock.advance(25000);
    r.m.pump();
    EXPECT_FALSE(r.m.gameStartPending());
    // Enabled while a game already runs: that counts as a start at the first tick.
    r.inGame(true);
    r.enable();
    for (int s = 0; s < 19; ++s) r.second();
    EXPECT_TRUE(r.typed().empty());
    for (int s = 0; s < 6; ++s) r.second();
    EXPECT_EQ(r.typed(), (std::vector<std::string>{"84:gl hf", "89:team up", "192:sv_say hi"}));
    // Still the same game: no second round. A new game starts another.
    for (int s = 0; s < 30; ++s) r.second();
    EXPECT_EQ(r.typed().size(), 3u);
    r.inGame(false);
    r.second();
    r.inGame(true);
    for (int s = 0; s < 25; ++s) r.second();
    EXPECT_EQ(r.typed().size(), 6u);

    // The game closes just before its start messages are due: they are not sent, and the
    // window says why.
    r.inGame(false);
    r.second();
    r.inGame(true);
    for (int s = 0; s < 19; ++s) r.second();
    r.game.running = false;
    r.clock.advance(2000);
    r.m.pump();
    EXPECT_EQ(r.typed().size(), 6u);
    EXPECT_EQ(r.m.problem(), "Qarn game is not open! \"sv_say hi\" was not sent.");
}

TEST(Messenger, TypingWaitsItsTurnBehindTheAutoHost) {
    Rig r({{"start", 0}, {"hello", kPublicChat}});
    r.m.interval = "1";
    r.inGame(true);
    r.enable();
    // The auto host's console command is under way when the messenger's turn comes.
    GameInput::Client autoHost(r.input, r.connection);
    GameInput::Message host;
    host.text = "resetgames";
    host.address = 0x5C2D5C;
    autoHost.type(host);
    r.input.pump();
    r.second();
    r.m.tick();  // the messenger's turn
    for (int i = 0; i < 300; ++i) {
        r.clock.advance(10);
        r.m.pump();
    }
    const std::vector<std::string> expected = {"key 192", "write 0x5c2d5c resetgames", "key 13",
                                               "key 84",  "write 0x5c2d5c hello",      "key 13"};
    EXPECT_EQ(r.game.events, expected);
    // Closing the messenger drops what it queued and has not started.
    r.m.sendNextMessage();
    r.m.sendNextMessage();
    r.m.cancelTyping();
    EXPECT_FALSE(r.input.busy());
}

TEST(Messenger, AMessageThatDoesNotGoOutIsReported) {
    struct Case {
        const char* name;
        const char* text;
        bool gameCloses;  // the game ends between the open key and the text
        const char* problemStart;
    } cases[] = {
        {"sent", "gl hf", false, ""},
        {"game gone", "gl hf", true,
         "The game closed while a message was being typed: \"gl hf\" was not sent."},
        {"no Windows-1252 byte", "\xE5\x90\x8D", false,
         "The message \"\xE5\x90\x8D\" holds a character the game cannot show"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r({{c.text, kPublicChat}});
        r.m.interval = "1";
        r.inGame(true);
        r.enable();
        r.m.tick();
        r.m.tick();  // the second tick in game starts typing: the open key goes out
        r.m.pump();
        ASSERT_EQ(r.game.events.back(), "key 84");
        if (c.gameCloses) r.game.running = false;
        r.typeAll();
        EXPECT_FALSE(r.input.busy());
        EXPECT_EQ(r.m.problem().rfind(c.problemStart, 0), 0u) << r.m.problem();
        if (!*c.problemStart) {
            EXPECT_EQ(r.m.problem(), "");
        }
        // Nothing but the open key reached a game that has gone.
        if (c.gameCloses) {
            EXPECT_EQ(r.game.events.size(), 1u);
        }
    }
    // A message through again, or a new Enable, clears the report; dropping queued messages
    // (Disable, closing the window) is no failure.
    Rig r({{"hi", kPublicChat}});
    r.m.interval = "1";
    r.inGame(true);
    r.enable();
    r.m.tick();
    r.m.tick();
    r.m.pump();
    r.game.running = false;
    r.typeAll();
    ASSERT_NE(r.m.problem(), "");
    r.game.running = true;
    r.m.tick();
    r.typeAll();
    EXPECT_EQ(r.m.problem(), "");
    r.m.sendNextMessage();
    r.m.cancelTyping();
    EXPECT_EQ(r.m.problem(), "");

    // The game window does not take the focus for a while: the window says so at once, and the
    // message goes out once it does.
    r.game.events.clear();
    r.game.focusRefusals = 2;
    r.m.tick();
    r.m.pump();
    EXPECT_EQ(r.m.problem().rfind("The message \"hi\" was not sent: the game window did not "
                                  "take the input focus.",
                                  0),
              0u)
        << r.m.problem();
    for (int i = 0; i < 600 && r.input.busy(); ++i) {
        r.clock.advance(10);
        r.m.pump();
    }
    EXPECT_EQ(r.typed(), (std::vector<std::string>{"84:hi"}));
    EXPECT_EQ(r.m.problem(), "");
}

// A key another program takes as a shortcut, a click or a window while the message was typed:
// the status line says so, and the log keeps it once the message has gone through and the line
// is clear again. A message that may not have arrived is typed again.
TEST(Messenger, WhatAMessageMetIsShownAndLogged) {
    using D = platform::GameProcess::Disturbance;
    struct Row {
        const char* name;
        int shortcut;   // a key another program takes, until the message has been told about
        D disturbance;  // what comes after the open key of the message's first typing
        const char* said;
        size_t typings;
    } rows[] = {
        {"T taken as a shortcut", 84, D::Nothing,
         "The message \"hi\" was not sent: another program uses T as a shortcut. It is tried "
         "again.",
         1},
        {"Enter taken as a shortcut", 13, D::Nothing,
         "The message \"hi\" was not sent: another program uses Enter as a shortcut. It is "
         "tried again.",
         1},
        {"a click while it was typed", 0, D::Input,
         "The message \"hi\" may not have arrived: a click or a key press came while it was "
         "typed. It is sent again.",
         2},
        {"a window while it was typed", 0, D::Window,
         "The message \"hi\" may not have arrived: a window opened while it was typed. It is "
         "sent again.",
         2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r({{"hi", kPublicChat}});
        std::vector<std::string> logged;
        r.m.log = [&](const std::string& text) { logged.push_back(text); };
        r.m.interval = "1";
        r.inGame(true);
        r.enable();
        if (row.shortcut) r.game.shortcuts = {row.shortcut};
        bool disturbed = false;
        r.game.after = [&](const std::string& event) {
            if (event != "key 84" || disturbed || row.disturbance == D::Nothing) return;
            disturbed = true;
            r.game.disturb(row.disturbance);
        };
        r.m.tick();
        r.m.tick();
        for (int i = 0; i < 300 && r.m.problem().empty(); ++i) {
            r.clock.advance(10);
            r.m.pump();
        }
        EXPECT_EQ(r.m.problem(), row.said);
        r.game.shortcuts.clear();
        for (int i = 0; i < 1000 && r.input.busy(); ++i) {
            r.clock.advance(10);
            r.m.pump();
        }
        EXPECT_EQ(r.typed(), std::vector<std::string>(row.typings, "84:hi"));
        EXPECT_EQ(r.m.problem(), "");
        EXPECT_EQ(logged, std::vector<std::string>{row.said});
    }
}

// An interval shorter than typing takes (1 s against 1.2 s), or a game window kept from the keys
// for a while: the next message waits for the last at 0, so no more than one of the messenger's
// is ever queued. Disable drops the one that waits its turn.
TEST(Messenger, MessagesNeverPileUpAndDisableDropsWhatWaits) {
    struct Row {
        const char* name;
        int refusals;    // focus requests the game window refuses, one a second
        size_t atLeast;  // messages typed in 30 s
    } rows[] = {{"typing slower than the interval", 0, 12}, {"game kept from the keys", 12, 6}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r({{"a", kPublicChat}, {"b", kTeamChat}});
        r.m.interval = "1";
        r.inGame(true);
        r.enable();
        r.game.focusRefusals = row.refusals;
        size_t most = 0;
        for (int s = 0; s < 30; ++s) {
            r.m.tick();
            for (int i = 0; i < 100; ++i) {
                r.clock.advance(10);
                r.m.pump();
                most = std::max(most, r.input.pending());
            }
        }
        EXPECT_EQ(most, 1u);
        EXPECT_GE(r.typed().size(), row.atLeast);

        // Its next message waits behind the auto host's command; Disable drops it.
        r.typeAll();
        GameInput::Client autoHost(r.input, r.connection);
        autoHost.type({192, "resetgames", 0x5C2D5C, 79, 900, 500});
        for (int s = 0; s < 3 && r.input.pending() < 2; ++s) r.m.tick();
        ASSERT_EQ(r.input.pending(), 2u);
        const size_t before = r.typed().size();
        r.m.stop();
        r.typeAll();
        EXPECT_EQ(r.typed().size(), before + 1);
        EXPECT_EQ(r.typed().back(), "192:resetgames");
    }
}

TEST(Messenger, InGameFlagOfEachBuild) {
    // Build 4 has no in-game flag: it is in game while its program runs and is bound.
    Rig r({{"hi", 84}}, 4);
    r.m.interval = "1";
    EXPECT_TRUE(r.m.attach());
    EXPECT_EQ(r.m.GameEndAddress, 0u);
    EXPECT_EQ(r.m.MemoryAdress, 0x8723E0u);
    ASSERT_TRUE(r.m.start());
    r.second();
    EXPECT_TRUE(r.m.inGame());
    r.game.running = false;
    r.second();
    EXPECT_FALSE(r.m.inGame());
    // A game that comes back is found again by its title.
    r.game.running = true;
    r.second();
    EXPECT_TRUE(r.m.inGame());
}

TEST(Messenger, EnableNeedsAGameOrConsentAndAList) {
    Rig r({});
    r.game.running = false;
    EXPECT_FALSE(r.m.attach());
    EXPECT_EQ(r.m.MemoryAdress, kChatBuilds[6].chatAddress);
    EXPECT_FALSE(r.m.start());  // an empty list keeps it off
    EXPECT_FALSE(r.m.running());
    r.m.version = -1;
    EXPECT_FALSE(r.m.attach());
}

TEST(Messenger, IntervalBox) {
    const std::pair<const char*, IntervalCheck> cases[] = {
        {"", IntervalCheck::Empty},  {"60", IntervalCheck::Ok},   {" 5 ", IntervalCheck::Ok},
        {"0", IntervalCheck::Bad},   {"-3", IntervalCheck::Bad},  {"abc", IntervalCheck::Bad},
        {"0.4", IntervalCheck::Bad}, {"1e99", IntervalCheck::Bad}};
    for (const auto& [text, want] : cases) EXPECT_EQ(checkInterval(text), want) << text;
}

TEST(Messenger, SettingsRoundTripAndFailedSave) {
    testworld::World w;
    Rig r({{"hello = world", 84}, {"gl", 2}});
    r.m.version = 3;
    r.m.interval = "90";
    r.m.random = true;
    r.m.Changed = true;
    ASSERT_TRUE(r.m.save(w.settings));
    EXPECT_FALSE(r.m.Changed);
    Rig back({});
    EXPECT_TRUE(back.m.load(w.settings).empty());
    EXPECT_EQ(back.m.version, 3);
    EXPECT_EQ(back.m.interval, "90");
    EXPECT_TRUE(back.m.random);
    ASSERT_EQ(back.m.messages.size(), 2u);
    EXPECT_EQ(back.m.messages[0].text, "hello = world");
    EXPECT_EQ(back.m.messages[1].code, 2);

    // A save that fails says so and leaves the list marked as changed (a value differs, so the
    // file is really written).
    r.m.interval = "91";
    r.m.Changed = true;
    platform::setWriteFaultHook([](const char* step) { return std::string(step) != "rename"; });
    EXPECT_FALSE(r.m.save(w.settings));
    platform::setWriteFaultHook({});
    EXPECT_TRUE(r.m.Changed);

    // Stored values it cannot use are reported; the rest loads.
    ASSERT_TRUE(w.settings.write("Chat", "VER", std::string("9")));
    ASSERT_TRUE(w.settings.write("Chat", "MSGKEY1", std::string("T")));
    const auto problems = back.m.load(w.settings);
    EXPECT_EQ(problems.size(), 2u);
    ASSERT_EQ(back.m.messages.size(), 1u);
    EXPECT_EQ(back.m.messages[0].text, "gl");
}

}  // namespace
