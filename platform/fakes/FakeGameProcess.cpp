/*
 * Acts out the game for tests. Reads and text writes use a sparse byte map, and focus and key
 * presses answer from counters the test sets. Writes, key presses and focus requests can run the
 * test's `after` hook. Every read counts toward `readsLeft`, which can close the game mid-read,
 * and `attached()` then drops the binding.
 */
#include "platform/fakes/FakeGameProcess.h"

#include <utility>

namespace platform {

bool FakeGameProcess::attachByTitle(const std::string& t) {
    ++attachCalls;
    // Binds only while the game runs and the title matches exactly; a failed attach also drops an
    // earlier binding.
    bound = running && t == title;
    return bound;
}

bool FakeGameProcess::attached() {
    // A game that stopped running loses its binding here, which is how the read that closes the
    // game returns 0.
    if (bound && !running) bound = false;
    return bound;
}

void FakeGameProcess::countRead() {
    ++reads;
    // Post-decrement: with readsLeft 2 the third read finds 0, stops the game and leaves -1, so it
    // never fires again.
    if (readsLeft >= 0 && readsLeft-- == 0) running = false;
}

uint8_t FakeGameProcess::readByte(uint32_t address) {
    countRead();
    if (!attached()) return 0;
    auto it = memory.find(address);
    return it == memory.end() ? 0 : it->second;
}

int32_t FakeGameProcess::readLong(uint32_t address) {
    countRead();
    if (!attached()) return 0;
    uint32_t v = 0;
    // Little-endian, with missing bytes read as 0: bytes 0x78, 0x56, 0x34, 0x12 give 0x12345678.
    for (uint32_t i = 0; i < 4; ++i) {
        auto it = memory.find(address + i);
        if (it != memory.end()) v |= uint32_t(it->second) << (8 * i);
    }
    return static_cast<int32_t>(v);
}

void FakeGameProcess::setLong(uint32_t address, int32_t value) {
    for (uint32_t i = 0; i < 4; ++i)
        memory[address + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

bool FakeGameProcess::writeText(uint32_t address, const std::string& text, size_t maxBytes) {
    std::string bytes;
    if (!attached() || !gameTextBytes(text, maxBytes, bytes)) return false;
    for (size_t i = 0; i < bytes.size(); ++i)
        memory[address + static_cast<uint32_t>(i)] = static_cast<uint8_t>(bytes[i]);
    char head[32];
    std::snprintf(head, sizeof head, "write 0x%x ", address);
    // The logged text leaves out the final byte of what was written.
    note(head + bytes.substr(0, bytes.size() - 1));
    return true;
}

GameProcess::Focus FakeGameProcess::focus() {
    // The hook runs after the answer is settled, so state a test changes there affects only later
    // calls.
    const Focus f = giveFocus();
    if (after) after("focus");
    return f;
}

GameProcess::Focus FakeGameProcess::giveFocus() {
    ++focusCalls;
    if (!attached()) return Focus::Refused;
    if (focusRefusals > 0) {
        --focusRefusals;
        refusedLast_ = true;
        return Focus::Refused;
    }
    // The first success after a refusal reports Given and later ones Held; std::exchange clears
    // the flag as it reads it.
    return std::exchange(refusedLast_, false) ? Focus::Given : Focus::Held;
}

void FakeGameProcess::note(std::string event) {
    events.push_back(std::move(event));
    if (after) after(events.back());
}

GameProcess::Key FakeGameProcess::pressKey(int virtualKey) {
    if (!attached()) return Key::Unbound;
    if (grabbed) return Key::Grabbed;
    if (shortcuts.count(virtualKey)) return Key::Shortcut;
    // Key presses draw on the same refusal count as focus requests.
    if (focusRefusals > 0) {
        --focusRefusals;
        return Key::NoFocus;
    }
    // Each pressed key resets how many keysTaken() asks will answer not yet.
    asksLeft_ = untakenAsks;
    note("key " + std::to_string(virtualKey));
    return Key::Pressed;
}

bool FakeGameProcess::watch() {
    if (!attached()) return false;
    watching = true;
    seen_ = Disturbance::Nothing;
    return true;
}

bool FakeGameProcess::keysTaken() {
    if (!answering) return false;
    // With untakenAsks 2, the first two asks after a key run the hook and return false, and the
    // third returns true.
    if (asksLeft_ == 0) return true;
    if (after) after("asked");
    --asksLeft_;
    return false;
}

}  // namespace platform
