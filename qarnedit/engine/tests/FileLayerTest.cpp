/*
 * Tests the engine's file layer through a shared test context: loose files on disk, PFF archives
 * registered in numbered slots, entry lookup, reads bounded to one entry, scrambled entries,
 * merged name lists and created files. Each test writes its inputs into the fixture's folder and
 * then calls the layer through `*ctx`. State set on the context lasts across calls within a test:
 * registered archives, the disk-first switch, the open file, the last error and the scramble hook.
 * file_SetDiskFirst decides whether loose files are tried before the registered archives.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "PffBytes.h"
#include "qarnedit/engine/FileLayer.h"

using namespace qarnedit;
using namespace qarnedit::testing;

namespace {

class FileLayerTest : public EngineTest {
protected:
    // Registers the named archives as the game's archive slots and turns disk-first on, so loose
    // files are searched before them. No test writes none.pff.
    void useArchives(const std::string& first, const std::string& second = "none.pff") {
        pff_OpenGameArchives(*ctx, first.c_str(), second.c_str());
        file_SetDiskFirst(*ctx, 1);
    }
    // Loads a whole file through the full search order. "<null>" marks a failed load, so
    // expectations can compare plain strings.
    std::string load(const std::string& name) {
        PoolBlock b = file_LoadFileEx(*ctx, name);
        return b ? text(b) : "<null>";
    }
};

}  // namespace

// With disk-first on, the loose SKY.PCX beats the archive entry. Among archives the earlier slot
// wins, so BOTH.TXT comes from qarn.pff ("first", 5 bytes, hence size 5). A name found in no
// source gives null and size -1.
TEST_F(FileLayerTest, DiskWinsThenArchivesInSlotOrder) {
    writeFile("qarn.pff", pffBytes({{"sky.pcx", "from qarn"}, {"both.txt", "first"}}));
    writeFile("terrains.pff", pffBytes({{"both.txt", "second"}, {"only2.txt", "two"}}));
    writeFile("SKY.PCX", "loose");
    useArchives("qarn.pff", "terrains.pff");
    EXPECT_EQ(pff_CountArchives(*ctx), 2);
    EXPECT_EQ(load("sky.pcx"), "loose");
    EXPECT_EQ(load("BOTH.TXT"), "first");
    EXPECT_EQ(load("only2.txt"), "two");
    EXPECT_EQ(load("missing.txt"), "<null>");
    EXPECT_EQ(file_FileSizeEx(*ctx, "both.txt"), 5);
    EXPECT_EQ(file_FileSizeEx(*ctx, "missing.txt"), -1);
    EXPECT_EQ(file_Exists(*ctx, "only2.txt"), 1);

    // With disk-first off the loose SKY.PCX is no longer seen, and the archive file itself is not
    // found by name either.
    file_SetDiskFirst(*ctx, 0);
    EXPECT_EQ(load("sky.pcx"), "from qarn") << "with disk-first off the archives answer alone";
    EXPECT_EQ(file_Exists(*ctx, "qarn.pff"), 0);
}

// Disk names match without regard to case and accept either slash, for relative and absolute paths
// alike. A path that climbs out with ".." is refused although text.bin exists, and a folder does
// not count as a file.
TEST_F(FileLayerTest, DiskNamesAreCaseBlindWithEitherSeparatorAndStayInTheirFolder) {
    writeFile("TEXT.BIN", "table");
    writeFile("Maps/Desert/A.mis", "mission");
    EXPECT_EQ(load("text.bin"), "table");
    EXPECT_EQ(load("maps\\desert\\a.MIS"), "mission");
    EXPECT_EQ(load("maps/desert/a.mis"), "mission");
    EXPECT_EQ(load((dir / "maps/DESERT/a.mis").string()), "mission") << "absolute, case-blind";
    EXPECT_EQ(load("maps\\..\\text.bin"), "<null>");
    EXPECT_EQ(file_DiskExists(*ctx, "Maps"), 0) << "a folder is no file";
}

// pff_FindEntry returns the entry's index or nullopt. Matching is case-blind over the whole name,
// so a prefix or a name with a folder part fails, while a name using all sixteen characters still
// matches.
TEST_F(FileLayerTest, EntryNamesMatchCaseBlindOverSixteenCharacters) {
    writeFile("a.pff", pffBytes({{"sky.pcx", "s"}, {"exactly16chars.x", "full"}}));
    PffArchive* a = pff_Open(*ctx, "a.pff");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pff_FindEntry("Sky.PCX", a), 0u);
    EXPECT_EQ(pff_FindEntry("EXACTLY16CHARS.X", a), 1u);
    EXPECT_EQ(pff_FindEntry("sky.pc", a), std::nullopt);
    EXPECT_EQ(pff_FindEntry("textures\\sky.pcx", a), std::nullopt);
    EXPECT_EQ(pff_EntrySize("exactly16chars.x", a), 4);
    EXPECT_EQ(pff_EntrySize("none", a), -1);
}

// Each row spoils one header field. The tag is not checked, but a header size of 19 fails, and the
// table offset, the entry count and the size of the table they imply must fit in the file. An
// archive with no entries still opens.
TEST_F(FileLayerTest, HeaderSizeAndTableAreChecked) {
    struct Row {
        const char* why;
        std::string bytes;
        bool opens;
    } rows[] = {
        {"header size 20, odd tag", pffBytes({{"a", "x"}}, {.tag = "ZZZZ"}), true},
        {"header size 19", pffBytes({{"a", "x"}}, {.headerSize = 19}), false},
        {"shorter than a header", pffBytes({}).substr(0, 12), false},
        {"table past the end", pffBytes({{"a", "x"}}, {.tableOffset = 4000}), false},
        {"count past the end", pffBytes({{"a", "x"}}, {.entryCount = 0x7FFFFFFF}), false},
        {"count that wraps 32 bits", pffBytes({{"a", "x"}}, {.entryCount = 0x71C71C72}), false},
        {"table cut short",
         pffBytes({{"a", "x"}, {"b", "y"}}, {.withTrailer = false}).substr(0, 70), false},
        {"empty archive", pffBytes({}), true},
    };
    for (const Row& r : rows) {
        writeFile("t.pff", r.bytes);
        EXPECT_EQ(pff_Open(*ctx, "t.pff") != nullptr, r.opens) << r.why;
    }
    EXPECT_EQ(pff_Open(*ctx, "missing.pff"), nullptr);
    // A path of 128 characters is refused.
    EXPECT_EQ(pff_Open(*ctx, std::string(128, 'a').c_str()), nullptr) << "path longer than 127";
}

// Seek takes origin 0, 1 or 2 for the start, current position or end of the entry. Traced: end
// gives 10, set gives 4, reading 3 gives "456" and leaves 7, +1 gives 8. The next read returns
// only the last 2 bytes of "one", even though "two" follows it in the archive.
TEST_F(FileLayerTest, EntryReadsAndSeeksStayInsideTheEntry) {
    writeFile("a.pff", pffBytes({{"one", "0123456789"}, {"two", "SECRET"}}));
    useArchives("a.pff");
    ASSERT_EQ(file_OpenEx(*ctx, "one"), kArchiveEntryHandle);
    EXPECT_EQ(file_Seek(*ctx, 0, 2), 10);
    EXPECT_EQ(file_Seek(*ctx, 4, 0), 4);
    char buf[32] = {};
    EXPECT_EQ(file_Read(*ctx, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "456");
    EXPECT_EQ(file_Seek(*ctx, 1, 1), 8);
    EXPECT_EQ(file_Read(*ctx, buf, 32), 2) << "the next entry's bytes are not handed out";
    EXPECT_EQ(file_Read(*ctx, buf, 32), 0);
    // Eleven back from the end of a 10-byte entry would land before its start, so the seek returns
    // -1 and the position stays at 10.
    EXPECT_EQ(file_Seek(*ctx, -11, 2), -1);
    EXPECT_EQ(file_Seek(*ctx, 0, 1), 10) << "a refused seek leaves the position";
    // Once the file is closed, reads return 0.
    file_Close(*ctx);
    EXPECT_EQ(file_Read(*ctx, buf, 1), 0);
}

// lengthBias makes the stored length run past the end of the archive. The table lookup still finds
// the entry, but loading and opening both refuse it.
TEST_F(FileLayerTest, EntryOutsideTheFileIsFoundButNotRead) {
    writeFile("a.pff", pffBytes({{"long", "abc"}}, {.lengthBias = 1000}));
    useArchives("a.pff");
    EXPECT_EQ(file_Exists(*ctx, "long"), 1);
    EXPECT_EQ(load("long"), "<null>");
    EXPECT_EQ(file_OpenEx(*ctx, "long"), -1);
}

// The stored bytes are the plain text passed through testScramble. Both flagged entries fail while
// no hook is set, and only one prompt is raised for the two failures.
TEST_F(FileLayerTest, ScrambledEntriesNeedTheHookAndStreamAsStored) {
    std::string plain = "restored text";
    std::string stored = plain;
    testScramble(stored.data(), stored.size(), 0xC0FFEE);
    writeFile("a.pff", pffBytes({{"s.txt", stored, kPffScrambled}, {"t.txt", stored, 1}}));
    useArchives("a.pff");

    EXPECT_EQ(load("s.txt"), "<null>");
    EXPECT_EQ(load("t.txt"), "<null>");
    ASSERT_EQ(prompts.texts().size(), 1u) << "one message, not one per file";
    EXPECT_NE(prompts.texts()[0].find("scrambled"), std::string::npos);

    // The hook undoes the scramble in place and reports success. load applies it, while
    // file_OpenEx and file_Read hand out the stored bytes unchanged.
    ctx->scramble.entry = [](std::span<std::byte> b) {
        testScramble(b.data(), b.size(), 0xC0FFEE);
        return true;
    };
    EXPECT_EQ(load("s.txt"), plain);
    ASSERT_EQ(file_OpenEx(*ctx, "s.txt"), kArchiveEntryHandle);
    std::string raw(stored.size(), '\0');
    EXPECT_EQ(file_Read(*ctx, raw.data(), long(raw.size())), long(raw.size()));
    EXPECT_EQ(raw, stored);
    // A hook that reports failure makes the load fail.
    ctx->scramble.entry = [](std::span<std::byte>) { return false; };
    EXPECT_EQ(load("s.txt"), "<null>");
}

// Desert.trn on disk and desert.trn in the archive yield a single name. Names come back
// lower-cased, and only those matching the pattern are listed. No match gives null, and after
// strlist_Destroy no global pool blocks remain.
TEST_F(FileLayerTest, NameListMergesDiskAndArchivesOnce) {
    writeFile("Desert.trn", "d");
    writeFile("a.pff", pffBytes({{"desert.trn", "x"}, {"Jungle.TRN", "y"}, {"sky.pcx", "z"}}));
    useArchives("a.pff");
    StringList* list = strlist_FromPattern(*ctx, "*.trn");
    ASSERT_NE(list, nullptr);
    std::string names;
    for (auto* e = static_cast<StringListEntry*>(list->first); e; e = e->nextEntry()) {
        names += e->text + " ";
    }
    EXPECT_EQ(names, "desert.trn jungle.trn ");
    strlist_Destroy(*ctx, list);
    EXPECT_EQ(strlist_FromPattern(*ctx, "*.none"), nullptr);
    EXPECT_EQ(ctx->memory.globals.count(), 0u);
}

// Twenty adds, then an added null, still leave the count at 16. Clearing empties only the slot
// list, so the archive remains usable.
TEST_F(FileLayerTest, ArchiveListHoldsSixteenSlots) {
    writeFile("a.pff", pffBytes({{"x", "1"}}));
    pff_ClearArchives(*ctx);
    PffArchive* a = pff_Open(*ctx, "a.pff");
    for (int i = 0; i < 20; ++i) pff_AddArchive(*ctx, a);
    EXPECT_EQ(pff_CountArchives(*ctx), 16);
    pff_AddArchive(*ctx, nullptr);
    pff_ClearArchives(*ctx);
    EXPECT_EQ(pff_CountArchives(*ctx), 0);
    EXPECT_EQ(pff_Exists("x", a), 1) << "cleared archives stay open";
}

// A created file replaces the named file only at file_Close. Opening another file through load
// abandons the unfinished one: the old contents stay and no error is recorded.
TEST_F(FileLayerTest, CreatedFileTakesItsNameOnlyWhenClosed) {
    writeFile("out.bms", "old");
    ASSERT_GE(file_Create(*ctx, "OUT.BMS"), 0);
    EXPECT_EQ(file_Write(*ctx, "new", 3), 3);
    EXPECT_EQ(load("out.bms"), "old") << "opening another file gives up the unfinished one";
    EXPECT_EQ(ctx->file.lastError, 0);

    ASSERT_GE(file_Create(*ctx, "out.bms"), 0);
    EXPECT_EQ(file_Write(*ctx, "newer", 5), 5);
    // A proper close puts in the new contents and leaves one regular file in the folder.
    EXPECT_EQ(file_Close(*ctx), 0);
    EXPECT_EQ(load("out.bms"), "newer");
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";

    // Creating a file in a folder that does not exist fails with -1 and sets lastError to 1.
    EXPECT_EQ(file_Create(*ctx, "no/such/folder/x.bms"), -1);
    EXPECT_EQ(ctx->file.lastError, 1);
}
