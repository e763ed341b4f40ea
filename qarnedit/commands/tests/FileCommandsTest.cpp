/*
 * Drives the editor's file commands (save as, open, binary export and the text listings) against
 * fake prompts that take answers pushed in advance and record every dialog and message shown. Each
 * test pushes answers, calls a cmd_ function, then checks its 1 or 0 result, the page's path and
 * contents, the files in the test folder and the order of prompts. Failures are forced with chmod
 * or with platform::setWriteFaultHook. A test that clears the hook after its failing save keeps
 * the next steps unaffected, and TearDown clears it again. One test calls the desktop's MIME tools
 * and is skipped where they are missing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/fakes/FakePrompts.h"
#include "qarnedit/commands/FileCommands.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/mission/tests/MissionFixture.h"
#include "qarnedit/ui/FileDialogs.h"

using namespace qarnedit;
using namespace qarnedit::testing;
using platform::Answer;
using Kind = platform::FakePrompts::Kind;

namespace {

// Adds to the mission fixture a FileCommandPorts bundle and helpers for paths in the test folder
// `dir` and for the kinds of prompts shown.
class FileCommandsTest : public MissionTest {
protected:
    // Ports are built only after MissionTest::SetUp, since they refer to its contexts and to the
    // fake prompts; the clock lambda returns one fixed LocalTime, so dated output is the same on
    // every run.
    void SetUp() override {
        MissionTest::SetUp();
        showReportsAsMessages();  // as the editor's session does
        ports = std::make_unique<FileCommandPorts>(
            FileCommandPorts{*mctx, prompts, editorFileDialogs(prompts, *ctx), [] {
                                 return LocalTime{12, 15, 2026, 9, 5};
                             }});
    }
    // Clears the fault hook before the base teardown, so a fault left by a test that stopped early
    // cannot break writes in the next test.
    void TearDown() override {
        platform::setWriteFaultHook(nullptr);
        MissionTest::TearDown();
    }
    std::string at(const std::string& name) const { return (dir / name).string(); }
    // A page with a named mission and two items, saved to `name`.
    void savedMission(const std::string& name, const char* title) {
        // Writes with mis_Save directly, so a file is set up on disk with no prompt and the
        // fixture's page is left untouched.
        auto p = mission_NewPage(false);
        mission_Clear(*mctx, *p);
        mission_SetText(p->name, title);
        mission_AddItem(*mctx, *p, 7, 100, 200, 0);
        mission_AddItem(*mctx, *p, 100, 300, 400, 0);
        ASSERT_TRUE(mis_Save(*mctx, *p, at(name)));
    }
    // The kind of every prompt so far, in order, to compare a whole dialog sequence at once.
    std::vector<Kind> kinds() const {
        std::vector<Kind> k;
        for (const auto& a : prompts.asked()) k.push_back(a.kind);
        return k;
    }

    std::unique_ptr<FileCommandPorts> ports;
};

// The limit is 31 characters for the last path component with its extension; a name typed without
// one counts four more for the extension still to come, so 27 letters fit and 28 do not.
TEST(FileNameRule, CountsTheTitleAndAnExtensionStillToCome) {
    struct Row {
        std::string path;
        bool fits;
    } rows[] = {
        {std::string(27, 'a') + ".mis", true},                  // 31 characters
        {std::string(28, 'a') + ".mis", false},                 // 32 characters
        {std::string(27, 'a'), true},                           // 27 + 4
        {std::string(28, 'a'), false},                          // 28 + 4
        {"/a/very/long/folder/name/that/is/long/m.mis", true},  // folders do not count
        {"/folder.d/" + std::string(28, 'b'), false},           // a dot in a folder is no extension
    };
    for (const Row& r : rows) EXPECT_EQ(cmd_NameFits(r.path), r.fits) << r.path;
}

// The desktop's file dialog shows "name (patterns)": the pattern stands there once.
TEST_F(FileCommandsTest, FileDialogFiltersShowTheirPatternOnce) {
    // For each file kind the shown label must not contain the pattern itself, and the pattern is
    // exactly `*.` plus that kind's default extension.
    for (FileUse use : {FileUse::Mission, FileUse::Binary, FileUse::Text}) {
        const platform::FileFilter f = cmd_FileFilter(*ctx, use);
        const std::string shown = f.name + " (" + f.patterns + ")";
        EXPECT_EQ(shown.find(f.patterns), shown.rfind(f.patterns)) << shown;
        EXPECT_EQ(f.patterns, "*." + std::string(cmd_DefaultExtension(use)));
    }
}

// A saved mission is a QARN mission to the desktop, not C source (it starts with "//").
TEST_F(FileCommandsTest, TheDesktopKnowsAMissionFile) {
    // Needs the source tree for the MIME package file; the test is skipped, not failed, when
    // either tool is missing.
    const char* source = std::getenv("QARN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    for (const char* tool : {"update-mime-database", "gio"})
        if (std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) != 0)
            GTEST_SKIP() << tool << " is not installed";
    // A private XDG data folder inside the test folder, so installing the package and rebuilding
    // the cache leave the system's database alone.
    const auto data = dir / "share";
    std::filesystem::create_directories(data / "mime" / "packages");
    std::filesystem::copy_file(std::filesystem::path(source) / "qarnedit/app/data/qarnedit.xml",
                               data / "mime" / "packages" / "qarnedit.xml");
    add(7);
    prompts.pushText(at("desert.mis"));
    ASSERT_EQ(cmd_SaveAs(*ports, *page), 1);
    // The copy without an extension can only be recognised by its content.
    std::filesystem::copy_file(at("desert.mis"), at("no-extension"));
    const std::string env =
        "XDG_DATA_HOME='" + data.string() + "' XDG_DATA_DIRS='" + data.string() + ":/usr/share' ";
    ASSERT_EQ(
        std::system((env + "update-mime-database '" + (data / "mime").string() + "'").c_str()), 0);
    for (const char* name : {"desert.mis", "no-extension"}) {
        FILE* pipe =
            ::popen((env + "gio info -a standard::content-type '" + at(name) + "'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char chunk[512];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
        ::pclose(pipe);
        EXPECT_NE(out.find("application/x-qarnedit-mission"), std::string::npos) << name << out;
    }
}

// 28 letters plus the four-character extension make 32, one over the limit: a message says so, the
// dialog opens again, and cancelling returns 0 with no file written and the page unnamed.
TEST_F(FileCommandsTest, SaveAsAsksAgainForATooLongNameAndCancelEndsWithZero) {
    add(7);
    prompts.pushText(at(std::string(28, 'n')));
    prompts.push(Answer::Ok);
    prompts.push(std::optional<std::string>());
    EXPECT_EQ(cmd_SaveAs(*ports, *page), 0);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::SaveFile, Kind::Message, Kind::SaveFile}));
    EXPECT_NE(prompts.asked()[1].text.find("too long"), std::string::npos);
    EXPECT_TRUE(page->path.empty());
    EXPECT_FALSE(std::filesystem::exists(at(std::string(28, 'n') + ".mis")));
}

TEST_F(FileCommandsTest, SaveAsWritesTheMissionWithItsOwnExtensionAndNamesThePage) {
    add(7, 512, 768);
    prompts.pushText(at("first"));
    ASSERT_EQ(cmd_SaveAs(*ports, *page), 1);
    EXPECT_EQ(page->path, at("first.mis"));
    std::string text = readAll(at("first.mis"));
    // The first newline is the second character of the first CRLF, so the mission file ends its
    // lines with CRLF.
    EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1);
    auto back = mission_NewPage(false);
    ASSERT_EQ(mis_Load(*mctx, *back, page->path), 1);
    EXPECT_EQ(back->itemCount, 1);

    // The extension was added after the dialog, so the question about replacing is ours.
    prompts.pushText(at("first"));
    // No to the replace question asks for another name; the empty answer then cancels, so the file
    // dialog is the last prompt.
    prompts.push(Answer::No);
    prompts.push(std::optional<std::string>());
    EXPECT_EQ(cmd_SaveAs(*ports, *page), 0);
    EXPECT_EQ(kinds().back(), Kind::SaveFile);
}

// A failed save says why, returns 0 (so closing does not go on), keeps the page's name and
// leaves the old file as it was.
TEST_F(FileCommandsTest, AFailedSaveLeavesTheOldFileAndThePageAlone) {
    // A read-only target, and hooks that fail only the write or only the rename step of the file
    // write while every other step goes through.
    struct Row {
        const char* what;
        std::function<void(const std::string&)> arrange;
    } rows[] = {
        {"read-only file", [](const std::string& f) { ::chmod(f.c_str(), 0444); }},
        {"full disk",
         [](const std::string&) {
             platform::setWriteFaultHook(
                 [](const char* step) { return std::string(step) != "write"; });
         }},
        {"failed rename",
         [](const std::string&) {
             platform::setWriteFaultHook(
                 [](const char* step) { return std::string(step) != "rename"; });
         }},
    };
    for (const Row& r : rows) {
        savedMission("old.mis", "Old mission");
        std::string before = readAll(at("old.mis"));
        // A path other than the target, to show that a failed save keeps the page's name.
        page->path = "/somewhere/else.mis";
        add(30);
        r.arrange(at("old.mis"));
        prompts.pushText(at("old.mis"));
        prompts.push(std::optional<std::string>());  // asked again after a refused name
        EXPECT_EQ(cmd_SaveAs(*ports, *page), 0) << r.what;
        platform::setWriteFaultHook(nullptr);
        EXPECT_EQ(readAll(at("old.mis")), before) << r.what;
        EXPECT_EQ(page->path, "/somewhere/else.mis") << r.what;
        // Prompt 0 was the file dialog; prompt 1 must be the exclamation message saying why the
        // save failed.
        EXPECT_EQ(prompts.asked().at(1).kind, Kind::Message) << r.what;
        EXPECT_EQ(prompts.asked().at(1).icon, platform::Icon::Exclamation) << r.what;
        ::chmod(at("old.mis").c_str(), 0644);
        std::filesystem::remove(at("old.mis"));
        // A fresh fake, so the prompt indexes checked in the next row start from 0.
        prompts = platform::FakePrompts();
    }
}

TEST_F(FileCommandsTest, OpenSwapsInOnlyAWholeMission) {
    savedMission("good.mis", "Good one");
    std::string newer = readAll(at("good.mis"));
    // 14 is the length of `file_version 2`, so only the version number changes.
    newer.replace(newer.find("file_version 2"), 14, "file_version 3");
    writeFile("newer.mis", newer);
    std::string cut = readAll(at("good.mis"));
    writeFile("cut.mis", cut.substr(0, cut.rfind("end")));

    mission_SetText(page->name, "Work in progress");
    add(200, 5, 6);
    page->path = "/work/progress.mis";
    // A newer version, a cut-off file and a missing one each fail as a whole: the page keeps its
    // name, its one item and its path, and a message is the last prompt.
    for (const char* bad : {"newer.mis", "cut.mis", "missing.mis"}) {
        prompts.pushText(at(bad));
        EXPECT_EQ(cmd_Open(*ports, *page), 0) << bad;
        EXPECT_EQ(mission_Text(page->name), "Work in progress") << bad;
        EXPECT_EQ(page->itemCount, 1) << bad;
        EXPECT_EQ(page->path, "/work/progress.mis") << bad;
        ASSERT_FALSE(prompts.asked().empty());
        EXPECT_EQ(prompts.asked().back().kind, Kind::Message) << bad;
    }
    EXPECT_NE(prompts.texts()[1].find("newer editor"), std::string::npos);

    // Cancelling the open dialog returns 0 and changes nothing.
    prompts.push(std::optional<std::string>());
    EXPECT_EQ(cmd_Open(*ports, *page), 0);
    EXPECT_EQ(page->itemCount, 1);

    prompts.pushText(at("good.mis"));
    ASSERT_EQ(cmd_Open(*ports, *page), 1);
    EXPECT_EQ(mission_Text(page->name), "Good one");
    EXPECT_EQ(page->itemCount, 2);
    EXPECT_EQ(page->items[1].x, 300);
    EXPECT_EQ(page->path, at("good.mis"));
}

// Each kind of file's dialogs start in the folder where its last one, open or save, ended (a save
// with a name in the folder of that name); the first in the game folder.
TEST_F(FileCommandsTest, DialogsStartInTheFolderLastUsed) {
    std::filesystem::create_directories(dir / "missions");
    std::filesystem::create_directories(dir / "saved");
    savedMission("missions/a.mis", "A");
    auto starts = [&] {
        std::vector<std::string> out;
        for (const auto& a : prompts.asked()) out.push_back(a.start);
        return out;
    };
    prompts.pushText(at("missions/a.mis"));
    ASSERT_EQ(cmd_Open(*ports, *page), 1);
    prompts.push(std::optional<std::string>());
    EXPECT_EQ(cmd_Open(*ports, *page), 0);
    prompts.pushText(at("saved/b.mis"));
    ASSERT_EQ(cmd_SaveAs(*ports, *page), 1);  // starts at the page's own file
    mission_Clear(*mctx, *page);
    prompts.pushText(at("saved/c.mis"));
    ASSERT_EQ(cmd_SaveAs(*ports, *page), 1);  // a new page: where the last one ended
    prompts.push(std::optional<std::string>());
    EXPECT_EQ(cmd_Open(*ports, *page), 0);
    prompts.push(std::optional<std::string>());
    EXPECT_EQ(cmd_ExportBinary(*ports, *page), 0);  // maps have a folder of their own
    // One start per dialog: the game folder first; `missions` after a.mis was opened; a.mis itself
    // for saving that page; `saved` for the cleared page and the next open, both after a save
    // there; the game folder again for the first binary export.
    EXPECT_EQ(starts(),
              (std::vector<std::string>{dir.string(), at("missions"), at("missions/a.mis"),
                                        at("saved"), at("saved"), dir.string()}));
}

// Two editors on one mission: the second save must not silently replace the first one's work.
TEST_F(FileCommandsTest, SavingOverAFileChangedSinceItWasOpenedAsksFirst) {
    struct Row {
        Answer answer;
        const char* onDisk;  // the mission name m.mis holds afterwards
        int result;
    } rows[] = {
        {Answer::Cancel, "Theirs", 0},
        {Answer::No, "Theirs", 1},  // saved under another name
        {Answer::Yes, "Mine", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.answer));
        savedMission("m.mis", "Original");
        auto mine = mission_NewPage(false), theirs = mission_NewPage(false);
        // Both pages open the same file, so each knows it as it was before either saves.
        for (auto* p : {mine.get(), theirs.get()}) {
            prompts.pushText(at("m.mis"));
            ASSERT_EQ(cmd_Open(*ports, *p), 1);
        }
        mission_SetText(theirs->name, "Theirs");
        prompts.pushText(at("m.mis"));
        ASSERT_EQ(cmd_SaveAs(*ports, *theirs), 1);
        mission_SetText(mine->name, "Mine");
        // A fresh fake so that prompt 1 below is the warning about `mine`'s save.
        prompts = platform::FakePrompts();
        prompts.pushText(at("m.mis"));
        prompts.push(r.answer);
        // After No the save dialog opens once more and gets another name.
        if (r.answer == Answer::No) prompts.pushText(at("other.mis"));
        EXPECT_EQ(cmd_SaveAs(*ports, *mine), r.result);
        ASSERT_GE(prompts.asked().size(), 2u);
        EXPECT_EQ(prompts.asked()[1].kind, Kind::Message);
        EXPECT_NE(prompts.asked()[1].text.find("changed on disk"), std::string::npos);
        auto back = mission_NewPage(false);
        ASSERT_EQ(mis_Load(*mctx, *back, at("m.mis")), 1);
        EXPECT_EQ(mission_Text(back->name), r.onDisk);
        if (r.answer == Answer::No) {
            ASSERT_EQ(mis_Load(*mctx, *back, at("other.mis")), 1);
            EXPECT_EQ(mission_Text(back->name), "Mine");
            EXPECT_EQ(mine->path, at("other.mis"));
        }
        if (r.result == 1) {  // its own save since is no change to ask about
            prompts = platform::FakePrompts();
            prompts.pushText(mine->path);
            EXPECT_EQ(cmd_SaveAs(*ports, *mine), 1);
            EXPECT_EQ(prompts.asked().size(), 1u) << "only the file dialog";
        }
        prompts = platform::FakePrompts();
    }
}

TEST_F(FileCommandsTest, ExportWritesTheBinaryMissionAndKeepsThePagePath) {
    add(7);
    page->path = at("page.mis");
    prompts.pushText(at("out"));
    ASSERT_EQ(cmd_ExportBinary(*ports, *page), 1);
    EXPECT_EQ(readAll(at("out.bms")).substr(0, 3), "BMS");
    // Exporting leaves the page tied to its mission file, not to the export.
    EXPECT_EQ(page->path, at("page.mis"));

    std::string before = readAll(at("out.bms"));
    add(100);
    // Failing only the fsync step must leave the earlier export byte for byte as it was.
    platform::setWriteFaultHook([](const char* step) { return std::string(step) != "fsync"; });
    prompts.pushText(at("out.bms"));
    EXPECT_EQ(cmd_ExportBinary(*ports, *page), 0);
    EXPECT_EQ(readAll(at("out.bms")), before);
}

TEST_F(FileCommandsTest, ListingsAreWrittenOrTheFailureIsSaid) {
    mission_SetText(page->groups[3].description, "Scouts");
    prompts.pushText(at("groups"));
    ASSERT_EQ(cmd_PrintGroupList(*ports, *page), 1);
    EXPECT_NE(readAll(at("groups.txt")).find(" 3 - Scouts\r\n"), std::string::npos);

    // A failure at the open step writes no file and ends with a message.
    platform::setWriteFaultHook([](const char* step) { return std::string(step) != "open"; });
    prompts.pushText(at("waypoints.txt"));
    EXPECT_EQ(cmd_PrintWaypointList(*ports, *page), 0);
    EXPECT_FALSE(std::filesystem::exists(at("waypoints.txt")));
    EXPECT_EQ(prompts.asked().back().kind, Kind::Message);

    prompts.push(std::optional<std::string>());
    EXPECT_EQ(cmd_PrintAreaTriggerList(*ports, *page), 0);
}

TEST_F(FileCommandsTest, PrintingAnEventThePageLacksAsksNothingAndWritesNothing) {
    // Events 0 to 2 exist; asking for event 5 returns 0 before any dialog opens.
    page->eventCount = 3;
    EXPECT_EQ(cmd_PrintEvent(*ports, *page, 5), 0);
    EXPECT_TRUE(prompts.asked().empty());
    prompts.pushText(at("event2"));
    ASSERT_EQ(cmd_PrintEvent(*ports, *page, 2), 1);
    EXPECT_EQ(readAll(at("event2.txt")).substr(0, 11), "// Event 2 ");
}

}  // namespace
