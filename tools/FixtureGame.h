#pragma once
// A fixture game folder made by our own code: qarn.pff with the two mission slots and other
// entries, placeholder game programs, and a map folder of *.bms maps and zips holding maps.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct ZipMember {
    std::string name;  // "maps/a.bms"; a trailing "/" makes a folder entry
    std::vector<uint8_t> bytes;
};

// A zip of stored (uncompressed) members.
std::vector<uint8_t> makeStoredZip(const std::vector<ZipMember>& members);

// The default contents of the game's two mission slots.
std::vector<uint8_t> defaultSlotMap(const std::string& slot);

// Writes the game folder (qarn.pff, QARNDEM.EXE, pack.exe) and the map folder; returns the
// names of the maps written there. Throws std::runtime_error when something cannot be written.
std::vector<std::string> writeFixtureGame(const std::filesystem::path& gameFolder,
                                          const std::filesystem::path& mapFolder);

// Puts the Windows program `exe` (the simulated game built for Windows) in place of the game
// folder's QARNDEM.EXE, so that a demo started through Wine runs a real program.
void useGameProgram(const std::filesystem::path& gameFolder, const std::filesystem::path& exe);

// Writes "run-simulated-game" into the game folder: a runner for the launcher that starts the
// native simulated game `simulatedGame` for the game's Windows program named as its first
// argument, in that program's folder. Returns the script's path, for the runner setting.
std::filesystem::path writeSimulatedGameRunner(const std::filesystem::path& gameFolder,
                                               const std::filesystem::path& simulatedGame);

// Registers `gameFolder` (a folder below the Wine prefix's drive_c) as the installed game, as
// its installer would: the App Paths entry of QARNDEM.EXE in the prefix's system.reg, whose
// "Path" names the folder by drive letter, and the drive link dosdevices/c:.
void registerGameUnderWine(const std::filesystem::path& prefix,
                           const std::filesystem::path& gameFolder);

}  // namespace tools
