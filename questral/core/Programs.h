#pragma once
// Opening what the user asked for: a program or a document, a web page in the desktop's
// browser, and whether the computer is online.

#include <string>
#include <vector>

#include "platform/Net.h"
#include "platform/ProgramRunner.h"
#include "platform/Result.h"
#include "questral/core/Services.h"

namespace questral {

// Opens `file` ("open"): a program starts with `args` in `directory`; a document or web address
// opens in the desktop's program for it. A failed start is reported in the result.
platform::Result<void> ExecuteFile(platform::ProgramRunner& runner, const std::string& operation,
                                   const std::string& file, const std::vector<std::string>& args,
                                   const std::string& directory);
// Opens a web page in the desktop's browser; anything but http(s) is refused. The failure is
// the message to show.
platform::Result<void> OpenWebPage(Services& s, const std::string& address);
bool IsConnected(platform::Net& net);

}  // namespace questral
