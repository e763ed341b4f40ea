/*
 * Exercises the editor's edit commands against an EditorView wired to real mission pages, and its
 * file commands against fake prompts. EditCommandsTest gives the view two pages and a clipboard.
 * Its file dialogs draw their answers from the same FakePrompts queue as the message boxes, so a
 * test scripts a whole exchange by pushing replies in order. CharacterMapTest adds two pages on
 * the terrains hills and dunes, each naming its own PCX character map. It checks saving, the
 * questions asked on closing, and what happens when the map file changed on disk.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/AtomicFile.h"
#include "platform/fakes/FakePrompts.h"
#include "qarnedit/commands/EditCommands.h"
#include "qarnedit/engine/Pcx.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/mission/tests/MissionFixture.h"
#include "qarnedit/ui/FileDialogs.h"
#include "qarnedit/view/MouseTools.h"

using namespace qarnedit;
using namespace qarnedit::testing;
using platform::Answer;

namespace {

// The inherited page is the view's first page. second, clip and scratch are fresh pages, and
// scratch is handed to the numeric move or copy as its working page.
class EditCommandsTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        showReportsAsMessages();  // as the editor's session does
        second = mission_NewPage(false);
        clip = mission_NewPage(false);
        scratch = mission_NewPage(false);
        mission_Clear(*mctx, *second);
        mission_Clear(*mctx, *clip);
        view.mission = mctx.get();
        view.pages[0] = page.get();
        view.pages[1] = second.get();
        view.clipboard = clip.get();
        // The renderer's state points at the view's own state, which the tests then set directly.
        view.renderer.state = &view.state;
        // The dialogs are built on the fake prompts, so a pushed file name answers a save dialog
        // and an empty one cancels it. pages stays empty unless a test fills it, so a saved map
        // reaches no other page.
        ports = std::make_unique<FileCommandPorts>(
            FileCommandPorts{*mctx, prompts, editorFileDialogs(prompts, *ctx)});
    }
    void TearDown() override {
        // Without this, a fault hook set by one test would also hit the writes of the next.
        platform::setWriteFaultHook(nullptr);
        MissionTest::TearDown();
    }

    std::unique_ptr<MissionPage> second, clip, scratch;
    EditorView view;
    std::unique_ptr<FileCommandPorts> ports;
};

TEST_F(EditCommandsTest, CopyPutsTheLastSelectedItemAtTheOriginAndCutRemoves) {
    // a sits at (5000, 7000) and b at (1000, 2000); a third item stays unselected.
    int a = add(7, 5000, 7000), b = add(100, 1000, 2000);
    add(200, 1, 1);
    sel_Add(*page, a);
    sel_Add(*page, b);
    cmd_Copy(view);
    // b was selected last, so it lands at the origin and a keeps its offset from it: 5000-1000 =
    // 4000 and 7000-2000 = 5000. Copy leaves all three items on the page.
    ASSERT_EQ(clip->itemCount, 2);
    EXPECT_EQ(clip->items[0].x, 4000);
    EXPECT_EQ(clip->items[0].y, 5000);
    EXPECT_EQ(clip->items[1].x, 0);
    EXPECT_EQ(clip->selCount, 2);
    EXPECT_EQ(page->itemCount, 3);

    // Cut takes the two selected items off the page, and the clipboard keeps them. A second cut,
    // with nothing selected, returns 0 and leaves the clipboard as it was.
    EXPECT_EQ(cmd_Cut(view), 1);
    EXPECT_EQ(page->itemCount, 1);
    EXPECT_EQ(clip->itemCount, 2);
    EXPECT_EQ(cmd_Cut(view), 0);  // nothing selected any more
    EXPECT_EQ(clip->itemCount, 2);
}

TEST_F(EditCommandsTest, PasteAndMoveArmOnlyAnIdleToolWithSomethingToCarry) {
    EXPECT_EQ(cmd_Paste(view), 0);  // empty clipboard
    EXPECT_EQ(cmd_Move(view), 0);   // no selection
    int a = add(7, 300, 400);
    sel_Add(*page, a);
    cmd_Copy(view);
    // While a zoom drag is under way, neither command arms its tool.
    view.mouse.dragState = kDragZoom;
    EXPECT_EQ(cmd_Paste(view), 0);
    EXPECT_EQ(cmd_Move(view), 0);
    view.mouse.dragState = kDragNone;
    EXPECT_EQ(cmd_Move(view), 1);
    EXPECT_EQ(view.mouse.toolMode, kToolMove);
    // The move's anchor is the selected item's own x, 300.
    EXPECT_EQ(view.mouse.moveAnchorX, 300);
    EXPECT_EQ(cmd_Paste(view), 0);  // the move is still armed
    view.mouse.toolMode = kToolNone;
    EXPECT_EQ(cmd_Paste(view), 1);
    EXPECT_EQ(view.mouse.toolMode, kToolPaste);
}

// Each call works through scratch. The first, with its first flag set, leaves the item at 100, and
// the second moves it by 10 to 110. The third, with the copy flag, adds a copy 1000 further on at
// 1110 and selects only the copy.
TEST_F(EditCommandsTest, NumericMoveOrCopyGoesThroughTheScratchPage) {
    int a = add(7, 100, 100);
    sel_Add(*page, a);
    cmd_ApplyNumericMoveCopy(view, *scratch, {true, false, 5, 5, 5});
    EXPECT_EQ(page->items[a].x, 100);
    cmd_ApplyNumericMoveCopy(view, *scratch, {false, false, 10, 20, 0});
    EXPECT_EQ(page->items[a].x, 110);
    cmd_ApplyNumericMoveCopy(view, *scratch, {false, true, 1000, 0, 0});
    ASSERT_EQ(page->itemCount, 2);
    EXPECT_EQ(page->items[1].x, 1110);
    ASSERT_EQ(page->selCount, 1);
    EXPECT_EQ(page->selection[0], 1);
}

TEST_F(EditCommandsTest, KeysZoomNudgeAndStepTheCentre) {
    // Each row gives a key, the zoom before and after, the move of the one selected item, the move
    // of the centre, the command handed back and whether a redraw is asked for. Page up from 950
    // stops at 1000, pad plus takes 900 times 1.1 to 990, page down at 0.0001 changes nothing and
    // asks no redraw, and pad 3 takes 1 to 0.9. The arrows nudge by 1, or by 256 with Ctrl.
    struct Row {
        const char* name;
        EditorKey key;
        bool ctrl;
        float zoomBefore;
        float zoomAfter;
        int32_t dx, dy, dcx, dcy;
        Command command;
        bool redraw;
    } rows[] = {
        {"page up held at the end", EditorKey::PageUp, false, 950.f, 1000.f, 0, 0, 0, 0,
         Command::None, true},
        {"pad plus", EditorKey::PadPlus, false, 900.f, 990.f, 0, 0, 0, 0, Command::None, true},
        {"page down at the end", EditorKey::PageDown, false, 0.0001f, 0.0001f, 0, 0, 0, 0,
         Command::None, false},
        {"pad 3", EditorKey::Pad3, false, 1.f, 0.9f, 0, 0, 0, 0, Command::None, true},
        {"right", EditorKey::Right, false, 1.f, 1.f, 1, 0, 0, 0, Command::None, true},
        {"ctrl right", EditorKey::Right, true, 1.f, 1.f, 256, 0, 0, 0, Command::None, true},
        {"ctrl left", EditorKey::Left, true, 1.f, 1.f, -256, 0, 0, 0, Command::None, true},
        {"up", EditorKey::Up, false, 1.f, 1.f, 0, 1, 0, 0, Command::None, true},
        {"down", EditorKey::Down, false, 1.f, 1.f, 0, -1, 0, 0, Command::None, true},
        {"pad 6", EditorKey::Pad6, false, 1.f, 1.f, 0, 0, 13107, 0, Command::None, true},
        {"pad 4", EditorKey::Pad4, false, 1.f, 1.f, 0, 0, -13107, 0, Command::None, true},
        {"pad 8", EditorKey::Pad8, false, 1.f, 1.f, 0, 0, 0, 13107, Command::None, true},
        {"pad 2", EditorKey::Pad2, false, 1.f, 1.f, 0, 0, 0, -13107, Command::None, true},
        {"insert", EditorKey::Insert, false, 1.f, 1.f, 0, 0, 0, 0, Command::InsertMode, false},
        {"delete", EditorKey::Delete, false, 1.f, 1.f, 0, 0, 0, 0, Command::Delete, false},
        {"u", EditorKey::U, false, 1.f, 1.f, 0, 0, 0, 0, Command::UnselectAll, false},
        {"f1", EditorKey::F1, false, 1.f, 1.f, 0, 0, 0, 0, Command::MapColour, false},
        {"f2", EditorKey::F2, false, 1.f, 1.f, 0, 0, 0, 0, Command::MapDepth, false},
        {"f3", EditorKey::F3, false, 1.f, 1.f, 0, 0, 0, 0, Command::MapFirstOrder, false},
        {"f4", EditorKey::F4, false, 1.f, 1.f, 0, 0, 0, 0, Command::None, false},
        {"space", EditorKey::Space, false, 1.f, 1.f, 0, 0, 0, 0, Command::None, true},
    };
    int a = add(7, 1000, 1000);
    sel_Add(*page, a);
    for (const Row& r : rows) {
        // Zoom, grid, centre and the item are reset on every row, so no row depends on the one
        // before.
        view.state.zoom = r.zoomBefore;
        view.state.gridSize = 0x20000;
        view.state.centerX = view.state.centerY = 0;
        page->items[a].x = page->items[a].y = 1000;
        KeyEffect e = cmd_Key(view, r.key, r.ctrl);
        EXPECT_FLOAT_EQ(view.state.zoom, r.zoomAfter) << r.name;
        EXPECT_EQ(page->items[a].x - 1000, r.dx) << r.name;
        EXPECT_EQ(page->items[a].y - 1000, r.dy) << r.name;
        EXPECT_EQ(view.state.centerX, r.dcx) << r.name;
        EXPECT_EQ(view.state.centerY, r.dcy) << r.name;
        EXPECT_EQ(e.command, r.command) << r.name;
        EXPECT_EQ(e.redraw, r.redraw) << r.name;
        // refreshCenter is expected exactly on the rows that moved the centre.
        EXPECT_EQ(e.refreshCenter, r.dcx != 0 || r.dcy != 0) << r.name;
    }
    // Tab hands back an effect with toStrip set.
    EXPECT_TRUE(cmd_Key(view, EditorKey::Tab, false).toStrip);

    // Nothing wraps round at the ends of the range.
    page->items[a].x = INT32_MAX - 10;
    view.state.centerY = INT32_MIN + 5;
    // Ctrl+Right would go 256 past INT32_MAX and pad 2 would go 13107 below INT32_MIN; both stop
    // at the limit.
    cmd_Key(view, EditorKey::Right, true);
    cmd_Key(view, EditorKey::Pad2, false);
    EXPECT_EQ(page->items[a].x, INT32_MAX);
    EXPECT_EQ(view.state.centerY, INT32_MIN);
}

// Adds two pages on the terrains hills and dunes, whose terrain files name hillchar.pcx and
// dunechar.pcx. dunes is the terrain left loaded in the shared context, so a save that went by the
// context's terrain would hit the wrong file.
class CharacterMapTest : public EditCommandsTest {
protected:
    void SetUp() override {
        EditCommandsTest::SetUp();
        for (auto& p : terrainPages) {
            p = mission_NewPage(true);
            mission_Clear(*mctx, *p);
        }
        mission_SetText(terrainPages[0]->terrain, "hills");
        mission_SetText(terrainPages[1]->terrain, "dunes");
        writeFile("hills.trn", "detail_map hillchar.pcx\r\n");
        writeFile("dunes.trn", "detail_map dunechar.pcx\r\n");
        // The terrain loaded last is the other page's.
        ASSERT_EQ(terrain_LoadDef(*ctx, "dunes", mctx->terrain), 1);
        pages[0] = terrainPages[0].get();
        pages[1] = terrainPages[1].get();
    }
    // Puts a tile in cell 5, sets the red byte of palette entry 7 (three bytes per entry) to 200,
    // and flags the map as modified.
    void paint(int p, uint8_t tile = 7) {
        TerrainLayers& l = *terrainPages[p]->terrainLayers;
        l.charMap[5] = tile;
        l.palette[7 * 3] = 200;
        l.charMapModified = 1;
    }
    // The tile at the painted cell of the map file on disk.
    int tileOnDisk(const char* file) {
        Image8 back;
        const std::string bytes = readAll(dir / file);
        // Returns -1 when the bytes do not read as an 8-bit PCX.
        if (pcx_Read8(back, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                      file) != ImageResult::Read)
            return -1;
        return back.pixels[5];
    }
    // Another editor's save of the map, as ours writes it: a new file renamed into place.
    void writeMapElsewhere(const char* file, uint8_t tile) {
        // Every cell is 0 except cell 5, which gets the tile, under an all-black palette.
        std::vector<uint8_t> cells(TerrainLayers::kCells, 0), palette(768, 0);
        cells[5] = tile;
        const auto bytes = pcx_Encode(cells, palette, TerrainLayers::kSide, TerrainLayers::kSide);
        ASSERT_TRUE(platform::writeFileAtomic(
            dir / file, std::as_bytes(std::span(bytes.data(), bytes.size()))));
    }
    std::unique_ptr<MissionPage> terrainPages[2];
    MissionPage* pages[2];
};

TEST_F(CharacterMapTest, SavedUnderThePagesOwnTerrainInsideTheGameFolder) {
    paint(0);
    // Page 0 is on hills, so its map goes to hillchar.pcx even though dunes was loaded last, and
    // the page stops counting its map as changed.
    ASSERT_EQ(cmd_SaveCharacterMap(*ports, *pages[0]), 1);
    EXPECT_EQ(pages[0]->terrainLayers->charMapModified, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "dunechar.pcx"));
    Image8 back;
    std::string bytes = readAll(dir / "hillchar.pcx");
    ASSERT_EQ(
        pcx_Read8(back, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                  "hillchar.pcx"),
        ImageResult::Read);
    EXPECT_EQ(back.width, 1024);
    EXPECT_EQ(back.pixels[5], 7);
    // The palette read back has four bytes per entry with red third, so entry 7's red sits at 7 *
    // 4 + 2.
    EXPECT_EQ(back.palette[7 * 4 + 2], 200);  // red

    struct Row {
        const char* trn;
        const char* why;
    } refused[] = {
        {"detail_map ../x.pcx\r\n", "outside the game folder"},
        {"detail_map chars.tga\r\n", "not a PCX"},
        {"", "no character map"},
    };
    // Each refused terrain file yields 0, one message, and the paint still marked. The prompts are
    // renewed for each row so the count covers only that save.
    for (const Row& r : refused) {
        writeFile("hills.trn", r.trn);
        paint(0);
        prompts = platform::FakePrompts();
        EXPECT_EQ(cmd_SaveCharacterMap(*ports, *pages[0]), 0) << r.why;
        EXPECT_EQ(pages[0]->terrainLayers->charMapModified, 1) << r.why;
        EXPECT_EQ(prompts.asked().size(), 1u) << r.why;
    }
    writeFile("hills.trn", "detail_map hillchar.pcx\r\n");
    // With the fault hook installed the save returns 0, and the map stays marked modified.
    platform::setWriteFaultHook([](const char* step) { return std::string(step) != "write"; });
    EXPECT_EQ(cmd_SaveCharacterMap(*ports, *pages[0]), 0);
    EXPECT_EQ(pages[0]->terrainLayers->charMapModified, 1);
}

// Every combination of what needs saving and what the user answers: Cancel, or a save that did
// not happen, keeps the editor open; nothing unsaved is lost without a No.
TEST_F(CharacterMapTest, ClosingAsksForBothPagesAndEachChangedMap) {
    using Reply = platform::FakePrompts::Reply;
    // A reply is either an Answer for a message box or an optional file name for the save dialog,
    // where an empty name stands for a cancelled dialog.
    const Reply file = std::optional<std::string>((dir / "saved.mis").string());
    const Reply noFile = std::optional<std::string>();
    const Reply yes = Answer::Yes, no = Answer::No, cancel = Answer::Cancel;
    // current is the index of the current page. questions counts message boxes only, not dialogs,
    // and savedPage is 1-based.
    struct Row {
        const char* name;
        bool items1, items2, map1, map2;
        int current;
        std::vector<Reply> replies;
        bool closes;
        int questions;
        int savedPage;  // 0 none, else the page that now names saved.mis
        bool mapWritten;
    } rows[] = {
        {"nothing to save", false, false, false, false, 0, {}, true, 0, 0, false},
        {"page 1, No", true, false, false, false, 0, {no}, true, 1, 0, false},
        {"page 1, Cancel", true, false, false, false, 0, {cancel}, false, 1, 0, false},
        {"page 1, Yes", true, false, false, false, 0, {yes, file}, true, 1, 1, false},
        {"page 1, Yes, dialog cancelled",
         true,
         false,
         false,
         false,
         0,
         {yes, noFile},
         false,
         1,
         0,
         false},
        {"page 2 alone", false, true, false, false, 0, {yes, file}, true, 1, 2, false},
        {"both pages, Cancel on 2", true, true, false, false, 0, {no, cancel}, false, 2, 0, false},
        {"both pages and both maps",
         true,
         true,
         true,
         true,
         1,
         {no, no, no, no},
         true,
         4,
         0,
         false},
        {"map of the other page, Cancel",
         false,
         false,
         false,
         true,
         0,
         {no, cancel},
         false,
         2,
         0,
         false},
        {"map saved, closing goes on", false, false, true, false, 0, {no, yes}, true, 2, 0, true},
    };
    for (const Row& r : rows) {
        for (int p = 0; p < 2; ++p) {
            mission_Clear(*mctx, *pages[p]);
            // A page is given its terrain name only when its row puts items or paint on it; the
            // other pages stay cleared.
            bool named = p == 0 ? r.items1 || r.map1 : r.items2 || r.map2;
            if (named) mission_SetText(pages[p]->terrain, p == 0 ? "hills" : "dunes");
            if (p == 0 ? r.items1 : r.items2) mission_AddItem(*mctx, *pages[p], 7, 0, 0, 0);
            if (p == 0 ? r.map1 : r.map2) paint(p);
        }
        std::filesystem::remove(dir / "saved.mis");
        std::filesystem::remove(dir / "hillchar.pcx");
        prompts = platform::FakePrompts();
        for (const Reply& reply : r.replies) {
            if (std::holds_alternative<Answer>(reply))
                prompts.push(std::get<Answer>(reply));
            else
                prompts.push(std::get<std::optional<std::string>>(reply));
        }
        // In "page 1, Yes" the file name after the Yes answers the save dialog, so page 1 ends up
        // naming saved.mis. With an empty name instead, the dialog is cancelled and the editor
        // stays open.
        EXPECT_EQ(cmd_QueryClose(*ports, pages, r.current), r.closes) << r.name;
        int questions = 0;
        for (const auto& asked : prompts.asked())
            if (asked.kind == platform::FakePrompts::Kind::Message) ++questions;
        EXPECT_EQ(questions, r.questions) << r.name;
        // No reply may be left over, so each row's script matches exactly the questions and
        // dialogs it causes.
        EXPECT_EQ(prompts.pending(), 0u) << r.name;
        for (int p = 0; p < 2; ++p)
            EXPECT_EQ(pages[p]->path == (dir / "saved.mis").string(), r.savedPage == p + 1)
                << r.name;
        EXPECT_EQ(std::filesystem::exists(dir / "hillchar.pcx"), r.mapWritten) << r.name;
    }
}

// A map file that changed since the page read or wrote it, whoever changed it, is replaced only
// on the user's word; a No keeps the file as it is and the paint on the page.
TEST_F(CharacterMapTest, AMapSavedElsewhereSinceThePageReadItIsNotOverwrittenUnasked) {
    const std::string changed = "has changed on disk since this page loaded it";
    // The map on disk starts with tile 3, and both pages, now on hills, read it and take its stamp
    // when their terrain is resolved.
    writeMapElsewhere("hillchar.pcx", 3);
    mission_SetText(pages[1]->terrain, "hills");
    for (MissionPage* p : pages) ASSERT_EQ(mis_ResolveTerrain(*mctx, *p), 1);
    // With both pages in the ports, a save by one page reaches the other.
    ports->pages = {pages[0], pages[1]};

    // The other page saved its paint first.
    paint(0, 7);
    paint(1, 9);
    // Page 2 saves tile 9 without asking. Page 1, which holds paint of its own, then finds the
    // file changed and gets a Yes/No question. Its No keeps 9 on disk and 7 on the page, still
    // marked.
    ASSERT_EQ(cmd_SaveCharacterMap(*ports, *pages[1]), 1);
    EXPECT_TRUE(prompts.asked().empty());
    prompts.push(Answer::No);
    EXPECT_EQ(cmd_SaveCharacterMap(*ports, *pages[0]), 0);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_NE(prompts.asked()[0].text.find(changed), std::string::npos);
    EXPECT_EQ(prompts.asked()[0].buttons, platform::Buttons::YesNo);
    EXPECT_EQ(tileOnDisk("hillchar.pcx"), 9);
    EXPECT_EQ(pages[0]->terrainLayers->charMapModified, 1);
    EXPECT_EQ(pages[0]->terrainLayers->charMap[5], 7);

    // Another editor saved it: the stamp taken when the map was read tells.
    ASSERT_EQ(mis_ResolveTerrain(*mctx, *pages[0]), 1);
    writeMapElsewhere("hillchar.pcx", 4);
    paint(0, 7);
    prompts = platform::FakePrompts();
    prompts.push(Answer::Yes);
    // After page 1 reads the map again, the file is rewritten from outside with tile 4, so the
    // stamp no longer matches and the Yes is needed to write 7.
    EXPECT_EQ(cmd_SaveCharacterMap(*ports, *pages[0]), 1);
    EXPECT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(tileOnDisk("hillchar.pcx"), 7);
    // Written by this page, the file is its own again: the next save asks nothing.
    paint(0, 8);
    prompts = platform::FakePrompts();
    EXPECT_EQ(cmd_SaveCharacterMap(*ports, *pages[0]), 1);
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(tileOnDisk("hillchar.pcx"), 8);
}

// Exit with both pages painted on one terrain: the second Yes no longer wipes out the first.
TEST_F(CharacterMapTest, ClosingWithBothPagesPaintedOnOneMapAsksBeforeTheSecondSave) {
    mission_SetText(pages[1]->terrain, "hills");
    for (MissionPage* p : pages) mis_MarkPageUnchanged(*mctx, *p);
    ports->pages = {pages[0], pages[1]};
    paint(0, 7);
    paint(1, 9);
    // Page 2 is current, so its map is asked about first and saved with 9. The Yes for Page 1's
    // map then meets the changed file, and the third question's No stops both that write and the
    // closing.
    for (Answer a : {Answer::Yes, Answer::Yes, Answer::No}) prompts.push(a);
    EXPECT_FALSE(cmd_QueryClose(*ports, pages, 1));
    ASSERT_EQ(prompts.texts().size(), 3u);
    EXPECT_NE(prompts.texts()[2].find("has changed on disk"), std::string::npos);
    EXPECT_EQ(tileOnDisk("hillchar.pcx"), 9);
    EXPECT_EQ(pages[0]->terrainLayers->charMapModified, 1);
}

// A page on the same map with no paint of its own takes the map another page saved, so it
// cannot write the old one back; a painted page or one on another map keeps its own.
TEST_F(CharacterMapTest, AnUnpaintedPageOnTheSameMapTakesTheMapJustSaved) {
    auto third = mission_NewPage(true);
    mission_Clear(*mctx, *third);
    mission_SetText(third->terrain, "hills");
    struct Row {
        const char* name;
        const char* otherTerrain;
        bool otherPainted;
        bool takesIt;
    } rows[] = {
        {"same map, no paint", "hills", false, true},
        {"same map, its own paint", "hills", true, false},
        {"another map", "dunes", false, false},
    };
    for (const Row& r : rows) {
        std::filesystem::remove(dir / "hillchar.pcx");
        // The map file is removed and both layer sets cleared, so each row starts with nothing on
        // disk and no paint.
        for (auto* p : {pages[0], third.get()}) p->terrainLayers->clear();
        mission_SetText(third->terrain, r.otherTerrain);
        if (r.otherPainted) third->terrainLayers->charMap[5] = 2;
        third->terrainLayers->charMapModified = r.otherPainted;
        ports->pages = {pages[0], third.get()};
        paint(0, 7);
        prompts = platform::FakePrompts();
        ASSERT_EQ(cmd_SaveCharacterMap(*ports, *pages[0]), 1) << r.name;
        // Only an unpainted page on hills takes page 1's cell and palette; a painted page, or one
        // on dunes, keeps what it had.
        EXPECT_EQ(third->terrainLayers->charMap[5] == 7, r.takesIt) << r.name;
        EXPECT_EQ(third->terrainLayers->palette[7 * 3] == 200, r.takesIt) << r.name;
        if (!r.takesIt) continue;
        // Its own save then finds the file as it knows it, and asks nothing.
        EXPECT_EQ(cmd_SaveCharacterMap(*ports, *third), 1) << r.name;
        EXPECT_TRUE(prompts.asked().empty()) << r.name;
    }
}

TEST_F(CharacterMapTest, TheCurrentPagesMapIsAskedAboutFirstAndNamedPlainly) {
    paint(0);
    paint(1);
    for (int i = 0; i < 4; ++i) prompts.push(Answer::No);
    // Page 2 (index 1) is current, so its map is asked about first, as just "the character map",
    // before Page 1's map, which is named. Four Nos let the closing go on.
    EXPECT_TRUE(cmd_QueryClose(*ports, pages, 1));
    EXPECT_EQ(prompts.texts(), (std::vector<std::string>{
                                   "Do you wish to save Page 1?",
                                   "Do you wish to save Page 2?",
                                   "Do you wish to save changes to the character map?",
                                   "Do you wish to save changes to the character map of Page 1?",
                               }));
    // The questions carry the title Exit and offer Cancel, which keeps the editor open.
    EXPECT_EQ(prompts.asked()[0].title, "Exit");
    EXPECT_EQ(prompts.asked()[0].buttons, platform::Buttons::YesNoCancel);
}

}  // namespace
