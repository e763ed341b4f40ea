#include "GameInput.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "platform/Cp1252.h"

namespace questral::hosting {

namespace {

using Results = std::vector<GameInput::Result>;

using Disturbance = platform::GameProcess::Disturbance;

struct Entry {
    GameInput::Message message;
    uint64_t id = 0;
    std::shared_ptr<platform::GameProcess> game;
    std::weak_ptr<Results> results;  // expired once the client that queued it has gone
    int keyTries = 0;                // failed presses of the key now due
    int typings = 0;                 // times it was typed whole and may not have arrived
    int quietWaits = 0;              // times its first key waited for the desktop to be still
    bool watching = false;           // the desktop is watched for it
    bool holdsKeys = false;          // no other copy of the launcher types on its display
    // The reason last told while the message waits to be tried again, and its key; Sent for
    // none yet.
    GameInput::Outcome told = GameInput::Outcome::Sent;
    int toldKey = 0;

    void tell(GameInput::Outcome outcome, int key = 0, Disturbance why = Disturbance::Nothing) {
        if (auto r = results.lock()) r->push_back({id, outcome, message.text, true, key, why});
    }
    // Its typing has ended or will not begin.
    void letGo() {
        if (watching) game->unwatch();
        watching = false;
        if (holdsKeys) game->releaseKeys();
        holdsKeys = false;
    }
};

using Key = platform::GameProcess::Key;
using Focus = platform::GameProcess::Focus;

// Why a key that may go later was not pressed, as the tools are told.
GameInput::Outcome reasonOf(Key key) {
    switch (key) {
        case Key::Grabbed:
            return GameInput::Outcome::Grabbed;
        case Key::Shortcut:
            return GameInput::Outcome::Shortcut;
        default:
            return GameInput::Outcome::NoFocus;
    }
}

}  // namespace

std::string GameInput::whyNot(const Result& r) {
    const std::string again = r.retrying ? " It is tried again." : "";
    switch (r.outcome) {
        case Outcome::NoFocus:
            return "was not sent: the game window did not take the input focus." + again;
        case Outcome::Grabbed:
            return "was not sent: another program holds the keyboard or the mouse (an open menu, "
                   "perhaps)." +
                   again;
        case Outcome::Shortcut:
            return "was not sent: another program uses " + platform::keyName(r.key) +
                   " as a shortcut." + again;
        case Outcome::NoAnswer:
            return "was not sent: the game does not answer." + again;
        case Outcome::OtherCopy:
            return "was not sent: another copy of the launcher is typing into the game." + again;
        case Outcome::Restless:
            return r.retrying ? "was not sent yet: it waits for the keyboard and the mouse to be "
                                "still."
                              : "was not sent: the keyboard and the mouse were never still for "
                                "long enough.";
        case Outcome::MayNotHaveArrived: {
            const std::string what = r.disturbance == Disturbance::Window ? "a window opened"
                                     : r.disturbance == Disturbance::NoAnswer
                                         ? "the game stopped answering"
                                         : "a click or a key press came";
            return "may not have arrived: " + what + " while it was typed" +
                   (r.retrying ? ". It is sent again." : ", every time it was sent.");
        }
        default:
            return {};
    }
}

struct GameInput::Core {
    // A message starts by taking the display's keys from the launcher's other copies and
    // watching the desktop, and goes on once the game answers. Each key follows a step that
    // makes the game window the one keys go to; the message ends once the game has taken its
    // Enter.
    enum class Step { Start, Answer, Focus, OpenKey, Text, EnterFocus, Enter, Taken };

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
        step = Step::Start;
        lockWaitByMs = 0;
        outcome = Outcome::Sent;
        disturbance = Disturbance::Nothing;
        keyDueMs = 0;
        pid = 0;
        if (!queue.empty()) queue.front().keyTries = 0;
    }

    // A key the game did not take while it still runs: tried again later. Before the open key
    // the tool is told at once, and again when the reason changes, so it can say the message was
    // not sent and why. False once the tries are used up.
    bool retryKey(Entry& e, Outcome reason, int key) {
        if (++e.keyTries >= kKeyTries) return false;
        if (!begun() && (reason != e.told || key != e.toldKey)) {
            e.told = reason;
            e.toldKey = key;
            e.tell(reason, key);
        }
        dueMs = clock.nowMs() + kKeyRetryMs;
        return true;
    }

    // Something came that could have moved the keys of the message typed whole: it is typed
    // again once the desktop has been quiet for a moment, the tool told at once. False once it
    // has been typed as often as a key is tried.
    bool typeAgain(Entry& e, Disturbance why) {
        if (++e.typings >= kKeyTries || e.results.expired()) return false;
        e.tell(Outcome::MayNotHaveArrived, 0, why);
        e.told = Outcome::MayNotHaveArrived;
        startFront();
        waitForQuiet(e);
        return true;
    }

