#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>

#include "PutInFakes.h"
#include "questral/core/CommandLine.h"
#include "questral/core/PutIn.h"
#include "tools/BmsFixture.h"

using namespace questral;
using namespace testworld;
using platform::Answer;

namespace {

const std::string kMap = asText(tools::makeBmsMap("Sand Fort", tools::kTypeCaptureTheFlag));
const std::string kDefault = "BMS default prison";

struct Row {
    const char* name;
    int mode;
    std::string slot;
    std::function<void(PutInWorld&)> setup;  // may change files, settings and answers
    bool result;
    std::string slotAfter;  // the caller's variable afterwards
    std::string entry;  // the archive's entry named slotAfter afterwards; "" = archive unchanged
    std::string loose;  // the loose copy named slotAfter; "" = none
    size_t overwriteQuestions;
    std::string lastMessage;  // "" = none shown
};

}  // namespace

TEST(PutMapIn, Cases) {
    const std::string seventeen = "D08M03.BMS_extra1";
    const Row rows[] = {
        {"mode 0 replaces the slot after the question",
         0,
         "D08M03.BMS",
         {},
         true,
         "D08M03.BMS",
         kMap,
         kMap,
         1,
         ""},
        {"lookup is case-blind, so the question is asked",
         0,
         "d08m03.bms",
         {},
         true,
         "d08m03.bms",
         kMap,
         kMap,
         1,
         ""},
        {"question declined", 0, "D08M03.BMS",
         [](PutInWorld& w) {
             w.windows.overwrite = {false, false};
         },
         false, "D08M03.BMS", "", "", 1, ""},
        {"question turned off", 0, "D08M04.BMS",
         [](PutInWorld& w) { w.settings.setWarnOverwrite(false); }, true, "D08M04.BMS", kMap, kMap,
         0, ""},
        {"a new slot needs no question", 0, "MYMAP.BMS", {}, true, "MYMAP.BMS", kMap, kMap, 0, ""},
        {"16 characters are kept",
         0,
         "ABCDEFGHIJKL.BMS",
         {},
         true,
         "ABCDEFGHIJKL.BMS",
         kMap,
         kMap,
         0,
         ""},
        {"17 characters are cut before the lookup", 0, seventeen,
         [](PutInWorld& w) {
             FakeArchive::write(w.game / "qarn.pff", {{"D08M03.BMS_extra", "x"}});
         },
         true, "D08M03.BMS_extra", kMap, kMap, 1, ""},
        {"mode 1 copies loose only and never cuts",
         1,
         seventeen,
         {},
         true,
         seventeen,
         "",
         kMap,
         0,
         ""},
        {"empty slot", 0, "", {}, false, "", "", "", 0, "Error: 1101"},
        {"slot leaving the game folder",
         1,
         "../evil.bms",
         {},
         false,
         "../evil.bms",
         "",
         "",
         0,
         "Error: 1101"},
        {"slot with a separator",
         0,
         "maps/x.bms",
         {},
         false,
         "maps/x.bms",
         "",
         "",
         0,
         "Error: 1101"},
        {"a non-map is refused", 0, "D08M03.BMS",
         [](PutInWorld& w) { spit(w.maps / "map.bms", "PK\3\4zip"); }, false, "D08M03.BMS", "", "",
         0, "Error: 1100"},
        {"an empty map is refused", 1, "D08M03.BMS",
         [](PutInWorld& w) { spit(w.maps / "map.bms", ""); }, false, "D08M03.BMS", "", "", 0,
         "Error: 1100"},
        {"missing archive: said once, nothing to go on with", 0, "D08M03.BMS",
         [](PutInWorld& w) { fs::remove(w.game / "qarn.pff"); }, false, "D08M03.BMS", "", "", 0,
         "The pff file: "},
        {"a file that is not an archive", 0, "D08M03.BMS",
         [](PutInWorld& w) { spit(w.game / "qarn.pff", "not an archive"); }, false, "D08M03.BMS",
         "", "", 0, "Error: 1031"},
        {"missing map, stop", 0, "D08M03.BMS",
         [](PutInWorld& w) { fs::remove(w.maps / "map.bms"); }, false, "D08M03.BMS", "", "", 0,
         "The file: "},
        {"unknown mode", 2, "D08M03.BMS", {}, false, "D08M03.BMS", "", "", 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PutInWorld w;
        FakeArchive::write(w.game / "qarn.pff",
                           {{"D08M03.BMS", kDefault}, {"D08M04.BMS", kDefault}, {"X.TXT", "t"}});
        spit(w.maps / "map.bms", kMap);
        if (row.setup) row.setup(w);
        const std::string archiveBefore = slurp(w.game / "qarn.pff");

        std::string slot = row.slot;
        EXPECT_EQ(
            shown(w, putMapIn(w.context, (w.maps / "map.bms").string(), slot, row.mode, true)),
            row.result);
        EXPECT_EQ(slot, row.slotAfter);
        if (row.entry.empty()) {
            EXPECT_EQ(slurp(w.game / "qarn.pff"), archiveBefore);
        } else {
            EXPECT_EQ(FakeArchive::entry(w.game / "qarn.pff", row.slotAfter), row.entry);
        }
        if (row.loose.empty()) {
            EXPECT_FALSE(row.slotAfter.empty() ? false : fs::exists(w.game / row.slotAfter));
            EXPECT_FALSE(fs::exists(w.root.path() / "evil.bms"));
        } else {
            EXPECT_EQ(slurp(w.game / row.slotAfter), row.loose);
        }
        EXPECT_EQ(w.windows.overwriteAsked.size(), row.overwriteQuestions);
        if (row.lastMessage.empty()) {
            EXPECT_TRUE(w.prompts.asked().empty());
        } else {
            ASSERT_FALSE(w.prompts.asked().empty());
            EXPECT_EQ(w.prompts.texts().back().rfind(row.lastMessage, 0), 0u)
                << w.prompts.texts().back();
        }
        EXPECT_TRUE(w.runner.started.empty());
    }
}

// The loose copy goes to the game folder under the slot's name, found there case-blind. It may
// replace only a missing file or an earlier map: a slot typed as the name of a game file leaves
// that file, and the archive, as they were.
TEST(PutMapIn, LooseCopyReplacesOnlyMissingFilesOrMaps) {
    const std::string oldMap = asText(tools::makeBmsMap("Old", tools::kTypeDeathmatch));
    struct Row {
        const char* name;
        int mode;
        std::string slot;
        std::string existing;  // the file already in the game folder ("" = none)
        std::string content;   // its bytes; ignored for "/dir"
        bool result;
    } rows[] = {
        {"the game archive, any case", 0, "QARN.PFF", "qarn.pff", "", false},
        {"the game program", 1, "qarndem.exe", "QARNDEM.EXE", "MZ\x90program", false},
        {"a text table", 0, "TEXT.BIN", "text.bin", "RTXT table", false},
        {"a file that only starts like a map", 1, "d08m04.bms", "D08M04.BMS", "BMS", false},
        {"a folder", 1, "maps", "maps/", "", false},
        {"an earlier map, in its own case", 0, "D08M04.BMS", "d08m04.bms", oldMap, true},
        {"no file yet", 0, "FRESH.BMS", "", "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PutInWorld w;
        w.settings.setWarnOverwrite(false);
        FakeArchive::write(w.game / "qarn.pff", {{"D08M04.BMS", kDefault}});
        spit(w.maps / "map.bms", kMap);
        const fs::path existing = w.game / row.existing;
        if (row.existing.ends_with("/")) {
            fs::create_directories(existing);
        } else if (!row.existing.empty() && row.existing != "qarn.pff") {
            spit(existing, row.content);
        }
        const std::string archiveBefore = slurp(w.game / "qarn.pff");
        const std::string existingBefore = row.existing.empty() ? "" : slurp(existing);

        std::string slot = row.slot;
        EXPECT_EQ(
            shown(w, putMapIn(w.context, (w.maps / "map.bms").string(), slot, row.mode, true)),
            row.result);
        if (row.result) {
            EXPECT_EQ(slurp(row.existing.empty() ? w.game / row.slot : existing), kMap);
            EXPECT_FALSE(!row.existing.empty() && fs::exists(w.game / row.slot) &&
                         row.slot != row.existing)
                << "a second file beside the one in another case";
            continue;
        }
        EXPECT_EQ(slurp(w.game / "qarn.pff"), archiveBefore);
        std::string named = existing.string();
        if (named.ends_with("/")) {
            named.pop_back();
        } else {
            EXPECT_EQ(slurp(existing), existingBefore);
        }
        ASSERT_FALSE(w.prompts.asked().empty());
        const std::string said = w.prompts.texts().back();
        EXPECT_EQ(said.rfind("Error: 1103", 0), 0u) << said;
        EXPECT_NE(said.find(named + ", which is not a map"), std::string::npos) << said;
    }
}

// The map that goes in is the one checked before the overwrite question, whatever its name
// leads to once the user answers: random bytes renamed over it, or a pipe put in its place, go
// nowhere, and the map goes into the slot and beside the game as it was checked. The pack and
// the loose copy once opened the name afresh: the bytes went into the slot unchecked with
// "Successfully packed map", and a pipe held the file step (and the program past its window)
// until a writer came, then went in empty.
TEST(PutMapIn, TheMapPutInIsTheOneChecked) {
    const struct {
        const char* name;
        std::function<void(const fs::path& map)> swap;
    } rows[] = {
        {"random bytes renamed over it",
         [](const fs::path& map) {
             std::mt19937 random(51);
             std::string bytes(3000, '\0');
             for (char& c : bytes) c = static_cast<char>(random());
             spit(map.string() + ".new", bytes);
             fs::rename(map.string() + ".new", map);
         }},
        {"a pipe in its place",
         [](const fs::path& map) {
             fs::remove(map);
             ASSERT_EQ(::mkfifo(map.c_str(), 0600), 0);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PutInWorld w;
        FakeArchive::write(w.game / "qarn.pff", {{"D08M03.BMS", kDefault}});
        const fs::path map = w.maps / "map.bms";
        spit(map, kMap);
        w.windows.whileAsked = [&] { row.swap(map); };
        std::string slot = "D08M03.BMS";
        EXPECT_TRUE(shown(w, putMapIn(w.context, map.string(), slot, kPutIntoArchive, true)));
        EXPECT_EQ(w.windows.overwriteAsked.size(), 1u);
        EXPECT_TRUE(FakeArchive::entry(w.game / "qarn.pff", "D08M03.BMS") == kMap);
        EXPECT_TRUE(slurp(w.game / "D08M03.BMS") == kMap);
    }
}

// The map rewritten where it stands while the question is open, as long as it was and with its
// time set back, looks unchanged to the save: what goes in is checked again, so bytes that are
// no map are refused instead of going in with "Successfully packed map".
TEST(PutMapIn, AMapRewrittenInPlaceWhileAskedIsCheckedAgain) {
    PutInWorld w;
    FakeArchive::write(w.game / "qarn.pff", {{"D08M03.BMS", kDefault}});
    const fs::path map = w.maps / "map.bms";
    spit(map, kMap);
    w.windows.whileAsked = [&] {
        struct stat before {};
        ASSERT_EQ(::stat(map.c_str(), &before), 0);
        std::string bytes(kMap.size(), '\0');
        std::mt19937 random(52);
        for (char& c : bytes) c = static_cast<char>(random());
        std::ofstream(map, std::ios::binary | std::ios::in | std::ios::out)
            .write(bytes.data(), bytes.size());
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, map.c_str(), times, 0), 0);
    };
    std::string slot = "D08M03.BMS";
    EXPECT_FALSE(shown(w, putMapIn(w.context, map.string(), slot, kPutIntoArchive, true)));
    ASSERT_FALSE(w.prompts.texts().empty());
    EXPECT_NE(w.prompts.texts().back().find("map.bms"), std::string::npos);
    EXPECT_TRUE(FakeArchive::entry(w.game / "qarn.pff", "D08M03.BMS") == kDefault);
    EXPECT_FALSE(fs::exists(w.game / "D08M03.BMS"));
}

TEST(PutMapIn, OverwriteQuestionNamesSlotAndArchiveAndCanBeTurnedOff) {
    PutInWorld w;
    FakeArchive::write(w.game / "qarn.pff", {{"D08M03.BMS", kDefault}});
    spit(w.maps / "map.bms", kMap);
    w.windows.overwrite = {true, true};
    std::string slot = "D08M03.BMS";
    ASSERT_TRUE(shown(w, putMapIn(w.context, (w.maps / "map.bms").string(), slot, 0, true)));
    EXPECT_EQ(w.windows.overwriteAsked.at(0),
              "Warning the file \"D08M03.BMS\" already exists in the \"qarn.pff\" file. Do you "
              "want to overwrite "
              "the file? If you overwrite the file you'll lose the default reg prison "
              "map!|qarn.pff|D08M03.BMS");
    EXPECT_FALSE(w.settings.getWarnOverwrite());
    ASSERT_TRUE(shown(w, putMapIn(w.context, (w.maps / "map.bms").string(), slot, 0, true)));
    EXPECT_EQ(w.windows.overwriteAsked.size(), 1u);
}

TEST(PutMapIn, RunsTheOutsideProgramWithTheSlotInTheGameFolder) {
    PutInWorld w;
    FakeArchive::write(w.game / "qarn.pff", {});
    spit(w.maps / "map.bms", kMap);
    spit(w.program / "pack.exe", "MZ");
    w.settings.setShellPack(true);
    w.settings.setPackProgram((w.program / "pack.exe").string());
    std::string slot = "D08M04.BMS";
    ASSERT_TRUE(shown(w, putMapIn(w.context, (w.maps / "map.bms").string(), slot, 0, true)));
    ASSERT_EQ(w.runner.started.size(), 1u);
    EXPECT_EQ(w.runner.started[0].program, w.program / "pack.exe");
    EXPECT_EQ(w.runner.started[0].args, std::vector<std::string>{"D08M04.BMS"});
    EXPECT_EQ(w.runner.started[0].workingFolder, w.game);

    // A failed start is a failed put-in, said once.
    w.runner.nextResult = platform::startFailure("no wine");
    EXPECT_FALSE(shown(w, putMapIn(w.context, (w.maps / "map.bms").string(), slot, 0, true)));
    EXPECT_EQ(w.prompts.texts().back(), "Error: 1102\r\nno wine");

    // Mode 1 runs its own program; a missing one is asked about.
    w.settings.setShellImPlaying(true);
    w.settings.setPlayingProgram((w.program / "missing.exe").string());
    EXPECT_FALSE(shown(w, putMapIn(w.context, (w.maps / "map.bms").string(), slot, 1, true)));
    EXPECT_EQ(w.prompts.asked().back().title, "File not found!");
}

TEST(GetFileFromZip, ListsMapsOfAnyCaseAndReturnsTheExtractedPath) {
    PutInWorld w;
    const std::string zip = (w.maps / "pack.zip").string();
    spit(zip, "PK");
    w.zips[fs::weakly_canonical(zip).string()] = {
        {"maps/", "", true}, {"maps/a.BMS", "BMS a"}, {"readme.txt", "hi"}, {"b.bms", "BMS b"}};

    w.prompts.push(Answer::Yes);
    w.windows.zipChoice = 2;
    {
        // Into a folder of the take's own, which goes with it.
        const MapTake take = fileFromZip(w.context, zip);
        const fs::path got = shown(w, take.file);
        EXPECT_EQ(got.parent_path().parent_path(), take.folder.path());
        EXPECT_EQ(take.folder.path().parent_path(), w.temp);
        EXPECT_EQ(got.filename(), "a.BMS");
        EXPECT_EQ(slurp(got), "BMS a");
        ASSERT_TRUE(fs::is_directory(take.folder.path()));
    }
    EXPECT_TRUE(fs::is_empty(w.temp));
    ASSERT_EQ(w.windows.zipRows.size(), 2u);
    EXPECT_EQ(w.windows.zipRows[0].text, "a.BMS");
    EXPECT_EQ(w.windows.zipRows[0].itemData, 2);
    EXPECT_EQ(w.windows.zipRows[1].text, "b.bms");
    EXPECT_EQ(w.windows.zipRows[1].itemData, 4);

    w.prompts.push(Answer::Yes);
    w.windows.zipChoice = -1;
    EXPECT_EQ(shown(w, fileFromZip(w.context, zip).file), "");  // chooser cancelled
    w.prompts.push(Answer::No);
    EXPECT_EQ(shown(w, fileFromZip(w.context, zip).file),
              zip);  // declined: the zip itself goes on
    w.prompts.push(Answer::Cancel);
    EXPECT_EQ(shown(w, fileFromZip(w.context, zip).file), "");
}

// Maps of one name in two folders of a zip show as their paths, so the user sees which goes in,
// and the one chosen is the one taken out; a path the zip holds twice shows its entry's number.
TEST(GetFileFromZip, MapsOfOneNameAreShownByTheirPathInTheZip) {
    PutInWorld w;
    const std::string zip = (w.maps / "pack.zip").string();
    spit(zip, "PK");
    w.zips[fs::weakly_canonical(zip).string()] = {{"a/map.bms", "BMS a"},
                                                  {"b/MAP.bms", "BMS b"},
                                                  {"solo.bms", "BMS s"},
                                                  {"c/x.bms", "BMS x1"},
                                                  {"c/x.bms", "BMS x2"}};
    w.prompts.push(Answer::Yes);
    w.windows.zipChoiceText = "b/MAP.bms";
    const MapTake take = fileFromZip(w.context, zip);
    std::vector<std::string> texts;
    for (const auto& row : w.windows.zipRows) texts.push_back(row.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a/map.bms", "b/MAP.bms", "solo.bms",
                                               "c/x.bms (entry 4)", "c/x.bms (entry 5)"}));
    EXPECT_EQ(slurp(shown(w, take.file)), "BMS b");
}

