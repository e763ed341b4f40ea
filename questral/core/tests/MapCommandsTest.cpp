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
    std::string clip = "untouched";
    const struct {
        const char* command;
        platform::Result<bool> end;
        const char* text;
    } rows[] = {
        {"delete", DeleteMap(w.services, w.folder(), ""), "Select map!"},
        {"rename", RenameMap(w.services, w.folder(), "", "c.bms"), "Select map!"},
        {"copy to", CopyMapTo(w.services, w.folder(), "", (w.maps / "c.bms").string()),
         "Select a map"},
        {"copy name",
         [&]() -> platform::Result<bool> {
             const auto copied = CopyMapName("", [&](const std::string& t) { clip = t; });
             if (!copied) return copied.error();
             return false;
         }(),
         "Please select map!"},
    };
    for (const auto& r : rows) {
        ASSERT_FALSE(r.end) << r.command;
        EXPECT_EQ(r.end.error().text, r.text) << r.command;
    }
    EXPECT_TRUE(w.prompts.asked().empty());
    EXPECT_EQ(clip, "untouched");
    EXPECT_EQ(w.files(), (Names{"a.bms", "b.bms"}));
}

TEST(MapCommands, DeleteAsksFirst) {
    MapWorld w;
    w.prompts.push(Answer::No);
    EXPECT_FALSE(*DeleteMap(w.services, w.folder(), "a.bms"));
    w.prompts.push(Answer::Yes);
    EXPECT_TRUE(*DeleteMap(w.services, w.folder(), "a.bms"));
    EXPECT_EQ(w.prompts.texts()[0], "Are you sure you want to delete a.bms?");
    EXPECT_EQ(w.files(), (Names{"b.bms"}));
    w.prompts.push(Answer::Yes);
    const auto gone = DeleteMap(w.services, w.folder(), "a.bms");  // gone meanwhile: an error box
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().text.rfind("Error: 75\r\n", 0), 0u) << gone.error().text;
}

TEST(MapCommands, RenameTable) {
    const struct {
        const char* name;
        std::string answer;
        std::optional<Answer> overwrite;  // answer to the overwrite question, when asked
        bool changed;
        Names after;
    } rows[] = {
        {"new name", "c.bms", {}, true, {"b.bms", "c.bms"}},
        {"other case is a real rename", "A.BMS", {}, true, {"A.BMS", "b.bms"}},
        {"same name", "a.bms", {}, false, {"a.bms", "b.bms"}},
        {"empty answer", "", {}, false, {"a.bms", "b.bms"}},
        {"onto another map, yes", "b.bms", Answer::Yes, true, {"b.bms"}},
        {"onto another map, no", "b.bms", Answer::No, false, {"a.bms", "b.bms"}},
    };
    for (const auto& r : rows) {
        MapWorld w;
        if (r.overwrite) w.prompts.push(*r.overwrite);
        const auto end = RenameMap(w.services, w.folder(), "a.bms", r.answer);
        ASSERT_TRUE(end) << r.name;
        EXPECT_EQ(*end, r.changed) << r.name;
        EXPECT_EQ(w.files(), r.after) << r.name;
        EXPECT_EQ(w.prompts.pending(), 0u) << r.name;
        if (r.changed) {
            EXPECT_EQ(slurp(w.maps / r.answer), "BMS-a") << r.name;
        }
    }
}

TEST(MapCommands, CopyToRefusesTheSameFileAndAsksBeforeReplacing) {
    MapWorld w;
    auto copyTo = [&](const fs::path& target) {
        return CopyMapTo(w.services, w.folder(), "a.bms", target.string());
    };
    const auto itself = copyTo(w.maps / "a.bms");
    ASSERT_FALSE(itself);
    EXPECT_EQ(itself.error().text, "The map cannot be copied onto itself.");
    EXPECT_EQ(slurp(w.maps / "a.bms"), "BMS-a");

    w.prompts.push(Answer::No);
    EXPECT_FALSE(*copyTo(w.maps / "b.bms"));
    EXPECT_EQ(slurp(w.maps / "b.bms"), "BMS-b");

    EXPECT_TRUE(*copyTo(w.maps / "copy.bms"));
    EXPECT_EQ(slurp(w.maps / "copy.bms"), "BMS-a");
    EXPECT_EQ(w.files(), (Names{"a.bms", "b.bms", "copy.bms"}));

    const auto nowhere = copyTo(w.root.path() / "no such folder/x.bms");
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().text.rfind("Error: 75\r\n", 0), 0u);
    EXPECT_EQ(w.prompts.texts(),
              (std::vector<std::string>{"This file already exists do you want to overwrite it?"}));
}

TEST(MapCommands, CopyNameTakesTheFileNameAlone) {
    MapWorld w;
    std::string clip;
    EXPECT_TRUE(CopyMapName("a.bms", [&](const std::string& t) { clip = t; }));
    EXPECT_EQ(clip, "a.bms");
    EXPECT_TRUE(OpenMapFolder(w.services, w.folder()));
    EXPECT_EQ(w.runner.opened, std::vector<std::string>{w.folder()});
}
