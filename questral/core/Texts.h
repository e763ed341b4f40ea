#pragma once
// Texts the launcher builds and takes apart: replacing in a text, a piece of it, the times and
// game types the windows show, the filters of a file dialog, and the site's update message.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Prompts.h"
#include "platform/Result.h"

namespace questral {

// Every occurrence of `what` in `text` replaced by `with` (exact case).
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with);
// "%1", "%2"... replaced by the arguments in turn.
std::string ReplaceParams(std::string text, const std::vector<std::string>& args);
// Characters `from` to `to` of `text`, counted from 1; "" when they lie outside it.
std::string MidFromTo(const std::string& text, long long from, long long to);
// `format` with "hh", "mm" and "ss" replaced by the hours, minutes and seconds of `seconds`,
// two digits each; the three numbers too.
std::string SecondsToTime(long long seconds, const std::string& format, long long& h, long long& m,
                          long long& sec);
// The names of the game types set in a map's flags, joined by ", ".
std::string GetGameTypes(uint16_t flags);
// The file-dialog filters of a "name|patterns|name|patterns|" text (patterns joined by ";").
std::vector<platform::FileFilter> ParseFilter(const std::string& filter);
// The message the site's update list has for its users, when it has one.
std::optional<platform::Error> UpdateMessage(const std::string& iniFile);

}  // namespace questral
