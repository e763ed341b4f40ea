/*
 * Runs the auto messenger: load() and save() move the [Chat] options, attach() and start() arm it,
 * tick() counts the interval down once per call and sends the next periodic message at 0, and
 * pump() fires the game-start messages once their timer is due, drives the shared input queue and
 * turns each typing result into problem_. Every message goes through type(), which only queues
 * text while a game is in progress and the bound title still matches. The game-start timer is
 * armed by windowOpened() or by tick() seeing a game begin, and sendGameStartMessages() clears it.
 */
#include "Messenger.h"

#include <cmath>
#include <cstdlib>

#include "AutoHostEngine.h"

namespace questral::hosting {

const ChatType kChatTypes[6] = {
    {"Public message (T)", kPublicChat},
    {"Team message (Y)", kTeamChat},
    {"Command (\xC3\xB9 or ~)", kConsole},
    {"Game start public (T)", 0},
    {"Game start team (Y)", 1},
    {"Game start command (~ or \xC3\xB9)", 2},
};

// Game-start codes stand for the key of their periodic twin: 0 gives 84, 1 gives 89, 2 gives 192.
// Any other code is its own key, so 84 stays 84.
int keyOfCode(long long code) {
    switch (code) {
        case 0:
            return static_cast<int>(kPublicChat);
        case 1:
            return static_cast<int>(kTeamChat);
        case 2:
            return static_cast<int>(kConsole);
        default:
            return static_cast<int>(code);
    }
}

// Linear search over the six dialog rows: 84 gives row 0, 0 gives row 3, and a code such as 50
// gives -1.
int chatTypeRow(long long code) {
    for (int r = 0; r < 6; ++r)
        if (kChatTypes[r].code == code) return r;
    return -1;
}

std::optional<long long> wholeNumber(const std::string& text) {
    if (!isNumberText(text)) return std::nullopt;
    // nearbyint rounds in the current rounding mode; with the default one "2.5" gives 2 and "3.5"
    // gives 4.
    const double v = std::nearbyint(std::strtod(text.c_str(), nullptr));
    // Values beyond a billion either way are refused, which keeps the later int casts of versions
    // and message codes within range.
    if (v > 1e9 || v < -1e9) return std::nullopt;
    return static_cast<long long>(v);
}

IntervalCheck checkInterval(const std::string& text) {
    if (text.empty()) return IntervalCheck::Empty;
    const auto v = wholeNumber(text);
    // "0" and "0.4" round to 0 and are Bad, while "1.4" rounds to 1 and is Ok.
    return v && *v >= 1 ? IntervalCheck::Ok : IntervalCheck::Bad;
}

Messenger::Messenger(std::shared_ptr<platform::GameProcess> game, GameInput& input,
                     platform::Random& random, const platform::Clock& clock)
    : game_(std::move(game)),
      input_(input),
      typist_(input, game_),
      random_(random),
      clock_(clock) {}

std::vector<std::string> Messenger::load(const Settings& s) {
    std::vector<std::string> problems;
    const std::string ver = s.text("Chat", "VER", "0");
    const auto row = wholeNumber(ver);
    // Rows run from -1 (no build) to kChatBuildCount - 1. A stored value outside them leaves
    // version as it was before the call.
    if (row && *row >= -1 && *row < kChatBuildCount)
        version = static_cast<int>(*row);
    else
        problems.push_back("The stored game version \"" + ver + "\" is not one of the list.");
    const std::string total = s.text("Chat", "TOTMSG", "0");
    // When TOTMSG is no number, the loop below does not run and the list loads empty.
    const auto n = wholeNumber(total);
    if (!n) problems.push_back("The stored number of messages \"" + total + "\" is no number.");
    messages.clear();
    for (long long k = 1; n && k <= *n; ++k) {
        // A missing MSGKEY reads as 84, so such a message is a public one.
        const std::string key = s.text("Chat", "MSGKEY" + std::to_string(k), "84");
        const auto code = wholeNumber(key);
        if (!code) {
            problems.push_back("The type \"" + key + "\" of message " + std::to_string(k) +
                               " is no number; the message is left out.");
            continue;
        }
        messages.push_back({s.chatMessage(static_cast<int>(k)), *code});
        // A list whose stored count runs far past its messages ends with them.
        if (k > 100000) break;
    }
    // TIME is taken as stored without checking it; tick() replaces a bad interval with the default
    // only after sending a message.
    interval = s.text("Chat", "TIME", kDefaultInterval);
    random = s.text("Chat", "RAND", "0") == "1";
    Changed = false;
    return problems;
}

platform::Result<void> Messenger::save(Settings& s) {
    // The && chain stops setting keys at the first failed set, and the lambda's false result is
    // what makes the edit fail.
    auto r = s.edit([this](IniDocument& doc) {
        bool ok = doc.set("Chat", "VER", std::to_string(version));
        for (size_t k = 0; k < messages.size(); ++k) {
            ok = ok && doc.set("Chat", "MSG" + std::to_string(k + 1), messages[k].text);
            ok = ok && doc.set("Chat", "MSGKEY" + std::to_string(k + 1),
                               std::to_string(messages[k].code));
        }
        ok = ok && doc.set("Chat", "TOTMSG", std::to_string(messages.size()));
        ok = ok && doc.set("Chat", "TIME", interval);
        return ok && doc.set("Chat", "RAND", random ? "1" : "0");
    });
    // A failed save leaves Changed set, so the window still shows the unsaved state.
    if (r) Changed = false;
    return r;
}

// This arms the timer unconditionally, even when a game-start batch is already pending.
void Messenger::windowOpened() { gameStartDueMs_ = clock_.nowMs() + kGameStartDelayMs; }

bool Messenger::attach() {
    if (version < 0 || version >= kChatBuildCount) {
        // Clearing the title stops readInGame() from looking for a game again.
        boundTitle_.clear();
        return false;
    }
    const ChatBuild& b = kChatBuilds[version];
    boundTitle_ = b.title;
    const bool ok = game_->attachByTitle(b.title);
    // The addresses are taken from the build whether or not the game was found.
    MemoryAdress = b.chatAddress;
    GameEndAddress = b.inGameAddress;
    return ok;
}

bool Messenger::start() {
    if (messages.empty()) return false;
    // The countdown starts a full interval away. tick() only decrements it, so "60" first reaches
    // 0 after 60 ticks.
    countdown_ = interval;
    current = 0;
    running_ = true;
    problem_.clear();
    return true;
}

bool Messenger::readInGame() {
    // A game that was not there at Enable, or has closed since, is looked for again.
    if (!game_->attached() && !boundTitle_.empty()) game_->attachByTitle(boundTitle_);
    // A failed reattach leaves the messenger out of game for this tick.
    if (!game_->attached()) return false;
    // A build without an in-game flag is in game while its program runs.
    return GameEndAddress == 0 || game_->readByte(GameEndAddress) != 0;
}

void Messenger::tick() {
    if (!running_) return;
    inGame_ = readInGame();
    // The timer is armed only on the out-of-game to in-game edge, and not when a batch is already
    // pending.
    if (inGame_ && !wasInGame_ && !gameStartDueMs_)
        gameStartDueMs_ = clock_.nowMs() + kGameStartDelayMs;
    wasInGame_ = inGame_;
    if (!inGame_) return;
    const auto left = wholeNumber(countdown_);
    if (!left || *left == 0) {
        // A message of ours still waits or is being typed (an interval shorter than typing
        // takes, or a game window kept from the keys): the next one waits for it at 0, so
        // they never pile up.
        if (typist_.typing()) return;
        sendNextMessage();
        // After the send, the interval is checked: a bad value such as "0" becomes "60" before it
        // is copied into the countdown.
        if (checkInterval(interval) != IntervalCheck::Ok) interval = kDefaultInterval;
        countdown_ = std::to_string(*wholeNumber(interval));
    }
    // Both paths end here. After a send, the countdown becomes the interval minus one (60 becomes
    // 59), so a message goes out once every `interval` ticks.
    countdown_ = std::to_string(*wholeNumber(countdown_) - 1);
}

void Messenger::pump() {
    // The timer is checked on the short pump timer so the 20 s delay is met more closely than
    // tick() could meet it.
    if (gameStartDueMs_ && clock_.nowMs() >= *gameStartDueMs_) sendGameStartMessages();
    input_.pump();
    for (const auto& r : typist_.takeResults()) typed(r);
}

void Messenger::sendNextMessage() {
    const int n = static_cast<int>(messages.size());
    if (n == 0) return;
    if (random)
        current = static_cast<int>(platform::randomIndex(random_, static_cast<size_t>(n)));
    else
        current = current < 0 || current >= n - 1 ? 0 : current + 1;
    if (!isGameStartCode(messages[current].code)) {
        type(messages[current], keyOfCode(messages[current].code), 0);
        return;
    }
    // A game-start message is not sent now: the next periodic one after it is, without
    // wrapping to the start of the list.
    for (int j = current; j < n; ++j) {
        if (messages[j].code > 2) {
            current = j;
            type(messages[j], keyOfCode(messages[j].code), 0);
            return;
        }
    }
    // With no periodic message after it, nothing is sent; current is set to the last entry, so the
    // next sequential pick starts at 0.
    current = n - 1;
}

void Messenger::sendGameStartMessages() {
    for (const auto& m : messages)
        if (isGameStartCode(m.code)) type(m, keyOfCode(m.code), kGameStartPauseMs);
    // Resetting the timer here is what limits the batch to once per arming.
    gameStartDueMs_.reset();
}

void Messenger::type(const ChatMessage& m, int key, int64_t afterMs) {
    // Anything due while no game is in progress is dropped without a problem being set.
    if (!inGame_) return;
    // Only into the game Enable looked for, whose build the address belongs to.
    if (!game_->attached() || game_->boundTitle() != boundTitle_) {
        problem_ = std::string(kGameNotOpen) + " \"" + m.text + "\" was not sent.";
        if (log) log(problem_);
        return;
    }
    GameInput::Message msg;
    msg.openKey = key;
    msg.text = m.text;
    msg.address = MemoryAdress;
    msg.cap = kChatTextCap;
    msg.settleMs = kChatSettleMs;
    msg.enterDelayMs = kChatEnterDelayMs;
    msg.afterMs = afterMs;
    typist_.type(std::move(msg));
}

void Messenger::typed(const GameInput::Result& r) {
    const std::string& text = r.text;
    switch (r.outcome) {
        case GameInput::Outcome::Sent:
            problem_.clear();
            break;
        case GameInput::Outcome::GameGone:
            problem_ = "The game closed while a message was being typed: \"" + text +
                       "\" was not sent. The messenger sends again once the game runs.";
            break;
        case GameInput::Outcome::TextRefused:
            problem_ = "The message \"" + text +
                       "\" holds a character the game cannot show; it was not sent.";
            break;
        case GameInput::Outcome::NoFocus:
        case GameInput::Outcome::Grabbed:
        case GameInput::Outcome::Shortcut:
        case GameInput::Outcome::MayNotHaveArrived:
        case GameInput::Outcome::NoAnswer:
        case GameInput::Outcome::OtherCopy:
        case GameInput::Outcome::Restless:
            problem_ = "The message \"" + text + "\" " + GameInput::whyNot(r);
            break;
        case GameInput::Outcome::KeyFailed:
            problem_ = "The message \"" + text + "\" could not be typed into the game.";
            break;
    }
    // Every non-Sent outcome sets a non-empty problem_, so each failure is logged and a later Sent
    // clears the status line.
    if (!problem_.empty() && log) log(problem_);
}

// Messages dropped on purpose (Disable, closing) are no failure to report: they leave no result.
void Messenger::cancelTyping() { typist_.cancel(); }

void Messenger::stop() {
    // running_ is cleared first so a tick() during cancellation sends nothing.
    running_ = false;
    cancelTyping();
}

}  // namespace questral::hosting
