#pragma once
// The simulated game's logic, apart from any window system: it keeps the game's state byte and
// game timer in a memory image laid out like the real game's, logs what is typed into its
// input line when Enter comes, and logs every change of the mission slot files in its game
// folder. Like the game, it makes its player save file at the first start. A thin shell (X11 or
// Windows) feeds it keys, stdin commands and the passing time.

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "questral/hosting/GameVersions.h"

namespace simgame {

class SimGame {
public:
    // `memory` is the image of the game's address range starting at kGameMemoryFirst.
    SimGame(uint8_t* memory, const questral::hosting::GameVersion& version,
            std::filesystem::path gameFolder, std::ostream& log);

    // "state N" sets the state byte; "timer S" sets the game timer to S seconds; "players" logs
    // the five names of the save file as they stand now; "quit".
    void command(const std::string& line, int64_t nowMs);
    // A key press, as a Windows virtual-key code (192 console, 84 chat, 89 team chat, 13 Enter).
    // The three keys that open the input line are logged as "opened <mode>".
    void key(int virtualKey);
    // Lets time pass: the timer counts down at 62.5 per second, the slot files are looked at.
    void step(int64_t nowMs);
    bool quitRequested() const { return quit_; }

private:
    uint8_t* at(uint32_t address) {
        return memory_ + (address - questral::hosting::kGameMemoryFirst);
    }
    void line(const std::string& text);
    // The player save file in any letter case, "" when there is none.
    std::filesystem::path saveFile() const;
    void makeSaveFile();
    void logPlayers();
    // Notes the slot files; with `report`, logs each that changed since the last look.
    void watchSlots(bool report);

    uint8_t* memory_;
    const questral::hosting::GameVersion& version_;
    std::filesystem::path gameFolder_;
    std::ostream& log_;
    std::string mode_;  // "console", "chat-public", "chat-team" or "" while the line is closed
    int64_t timerSetMs_ = 0;
    int32_t timerSetUnits_ = 0;
    int64_t lastSlotLookMs_ = -1000;
    std::map<std::string, std::string> slotSeen_;  // slot name -> its last slotLine
    bool quit_ = false;
};

// The player save file: five records, each with the player's name at offset 12 (Windows-1252,
// ended by a zero byte) among the game's own data.
inline constexpr size_t kSaveRecords = 5, kSaveRecordSize = 2064, kSaveNameOffset = 12;
inline constexpr const char* kSaveFileName = "qarnplyr.sav";

// FNV-1a 64 of a file's bytes as 16 hex digits; "" when it cannot be read.
std::string fileDigest(const std::filesystem::path& file);
// The line the game logs when its slot file `slot` (upper case) comes to hold `file`'s bytes:
// "slot <slot>: <size> <digest>".
std::string slotLine(const std::string& slot, const std::filesystem::path& file);

// The lines of a game's log as they stand now, without the "\r" the Windows build ends them with.
std::vector<std::string> logLines(const std::filesystem::path& log);
// What was typed into the game, from its log: its chat and console lines, in order.
std::vector<std::string> typedLines(const std::filesystem::path& log);

}  // namespace simgame
