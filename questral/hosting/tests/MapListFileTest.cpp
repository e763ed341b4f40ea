#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "platform/Paths.h"
#include "questral/core/tests/TestWorld.h"
#include "questral/hosting/MapListFile.h"

namespace fs = std::filesystem;
using namespace questral::hosting;

namespace {

using testworld::slurp;
using testworld::spit;

using Entries = std::vector<std::string>;

}  // namespace

TEST(MapListFile, SavesInKeyOrderAndKeepsStaleKeys) {
    platform::RunTempFolder tmp("lst");
    const fs::path f = tmp.path() / "rotation.lst";
    ASSERT_TRUE(saveMapList(f, {"/maps/a.bms", "http://example.test/b.bms", "/maps/c.bms"}));
    EXPECT_EQ(slurp(f),
              "[LIST]\r\nMAP0=/maps/a.bms\r\nMAP1=http://example.test/b.bms\r\nMAP2=/maps/c.bms\r\n"
              "TOTAL=3\r\n[INFO]\r\nVERSION=128\r\n");
    ASSERT_TRUE(saveMapList(f, {"/maps/z.bms"}));
    EXPECT_EQ(slurp(f),
              "[LIST]\r\nMAP0=/maps/z.bms\r\nMAP1=http://example.test/b.bms\r\nMAP2=/maps/c.bms\r\n"
              "TOTAL=1\r\n[INFO]\r\nVERSION=128\r\n");
    auto back = loadMapList(f);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entries, Entries{"/maps/z.bms"});
}

TEST(MapListFile, SaveIntoAForeignFileChangesOnlyItsKeys) {
    platform::RunTempFolder tmp("lst");
    const fs::path f = tmp.path() / "old.lst";
    spit(f, "; hand made\n[info]\nauthor=me\nversion=1\n[list]\ntotal = 9\nmap0 = old\nnote=x\n");
    ASSERT_TRUE(saveMapList(f, {"a", "b"}));
    EXPECT_EQ(slurp(f),
              "; hand made\n[info]\nauthor=me\nversion=128\n[list]\ntotal=2\nmap0=a\nnote=x\n"
              "MAP1=b\n");
}

TEST(MapListFile, LoadsTotalBoundedByWhatIsPresent) {
    struct Row {
        const char* name;
        std::string text;
        Entries want;
        bool cut;
        bool limit = false;
    };
    const std::string two = "[LIST]\nMAP0=a\nMAP1=b\n";
    std::string many = "[LIST]\nTOTAL=100001\n";
    Entries first(kMaxListEntries);
    for (size_t i = 0; i <= kMaxListEntries; ++i) {
        many += "MAP" + std::to_string(i) + "=m" + std::to_string(i) + "\n";
        if (i < kMaxListEntries) first[i] = "m" + std::to_string(i);
    }
    const Row rows[] = {
        {"exact", two + "TOTAL=2\n", {"a", "b"}, false},
        {"fewer", two + "TOTAL=1\n", {"a"}, false},
        {"no total", two, {}, false},
        {"huge total", two + "TOTAL=2000000000\n", {"a", "b"}, true},
        {"total past the last key", "[LIST]\nMAP0=a\nTOTAL=2\n", {"a"}, true},
        {"gap below the last key",
         "[LIST]\nMAP0=a\nMAP2=c\nTOTAL=3\n",
         {"a", kMissingEntry, "c"},
         false},
        {"half rounds to even", two + "MAP2=c\nTOTAL=2.5\n", {"a", "b", "c"}, false},
        {"fraction below one", two + "TOTAL=0.5\n", {"a"}, false},
        {"negative", two + "TOTAL=-4\n", {}, false},
        {"any case, blanks, quotes", "[list]\r\n map0 = \"x y\" \r\nToTaL = 1\r\n", {"x y"}, false},
        {"keys of another section", "[OTHER]\nMAP0=o\n[LIST]\nTOTAL=1\nMAP0=a\n", {"a"}, false},
        {"first of two equal keys", "[LIST]\nMAP0=a\nMAP0=b\nTOTAL=1\n", {"a"}, false},
        {"windows-1252 bytes",
         "[LIST]\nMAP0=C:\\Karten\\St\xE4"
         "dte.bms\nTOTAL=1\n",
         {"C:\\Karten\\St\xC3\xA4"
          "dte.bms"},
         false},
        {"more than a play list takes", many, first, false, true},
    };
    for (const auto& r : rows) {
        auto got = parseMapList(r.text);
        ASSERT_TRUE(got) << r.name << ": " << got.error().text;
        EXPECT_TRUE(got->entries == r.want) << r.name;
        EXPECT_EQ(got->totalCut, r.cut) << r.name;
        EXPECT_EQ(got->limitCut, r.limit) << r.name;
    }
}

