/*
 * Tests the open-map logic against a fake world. Each case builds a fresh OpenMapWorld with a game
 * archive whose two mission slots hold a default map, a map folder holding a map, a non-map and a
 * zip, and files served by a fake network. It runs one task, then compares the prompts shown and
 * the windows opened with what the row expects. A registry records each opened window as a
 * "window|argument" string. Put-in tasks are roads walked to their end, and how they ended is read
 * from a shared PutInTurn; the later tests interleave two roads to check that neither takes or
 * replaces the other's map.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <regex>

#include "PutInFakes.h"
#include "questral/core/OpenMap.h"
#include "questral/core/Texts.h"
#include "tools/BmsFixture.h"

using namespace questral;
using namespace testworld;
using platform::Answer;

namespace {

// Two map contents made by the fixture; they differ, so a test can tell from a slot's or a file's
// content which map landed there.
const std::string kMap = asText(tools::makeBmsMap("Sand Fort", tools::kTypeCaptureTheFlag));
const std::string kOther = asText(tools::makeBmsMap("Hill", tools::kTypeDeathmatch));
// What both mission slots of the fake game archive hold at the start; a slot still equal to this
// shows nothing was packed into it.
const std::string kDefault = "BMS default prison";
// Web addresses answered from net.files, which the constructor fills; any other address is not in
// that table.
const std::string kUrl = "http://127.0.0.1/maps/fort.bms";
const std::string kZipUrl = "http://127.0.0.1/maps/pack.zip";
// The content written for every zip file here; the entries inside a zip are not in these bytes but
// in w.zips, keyed by the zip's canonical path.
const std::string kZipBytes = std::string("PK\x03\x04", 4) + "zip body";

// A world with the open-map logic and a registry that records what was opened.
struct OpenMapWorld : PutInWorld {
    // Each window name in the constructor is registered to a recorder, so a task that opens a
    // window adds to opened instead of showing anything.
    WindowRegistry registry;
    std::vector<std::string> opened;        // "window|argument"
    std::vector<std::string> mapInfoShown;  // the file map info was opened on, as it was then
    // Declared after registry, and the base class is built before any member, so both references
    // handed to the logic already refer to built objects.
    OpenMapLogic logic{context, registry};
    // Plays the rename text box: put-in reads it for OpenMapSlot::Rename and writes the chosen
    // slot back, so putting into CaptureTheFlag leaves it "D08M03.BMS".
    std::string txtrename = "MINE.BMS";

    // Shows what an action ended with, as the window does.
    void present(const platform::Result<void>& done) {
        // A failed plain action shows its error through prompts, so it appears in prompts.texts()
        // like any other message.
        if (!done) platform::show(prompts, done.error());
    }
    // A put-in error is shown as is; Cancelled ends quietly, and any other end shows its text, for
    // example "Successfully packed map".
    void present(const platform::Result<PutInEnd>& end) {
        if (!end) return platform::show(prompts, end.error());
        if (*end != PutInEnd::Cancelled) platform::show(prompts, Message(PutInEndText(*end)));
    }

    // Every window the tasks may open is registered here. The map info window also keeps the
    // file's content at the moment it opens, because a zip's extracted map is deleted once its
    // road ends.
    OpenMapWorld() {
        for (const char* name : {"frmmapinfo", "frmputlist", "frmcenter", "frmain", "frmLargeprev",
                                 "frmpicture", "frmoptions"})
            registry.add(name, [this, name](const std::string& a) {
                opened.push_back(std::string(name) + "|" + a);
                if (std::string_view(name) == "frmmapinfo") mapInfoShown.push_back(slurp(a));
            });
        // Both mission slots start with the default map, so each row can tell whether its slot was
        // replaced.
        FakeArchive::write(game / "qarn.pff", {{"D08M03.BMS", kDefault}, {"D08M04.BMS", kDefault}});
        settings.setWarnOverwrite(false);
        settings.setMapFolder(maps.string());
        spit(maps / "fort.bms", kMap);
        spit(maps / "notes.bms", "just text, no map");
        spit(maps / "pack.zip", kZipBytes);
        // A zip's entries are found by its weakly canonical path; the later two-road tests build
        // their keys for A.zip and B.zip the same way.
        zips[fs::weakly_canonical(maps / "pack.zip").string()] = {{"inner/hill.BMS", kOther}};
        net.files[kUrl] = kMap;
        net.files[kZipUrl] = kZipBytes;
    }
    // The put-in commands walked here; how they ended.
    platform::Result<PutInEnd> putIn(const std::string& path, OpenMapSlot choice, int mode) {
        // The turn is shared so it outlives the road; walk() runs the road to its end, after which
        // the turn holds how it ended, or the error.
        auto turn = std::make_shared<OpenMapLogic::PutInTurn>();
        logic.putIn(turn, path, choice, txtrename, mode).walk();
        return turn->end();
    }
    platform::Result<PutInEnd> playThisMap(const std::string& path, OpenMapSlot choice) {
        auto turn = std::make_shared<OpenMapLogic::PutInTurn>();
        logic.playThisMap(turn, path, choice, txtrename).walk();
        return turn->end();
    }
    // Full path of a file in this world's map folder, as a user would type it.
    std::string map(const char* name) const { return (maps / name).string(); }
    // What the fake game archive holds under that slot name, used to tell whether a put-in packed
    // anything.
    std::string entry(const char* slot) const {
        return FakeArchive::entry(game / "qarn.pff", slot);
    }
};

// One case of the task table. act runs against a fresh world; said holds the start of every prompt
// in order, with <maps> and <temp> as placeholders; opened holds the windows recorded; check adds
// any further assertions.
struct Row {
    const char* name;
    std::function<void(OpenMapWorld&)> act;  // sets answers and runs the task
    std::vector<std::string> said;           // every message and question, in order
    std::vector<std::string> opened;
    std::function<void(OpenMapWorld&)> check = {};
};

// Shown both when no slot is chosen and when Rename has an empty text, as two rows expect.
const std::string kCtfSlot = "Choose the mission slot first";
// The put-in's refusal after a zip's map choice is declined; the auto host list words the same
// case differently.
const std::string kZipRefused = "Only a map (*.bms) goes into the game";

}  // namespace

TEST(OpenMap, Tasks) {
    const Row rows[] = {
        {"put in with an empty path does nothing visible",
         [](OpenMapWorld& w) { w.present(w.putIn("", OpenMapSlot::CaptureTheFlag, 0)); },
         {},
         {},
         [](OpenMapWorld& w) { EXPECT_EQ(w.entry("D08M03.BMS"), kDefault); }},
        {"capture the flag replaces D08M03.BMS and becomes the rename text",
         [](OpenMapWorld& w) {
             // Choosing CaptureTheFlag puts the map under D08M03.BMS and writes that name back
             // into txtrename.
             w.present(w.putIn(w.map("fort.bms"), OpenMapSlot::CaptureTheFlag, 0));
         },
         {"Successfully packed map"},
         {},
         [](OpenMapWorld& w) {
             EXPECT_EQ(w.entry("D08M03.BMS"), kMap);
             EXPECT_EQ(w.txtrename, "D08M03.BMS");
         }},
        {"no slot chosen never reaches the archive, nor the network",
         [](OpenMapWorld& w) { w.present(w.putIn(kUrl, OpenMapSlot::None, 0)); },
         {kCtfSlot},
         {},
         [](OpenMapWorld& w) {
             EXPECT_EQ(w.entry("D08M03.BMS"), kDefault);
             EXPECT_EQ(w.entry("D08M04.BMS"), kDefault);
             // The path is a web map, so an empty request list shows the slot is checked before
             // any download starts.
             EXPECT_TRUE(w.net.requested.empty());
         }},
        {"an empty rename text is no slot",
         [](OpenMapWorld& w) {
             w.txtrename = "";
             // Rename with an empty text resolves to no slot, so it gets the same message as
             // OpenMapSlot::None and no loose file is written.
             w.present(w.putIn(w.map("fort.bms"), OpenMapSlot::Rename, 1));
         },
         {kCtfSlot},
         {},
         [](OpenMapWorld& w) { EXPECT_FALSE(fs::exists(w.game / "D08M03.BMS")); }},
        {"a declined zip never reaches the archive",
         [](OpenMapWorld& w) {
             // The No answers the zip question; the refusal follows it, and the Deathmatch slot
             // keeps the default map.
             w.prompts.push(Answer::No);
             w.present(w.putIn(w.map("pack.zip"), OpenMapSlot::Deathmatch, 0));
         },
         {"Kolvane detected a zip file.", kZipRefused},
         {},
         [](OpenMapWorld& w) { EXPECT_EQ(w.entry("D08M04.BMS"), kDefault); }},
        {"a declined zip from the web never reaches the archive either",
         [](OpenMapWorld& w) {
             // The zip is fetched from the web first, yet it is asked about and refused exactly
             // like a local one.
             w.prompts.push(Answer::No);
             w.present(w.putIn(kZipUrl, OpenMapSlot::Deathmatch, 0));
         },
         {"Kolvane detected a zip file.", kZipRefused},
         {},
         [](OpenMapWorld& w) { EXPECT_EQ(w.entry("D08M04.BMS"), kDefault); }},
        {"a map chosen in a zip goes in",
         [](OpenMapWorld& w) {
             w.prompts.push(Answer::Yes);
             // zipChoice is what the fake chooser answers; here it leads to inner/hill.BMS being
             // packed, as the check on D08M04.BMS shows.
             w.windows.zipChoice = 1;
             w.present(w.putIn(w.map("pack.zip"), OpenMapSlot::Deathmatch, 0));
         },
         {"Kolvane detected a zip file.", "Successfully packed map"},
         {},
         [](OpenMapWorld& w) { EXPECT_EQ(w.entry("D08M04.BMS"), kOther); }},
        {"a web address is fetched first",
         [](OpenMapWorld& w) { w.present(w.putIn(kUrl, OpenMapSlot::CaptureTheFlag, 0)); },
         {"Successfully packed map"},
         {},
         [](OpenMapWorld& w) { EXPECT_EQ(w.entry("D08M03.BMS"), kMap); }},
        {"play this map while the game runs copies it loose only",
         [](OpenMapWorld& w) {
             // A running QARNDEM.EXE makes play-this-map leave the archive alone and write the map
             // loose in the game folder as D08M03.BMS.
             w.processes.names = {"QARNDEM.EXE"};
             w.present(w.playThisMap(w.map("fort.bms"), OpenMapSlot::CaptureTheFlag));
         },
         {"Successfully packed map"},
         {},
         [](OpenMapWorld& w) {
             EXPECT_EQ(w.entry("D08M03.BMS"), kDefault);
             EXPECT_EQ(slurp(w.game / "D08M03.BMS"), kMap);
         }},
        {"play this map with no game running packs it",
         [](OpenMapWorld& w) {
             // With no game process listed, the same call packs the map into the archive.
             w.present(w.playThisMap(w.map("fort.bms"), OpenMapSlot::CaptureTheFlag));
         },
         {"Successfully packed map"},
         {},
         [](OpenMapWorld& w) { EXPECT_EQ(w.entry("D08M03.BMS"), kMap); }},
        {"launch without the game says so, for the window to open the options",
         [](OpenMapWorld& w) {
             // The fake game folder has no game program, so launching fails with kProgramMissing,
             // and presenting that error shows the message that points to the options window.
             const auto started = w.logic.launchGame();
             ASSERT_FALSE(started);
             EXPECT_EQ(started.error().code, kProgramMissing);
             w.present(platform::Result<void>(started.error()));
         },
         {"Game file 'qarndem.exe' not found! Please select your game folder in the options "
          "window!"},
         {}},
        {"map info, add and download need a path",
         [](OpenMapWorld& w) {
             // Each of the three tasks refuses an empty path with kNeedPath before doing anything;
             // map info's text differs from the other two only in capitalisation.
             for (const auto& task :
                  {w.logic.showMapInfo(""), w.logic.addAutoHost(""), w.logic.saveMapAs("")}) {
                 ASSERT_FALSE(task);
                 EXPECT_EQ(task.error().code, kNeedPath);
                 w.present(task);
             }
         },
         {"Enter Path!", "Enter path!", "Enter path!"},
         {}},
        {"map info of a zip's map opens on the extracted map",
         [](OpenMapWorld& w) {
             w.prompts.push(Answer::Yes);
             w.windows.zipChoice = 1;
             // The window gets the path of the map taken out into a temporary folder; the loop
             // masks that folder's six varying characters before comparing.
             w.present(w.logic.showMapInfo(w.map("pack.zip")));
         },
         {"Kolvane detected a zip file."},
         {"frmmapinfo|<temp>/tempzip-XXXXXX/inner/hill.BMS"},
         [](OpenMapWorld& w) {
             EXPECT_EQ(w.mapInfoShown, std::vector<std::string>{kOther});
             // Once the call returns, the temp folder is empty, so the file map info was opened on
             // went away with its road; mapInfoShown kept its content.
             EXPECT_TRUE(fs::is_empty(w.temp)) << "the map taken out goes with its road";
         }},
        {"an existing map joins the auto host list as it is",
         [](OpenMapWorld& w) { w.present(w.logic.addAutoHost(w.map("fort.bms"))); },
         {},
         {"frmputlist|<maps>/fort.bms"}},
        {"a file named like a map that is none is refused",
         [](OpenMapWorld& w) { w.present(w.logic.addAutoHost(w.map("notes.bms"))); },
         {"The file <maps>/notes.bms is not a map"},
         {}},
        {"a zip's map is copied into the map folder first",
         [](OpenMapWorld& w) {
             w.prompts.push(Answer::Yes);
             w.windows.zipChoice = 1;
             // The chosen map is copied into the map folder under its own file name, without the
             // inner/ folder, and that copy goes on the play list.
             w.present(w.logic.addAutoHost(w.map("pack.zip")));
         },
         {"Kolvane detected a zip file."},
         {"frmputlist|<maps>/hill.BMS"},
         [](OpenMapWorld& w) { EXPECT_EQ(slurp(w.maps / "hill.BMS"), kOther); }},
        {"replacing a map of that name is asked, and No adds nothing",
         [](OpenMapWorld& w) {
             spit(w.maps / "hill.BMS", "old");
             // Answers are used in order: this Yes answers the zip question, and the later No
             // answers replacing the existing hill.BMS.
             w.prompts.push(Answer::Yes);
             w.windows.zipChoice = 1;
             w.prompts.push(Answer::No);
             w.present(w.logic.addAutoHost(w.map("pack.zip")));
         },
         {"Kolvane detected a zip file.",
          "Warning: the file <maps>/hill.BMS already exists overwrite the file?"},
         {},
         [](OpenMapWorld& w) { EXPECT_EQ(slurp(w.maps / "hill.BMS"), "old"); }},
        {"a declined zip is no play-list map",
         [](OpenMapWorld& w) {
             w.prompts.push(Answer::No);
             // A No leaves no map to add, which gives the play-list wording of the refusal.
             w.present(w.logic.addAutoHost(w.map("pack.zip")));
         },
         {"Kolvane detected a zip file.", "Only maps (*.bms) go into the auto host list"},
         {}},
        {"a failed download stops there",
         [](OpenMapWorld& w) { w.present(w.logic.addAutoHost("http://127.0.0.1/gone.bms")); },
         {"Can't download: http://127.0.0.1/gone.bms\r\nnot found"},
         {},
         [](OpenMapWorld& w) { EXPECT_FALSE(fs::exists(w.maps / "tempmap.bms")); }},
        {"download stores a web map under its own name",
         [](OpenMapWorld& w) {
             // fort.bms is removed first, so the download meets no existing file and asks no
             // replace question.
             fs::remove(w.maps / "fort.bms");
             w.prompts.push(Answer::Yes);
             w.present(w.logic.saveMapAs(kUrl));
         },
         {"This will download or copy the map to the default map folder continue?"},
         {},
         [](OpenMapWorld& w) {
             EXPECT_EQ(slurp(w.maps / "fort.bms"), kMap);
             // The download does not leave its temporary tempmap.bms behind after storing the map
             // under its own name.
             EXPECT_FALSE(fs::exists(w.maps / "tempmap.bms"));
         }},
        {"download asks before replacing a map",
         [](OpenMapWorld& w) {
             // An existing fort.bms makes the second question appear; the No to it keeps the old
             // content.
             spit(w.maps / "fort.bms", "old");
             w.prompts.push(Answer::Yes);
             w.prompts.push(Answer::No);
             w.present(w.logic.saveMapAs(kUrl));
         },
         {"This will download or copy the map to the default map folder continue?",
          "The file <maps>/fort.bms already exists in the map folder. Do you want to replace it?"},
         {},
         [](OpenMapWorld& w) { EXPECT_EQ(slurp(w.maps / "fort.bms"), "old"); }},
        {"download of a map already in the map folder copies nothing",
         [](OpenMapWorld& w) {
             w.prompts.push(Answer::Yes);
             // The path already points into the map folder, so after the Yes the file keeps its
             // content and no replace question is asked.
             w.present(w.logic.saveMapAs(w.map("fort.bms")));
         },
         {"This will download or copy the map to the default map folder continue?"},
         {},
         [](OpenMapWorld& w) { EXPECT_EQ(slurp(w.maps / "fort.bms"), kMap); }},
        {"upload refuses web addresses and bare maps",
         [](OpenMapWorld& w) {
             // A web address and a bare .bms are each refused with their own message; only a zip
             // reaches the uploader, as the next row shows.
             w.present(w.logic.uploadMap(kUrl));
             w.present(w.logic.uploadMap(w.map("fort.bms")));
         },
         {"You can't upload a map that's already on the internet",
          "You need to zip your map first before you can upload it."},
         {}},
        {"upload of a zip opens the uploader on it",
         [](OpenMapWorld& w) { w.present(w.logic.uploadMap(w.map("pack.zip"))); },
         {},
         {"frmcenter|<maps>/pack.zip"}},
        {"open Kolvane shows the main window",
         [](OpenMapWorld& w) { w.present(w.logic.openKolvane()); },
         {},
         {"frmain|"}},
        {"a preview click: the picture, else the preview manager, else nothing",
         [](OpenMapWorld& w) {
             // Four clicks: a picture path opens the large preview; an existing map with no
             // picture opens the picture window; a missing local map opens nothing; a web address
             // opens the picture window, so three windows are expected.
             w.present(w.logic.previewClicked(w.map("fort.bms"), "/pictures/fort.jpg"));
             w.present(w.logic.previewClicked(w.map("fort.bms"), ""));
             w.present(w.logic.previewClicked(w.map("none.bms"), ""));
             w.present(w.logic.previewClicked(kUrl, ""));
         },
         {},
         {"frmLargeprev|/pictures/fort.jpg", "frmpicture|<maps>/fort.bms", "frmpicture|" + kUrl}},
    };
    // Each row runs in a world of its own, so files and queued answers from one row never reach
    // the next.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OpenMapWorld w;
        row.act(w);
        // Swaps the placeholders for this world's real folders, which differ from world to world.
        auto named = [&](std::string text) {
            text = ReplaceAll(text, "<maps>", w.maps.string());
            return ReplaceAll(text, "<temp>", w.temp.string());
        };
        const auto said = w.prompts.texts();
        ASSERT_EQ(said.size(), row.said.size()) << ::testing::PrintToString(said);
        // rfind(x, 0) is 0 only when the prompt starts with the expected text, so a row may give
        // just the start of a longer message.
        for (size_t i = 0; i < said.size(); ++i)
            EXPECT_EQ(said[i].rfind(named(row.said[i]), 0), 0u) << said[i];
        std::vector<std::string> expected, opened;
        for (const auto& o : row.opened) expected.push_back(named(o));
        // A zip's map is taken out into a folder of a name of its own.
        for (const auto& o : w.opened)
            opened.push_back(
                std::regex_replace(o, std::regex("/tempzip-[^/]{6}/"), "/tempzip-XXXXXX/"));
        // Windows are compared in the order they were opened, after both sides had their varying
        // parts replaced.
        EXPECT_EQ(opened, expected);
        if (row.check) row.check(w);
    }
}

// A pipe's path typed in is refused at once as no map: the zip check before the put-in opened
// it by name and froze the window until a writer came.
TEST(OpenMap, APipesPathIsRefusedWithoutWaitingForAWriter) {
    const struct {
        const char* name;
        std::function<void(OpenMapWorld&, const std::string&)> act;
    } rows[] = {
        {"put in",
         [](OpenMapWorld& w, const std::string& pipe) {
             w.present(w.putIn(pipe, OpenMapSlot::Deathmatch, 0));
         }},
        {"save as",
         [](OpenMapWorld& w, const std::string& pipe) {
             w.prompts.push(Answer::Yes);
             w.present(w.logic.saveMapAs(pipe));
         }},
    };
    // The pipe sits in the map folder with a .bms name; the action runs inside endsWithoutAWriter,
    // and the assertion requires it to finish while nobody writes to the pipe.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OpenMapWorld w;
        const fs::path pipe = w.maps / "pipe.bms";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        ASSERT_TRUE(endsWithoutAWriter(pipe, [&] { row.act(w, pipe.string()); }));
        ASSERT_FALSE(w.prompts.texts().empty());
        const std::string said = w.prompts.texts().back();
        // Either refusal text is accepted, since the put-in and the save-as word it differently.
        EXPECT_TRUE(said.find("is not a map") != std::string::npos ||
                    said.find("is neither a map nor a zip") != std::string::npos)
            << said;
        // The Deathmatch slot keeps the default map, so nothing from the pipe was packed.
        EXPECT_EQ(w.entry("D08M04.BMS"), kDefault);
    }
}

TEST(OpenMap, SlotTable) {
    const struct {
        OpenMapSlot choice;
        std::string slot, renameAfter;
    } rows[] = {
        {OpenMapSlot::CaptureTheFlag, "D08M03.BMS", "D08M03.BMS"},
        {OpenMapSlot::Deathmatch, "D08M04.BMS", "D08M04.BMS"},
        {OpenMapSlot::Rename, "MINE.BMS", "MINE.BMS"},
        {OpenMapSlot::None, "", "MINE.BMS"},
    };
    for (const auto& row : rows) {
        std::string rename = "MINE.BMS";
        // ChooseSlot returns the slot name and writes it into the rename text. Rename returns the
        // text itself, and None returns "" and leaves the text unchanged.
        EXPECT_EQ(ChooseSlot(row.choice, rename), row.slot);
        EXPECT_EQ(rename, row.renameAfter);
    }
}

// Two roads of one run take a map of one name out of two zips at once: while a put-in waits for
// the game archive (another program is saving it), another road takes its own map out and ends.
// Each road packs, copies or shows the map it took out itself, and what each took out goes when
// that road ends.
TEST(OpenMap, TwoZipRoadsAtOnceEachKeepTheirOwnMap) {
    const struct {
        const char* name;
        // Walks the second road on B.zip; what it keeps while its window is open.
        std::function<std::shared_ptr<void>(OpenMapWorld&, PutInContext&)> walk;
        std::function<void(OpenMapWorld&, const std::shared_ptr<void>&)> check;
    } rows[] = {
        {"map info, still open",
         [](OpenMapWorld& w, PutInContext& c) -> std::shared_ptr<void> {
             // The map-info road keeps its MapTake alive by returning it, so B's extracted file
             // must still exist at check time and may go only at kept.reset().
             auto take = std::make_shared<MapTake>();
             take->file = w.map("B.zip");
             GetFileFromZip(c, take).walk();
             return take;
         },
         [](OpenMapWorld&, const std::shared_ptr<void>& kept) {
             const auto& take = *std::static_pointer_cast<MapTake>(kept);
             ASSERT_TRUE(take.file.ok());
             EXPECT_EQ(fs::path(*take.file).filename(), "map.bms");
             EXPECT_TRUE(slurp(*take.file) == kOther);
         }},
        {"another put-in",
         [](OpenMapWorld& w, PutInContext& c) -> std::shared_ptr<void> {
             OpenMapLogic logic(c, w.registry);
             auto turn = std::make_shared<OpenMapLogic::PutInTurn>();
             std::string slot = "SLOTB.BMS";
             // A second put-in with a logic of its own on the shared context, packing into
             // SLOTB.BMS while A's put-in waits for the archive.
             logic.putIn(turn, w.map("B.zip"), OpenMapSlot::Rename, slot, kPutIntoArchive).walk();
             EXPECT_TRUE(turn->end() && *turn->end() == PutInEnd::Done);
             return nullptr;
         },
         [](OpenMapWorld& w, const std::shared_ptr<void>&) {
             EXPECT_TRUE(w.entry("SLOTB.BMS") == kOther);
         }},
        {"the auto host's Add map",
         [](OpenMapWorld& w, PutInContext& c) -> std::shared_ptr<void> {
             // The auto host's Add copies B's map.bms into the map folder and reports the target
             // path.
             auto add = std::make_shared<MapFolderCopy>();
             AutoHostMapFile(c, w.map("B.zip"), {}, add).walk();
             EXPECT_TRUE(add->target && *add->target == w.map("map.bms"));
             return nullptr;
         },
         [](OpenMapWorld& w, const std::shared_ptr<void>&) {
             EXPECT_TRUE(slurp(w.maps / "map.bms") == kOther);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OpenMapWorld w;
        // Both zips hold an entry of the same name, map.bms, with different maps, so only the
        // content tells whose map was taken out.
        for (const auto& [zip, map] : {std::pair{"A.zip", kMap}, std::pair{"B.zip", kOther}}) {
            spit(w.maps / zip, kZipBytes);
            w.zips[fs::weakly_canonical(w.maps / zip).string()] = {{"map.bms", map}};
        }
        // The chooser answers by entry name, so it picks map.bms in either zip.
        w.windows.zipChoiceText = "map.bms";
        w.prompts.push(Answer::Yes);  // A's maps inside
        w.prompts.push(Answer::Yes);  // B's
        std::shared_ptr<void> kept;
        bool second = false;
        // A context of its own whose archive factory runs the second road once, just before the
        // first archive load; std::exchange sets second, so when the nested road loads the archive
        // itself, no third road starts.
        PutInContext context{w.services, w.windows,
                             [&] {
                                 auto archive = std::make_unique<FakeArchive>();
                                 archive->beforeLoad = [&] {
                                     if (!std::exchange(second, true)) kept = row.walk(w, context);
                                 };
                                 return archive;
                             },
                             w.context.newZip};
        OpenMapLogic logic(context, w.registry);
        {
            auto turn = std::make_shared<OpenMapLogic::PutInTurn>();
            std::string slot = "SLOTA.BMS";
            // Walking A's put-in brings B's road into its middle, at the archive load.
            logic.putIn(turn, w.map("A.zip"), OpenMapSlot::Rename, slot, kPutIntoArchive).walk();
            // Shows the interleaving actually happened.
            ASSERT_TRUE(second);
            EXPECT_TRUE(turn->end() && *turn->end() == PutInEnd::Done) << w.prompts.texts().back();
        }
        // The slot gets A's map, even though B took out a file of the same name meanwhile.
        EXPECT_TRUE(w.entry("SLOTA.BMS") == kMap) << "A's own map, never B's";
        EXPECT_TRUE(slurp(w.game / "SLOTA.BMS") == kMap);
        row.check(w, kept);
        // Dropping the kept MapTake ends the map-info road; only after that must the temp folder
        // be empty.
        kept.reset();
        EXPECT_TRUE(fs::is_empty(w.temp)) << "each road's map goes with it";
    }
}

// Two roads copy a map of one name into the map folder at once: the auto host's Add map of
// A.zip's map.bms and Open Map's "Download this map" of B.zip's. Whichever ends second never
// replaces the other's map unasked: it asks afresh (No keeps the other's map and adds nothing),
// and a map the user agreed to replace is the only one it replaces.
TEST(OpenMap, TwoCopiesIntoTheMapFolderNeverReplaceEachOtherUnasked) {
    const std::string kAdd = "Warning: the file <maps>/map.bms already exists overwrite the file?";
    const std::string kSave =
        "The file <maps>/map.bms already exists in the map folder. Do you want to replace it?";
    const std::string kZip = "Kolvane detected a zip file.";
    const struct {
        const char* name;
        bool addFirst;       // the auto host's road is the one walked around the other
        const char* before;  // map.bms in the map folder at the start, nullptr for none
        std::vector<Answer> answers;
        std::vector<std::string> said;
        int rounds;  // how often the other road lands during the first one's copy
        std::string after;
        std::string target;  // what the first road ends with ("" nothing, "!" a refusal)
    } rows[] = {
        {"add map, a download lands meanwhile, No",
         true,
         nullptr,
         {Answer::Yes, Answer::Yes, Answer::No},
         {kZip, kZip, kAdd},
         1,
         kOther,
         ""},
        {"add map, a download lands meanwhile, Yes",
         true,
         nullptr,
         {Answer::Yes, Answer::Yes, Answer::Yes},
         {kZip, kZip, kAdd},
         1,
         kMap,
         "<maps>/map.bms"},
        {"download, an added map lands meanwhile, No",
         false,
         nullptr,
         {Answer::Yes, Answer::Yes, Answer::No},
         {kZip, kZip, kSave},
         1,
         kOther,
         ""},
        {"a replace said yes to, then another road's replace",
         true,
         "old",
         {Answer::Yes, Answer::Yes, Answer::Yes, Answer::Yes, Answer::Yes},
         {kZip, kAdd, kZip, kSave, kAdd},
         1,
         kMap,
         "<maps>/map.bms"},
        {"taken again after the second question",
         true,
         nullptr,
         {Answer::Yes, Answer::Yes, Answer::Yes, Answer::Yes, Answer::Yes},
         {kZip, kZip, kAdd, kZip, kSave, "<maps>/map.bms was left as it is"},
         2,
         kOther,
         "!"},
    };
    // Trace of the row whose map.bms is "old" at the start: A's zip question, then A's replace of
    // old; B lands (its zip question and its replace question, both Yes), and A asks once more
    // because the file it agreed to replace changed, so its Yes ends with kMap.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OpenMapWorld w;
        auto named = [&](std::string text) { return ReplaceAll(text, "<maps>", w.maps.string()); };
        for (const auto& [zip, map] : {std::pair{"A.zip", kMap}, std::pair{"B.zip", kOther}}) {
            spit(w.root.path() / zip, kZipBytes);
            w.zips[fs::weakly_canonical(w.root.path() / zip).string()] = {{"map.bms", map}};
        }
        if (row.before) spit(w.maps / "map.bms", row.before);
        w.windows.zipChoiceText = "map.bms";
        for (const Answer a : row.answers) w.prompts.push(a);
        const std::string first = (w.root.path() / "A.zip").string();
        const std::string second = (w.root.path() / "B.zip").string();
        auto copy = std::make_shared<MapFolderCopy>();
        // The first road is built but not yet walked; walkAround walks it and lands the other road
        // each time the condition holds, that is, once the first road has a source to copy from.
        const Road road = row.addFirst ? AutoHostMapFile(w.context, first, {}, copy)
                                       : w.logic.saveMapAs(copy, first, {});
        // Counts the landings so row.rounds bounds them; with 2, the other road lands again after
        // the first road's second question, and the first road then refuses with "was left as it
        // is".
        int landed = 0;
        walkAround(
            road, [&] { return !copy->copyFrom.empty() && landed < row.rounds; },
            [&] {
                ++landed;
                auto other = std::make_shared<MapFolderCopy>();
                (row.addFirst ? w.logic.saveMapAs(other, second, {})
                              : AutoHostMapFile(w.context, second, {}, other))
                    .walk();
                // The other road runs to its end with no rival in the middle, so it always ends
                // with map.bms in the map folder.
                EXPECT_TRUE(other->target && *other->target == w.map("map.bms"));
            });
        const auto said = w.prompts.texts();
        // A refusal's text is carried in copy->target's error, not shown as a prompt, so the "!"
        // row expects one more text than was shown.
        ASSERT_EQ(said.size() + (row.target == "!"), row.said.size())
            << ::testing::PrintToString(said);
        for (size_t i = 0; i < said.size(); ++i)
            EXPECT_EQ(said[i].rfind(named(row.said[i]), 0), 0u) << said[i];
        if (row.target == "!") {
            ASSERT_FALSE(copy->target);
            EXPECT_EQ(copy->target.error().text.rfind(named(row.said.back()), 0), 0u)
                << copy->target.error().text;
        } else {
            // For the No rows the target is "": the road ended without error and added nothing.
            ASSERT_TRUE(copy->target) << copy->target.error().text;
            EXPECT_EQ(*copy->target, named(row.target));
        }
        EXPECT_TRUE(slurp(w.maps / "map.bms") == row.after);
        // No temporary copy with ".qarn-tmp" in its name is left in the map folder once both roads
        // have ended.
        for (const auto& f : fs::directory_iterator(w.maps))
            EXPECT_EQ(f.path().filename().string().find(".qarn-tmp"), std::string::npos);
    }
}
