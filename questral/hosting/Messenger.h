#pragma once
// The auto messenger: while a game is in progress it types one periodic chat message at a fixed
// interval, and once per game, 20 s after the game has started, every game-start message. It
// is a state machine on the injected clock: tick() runs every second while enabled, pump() on a
// short timer does what is due of the game-start timer and of the typing. Everything it types
// goes through the shared game-input queue, behind whatever the auto host is typing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GameInput.h"
#include "platform/Clock.h"
#include "platform/GameProcess.h"
#include "platform/Random.h"
#include "questral/core/Settings.h"

namespace questral::hosting {

// The game builds the messenger knows, in the order of its chooser.
struct ChatBuild {
    const char* option;      // the chooser's text
    const char* title;       // exact window title
    uint32_t chatAddress;    // where a message's text is written
    uint32_t inGameAddress;  // a byte that is not 0 while a game runs; 0: none
};
inline constexpr ChatBuild kChatBuilds[7] = {
    {"qarn, demo V0.99.49", "Kestrava Brennhold, Demo V0.99.49", 0xDE575C, 0x5A7F54},
    {"qarn, full V1.00.42", "Kestrava Brennhold,  V1.00.42", 0x11038DC, 0x650274},
    {"kv2, full V1.0.15", "Kestrava 2,  V1.06.15", 0xAB045C, 0x680E3C},
    {"kvvyx, demo", "Kestrava, Demo V0.0.7.33", 0x85B6D4, 0x9B9BD0},
    {"kvvyx, full V1.3.0.37", "Kestrava,  V1.3.0.37", 0x8723E0, 0},
    {"kvvyx, full V1.2.2.4", "Kestrava,  V1.2.2.4", 0x875F34, 0x9D7D8C},
    {"qarn V1.0.31!", "Kestrava Brennhold,  V1.00.31", 0x5C2D5C, 0x6475F4},
};
inline constexpr int kChatBuildCount = 7;

// Message types: the key pressed before a periodic message's text is its code; codes 0..2 mark
// game-start messages, typed after the keys 84, 89 and 192.
inline constexpr long long kPublicChat = 84, kTeamChat = 89, kConsole = 192;
inline bool isGameStartCode(long long code) { return code >= 0 && code <= 2; }
int keyOfCode(long long code);

// The six types of the message dialog, in its order: caption and code.
struct ChatType {
    const char* caption;
    long long code;
};
extern const ChatType kChatTypes[6];
// The dialog row of a code; -1 for a code it has no row for.
int chatTypeRow(long long code);

struct ChatMessage {
    std::string text;
    long long code = kPublicChat;
};

// Delays of the game-start timer and of typing, in milliseconds.
inline constexpr int64_t kGameStartDelayMs = 20000;
inline constexpr int64_t kChatSettleMs = 700, kChatEnterDelayMs = 500, kGameStartPauseMs = 101;
// Bytes of text the chat line takes before its NUL.
inline constexpr size_t kChatTextCap = 79;
inline constexpr const char* kDefaultInterval = "60";

// What the interval box may hold: nothing yet, or a whole number of seconds of at least 1.
enum class IntervalCheck { Ok, Empty, Bad };
IntervalCheck checkInterval(const std::string& text);
// The whole-number value of a text (halves to even), nullopt for text that is no number.
std::optional<long long> wholeNumber(const std::string& text);

class Messenger {
public:
    // `game` is the messenger's own connection to the game; it types through `input`, the
    // queue every tool shares.
    Messenger(std::shared_ptr<platform::GameProcess> game, GameInput& input,
              platform::Random& random, const platform::Clock& clock);

    // The list and the options, as the window shows them.
    std::vector<ChatMessage> messages;
    int current = -1;  // the selected entry
    int version = 0;   // the chosen build's row, -1 for none
    std::string interval = kDefaultInterval;
    bool random = false;
    // The list or an option was changed since it was loaded or saved.
    bool Changed = false;
    // Where each problem() is written as it arises, so that what one message met is still
    // there once the next has cleared the status line.
    std::function<void(const std::string&)> log;
    uint32_t MemoryAdress = 0, GameEndAddress = 0;

    // Loads [Chat]; every stored value that cannot be used is described in the result (the
    // rest loads).
    std::vector<std::string> load(const Settings& settings);
    // Writes [Chat] in one atomic change; Changed is cleared only when it worked.
    platform::Result<void> save(Settings& settings);

    // The window has opened: the game-start timer starts, as it does at each opening.
    void windowOpened();
    // Enable, first step: binds to the chosen build's game and takes its addresses. False when
    // no build is chosen or its game is not found (the addresses stay as they were then).
    bool attach();
    // Enable, second step: false with an empty list (the messenger stays off).
    bool start();
    // Disable: no more ticks, and what it queued and has not begun typing is dropped (a
    // message under way is typed to its end, so the game's input line is not left open).
    void stop();
    bool running() const { return running_; }

    void tick();
    void pump();
    // True while something waits: typing, or the game-start timer.
    bool busy() const { return typist_.typing() || gameStartDueMs_.has_value(); }
    bool gameStartPending() const { return gameStartDueMs_.has_value(); }
    bool inGame() const { return inGame_; }
    // The countdown the window shows (lbltime).
    const std::string& countdown() const { return countdown_; }
    // Why the last message could not be typed, for the window's status line; "" once a message
    // went through again.
    const std::string& problem() const { return problem_; }

    void sendNextMessage();
    void sendGameStartMessages();
    // Drops what this messenger queued and has not started typing.
    void cancelTyping();

private:
    void type(const ChatMessage& m, int key, int64_t afterMs);
    void typed(const GameInput::Result& result);
    bool readInGame();

    std::shared_ptr<platform::GameProcess> game_;
    GameInput& input_;
    GameInput::Client typist_;
    platform::Random& random_;
    const platform::Clock& clock_;
    bool running_ = false;
    bool inGame_ = false, wasInGame_ = false;
    std::string countdown_;
    std::string problem_;
    std::string boundTitle_;  // the build whose game Enable looked for
    std::optional<int64_t> gameStartDueMs_;
};

}  // namespace questral::hosting
