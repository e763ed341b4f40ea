#pragma once
// How the launcher's logic names what went wrong, and the boxes the windows show it in. The logic
// returns these values (platform::Result); only the windows and the command line show them.

#include <exception>
#include <string>

#include "platform/Prompts.h"
#include "platform/Result.h"
#include "platform/RuntimeError.h"

namespace questral {

// The launcher's application title: the caption of boxes that give none of their own.
inline constexpr const char* kAppTitle = "QARN Kolvane";

// The launcher's own failure numbers, beside the runtime's (platform/RuntimeError.h:
// kErrInvalidCall, kErrFileNotFound, kErrFileAccess), which it uses as they are.
enum FailureNumber : int {
    kDiskFull = 61,
    kPathNotFound = 76,
    kNotAMap = 1100,
    kBadSlotName = 1101,
    kStartFailed = 1102,
    kNotReplaceable = 1103,  // a game-folder file a loose copy must not replace
    kPackUsage = 1104,       // a "-pack" command that cannot run as typed
    kNameTaken = 1105,       // two files of a zip that would be one archive entry
    kEmptyZip = 1106,        // a zip without a file to pack
    kDownloadFailed = 1107,  // a pack source that could not be downloaded
    kNeedPath = 1108,        // a task that needs a map's path, given none
    kProgramMissing = 1109,  // a program to start is not where the settings say
};

// A numbered failure; its text says what went wrong, without the box around it.
platform::Error Fail(int number, std::string text);
// A message the logic hands its window to show as it stands, under the program's title unless
// `title` names another.
platform::Error Message(std::string text, platform::Severity severity = platform::Severity::Note,
                        std::string title = kAppTitle);
// A failure as the error box says it: "Error: " & label & number & CR LF & text, under the
// program's title, without an icon.
platform::Error ErrorBox(const std::string& label, const platform::Error& failure);
// An exception that got out of a library or a window's making, which no road of ours foresees,
// as a failure: the text it carries, numbered 0.
platform::Error Unexpected(const std::exception& e);
// A failure as the start-up's box says it: "Error: " & number & CR LF & text, with the stop sign.
platform::Error StartupErrorBox(const platform::Error& failure);

// The error box, shown (windows only).
void ShowError(platform::Prompts& prompts, const std::string& label, int number,
               const std::string& text);
void ShowError(platform::Prompts& prompts, const std::string& label,
               const platform::Error& failure);
// The same for an exception caught where a window handles an event (see Unexpected).
void ShowError(platform::Prompts& prompts, const std::string& label, const std::exception& e);

}  // namespace questral
