// The editor started outside the game folder finds the game as the launcher beside it does, or
// asks once and remembers, and says where it looked when it cannot.
#include <gtest/gtest.h>

#include <optional>
#include <variant>

#include "qarnedit/ui/EditorSession.h"
#include "qarnedit/ui/GameFolder.h"
#include "qarnedit/ui/tests/EditorTestWorld.h"
#include "tools/FixtureGame.h"

namespace qarnedit {
namespace {

namespace fs = std::filesystem;
using platform::FakePrompts;

void spit(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

struct Places {
    QTemporaryDir dir;
    fs::path root = dir.path().toStdString();
    fs::path game = root / "wine/drive_c/Games/QARN";
    fs::path elsewhere = root / "home";
    GameFolderPlaces places{elsewhere, root / "launcher/stowly.ini", root / "wine",
                            root / "config/qarnedit/qarnedit.ini"};
    Places() {
        spit(game / "QARN.PFF", "PFF");
        fs::create_directories(elsewhere);
    }
};

TEST(EditorGameFolder, FoundAsTheLauncherFindsItOrChosenOnceAndRemembered) {
    using Reply = std::variant<std::nullopt_t, std::string>;  // a folder chosen: "" for the game
    struct Row {
        const char* name;
        const char* launcherSetting;  // [FOLDERS] QARN: "game", "gone" or none
        bool installedUnderWine;
        bool startInGame;
        std::vector<Reply> chooser;
        bool found;
    } rows[] = {
        {"started in the game folder", nullptr, false, true, {}, true},
        {"the launcher's setting", "game", false, false, {}, true},
        {"installed under Wine", nullptr, true, false, {}, true},
        {"the launcher's folder gone, installed under Wine", "gone", true, false, {}, true},
        {"chosen after a folder that is none", nullptr, false, false, {"home", ""}, true},
        {"nowhere, the chooser cancelled", "gone", false, false, {std::nullopt}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Places p;
        if (r.startInGame) p.places.workFolder = p.game;
        if (r.launcherSetting)
            spit(
                p.places.launcherSettings,
                "[launcher]\r\nPATH=/x\r\n[Folders]\r\n qarn = \"" +
                    (std::string(r.launcherSetting) == "game" ? p.game : p.root / "gone").string() +
                    "\"\r\n");
        if (r.installedUnderWine) tools::registerGameUnderWine(p.root / "wine", p.game);
        FakePrompts prompts;
        for (const Reply& reply : r.chooser) {
            if (std::holds_alternative<std::nullopt_t>(reply))
                prompts.push(std::optional<std::string>());
            else if (std::get<std::string>(reply).empty())
                prompts.pushText(p.game.string());
            else
                prompts.pushText((p.root / std::get<std::string>(reply)).string());
        }
        const auto found = app_FindGameFolder(prompts, p.places);
        EXPECT_EQ(prompts.pending(), 0u);
        if (!r.found) {
            EXPECT_FALSE(found);
            // Where it looked and what to do, in the one message after the chooser.
            const std::string said = prompts.texts().back();
            for (const fs::path& place :
                 {p.elsewhere, p.places.launcherSettings, p.root / "gone", p.root / "wine"})
                EXPECT_NE(said.find(place.string()), std::string::npos) << said;
            EXPECT_NE(said.find("qarnedit /path/to/game"), std::string::npos) << said;
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_TRUE(fs::equivalent(*found, p.game)) << *found;
        if (r.chooser.empty()) {
            EXPECT_TRUE(prompts.asked().empty());
            continue;
        }
        EXPECT_NE(prompts.texts()[1].find("This is not the game folder"), std::string::npos);
        // The next start from the menu finds the chosen folder without asking.
        FakePrompts again;
        const auto remembered = app_FindGameFolder(again, p.places);
        ASSERT_TRUE(remembered);
        EXPECT_TRUE(fs::equivalent(*remembered, p.game));
        EXPECT_TRUE(again.asked().empty());
    }
}

// Started without a folder argument outside the game folder, the editor opens on the game the
// launcher's settings name.
TEST(EditorGameFolder, TheEditorStartsOnTheFolderItFound) {
    test::GameFolder game;
    Places p;
    spit(p.places.launcherSettings, "[FOLDERS]\r\nQARN=" + game.path().string() + "\r\n");
    FakePrompts prompts;
    platform::FakeRandom random;
    EditorApp app(prompts, random, {"/showall"}, p.elsewhere, p.places);
    ASSERT_EQ(app.start(test::kMetrics, false), 0) << ::testing::PrintToString(prompts.texts());
    EXPECT_EQ(app.session()->engine.file.workFolder, game.path());
    EXPECT_TRUE(app.session()->switches.showAll);
    EXPECT_TRUE(prompts.asked().empty());
}

}  // namespace
}  // namespace qarnedit
