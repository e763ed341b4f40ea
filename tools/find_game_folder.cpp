// Says which game folder the launcher would use, by the launcher's own search, for scripts that
// must not guess past it (scripts/run.sh offers its demo only when there is none):
//   find_game_folder <program folder> <stowly.ini>
// Prints "<how found><TAB><folder>" and exits 0 when a game folder is found (also an installed
// game the launcher offers in place of a folder that is gone); prints "gone<TAB><folder>" for a
// folder the settings name that no longer exists, or nothing, and exits 1 when none is found; 2
// for wrong usage.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/SystemIntegration.h"
#include "questral/core/GameFolder.h"
#include "questral/core/Settings.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <program folder> <stowly.ini>\n", argv[0]);
        return 2;
    }
    const questral::Settings settings(
        argv[2], questral::SettingsDefaults{std::filesystem::absolute(argv[1]), {}, [] {
                                                return platform::WineGameAppPath(
                                                    platform::defaultWinePrefix(), "qarndem.exe");
                                            }});
    using Source = questral::GameFolderSearch::Source;
    const questral::GameFolderSearch found = questral::LookForGameFolder(settings);
    switch (found.source) {
        case Source::Settings:
            std::printf("set in the launcher's settings\t%s\n", found.folder.c_str());
            return 0;
        case Source::AppPaths:
            std::printf("installed under Wine (App Paths)\t%s\n", found.folder.c_str());
            return 0;
        case Source::ProgramFolder:
            std::printf("beside the launcher\t%s\n", found.folder.c_str());
            return 0;
        case Source::None:
            break;
    }
    if (found.goneFolder.empty()) return 1;
    // The launcher offers an installed game at its start in place of a folder that is gone.
    const std::string installed = settings.defaults().registeredGameFolder();
    std::error_code ec;
    if (!installed.empty() && std::filesystem::is_directory(installed, ec)) {
        std::printf(
            "installed under Wine (App Paths); Questral offers it at start in place of %s, "
            "which no longer exists\t%s\n",
            found.goneFolder.c_str(), installed.c_str());
        return 0;
    }
    std::printf("gone\t%s\n", found.goneFolder.c_str());
    return 1;
}
