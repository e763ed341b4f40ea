/*
 * Tests the binary text table and its helpers: rtxt_Write builds a table from categories of key
 * and text pairs, texttable_Load reads it from a file, texttable_Find and texttool_GetString look
 * texts up, and texttool_Format fills in arguments with a fallback text. Lookups through
 * texttool_GetString use the table set on the context with texttool_SetTable, and give
 * kBadTexttoolString when no table is set, the key is missing, or its text is empty. A table whose
 * counts or offsets point past its bytes, or whose strings lack a terminator, must not load.
 * util_FormatChecked and rtxt_ParseSource are checked on their own.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "qarnedit/engine/RtxtSource.h"
#include "qarnedit/engine/TextTable.h"

using namespace qarnedit;
using namespace qarnedit::testing;

namespace {

std::string fromHex(std::string_view hex) {
    // Reads pairs of hex digits and skips spaces; a lone digit at the end is dropped.
    std::string out;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
        i += 2;
    }
    return out;
}

// One category "Cat" with the keys A ("x") and B (empty), laid out by hand.
const std::string kSmallTable = fromHex(
    "52545854 34000000 10000000 02000000"
    "00000000 00000000 00000000 00000000"
    "02000000 00000000 00000000 00000000"
    "78000000"
    "01000000 0c000000 02000000"
    "43617400 41004200");

std::string tableBytes(const std::vector<RtxtSourceCategory>& cats) {
    // Turns rtxt_Write's bytes into a string so they compare and write like kSmallTable.
    auto bytes = rtxt_Write(cats);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

const std::vector<RtxtSourceCategory> kDialog = {
    {"Med Resources", {{"NONE", "None"}}},
    {"Dialog Message",
     {{"BAD_LINE_NUMBER", "Error in line %i"},
      {"ASCII_PARSE", "ASCII Parse"},
      {"EMPTY", ""},
      {"STRAY", "Line %s broke"}}},
    {"Players", {{"BLUEPLAYERS", "Blue Players"}}},
};

class TextTableTest : public EngineTest {
protected:
    std::unique_ptr<RtxtTable> loadBytes(const std::string& bytes) {
        // texttable_Load takes a file name, so the bytes are written to disk first.
        writeFile("t.bin", bytes);
        return texttable_Load(*ctx, "t.bin");
    }
};

}  // namespace

TEST_F(TextTableTest, WriterMatchesTheHandMadeLayoutAndReaderReadsIt) {
    // The writer must give exactly the hand-made bytes, and lookup ignores the case of both
    // category and key.
    EXPECT_EQ(tableBytes({{"Cat", {{"A", "x"}, {"B", ""}}}}), kSmallTable);
    auto t = loadBytes(kSmallTable);
    ASSERT_NE(t, nullptr);
    const RtxtEntry* a = texttable_Find(t.get(), "cat", "a");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->text, "x");
    texttool_SetTable(*ctx, t.get());
    // An empty text is treated like a missing one.
    EXPECT_STREQ(texttool_GetString(*ctx, "Cat", "B"), kBadTexttoolString) << "empty text";
}

TEST_F(TextTableTest, LookupIsCaseBlindAndOnlyInTheAskedCategory) {
    auto t = loadBytes(tableBytes(kDialog));
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(texttool_GetString(*ctx, "Dialog Message", "ASCII_PARSE"), kBadTexttoolString)
        << "no table set yet";
    texttool_SetTable(*ctx, t.get());
    struct Row {
        const char* category;
        const char* key;
        const char* text;
    } rows[] = {
        {"Dialog Message", "BAD_LINE_NUMBER", "Error in line %i"},
        {"dialog message", "bad_line_number", "Error in line %i"},
        {"Players", "BLUEPLAYERS", "Blue Players"},
        {"Players", "ASCII_PARSE", kBadTexttoolString},
        {"Nope", "NONE", kBadTexttoolString},
        {nullptr, "NONE", kBadTexttoolString},
        {"Med Resources", nullptr, kBadTexttoolString},
    };
    // A key is found only in its own category, and a null category or key gives
    // kBadTexttoolString.
    for (const Row& r : rows) {
        EXPECT_STREQ(texttool_GetString(*ctx, r.category, r.key), r.text)
            << (r.category ? r.category : "null") << "/" << (r.key ? r.key : "null");
    }
}

TEST_F(TextTableTest, KeysBeyondTheEntryCountAreNotFound) {
    std::string bytes = tableBytes({{"Cat", {{"A", "x"}, {"B", "y"}}}});
    bytes[12] = 1;  // one entry, two keys
    auto t = loadBytes(bytes);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(texttable_Find(t.get(), "Cat", "A"), nullptr);
    // The entry count limits the search even though the key names still hold B.
    EXPECT_EQ(texttable_Find(t.get(), "Cat", "B"), nullptr);
}

TEST_F(TextTableTest, DamagedTablesDoNotLoad) {
    // Overwrites a 32-bit little-endian field of kSmallTable at a byte offset.
    auto patched = [](size_t at, uint32_t v) {
        std::string b = kSmallTable;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
        return b;
    };
    struct Row {
        const char* why;
        std::string bytes;
    } rows[] = {
        {"directory past the end", patched(4, 4000)},
        {"entry count past the end", patched(12, 0x10000000)},
        {"text offset past the end", patched(32, 500)},
        {"category count past the end", patched(52, 0x20000000)},
        {"key names past the end", patched(56, 900)},
        {"more keys than bytes", patched(60, 0xFFFFFFFF)},
        {"text without terminator", kSmallTable.substr(0, 49)},
        {"key without terminator", kSmallTable.substr(0, 71)},
    };
    for (const Row& r : rows) EXPECT_EQ(loadBytes(r.bytes), nullptr) << r.why;
    // Every prefix of the table, down to zero bytes, must fail to load.
    for (size_t n = 0; n < kSmallTable.size(); ++n) {
        EXPECT_EQ(loadBytes(kSmallTable.substr(0, n)), nullptr) << "cut to " << n;
    }
    EXPECT_EQ(texttable_Load(*ctx, "missing.bin"), nullptr);
}

TEST_F(TextTableTest, FormatTextsFallBackWhenTheTableDoesNotFitTheArguments) {
    auto t = loadBytes(tableBytes(kDialog));
    texttool_SetTable(*ctx, t.get());
    // The table text is used when it fits the arguments; STRAY's %s does not fit an integer and a
    // missing key has no text, so both use the built-in text.
    EXPECT_EQ(texttool_Format(*ctx, "Dialog Message", "BAD_LINE_NUMBER", "Error in line %i", {7LL}),
              "Error in line 7");
    EXPECT_EQ(texttool_Format(*ctx, "Dialog Message", "STRAY", "Fallback %i", {7LL}), "Fallback 7");
    EXPECT_EQ(texttool_Format(*ctx, "Dialog Message", "MISSING", "Only %s", {"this"}), "Only this");
    EXPECT_EQ(texttool_Format(*ctx, "Dialog Message", "BAD_LINE_NUMBER", "Too few %i", {}),
              "Too few %i")
        << "a built-in text that does not fit is shown as it stands";
}

TEST(TextFormat, ConversionsAreCheckedAgainstTheirArguments) {
    struct Row {
        const char* format;
        std::vector<TextArg> args;
        const char* result;  // null: refused
    } rows[] = {
        {"%i/%d/%u", {1LL, -2LL, 3LL}, "1/-2/3"},
        {"%2i - %s", {5LL, std::string_view("grp")}, " 5 - grp"},
        {"%i:%02i", {9LL, 5LL}, "9:05"},
        {"%lu and %x", {7LL, 255LL}, "7 and ff"},
        {"%.3fcm", {1.5}, "1.500cm"},
        {"100%%", {}, "100%"},
        {"%s", {42LL}, nullptr},
        {"%i", {std::string_view("x")}, nullptr},
        {"%i %i", {1LL}, nullptr},
        {"%n", {1LL}, nullptr},
        {"%999999999i", {1LL}, nullptr},
        {"trailing %", {}, nullptr},
    };
    // Refused: a conversion whose type does not match its argument, too few arguments, %n, a width
    // too large, and a % at the end; %% gives one %.
    for (const Row& r : rows) {
        auto out = util_FormatChecked(r.format, r.args);
        if (r.result == nullptr) {
            EXPECT_FALSE(out.has_value()) << r.format;
        } else {
            EXPECT_EQ(out.value_or("<refused>"), r.result) << r.format;
        }
    }
}

TEST(RtxtSource, ReadsCategoriesKeysQuotesAndEscapes) {
    auto r = rtxt_ParseSource(
        "# comment\n[Trigger Logic]\nOR = \" or\"\nAND= and \n[Caf\xC3\xA9]\nK = a\\tb\\n\nE =\n");
    ASSERT_TRUE(r) << r.error().text;
    const auto& categories = *r;
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0].entries[0].second, " or");
    EXPECT_EQ(categories[0].entries[1].second, "and");
    EXPECT_EQ(categories[1].name, "Caf\xE9") << "stored as Windows-1252";
    EXPECT_EQ(categories[1].entries[0].second, "a\tb\n");
    EXPECT_EQ(categories[1].entries[1].second, "");
    for (const char* bad :
         {"K = v\n", "[A]\nK = v\nk = w\n", "[A]\nno equals\n", "[A\n", "[A]\n[a]\n",
          "[A]\nK = \\q\n", "[A]\nK = \xE2\x82\xAC\xF0\x9F\x98\x80\n"}) {
        const auto refused = rtxt_ParseSource(bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().text.rfind("line ", 0), 0u) << refused.error().text;
    }
    // The line that is refused is named, counted from 1.
    EXPECT_EQ(rtxt_ParseSource("# x\n[A]\nK = v\nk = w\n").error().text,
              "line 4: key given twice: k");
}
