#pragma once
// The test double of GameProcess.h, kept out of the interface's library: only tests, benchmarks,
// fuzzers and the test tools link it.

#include <functional>
#include <set>

#include "platform/GameProcess.h"

namespace platform {

// Test double: a game with a sparse memory, a window title and a run flag.
class FakeGameProcess final : public GameProcess {
public:
    bool attachByTitle(const std::string& t) override;
    bool attached() override;
    void detach() override { bound = false; }
    int pid() const override { return bound ? processId : 0; }
    const std::string& boundTitle() const override { return bound ? title : none_; }
    uint8_t readByte(uint32_t address) override;
    int32_t readLong(uint32_t address) override;
    bool writeText(uint32_t address, const std::string& text, size_t maxBytes) override;
    Focus focus() override;
    Key pressKey(int virtualKey) override;
    bool usedAsShortcut(int virtualKey) override {
        return attached() && shortcuts.count(virtualKey);
    }
    bool watch() override;
    Disturbance disturbance() override { return seen_; }
    bool keysTaken() override;
    void unwatch() override { watching = false; }
    bool takeKeys() override {
        if (otherCopyTyping) return false;
        keysHeld = true;
        return true;
    }
    void releaseKeys() override { keysHeld = false; }
    // Something that could move the keys happens on the desktop; seen only while watched.
    void disturb(Disturbance d) {
        if (watching && seen_ == Disturbance::Nothing) seen_ = d;
    }

    void setLong(uint32_t address, int32_t value);

    std::string title;        // the title of the game's window
    bool running = true;      // the game process exists
    int focusRefusals = 0;    // focus requests and key presses still to fail for want of focus
    bool grabbed = false;     // another program holds the keyboard: no key is pressed
    std::set<int> shortcuts;  // keys another program takes as shortcuts: none is pressed
    bool watching = false;
    int untakenAsks = 0;    // after each key, the asks whether the game took it that say not yet
    bool answering = true;  // false: a hung game, which never says it took the keys
    bool otherCopyTyping = false;  // another copy of the launcher holds the display's keys
    bool keysHeld = false;         // this connection holds them
    // Runs after each focus request ("focus"), each event (with it) and before each answer
    // that the game has not taken the keys yet ("asked"): what a test does at that moment.
    std::function<void(const std::string&)> after;
    bool bound = false;
    int processId = 4242;  // another value stands for the game started again
    std::map<uint32_t, uint8_t> memory;
    std::vector<std::string> events;  // "key 192", "write 0x5c2d5c resetgames"
    int readsLeft = -1;  // reads until the game closes, during the read that finds 0; -1 never
    int attachCalls = 0;
    int focusCalls = 0;
    int reads = 0;

private:
    // Counts a read down; the game closes during the one that finds readsLeft at 0.
    void countRead();
    Focus giveFocus();
    void note(std::string event);
    std::string none_;
    bool refusedLast_ = false;
    Disturbance seen_ = Disturbance::Nothing;
    int asksLeft_ = 0;
};

}  // namespace platform
