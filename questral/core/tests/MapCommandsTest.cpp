// The commands on the selected map, in a temporary folder with scripted answers.
#include <gtest/gtest.h>

#include <set>

#include "TestWorld.h"
#include "questral/core/MapCommands.h"

using namespace questral;
using namespace testworld;
using platform::Answer;

namespace {

struct MapWorld : World {
    MapWorld() {
        spit(maps / "a.bms", "BMS-a");
        spit(maps / "b.bms", "BMS-b");
    }
    std::set<std::string> files() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(maps)) out.insert(e.path().filename().string());
        return out;
    }
    std::string folder() const { return maps.string(); }
};

using Names = std::set<std::string>;

}  // namespace

TEST(MapCommands, NoSelectionSaysSoAndDoesNothing) {
    MapWorld w;
    EXPECT_FALSE(DeleteMap(w.services, w.folder(), ""));
    EXPECT_FALSE(RenameMap(w.services, w.folder(), ""));
    EXPECT_FALSE(CopyMapTo(w.services, w.folder(), ""));
    std::string clip = "untouched";
    CopyMapName(w.services, "", [&](const std::string& t) { clip = t; });
    EXPECT_EQ(w.prompts.texts(), (std::vector<std::string>{"Select map!", "Select map!",
                                                           "Select a map", "Please select map!"}));
    EXPECT_EQ(clip, "untouched");
    EXPECT_EQ(w.files(), (Names{"a.bms", "b.bms"}));
}

TEST(MapCommands, DeleteAsksFirst) {
    MapWorld w;
    w.prompts.push(Answer::No);
    EXPECT_FALSE(DeleteMap(w.services, w.folder(), "a.bms"));
    w.prompts.push(Answer::Yes);
    EXPECT_TRUE(DeleteMap(w.services, w.folder(), "a.bms"));
    EXPECT_EQ(w.prompts.texts()[0], "Are you sure you want to delete a.bms?");
    EXPECT_EQ(w.files(), (Names{"b.bms"}));
    w.prompts.push(Answer::Yes);
    EXPECT_FALSE(DeleteMap(w.services, w.folder(), "a.bms"));  // gone meanwhile: an error box
    EXPECT_EQ(w.prompts.texts().back().rfind("Error: 75\r\n", 0), 0u) << w.prompts.texts().back();
}

TEST(MapCommands, RenameTable) {
    const struct {
        const char* name;
        std::optional<std::string> answer;
        std::optional<Answer> overwrite;  // answer to the overwrite question, when asked
        bool changed;
        Names after;
    } rows[] = {
        {"new name", "c.bms", {}, true, {"b.bms", "c.bms"}},
        {"other case is a real rename", "A.BMS", {}, true, {"A.BMS", "b.bms"}},
        {"same name", "a.bms", {}, false, {"a.bms", "b.bms"}},
        {"cancel", std::nullopt, {}, false, {"a.bms", "b.bms"}},
        {"empty answer", "", {}, false, {"a.bms", "b.bms"}},
        {"onto another map, yes", "b.bms", Answer::Yes, true, {"b.bms"}},
        {"onto another map, no", "b.bms", Answer::No, false, {"a.bms", "b.bms"}},
    };
    for (const auto& r : rows) {
        MapWorld w;
        w.prompts.push(r.answer);
        if (r.overwrite) w.prompts.push(*r.overwrite);
        EXPECT_EQ(RenameMap(w.services, w.folder(), "a.bms"), r.changed) << r.name;
        EXPECT_EQ(w.files(), r.after) << r.name;
        EXPECT_EQ(w.prompts.pending(), 0u) << r.name;
        if (r.changed) {
            EXPECT_EQ(slurp(w.maps / *r.answer), "BMS-a") << r.name;
        }
    }
}

TEST(MapCommands, CopyToIsSilentOnCancelAndRefusesTheSameFile) {
    MapWorld w;
    w.prompts.push(std::optional<std::string>());
    EXPECT_FALSE(CopyMapTo(w.services, w.folder(), "a.bms"));
    EXPECT_TRUE(w.prompts.texts().size() == 1);  // only the dialog: no error box on Cancel

    w.prompts.pushText((w.maps / "a.bms").string());
    EXPECT_FALSE(CopyMapTo(w.services, w.folder(), "a.bms"));
    EXPECT_EQ(w.prompts.texts().back(), "The map cannot be copied onto itself.");
    EXPECT_EQ(slurp(w.maps / "a.bms"), "BMS-a");

    w.prompts.pushText((w.maps / "b.bms").string());
    w.prompts.push(Answer::No);
    EXPECT_FALSE(CopyMapTo(w.services, w.folder(), "a.bms"));
    EXPECT_EQ(slurp(w.maps / "b.bms"), "BMS-b");

    w.prompts.pushText((w.maps / "copy.bms").string());
    EXPECT_TRUE(CopyMapTo(w.services, w.folder(), "a.bms"));
    EXPECT_EQ(slurp(w.maps / "copy.bms"), "BMS-a");
    EXPECT_EQ(w.files(), (Names{"a.bms", "b.bms", "copy.bms"}));

    w.prompts.pushText((w.root.path() / "no such folder/x.bms").string());
    EXPECT_FALSE(CopyMapTo(w.services, w.folder(), "a.bms"));
    EXPECT_EQ(w.prompts.texts().back().rfind("Error: 75\r\n", 0), 0u);
}

TEST(MapCommands, CopyNameTakesTheFileNameAlone) {
    MapWorld w;
    std::string clip;
    CopyMapName(w.services, "a.bms", [&](const std::string& t) { clip = t; });
    EXPECT_EQ(clip, "a.bms");
    OpenMapFolder(w.services, w.folder());
    EXPECT_EQ(w.runner.opened, std::vector<std::string>{w.folder()});
}
