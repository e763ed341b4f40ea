#pragma once
// Where the game and its maps are: the game folder found where the launcher looks, asked for when
// none is known or the one set is gone, the map folder, and whether the game runs.

#include <string>

#include "platform/Result.h"
#include "questral/core/Services.h"
#include "questral/core/Settings.h"

namespace questral {

// The game folder; when none is known, asks for it (saying why first). The failure: the user
// chose none.
platform::Result<std::string> GetGameFolder(Services& s);

// Where the game folder was found, so that a start can say it.
struct GameFolderSearch {
    enum class Source { None, Settings, AppPaths, ProgramFolder };
    Source source = Source::None;
    std::string folder;      // "" when none was found
    std::string goneFolder;  // the folder the settings name when it no longer exists
};
// Looks where the launcher looks, without asking: the folder the settings name, when it still
// exists; when they name none, the game's App Paths entry in the Wine prefix; else the program's
// own folder when it holds the game. A folder the settings name that is gone is not replaced by
// another without the user's word: nothing is found then.
GameFolderSearch LookForGameFolder(const Settings& settings);
// The game folder when it is known; "" otherwise. Never asks.
std::string FindGameFolder(Services& s);
// The settings name a game folder that no longer exists: says so, naming it, and offers the game
// that Wine's App Paths name when there is one, else asks for the folder as a first start does.
// The folder chosen ("" when none).
std::string ReplaceGoneGameFolder(Services& s, const std::string& gone);
// Asks for the game folder in a chooser that starts in the Wine prefix's drive_c (or the home
// folder) and stores it; "" when cancelled.
std::string ChooseGameFolder(Services& s);
std::string GameFolderChooserStart();
// The "Path" of the game's App Paths entry ("" when none is registered).
std::string GetGamePathFromRegistry(Services& s);
std::string GetMapFolder(Services& s);
bool IsGameRunning(Services& s);

}  // namespace questral