// A line ends at CR LF, LF or a lone CR, and a save keeps the file's line ends: what was read
// comes back the same.
TEST(MapListFile, ReadsEveryLineEndAndKeepsItOnSave) {
    struct Row {
        const char* name;
        std::string text;
        Entries want;
        const char* lineEnd;
    };
    const Row rows[] = {
        {"CR LF", "[LIST]\r\nMAP0=a.bms\r\nMAP1=b.bms\r\nTOTAL=2\r\n", {"a.bms", "b.bms"}, "\r\n"},
        {"LF", "[LIST]\nMAP0=a.bms\nMAP1=b.bms\nTOTAL=2\n", {"a.bms", "b.bms"}, "\n"},
        {"CR", "[LIST]\rMAP0=a.bms\rMAP1=b.bms\rTOTAL=2\r", {"a.bms", "b.bms"}, "\r"},
        {"mixed", "[LIST]\rMAP0=a.bms\nMAP1=b.bms\r\nTOTAL=2", {"a.bms", "b.bms"}, "\r"},
        {"CR inside an entry",
         "[LIST]\r\nMAP0=fort.bms\rdesert.bms\r\nTOTAL=1\r\n",
         {"fort.bms"},
         "\r\n"},
    };
    for (const auto& r : rows) {
        const auto got = parseMapList(r.text);
        ASSERT_TRUE(got) << r.name << ": " << got.error().text;
        EXPECT_EQ(got->entries, r.want) << r.name;
        std::string saved;
        ASSERT_TRUE(renderMapList(r.text, got->entries, saved)) << r.name;
        EXPECT_EQ(parseMapList(saved)->entries, r.want) << r.name;
        for (const char* end : {"\r\n", "\r", "\n"}) {
            std::string rest = saved;
            for (size_t at; (at = rest.find(r.lineEnd)) != std::string::npos;)
                rest.erase(at, std::string_view(r.lineEnd).size());
            EXPECT_EQ(rest.find(end), std::string::npos) << r.name << ": another line end";
        }
    }
}

TEST(MapListFile, RefusesATotalThatIsNoNumber) {
    for (const char* total : {"abc", "", "1e999", "3 maps"}) {
        auto got = parseMapList(std::string("[LIST]\nMAP0=a\nTOTAL=") + total + "\n");
        ASSERT_FALSE(got) << total;
        EXPECT_FALSE(got.error().text.empty()) << total;
    }
    platform::RunTempFolder tmp("lst");
    auto missing = loadMapList(tmp.path() / "none.lst");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->entries.empty());
}

