#pragma once
// Binary mission files for tests and demos, exported by the editor's own export from a page
// without items: the 544-byte header (magic, version, names, game-type bits, zero counts) and
// the empty fixed tables behind it.

#include <cstdint>
#include <string>
#include <vector>

#include "questral/archives/BmsHeader.h"

namespace tools {

inline constexpr size_t kBmsHeaderSize = 544;

// Game-type bits of the 16-bit word at offset 122.
inline constexpr uint16_t kTypeDeathmatch = questral::archives::kGameDeathmatch;
inline constexpr uint16_t kTypeCaptureTheFlag = questral::archives::kGameCaptureTheFlag;

std::vector<uint8_t> makeBmsMap(const std::string& missionName, uint16_t gameTypes,
                                const std::string& designer = "Fixture",
                                const std::string& briefing = {});

}  // namespace tools
