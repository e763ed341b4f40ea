/*
 * Tests Cls_Zip end to end on archives made by the zip, 7z and python3 tools or hand-built with
 * buildZip. Get_Contents lists an archive, and then UnPack writes the selected entries into a
 * folder or UnPackEach hands them to a taker callback. Each test checks the status code, the
 * reports() list and what lands on disk. The cases cover passwords, damaged or lying headers,
 * unsupported methods, hostile names, memory bounds, and failing flushes and renames. Each object
 * keeps its own listing, and a call asks the password question at most once.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/RandomAccessFile.h"
#include "questral/archives/ClsZip.h"
#include "questral/archives/tests/ReduceEncoder.h"
#include "questral/archives/tests/ZipTestKit.h"

namespace questral::archives {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::readFile;
using testing::run;
using testing::TestEntry;

// Deterministic data: the same seed always gives the same bytes. About three in four bytes come
// from a short word alphabet so Deflate compresses them; the rest are random so the stream is not
// trivial.
std::vector<uint8_t> missionBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    const std::string words = "flag hill team capture mission ";
    while (v.size() < n) {
        if (rng() % 4 == 0)
            v.push_back(static_cast<uint8_t>(rng()));
        else
            v.push_back(static_cast<uint8_t>(words[rng() % words.size()]));
    }
    return v;
}

// A password question that answers `answer` and counts how often it was put.
Cls_Zip::PasswordQuestion answering(std::optional<std::string> answer, int& asked) {
    // The count is captured by reference, so `asked` must outlive the Cls_Zip that holds this
    // question.
    return [answer = std::move(answer), &asked] {
        ++asked;
        return answer;
    };
}

TestEntry storedEntry(const std::string& name, const std::vector<uint8_t>& data) {
    // Method 0 (stored) with the data's own CRC and length, so the entry extracts back to exactly
    // `data`.
    return {name, 0, data, testing::crcOf(data), static_cast<uint32_t>(data.size())};
}

class ClsZipTest : public ::testing::Test {
protected:
    // Writes the two files the tool commands archive, a.bms at the top and b.bms under maps, and
    // makes the folder that tests extract into.
    void SetUp() override {
        fs::create_directories(src / "maps");
        testing::writeFile(src / "a.bms", a);
        testing::writeFile(src / "maps/b.bms", b);
        fs::create_directories(out);
    }

    // Runs a command in the source folder and gives the archive it made.
    fs::path make(const std::string& name, const std::string& command) {
        const fs::path zip = temp.path() / name;
        // Running from the source folder makes the stored names the relative a.bms and maps/b.bms,
        // in that order, which the tests look up as entries 1 and 2.
        EXPECT_TRUE(
            run("cd " + quoted(src) + " && " + command + " " + quoted(zip) + " a.bms maps/b.bms"))
            << command;
        return zip;
    }

    fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path zip = temp.path() / name;
        testing::writeFile(zip, bytes);
        return zip;
    }

    // Members initialise in declaration order, so temp must come first: src and out are built from
    // its path.
    platform::RunTempFolder temp{"zip-test"};
    fs::path src = temp.path() / "src";
    fs::path out = temp.path() / "out";
    // 70000 bytes is what the damaged-entry messages quote as "70,000 bytes (68.4 KB)"; b is a
    // smaller second entry.
    std::vector<uint8_t> a = missionBytes(70000, 1);
    std::vector<uint8_t> b = missionBytes(3000, 2);
};

TEST_F(ClsZipTest, ArchivesOfDebianToolsExtract) {
    const struct {
        const char* name;
        const char* command;
        bool encrypted;
        const char* method;
    } rows[] = {
        {"plain.zip", "zip -q", false, "Deflated"},
        {"stored.zip", "zip -q -0", false, "No Compression"},
        {"comment.zip", "echo 'maps of the week' | zip -q -z", false, "Deflated"},
        {"streamed.zip", "zip -q - a.bms maps/b.bms | cat >", false, "Deflated"},
        {"password.zip", "zip -q -P secret", true, "Deflated"},
        // Stored behind the 12-byte encryption header: the sizes differ by that much.
        {"password-stored.zip", "zip -q -0 -P secret", true, "No Compression"},
        {"deflate64.zip", "7z a -tzip -mm=Deflate64", false, "Enhanced Deflating"},
        {"zipcrypto.zip", "7z a -tzip -mem=ZipCrypto -psecret", true, "Deflated"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string command = row.command;
        fs::path zip;
        // A command ending in '>' pipes zip's output, so it already names its inputs and only the
        // archive path is appended; writing to a pipe makes zip stream the entries instead of
        // seeking back.
        if (command.back() == '>') {
            zip = temp.path() / row.name;
            ASSERT_TRUE(run("cd " + quoted(src) + " && " + command + " " + quoted(zip)));
        } else {
            zip = make(row.name, command);
        }
        int asked = 0;
        // Every row answers "secret"; the check on `asked` proves that unencrypted archives never
        // put the question.
        Cls_Zip z(answering("secret", asked));
        ASSERT_EQ(z.Get_Contents(zip), kContentsOk);
        ASSERT_EQ(z.FileCount(), 2);
        EXPECT_EQ(z.FileName(1), "a.bms");
        EXPECT_EQ(z.FileName(2), "maps/b.bms");
        EXPECT_EQ(z.Method(1), row.method);
        EXPECT_EQ(z.Encrypted(1), row.encrypted);
        const fs::path dest = out / row.name;
        // The selection holds one flag per entry, in directory order.
        EXPECT_EQ(z.UnPack({true, true}, dest), kUnpackOk);
        EXPECT_TRUE(readFile(dest / "a.bms") == a);
        EXPECT_TRUE(readFile(dest / "maps/b.bms") == b);
        // Both encrypted entries share the one answer given during this call.
        EXPECT_EQ(asked, row.encrypted ? 1 : 0) << "one password question per call";
        EXPECT_TRUE(z.reports().empty());
        if (std::string(row.name) == "comment.zip") {
            EXPECT_EQ(z.CommentsPack(), "maps of the week");
        }
    }
}

TEST_F(ClsZipTest, UnsupportedMethodsAreReportedWithoutAskingAPassword) {
    const struct {
        const char* name;
        const char* command;
    } rows[] = {
        {"bzip2.zip", "zip -q -Z bzip2"},
        {"aes.zip", "7z a -tzip -mem=AES256 -psecret"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path zip = make(row.name, row.command);
        int asked = 0;
        Cls_Zip z(answering("secret", asked));
        ASSERT_EQ(z.Get_Contents(zip), kContentsOk);
        // An unsupported method is refused before any password is asked, and it shows as a status
        // only, with no report.
        EXPECT_EQ(z.UnPack({true, true}, out / row.name), kUnpackUnsupported);
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(z.reports().empty());
        EXPECT_FALSE(fs::exists(out / row.name / "a.bms"));
    }
    // The unsupported entry does not stop the next one, and the status stays a failure.
    TestEntry unsupported{"first.bms", 12, {1, 2, 3}, 0, 3};
    Cls_Zip z;
    ASSERT_EQ(z.Get_Contents(
                  write("m.zip", testing::buildZip({unsupported, storedEntry("second.bms", b)}))),
              kContentsOk);
    EXPECT_EQ(z.Method(1), "BZip2");
    // The status stays a failure although the stored entry after it is written whole.
    EXPECT_EQ(z.UnPack({true, true}, out), kUnpackUnsupported);
    EXPECT_TRUE(readFile(out / "second.bms") == b);
}

TEST_F(ClsZipTest, WrongOrMissingPasswordStopsTheCall) {
    const fs::path zip = make("pw.zip", "zip -q -P secret");
    // Wrong, empty and absent answers all yield the same single note, with no path in it.
    const platform::Error incorrect{
        kUnpackBadPassword, "Password is incorrect", {}, platform::Severity::Note};
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>("wrong"), std::optional<std::string>(""),
          std::optional<std::string>()}) {
        int asked = 0;
        Cls_Zip z(answering(answer, asked));
        ASSERT_EQ(z.Get_Contents(zip), kContentsOk);
        EXPECT_EQ(z.UnPack({true, true}, out), kUnpackBadPassword);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(z.reports().list(), std::vector{incorrect});
        EXPECT_FALSE(fs::exists(out / "a.bms"));
    }
    // A caller with nobody to ask gives no question: no password, the same failure.
    Cls_Zip z;
    ASSERT_EQ(z.Get_Contents(zip), kContentsOk);
    EXPECT_EQ(z.UnPack({true, true}, out), kUnpackBadPassword);
    EXPECT_EQ(z.reports().list(), std::vector{incorrect});
    EXPECT_FALSE(fs::exists(out / "a.bms"));
}

TEST_F(ClsZipTest, DamagedEntriesFailAndLeaveNoFile) {
    // The deflated stream of a tool-made archive is lifted out so rows can rebuild it under
    // altered headers.
    const std::vector<uint8_t> deflated = readFile(make("d.zip", "zip -q"));
    std::vector<uint8_t> data = testing::firstEntryData(deflated);
    std::vector<uint8_t> corrupt = data;
    // Flipping bits mid-stream corrupts it, but where decoding breaks decides the message, so that
    // row checks no text.
    corrupt[corrupt.size() / 2] ^= 0x55;
    const uint32_t crc = testing::crcOf(a);
    const auto size = static_cast<uint32_t>(a.size());
    // Method 2 data made with factor 1 and then cut in half, so it ends before the declared 70000
    // bytes are produced.
    std::vector<uint8_t> reduced = testing::reduceEncode(a, 1);
    reduced.resize(reduced.size() / 2);
    // Each row builds a one-entry archive. Sizes in the stored rows print as KB with one decimal:
    // 70005 / 1024 = 68.36 and 69995 / 1024 = 68.35 both show as 68.4. The last row pairs the same
    // two-byte empty Deflate body that folder entries use with a declared 100000 bytes.
    const struct {
        const char* name;
        TestEntry entry;
        const char* message;
    } rows[] = {
        {"corrupt stream", {"a.bms", 8, corrupt, crc, size}, nullptr},
        {"reduced data cut short", {"a.bms", 2, reduced, crc, size}, "Error in zipfile"},
        {"wrong CRC", {"a.bms", 8, data, crc ^ 1, size}, "CRC calculation failed"},
        {"declared too large", {"a.bms", 8, data, crc, size + 1}, "Error in decompressed size"},
        {"declared too small", {"a.bms", 8, data, crc, size - 1}, "Error in zipfile"},
        {"empty output, CRC not 0", {"a.bms", 0, {}, 1234, 0}, "CRC error"},
        {"stored data shorter than declared",
         {"a.bms", 0, a, crc, size + 5},
         "it is stored in 70,000 bytes (68.4 KB) but says it holds 70,005 bytes (68.4 KB)"},
        {"stored data longer than declared",
         {"a.bms", 0, a, crc, size - 5},
         "it is stored in 70,000 bytes (68.4 KB) but says it holds 69,995 bytes (68.4 KB)"},
        {"beyond what Deflate expands to",
         {"a.bms", 8, {0x03, 0x00}, crc, 100000},
         "Error in zipfile"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Cls_Zip z;
        ASSERT_EQ(z.Get_Contents(write("bad.zip", testing::buildZip({row.entry}))), kContentsOk);
        const fs::path dest = out / row.name;
        EXPECT_EQ(z.UnPack({true}, dest), kUnpackDamaged);
        // A damaged entry leaves no partial file under its name.
        EXPECT_FALSE(fs::exists(dest / "a.bms"));
        // Whatever the fault, a damaged entry gives exactly one report, and its code is
        // kUnpackDamaged.
        ASSERT_EQ(z.reports().list().size(), 1u) << "one message per damaged entry";
        EXPECT_EQ(z.reports().list()[0].code, kUnpackDamaged);
        if (row.message) {
            EXPECT_EQ(z.reports().list()[0].text, row.message);
        }
    }
}

TEST_F(ClsZipTest, DirectoryReadingRefusesDamagedArchivesWithOneMessage) {
    const std::vector<uint8_t> good = readFile(make("good.zip", "zip -q"));
    // The end-of-central-directory record is 22 bytes long, and a zip run without -z writes no
    // comment after it, so it starts 22 bytes from the end.
    const size_t endAt = good.size() - 22;
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> v = good;
        std::copy(bytes.begin(), bytes.end(), v.begin() + static_cast<std::ptrdiff_t>(at));
        return v;
    };
    std::vector<uint8_t> garbage(5000, 0x50);
    // Bytes 16-19 of the end record hold the directory offset little-endian; three of them are
    // enough for this small archive.
    const auto cdOffset =
        static_cast<size_t>(good[endAt + 16] | (good[endAt + 17] << 8) | (good[endAt + 18] << 16));
    // Patches follow the end record's layout: disk number at 4, the two entry counts at 8 and 10,
    // directory size at 12 and offset at 16. In a central header the name length is at 28.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int16_t status;
    } rows[] = {
        {"truncated",
         {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)},
         kContentsDamaged},
        {"no end record", garbage, kContentsDamaged},
        {"shorter than an end record", {0x50, 0x4B, 0x05, 0x06}, kContentsDamaged},
        {"count larger than the directory", patched(endAt + 8, {0xFF, 0x00, 0xFF, 0x00}),
         kContentsDamaged},
        {"directory offset past the end", patched(endAt + 16, {0xF0, 0xFF, 0xFF, 0x7F}),
         kContentsDamaged},
        {"directory size past the end", patched(endAt + 12, {0xF0, 0xFF, 0xFF, 0x7F}),
         kContentsDamaged},
        {"bad directory signature", patched(cdOffset, {'X'}), kContentsDamaged},
        {"name longer than the directory", patched(cdOffset + 28, {0xFF, 0xFF}), kContentsDamaged},
        {"several volumes", patched(endAt + 4, {0x01}), kContentsUnsupported},
        {"no entries", testing::buildZip({}), kContentsEmpty},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Cls_Zip z;
        EXPECT_EQ(z.Get_Contents(write("bad.zip", row.bytes)), row.status);
        // A refused archive lists no entries, whichever status it got.
        EXPECT_EQ(z.FileCount(), 0);
        if (row.status == kContentsEmpty) {
            EXPECT_TRUE(z.reports().empty());
        } else {
            // Every damaged or unsupported directory gives the same one note, "Unknown header",
            // whatever the cause.
            EXPECT_EQ(z.reports().list(),
                      std::vector<platform::Error>(
                          {{row.status, "Unknown header", {}, platform::Severity::Note}}));
        }
        // With nothing listed, UnPack reports unsupported rather than damaged.
        EXPECT_EQ(z.UnPack({true}, out), kUnpackUnsupported);
    }
    Cls_Zip z;
    // A file that cannot be opened is unreadable and adds no report.
    EXPECT_EQ(z.Get_Contents(temp.path() / "missing.zip"), kContentsUnreadable);
    EXPECT_TRUE(z.reports().empty());
}

TEST_F(ClsZipTest, Zip64IsRefusedCleanly) {
    // zip -fz forces Zip64 records even for these small files.
    const fs::path zip = make("z64.zip", "zip -q -fz");
    Cls_Zip z;
    EXPECT_EQ(z.Get_Contents(zip), kContentsUnsupported);
    EXPECT_EQ(z.reports().texts(), std::vector<std::string>{"Unknown header"});
}

TEST_F(ClsZipTest, ArchiveCommentAndEntryDetails) {
    const std::string comment = "PK\x05\x06 inside a comment";
    TestEntry dir{"Maps/", 0, {}, 0, 0};
    TestEntry file = storedEntry("Maps/A.bms", b);
    // DOS dates pack years since 1980 in bits 9-15, the month in 5-8 and the day in 0-4: 1980 + 41
    // = 2021.
    file.dosDate = static_cast<uint16_t>((41 << 9) | (6 << 5) | 15);   // 2021-06-15
    // DOS times hold the hour in bits 11-15, the minute in 5-10 and seconds halved in 0-4: 5
    // becomes 10 seconds.
    file.dosTime = static_cast<uint16_t>((13 << 11) | (30 << 5) | 5);  // 13:30:10
    Cls_Zip z;
    // Before any archive is read, the count is 0 and any index gives an empty name.
    EXPECT_EQ(z.FileCount(), 0);
    EXPECT_EQ(z.FileName(1), "");
    ASSERT_EQ(z.Get_Contents(write("c.zip", testing::buildZip({dir, file}, comment))), kContentsOk);
    EXPECT_EQ(z.CommentsPack(), comment);
    EXPECT_TRUE(z.IsDir(1));
    EXPECT_FALSE(z.IsDir(2));
    EXPECT_EQ(z.FileDateTime(2), (DateTime{2021, 6, 15, 13, 30, 10}));
    // These made-by and needed values come from the headers that buildZip writes.
    EXPECT_EQ(z.SystemMadeBy(2), "UNIX");
    EXPECT_EQ(z.VersionMadeBy(2), "3.0");
    EXPECT_EQ(z.VersionNeeded(2), "2.0");
    EXPECT_EQ(z.SystemNeeded(2), "MS-DOS and OS/2 (FAT / VFAT / FAT32 file systems)");
    // Indices run from 1 to FileCount(); both 0 and one past the end give an empty name.
    EXPECT_EQ(z.FileName(0), "");
    EXPECT_EQ(z.FileName(3), "");
    // The selection must hold exactly one flag per entry; one flag for two entries is refused
    // outright.
    EXPECT_EQ(z.UnPack({true}, out), kUnpackUnsupported) << "selection of the wrong size";
    // Only the file is selected, yet its folder is still created to hold it.
    EXPECT_EQ(z.UnPack({false, true}, out), kUnpackOk);
    // Folders keep the case they are stored with.
    EXPECT_TRUE(readFile(out / "Maps" / "A.bms") == b);
}

TEST_F(ClsZipTest, HostileNamesNeverLeaveTheTarget) {
    const fs::path target = out / "t";
    fs::create_directories(target / "sub");
    const struct {
        const char* name;
        int16_t status;
        const char* written;  // path below the target, or nullptr
    } rows[] = {
        {"../evil.bms", kUnpackUnsafeName, nullptr},
        {"sub/../../evil.bms", kUnpackUnsafeName, nullptr},
        {"..\\evil.bms", kUnpackUnsafeName, nullptr},
        {"/tmp/evil.bms", kUnpackUnsafeName, nullptr},
        {"C:\\evil.bms", kUnpackUnsafeName, nullptr},
        {"", kUnpackUnsafeName, nullptr},
        {"sub\\safe.bms", kUnpackOk, "sub/safe.bms"},
        {"./dot.bms", kUnpackOk, "dot.bms"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Cls_Zip z;
        ASSERT_EQ(z.Get_Contents(write("h.zip", testing::buildZip({storedEntry(row.name, b)}))),
                  kContentsOk);
        // Parent steps, absolute or drive paths, backslash escapes and the empty name are refused.
        // A backslash inside the name becomes a separator, and a leading "./" is dropped.
        EXPECT_EQ(z.UnPack({true}, target), row.status);
        if (row.written) {
            EXPECT_TRUE(readFile(target / row.written) == b);
        }
    }
    // Checked after every row, in each place an escaping name could have reached.
    EXPECT_FALSE(fs::exists(out / "evil.bms"));
    EXPECT_FALSE(fs::exists(temp.path() / "evil.bms"));
    EXPECT_FALSE(fs::exists("/tmp/evil.bms"));
}

// Entries handed over to a taker pass the same checks as entries written under their names,
// and nothing stays behind in the folder.
TEST_F(ClsZipTest, EntriesHandedOverToATaker) {
    TestEntry damaged = storedEntry("damaged.bms", b);
    damaged.crc ^= 1;
    const fs::path zip = write(
        "m.zip",
        testing::buildZip({storedEntry("maps/", {}), storedEntry("maps\\one.bms", a),
                           storedEntry("../evil.bms", b), damaged, storedEntry("two.txt", b)}));
    Cls_Zip z;
    ASSERT_EQ(z.Get_Contents(zip), kContentsOk);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> got;
    // The taker gets a path relative to the target and may move the bytes out; returning true lets
    // the call go on.
    auto take = [&](const fs::path& relative, Cls_Zip::TakenEntry& entry) {
        EXPECT_FALSE(entry.spooled.file) << "a small entry comes in memory";
        got.emplace_back(relative.generic_string(), std::move(entry.bytes));
        return true;
    };
    // The five entries are a folder, a backslash name, an unsafe name, a bad CRC and a good file.
    // The call carries on past the failures and returns the first of them.
    EXPECT_EQ(z.UnPackEach({true, true, true, true, true}, out, take), kUnpackUnsafeName)
        << "the first failure is kept";
    EXPECT_EQ(z.LastError(), "../evil.bms: the name leads outside the target folder");
    ASSERT_EQ(got.size(), 2u)
        << "the folder, the unsafe name and the damaged entry are not handed over";
    EXPECT_EQ(got[0].first, "maps/one.bms");
    EXPECT_TRUE(got[0].second == a);
    EXPECT_EQ(got[1].first, "two.txt");
    // Handing entries over writes nothing into the folder, not even the folder entry.
    EXPECT_TRUE(fs::is_empty(out));

    got.clear();
    int calls = 0;
    // Only entries 2 and 5 are selected. The taker refuses the first one (++calls > 5 is false),
    // so the call stops with kUnpackWriteFailed and entry 5 is never offered.
    EXPECT_EQ(z.UnPackEach({false, true, false, false, true}, out,
                           [&](const fs::path&, Cls_Zip::TakenEntry&) { return ++calls > 5; }),
              kUnpackWriteFailed);
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(calls, 1) << "a refusal by the taker ends the call";
}

// A zip whose directory says an entry is smaller than its stored data hands nothing over, and
// says which entry lies, before a byte is decoded: the room for the entries was reckoned from
// the sizes they declare. (A stored entry was once copied whole, whatever it declared.)
TEST_F(ClsZipTest, ATakerGetsNothingOfAZipThatLiesAboutASize) {
    TestEntry lying = storedEntry("lie.bms", a);
    // The directory declares 4096 bytes for an entry that stores 70000.
    lying.size = 4096;
    const fs::path zip =
        write("lie.zip",
              testing::buildZip({storedEntry("one.bms", b), lying, storedEntry("two.bms", b)}));
    Cls_Zip z;
    ASSERT_EQ(z.Get_Contents(zip), kContentsOk);
    int taken = 0;
    // This taker would accept everything, so zero calls shows that the size check runs before any
    // entry is handed over.
    EXPECT_EQ(z.UnPackEach({true, true, true}, out,
                           [&](const fs::path&, Cls_Zip::TakenEntry&) { return ++taken > 0; }),
              kUnpackDamaged);
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(z.LastError(),
              "lie.bms: it is stored in 70,000 bytes (68.4 KB) but says it holds 4,096 bytes "
              "(4.0 KB)");
    EXPECT_TRUE(fs::is_empty(out));
}

// Small entries come in memory only up to a total; the rest, and any entry above the size for
// memory, come spooled one behind the other into one file that has no name.
TEST_F(ClsZipTest, EntriesInMemoryStayWithinTheirTotal) {
    const std::vector<uint8_t> piece(Cls_Zip::kTakenInMemoryEach, 'm');
    std::vector<TestEntry> entries;
    // fit entries of exactly kTakenInMemoryEach fill the memory total; the two after them overflow
    // it.
    const size_t fit = Cls_Zip::kTakenInMemoryTotal / Cls_Zip::kTakenInMemoryEach;
    for (size_t i = 0; i < fit + 2; ++i)
        entries.push_back(storedEntry("m" + std::to_string(i) + ".bms", piece));
    std::vector<uint8_t> bigger = piece;
    bigger.push_back('x');
    // One byte above the per-entry limit, bigger.bms comes first, so it is spooled while the
    // memory total is still unused.
    entries.insert(entries.begin(), storedEntry("bigger.bms", bigger));
    const fs::path zip = write("many.zip", testing::buildZip(entries));
    Cls_Zip z;
    ASSERT_EQ(z.Get_Contents(zip), kContentsOk);
    std::vector<std::string> spooled;
    // Each SpooledData gives a file, offset, size and CRC. Reading them only after the call shows
    // that each spooled entry keeps its own region of the shared file.
    std::vector<SpooledData> kept;  // read once all are taken: no entry overwrites another
    size_t inMemory = 0;
    EXPECT_EQ(z.UnPackEach(
                  std::vector<bool>(entries.size(), true), out,
                  [&](const fs::path& relative, Cls_Zip::TakenEntry& e) {
                      EXPECT_TRUE(fs::is_empty(out));
                      if (!e.spooled.file) {
                          EXPECT_TRUE(e.bytes == piece);
                          ++inMemory;
                          return true;
                      }
                      // Every spooled entry must point at the same file as the first one kept.
                      EXPECT_TRUE(e.spooled.file == (kept.empty() ? e.spooled.file : kept[0].file))
                          << "one spool file for the call";
                      spooled.push_back(relative.string());
                      kept.push_back(e.spooled);
                      return true;
                  }),
              kUnpackOk);
    EXPECT_EQ(inMemory, fit);
    // In directory order, bigger.bms is spooled, m0 up to m(fit-1) come in memory, and the last
    // two are spooled once the total is used up.
    EXPECT_EQ(spooled, (std::vector<std::string>{"bigger.bms", "m" + std::to_string(fit) + ".bms",
                                                 "m" + std::to_string(fit + 1) + ".bms"}));
    for (size_t i = 0; i < kept.size(); ++i) {
        std::vector<uint8_t> bytes(kept[i].size);
        kept[i].file->readAt(kept[i].offset, bytes);
        EXPECT_TRUE(bytes == (i == 0 ? bigger : piece)) << spooled[i];
        EXPECT_EQ(kept[i].crc, testing::crcOf(bytes));
    }
}

// An entry far larger than any piece the reader holds goes into its file, and to a taker, in
// memory that does not grow with it; it was once inflated whole into a buffer of its size.
TEST_F(ClsZipTest, BigEntriesExtractInBoundedMemory) {
    // Measured against the same work on a small entry, in a child process each. 24 MiB is half
    // again all that the reader keeps in memory for takers, and far above the margin: a larger
    // entry proves no more, and only takes longer on a busy machine.
    constexpr uint64_t kBig = 24u << 20;
    // The 4096-byte archive is the baseline; both archives hold one entry under the same name.
    for (const uint64_t size : {uint64_t(4096), kBig})
        testing::writeBigZip(temp.path() / ("e" + std::to_string(size) + ".zip"), "maps/big.bms",
                             size);
    const auto peakFor = [&](uint64_t size, bool toTaker) {
        const fs::path zip = temp.path() / ("e" + std::to_string(size) + ".zip");
        const fs::path dest = out / (zip.stem().string() + (toTaker ? "-taken" : ""));
        fs::create_directories(dest);
        // peakMemoryOf runs the lambda in a child process and returns that child's peak memory
        // together with the lambda's result.
        const auto [peak, ok] = testing::peakMemoryOf([&] {
            Cls_Zip z;
            if (z.Get_Contents(zip) != kContentsOk) return false;
            if (!toTaker)
                return z.UnPack({true}, dest) == kUnpackOk &&
                       fs::file_size(dest / "maps/big.bms") == size;
            uint64_t got = 0;
            return z.UnPackEach({true}, dest,
                                [&](const fs::path&, Cls_Zip::TakenEntry& e) {
                                    got = e.spooled.file ? e.spooled.size : e.bytes.size();
                                    // A big entry must arrive spooled with empty bytes; only one
                                    // within the per-entry limit may come in memory.
                                    return size <= Cls_Zip::kTakenInMemoryEach || e.bytes.empty();
                                }) == kUnpackOk &&
                   got == size && fs::is_empty(dest);
        });
        EXPECT_TRUE(ok) << size;
        return peak;
    };
    for (const bool toTaker : {false, true}) {
        SCOPED_TRACE(toTaker ? "to a taker" : "into a folder");
        const long small = peakFor(4096, toTaker);
        // The big run may exceed the small one by less than 16 << 10 (16384) in peakMemoryOf's
        // units, a bound that does not grow with the 24 MiB entry.
        EXPECT_LT(peakFor(kBig, toTaker) - small, 16 << 10) << "KiB more than for a small entry";
    }
}

TEST_F(ClsZipTest, Utf8AndWindowsNames) {
    const fs::path zip = temp.path() / "utf8.zip";
    // Python's zipfile sets the UTF-8 flag on entries with non-ASCII names.
    ASSERT_TRUE(run("python3 -c \"import zipfile; z = zipfile.ZipFile('" + zip.string() +
                    "', 'w'); z.writestr('caf\\u00e9/\\u00fcber.bms', b'x' * 100); z.close()\""));
    TestEntry cp1252 = storedEntry("caf\xE9.bms", b);  // no UTF-8 flag: Windows-1252
    Cls_Zip z;
    ASSERT_EQ(z.Get_Contents(zip), kContentsOk);
    EXPECT_EQ(z.FileName(1), "caf\u00e9/\u00fcber.bms");
    EXPECT_EQ(z.UnPack({true}, out), kUnpackOk);
    EXPECT_EQ(readFile(out / "caf\u00e9" / "\u00fcber.bms").size(), 100u);
    // Get_Contents on the same object replaces the earlier listing.
    ASSERT_EQ(z.Get_Contents(write("cp.zip", testing::buildZip({cp1252}))), kContentsOk);
    EXPECT_EQ(z.FileName(1), "caf\u00e9.bms");
    EXPECT_EQ(z.UnPack({true}, out), kUnpackOk);
    EXPECT_TRUE(readFile(out / "caf\u00e9.bms") == b);
}

TEST_F(ClsZipTest, ReducedEntriesExtract) {
    std::vector<TestEntry> entries;
    // Methods 2 to 5 are Reduce with factors 1 to 4, so the factor passed is method - 1.
    for (uint16_t method = 2; method <= 5; ++method) {
        entries.push_back({"r" + std::to_string(method) + ".bms", method,
                           testing::reduceEncode(b, method - 1), testing::crcOf(b),
                           static_cast<uint32_t>(b.size())});
    }
    Cls_Zip z;
    ASSERT_EQ(z.Get_Contents(write("r.zip", testing::buildZip(entries))), kContentsOk);
    EXPECT_EQ(z.Method(1), "Reduce Factor 1");
    EXPECT_EQ(z.Method(4), "Reduce Factor 4");
    EXPECT_EQ(z.UnPack({true, true, true, true}, out), kUnpackOk);
    for (uint16_t method = 2; method <= 5; ++method) {
        EXPECT_TRUE(readFile(out / ("r" + std::to_string(method) + ".bms")) == b) << method;
    }
}

// Some tools store folder entries deflated (a small compressed body of nothing): a name ending in
// a separator is a folder whatever its method, and the files inside it extract.
TEST_F(ClsZipTest, FolderEntriesAreFoldersWhateverTheirMethod) {
    const std::vector<uint8_t> emptyDeflate = {0x03, 0x00};
    const TestEntry folders[] = {
        {"META-INF/", 8, emptyDeflate, 0, 0},
        {"maps\\", 8, emptyDeflate, 0, 0},
        {"empty/", 0, {}, 0, 0},
        {"odd/", 12, {1, 2, 3}, 0, 0},  // a method this reader cannot decode
    };
    std::vector<TestEntry> entries(std::begin(folders), std::end(folders));
    entries.push_back(storedEntry("META-INF/MANIFEST.MF", b));
    entries.push_back(storedEntry("maps\\a.bms", a));
    Cls_Zip z;
    ASSERT_EQ(z.Get_Contents(write("jar.zip", testing::buildZip(entries))), kContentsOk);
    // Entries 1-4 are folders by their trailing '/' or '\\', including the one with method 12.
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(z.IsDir(i)) << z.FileName(i);
    EXPECT_FALSE(z.IsDir(5));
    // Selecting the method-12 folder too still gives kUnpackOk, because folders are made without
    // decoding anything.
    EXPECT_EQ(z.UnPack(std::vector<bool>(entries.size(), true), out), kUnpackOk);
    for (const char* folder : {"META-INF", "maps", "empty", "odd"})
        EXPECT_TRUE(fs::is_directory(out / folder)) << folder;
    EXPECT_TRUE(readFile(out / "META-INF/MANIFEST.MF") == b);
    EXPECT_TRUE(readFile(out / "maps/a.bms") == a);
    EXPECT_TRUE(z.reports().empty());
}

// A file and a folder of the same name cannot both be made: the call fails, and the message
// names the one in the way.
TEST_F(ClsZipTest, FileAndFolderOfOneNameAreReported) {
    const struct {
        const char* name;
        std::vector<TestEntry> entries;
        const char* inTheWay;
    } rows[] = {
        {"file then folder", {storedEntry("x", b), {"x/", 0, {}, 0, 0}}, "x"},
        {"file then file inside", {storedEntry("x", b), storedEntry("x/a.bms", a)}, "x"},
        {"folder then file", {{"y/", 0, {}, 0, 0}, storedEntry("y", b)}, "y"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Cls_Zip z;
        ASSERT_EQ(z.Get_Contents(write("clash.zip", testing::buildZip(row.entries))), kContentsOk);
        const fs::path dest = out / row.name;
        EXPECT_EQ(z.UnPack({true, true}, dest), kUnpackWriteFailed);
        std::string all;
        for (const auto& text : z.reports().texts()) all += text + "|";
        // The report must name the full path that is in the way under this row's destination.
        EXPECT_NE(all.find((dest / row.inTheWay).string()), std::string::npos) << all;
    }
}

// A user's folder gets each folder that changed flushed once, together at the end (not each
// file, not the whole file system); the private folder is never flushed. A flush that fails
// makes the extraction a failure even though every file stands whole under its name.
TEST_F(ClsZipTest, ExtractionFlushesWhatItWroteAndReportsAFailedFlush) {
    std::vector<TestEntry> entries;
    for (int i = 0; i < 40; ++i) entries.push_back(storedEntry("d/f" + std::to_string(i), b));
    entries.push_back({"e/", 0, {}, 0, 0});
    const fs::path zip = write("many.zip", testing::buildZip(entries));
    // Flushed, each once: the destination's parent (gained the destination), the destination
    // (gained "d" and "e") and "d" (files renamed into it). The files themselves are not.
    constexpr int kUserFolderFlushes = 3;
    const struct {
        const char* name;
        ExtractInto into;
        int failingFlush;  // 0: none
        int16_t status;
    } rows[] = {
        {"user folder", ExtractInto::UserFolder, 0, kUnpackOk},
        {"private folder", ExtractInto::PrivateFolder, 0, kUnpackOk},
        {"the first folder's flush fails", ExtractInto::UserFolder, 1, kUnpackWriteFailed},
        {"the last folder's flush fails", ExtractInto::UserFolder, 3, kUnpackWriteFailed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int flushes = 0;
        // The hook is asked before each write step, and returning false fails that step. Here
        // every "fsync" is counted, and only the failingFlush-th one fails.
        platform::setWriteFaultHook([&](const char* step) {
            return std::string(step) != "fsync" || ++flushes != row.failingFlush;
        });
        Cls_Zip z;
        ASSERT_EQ(z.Get_Contents(zip), kContentsOk);
        const fs::path dest = out / row.name;
        EXPECT_EQ(z.UnPack(std::vector<bool>(entries.size(), true), dest, row.into), row.status);
        // The hook is global, so it is cleared right after the call before the next row runs.
        platform::setWriteFaultHook(nullptr);
        // A private folder gets no flush at all, even when the extraction succeeds.
        EXPECT_EQ(flushes, row.into == ExtractInto::UserFolder ? kUserFolderFlushes : 0);
        EXPECT_EQ(z.reports().empty(), row.status == kUnpackOk);
        if (!z.reports().empty()) {
            EXPECT_EQ(z.reports().list()[0].code, kUnpackWriteFailed);
            EXPECT_NE(z.reports().list()[0].text.find("cannot flush"), std::string::npos);
        }
        // Even when a flush fails, every file stands whole under its name.
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(readFile(dest / "d" / ("f" + std::to_string(i))) == b);
        EXPECT_TRUE(fs::is_directory(dest / "e"));
    }
}

// Into a user's folder a file appears whole or not at all, and an older file of that name stays
// until the new one replaces it.
TEST_F(ClsZipTest, UserFolderNeverSeesAHalfWrittenFile) {
    testing::writeFile(out / "a.bms", b);
    Cls_Zip z;
    ASSERT_EQ(z.Get_Contents(write("one.zip", testing::buildZip({storedEntry("a.bms", a)}))),
              kContentsOk);
    // Every rename fails, so the finished temporary copy can never replace the older a.bms.
    platform::setWriteFaultHook([](const char* step) { return std::string(step) != "rename"; });
    EXPECT_EQ(z.UnPack({true}, out), kUnpackWriteFailed);
    platform::setWriteFaultHook(nullptr);
    // Only the older a.bms remains in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1)
        << "no temporary file left behind";
    // With the hook cleared, the same object extracts again, so a failed UnPack leaves its listing
    // usable.
    EXPECT_EQ(z.UnPack({true}, out), kUnpackOk);
    EXPECT_TRUE(readFile(out / "a.bms") == a);
}

TEST_F(ClsZipTest, EachObjectKeepsItsOwnArchive) {
    Cls_Zip first, second;
    ASSERT_EQ(first.Get_Contents(make("two.zip", "zip -q")), kContentsOk);
    ASSERT_EQ(second.Get_Contents(write("one.zip", testing::buildZip({storedEntry("x.bms", b)}))),
              kContentsOk);
    EXPECT_EQ(first.FileCount(), 2);
    EXPECT_EQ(second.FileCount(), 1);
    // Extracting from `first` after `second` has read another archive still yields first's a.bms.
    EXPECT_EQ(first.UnPack({true, false}, out), kUnpackOk);
    EXPECT_TRUE(readFile(out / "a.bms") == a);
}

}  // namespace
}  // namespace questral::archives
