/*
 * Builds the plain-text listings of a page and writes them to disk. Each listing opens with a
 * header from texttool_Format, built from a text key, a built-in pattern, the page's path in
 * Windows-1252 and a LocalTime. The list bodies then add one line per used slot, and the event
 * listings add eventBlock's text for each event. Many lines end in a bare LF, but list_WriteText
 * runs text_ToCrLf over the whole text before the atomic write, so every line in the file ends in
 * CR LF.
 */
#include "qarnedit/commands/Listings.h"

#include <algorithm>
#include <ctime>

#include "platform/Cp1252.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/mission/EventVocabulary.h"
#include "qarnedit/mission/Mission.h"

namespace qarnedit {

namespace {

// printf's "%<width>i": right-aligned in the width, never cut.
std::string padded(long long value, size_t width) {
    // A minus sign counts in the width: padded(-5, 3) gives " -5", and padded(123, 2) gives "123".
    std::string digits = std::to_string(value);
    return digits.size() >= width ? digits : std::string(width - digits.size(), ' ') + digits;
}

// The page's texts are Windows-1252 bytes; the path is put in the same code page so the file
// holds one encoding (a path the code page cannot hold stays as it is).
std::string pathText(const MissionPage& page) {
    auto encoded = platform::utf8ToCp1252(page.path);
    return encoded ? *encoded : page.path;
}

std::string header(EngineContext& ctx, const char* key, const char* builtin,
                   const MissionPage& page, const LocalTime& at) {
    // The six arguments fill the pattern's %s and five %i in this order: path, month, day, year,
    // hour, minute. A translated pattern under the key has to take them in that order.
    std::string path = pathText(page);
    return texttool_Format(ctx, "File I/O", key, builtin,
                           {std::string_view(path), at.month, at.day, at.year, at.hour, at.minute});
}

std::string eventText(EngineContext& ctx, const char* key, const char* builtin,
                      std::initializer_list<TextArg> args = {}) {
    // All event texts come from the "Write Event" section; args defaults to none for fixed lines
    // such as the pre-mission note.
    return texttool_Format(ctx, "Write Event", key, builtin, args);
}

std::string eventBlock(EngineContext& ctx, const MissionPage& page, int index) {
    // The index has to lie in 0..eventCount(page)-1 already; the callers check it, and eventBlock
    // does not.
    const MissionEvent& event = page.events[index];
    std::string out =
        eventText(ctx, "EVENT_NUMBER", "Event %i: %s\r\n", {index, mission_Text(event.name)});
    // Flag bit 1 adds the reset line, bit 2 the pre-mission line and bit 4 the post-mission line,
    // and the delay line shows whenever the delay is non-zero. For example, flags 5 with delay 3
    // give the reset, delay and post-mission lines.
    if (event.flags & 1)
        out += eventText(ctx, "RESET_AFTER", "  Reset after %i seconds\r\n", {event.reset});
    if (event.delay != 0)
        out += eventText(ctx, "DELAY_EVENT", "  Delay event %i seconds\r\n", {event.delay});
    if (event.flags & 2) out += eventText(ctx, "PRE_MISSION_EVENT", "  Pre-Mission event\r\n");
    if (event.flags & 4) out += eventText(ctx, "POST_MISSION_EVENT", "  Post-Mission event\r\n");
    // Clamping to 0..kMaxEventRows keeps a negative or oversized count from running past the row
    // arrays; the Triggers heading appears only when there is at least one row.
    int triggers = std::clamp(event.triggerCount, 0, kMaxEventRows);
    if (triggers > 0) out += eventText(ctx, "TRIGGERS", "  Triggers:\r\n");
    // The last argument tells the describer which row is the final trigger.
    for (int r = 0; r < triggers; ++r)
        out.append("    ")
            .append(event_DescribeTrigger(ctx, event.triggers[r], r == triggers - 1))
            .append("\n");
    int actions = std::clamp(event.actionCount, 0, kMaxEventRows);
    if (actions > 0) out += eventText(ctx, "ACTIONS", "  Actions:\r\n");
    for (int r = 0; r < actions; ++r)
        out.append("    ").append(event_DescribeAction(ctx, event.actions[r])).append("\n");
    return out;
}

// Clamped to 0..kMaxEvents, so both event listings and the index check in list_EventText ignore a
// count out of range.
int eventCount(const MissionPage& page) { return std::clamp(page.eventCount, 0, kMaxEvents); }

}  // namespace

LocalTime localTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX thread-safe form; tm_mon counts from 0 and tm_year from 1900, hence
    // the two corrections.
    localtime_r(&now, &local);
    return {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min};
}

