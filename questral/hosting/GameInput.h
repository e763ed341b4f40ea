#pragma once
// The one line of input into the running game. Everything the launcher types there (the auto
// host's console commands, the messenger's chat lines) waits its turn in this FIFO, so two
// writers can never mix their keys and texts. Each message is paced by the clock, not by
// sleeping: the focus, open key, a pause for the game to open its input line, the text, a
// pause, Enter.
//
// Each tool types through a Client of its own, with its own connection to the game it asked
// for. The queue never calls back into a tool: a tool collects how its messages ended from its
// client. A client that goes (its window closed) takes its waiting messages with it; a message
// already under way is typed to its Enter through the connection it holds, so the game's input
// line is never left open, and its outcome is dropped.
//
// Before each of its two keys a message makes the game window the one keys go to, and a key
// goes only to a game window that holds the focus while no other program holds the keyboard or
// the pointer or takes one of the message's keys as a shortcut. When that fails (another window
// took the focus and keeps it, an open menu holds the keyboard, a hotkey tool holds Enter), no
// key is pressed: the message is reported as not sent, with the reason, and tried again a little
// later, up to kKeyTries times.
//
// A message is sent only when nothing that can move keys elsewhere happened from the moment its
// game window was given the focus until the game had taken its last key: a click outside the game
// window or a key press on the desktop's own mouse or keyboard, or a window that opened; and only
// when the game said it had taken them. When such a thing comes before the first key, the message
// waits until the desktop has been quiet for a moment, up to kKeyTries times, the tool told; when
// it comes later, the message may not have arrived: that is reported, and the message is typed
// again, whole, once the desktop has been quiet for a moment (a duplicate is better than a loss),
// up to kKeyTries times.
//
// No key goes to a game that does not answer (hung, or stopped), and none while another copy of
// the launcher types on the same display: the one waits kTakenWaitMs, the other kKeysWaitMs, then
// the message is reported as not sent and tried again, as for a key.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/GameProcess.h"

namespace questral::hosting {

class GameInput {
public:
    struct Message {
        int openKey = platform::kVkConsole;  // the key that opens the input line
        std::string text;                    // UTF-8
        uint32_t address = 0;                // where the input line's text lives
        size_t cap = 79;                     // bytes the line takes before its NUL
        int64_t settleMs = 900;              // wait after the open key
        int64_t enterDelayMs = 500;          // wait between the text and Enter
        int64_t afterMs = 0;                 // wait after Enter before the next message
    };

    enum class Outcome {
        Sent,
        GameGone,     // no game was bound, or it closed while the message was typed
        TextRefused,  // a character the game's code page lacks
        NoFocus,      // the game did not take the input focus; the message is tried again
        Grabbed,      // another program holds the keyboard or the pointer; tried again
        Shortcut,     // another program takes a key of the message as a shortcut; tried again
        KeyFailed,    // the game is there but a key could not be pressed, even after retries
        // Something that can move keys elsewhere happened while it was typed, or the game did
        // not say it took them; typed again.
        MayNotHaveArrived,
        NoAnswer,   // the game does not answer (hung, stopped): no key is pressed; tried again
        OtherCopy,  // another copy of the launcher types on the display; tried again
        Restless,   // the desktop's mouse and keyboard were never still before the first key
    };
    // How often a key the game did not take is tried, and how far apart.
    static constexpr int kKeyTries = 30;
    static constexpr int64_t kKeyRetryMs = 1000;
    // The pause between giving the game the focus and a key.
    static constexpr int64_t kFocusSettleMs = 200;
    // How long the game is waited for to take the last key of a message, or to answer before
    // the first, and how often asked.
    // Roomy: a game under a heavy load is slow to answer, and a message it is taken not to have
    // got is typed again.
    static constexpr int64_t kTakenWaitMs = 10000, kTakenPollMs = 10;
    // How long another copy of the launcher that types on the display is waited for, and how
    // often looked at.
    static constexpr int64_t kKeysWaitMs = 30000, kKeysPollMs = 100;
    struct Result {
        uint64_t id = 0;
        Outcome outcome = Outcome::Sent;
        std::string text;
        // A notice while the message still waits to be tried again (NoFocus, Grabbed,
        // Shortcut, MayNotHaveArrived, NoAnswer, OtherCopy, Restless): the result of the message
        // itself, with the same id, comes later.
        bool retrying = false;
        int key = 0;  // Shortcut: the key another program takes
        // MayNotHaveArrived: what came while the message was typed.
        platform::GameProcess::Disturbance disturbance =
            platform::GameProcess::Disturbance::Nothing;
    };
    // What the tools say after a message's text for the outcomes they share (NoFocus, Grabbed,
    // Shortcut, MayNotHaveArrived, NoAnswer, OtherCopy, Restless): "was not sent: ... It is
    // tried again."
    static std::string whyNot(const Result& result);

    explicit GameInput(const platform::Clock& clock);
    ~GameInput();
    GameInput(const GameInput&) = delete;
    GameInput& operator=(const GameInput&) = delete;

    // Runs every step that is due now. Call it from a short timer while busy().
    void pump();
    bool busy() const;
    size_t pending() const;
    // When the next step is due (clock milliseconds); only meaningful while busy().
    int64_t nextDueMs() const;
    // Called whenever a message arrives while the queue is idle, so the program can pump the
    // queue on a timer of its own until it is idle again, whichever window has closed since.
    void setWake(std::function<void()> wake);

    struct Core;  // shared with the clients, so neither outlives what it uses

    class Client {
    public:
        Client(GameInput& input, std::shared_ptr<platform::GameProcess> game);
        ~Client();
        Client(const Client&) = delete;
        Client& operator=(const Client&) = delete;

        // Queues a message typed through this client's connection; its id for the result.
        uint64_t type(Message m);
        // Drops this client's messages that have not started; one under way is finished and
        // its result still comes.
        void cancel();
        // Results of this client's messages that ended since the last call, in order.
        std::vector<Result> takeResults();
        // True while a message of this client waits or is being typed.
        bool typing() const;
        platform::GameProcess& game() const { return *game_; }

    private:
        std::shared_ptr<Core> core_;
        std::shared_ptr<platform::GameProcess> game_;
        std::shared_ptr<std::vector<Result>> results_;
    };

private:
    std::shared_ptr<Core> core_;
};

}  // namespace questral::hosting
