/*
 * Checks the archive class against its format and its own rules. Archives are built through ClsPFF
 * or spelled byte by byte with hex and cat, then edited, saved, and reloaded by a fresh object to
 * be compared with a model map of name to bytes. The tests cover the literal layout of a saved
 * archive, where replaced and new data lands and how the table moves, and the refusal of archives
 * that do not fit their file or whose layout a save could damage. They also cover size reckoning
 * against the format's limit, names in a single-byte code page, the members that read and change
 * entries, data that waits in memory until the save, and the progress values each call reports.
 * ThreeEntries gives a known starting archive, and expectEntries checks that every model entry,
 * and no other, extracts from disk.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "questral/archives/ClsPFF.h"
#include "questral/archives/Crc32.h"
#include "questral/archives/tests/PffTestSupport.h"

using namespace questral::archives;
using namespace pfftest;

namespace {

// The 12 bytes that every archive built here ends with, after its records; both the literal
// layouts and the archive lambda append it last, so each byte count below includes 12 for it.
const Bytes kTrailer = hex("0A 00 00 01 00 00 00 00 'KING'");

// Joins the parts in the order given, which is the order they stand in the file: the literal
// archives are spelled as header, data, records, trailer.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Expects a call's result to be the numbered error, with the class's text for it.
template <typename Result>
void expectError(int32_t number, const Result& result) {
    // An ASSERT here returns only from this helper, which is enough: it keeps error() from being
    // read on a result that holds no error, while the calling test goes on.
    ASSERT_FALSE(result) << "no error " << number;
    EXPECT_EQ(result.error().code, number);
    EXPECT_EQ(result.error().text, PffErrorText(number));
}

// On a failed extract the test gets empty bytes, which then differ from the expected data, and the
// failure names the index.
Bytes extract(ClsPFF& pff, int32_t index) {
    Bytes out;
    EXPECT_TRUE(pff.ExtractFile(index, out)) << "entry " << index;
    return out;
}

// Every entry of the model extracts byte for byte from a fresh load of the file.
void expectEntries(const fs::path& path, const std::map<std::string, Bytes>& model,
                   const std::string& label) {
    // A fresh object loads the file, so only what the save wrote counts, never edits still queued
    // in another object.
    ClsPFF pff;
    ASSERT_TRUE(pff.LoadPff(path.string())) << label;
    // The count check catches records the model does not know, such as a pack that added a record
    // where it should have replaced one.
    EXPECT_EQ(pff.PFFTotalFiles(), static_cast<int32_t>(model.size())) << label;
    for (const auto& [name, data] : model) {
        int32_t index = -1;
        ASSERT_TRUE(pff.PFFFileExists(name, index)) << label << ": " << name;
        EXPECT_EQ(extract(pff, index), data) << label << ": " << name;
    }
}

// An archive of three saved entries: A (10 bytes), B (20), C (30); C's data ends at the table.
struct ThreeEntries {
    TempDir dir;
    fs::path path = dir / "base.pff";
    std::map<std::string, Bytes> model{
        {"A", content(10, 1)}, {"B", content(20, 2)}, {"C", content(30, 3)}};
    // The map iterates by name, so A, B and C are packed in that order. With data starting after
    // the 20-byte header, A lies at 20, B at 30, C at 50 and the table at 80: the offsets the
    // replace cases move from.
    ThreeEntries() {
        ClsPFF pff;
        pff.NewPffFile(path.string());
        for (const auto& [name, data] : model) EXPECT_TRUE(pff.PackFile(data, name));
        EXPECT_TRUE(pff.SavePffFile());
    }
};

}  // namespace

// The format's two worked archives, written out here byte by byte.
TEST(PffFormat, WorkedExamples) {
    TempDir dir;
    ClsPFF pff;
    pff.NewPffFile((dir / "one.pff").string());
    EXPECT_TRUE(pff.IsNewPFF());
    EXPECT_TRUE(pff.PackFile(content(100, 9), "D08M04.BMS"));
    EXPECT_TRUE(pff.SavePffFile());
    // One 100-byte entry: a 20-byte header whose last field puts the table right after the data,
    // the data at 20, one 36-byte record holding its offset, its length and a 16-byte NUL-padded
    // name, then the trailer; 20 + 100 + 36 + 12 = 168.
    const Bytes one = cat({hex("14000000 'PFF3' 01000000 24000000 78000000"), content(100, 9),
                           hex("00000000 14000000 64000000 00000000 'D08M04.BMS' 000000000000"
                               "00000000"),
                           kTrailer});
    EXPECT_EQ(one.size(), 168u);
    EXPECT_EQ(readBytes(dir / "one.pff"), one);
    // A save clears both flags: the object now stands for a file on disk with nothing queued.
    EXPECT_FALSE(pff.IsNewPFF());
    EXPECT_FALSE(pff.Edited());

    pff.NewPffFile((dir / "empty.pff").string());
    EXPECT_TRUE(pff.SavePffFile());
    // With no entries the table starts at 20, right after the header, yet 36 zero bytes still
    // stand before the trailer, so an empty archive is 68 bytes.
    const Bytes empty =
        cat({hex("14000000 'PFF3' 00000000 24000000 14000000"), Bytes(36, 0), kTrailer});
    EXPECT_EQ(readBytes(dir / "empty.pff"), empty);

    // Both load from the literal bytes, not only from what our writer made.
    writeBytes(dir / "lit.pff", one);
    ClsPFF reader;
    ASSERT_TRUE(reader.LoadPff((dir / "lit.pff").string()));
    EXPECT_EQ(valueOf(reader.FileName(0)), "D08M04.BMS");
    EXPECT_EQ(extract(reader, 0), content(100, 9));
    // Lookup by name is case-blind: the lower-case name finds the upper-case record.
    EXPECT_EQ(static_cast<uint32_t>(valueOf(reader.FileCRC32("d08m04.bms"))),
              crc32(content(100, 9)));
    writeBytes(dir / "lit.pff", empty);
    ASSERT_TRUE(reader.LoadPff((dir / "lit.pff").string())) << "zero entries load";
    EXPECT_EQ(reader.PFFTotalFiles(), 0);
}

// One pack into a ThreeEntries archive and where its data must land: SameOffset over the entry's
// old data, AtOldTable where the table stood with the table moving past it, or Refused with no
// edit queued.
struct ReplaceCase {
    const char* label;
    std::function<void(ClsPFF&)> before;  // edits made (and saved) before the pack
    std::string name;
    size_t size;
    enum Where { SameOffset, AtOldTable, Refused } where;
    int64_t tableGrowth;     // of the table offset
    std::string storedName;  // the 16 name bytes after the pack ("" = not checked)
};

TEST(PffFormat, ReplaceCases) {
    // Traced on A 20, B 30, C 50, table 80. "shorter" writes 5 bytes at 30 and leaves the table
    // alone. "longer" puts A's 15 bytes at 80 and moves the table to 95. "last before the table"
    // grows C in place at 50 to end at 95. "new name" puts 7 bytes at 80, and the table goes to
    // 87.
    const ReplaceCase cases[] = {
        {"same length", {}, "B", 20, ReplaceCase::SameOffset, 0, ""},
        {"shorter", {}, "B", 5, ReplaceCase::SameOffset, 0, ""},
        {"longer", {}, "A", 15, ReplaceCase::AtOldTable, 15, ""},
        {"last before the table", {}, "C", 45, ReplaceCase::SameOffset, 15, ""},
        {"new name", {}, "D.TXT", 7, ReplaceCase::AtOldTable, 7, ""},
        {"16 characters",
         {},
         "ABCDEFGHIJKLMNOP",
         3,
         ReplaceCase::AtOldTable,
         3,
         "ABCDEFGHIJKLMNOP"},
        {"17 characters", {}, "ABCDEFGHIJKLMNOPQ", 3, ReplaceCase::Refused, 0, ""},
        {"case-blind", {}, "b", 20, ReplaceCase::SameOffset, 0, "b" + std::string(15, '\0')},
        {"deleted entry, by its shorter name",
         [](ClsPFF& p) {
             // The deleted record then reads as its first eleven characters, as
             // DeletedStyleEntryExample shows. The pack must find it by "assembly.tx", reuse its
             // offset, and leave it no longer deleted.
             EXPECT_TRUE(p.FileName("C", "assembly.txt"));
             EXPECT_TRUE(p.FileDeleted("assembly.txt", true));
         },
         "assembly.tx", 30, ReplaceCase::SameOffset, 0,
         std::string("assembly.tx") + std::string(5, '\0')},
    };
    for (const auto& c : cases) {
        ThreeEntries base;
        auto model = base.model;
        ClsPFF pff;
        ASSERT_TRUE(pff.LoadPff(base.path.string()));
        // The setup edits are saved first, so `before`, the old table and the old offset are read
        // as the pack finds the archive; the model follows the record's new reading as
        // "assembly.tx".
        if (c.before) {
            c.before(pff);
            EXPECT_TRUE(pff.SavePffFile());
            auto data = model["C"];
            model.erase("C");
            model["assembly.tx"] = data;
        }
        const Bytes before = readBytes(base.path);
        const auto oldTable = pff.PFFTableOffset();
        int32_t index = -1;
        const bool existed = pff.PFFFileExists(c.name, index);
        // -1 for a name the archive lacks; it is only compared in SameOffset cases, and those all
        // pack existing entries.
        const int32_t oldOffset = existed ? valueOf(pff.FileOffset(index)) : -1;
        const Bytes data = content(c.size, 77);
        // A refused pack must queue nothing: the save that follows has no edit to write and leaves
        // the file byte for byte.
        if (c.where == ReplaceCase::Refused) {
            expectError(kPffErrNameTooLong, pff.PackFile(data, c.name));
            EXPECT_FALSE(pff.Edited()) << c.label;
            EXPECT_TRUE(pff.SavePffFile());
            EXPECT_EQ(readBytes(base.path), before) << c.label;
            continue;
        }
        ASSERT_TRUE(pff.PackFile(data, c.name)) << c.label;
        // Looked up again because a pack of a new name adds a record, whose index the earlier
        // lookup could not give.
        pff.PFFFileExists(c.name, index);
        const int32_t expectOffset = c.where == ReplaceCase::SameOffset ? oldOffset : oldTable;
        EXPECT_EQ(valueOf(pff.FileOffset(index)), expectOffset) << c.label;
        EXPECT_EQ(pff.PFFTableOffset(), oldTable + c.tableGrowth) << c.label;
        EXPECT_FALSE(valueOf(pff.FileDeleted(index))) << c.label;
        if (!c.storedName.empty()) {
            EXPECT_EQ(pff.entries()[index].name, c.storedName) << c.label;
        }
        EXPECT_TRUE(pff.SavePffFile());

        const Bytes after = readBytes(base.path);
        EXPECT_GE(after.size(), before.size()) << c.label << ": a save never shortens the file";
        // Only "shorter" comes here: B's 5 new bytes end at 35, and bytes 35 to 49, the rest of
        // B's old 20, must still be the old ones, since the save writes only the new data.
        if (c.size < 20 && c.where == ReplaceCase::SameOffset) {
            EXPECT_TRUE(std::equal(after.begin() + oldOffset + c.size,
                                   after.begin() + oldOffset + 20,
                                   before.begin() + oldOffset + c.size))
                << c.label << ": the old tail stays";
        }
        // The case-blind pack replaced B, so the model keeps the key "B"; a key "b" would add a
        // fourth name and break the count in expectEntries.
        model[c.name == "b" ? "B" : c.name] = data;
        expectEntries(base.path, model, c.label);
    }
}

TEST(PffFormat, DeletedStyleEntryExample) {
    TempDir dir;
    ClsPFF pff;
    pff.NewPffFile((dir / "style.stl").string());
    EXPECT_TRUE(pff.PackFile(content(12, 4), "assembly.txt"));
    EXPECT_TRUE(pff.SavePffFile());
    // The delete by index marks the record whatever value is passed: its flags become 1, and its
    // name keeps eleven characters, followed by a 0x7f byte and spaces.
    pff.FileDeleted(0, false);  // the value given is not looked at
    EXPECT_EQ(pff.entries()[0].flags, 1);
    EXPECT_EQ(pff.entries()[0].name, std::string("assembly.tx\x7f    "));
    EXPECT_TRUE(valueOf(pff.FileDeleted("assembly.tx")));
    // FileName drops the marker and padding, so the deleted record answers to "assembly.tx",
    // case-blind, and no longer to its full old name.
    EXPECT_EQ(valueOf(pff.FileName(0)), "assembly.tx");
    int32_t index = 7;
    EXPECT_FALSE(pff.PFFFileExists("assembly.txt", index));
    // A failed lookup sets the index to -1 even when it held a value.
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(pff.PFFFileExists("ASSEMBLY.TX", index));
    EXPECT_EQ(index, 0);
}

TEST(PffFormat, GrowingTheLastEntryAndAppendingInOneSave) {
    ThreeEntries base;
    ClsPFF pff;
    ASSERT_TRUE(pff.LoadPff(base.path.string()));
    base.model["C"] = content(50, 5);
    base.model["D"] = content(9, 6);
    EXPECT_TRUE(pff.PackFile(base.model["C"], "C"));
    EXPECT_TRUE(pff.PackFile(base.model["D"], "D"));
    EXPECT_TRUE(pff.SavePffFile());
    // Both edits share one save. C, last before the table, grows in place from 50 to end at 100,
    // and D must follow C's new end at 100, not sit at the old table at 80 that C now covers; the
    // table then starts at 109.
    EXPECT_EQ(valueOf(pff.FileOffset("D")), valueOf(pff.FileOffset("C")) + 50);
    EXPECT_EQ(pff.PFFTableOffset(), valueOf(pff.FileOffset("D")) + 9);
    expectEntries(base.path, base.model, "grown then appended");
}

TEST(PffFormat, EmptyFilePacksAndExtractsAsNothing) {
    TempDir dir;
    writeBytes(dir / "empty.bin", {});
    ClsPFF pff;
    Bytes bytes{1, 2};
    // Reading a zero-length file succeeds with nothing and empties the buffer given, which held
    // two bytes beforehand.
    const auto result = pff.FileBuffer((dir / "empty.bin").string(), bytes);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->empty());
    EXPECT_TRUE(bytes.empty());
    pff.NewPffFile((dir / "e.pff").string());
    EXPECT_TRUE(pff.PackFile(bytes, "EMPTY"));
    EXPECT_TRUE(pff.PackFile(content(5, 1), "AFTER"));
    EXPECT_TRUE(pff.SavePffFile());
    expectEntries(dir / "e.pff", {{"EMPTY", {}}, {"AFTER", content(5, 1)}}, "empty entry");
    ClsPFF reader;
    ASSERT_TRUE(reader.LoadPff((dir / "e.pff").string()));
    // Extracting to a path writes the file even for zero bytes.
    EXPECT_TRUE(reader.ExtractFile(0, bytes, (dir / "out.bin").string()));
    EXPECT_TRUE(fs::exists(dir / "out.bin"));
    EXPECT_EQ(fs::file_size(dir / "out.bin"), 0u);
}

// Archives that do not fit their file: the load fails, is reported, and leaves no archive open.
TEST(PffFormat, HostileArchivesAreRefused) {
    // The smallest valid archive, 72 bytes. Header fields sit at 0, 4, 8, 12 and 16 (header size,
    // 'PFF3', entry count, record size, table offset), then four data bytes at 20. Its one record
    // is at 24, with the entry's offset at 28 and its length at 32, and the trailer follows.
    const Bytes good = cat({hex("14000000 'PFF3' 01000000 24000000 18000000 'data'"),
                            hex("00000000 14000000 04000000 00000000 'X' 000000000000000000000000"
                                "000000 00000000"),
                            kTrailer});
    // Returns the good archive with one little-endian 32-bit field overwritten; each case breaks
    // one header field or the record's offset or length.
    auto with = [&](size_t at, uint32_t value) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return b;
    };
    // For example, "table past the end" moves the table to 64, so its 36-byte record would run to
    // 100 in a 72-byte file, and "huge count" asks for far more records than the file can hold.
    const std::pair<const char*, Bytes> cases[] = {
        {"empty file", {}},
        {"truncated header", Bytes(good.begin(), good.begin() + 12)},
        {"header size below 20", with(0, 19)},
        {"count past the end", with(8, 2)},
        {"huge count", with(8, 0x7FFFFFFF)},
        {"table past the end", with(16, 0x40)},
        {"table inside the header", with(16, 4)},
        {"record size below 36", with(12, 20)},
        {"entry past the end", with(24 + 8, 0x100)},
        {"entry offset past the end", with(24 + 4, 0xFFFFFFF0)},
        {"entry data in the header", with(24 + 4, 2)},
    };
    TempDir dir;
    ClsPFF probe;
    // The comma writes the file before the load, so one ASSERT covers both; the good archive must
    // load, or every refusal below would prove nothing.
    ASSERT_TRUE((writeBytes(dir / "ok.pff", good), probe.LoadPff((dir / "ok.pff").string())));
    EXPECT_EQ(extract(probe, 0), hex("'data'"));
    for (const auto& [label, bytes] : cases) {
        const auto path = dir / "bad.pff";
        writeBytes(path, bytes);
        ClsPFF pff;
        std::vector<int16_t> progress;
        pff.PFFPorgress = [&](int16_t p) { progress.push_back(p); };
        // A failed load must also leave the object empty: progress back at 0, no open name, no
        // entries, and packs and saves answering as if nothing were loaded.
        const auto loaded = pff.LoadPff(path.string());
        ASSERT_FALSE(loaded) << label;
        EXPECT_EQ(loaded.error().code, platform::kErrBadFormat) << label;
        EXPECT_EQ(progress.back(), 0) << label;
        EXPECT_EQ(pff.OpenFileName(), "") << label;
        EXPECT_EQ(pff.PFFTotalFiles(), 0) << label;
        expectError(kPffErrNotLoaded, pff.PackFile(hex("01"), "M"));
        expectError(kPffErrNotLoaded, pff.SavePffFile());
        EXPECT_EQ(readBytes(path), bytes) << label << ": untouched";
    }
    ClsPFF missing;
    const auto loaded = missing.LoadPff((dir / "nothing.pff").string());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().code, platform::kErrFileNotFound);
}

// Archives written by other tools may keep data where a save writes, or let entries share
// bytes. A save never writes over bytes that an entry it leaves alone still owns: it places the
// new data elsewhere, or refuses the archive as read-only.
TEST(PffFormat, SavesNeverWriteOverAnotherEntrysBytes) {
    struct Rec {
        std::string name;
        uint32_t offset, length;
    };
    // Header, `data` from offset 20, the records, the trailer, then `behind`.
    auto archive = [](const Bytes& data, const std::vector<Rec>& recs, const Bytes& behind) {
        Bytes out(20);
        const uint32_t fields[] = {20, 0x33464650, uint32_t(recs.size()), 36,
                                   uint32_t(20 + data.size())};
        for (size_t i = 0; i < 5; ++i)
            for (int b = 0; b < 4; ++b) out[4 * i + b] = uint8_t(fields[i] >> (8 * b));
        out.insert(out.end(), data.begin(), data.end());
        for (const auto& r : recs) {
            Bytes rec(36, 0);
            for (int b = 0; b < 4; ++b) {
                rec[4 + b] = uint8_t(r.offset >> (8 * b));
                rec[8 + b] = uint8_t(r.length >> (8 * b));
            }
            std::copy(r.name.begin(), r.name.end(), rec.begin() + 16);
            out.insert(out.end(), rec.begin(), rec.end());
        }
        out.insert(out.end(), kTrailer.begin(), kTrailer.end());
        out.insert(out.end(), behind.begin(), behind.end());
        return out;
    };
    const Bytes data = content(16, 5);
    // The table starts at 36, after the 16 data bytes; two records and the trailer end it at 36 +
    // 72 + 12 = 120, so behindTable is the first byte after the trailer, where `behind` lies.
    const uint32_t table = 36, behindTable = table + 2 * 36 + 12;
    // Only rows with an entry inside or behind the table are read-only. In the others, entries
    // share bytes: X and Y both at 20 to 30, or X at 20 to 30 and Y at 26 to 36. Writing X's
    // shorter data, or growing Y in place, would change bytes the other entry still reads, so the
    // save must put the data elsewhere.
    struct Row {
        const char* label;
        Bytes file;
        std::string pack;  // the entry given new data
        size_t size;
        bool readOnly;
    } rows[] = {
        {"entry inside the table", archive(data, {{"X", 20, 4}, {"Y", table, 8}}, {}), "NEW", 9,
         true},
        {"entry behind the table",
         archive(data, {{"X", 20, 4}, {"Y", behindTable, 8}}, content(8, 6)), "NEW", 9, true},
        {"shared bytes, shorter data", archive(data, {{"X", 20, 10}, {"Y", 20, 10}}, {}), "X", 5,
         false},
        {"overlap, shorter data", archive(data, {{"X", 20, 10}, {"Y", 26, 10}}, {}), "X", 8, false},
        {"overlap, the last entry grows", archive(data, {{"X", 20, 10}, {"Y", 26, 10}}, {}), "Y",
         20, false},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const fs::path path = dir / "odd.pff";
        writeBytes(path, row.file);
        // This object only reads: whether the load flags the archive read-only, and every entry as
        // it extracts before any edit, which the save must keep.
        ClsPFF before;
        ASSERT_TRUE(before.LoadPff(path.string()));
        EXPECT_EQ(before.ReadOnly(), row.readOnly);
        std::map<std::string, Bytes> model;
        for (int32_t i = 0; i < before.PFFTotalFiles(); ++i)
            model[valueOf(before.FileName(i))] = extract(before, i);

        ClsPFF pff;
        ASSERT_TRUE(pff.LoadPff(path.string()));
        const Bytes packed = content(row.size, 9);
        EXPECT_TRUE(pff.PackFile(packed, row.pack));
        // The pack is accepted; only the save refuses the layout, and it leaves the file as it
        // was.
        if (row.readOnly) {
            expectError(kPffErrUnsafeLayout, pff.SavePffFile());
            EXPECT_EQ(readBytes(path), row.file);
            continue;
        }
        EXPECT_TRUE(pff.SavePffFile());
        model[row.pack] = packed;
        expectEntries(path, model, row.label);
    }
}

// Records of another stride are read at that stride, but never written 36 apart over them.
TEST(PffFormat, OtherRecordSizeReadsButIsNotSaved) {
    // Records 40 bytes apart, each with four extra bytes at its end: the data "abcdef" at 20, ONE
    // at 20 of length 2, TWO at 22 of length 4, and the table at 26.
    const Bytes wide =
        cat({hex("14000000 'PFF3' 02000000 28000000 1A000000 'abcdef'"),
             hex("00000000 14000000 02000000 00000000 'ONE' 00000000000000000000000000"
                 "00000000 FFFFFFFF"),
             hex("00000000 16000000 04000000 00000000 'TWO' 00000000000000000000000000"
                 "00000000 FFFFFFFF"),
             kTrailer});
    TempDir dir;
    writeBytes(dir / "wide.pff", wide);
    ClsPFF pff;
    ASSERT_TRUE(pff.LoadPff((dir / "wide.pff").string()));
    EXPECT_EQ(pff.PFFItemSize(), 40);
    EXPECT_EQ(extract(pff, 0), hex("'ab'"));
    EXPECT_EQ(extract(pff, 1), hex("'cdef'"));
    EXPECT_TRUE(pff.PackFile(hex("'xy'"), "ONE"));
    // A save would write 36-byte records over 40-byte ones, so it is refused, writes nothing, and
    // keeps the edit queued.
    expectError(kPffErrRecordSize, pff.SavePffFile());
    EXPECT_EQ(readBytes(dir / "wide.pff"), wide);
    EXPECT_TRUE(pff.Edited()) << "the queued data is kept";
}

// What a save needs, reckoned from sizes before anything is read: new data goes straight where
// the old table stood, so an archive grows to the format's 2 GB; only data replacing an entry in
// place needs room for a copy of itself, and what passes the limit is refused with its size.
TEST(PffFormat, SaveRoomReachesTheFormatsLimit) {
    constexpr uint64_t kMap = 1200ull << 20;
    TempDir dir;
    const fs::path path = dir / "big.pff";
    {
        // MAP's 1.2 GB of data is a hole: the file takes no disk.
        std::ofstream out(path, std::ios::binary);
        // MAP's data runs from 20 to the table at 20 + kMap; the file ends after its one record
        // and the trailer, at kMap + 68 bytes.
        const auto table = static_cast<uint32_t>(20 + kMap);
        const Bytes head = cat(
            {hex("14000000 'PFF3' 01000000 24000000"),
             {uint8_t(table), uint8_t(table >> 8), uint8_t(table >> 16), uint8_t(table >> 24)}});
        const Bytes record =
            cat({hex("00000000 14000000"),
                 {uint8_t(kMap), uint8_t(kMap >> 8), uint8_t(kMap >> 16), uint8_t(kMap >> 24)},
                 hex("00000000 'MAP' 00000000000000000000000000 00000000")});
        out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
        // Seeking past the header leaves the bytes in between unwritten, which makes the hole.
        out.seekp(std::streamoff(table));
        for (const Bytes& b : {record, kTrailer})
            out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    ClsPFF pff;
    ASSERT_TRUE(pff.LoadPff(path.string()));
    const uint64_t size = fs::file_size(path);

    // A new 800 MiB entry goes where the old table stood, so the file grows by that plus one
    // 36-byte record; the peak passes the final size only by a copy of the old table.
    const auto fits = pff.SaveRoomFor({{"NEW.BMS", 800ull << 20}});
    ASSERT_TRUE(fits) << fits.error().text;
    EXPECT_EQ(fits->size, size);
    EXPECT_EQ(fits->finalSize, size + (800ull << 20) + 36);
    EXPECT_LT(fits->peakSize - fits->finalSize, 4096u) << "only a copy of the table";
    EXPECT_LE(fits->peakSize, kPffMaxBytes);

    // MAP replaced in place by 1000 bytes keeps the file's size, but the peak must hold a copy of
    // the new data first.
    const auto small = pff.SaveRoomFor({{"MAP", 1000}});
    ASSERT_TRUE(small);
    EXPECT_EQ(small->finalSize, size) << "over the old data";
    EXPECT_GE(small->peakSize, size + 1000) << "with room for a copy of the new data";

    // Worked: the file's 1,258,291,268 bytes, plus 996,147,200 of new data and a 36-byte record,
    // give the 2,254,438,504 named for 950 MiB. The third size brings the final file to exactly
    // kPffMaxBytes (the old data up to 20 + kMap, the new data, two records, the trailer), so only
    // the old table's copy, held on the way, passes the limit.
    const struct {
        const char* name;
        uint64_t size;
        const char* said;
    } refused[] = {
        {"NEW.BMS", 950ull << 20, "The pff file would grow to 2,254,438,504 bytes (2.1 GB)"},
        {"MAP", kMap,
         "Saving would take the pff file to 2,516,582,520 bytes (2.3 GB) on the way, for a copy "
         "of what it replaces in place, and"},
        // The new data ends right at the limit: only the old table's copy passes it.
        {"NEW.BMS", kPffMaxBytes - (20 + kMap + 2 * 36 + 12),
         "Saving would take the pff file to 2,147,483,696 bytes (2.0 GB) on the way, for a copy "
         "of its old table, and"},
        {"HUGE.BMS", 3ull << 30, "The file HUGE.BMS holds 3,221,225,472 bytes (3.0 GB)"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const auto room = pff.SaveRoomFor({{r.name, r.size}});
        ASSERT_FALSE(room);
        // Every refusal shares one code and one closing sentence naming the limit, whatever its
        // first words.
        EXPECT_EQ(room.error().code, kPffErrTooBig);
        EXPECT_TRUE(room.error().text.starts_with(r.said)) << room.error().text;
        EXPECT_TRUE(room.error().text.ends_with("at most 2,147,483,647 bytes (2.0 GB)."))
            << room.error().text;
    }
    // The name limit holds here too: 17 characters are refused even for one byte.
    expectError(kPffErrNameTooLong, pff.SaveRoomFor({{"A-NAME-OF-17-CHAR", 1}}));
}

TEST(PffNames, CodePageAndLimits) {
    TempDir dir;
    ClsPFF pff;
    pff.NewPffFile((dir / "n.pff").string());
    // Names given in UTF-8 are stored as single bytes of the code page: é, two bytes in UTF-8, is
    // one stored byte, and FileName turns it back.
    pff.PackFile(hex("01"), "Caf\xC3\xA9.bms");  // é is one byte in Windows-1252
    EXPECT_EQ(pff.entries()[0].name.substr(0, 8), "Caf\xE9.bms");
    EXPECT_EQ(valueOf(pff.FileName(0)), "Caf\xC3\xA9.bms");
    int32_t index = -1;
    // Case folding covers the code page's letters beyond ASCII.
    EXPECT_TRUE(pff.PFFFileExists("CAF\xC3\x89.BMS", index)) << "É folds to é";
    // A character the code page lacks refuses both a pack and a rename, and neither changes the
    // archive: one entry, its name as before.
    expectError(kPffErrNameCodePage, pff.PackFile(hex("01"), "\xE4\xB8\xAD.bms"));
    expectError(kPffErrNameCodePage, pff.FileName(0, "\xE2\x98\x83"));
    EXPECT_EQ(pff.PFFTotalFiles(), 1);
    EXPECT_EQ(valueOf(pff.FileName(0)), "Caf\xC3\xA9.bms");
    // Sixteen one-byte characters fit even when their UTF-8 form is longer.
    EXPECT_TRUE(pff.PackFile(hex("02"),
                             "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                             "\xC3\xA9"
                             "12345678"));
    // From this input ZTrim drops the inner NUL and the 0x7f byte as well as the outer spaces.
    // GetFileExt gives what follows the last dot, and empty text when there is none.
    EXPECT_EQ(ClsPFF::ZTrim(std::string("  a\0b\x7f  ", 9)), "ab");
    EXPECT_EQ(ClsPFF::GetFileExt("map.v2.bms"), "bms");
    EXPECT_EQ(ClsPFF::GetFileExt("README"), "");
}

TEST(PffMembers, IndexesNamesAndProperties) {
    ThreeEntries base;
    ClsPFF pff;
    ASSERT_TRUE(pff.LoadPff(base.path.string()));
    // Text that parses as a number, even with spaces around it, selects by index: " 1 " is B, the
    // second record, 20 bytes.
    EXPECT_EQ(valueOf(pff.FileLength(" 1 ")), 20) << "a numeric text is an index";
    EXPECT_EQ(valueOf(pff.FileLength("b")), 20);
    // Three entries means indexes 0 to 2, so 3 is out of range.
    expectError(platform::kErrSubscript, pff.FileLength(3));
    expectError(kPffErrNotFound, pff.FileLength("nothing"));
    // By name, setting the value 5 is refused, while the same value set by index is stored and
    // read back by name.
    expectError(kPffErrInfoTooBig, pff.FileInfo("B", 5));
    EXPECT_TRUE(pff.FileInfo(1, 5));
    EXPECT_EQ(valueOf(pff.FileInfo("B")), 5);
    // The archive's file name is fixed once loaded.
    expectError(kPffErrNameFixed, pff.OpenFileName("other.pff"));
    EXPECT_TRUE(pff.FilePackDate("C", 1234));
    EXPECT_TRUE(pff.Edited());

    int32_t date = 0, length = 0, offset = 0, flags = 0;
    std::string name, info;
    // GetPFFInfo returns the runtime's error number as its value, 0 on success, and hands out the
    // raw 16-byte name padded with NULs.
    EXPECT_EQ(valueOf(pff.GetPFFInfo(2, date, name, length, offset, info, flags)), 0);
    EXPECT_EQ(name, std::string("C") + std::string(15, '\0'));
    EXPECT_EQ(date, 1234);
    EXPECT_EQ(valueOf(pff.GetPFFInfo(9, date, name, length, offset, info, flags)),
              platform::kErrSubscript);
    // A non-numeric info is refused as a type mismatch, yet the rename in the same call is already
    // made, padded with spaces.
    EXPECT_EQ(valueOf(pff.WritePFFInfo(0, 7, "Renamed", "x", 0)), platform::kErrTypeMismatch);
    EXPECT_EQ(pff.entries()[0].name, "Renamed         ");
    EXPECT_EQ(valueOf(pff.WritePFFInfo(0, 7, "Renamed", "42", 0)), 0);
    EXPECT_EQ(valueOf(pff.FileInfo(0)), 42);
    // The pack date, rename and info survive a save and a fresh load; FileName gives the name
    // without its padding.
    EXPECT_TRUE(pff.SavePffFile());
    ClsPFF again;
    ASSERT_TRUE(again.LoadPff(base.path.string()));
    EXPECT_EQ(valueOf(again.FilePackDate(2)), 1234);
    EXPECT_EQ(valueOf(again.FileName(0)), "Renamed");

    ClsPFF none;
    int32_t index = 5;
    EXPECT_FALSE(none.PFFFileExists("A", index));
    EXPECT_EQ(index, -1);
    std::vector<int32_t> reported;
    // The event is hooked to show which calls raise it: none of the failing calls below do, since
    // a C++ caller gets errors only as values.
    none.PFFError = [&](const std::string&, int32_t n) { reported.push_back(n); };
    expectError(kPffErrNotLoaded, none.GetPFFInfo(0, date, name, length, offset, info, flags));
    Bytes out;
    expectError(kPffErrNotLoaded, none.ExtractFile(0, out));
    out = {9};
    // A failed read leaves the caller's buffer as it was.
    expectError(kPffErrNotFound, none.FileBuffer((base.dir / "missing.bin").string(), out));
    EXPECT_EQ(out, Bytes{9}) << "bytes unchanged";
    EXPECT_TRUE(reported.empty()) << "a C++ caller gets the error as a value only";
    none.ReportError(PffFailure(kPffErrNotLoaded));
    none.ReportError(PffFailure(platform::kErrSubscript));
    EXPECT_EQ(reported, std::vector<int32_t>{kPffErrNotLoaded})
        << "the class's own errors are raised as the event, the runtime's are not";
}

TEST(PffMembers, WaitingData) {
    ThreeEntries base;
    ClsPFF pff;
    ASSERT_TRUE(pff.LoadPff(base.path.string()));
    // Packed data waits in memory until the save.
    EXPECT_TRUE(pff.PackFile(content(40, 8), "NEW"));
    EXPECT_EQ(pff.FileWaiting("new"), 1);
    // While data waits, a pack of the same name and length replaces it, case-blind; another length
    // is refused with kPffErrWaiting.
    EXPECT_TRUE(pff.PackFile(content(40, 9), "New")) << "same length replaces the waiting data";
    expectError(kPffErrWaiting, pff.PackFile(content(41, 9), "NEW"));
    EXPECT_TRUE(pff.FileName("NEW", "RENAMED"));
    EXPECT_EQ(pff.FileWaiting("renamed"), 1);
    // The new record follows A, B and C at index 3 and extracts the waiting data, which no save
    // has written yet.
    EXPECT_EQ(extract(pff, 3), content(40, 9));
    EXPECT_TRUE(pff.FileDeleted("RENAMED", true));
    EXPECT_EQ(extract(pff, 3), content(40, 9)) << "still the waiting data after a delete";
    EXPECT_EQ(static_cast<uint32_t>(valueOf(pff.FileCRC32(3))), crc32(content(40, 9)));
    EXPECT_TRUE(pff.SavePffFile());
    // After the save nothing waits, and the record reads from the file.
    EXPECT_EQ(pff.FileWaiting("renamed"), 0);
    EXPECT_EQ(extract(pff, 3), content(40, 9));
}

// Names are looked up through an index: every way a name changes must be seen by the next pack,
// in this object and when its edits are applied to the archive again at the save.
TEST(PffMembers, PackFindsNamesAfterEveryKindOfChange) {
    ThreeEntries base;
    ClsPFF pff;
    ASSERT_TRUE(pff.LoadPff(base.path.string()));
    EXPECT_TRUE(pff.FileName("A", "MOVED"));
    pff.PackFile(content(10, 1), "a");  // the old name is free again: a new record
    EXPECT_EQ(pff.entries().size(), 4u);
    pff.PackFile(content(10, 2), "moved");  // the new name replaces the renamed record
    EXPECT_EQ(pff.entries().size(), 4u);
    EXPECT_EQ(extract(pff, 0), content(10, 2));
    // WritePFFInfo renames record 1, B, to "Other"; the next pack must find it by that name,
    // case-blind, and replace its data.
    EXPECT_EQ(valueOf(pff.WritePFFInfo(1, 0, "Other", "0", 0)), 0);
    EXPECT_TRUE(pff.PackFile(content(10, 3), "OTHER"));
    EXPECT_EQ(extract(pff, 1), content(10, 3));
    // The three old records, "a" and fifty new names make 54. "n7" finds the waiting N7 case-blind
    // and replaces it, the lengths being equal, so no record is added.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(pff.PackFile(content(10, uint8_t(i)), "N" + std::to_string(i)));
    EXPECT_TRUE(pff.PackFile(content(10, 99), "n7"));
    EXPECT_EQ(pff.entries().size(), 54u);
    EXPECT_TRUE(pff.SavePffFile());

    // The fresh load checks the save too: applying the edits again at the save must have found the
    // same records.
    ClsPFF again;
    ASSERT_TRUE(again.LoadPff(base.path.string()));
    ASSERT_EQ(again.entries().size(), 54u);
    std::map<std::string, Bytes> byName;
    for (size_t i = 0; i < again.entries().size(); ++i)
        byName[valueOf(again.FileName(int32_t(i)))] = extract(again, int32_t(i));
    EXPECT_EQ(byName["moved"], content(10, 2)) << "a pack names the record as it was asked";
    EXPECT_EQ(byName["a"], content(10, 1));
    EXPECT_EQ(byName["OTHER"], content(10, 3));
    EXPECT_EQ(byName["N7"], content(10, 99)) << "waiting data replaced in place";
    EXPECT_EQ(byName["N49"], content(10, 49));
}

TEST(PffMembers, ProgressSequences) {
    TempDir dir;
    ClsPFF pff;
    std::vector<int16_t> seen;
    pff.PFFPorgress = [&](int16_t p) { seen.push_back(p); };
    // Clears the list, runs one call and returns the progress values it reported; each expected
    // sequence ends with 0.
    auto run = [&](const std::function<void()>& f) {
        seen.clear();
        f();
        return seen;
    };
    const auto path = (dir / "p.pff").string();
    using V = std::vector<int16_t>;
    EXPECT_EQ(run([&] { pff.NewPffFile(path); }), (V{1, 50, 100, 0}));
    EXPECT_EQ(run([&] { pff.PackFile(hex("01 02"), "A"); }), (V{5, 30, 50, 60, 100, 0}));
    // Repacking waiting data of the same length stops after 30, without the later steps a first
    // pack takes.
    EXPECT_EQ(run([&] { pff.PackFile(hex("03 04"), "A"); }), (V{5, 30, 0}));
    EXPECT_EQ(run([&] { pff.SavePffFile(); }), (V{0, 10, 20, 21, 80, 100, 0}));
    EXPECT_EQ(run([&] { pff.LoadPff(path); }), (V{1, 20, 25, 30, 50, 80, 100, 0}));
    Bytes out;
    EXPECT_EQ(run([&] { pff.ExtractFile(0, out); }), (V{1, 10, 30, 50, 80, 100, 0}));
    EXPECT_TRUE(pff.PackFile(hex("05 06"), "A"));
    // With data waiting, the extract's middle steps are 50 and 65, where the extract of saved data
    // gave 30 and 50.
    EXPECT_EQ(run([&] { pff.ExtractFile(0, out); }), (V{1, 10, 50, 65, 80, 100, 0}));
    EXPECT_EQ(run([&] { pff.SavePffFile(); }), (V{0, 10, 20, 21, 80, 100, 0}));
}