std::string list_GroupsText(EngineContext& ctx, const MissionPage& page, const LocalTime& at) {
    std::string out =
        header(ctx, "GROUP_LIST_HEADER",
               "// Group List for %s, saved on %i/%i/%i, %i:%2i\r\n\r\n\r\n", page, at);
    // Slot 0 is never listed. A group shows only with a non-empty description, its number
    // right-aligned in two columns, so group 5 reads " 5 - text".
    for (int g = 1; g < kMaxGroups; ++g) {
        std::string_view description = mission_Text(page.groups[g].description);
        if (description.empty()) continue;
        out.append(padded(g, 2)).append(" - ").append(description).append("\n");
    }
    return out;
}

std::string list_AreaTriggersText(EngineContext& ctx, const MissionPage& page,
                                  const LocalTime& at) {
    std::string out =
        header(ctx, "AREATRIGGER_LIST_HEADER",
               "// Area Trigger List for %s, saved on %i/%i/%i, %i:%2i\r\n\r\n\r\n", page, at);
    for (int t = 1; t < kMaxAreaTriggers; ++t) {
        const AreaTrigger& trigger = page.areaTriggers[t];
        std::string_view description = mission_Text(trigger.description);
        // A trigger shows when it has either a number or a description, so a numbered trigger
        // without text still gets a line ending in " - ".
        if (trigger.number == 0 && description.empty()) continue;
        out.append(padded(t, 3)).append(" - ").append(description).append("\n");
    }
    return out;
}

std::string list_WaypointsText(EngineContext& ctx, const MissionPage& page, const LocalTime& at) {
    std::string out =
        header(ctx, "WAYPOINT_LIST_HEADER",
               "// Waypoint List for %s, saved on %i/%i/%i, %i:%2i\r\n\r\n\r\n", page, at);
    for (int w = 1; w < kMaxWaypointLists; ++w) {
        const WaypointList& list = page.waypoints[w];
        std::string_view description = mission_Text(list.description);
        // A list with points but no text still shows; list 12 with 4 points gives " 12 -  (4)".
        if (list.count == 0 && description.empty()) continue;
        out.append(padded(w, 3)).append(" - ").append(description);
        out.append(" (").append(std::to_string(list.count)).append(")\n");
    }
    return out;
}

std::optional<std::string> list_EventText(EngineContext& ctx, const MissionPage& page, int index,
                                          const LocalTime& at) {
    // Negative indices, and those at or past the clamped count, give nullopt.
    if (index < 0 || index >= eventCount(page)) return std::nullopt;
    std::string path = pathText(page);
    return eventText(
               ctx, "EVENT_HEADER", "// Event %i for %s, saved on %i/%i/%i, %i:%02i\r\n\r\n\r\n",
               {index, std::string_view(path), at.month, at.day, at.year, at.hour, at.minute}) +
           eventBlock(ctx, page, index);
}

std::string list_AllEventsText(EngineContext& ctx, const MissionPage& page, const LocalTime& at) {
    std::string path = pathText(page);
    std::string out = eventText(
        ctx, "EVENT_LIST_HEADER", "// Event List for %s, saved on %i/%i/%i, %i:%02i\r\n\r\n\r\n",
        {std::string_view(path), at.month, at.day, at.year, at.hour, at.minute});
    // Each block is followed by one blank line.
    for (int e = 0; e < eventCount(page); ++e) out.append(eventBlock(ctx, page, e)).append("\n");
    return out;
}

std::string text_ToCrLf(std::string_view text) {
    std::string out;
    // This leaves room for one added CR per sixteen bytes; with more breaks the string simply
    // grows.
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR goes in only before an LF that does not already follow one, so "a\nb\r\n" becomes
        // "a\r\nb\r\n"; a lone CR is left as it is.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

platform::Result<void> list_WriteText(const std::filesystem::path& file, std::string_view text) {
    // The converted string is a temporary that lives until the full expression ends, so the view
    // handed to writeFileAtomic stays valid for the whole call.
    return platform::writeFileAtomic(file, std::string_view(text_ToCrLf(text)));
}

}  // namespace qarnedit
