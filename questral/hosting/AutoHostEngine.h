#pragma once
// The auto host's engine: while a game server runs, it puts one map of the play list after
// another into the game's mission slot, when its own countdown runs out, when the game's timer
// reaches zero or when the game turns idle. Driven by tick() every 999 ms and by pump() on a
// short timer while an insert or a typed command waits; nothing in here sleeps or runs a nested
// event loop, and only one insert runs at a time: the next begins once the put-in has ended.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "GameInput.h"
#include "GameVersions.h"
#include "PlayList.h"
#include "platform/Clock.h"
#include "platform/GameProcess.h"
#include "platform/Random.h"
#include "platform/Result.h"
#include "questral/core/Files.h"

namespace questral::hosting {

// The engine's public variables, in the order add-ins know them. They outlive the window.
struct AutoHostState {
    bool Random = false;
    std::string Rename;
    long long NextMap = 0;
    long long Errors = 0;
    long long KvVersion = 0;
    uint32_t MemoryAdress = 0;
    uint32_t GameTimer = 0;
    uint32_t GameEndAddr = 0;
    bool PState = false;
    long long LTime = 0;
    bool Edited = false;
    std::string OpenFileName;
};

// What the engine needs from the rest of the launcher.
struct AutoHostPorts {
    // How a put-in or a download ended: nothing, or why it failed, in words.
    using Done = std::function<void(const platform::Result<void>& outcome)>;
    // Puts a map file loose into the game folder under the slot name and then calls `done` (at
    // once or later) with whether it was put in.
    std::function<void(const std::string& mapFile, const std::string& slot, Done done)> putIn;
    // Fetches a URL into a file and then calls `done` (at once or later) with the outcome.
    std::function<void(const std::string& url, const std::string& file, Done done)> download;
    // A message box.
    std::function<void(const std::string& text)> message;
    // Something the window shows has changed.
    std::function<void()> changed;
    // Where each problem() is written as it arises.
    std::function<void(const std::string& text)> log;
};

// Texts of the warning panel.
inline constexpr const char* kInsertFailedHead = "WARNING ERROR INSERTING MAP ";
inline constexpr const char* kInsertFailedTail = " ACTION TAKEN: NEXT MAP INSERTED.";
inline constexpr const char* kLastTenFailed = "WARNING ERROR INSERTING LAST 10 MAPS FAILED!!!";
inline constexpr const char* kGameNotOpen = "Qarn game is not open!";
inline constexpr long long kMaxRetries = 10;
// The longest minutes value the countdown shows or starts from.
inline constexpr long long kMaxCountdownMinutes = 240;
// The insert waits up to this many reads, this far apart, for the game to turn idle.
inline constexpr int kIdleReads = 500;
inline constexpr int64_t kIdleReadGapMs = 10;

// True for text the old runtime converts to a number (blanks around it allowed; "" is not).
bool isNumberText(const std::string& text);
// Accepted build indexes of the game.
inline bool isKnownVersion(long long v) { return v >= 0 && v <= 2; }

class AutoHostEngine {
public:
    enum class Run { NeverStarted, Running, Paused, Stopped };
    enum class Game { NotAsked, Attached, NotFound, Gone };
    enum class StartResult { Started, NoMaps, BadMinutes, BadSeconds };

    // `game` is the auto host's own connection to the game; it types through `input`, the
    // queue every tool shares.
    AutoHostEngine(AutoHostState& state, PlayList& list,
                   std::shared_ptr<platform::GameProcess> game, GameInput& input,
                   platform::Random& random, const platform::Clock& clock, AutoHostPorts ports,
                   std::string tempFolder);

    // The engine's controls, as the window's boxes hold them.
    struct Controls {
        bool resetGames = false;     // Check1: send "resetgames" before each insert
        bool useGameTimer = false;   // ChGameTimer
        int slotOption = 1;          // Options: 0 deathmatch, 1 capture the flag, 2 rename
        std::string renameText;      // txtrename
        std::string timeMin = "15";  // TxtTimeMin
        std::string timeSec = "58";  // TxtTimeSec
        std::string storedMin = "15", storedSec = "58";  // TIMEMIN and TIMESEC of the settings
    };
    Controls& controls() { return controls_; }

