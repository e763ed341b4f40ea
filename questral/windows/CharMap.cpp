/*
 * Starts the first installed character-map program out of three candidates, or tells the user that
 * none is installed.
 */
#include "CharMap.h"

#include "questral/core/Failures.h"

namespace questral {

void RunCharMap(platform::ProgramRunner& runner, platform::Prompts& prompts) {
    // Candidates are tried in this order, and only the first one found on the path is used.
    for (const char* name : {"gucharmap", "kcharselect", "gnome-characters"}) {
        const std::string program = platform::findExecutable(name);
        if (program.empty()) continue;
        if (auto r = runner.start(program, {}, {}); !r)
            ShowError(prompts, "", kStartFailed, r.error().text);
        // The function returns after the first program found, even if it failed to start; no later
        // candidate is tried then.
        return;
    }
    // This is reached only when none of the three programs could be found.
    prompts.message(
        "No character map is installed. Install gucharmap, kcharselect or gnome-characters.",
        platform::Buttons::Ok, platform::Icon::Information, kAppTitle);
}

}  // namespace questral
