/*
 * Tests reading the item definition file into an ItemDefTable: begin/end blocks in file order,
 * per-keyword value conversions, texts cut to their fields, quiet and reported unknown input,
 * lookups by name and id, display names from a text table, and files scrambled with kItemDefsKey.
 * Each test writes items.def and loads it with itemdef_Load, which returns 1 even for a missing
 * file; TearDown frees the table before the base fixture's cleanup.
 */
#include <gtest/gtest.h>

#include "qarnedit/engine/TextTable.h"
#include "qarnedit/engine/tests/EngineFixture.h"
#include "qarnedit/engine/tests/PffBytes.h"
#include "qarnedit/mission/ItemDefs.h"

using namespace qarnedit;
using namespace qarnedit::testing;

namespace {

class ItemDefsTest : public EngineTest {
protected:
    void TearDown() override {
        itemdef_Free(table);
        EngineTest::TearDown();
    }
    int load(const std::string& text) {
        writeFile("items.def", text);
        return itemdef_Load(*ctx, table, "items.def", kItemDefsKey);
    }
    ItemDefTable table;
};

// Three blocks with an upper-case BEGIN, a quoted name holding a comma, and no line break after
// the last end.
const char* kThree =
    "// three definitions\r\n"
    "begin Truck\r\nid 100042\r\ntype vehicle\r\nturn_rate 90\r\nacceleration 3\r\nscale 1.5\r\n"
    "attrib: good train S&D bogus\r\nhp 40 60\r\ngraphic truck.3di\r\nend\r\n"
    "BEGIN Soldier\r\nid 5\r\ntype person\r\nattrib: HIDDEN\r\nend\r\n"
    "begin \"Big Tree, old\"\r\nid 100007\r\ntype tree\r\nscale -0.5\r\naxle_dist 2.25\r\n"
    "door_type 3\r\nend";

}  // namespace

// Stored values as the checks show: ids lose 100000 (100042 to 42, 5 to -99995); turn_rate 90
// becomes 256; acceleration is scaled by 1024 (3 to 3072); scale and axle_dist by 65536 (1.5 to
// 98304, -0.5 to -32768, 2.25 to 147456). The known attrib words give 0x1801 and bogus adds
// nothing.
TEST_F(ItemDefsTest, ReadsBlocksInFileOrderWithTheirFields) {
    ASSERT_EQ(load(kThree), 1);
    ASSERT_EQ(table.count, 3);
    const ItemDef& truck = table.defs[0];
    EXPECT_STREQ(truck.name, "Truck");
    EXPECT_EQ(truck.id, 42);
    EXPECT_EQ(truck.type, kItemVehicle);
    EXPECT_EQ(truck.turn_rate, 256);
    EXPECT_EQ(truck.acceleration, 3072);
    EXPECT_EQ(truck.scale, 98304);
    EXPECT_EQ(truck.attributes, 0x1801u);
    EXPECT_EQ(truck.hp[0], 40);
    EXPECT_EQ(truck.hp[1], 60);
    EXPECT_STREQ(truck.graphic, "truck.3di");
    EXPECT_STREQ(table.defs[1].name, "Soldier");
    EXPECT_EQ(table.defs[1].id, -99995);
    EXPECT_EQ(table.defs[1].attributes & kAttribHiddenMask, kAttribHidden);
    EXPECT_STREQ(table.defs[2].name, "Big Tree, old");
    EXPECT_EQ(table.defs[2].type, kItemNone) << "an unknown type word leaves the type";
    EXPECT_EQ(table.defs[2].scale, -32768);
    EXPECT_EQ(table.defs[2].axle_dist, 147456);
    EXPECT_TRUE(ctx->reports.list().empty())
        << "unknown attribute words and ignored keywords are quiet";
}

// The name keeps 62 characters and the graphic 15; five ambient lines fill the four slots, a
// missing value reading as 0, and hp with no values leaves 0.
TEST_F(ItemDefsTest, TextsAreCutToTheirFieldsAndAmbientFillsFourSlots) {
    std::string longName(100, 'n');
    ASSERT_EQ(load("begin " + longName +
                   "\r\ngraphic abcdefghijklmnopqrstuvwxyz\r\n"
                   "ambient a1 1\r\nambient a2\r\nambient a3 3\r\nambient a4 4\r\nambient a5 5\r\n"
                   "hp\r\nend"),
              1);
    const ItemDef& d = table.defs[0];
    EXPECT_EQ(std::string(d.name), std::string(62, 'n'));
    EXPECT_EQ(std::string(d.graphic), "abcdefghijklmno");
    EXPECT_STREQ(d.ambientName[1], "a2");
    EXPECT_EQ(d.ambientValue[1], 0);
    EXPECT_STREQ(d.ambientName[3], "a4");
    EXPECT_EQ(d.ambientValue[3], 4);
    EXPECT_EQ(d.hp[0], 0) << "a missing value reads as 0";
}