    // The message's first key waits until nothing has come for a while.
    void waitForQuiet(Entry& e) {
        e.game->watch();
        step = Step::Answer;
        dueMs = clock.nowMs() + kKeyRetryMs;
        answerByMs = dueMs + kTakenWaitMs;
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
        const bool passes = k == Key::NoFocus || k == Key::Grabbed || k == Key::Shortcut;
        if (passes && game.attached() && retryKey(e, reasonOf(k), k == Key::Shortcut ? key : 0)) {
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
                case Step::Start: {
                    // A message whose tool has gone is not begun.
                    if (e.results.expired()) {
                        e.letGo();
                        queue.pop_front();
                        startFront();
                        break;
                    }
                    if (!e.holdsKeys && !game.takeKeys()) {
                        // Another copy's message takes a few seconds: it is waited for.
                        const int64_t now = clock.nowMs();
                        if (lockWaitByMs == 0) lockWaitByMs = now + kKeysWaitMs;
                        if (now < lockWaitByMs && game.attached()) {
                            dueMs = now + kKeysPollMs;
                            break;
                        }
                        lockWaitByMs = 0;
                        if (game.attached() && retryKey(e, Outcome::OtherCopy, 0)) break;
                        outcome = failure(game, Outcome::OtherCopy);
                        finish();
                        break;
                    }
                    e.holdsKeys = true;
                    lockWaitByMs = 0;
                    // Watched from before its game window is given the focus: a click after
                    // that can still take the focus from it.
                    if (!game.watch()) {
                        outcome = failure(game, Outcome::KeyFailed);
                        finish();
                        break;
                    }
                    e.watching = true;
                    step = Step::Answer;
                    answerByMs = clock.nowMs() + kTakenWaitMs;
                    break;
                }
                case Step::Answer:
                    // A hung game would take the keys and never act on them.
                    if (game.keysTaken()) {
                        step = Step::Focus;
                        break;
                    }
                    if (clock.nowMs() < answerByMs) {
                        dueMs = clock.nowMs() + kTakenPollMs;
                        break;
                    }
                    if (game.attached() && retryKey(e, Outcome::NoAnswer, 0)) {
                        step = Step::Start;
                        break;
                    }
                    outcome = failure(game, Outcome::NoAnswer);
                    finish();
                    break;
                case Step::Focus:
                case Step::EnterFocus: {
                    const bool forEnter = step == Step::EnterFocus;
                    const Focus focus = game.focus();
                    if (focus == Focus::Refused) {
                        if (game.attached() && retryKey(e, Outcome::NoFocus, 0)) {
                            if (!forEnter) step = Step::Start;
                            break;
                        }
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
                    // Nothing has gone out yet: a click or a new window since the focus was
                    // given makes the message wait for a quiet moment, as long as a key is
                    // tried, the tool told once.
                    if (game.disturbance() != Disturbance::Nothing) {
                        if (++e.quietWaits >= kKeyTries) {
                            outcome = Outcome::Restless;
                            finish();
                            break;
                        }
                        if (e.told != Outcome::Restless) {
                            e.told = Outcome::Restless;
                            e.tell(Outcome::Restless);
                        }
                        waitForQuiet(e);
                        break;
                    }
                    // Before the first key, the last one too: a line opened and never closed
                    // would take the player's keys.
                    if (game.usedAsShortcut(platform::kVkReturn)) {
                        if (game.attached() &&
                            retryKey(e, Outcome::Shortcut, platform::kVkReturn)) {
                            step = Step::Start;
                            break;
                        }
                        outcome = failure(game, Outcome::KeyFailed);
                        finish();
                        break;
                    }
                    // No line is opened when it fails, so there is nothing to close.
                    if (!press(e, m.openKey, Step::Start)) break;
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
                    if (!press(e, platform::kVkReturn, Step::EnterFocus)) break;
                    step = Step::Taken;
                    takenByMs = clock.nowMs() + kTakenWaitMs;
                    break;
                case Step::Taken: {
                    // Until the game has taken the Enter, a click can still move it; a game
                    // that does not say it took it may not have.
                    const bool taken = game.keysTaken();
                    if (!taken && clock.nowMs() < takenByMs) {
                        dueMs = clock.nowMs() + kTakenPollMs;
                        break;
                    }
                    Disturbance why = game.disturbance();
                    if (why == Disturbance::Nothing && !taken) why = Disturbance::NoAnswer;
                    if (why != Disturbance::Nothing && outcome == Outcome::Sent) {
                        if (typeAgain(e, why)) break;
                        outcome = Outcome::MayNotHaveArrived;
                        disturbance = why;
                    }
                    finish();
                    break;
                }
            }
        }
    }

    void finish() {
        queue.front().letGo();
        Entry e = std::move(queue.front());
        queue.pop_front();
        dueMs = clock.nowMs() + e.message.afterMs;
        if (auto results = e.results.lock())
            results->push_back({e.id, outcome, std::move(e.message.text), false, 0, disturbance});
        startFront();
    }

    // The open key has gone out: the game's input line is open.
    bool begun() const {
        return step == Step::Text || step == Step::EnterFocus || step == Step::Enter ||
               step == Step::Taken;
    }
    bool underWay() const { return !queue.empty() && begun(); }

    // Drops the waiting messages of one client; one under way stays.
    void drop(const Results* owner) {
        const bool frontKept = underWay();
        std::deque<Entry> kept;
        for (size_t i = 0; i < queue.size(); ++i) {
            const bool mine = queue[i].results.lock().get() == owner;
            if (!mine || (i == 0 && frontKept))
                kept.push_back(std::move(queue[i]));
            else
                queue[i].letGo();
        }
        queue = std::move(kept);
        if (!frontKept) startFront();
    }

    const platform::Clock& clock;
    std::deque<Entry> queue;
    Step step = Step::Start;
    int64_t dueMs = 0;
    Outcome outcome = Outcome::Sent;
    Disturbance disturbance = Disturbance::Nothing;  // with MayNotHaveArrived
    int pid = 0;               // the game that took the open key of the message under way
    int64_t takenByMs = 0;     // the longest the game is waited for to take the Enter
    int64_t answerByMs = 0;    // the longest the game is waited for to answer before a message
    int64_t lockWaitByMs = 0;  // the longest another copy is waited for, 0 while not waiting
    int64_t keyDueMs = 0;      // the earliest a focus step may let its key go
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