TEST(GetFileFromZip, ZipWithoutMapsOrEscapingEntriesSaysSo) {
    PutInWorld w;
    const std::string zip = (w.maps / "x.zip").string();
    spit(zip, "PK");
    w.zips[fs::weakly_canonical(zip).string()] = {{"readme.txt", "hi"}};
    w.prompts.push(Answer::Yes);
    EXPECT_EQ(shown(w, fileFromZip(w.context, zip).file), "");
    EXPECT_EQ(w.windows.zipShown, 0);
    EXPECT_EQ(w.prompts.texts().back(), "The zip file " + zip + " holds no maps (*.bms).");

    // An extractor that wrote outside its folder is not believed.
    w.zips[fs::weakly_canonical(zip).string()] = {{"../../escape.bms", "BMS"}};
    w.prompts.push(Answer::Yes);
    w.windows.zipChoice = 1;
    EXPECT_EQ(shown(w, fileFromZip(w.context, zip).file), "");
    EXPECT_TRUE(w.prompts.texts().back().starts_with("The map was not taken out of the zip file " +
                                                     zip + ": it was not extracted into " +
                                                     w.temp.string() + "/tempzip-"))
        << w.prompts.texts().back();

    // No folder of its own can be made: said, and nothing is taken.
    w.zips[fs::weakly_canonical(zip).string()] = {{"a.bms", "BMS a"}};
    fs::remove_all(w.temp);
    w.prompts.push(Answer::Yes);
    EXPECT_EQ(shown(w, fileFromZip(w.context, zip).file), "");
    EXPECT_TRUE(w.prompts.texts().back().starts_with("A work folder could not be made in " +
                                                     w.temp.string() + ": "))
        << w.prompts.texts().back();
}

