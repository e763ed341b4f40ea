#include "GameInput.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "platform/Cp1252.h"

namespace questral::hosting {

namespace {

using Results = std::vector<GameInput::Result>;

struct Entry {
    GameInput::Message message;
    uint64_t id = 0;
    std::shared_ptr<platform::GameProcess> game;
    std::weak_ptr<Results> results;  // expired once the client that queued it has gone
    int keyTries = 0;                // failed presses of the key now due
    // The reason last told while the message waits to be tried again; Sent for none yet.
    GameInput::Outcome told = GameInput::Outcome::Sent;
};

using Key = platform::GameProcess::Key;
using Focus = platform::GameProcess::Focus;

// Why a key that may go later was not pressed, as the tools are told.
GameInput::Outcome reasonOf(Key key) {
    return key == Key::Grabbed ? GameInput::Outcome::Grabbed : GameInput::Outcome::NoFocus;
}

}  // namespace

struct GameInput::Core {
    // Each key follows a step that makes the game window the one keys go to.
    enum class Step { Focus, OpenKey, Text, EnterFocus, Enter };

    explicit Core(const platform::Clock& c) : clock(c) {}

    void enqueue(Entry e) {
        const bool wasIdle = queue.empty();
        queue.push_back(std::move(e));
        if (!wasIdle) return;
        startFront();
        // A pause asked for after the last message still holds.
        dueMs = std::max(dueMs, clock.nowMs());
        if (wake) wake();
    }

    void startFront() {
        step = Step::Focus;
        outcome = Outcome::Sent;
        keyDueMs = 0;
        if (!queue.empty()) queue.front().keyTries = 0;
    }

    // A key the game did not take while it still runs: tried again later. Before the open key
    // the tool is told at once, and again when the reason changes, so it can say the message was
    // not sent and why. False once the tries are used up.
    bool retryKey(Entry& e, Outcome reason) {
        if (++e.keyTries >= kKeyTries) return false;
        if (!begun() && reason != e.told) {
            e.told = reason;
            if (auto results = e.results.lock())
                results->push_back({e.id, reason, e.message.text, true});
        }
        dueMs = clock.nowMs() + kKeyRetryMs;
        return true;
    }

    // Why a step failed: the game has gone, or something else.
    Outcome failure(platform::GameProcess& game, Outcome otherwise) const {
        return game.attached() ? otherwise : Outcome::GameGone;
    }

    // Presses a key; Pressed, or the step to go back to has been set (a retry) or the message
    // has ended. `again`: the focus step before this key.
    bool press(Entry& e, int key, Step again) {
        platform::GameProcess& game = *e.game;
        const Key k = game.pressKey(key);
        if (k == Key::Pressed) return true;
        const bool passes = k == Key::NoFocus || k == Key::Grabbed;
        if (passes && game.attached() && retryKey(e, reasonOf(k))) {
            step = again;
            return false;
        }
        if (outcome == Outcome::Sent) outcome = failure(game, Outcome::KeyFailed);
        finish();
        return false;
    }

