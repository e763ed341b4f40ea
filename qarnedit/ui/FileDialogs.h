#pragma once
// The editor's file dialogs: the platform's open and save dialogs with the editor's filters.
// The file commands below the windows reach them through the FileDialogs the window hands in.

#include <optional>
#include <string>

#include "platform/Prompts.h"
#include "qarnedit/commands/FileCommands.h"

namespace qarnedit {

class EngineContext;

// The file the user chose to open, starting in `folder`, else the game folder; nullopt when he
// cancelled.
std::optional<std::string> ui_AskOpenFileName(platform::Prompts& prompts, EngineContext& ctx,
                                              FileUse use, const std::string& folder = {});
// The file the user chose to write, starting at `suggested` when there is one, else in the game
// folder; nullopt when he cancelled. A name without an extension gets the one of its use; when that
// names a file that exists, the user is asked before it is replaced.
std::optional<std::string> ui_AskSaveFileName(platform::Prompts& prompts, EngineContext& ctx,
                                              FileUse use, const std::string& suggested = {});

// The two above as the file commands take them, each use's dialogs starting in the folder where
// its last one, open or save, ended (Save with a suggestion starts there); both references
// must outlive the result.
FileDialogs editorFileDialogs(platform::Prompts& prompts, EngineContext& ctx);

}  // namespace qarnedit
