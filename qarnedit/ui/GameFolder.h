#pragma once
// Where the editor finds the game when it is started outside the game folder (from the desktop's
// menu, in the home folder): the working folder when it is the game folder, else the game folder
// the launcher beside it is set to, else the game installed under Wine (its App Paths entry),
// else the folder the user chose before, else a chooser whose choice is remembered.

#include <filesystem>
#include <optional>

#include "platform/Prompts.h"

namespace qarnedit {

struct GameFolderPlaces {
    std::filesystem::path workFolder;
    std::filesystem::path launcherSettings;  // the launcher's stowly.ini
    std::filesystem::path winePrefix;
    std::filesystem::path remembered;  // the editor's own file that keeps the chosen folder
};

// The places as this run has them: the launcher's settings are where the launcher in the
// editor's own program folder keeps them; the prefix and the editor's file come from the
// environment.
GameFolderPlaces app_GameFolderPlaces(const std::filesystem::path& workFolder);

// True for a folder that holds the game's archive or one of the text tables the editor needs,
// in any letter case.
bool app_IsGameFolder(const std::filesystem::path& folder);

// The game folder, looked for in that order; the chooser's pick is remembered. Nullopt when the
// user cancelled the chooser: he was told where the editor looked and what to do.
std::optional<std::filesystem::path> app_FindGameFolder(platform::Prompts& prompts,
                                                        const GameFolderPlaces& places);

}  // namespace qarnedit