// The game's tools read a list in Windows-1252: a list is written in it unless the file is UTF-8
// already, and a name the file's character set cannot hold (or that would read back as another
// name) is refused with a message naming it, the file left as it was.
TEST(MapListFile, WritesTheCharacterSetOfTheFileOrRefuses) {
    const std::string snowman = "/maps/\xE2\x98\x83.bms", e = "/maps/\xC3\xA9t\xC3\xA9.bms";
    struct Row {
        const char* name;
        std::optional<std::string> old;  // nullopt: no file yet
        std::string entry;
        std::optional<std::string> stored;  // the entry's bytes in the file; nullopt: refused
    };
    const std::string ascii = "[LIST]\r\nMAP0=old.bms\r\nTOTAL=1\r\n";
    const Row rows[] = {
        {"new list", std::nullopt, e, "MAP0=/maps/\xE9t\xE9.bms"},
        {"new list, outside the code page", std::nullopt, snowman, std::nullopt},
        {"ASCII list", ascii, e, "MAP0=/maps/\xE9t\xE9.bms"},
        {"ASCII list, outside the code page", ascii, snowman, std::nullopt},
        {"Windows-1252 list, outside the code page", "[LIST]\nMAP0=\xE9.bms\nTOTAL=1\n", snowman,
         std::nullopt},
        {"UTF-8 list", "[LIST]\nMAP0=\xC3\xA9.bms\nTOTAL=1\n", snowman, "MAP0=" + snowman},
        {"UTF-8 list with a mark", "\xEF\xBB\xBF[LIST]\nTOTAL=0\n", snowman, "MAP0=" + snowman},
        // Fits the code page, but its bytes would read as UTF-8: "\xC3\xA9" is "é" there.
        {"reads back as another name", std::nullopt, "/maps/\xC3\x83\xC2\xA9.bms", std::nullopt},
    };
    for (const auto& r : rows) {
        platform::RunTempFolder tmp("lst");
        const fs::path f = tmp.path() / "rotation.lst";
        if (r.old) spit(f, *r.old);
        const auto saved = saveMapList(f, {r.entry});
        if (!r.stored) {
            ASSERT_FALSE(saved) << r.name;
            EXPECT_NE(saved.error().text.find(f.string()), std::string::npos)
                << r.name << saved.error().text;
            EXPECT_NE(saved.error().text.find("Windows-1252"), std::string::npos) << r.name;
            EXPECT_EQ(fs::exists(f), r.old.has_value()) << r.name;
            if (r.old) {
                EXPECT_EQ(slurp(f), *r.old) << r.name;
            }
            continue;
        }
        ASSERT_TRUE(saved.ok()) << r.name << ": " << saved.error().text;
        EXPECT_NE(slurp(f).find(*r.stored), std::string::npos) << r.name;
        EXPECT_EQ(loadMapList(f)->entries, Entries{r.entry}) << r.name;
    }
    // The refusal names the map.
    platform::RunTempFolder tmp("lst");
    const auto refused = saveMapList(tmp.path() / "x.lst", {"a.bms", snowman});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find(snowman), std::string::npos) << refused.error().text;
}

TEST(MapListFile, EntriesWithQuotesOrBlanksComeBackAsTheyWere) {
    platform::RunTempFolder tmp("lst");
    const fs::path f = tmp.path() / "odd.lst";
    const Entries odd{"\"quoted\"", " padded ", "'single'", "plain \"inner\" quotes"};
    ASSERT_TRUE(saveMapList(f, odd));
    EXPECT_EQ(loadMapList(f)->entries, odd);
}

TEST(MapListFile, TwoWritersAtOnceLeaveOneWholeList) {
    platform::RunTempFolder tmp("lst");
    const fs::path f = tmp.path() / "shared.lst";
    const Entries a(300, "/maps/from-a.bms"), b(200, "/maps/from-b.bms");
    const pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < 40; ++i) (void)saveMapList(f, b);
        _exit(0);
    }
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(saveMapList(f, a));
        const auto now = loadMapList(f);
        ASSERT_TRUE(now);
        EXPECT_TRUE(now->entries == a || now->entries == b) << now->entries.size();
    }
    int status = 0;
    waitpid(child, &status, 0);
    const auto last = loadMapList(f);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->entries == a || last->entries == b);
}
