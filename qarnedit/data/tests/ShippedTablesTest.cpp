// The text tables the build compiles from qarnedit/data: they load through the editor's own
// reader, hold every category in its place and the texts the editor's messages rely on.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Prompts.h"
#include "platform/fakes/FakePrompts.h"
#include "qarnedit/engine/EngineContext.h"

using namespace qarnedit;

namespace {

// Loads tables from the build's table folder through an engine context with its own fake prompts;
// main memory is set to 4 << 20 bytes, 4 MiB, and the test stops unless mem_Init returns 0.
class ShippedTables : public ::testing::Test {
protected:
    void SetUp() override {
        ctx = std::make_unique<EngineContext>(prompts, QARNEDIT_TEXT_TABLE_DIR);
        ctx->memory.main.configuredSize = 4 << 20;
        ASSERT_EQ(mem_Init(*ctx), 0);
        file_Init(*ctx);
    }
    platform::FakePrompts prompts;
    std::unique_ptr<EngineContext> ctx;
};

}  // namespace

TEST_F(ShippedTables, TextTableHoldsTheCategoriesInOrderAndTheQuotedTexts) {
    auto table = texttable_Load(*ctx, "TEXT.BIN");
    ASSERT_NE(table, nullptr);
    // The 32 category names in the order TEXT.BIN must hold them.
    const char* order[] = {"Med Resources",
                           "Colors",
                           "Teams",
                           "Map Symbols",
                           "Players",
                           "Weapons",
                           "Item Type",
                           "Items",
                           "Dialog Message",
                           "Triggers",
                           "Tool Modes",
                           "File I/O",
                           "Write Event",
                           "Med Selection",
                           "Center Info",
                           "Med Window Text",
                           "Trigger Logic",
                           "List",
                           "Wind",
                           "Speeds",
                           "AI Types",
                           "Advance Types",
                           "Formation Types",
                           "Camo Types",
                           "Groups",
                           "Loadouts",
                           "Export",
                           "Map Icons",
                           "Name Overrides",
                           "Menu Text",
                           "Weather",
                           "Characters"};
    ASSERT_EQ(table->categories().size(), std::size(order));
    for (size_t i = 0; i < std::size(order); ++i) {
        EXPECT_EQ(table->categories()[i].name, order[i]);
    }
    // Makes this table the one texttool_GetString reads; `table` keeps owning it for the rest of
    // the test.
    texttool_SetTable(*ctx, table.get());
    struct Row {
        const char* category;
        const char* key;
        const char* text;
    } rows[] = {
        {"Dialog Message", "BAD_LINE_NUMBER", "Error in line %i"},
        {"Dialog Message", "ASCII_PARSE", "ASCII Parse"},
        {"Dialog Message", "CANT_LOAD_ITEMS_DEF", "Warning: Unable to load file items.def"},
        {"Players", "BLUEPLAYERS", "Blue Players"},
        {"Trigger Logic", "OR", " or"},
        {"Tool Modes", "INSERT_MODE", "Insert Mode"},
        {"Center Info", "KV_CENTER_POS", "X: %f, Y: %f (m)"},
        {"Write Event", "RESET_AFTER", "  Reset after %i seconds\r\n"},
        {"Write Event", "TRIGGERS", "  Triggers:\r\n"},
        {"Characters", "NONE", " No Teammate"},
        {"Triggers", "CHANGE_TEAM_STRING", "Change group %i to team "},
        {"Dialog Message", "SAVE_PAGE_1?", "Do you wish to save Page 1?"},
        {"Wind", "DLG_MSG_13", "Wind speed values range from 0 - 128."},
    };
    // Compared exactly, so leading spaces, the %i and %f markers and trailing CRLF in the stored
    // texts are all checked.
    for (const Row& r : rows) {
        EXPECT_STREQ(texttool_GetString(*ctx, r.category, r.key), r.text) << r.key;
    }
}

TEST_F(ShippedTables, ItemNameTableHoldsTheSkyNames) {
    auto table = texttable_Load(*ctx, "kv3items.bin");
    ASSERT_NE(table, nullptr);
    // The item name table holds two categories; the first has 24 keys and its DAY1 entry must not
    // be empty.
    ASSERT_EQ(table->categories().size(), 2u);
    EXPECT_EQ(table->categories()[0].name, "SunSettings");
    EXPECT_EQ(table->categories()[0].keys.size(), 24u);
    EXPECT_EQ(table->categories()[1].name, "KV3 Item Names");
    const RtxtEntry* day1 = texttable_Find(table.get(), "SunSettings", "DAY1");
    ASSERT_NE(day1, nullptr);
    EXPECT_GT(day1->length, 0u);
}