// Each download lies in a folder of its own in the private folder (two at once never write into
// one place), kept with the map that came in it and gone with it.
TEST(GetLocalMapFile, DownloadsAddressesIntoFoldersOfTheirOwn) {
    PutInWorld w;
    w.net.files["http://site/m/get.php?id=1"] = kMap;
    w.net.files["http://site/other/get.php?id=1"] = "BMS other";
    {
        const MapTake one = localMapFile(w.context, "http://site/m/get.php?id=1");
        const MapTake two = localMapFile(w.context, "http://site/other/get.php?id=1");
        const fs::path first = shown(w, one.file), second = shown(w, two.file);
        EXPECT_EQ(first.filename(), "tempmap.bms");
        EXPECT_EQ(first.parent_path().parent_path(), w.temp);
        EXPECT_TRUE(first.parent_path().filename().string().starts_with("download-")) << first;
        EXPECT_NE(first.parent_path(), second.parent_path());
        EXPECT_EQ(slurp(first), kMap);
        EXPECT_EQ(slurp(second), "BMS other");
    }
    EXPECT_TRUE(fs::is_empty(w.temp)) << "gone with the maps";
    EXPECT_EQ(shown(w, localMapFile(w.context, "http://site/none.bms").file), "");
    EXPECT_TRUE(fs::is_empty(w.temp));
    EXPECT_EQ(w.prompts.texts().back(), "Can't download: http://site/none.bms\r\nnot found");
    EXPECT_EQ(shown(w, localMapFile(w.context, "/maps/a.bms").file), "/maps/a.bms");
}