    void pump() {
        while (!queue.empty() && clock.nowMs() >= dueMs) {
            Entry& e = queue.front();
            platform::GameProcess& game = *e.game;
            const Message& m = e.message;
            // The rest of a message goes only to the game that took its open key: one that
            // has closed, or another bound since, gets no text and no Enter.
            if (begun() && (!game.attached() || game.pid() != pid)) {
                outcome = Outcome::GameGone;
                finish();
                continue;
            }
            switch (step) {
                case Step::Focus:
                case Step::EnterFocus: {
                    const bool forEnter = step == Step::EnterFocus;
                    // A message whose tool has gone is not begun.
                    if (!forEnter && e.results.expired()) {
                        queue.pop_front();
                        startFront();
                        break;
                    }
                    const Focus focus = game.focus();
                    if (focus == Focus::Refused) {
                        if (game.attached() && retryKey(e, Outcome::NoFocus)) break;
                        if (outcome == Outcome::Sent) outcome = failure(game, Outcome::KeyFailed);
                        finish();
                        break;
                    }
                    step = forEnter ? Step::Enter : Step::OpenKey;
                    // The game may still be making its window the active one (Wine does so
                    // once it has read the request); a key before that goes to the window
                    // that was active.
                    dueMs = std::max(keyDueMs,
                                     focus == Focus::Given ? clock.nowMs() + kFocusSettleMs : 0);
                    break;
                }
                case Step::OpenKey:
                    // No line is opened when it fails, so there is nothing to close.
                    if (!press(e, m.openKey, Step::Focus)) break;
                    e.keyTries = 0;
                    pid = game.pid();
                    step = Step::Text;
                    dueMs = clock.nowMs() + m.settleMs;
                    break;
                case Step::Text:
                    if (!game.writeText(m.address, m.text, m.cap)) {
                        outcome =
                            failure(game, platform::utf8ToCp1252(m.text) ? Outcome::KeyFailed
                                                                         : Outcome::TextRefused);
                        // An empty line, so the Enter below cannot send what stood there.
                        game.writeText(m.address, {}, m.cap);
                    }
                    // Enter goes out even after a failed write: it closes the line we opened.
                    // Its focus step comes early enough for the pause it may need.
                    step = Step::EnterFocus;
                    keyDueMs = clock.nowMs() + m.enterDelayMs;
                    dueMs = std::max(clock.nowMs(), keyDueMs - kFocusSettleMs);
                    break;
                case Step::Enter:
                    if (press(e, platform::kVkReturn, Step::EnterFocus)) finish();
                    break;
            }
        }
    }

    void finish() {
        Entry e = std::move(queue.front());
        queue.pop_front();
        dueMs = clock.nowMs() + e.message.afterMs;
        if (auto results = e.results.lock())
            results->push_back({e.id, outcome, std::move(e.message.text)});
        startFront();
    }

    // The open key has gone out: the game's input line is open.
    bool begun() const {
        return step == Step::Text || step == Step::EnterFocus || step == Step::Enter;
    }
    bool underWay() const { return !queue.empty() && begun(); }

    // Drops the waiting messages of one client; one under way stays.
    void drop(const Results* owner) {
        std::deque<Entry> kept;
        for (size_t i = 0; i < queue.size(); ++i) {
            const bool mine = queue[i].results.lock().get() == owner;
            if (!mine || (i == 0 && underWay())) kept.push_back(std::move(queue[i]));
        }
        const bool frontKept = underWay() && !kept.empty();
        queue = std::move(kept);
        if (!frontKept) startFront();
    }

    const platform::Clock& clock;
    std::deque<Entry> queue;
    Step step = Step::Focus;
    int64_t dueMs = 0;
    Outcome outcome = Outcome::Sent;
    int pid = 0;           // the game that took the open key of the message under way
    int64_t keyDueMs = 0;  // the earliest a focus step may let its key go
    uint64_t lastId = 0;
    std::function<void()> wake;
};

GameInput::GameInput(const platform::Clock& clock) : core_(std::make_shared<Core>(clock)) {}

GameInput::~GameInput() = default;

void GameInput::pump() { core_->pump(); }
bool GameInput::busy() const { return !core_->queue.empty(); }
size_t GameInput::pending() const { return core_->queue.size(); }
int64_t GameInput::nextDueMs() const { return core_->dueMs; }
void GameInput::setWake(std::function<void()> wake) { core_->wake = std::move(wake); }

GameInput::Client::Client(GameInput& input, std::shared_ptr<platform::GameProcess> game)
    : core_(input.core_), game_(std::move(game)), results_(std::make_shared<Results>()) {}

GameInput::Client::~Client() { cancel(); }

uint64_t GameInput::Client::type(Message m) {
    Entry e{std::move(m), ++core_->lastId, game_, results_};
    const uint64_t id = e.id;
    core_->enqueue(std::move(e));
    return id;
}

void GameInput::Client::cancel() { core_->drop(results_.get()); }

std::vector<GameInput::Result> GameInput::Client::takeResults() {
    return std::exchange(*results_, {});
}

bool GameInput::Client::typing() const {
    for (const auto& e : core_->queue)
        if (e.results.lock() == results_) return true;
    return false;
}

}  // namespace questral::hosting
