#pragma once
// Everything the editor holds for one run besides its windows: the engine, the mission side,
// the three text tables, the two user pages with the clipboard and scratch pages, and the view.
// The start-up steps that need no window live here too.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Prompts.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/mission/Mission.h"
#include "qarnedit/mission/MissionContext.h"
#include "qarnedit/ui/Layout.h"
#include "qarnedit/view/MouseTools.h"

namespace qarnedit {

struct EditorSession {
    // Relative file names are looked up in `gameFolder`. What the engine reports is shown
    // through `prompts` as it arises.
    EditorSession(platform::Prompts& prompts, const std::filesystem::path& gameFolder);
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    platform::Prompts& prompts;
    EngineContext engine;
    MissionContext mission;
    std::unique_ptr<RtxtTable> text, weapons, itemNames;  // text.bin, qarnwpn.bin, kv3items.bin
    std::unique_ptr<MissionPage> pages[2], clipboard, scratch;
    EditorView view;
    Switches switches;
};

// Pools and file layer, the game archives (loose files before archive entries), the three text
// tables, the two pages cleared and the view's first start values. False when a required table
// is missing: the user was told which, and the program ends.
bool app_InitEngine(EditorSession& s);

// The item definitions with their display names. Tells the user once when there are none
// (no file, or one the editor refuses), and the editor goes on without them.
void app_LoadItemDefinitions(EditorSession& s);

// Text of the text table in the editor's own encoding, turned into UTF-8 for the windows.
std::string ui_Text(EngineContext& ctx, const char* category, const char* key);

}  // namespace qarnedit
