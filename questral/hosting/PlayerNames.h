#pragma once
// The game's player save file, as far as the name editor touches it: five records of 2064
// bytes, each with a player's name at offset 12 (Windows-1252, ended by a zero byte). Nothing
// else of the file is read or changed, and a file that is missing or too short to hold the five
// records is refused rather than created or extended. The launcher's list of names used before
// (names.index) lives beside.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Result.h"
#include "platform/RuntimeError.h"

namespace questral::hosting {

inline constexpr size_t kPlayerSlots = 5;
inline constexpr size_t kPlayerRecordSize = 2064;
inline constexpr size_t kPlayerNameOffset = 12;
// Characters of a name; the game wants them followed by two zero bytes.
inline constexpr size_t kPlayerNameMax = 15;
inline constexpr const char* kPlayerSaveName = "qarnplyr.sav";

using PlayerNames = std::array<std::string, kPlayerSlots>;  // UTF-8

// The error code of a read that found no save file (the editor asks for the game folder then).
inline constexpr int kPlayerSaveMissing = platform::kErrFileNotFound;

// The save file of a game folder (found whatever the letter case of its name); "" when the
// folder has none.
std::filesystem::path playerSaveFile(const std::filesystem::path& gameFolder);

// The names as they stand in the file's bytes, each read to its zero byte or the end of its
// record and cut to kPlayerNameMax characters.
platform::Result<PlayerNames> decodePlayerNames(const std::string& bytes);
platform::Result<PlayerNames> readPlayerNames(const std::filesystem::path& file);

// A name the file can hold: Windows-1252 and at most kPlayerNameMax characters. The bytes, or an
// error that names the problem.
platform::Result<std::string> encodePlayerName(const std::string& name);

// Puts the five names into a copy of the file's bytes: each name, then two zero bytes; the rest
// of each record keeps its bytes. Every name is checked before anything changes.
platform::Result<void> patchPlayerNames(std::string& bytes, const PlayerNames& names);
// The same on the file, replaced atomically: a failure leaves the old file whole.
platform::Result<void> writePlayerNames(const std::filesystem::path& file,
                                        const PlayerNames& names);

// The names remembered per slot: keys "0".."20" of sections NAME0..NAME4, empty values skipped.
std::array<std::vector<std::string>, kPlayerSlots> readRememberedNames(
    const std::filesystem::path& indexFile);
// Stores each slot's whole list under the keys "0".. in one atomic write.
platform::Result<void> writeRememberedNames(
    const std::filesystem::path& indexFile,
    const std::array<std::vector<std::string>, kPlayerSlots>& lists);

// Text cut to its first `max` characters (UTF-8 aware).
std::string firstChars(const std::string& text, size_t max);

}  // namespace questral::hosting
