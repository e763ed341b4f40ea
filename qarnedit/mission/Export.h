#pragma once
// Binary missions (*.BMS): what the game plays and what the launcher reads the header of. All
// numbers little-endian; positions 16.16 metres.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace qarnedit {

struct MissionContext;
struct MissionItem;
struct MissionPage;

inline constexpr size_t kBmsHeaderBytes = 544;
inline constexpr size_t kBmsItemBytes = 164;
inline constexpr size_t kBmsWaypointBytes = 136;
inline constexpr size_t kBmsGroupBytes = 32;
inline constexpr size_t kBmsWavBytes = 20;
inline constexpr size_t kBmsEventTotalsBytes = 12;
inline constexpr size_t kBmsEventBytes = 24;
inline constexpr size_t kBmsRowBytes = 32;
inline constexpr uint8_t kBmsVersion = 15;

// The longest mission name and designer a map holds (a name that fills its field has no
// terminating zero), and the longest sound file name.
inline constexpr size_t kBmsNameBytes = 32;
inline constexpr size_t kBmsWavFileBytes = 16;
// An event's delay and reset time are stored in fiftieths of a second, in 16 bits: the longest
// whole number of seconds they hold. Longer ones are written as the longest, negative ones as 0.
inline constexpr int32_t kBmsLongestEventSeconds = 65535 / 50;

// Most records of each item block: 1 vehicles, objects and the rest; 2 decorations and
// buildings; 3 markers; 4 people.
inline constexpr int kBmsBlockLimit[4] = {1024, 1024, 512, 256};

// The block (0 to 3 for blocks 1 to 4) that holds items of a type.
int bms_BlockOf(int32_t type);

// The 164-byte record of one item.
void bms_MakeItemRecord(const MissionItem& item, uint8_t* record);

// Sorts the page's items by definition id, then waypoint number, as the game's files have them;
// the selection follows its items.
void bms_SortItems(MissionPage& page);

// The whole file for the page. Sorts the page, rebuilds its waypoint lists and group counts and
// fills the events' first-row words. A block with too many items is cut to its limit and a
// warning goes to the engine's reports; the file stays consistent.
std::vector<uint8_t> bms_Build(MissionContext& ctx, MissionPage& page);

// Builds the file and writes it through a temporary file renamed into place, so a failed export
// leaves any earlier file whole; the failure says so, for the user.
platform::Result<void> bms_Export(MissionContext& ctx, MissionPage& page,
                                  const std::filesystem::path& file);

}  // namespace qarnedit
