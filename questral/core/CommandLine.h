#pragma once
// The launcher's command line: switches that open windows, a map, list or style file to load,
// "-pack" for server admins' scripts, and addresses handed over by the kolvane:// protocol.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "questral/core/PutIn.h"
#include "questral/core/WindowRegistry.h"

namespace questral {

inline constexpr const char* kProtocolPrefix = "kolvane://";

// The "-pack" arguments as typed: archive, entry, source, and the text after the source.
struct PackArguments {
    std::string archive, entry, source, rest;
};

struct CommandLine {
    std::string raw;  // the arguments joined by blanks
    // raw without its first "kolvane://" (any case, anywhere); after one, percent-decoded
    std::string command;
    // The text held "kolvane://": it is data from a web page, never a switch. On Linux the
    // address arrives without the quotes that protected it on Windows.
    bool fromProtocol = false;
    // "-pack" given as four or five separate arguments.
    std::optional<PackArguments> pack;
};

CommandLine ParseArguments(const std::vector<std::string>& args);

// The text of a kolvane:// address as browsers and xdg-open send it, percent-encoded (RFC 3986):
// "/maps/Sand%20Fort.bms" names "/maps/Sand Fort.bms" (UTF-8). A web address stays as its server
// must receive it; text that would decode to a NUL or to bytes that are not UTF-8 stays as it came.
std::string DecodeProtocolText(const std::string& text);

// Splits the single-text form: -pack "archive" "entry" "source" [/z]. Needs six quotes.
std::optional<PackArguments> SplitPackCommand(const std::string& command);

// What the command line needs beside the put-in road.
struct CommandContext {
    PutInContext& putIn;
    WindowRegistry& windows;
    // Loads a style file and makes it current; empty while this build has no style engine.
    std::function<bool(const std::string& file)> loadStyleFile;
};

// Dispatcher results.
inline constexpr int kNotASwitch = 0;
inline constexpr int kWorkDone = 1;
inline constexpr int kStyleApplied = 2;

// Runs a switch; what it has to say (the help, a window this build lacks, a failed pack) is
// reported on the way through the services' reports, and its questions go through their
// questions.
int ProcessCommandLine(CommandContext& c, const std::string& command);
// The switches in words, a box a page.
std::vector<std::string> CommandLineHelp();

// True for "-pack" in any of its forms, typed on the command line (never from a web page).
bool IsPackCommand(const CommandLine& line);

// How a pack run ended; the program's exit status is the value.
enum class PackOutcome { Saved = 0, Failed = 1, Usage = 2 };

inline constexpr const char* kPackUsageText =
    "Usage: questral -pack \"archive\" \"entry name\" \"file or web address\" [/z]";

// Runs one pack and appends its line to kolvane.log; the failure is the message to show. A
// command that cannot run as typed (too few parts, an unknown text where "/z" may stand)
// changes nothing: it is logged, and its failure (numbered kPackUsage) says it with the usage.
platform::Result<void> PackFromArguments(CommandContext& c, const PackArguments& pack);
// The single-text form: -pack "archive" "entry" "source" [/z], six quotes at least.
platform::Result<void> PackFromCommandLine(CommandContext& c, const std::string& command);
// The pack command of a command line (IsPackCommand), in whichever form it was given.
platform::Result<void> RunPackCommand(CommandContext& c, const CommandLine& line);
// How a pack run ended, for the exit status.
PackOutcome OutcomeOf(const platform::Result<void>& run);
// The line that kolvane.log gets for one run, without its line end.
std::string PackLogLine(const PackArguments& pack, const PackResult& result);

// How the start goes on after the command line.
enum class AfterCommand { CloseStartup, GoOnToMainWindow };

// The start-up's command-line step for a non-empty command; as ProcessCommandLine, it reports
// what it has to say on the way.
AfterCommand HandleStartupCommand(CommandContext& c, const CommandLine& line);

}  // namespace questral
