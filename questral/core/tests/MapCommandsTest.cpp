// The commands on the selected map, in a temporary folder with scripted answers.
#include <gtest/gtest.h>

#include <set>

#include "TestWorld.h"
#include "questral/core/MapCommands.h"

using namespace questral;
using namespace testworld;
using platform::Answer;

namespace {

// The copy walked here: whether a file changed.
platform::Result<bool> copyMapTo(Services& s, const std::string& folder, const std::string& name,
                                 const std::string& target) {
    // CopyMapTo is driven by walk(), and its outcome is read from the shared MapCopyTo afterwards;
    // changed says whether a file was written or holds the error.
    auto copy = std::make_shared<MapCopyTo>();
    CopyMapTo(s, folder, name, target, copy).walk();
    return copy->changed;
}

struct MapWorld : World {
    // Each map holds its own text, so a copy or rename can be traced by the content it leaves
    // behind.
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
    // The rows run their commands while the array is built, so every command has run before any
    // check.
    const struct {
        const char* command;
        platform::Result<bool> end;
        const char* text;
    } rows[] = {
        {"delete", DeleteMap(w.services, w.folder(), ""), "Select map!"},
        {"rename", RenameMap(w.services, w.folder(), "", "c.bms"), "Select map!"},
        {"copy to", copyMapTo(w.services, w.folder(), "", (w.maps / "c.bms").string()),
         "Select a map"},
        {"copy name",
         [&]() -> platform::Result<bool> {
             // The clipboard callback must not be called with no map selected, so clip keeps its
             // first value.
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
    // No leaves the map and returns false, while Yes deletes it and returns true.
    EXPECT_FALSE(*DeleteMap(w.services, w.folder(), "a.bms"));
    w.prompts.push(Answer::Yes);
    EXPECT_TRUE(*DeleteMap(w.services, w.folder(), "a.bms"));
    EXPECT_EQ(w.prompts.texts()[0], "Are you sure you want to delete a.bms?");
    EXPECT_EQ(w.files(), (Names{"b.bms"}));
    w.prompts.push(Answer::Yes);
    // The third delete is for a map that is already gone. It is answered Yes, yet it ends in an
    // error box whose text starts with the prefix below.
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
        // pending() of 0 shows that every scripted answer was used and no question was left
        // unanswered.
        EXPECT_EQ(w.prompts.pending(), 0u) << r.name;
        if (r.changed) {
            EXPECT_EQ(slurp(w.maps / r.answer), "BMS-a") << r.name;
        }
    }
}

TEST(MapCommands, CopyToRefusesTheSameFileAndAsksBeforeReplacing) {
    MapWorld w;
    auto copyTo = [&](const fs::path& target) {
        return copyMapTo(w.services, w.folder(), "a.bms", target.string());
    };
    // Copying a map onto itself is refused before any question is asked, and the map is unchanged.
    const auto itself = copyTo(w.maps / "a.bms");
    ASSERT_FALSE(itself);
    EXPECT_EQ(itself.error().text, "The map cannot be copied onto itself.");
    EXPECT_EQ(slurp(w.maps / "a.bms"), "BMS-a");

    w.prompts.push(Answer::No);
    EXPECT_FALSE(*copyTo(w.maps / "b.bms"));
    EXPECT_EQ(slurp(w.maps / "b.bms"), "BMS-b");

    // A free target name is copied without a question.
    EXPECT_TRUE(*copyTo(w.maps / "copy.bms"));
    EXPECT_EQ(slurp(w.maps / "copy.bms"), "BMS-a");
    EXPECT_EQ(w.files(), (Names{"a.bms", "b.bms", "copy.bms"}));

    // A target in a missing folder gives an error box, and across all four copies only the one
    // overwrite question was asked.
    const auto nowhere = copyTo(w.root.path() / "no such folder/x.bms");
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().text.rfind("Error: 75\r\n", 0), 0u);
    EXPECT_EQ(w.prompts.texts(),
              (std::vector<std::string>{"This file already exists do you want to overwrite it?"}));
}

// Copy to and Rename replace only the file the user was asked about: a file that takes the
// target's name while the question is open or the copy runs (another road's map, another
// program's file) is asked about afresh, and No leaves it as it is.
TEST(MapCommands, CopyToAndRenameReplaceOnlyTheFileAskedAbout) {
    const std::string kCopyAsk = "This file already exists do you want to overwrite it?";
    const std::string kRenameAsk =
        "The new file name already exists are you sure you want to overwrite the map?";
    const struct {
        const char* name;
        bool rename;
        bool existed;  // b.bms stood there when the user was asked
        Answer again;
        std::vector<std::string> said;
        std::string after;  // b.bms at the end
    } rows[] = {
        {"copy into a free name, taken meanwhile, No",
         false,
         false,
         Answer::No,
         {kCopyAsk},
         "theirs"},
        {"copy into a free name, taken meanwhile, Yes",
         false,
         false,
         Answer::Yes,
         {kCopyAsk},
         "BMS-a"},
        {"copy over a map said yes to, replaced meanwhile, No",
         false,
         true,
         Answer::No,
         {kCopyAsk, kCopyAsk},
         "theirs"},
        {"rename over a map, replaced while asked, No",
         true,
         true,
         Answer::No,
         {kRenameAsk, kRenameAsk},
         "theirs"},
        {"rename over a map, replaced while asked, Yes",
         true,
         true,
         Answer::Yes,
         {kRenameAsk, kRenameAsk},
         "BMS-a"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MapWorld w;
        const fs::path b = w.maps / "b.bms";
        // For the rows where nothing stood at b.bms when the user was asked, b.bms is removed
        // first.
        if (!row.existed) fs::remove(b);
        // Another file under the same name, as another road's rename puts it there.
        const auto theirs = [&] {
            spit(w.root.path() / "theirs", "theirs");
            fs::rename(w.root.path() / "theirs", b);
        };
        if (row.existed) w.prompts.push(Answer::Yes);
        w.prompts.push(row.again);
        platform::Result<bool> end = false;
        if (row.rename) {
            bool once = false;
            // std::exchange makes the hook act only while the first question is shown, so the
            // second question sees a settled file.
            w.prompts.whileShown = [&](const auto&) {
                if (!std::exchange(once, true)) theirs();
            };
            end = RenameMap(w.services, w.folder(), "a.bms", "b.bms");
        } else {
            auto copy = std::make_shared<MapCopyTo>();
            bool once = false;
            // std::exchange makes the predicate true on its first call only, so theirs can run at
            // most once while walkAround drives the copy.
            walkAround(
                CopyMapTo(w.services, w.folder(), "a.bms", b.string(), copy),
                [&] { return !std::exchange(once, true); }, theirs);
            end = copy->changed;
        }
        EXPECT_EQ(w.prompts.texts(), row.said);
        ASSERT_TRUE(end) << end.error().text;
        // The result is true only when our map ended up at b.bms.
        EXPECT_EQ(*end, row.after == "BMS-a");
        EXPECT_EQ(slurp(b), row.after);
        // a.bms is gone only after a rename that went through; a copy always leaves it.
        EXPECT_EQ(fs::exists(w.maps / "a.bms"), !row.rename || row.after != "BMS-a");
        EXPECT_EQ(w.prompts.pending(), 0u);
    }
}

TEST(MapCommands, CopyNameTakesTheFileNameAlone) {
    MapWorld w;
    std::string clip;
    // Only the file name goes to the clipboard callback, and OpenMapFolder hands the folder to the
    // runner to open.
    EXPECT_TRUE(CopyMapName("a.bms", [&](const std::string& t) { clip = t; }));
    EXPECT_EQ(clip, "a.bms");
    EXPECT_TRUE(OpenMapFolder(w.services, w.folder()));
    EXPECT_EQ(w.runner.opened, std::vector<std::string>{w.folder()});
}
