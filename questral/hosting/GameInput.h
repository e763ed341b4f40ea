#pragma once
// The one line of input into the running game. Everything the launcher types there (the auto
// host's console commands, the messenger's chat lines) waits its turn in this FIFO, so two
// writers can never mix their keys and texts. Each message is paced by the clock, not by
// sleeping: open key, a pause for the game to open its input line, the text, a pause, Enter.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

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
        // Runs once the message is through (true) or could not be typed (false).
        std::function<void(bool)> done;
        int64_t afterMs = 0;          // wait after Enter before the next message
        const void* owner = nullptr;  // who queued it, for cancelOwned()
    };

    GameInput(platform::GameProcess& game, const platform::Clock& clock)
        : game_(game), clock_(clock) {}

    void enqueue(Message m);
    // Runs every step that is due now. Call it from a short timer while busy().
    void pump();
    bool busy() const { return !queue_.empty(); }
    size_t pending() const { return queue_.size(); }
    // When the next step is due (clock milliseconds); only meaningful while busy().
    int64_t nextDueMs() const { return dueMs_; }
    // Drops every waiting message; their `done` runs with false.
    void cancelAll();
    // Drops the messages of one owner that have not started; one under way is finished, so
    // the game's input line is never left open.
    void cancelOwned(const void* owner);

private:
    enum class Step { OpenKey, Text, Enter };
    void finish(bool ok);

    platform::GameProcess& game_;
    const platform::Clock& clock_;
    std::deque<Message> queue_;
    Step step_ = Step::OpenKey;
    int64_t dueMs_ = 0;
    bool ok_ = true;
};

}  // namespace questral::hosting
