#pragma once
// Plain-text listings of a page's groups, area triggers, waypoint lists and events, for the
// user to read or print. Lines end in CR LF whatever the texts hold.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AtomicFile.h"

namespace qarnedit {

class EngineContext;
struct MissionPage;

// The local date and time a listing's header names.
struct LocalTime {
    int month = 1, day = 1, year = 1970, hour = 0, minute = 0;
};
LocalTime localTimeNow();
using LocalClock = std::function<LocalTime()>;

std::string list_GroupsText(EngineContext& ctx, const MissionPage& page, const LocalTime& at);
std::string list_AreaTriggersText(EngineContext& ctx, const MissionPage& page, const LocalTime& at);
std::string list_WaypointsText(EngineContext& ctx, const MissionPage& page, const LocalTime& at);

// One event's block under its header; nullopt when the page has no event of that index.
std::optional<std::string> list_EventText(EngineContext& ctx, const MissionPage& page, int index,
                                          const LocalTime& at);
std::string list_AllEventsText(EngineContext& ctx, const MissionPage& page, const LocalTime& at);

// Every line break becomes CR LF; a CR LF already there stays one.
std::string text_ToCrLf(std::string_view text);

// Writes a listing with CR LF line ends through a temporary file renamed into place.
platform::Result<void> list_WriteText(const std::filesystem::path& file, std::string_view text);

}  // namespace qarnedit
