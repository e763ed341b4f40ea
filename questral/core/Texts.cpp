/*
 * Text helpers that take nothing but their arguments and return a new value; the only shared state
 * is the fixed game-type table, and only UpdateMessage reads a file. ReplaceAll is the base that
 * ParseFilter, SecondsToTime and ReplaceParams build on.
 */
#include "Texts.h"

#include <cstdio>
#include <sstream>

#include "questral/archives/BmsHeader.h"
#include "questral/core/Failures.h"
#include "questral/core/Ini.h"

namespace questral {

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    // An empty `what` would match at every position without end, so the text comes back unchanged.
    if (what.empty()) return text;
    // The search resumes after the inserted text, so a replacement that contains `what` is not
    // rescanned: "a" to "aa" in "a" gives "aa" and stops.
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::vector<platform::FileFilter> ParseFilter(const std::string& filter) {
    std::vector<platform::FileFilter> out;
    std::vector<std::string> parts;
    std::stringstream in(filter);
    for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
    // Parts are taken in pairs and an odd last one is dropped: "Maps|*.bms;*.zip|" gives one
    // filter, "Maps" with "*.bms *.zip".
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        out.push_back({parts[i], ReplaceAll(parts[i + 1], ";", " ")});
    return out;
}

std::string GetGameTypes(uint16_t flags) {
    using namespace archives;
    static const std::pair<uint16_t, const char*> kTypes[] = {
        {kGameCooperative, "Cooperative"},
        {kGameDeathmatch, "Deathmatch"},
        {kGameTeamDeathmatch, "Team Deathmatch"},
        {kGameKingOfTheHill, "King of the hill"},
        {kGameTeamKingOfTheHill, "Team King of the hill"},
        {kGameCaptureTheFlag, "Capture the flag"},
        {kGameAttackDefend, "Attack and defend"},
        {kGameSearchAndDestroy, "Search and destroy"},
        {kGameFlagball, "Flagball"},
    };
    std::string out;
    // Names follow the table's order, not the bits' order in `flags`; zero flags give "".
    for (const auto& [mask, name] : kTypes) {
        if (!(flags & mask)) continue;
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

std::string SecondsToTime(long long seconds, const std::string& format, long long& h, long long& m,
                          long long& sec) {
    // 3725 seconds: h = 1, m = 125 / 60 = 2, sec = 5, so "hh:mm:ss" becomes "01:02:05".
    h = seconds / 3600;
    m = (seconds - 3600 * h) / 60;
    sec = seconds - 3600 * h - 60 * m;
    auto two = [](long long v) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%02lld", v);
        return std::string(buf);
    };
    std::string out = format;
    out = ReplaceAll(out, "hh", two(h));
    out = ReplaceAll(out, "mm", two(m));
    out = ReplaceAll(out, "ss", two(sec));
    return out;
}

std::string ReplaceParams(std::string text, const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i)
        text = ReplaceAll(text, "%" + std::to_string(i + 1), args[i]);
    return text;
}

std::string MidFromTo(const std::string& text, long long from, long long to) {
    // `to` past the end is cut off by substr: "abcdef" from 2 to 4 gives "bcd", from 5 to 99 gives
    // "ef".
    if (from < 1 || to < from || from > static_cast<long long>(text.size())) return {};
    return text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

std::optional<platform::Error> UpdateMessage(const std::string& iniFile) {
    const std::string msg = ReadIni(iniFile, "UPDATE", "MSG", "");
    // A missing key and an empty one both mean no message.
    if (msg.empty()) return std::nullopt;
    return Message(msg, platform::Severity::Information);
}

}  // namespace questral