// The unknown word is reported once under the title checked here, and the rest of the block still
// loads.
TEST_F(ItemDefsTest, UnknownKeywordIsShownOnceAndLoadingGoesOn) {
    ASSERT_EQ(load("begin A\r\nwheels 4\r\nid 100001\r\nend"), 1);
    ASSERT_EQ(ctx->reports.list().size(), 1u);
    EXPECT_EQ(ctx->reports.list()[0].text, "wheels");
    EXPECT_EQ(ctx->reports.list()[0].title,
              "Unrecognized Token in ITEMS.DEF.  Notify Tools Programmer");
    EXPECT_EQ(table.defs[0].id, 1);
}

// The two begin lines give a count of 2, but the two stray end lines advance past both slots, so A
// and B would fall beyond the array and are dropped, as is the id line outside any block.
TEST_F(ItemDefsTest, SurplusEndLinesNeverWritePastTheArray) {
    ASSERT_EQ(load("end\r\nend\r\nbegin A\r\nid 100001\r\nend\r\nbegin B\r\nid 100002\r\nend\r\n"
                   "id 100009\r\n"),
              1);
    ASSERT_EQ(table.count, 2);
    EXPECT_EQ(table.defs[0].id, 0)
        << "stray ends use up the counted blocks; later lines are dropped";
    EXPECT_EQ(table.defs[1].id, 0);
}

TEST_F(ItemDefsTest, MissingFileGivesAnEmptyTable) {
    EXPECT_EQ(itemdef_Load(*ctx, table, "items.def", kItemDefsKey), 1);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(itemdef_IndexById(table, 1), -1);
}

// Name lookup ignores case; not found is -1, so index 0 is a real answer. FindById takes the
// stored id, as -99995 shows.
TEST_F(ItemDefsTest, LookupsTellNotFoundFromTheFirstDefinition) {
    ASSERT_EQ(load(kThree), 1);
    EXPECT_EQ(itemdef_IndexByName(table, "truck"), 0);
    EXPECT_EQ(itemdef_IndexByName(table, "big tree, OLD"), 2);
    EXPECT_EQ(itemdef_IndexByName(table, "nothing"), -1);
    EXPECT_EQ(itemdef_IndexById(table, 42), 0);
    EXPECT_EQ(itemdef_IndexById(table, 7), 2);
    EXPECT_EQ(itemdef_IndexById(table, 8), -1);
    EXPECT_EQ(itemdef_FindById(table, 8), nullptr);
    EXPECT_EQ(itemdef_FindById(table, -99995), &table.defs[1]);
}

// Only the "KV3 Item Names" category is used: STR_ITM0042 reaches the definition with id 42, and
// the same key in another category is ignored. The file is written in lower case and opened by the
// upper-case name.
TEST_F(ItemDefsTest, DisplayNamesComeFromTheItemNameTable) {
    ASSERT_EQ(load(kThree), 1);
    auto bytes =
        rtxt_Write({{"SunSettings", {{"STR_ITM0042", "wrong category"}}},
                    {"KV3 Item Names", {{"STR_ITM0042", "Cargo Truck"}, {"STR_ITM0007", ""}}}});
    writeFile("kv3items.bin",
              std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    auto names = texttable_Load(*ctx, "KV3ITEMS.BIN");
    ASSERT_NE(names, nullptr);
    itemdef_LoadNames(table, names.get());
    EXPECT_STREQ(table.defs[0].name, "Cargo Truck");
    EXPECT_STREQ(table.defs[1].name, "Soldier") << "no entry: the begin name stays";
    EXPECT_STREQ(table.defs[2].name, "") << "an empty text replaces the name too";
}

// The body is scrambled with the key and marked by the "SCR\x01" prefix; the hook unscrambles it
// in place, and the plain body, loaded next with the same key, reads the same.
TEST_F(ItemDefsTest, ScrambledFileReadsThroughTheTextHookAndPlainWithTheSameKey) {
    std::string body = "begin A\r\nid 100003\r\nend";
    std::string stored = body;
    testScramble(stored.data(), stored.size(), kItemDefsKey);
    ctx->scramble.text = [](std::span<std::byte> b, uint32_t key) {
        testScramble(b.data(), b.size(), key);
        return true;
    };
    ASSERT_EQ(load("SCR\x01" + stored), 1);
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(table.defs[0].id, 3);
    ASSERT_EQ(load(body), 1);
    EXPECT_EQ(table.defs[0].id, 3);
}