TEST(Packfile, PacksFilesDownloadsAndWholeZips) {
    PutInWorld w;
    FakeArchive::write(w.game / "qarn.pff", {{"D08M03.BMS", kDefault}});
    spit(w.maps / "m.bms", kMap);
    EXPECT_TRUE(shown(w, packfile(w.context, (w.maps / "m.bms").string(), "D08M03.BMS",
                                  "%GAMEDIR%/qarn.pff", false)));
    EXPECT_EQ(FakeArchive::entry(w.game / "qarn.pff", "D08M03.BMS"), kMap);

    const std::string webMap = asText(tools::makeBmsMap("Web", tools::kTypeDeathmatch));
    w.net.files["http://site/x.bms"] = webMap;
    EXPECT_TRUE(shown(w, packfile(w.context, "http://site/x.bms", "WEB.BMS",
                                  (w.game / "qarn.pff").string(), false)));
    EXPECT_EQ(FakeArchive::entry(w.game / "qarn.pff", "WEB.BMS"), webMap);
    EXPECT_TRUE(fs::is_empty(w.temp)) << "nothing of a run stays in the private folder";
    // The log line of a failed download says why, not only that it failed.
    const auto missing =
        packfile(w.context, "http://site/gone.bms", "GONE.BMS", "%GAMEDIR%/qarn.pff", false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(PackLogLine({"", "", "", ""}, missing),
              " --> : ~>FAILED Unable to download http://site/gone.bms: not found");

    spit(w.maps / "all.zip", "PK");
    w.zips[fs::weakly_canonical(w.maps / "all.zip").string()] = {
        {"d/", "", true}, {"d/one.bms", kMap}, {"two.bms", webMap}, {"notes.txt", "hi"}};
    EXPECT_TRUE(shown(
        w, packfile(w.context, "%APPDIR%/../maps/all.zip", "ALL", "%GAMEDIR%/qarn.pff", true)));
    EXPECT_EQ(FakeArchive::entry(w.game / "qarn.pff", "one.bms"), kMap);
    EXPECT_EQ(FakeArchive::entry(w.game / "qarn.pff", "two.bms"), webMap);
    EXPECT_EQ(FakeArchive::entry(w.game / "qarn.pff", "notes.txt"), "hi");

    const std::string before = slurp(w.game / "qarn.pff");
    struct Fail {
        const char* name;
        std::string source, entry, archive;
    } fails[] = {
        {"long entry", (w.maps / "m.bms").string(), "ABCDEFGHIJKLMNOPQ", "%GAMEDIR%/qarn.pff"},
        {"entry leaving the temporary folder", "http://site/x.bms", "../x", "%GAMEDIR%/qarn.pff"},
        {"download fails", "http://site/none", "N.BMS", "%GAMEDIR%/qarn.pff"},
        {"missing source", "/no/such.bms", "N.BMS", "%GAMEDIR%/qarn.pff"},
        {"missing archive", (w.maps / "m.bms").string(), "N.BMS", "%GAMEDIR%/none.pff"},
        {"downloaded, missing archive", "http://site/x.bms", "N.BMS", "%GAMEDIR%/none.pff"},
    };
    for (const auto& f : fails) {
        auto r = packfile(w.context, f.source, f.entry, f.archive, false);
        ASSERT_FALSE(r) << f.name;
        EXPECT_FALSE(r.error().text.empty()) << f.name;
        EXPECT_TRUE(fs::is_empty(w.temp)) << f.name << ": nothing of it stays";
    }
    EXPECT_EQ(slurp(w.game / "qarn.pff"), before);
}

// A mission entry (a name ending in ".BMS", any case) takes only a map: "BMS" and the whole
// 544-byte header. Every other entry takes any bytes.
TEST(Packfile, MissionEntriesTakeOnlyMaps) {
    struct Row {
        const char* name;
        std::string bytes, entry;
        bool saved;
    } rows[] = {
        {"a map", kMap, "D08M03.BMS", true},
        {"a header and nothing more", "BMS" + std::string(kMapHeaderSize - 3, '\0'), "D08M03.BMS",
         true},
        {"three bytes BMS", "BMS", "D08M03.BMS", false},
        {"one byte short of the header", "BMS" + std::string(kMapHeaderSize - 4, '\0'),
         "D08M04.BMS", false},
        {"a zip", "PK\3\4" + std::string(600, 'z'), "custom.bms", false},
        {"empty", "", "MY.Bms", false},
        {"text into a text entry", "hello", "README.TXT", true},
        {"empty into another entry", "", "EMPTY", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PutInWorld w;
        FakeArchive::write(w.game / "qarn.pff", {{"D08M03.BMS", kDefault}});
        const std::string before = slurp(w.game / "qarn.pff");
        spit(w.maps / "src", row.bytes);
        const auto r =
            packfile(w.context, (w.maps / "src").string(), row.entry, "%GAMEDIR%/qarn.pff", false);
        const std::string reason = r ? std::string() : r.error().text;
        EXPECT_EQ(r.ok(), row.saved) << reason;
        if (row.saved) {
            EXPECT_EQ(FakeArchive::entry(w.game / "qarn.pff", row.entry), row.bytes);
        } else {
            EXPECT_EQ(slurp(w.game / "qarn.pff"), before);
            EXPECT_NE(reason.find("is not a map"), std::string::npos) << reason;
            EXPECT_EQ(PackFailureBox(r.error()).text.rfind("Error: packfile 1100", 0), 0u);
        }
    }
    // A whole zip with one mission entry that is no map packs nothing.
    PutInWorld w;
    FakeArchive::write(w.game / "qarn.pff", {{"D08M03.BMS", kDefault}});
    const std::string before = slurp(w.game / "qarn.pff");
    spit(w.maps / "bad.zip", "PK");
    w.zips[fs::weakly_canonical(w.maps / "bad.zip").string()] = {{"good.bms", kMap},
                                                                 {"fake.BMS", "BMS"}};
    EXPECT_FALSE(shown(
        w, packfile(w.context, (w.maps / "bad.zip").string(), "Z", "%GAMEDIR%/qarn.pff", true)));
    EXPECT_EQ(slurp(w.game / "qarn.pff"), before);
}

// The source a pack run checked is the one it packs: a name pointed at another file after the
// checks (a file renamed over it, a link retargeted) changes nothing, and the map goes in as it
// was checked. The checks and the pack once each opened the name afresh, so a file that was
// never checked (here no map at all) went into a mission slot.
TEST(Packfile, TheSourcePackedIsTheOneChecked) {
    const struct {
        const char* name;
        std::function<void(const fs::path& source, const fs::path& other)> swap;
        bool link;
    } rows[] = {
        {"renamed over",
         [](const fs::path& source, const fs::path& other) { fs::rename(other, source); }, false},
        {"link retargeted",
         [](const fs::path& source, const fs::path& other) {
             fs::remove(source);
             fs::create_symlink(other, source);
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PutInWorld w;
        FakeArchive::write(w.game / "qarn.pff", {{"D08M03.BMS", kDefault}});
        const fs::path source = w.maps / "m.bms", other = w.maps / "other";
        spit(other, "no map at all");
        if (row.link) {
            spit(w.maps / "real.bms", kMap);
            fs::create_symlink(w.maps / "real.bms", source);
        } else {
            spit(source, kMap);
        }
        PutInContext context{w.services, w.windows,
                             [&] {
                                 auto archive = std::make_unique<FakeArchive>();
                                 archive->beforeRoom = [&] { row.swap(source, other); };
                                 return archive;
                             },
                             w.context.newZip};
        EXPECT_TRUE(shown(
            w, packfile(context, source.string(), "D08M03.BMS", "%GAMEDIR%/qarn.pff", false)));
        EXPECT_EQ(slurp(source), "no map at all") << "the source was not swapped";
        EXPECT_EQ(FakeArchive::entry(w.game / "qarn.pff", "D08M03.BMS"), kMap);
    }
}

// A file whose size says more than it holds (sysfs says 4096 for a line) is read to its end, as
// a pipe is: it goes into an entry as it reads, and a mission slot refuses it as no map, on the
// pack command's road and on the window's. The pack once failed as an "unexpected end" of it.
TEST(Packfile, AFileHoldingLessThanItsSizeIsReadToItsEnd) {
    const fs::path sysfs = "/sys/class/net/lo/address";
    std::error_code ec;
    if (!fs::is_regular_file(sysfs, ec) || fs::file_size(sysfs, ec) <= slurp(sysfs).size())
        GTEST_SKIP() << "no sysfs file whose size says more than it holds";
    PutInWorld w;
    FakeArchive::write(w.game / "qarn.pff", {{"D08M03.BMS", kDefault}});
    const auto text =
        packfile(w.context, sysfs.string(), "ADDRESS.TXT", "%GAMEDIR%/qarn.pff", false);
    ASSERT_TRUE(text) << text.error().text;
    EXPECT_EQ(FakeArchive::entry(w.game / "qarn.pff", "ADDRESS.TXT"), slurp(sysfs));

    const auto mission =
        packfile(w.context, sysfs.string(), "D08M03.BMS", "%GAMEDIR%/qarn.pff", false);
    ASSERT_FALSE(mission);
    EXPECT_NE(mission.error().text.find("is not a map"), std::string::npos) << mission.error().text;
    std::string slot = "D08M03.BMS";
    EXPECT_FALSE(shown(w, putMapIn(w.context, sysfs.string(), slot, kPutIntoArchive, true)));
    ASSERT_FALSE(w.prompts.asked().empty());
    EXPECT_EQ(w.prompts.texts().back().rfind("Error: 1100", 0), 0u) << w.prompts.texts().back();
    EXPECT_EQ(FakeArchive::entry(w.game / "qarn.pff", "D08M03.BMS"), kDefault);
}

// "%TEMPDIR%" in a script means the system's temporary folder, where the script put its files;
// downloads still go to the launcher's private folder.
TEST(Packfile, TempDirIsTheSystemsTemporaryFolder) {
    PutInWorld w;
    const fs::path system = w.root.path() / "system-tmp";
    spit(system / "m.bms", kMap);
    FakeArchive::write(system / "qarn.pff", {});
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    for (const std::string& value : {system.string(), system.string() + "/"}) {
        SCOPED_TRACE(value);
        setenv("TMPDIR", value.c_str(), 1);
        EXPECT_EQ(SystemTempFolder(), system.string());
        const auto r =
            packfile(w.context, "%TEMPDIR%/m.bms", "D08M03.BMS", "%TEMPDIR%/qarn.pff", false);
        EXPECT_TRUE(r.ok()) << (r ? std::string() : r.error().text);
        EXPECT_EQ(FakeArchive::entry(system / "qarn.pff", "D08M03.BMS"), kMap);
    }
    w.net.files["http://site/w.bms"] = kMap;
    EXPECT_TRUE(
        shown(w, packfile(w.context, "http://site/w.bms", "W.BMS", "%TEMPDIR%/qarn.pff", false)));
    // Downloaded into a folder of the run's own in the private folder, gone with the run.
    EXPECT_TRUE(fs::is_empty(w.temp));
    std::vector<std::string> inSystem;
    for (const auto& f : fs::directory_iterator(system)) inSystem.push_back(f.path().filename());
    std::sort(inSystem.begin(), inSystem.end());
    EXPECT_EQ(inSystem, (std::vector<std::string>{"m.bms", "qarn.pff"}));
    unsetenv("TMPDIR");
    EXPECT_EQ(SystemTempFolder(), "/tmp");
    if (old) setenv("TMPDIR", saved.c_str(), 1);
}
