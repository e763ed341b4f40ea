// Writes a fixture game folder for tests and demos:
//   make_fixture_game <game folder> [map folder] [--settings <stowly.ini>] [--runner <program>]
//                     [--game-program <file.exe> | --simulated-game <qarn_simgame>]
// With --settings, the launcher's settings file is pointed at the new folders; --runner also
// names the program that runs the game's Windows programs there (the stand-in game for demos).
// --game-program puts a Windows program (the simulated game built for Windows) in place of the
// game's QARNDEM.EXE, for a demo where Wine runs it. --simulated-game makes the demo's game the
// native simulated game instead: a small runner script in the game folder starts it there, and
// the settings name that script as the runner.
// The game folder also gets the editor's demo world (item definitions, skies, a terrain, two
// missions) with the editor's text tables, and the map folder the two missions' exports.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "DemoWorld.h"
#include "FixtureGame.h"
#include "platform/AtomicFile.h"
#include "platform/CaseBlindPath.h"
#include "qarnedit/data/ShippedFiles.h"
#include "questral/core/Settings.h"

namespace {

void usage(std::FILE* to, const char* program) {
    std::fprintf(to,
                 "usage: %s <game folder> [map folder] [--settings <stowly.ini>] [--runner "
                 "<program>]\n"
                 "       [--game-program <file.exe> | --simulated-game <qarn_simgame> (with "
                 "--settings, without --runner)]\n",
                 program);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> folders;
    std::string settingsFile, runner, gameProgram, simulatedGame;
    bool unknown = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout, argv[0]);
            return 0;
        }
        if (std::strcmp(argv[i], "--settings") == 0 && i + 1 < argc) {
            settingsFile = argv[++i];
        } else if (std::strcmp(argv[i], "--runner") == 0 && i + 1 < argc) {
            runner = argv[++i];
        } else if (std::strcmp(argv[i], "--game-program") == 0 && i + 1 < argc) {
            gameProgram = argv[++i];
        } else if (std::strcmp(argv[i], "--simulated-game") == 0 && i + 1 < argc) {
            simulatedGame = argv[++i];
        } else if (argv[i][0] == '-') {
            // An option we do not know (or one without its value) is no folder to write into.
            unknown = true;
        } else {
            folders.push_back(argv[i]);
        }
    }
    if (unknown || folders.empty() || folders.size() > 2 ||
        (!gameProgram.empty() && !simulatedGame.empty()) ||
        (!simulatedGame.empty() && (settingsFile.empty() || !runner.empty()))) {
        usage(stderr, argv[0]);
        return 2;
    }
    const std::filesystem::path game = std::filesystem::absolute(folders[0]);
    const std::filesystem::path maps =
        folders.size() == 2 ? std::filesystem::absolute(folders[1]) : game / "maps";
    try {
        for (const auto& name : tools::writeFixtureGame(game, maps))
            std::printf("%s\n", (maps / name).c_str());
        for (const auto& mission : tools::writeDemoWorld(game, maps))
            std::printf("%s\n", (maps / mission.bms).c_str());
        // The editor's own tables, as the launcher puts them there before it starts the editor.
        for (const auto& file : qarnedit::shippedEditorFiles()) {
            if (platform::resolveCaseBlind(game.string(), file.name)) continue;
            auto r = platform::writeFileAtomic(game / file.name, std::as_bytes(file.bytes));
            if (!r) throw std::runtime_error(r.error().text);
        }
        if (!gameProgram.empty()) tools::useGameProgram(game, gameProgram);
        if (!simulatedGame.empty())
            runner = tools::writeSimulatedGameRunner(game, std::filesystem::absolute(simulatedGame))
                         .string();
        if (!settingsFile.empty()) {
            std::filesystem::create_directories(
                std::filesystem::absolute(settingsFile).parent_path());
            questral::Settings settings(settingsFile, questral::SettingsDefaults{});
            for (auto r : {settings.setGameFolderSetting(game.string()),
                           settings.setMapFolder(maps.string())})
                if (!r) throw std::runtime_error(r.error().text);
            if (!runner.empty())
                if (auto r = settings.setWindowsRunner(runner); !r)
                    throw std::runtime_error(r.error().text);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_fixture_game: %s\n", e.what());
        return 1;
    }
    return 0;
}