    StartResult StartList();
    void StopList();
    // The next map now; the countdown starts again from the interval boxes.
    void insertNow();
    // Holds the countdown of a running list, and lets it run on again.
    void pause();
    void resume();
    void ResetTime();
    // One insert; false when another insert is still under way and this one was not started.
    bool Insert_Map_List(bool random);
    void Writemessage(const std::string& message, int key, uint32_t address);
    // Applies the slot option to Rename.
    void SlotChoice();

    // The 999 ms timer.
    void tick();
    // Runs what is due of a waiting insert and of the game input; call every few ms while
    // busy().
    void pump();
    bool busy() const { return phase_ != Phase::Idle || typist_.typing(); }

    Run run() const { return run_; }
    Game game() const { return gameStatus_; }
    bool inserting() const { return phase_ != Phase::Idle; }
    long long minutesLeft() const { return txtmin_; }
    long long secondsLeft() const { return txtsec_; }
    // The countdown boxes; out-of-range values are brought into range.
    void setMinutesLeft(long long v);
    void setSecondsLeft(long long v);
    bool warningShown() const { return warningShown_; }
    const std::string& warning() const { return warning_; }
    // The entry text shown as the selected map (lblpath), set by every choice.
    const std::string& shownMap() const { return shownMap_; }
    // Why the last command was not typed into the game; "" once one went through again.
    const std::string& problem() const { return problem_; }
    // Why the last insert failed, naming its map; "" once an insert went in, and after a start
    // or a stop.
    const std::string& insertFailure() const { return insertFailure_; }

private:
    enum class Phase { Idle, Choose, Downloading, Typing, WaitTyping, WaitIdle, PutIn, PuttingIn };
    void drive();
    // Takes the results of what the engine typed; true once the awaited command is through.
    bool typingDone();
    void chooseEntry();
    // The game the insert under way began with has closed (or another runs in its place).
    bool gameClosed();
    // The insert under way failed for `why`: the next map is tried at the next tick, not at
    // once, so a map that fails at once (a server that refuses it) is not asked for in a loop.
    void failed(const std::string& why);
    // The countdown after "Insert now": the interval when both boxes hold numbers, else 10:50.
    void reloadAfterInsertNow();
    void attachIfAsked(bool atStart);
    // Bound to a running game of the chosen build: the only game the engine writes into.
    bool boundToBuild() const;
    // Whether a command may be typed now; when not, says so for the window.
    bool mayType(const std::string& text);
    void noteResult(const GameInput::Result& r);
    void notify() {
        if (ports_.changed) ports_.changed();
    }
    long long wholeValue(const std::string& text, const std::string& fallback) const;

    AutoHostState& s_;
    PlayList& list_;
    std::shared_ptr<platform::GameProcess> game_;
    GameInput& input_;
    GameInput::Client typist_;
    platform::Random& random_;
    const platform::Clock& clock_;
    AutoHostPorts ports_;
    std::string tempFolder_;
    Controls controls_;

    Run run_ = Run::NeverStarted;
    Game gameStatus_ = Game::NotAsked;
    long long txtmin_ = 0, txtsec_ = 0;
    bool warningShown_ = false;
    std::string warning_;
    std::string shownMap_;
    std::string problem_;
    std::string insertFailure_;

    Phase phase_ = Phase::Idle;
    bool retryDue_ = false;  // a failed insert's next map waits for the next tick
    bool driving_ = false;
    bool randomPick_ = false;
    int entry_ = -1;
    std::string entryText_, mapFile_;
    // The folder of the map downloaded for the insert under way, in the private folder: no
    // other download can write into it, and it goes when the insert ends, whatever the end.
    WorkFolder download_;
    int reads_ = 0;
    int64_t nextReadMs_ = 0;
    uint64_t typingId_ = 0;
    int insertGame_ = 0;  // the game bound when the insert under way began, 0 for none
    bool typed_ = false;
    // The outcome of the download or the put-in under way.
    std::shared_ptr<std::optional<platform::Result<void>>> awaited_;
};

}  // namespace questral::hosting
