#pragma once
// A launcher world for window tests: the fixture game and map folder, the put-in road with its
// real windows, an empty window registry, a style session with no style loaded, the loaded
// windows, and the application object for one test.

#include "questral/archives/ClsPFF.h"
#include "questral/core/ArchiveAdapters.h"
#include "questral/core/WindowRegistry.h"
#include "questral/core/tests/TestWorld.h"
#include "questral/style/ModStyle.h"
#include "questral/windows/LoadedForms.h"
#include "questral/windows/PutInDialogs.h"
#include "questral/windows/tests/AppHolder.h"
#include "tools/FixtureGame.h"

namespace testworld {

using ::AppHolder;

struct WindowWorld : AppHolder, World {
    questral::LoadedForms forms;  // places each window over the one it came from
    questral::style::StyleSession styleSession{prompts};
    questral::QtPutInWindows windows{prompts, &styleSession};
    questral::PutInContext context{services, windows, [] { return questral::NewPffArchive(); },
                                   [this] { return questral::NewZipArchive(services); }};
    questral::WindowRegistry registry;
    WindowWorld() {
        services.style = &styleSession;
        tools::writeFixtureGame(game, maps);
        settings.setMapFolder(maps.string());
    }
    std::string entry(const std::string& name) {
        questral::archives::ClsPFF pff;
        int32_t index = -1;
        if (!pff.LoadPff((game / "qarn.pff").string()) || !pff.PFFFileExists(name, index))
            return "<none>";
        questral::archives::PffBytes bytes;
        if (!pff.ExtractFile(index, bytes)) return "<does not extract>";
        return asText(bytes);
    }
};

}  // namespace testworld
