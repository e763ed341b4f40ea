#include "GameFolder.h"

#include <cstdlib>
#include <system_error>

#include "platform/CaseBlindPath.h"
#include "platform/SystemIntegration.h"
#include "questral/core/Failures.h"
#include "questral/core/FileNames.h"

namespace questral {
namespace fs = std::filesystem;

std::string GetGamePathFromRegistry(Services& s) { return s.registeredGameFolder(); }

namespace {

bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// Stores the game folder the user gave. A settings file that refuses it (made read-only) is
// said, so that the question coming back at the next start is no surprise.
void storeGameFolder(Services& s, const std::string& folder) {
    if (const platform::Result<void> r = s.settings.setGameFolderSetting(folder); !r)
        s.reports.add(Message("The game folder " + folder + " was not kept: " + r.error().text,
                              platform::Severity::Warning));
}

// The game Wine's App Paths name, when its folder is there.
std::string registeredGame(const Settings& settings) {
    const std::string registered = settings.defaults().registeredGameFolder();
    return isFolder(registered) ? registered : std::string();
}

}  // namespace

GameFolderSearch LookForGameFolder(const Settings& settings) {
    using Source = GameFolderSearch::Source;
    // An empty value is a setting too (the user's "none"); only a missing key falls back.
    if (const auto stored = settings.stored("FOLDERS", "QARN")) {
        if (isFolder(*stored)) return {Source::Settings, *stored, {}};
        if (!stored->empty()) return {Source::None, {}, *stored};
    } else if (std::string registered = registeredGame(settings); !registered.empty()) {
        return {Source::AppPaths, std::move(registered), {}};
    }
    const fs::path& program = settings.defaults().programFolder;
    if (platform::resolveCaseBlind(program, "qarndem.exe"))
        return {Source::ProgramFolder, program.string(), {}};
    return {};
}

std::string FindGameFolder(Services& s) { return LookForGameFolder(s.settings).folder; }

std::string ReplaceGoneGameFolder(Services& s, const std::string& gone) {
    const std::string said =
        "The game folder " + gone + " that Kolvane was set to no longer exists.";
    if (const std::string registered = registeredGame(s.settings); !registered.empty()) {
        if (s.questions.yes({said + "\r\nQARN is installed in " + registered +
                                 " (Wine's App Paths name it there). Use that folder?",
                             kAppTitle, platform::Icon::Question})) {
            storeGameFolder(s, registered);
            return registered;
        }
    } else {
        s.reports.add(Message(said + " Please select your game folder (directory where you "
                                     "installed the qarn game).",
                              platform::Severity::Warning));
    }
    return ChooseGameFolder(s);
}

std::string GameFolderChooserStart() {
    // A game installed under Wine lies in the prefix's drive_c; else the user's home.
    std::error_code ec;
    const fs::path driveC = platform::defaultWinePrefix() / "drive_c";
    if (fs::is_directory(driveC, ec)) return driveC.string();
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string();
}

std::string ChooseGameFolder(Services& s) {
    const std::string f = BrowseForFolder(s.questions,
                                          "Select your game folder (game installation directory, "
                                          "under Wine for instance 'drive_c/Program Files/"
                                          "Marrowind/Kestrava Brennhold...').",
                                          ShellFolder::Given, GameFolderChooserStart());
    if (f.empty()) return {};
    // A chosen folder always ends with "/".
    const std::string folder = *ParentFolder(f);
    storeGameFolder(s, folder);
    return folder;
}

platform::Result<std::string> GetGameFolder(Services& s) {
    if (std::string found = FindGameFolder(s); !found.empty()) return found;
    s.reports.add(
        Message("Kolvane was unable to find your qarn game folder. Please select your game "
                "folder (directory where you installed the qarn game)."));
    const std::string folder = ChooseGameFolder(s);
    if (folder.empty()) return Fail(platform::kErrInvalidCall, "No qarn game folder was chosen.");
    return folder;
}

std::string GetMapFolder(Services& s) {
    // The game folder is only the default, worked out when PATH is missing: looking for it (and
    // asking the user when it cannot be found) while the map folder is set fails windows that
    // never need the game.
    return s.settings.getMapFolder();
}

bool IsGameRunning(Services& s) {
    return platform::isProgramRunning(s.processes, s.settings.getGameExe());
}

}  // namespace questral
