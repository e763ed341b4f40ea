#pragma once
// The put-in road's archive interfaces over the real PFF and ZIP classes.

#include <memory>

#include "platform/Prompts.h"
#include "questral/core/PutIn.h"

namespace questral {

std::unique_ptr<GameArchive> NewPffArchive();
// The zip reader asks for passwords and reports damage through `prompts`; without
// `showMessages` it only asks, for a caller that tells the failure itself.
std::unique_ptr<ZipArchive> NewZipArchive(platform::Prompts& prompts, bool showMessages = true);
// A zip reader that tells of a damaged archive only through its failure (which names the
// file), never with a message box: for runs that log a bad file and go on to the next.
std::unique_ptr<ZipArchive> NewQuietZipArchive();

}  // namespace questral
