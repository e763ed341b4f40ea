#pragma once
// "Run Char Map": the desktop's character map, for names and messages with special characters.

#include "platform/ProgramRunner.h"
#include "platform/Prompts.h"

namespace questral {

// Starts the first character map program installed (gucharmap, kcharselect, gnome-characters);
// says so when there is none or it does not start.
void RunCharMap(platform::ProgramRunner& runner, platform::Prompts& prompts);

}  // namespace questral
