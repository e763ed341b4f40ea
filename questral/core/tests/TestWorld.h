#pragma once
// A launcher world for tests: a program folder with its settings, a game folder, a private
// temporary folder, and fakes for every outside service.

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Net.h"
#include "platform/Paths.h"
#include "platform/ProcessList.h"
#include "platform/ProgramRunner.h"
#include "platform/Prompts.h"
#include "platform/fakes/FakeNet.h"
#include "platform/fakes/FakeProcessList.h"
#include "platform/fakes/FakeProgramRunner.h"
#include "platform/fakes/FakePrompts.h"
#include "questral/core/GameFolder.h"
#include "questral/core/Road.h"
#include "questral/core/Services.h"
#include "questral/core/Settings.h"

namespace testworld {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string asText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A file's modification time in whole seconds, set and read; false when it could not be set.
inline bool setModified(const fs::path& file, std::time_t t) {
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}
inline std::time_t modifiedOf(const fs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_mtim.tv_sec;
}

// Walks `road`, running `between` before each of its file steps for which `now` holds: what
// another road does while this one's questions are answered and its work is under way.
inline void walkAround(const questral::Road& road, const std::function<bool()>& now,
                       const std::function<void()>& between) {
    for (const auto& leg : road.legs()) {
        if (leg.wanted && !leg.wanted()) continue;
        if (leg.work && now()) between();
        if (leg.step() == questral::Step::End) return;
    }
}

struct World {
    platform::RunTempFolder root{"qarn-world"};
    fs::path program = root.path() / "program";
    fs::path game = root.path() / "game";
    fs::path maps = root.path() / "maps";
    fs::path temp = root.path() / "temp";
    platform::FakePrompts prompts;
    platform::FakeProgramRunner runner;
    platform::FakeNet net;
    platform::FakeProcessList processes;
    // The game folder the Wine prefix's App Paths name; none unless a test says so.
    std::function<std::string()> appPaths = [] { return std::string(); };
    questral::Settings settings{
        program / "stowly.ini",
        questral::SettingsDefaults{program,
                                   [this] {
                                       const auto game = questral::GetGameFolder(services);
                                       return game ? *game : std::string();
                                   },
                                   [this] { return appPaths(); }}};
    questral::Services services{settings, prompts,   runner,
                                net,      processes, platform::Paths{program, program, temp, true}};

    World() {
        for (const auto& f : {program, game, maps, temp}) fs::create_directories(f);
        settings.setGameFolderSetting(game.string());
        // Shown where the tests look for what the user was told, as the program shows them.
        services.reports.listen([this](const platform::Error& e) { platform::show(prompts, e); });
    }
};

}  // namespace testworld
