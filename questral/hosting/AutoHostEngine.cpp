#include "AutoHostEngine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/Net.h"
#include "questral/core/Failures.h"
#include "questral/core/FileNames.h"

namespace questral::hosting {

bool isNumberText(const std::string& text) {
    const size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    const size_t e = text.find_last_not_of(" \t");
    const std::string t = text.substr(b, e - b + 1);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && errno != ERANGE && std::isfinite(v);
}

AutoHostEngine::AutoHostEngine(AutoHostState& state, PlayList& list,
                               std::shared_ptr<platform::GameProcess> game, GameInput& input,
                               platform::Random& random, const platform::Clock& clock,
                               AutoHostPorts ports, std::string tempFolder)
    : s_(state),
      list_(list),
      game_(std::move(game)),
      input_(input),
      typist_(input, game_),
      random_(random),
      clock_(clock),
      ports_(std::move(ports)),
      tempFolder_(std::move(tempFolder)) {}

long long AutoHostEngine::wholeValue(const std::string& text, const std::string& fallback) const {
    const std::string& t = isNumberText(text) ? text : fallback;
    if (!isNumberText(t)) return 0;
    const double v = std::nearbyint(std::strtod(t.c_str(), nullptr));
    return v > 1e9 ? 1000000000LL : v < -1e9 ? -1000000000LL : static_cast<long long>(v);
}

void AutoHostEngine::setMinutesLeft(long long v) {
    txtmin_ = v > kMaxCountdownMinutes ? kMaxCountdownMinutes : v < 0 ? 0 : v;
}

void AutoHostEngine::setSecondsLeft(long long v) { txtsec_ = v > 59 ? 59 : v < 0 ? 0 : v; }

void AutoHostEngine::SlotChoice() {
    switch (controls_.slotOption) {
        case 0:
            s_.Rename = "D08M04.BMS";
            break;
        case 1:
            s_.Rename = "D08M03.BMS";
            break;
        case 2:
            s_.Rename = controls_.renameText;
            break;
        default:
            break;
    }
}

void AutoHostEngine::ResetTime() {
    if (!isNumberText(controls_.timeMin)) controls_.timeMin = controls_.storedMin;
    if (!isNumberText(controls_.timeSec)) controls_.timeSec = controls_.storedSec;
    setMinutesLeft(wholeValue(controls_.timeMin, controls_.storedMin));
    setSecondsLeft(wholeValue(controls_.timeSec, controls_.storedSec));
}

bool AutoHostEngine::boundToBuild() const {
    return game_->attached() && game_->boundTitle() == gameVersion(s_.KvVersion).title;
}

void AutoHostEngine::attachIfAsked(bool atStart) {
    if (!controls_.resetGames && !controls_.useGameTimer) return;
    if (boundToBuild()) {
        gameStatus_ = Game::Attached;
        return;
    }
    const bool lost = gameStatus_ == Game::Attached || gameStatus_ == Game::Gone;
    if (game_->attachByTitle(gameVersion(s_.KvVersion).title))
        gameStatus_ = Game::Attached;
    else
        gameStatus_ = lost && !atStart ? Game::Gone : Game::NotFound;
}

AutoHostEngine::StartResult AutoHostEngine::StartList() {
    SlotChoice();
    if (list_.empty()) {
        ports_.message("No maps?");
        return StartResult::NoMaps;
    }
    if (!isNumberText(controls_.timeMin)) {
        ports_.message("Enter a number for time!");
        controls_.timeMin = controls_.storedMin;
        notify();
        return StartResult::BadMinutes;
    }
    if (!isNumberText(controls_.timeSec)) {
        ports_.message("Enter a number for time!");
        controls_.timeSec = controls_.storedSec;
        notify();
        return StartResult::BadSeconds;
    }
    ResetTime();
    if (controls_.resetGames || controls_.useGameTimer) {
        const GameVersion& row = gameVersion(s_.KvVersion);
        attachIfAsked(true);
        if (gameStatus_ != Game::Attached) ports_.message(kGameNotOpen);
        s_.MemoryAdress = row.console;
        s_.GameTimer = row.timer;
        s_.GameEndAddr = row.state;
    }
    s_.NextMap = -1;
    s_.PState = false;
    problem_.clear();
    insertFailure_.clear();
    retryDue_ = false;
    run_ = Run::Running;
    warningShown_ = false;
    warning_.clear();
    notify();
    return StartResult::Started;
}

void AutoHostEngine::StopList() {
    run_ = Run::Stopped;
    s_.Errors = 0;
    warningShown_ = false;
    insertFailure_.clear();
    retryDue_ = false;
    list_.resetCounts();
    notify();
}

void AutoHostEngine::reloadAfterInsertNow() {
    if (isNumberText(controls_.timeMin) && isNumberText(controls_.timeSec)) {
        setMinutesLeft(wholeValue(controls_.timeMin, "10"));
        setSecondsLeft(wholeValue(controls_.timeSec, "50"));
    } else {
        setMinutesLeft(10);
        setSecondsLeft(50);
    }
}

void AutoHostEngine::insertNow() {
    s_.PState = true;
    Insert_Map_List(s_.Random);
    reloadAfterInsertNow();
    notify();
}

void AutoHostEngine::pause() {
    if (run_ == Run::Running) run_ = Run::Paused;
    notify();
}

void AutoHostEngine::resume() {
    if (run_ == Run::Paused) run_ = Run::Running;
    notify();
}

bool AutoHostEngine::mayType(const std::string& text) {
    if (boundToBuild()) return true;
    problem_ = std::string(kGameNotOpen) + " \"" + text + "\" was not sent.";
    if (ports_.log) ports_.log(problem_);
    notify();
    return false;
}

void AutoHostEngine::noteResult(const GameInput::Result& r) {
    switch (r.outcome) {
        case GameInput::Outcome::Sent:
            problem_.clear();
            break;
        case GameInput::Outcome::GameGone:
            problem_ = "The game closed while \"" + r.text + "\" was typed; it was not sent.";
            break;
        case GameInput::Outcome::TextRefused:
            problem_ =
                "\"" + r.text + "\" holds a character the game cannot show; it was not sent.";
            break;
        case GameInput::Outcome::NoFocus:
        case GameInput::Outcome::Grabbed:
        case GameInput::Outcome::Shortcut:
        case GameInput::Outcome::MayNotHaveArrived:
        case GameInput::Outcome::NoAnswer:
        case GameInput::Outcome::OtherCopy:
        case GameInput::Outcome::Restless:
            problem_ = "\"" + r.text + "\" " + GameInput::whyNot(r);
            break;
        case GameInput::Outcome::KeyFailed:
            problem_ = "\"" + r.text + "\" could not be typed into the game.";
            break;
    }
    if (!problem_.empty() && ports_.log) ports_.log(problem_);
}

void AutoHostEngine::Writemessage(const std::string& message, int key, uint32_t address) {
    if (!mayType(message)) return;
    GameInput::Message m;
    m.openKey = key;
    m.text = message;
    m.address = address;
    m.cap = gameVersion(s_.KvVersion).textCap;
    typist_.type(std::move(m));
}

bool AutoHostEngine::Insert_Map_List(bool random) {
    if (phase_ != Phase::Idle) return false;
    retryDue_ = false;  // this insert is the next map a failed one was waiting to try
    randomPick_ = random;
    phase_ = Phase::Choose;
    drive();
    return true;
}

void AutoHostEngine::chooseEntry() {
    insertGame_ = boundToBuild() ? game_->pid() : 0;
    entry_ = randomPick_ ? list_.pickRandom(random_) : list_.pickNext();
    entryText_ = list_.at(static_cast<size_t>(entry_)).text;
    shownMap_ = entryText_;
}

void AutoHostEngine::failed(const std::string& why) {
    warningShown_ = true;
    insertFailure_ = why;
    phase_ = Phase::Idle;
    if (s_.Errors >= kMaxRetries) {
        warning_ = kLastTenFailed;
        return;
    }
    warning_ = kInsertFailedHead + entryText_ + kInsertFailedTail;
    s_.Errors += 1;
    // As "Insert now" does: the next map, and the countdown starts again.
    s_.PState = true;
    retryDue_ = true;
    reloadAfterInsertNow();
}

void AutoHostEngine::drive() {
    if (driving_) return;
    driving_ = true;
    // Each pass either moves to the next phase or returns to wait; a failed insert goes back
    // to Choose at most kMaxRetries times in a row, so the loop always ends.
    for (bool more = true; more;) {
        switch (phase_) {
            case Phase::Idle:
                more = false;
                break;
            case Phase::Choose:
                if (list_.empty()) {
                    phase_ = Phase::Idle;
                    ports_.message("No maps?");
                    break;
                }
                chooseEntry();
                if (IsURL(entryText_)) {
                    auto own = WorkFolder::make(tempFolder_, "download");
                    if (!own) {
                        failed("\"" + platform::urlForDisplay(entryText_) +
                               "\" could not be downloaded: " + own.error().text);
                        break;
                    }
                    download_ = std::move(*own);
                    mapFile_ = (download_.path() / "map.bms").string();
                    phase_ = Phase::Downloading;
                    // The download reports into a box of its own, which the engine looks at;
                    // one that ends after the engine has gone changes nothing.
                    awaited_ = std::make_shared<std::optional<platform::Result<void>>>();
                    ports_.download(
                        entryText_, mapFile_,
                        [box = awaited_](const platform::Result<void>& r) { *box = r; });
                } else {
                    mapFile_ = entryText_;
                    phase_ = Phase::Typing;
                }
                break;
            case Phase::Downloading:
                if (!awaited_->has_value()) {
                    more = false;
                    break;
                }
                if (const platform::Result<void> got = **awaited_; got)
                    phase_ = Phase::Typing;
                else
                    failed("\"" + platform::urlForDisplay(entryText_) +
                           "\" could not be downloaded: " + got.error().text);
                awaited_.reset();
                break;
            case Phase::Typing:
                if (!controls_.resetGames || !mayType("resetgames")) {
                    phase_ = Phase::WaitIdle;
                    reads_ = 0;
                    nextReadMs_ = clock_.nowMs();
                    break;
                }
                phase_ = Phase::WaitTyping;
                {
                    GameInput::Message m;
                    m.text = "resetgames";
                    m.address = s_.MemoryAdress;
                    m.cap = gameVersion(s_.KvVersion).textCap;
                    typed_ = false;
                    typingId_ = typist_.type(std::move(m));
                }
                input_.pump();
                break;
            case Phase::WaitTyping:
                if (!typingDone()) {
                    more = false;
                    break;
                }
                phase_ = Phase::WaitIdle;
                reads_ = 0;
                nextReadMs_ = clock_.nowMs();
                break;
            case Phase::WaitIdle:
                if (clock_.nowMs() < nextReadMs_) {
                    more = false;
                    break;
                }
                ++reads_;
                if (const uint8_t state = game_->readByte(s_.GameEndAddr); gameClosed()) {
                    // It reads 0 like a round that is over: the map is not put in.
                    gameStatus_ = Game::Gone;
                    problem_ = "The game closed while \"" + entryText_ +
                               "\" waited for the round to end; it was not put in.";
                    if (ports_.log) ports_.log(problem_);
                    phase_ = Phase::Idle;
                } else if (state == 0 || reads_ >= kIdleReads) {
                    phase_ = Phase::PutIn;
                } else {
                    nextReadMs_ = clock_.nowMs() + kIdleReadGapMs;
                    more = false;
                }
                break;
            case Phase::PutIn:
                // Copying a big map takes a while: the engine waits for its end, as for a
                // download's, and one that ends after the engine has gone changes nothing.
                phase_ = Phase::PuttingIn;
                awaited_ = std::make_shared<std::optional<platform::Result<void>>>();
                ports_.putIn(mapFile_, s_.Rename,
                             [box = awaited_](const platform::Result<void>& r) { *box = r; });
                break;
            case Phase::PuttingIn:
                if (!awaited_->has_value()) {
                    more = false;
                    break;
                }
                if (const platform::Result<void> got = **awaited_; got) {
                    // Only a map that went in counts as inserted, when its entry is still
                    // where it was (the list may have changed while the map was copied).
                    if (const auto i = static_cast<size_t>(entry_);
                        i < list_.size() && list_.at(i).text == entryText_)
                        list_.countInsert(i);
                    s_.Errors = 0;
                    insertFailure_.clear();
                    phase_ = Phase::Idle;
                } else {
                    failed("\"" + entryText_ + "\" could not be put in: " + got.error().text);
                }
                awaited_.reset();
                break;
        }
    }
    // An insert that ended, however it did, leaves none of its download behind.
    if (phase_ == Phase::Idle) download_ = WorkFolder();
    driving_ = false;
    notify();
}

bool AutoHostEngine::typingDone() {
    for (const auto& r : typist_.takeResults()) {
        noteResult(r);
        // A notice that it waits to be tried again is not its end.
        if (r.id == typingId_ && !r.retrying) typed_ = true;
    }
    return typed_;
}

bool AutoHostEngine::gameClosed() {
    return insertGame_ != 0 && (!boundToBuild() || game_->pid() != insertGame_);
}

void AutoHostEngine::pump() {
    input_.pump();
    if (phase_ == Phase::Downloading || phase_ == Phase::WaitTyping || phase_ == Phase::WaitIdle ||
        phase_ == Phase::PuttingIn)
        drive();
    else if (typingDone())  // what an add-in typed: only its outcome is shown
        notify();
}

void AutoHostEngine::tick() {
    if (run_ != Run::Running) return;
    attachIfAsked(false);
    if (retryDue_) {
        // What "Insert now" does, a tick after the failure.
        s_.PState = true;
        Insert_Map_List(s_.Random);
    }
    // With a box ticked the engine reads only the game it is bound to: a game that has gone
    // (or was never found) is not open, and its timer and state byte mean nothing. A value
    // counts only when the game is still bound after the read, as one that closes reads 0.
    // Without a box, it reads at the addresses it kept, as before.
    const bool boxes = controls_.resetGames || controls_.useGameTimer;
    const auto known = [&] { return !boxes || boundToBuild(); };
    const bool gameKnown = known();
    std::optional<int32_t> timer;
    if (controls_.useGameTimer && gameKnown) {
        const int32_t v = game_->readLong(s_.GameTimer);
        if (known()) timer = v;
    }
    if (controls_.useGameTimer && !timer) {
        s_.LTime = 0;
    } else if (controls_.useGameTimer) {
        const auto sec = static_cast<long long>(std::nearbyint(*timer / kTimerUnitsPerSecond));
        if (sec == 0 && s_.LTime != 0) {
            Insert_Map_List(s_.Random);
            s_.PState = true;
        }
        s_.LTime = sec;
        const long long shown = sec < 0 ? 0 : sec;
        setMinutesLeft(shown / 60);
        setSecondsLeft(shown % 60);
    } else {
        setSecondsLeft(txtsec_ - 1);
        if (txtsec_ == 0) {
            if (txtmin_ > 0) {
                setMinutesLeft(txtmin_ - 1);
                setSecondsLeft(59);
            } else {
                ResetTime();
                s_.PState = true;
                Insert_Map_List(s_.Random);
            }
        }
    }
    const bool idle = gameKnown && game_->readByte(s_.GameEndAddr) == 0 && known();
    if (idle && !s_.PState) {
        ResetTime();
        Insert_Map_List(s_.Random);
    }
    s_.PState = idle;
    notify();
}

}  // namespace questral::hosting
