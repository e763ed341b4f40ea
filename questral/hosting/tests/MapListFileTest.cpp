#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.entries, Entries{"/maps/z.bms"});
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
    };
    const std::string two = "[LIST]\nMAP0=a\nMAP1=b\n";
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
    };
    for (const auto& r : rows) {
        auto got = parseMapList(r.text);
        ASSERT_TRUE(got.ok) << r.name << ": " << got.error;
        EXPECT_EQ(got.entries, r.want) << r.name;
        EXPECT_EQ(got.totalCut, r.cut) << r.name;
    }
}

TEST(MapListFile, RefusesATotalThatIsNoNumber) {
    for (const char* total : {"abc", "", "1e999", "3 maps"}) {
        auto got = parseMapList(std::string("[LIST]\nMAP0=a\nTOTAL=") + total + "\n");
        EXPECT_FALSE(got.ok) << total;
        EXPECT_FALSE(got.error.empty()) << total;
    }
    platform::RunTempFolder tmp("lst");
    auto missing = loadMapList(tmp.path() / "none.lst");
    EXPECT_TRUE(missing.ok);
    EXPECT_TRUE(missing.entries.empty());
}

TEST(MapListFile, KeepsTheCharacterSetOfTheFile) {
    platform::RunTempFolder tmp("lst");
    const fs::path ansi = tmp.path() / "ansi.lst", wide = tmp.path() / "wide.lst";
    // A new list goes out in Windows-1252 while every entry fits, else in UTF-8.
    ASSERT_TRUE(saveMapList(ansi, {"/maps/\xC3\xA9t\xC3\xA9.bms"}));
    EXPECT_NE(slurp(ansi).find("MAP0=/maps/\xE9t\xE9.bms"), std::string::npos);
    EXPECT_EQ(loadMapList(ansi).entries, Entries{"/maps/\xC3\xA9t\xC3\xA9.bms"});
    // A Windows-1252 file cannot take a character outside the code page: refused, file whole.
    const std::string before = slurp(ansi);
    EXPECT_FALSE(saveMapList(ansi, {"/maps/\xE2\x98\x83.bms"}));
    EXPECT_EQ(slurp(ansi), before);
    ASSERT_TRUE(saveMapList(wide, {"/maps/\xE2\x98\x83.bms"}));
    EXPECT_EQ(loadMapList(wide).entries, Entries{"/maps/\xE2\x98\x83.bms"});
}

TEST(MapListFile, EntriesWithQuotesOrBlanksComeBackAsTheyWere) {
    platform::RunTempFolder tmp("lst");
    const fs::path f = tmp.path() / "odd.lst";
    const Entries odd{"\"quoted\"", " padded ", "'single'", "plain \"inner\" quotes"};
    ASSERT_TRUE(saveMapList(f, odd));
    EXPECT_EQ(loadMapList(f).entries, odd);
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
        ASSERT_TRUE(now.ok);
        EXPECT_TRUE(now.entries == a || now.entries == b) << now.entries.size();
    }
    int status = 0;
    waitpid(child, &status, 0);
    const auto last = loadMapList(f);
    EXPECT_TRUE(last.entries == a || last.entries == b);
}
