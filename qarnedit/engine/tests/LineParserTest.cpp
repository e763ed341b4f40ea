/*
 * Tests the ASCII line parser: splitting one line into tokens, walking a file line by line through
 * a callback, stopping on a refused line, reading scrambled files and files inside PFF archives,
 * and refusing files too big for the pool. The fixture's recorder adds one string to `calls` for
 * each callback, including the final call with null tokens, so each test compares the whole run of
 * callbacks against an expected list. Tests that parse more than once on one fixture clear `calls`
 * between runs.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "PffBytes.h"
#include "qarnedit/engine/FileLayer.h"
#include "qarnedit/engine/LineParser.h"

using namespace qarnedit;
using namespace qarnedit::testing;

namespace {

class LineParserTest : public EngineTest {
protected:
    // Records every call as "line:tok|tok|..." and the final call as "end:N".
    AsciiCallback recorder(int stopAt = 0) {
        // The parser marks the end with null tokens; the recorder answers 5 there, and that 5
        // comes back as the parse result, so a result of 5 shows the final call was reached.
        return [this, stopAt](const AsciiTokens* t, int line) {
            if (t == nullptr) {
                calls.push_back("end:" + std::to_string(line));
                return 5;
            }
            std::string s = std::to_string(line) + ":";
            for (int i = 0; i < t->count; ++i) s += (i ? "|" : "") + std::string(t->token[i]);
            calls.push_back(s);
            // Returning 1 refuses the line numbered stopAt; the default stopAt of 0 never matches,
            // since lines count from 1.
            return line == stopAt ? 1 : 0;
        };
    }
    // Runs the tokenizer on one line and copies out only the first count tokens.
    std::vector<std::string> tokens(std::string_view line) {
        AsciiTokens t;
        ascii_Tokenize(*ctx, t, line);
        return std::vector<std::string>(t.token, t.token + t.count);
    }
    std::vector<std::string> calls;
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(LineParserTest, TokensSplitOnBlanksCommasTabsOutsideQuotes) {
    struct Row {
        std::string line;
        V expected;
    } rows[] = {
        {"begin \"Big Tree, old\"", {"begin", "Big Tree, old", ""}},
        {"  id 12", {"id", "12"}},
        {"a,,b", {"a", "b"}},
        {"a\t b ", {"a", "b", ""}},
        {"   ", {}},
        {"", {}},
        {"x\"y\"z", {"x", "y", "z"}},
        {std::string("cut\0here", 8), {"cut"}},
    };
    // A blank or closing quote at the very end leaves one empty token, runs of separators between
    // words leave none, quotes split a word, and an embedded NUL ends the line.
    for (const Row& r : rows) EXPECT_EQ(tokens(r.line), r.expected) << r.line;
    // Forty words give only 30 tokens, w0 to w29, so words past the thirtieth are dropped.
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "w" + std::to_string(i) + " ";
    V t = tokens(forty);
    ASSERT_EQ(t.size(), 30u);
    EXPECT_EQ(t.back(), "w29");
    // A single 5000-character word must come through whole, so a token has no fixed length cap.
    std::string longLine = "name " + std::string(5000, 'x') + " tail";
    EXPECT_EQ(tokens(longLine), (V{"name", std::string(5000, 'x'), "tail"})) << "never cut short";
}

// The same lines saved by Windows, by a Linux editor, with old Mac line ends or a mix of them.
TEST_F(LineParserTest, FileLinesAreNumberedCommentsSkippedAndLastLineKept) {
    const struct {
        const char* what;
        const char* text;
    } rows[] = {
        {"CR LF", "begin one\r\n// note\r\n\r\n   \r\nid 5\r\nlast"},
        {"LF", "begin one\n// note\n\n   \nid 5\nlast"},
        {"CR", "begin one\r// note\r\r   \rid 5\rlast"},
        {"mixed", "begin one\n// note\r\n\r   \r\nid 5\nlast"},
        {"final line end", "begin one\n// note\n\n   \nid 5\nlast\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        calls.clear();
        // Written in lower case but opened as A.DEF, so the name lookup on disk ignores case.
        writeFile("a.def", row.text);
        EXPECT_EQ(ascii_ParseFile(*ctx, "A.DEF", recorder(), 0), 5);
        EXPECT_EQ(calls, (V{"1:begin|one", "5:id|5", "6:last", "end:7"}));
        calls.clear();
        writeFile("m.mis", row.text);
        EXPECT_EQ(ascii_ParseStdioFile(*ctx, "M.MIS", recorder()), 5);
        EXPECT_EQ(calls, (V{"1:begin|one", "5:id|5", "6:last", "end:7"}));
    }
    calls.clear();
    // An absent file still gets the final call, numbered 1, and files no report.
    EXPECT_EQ(ascii_ParseFile(*ctx, "missing.def", recorder(), 0), 5);
    EXPECT_EQ(calls, (V{"end:1"}));
    EXPECT_TRUE(ctx->reports.texts().empty());
}

TEST_F(LineParserTest, RefusedLineStopsWithTheLineNumberShown) {
    std::string file;
    for (int i = 1; i <= 9; ++i) file += "line " + std::to_string(i) + "\r\n";
    writeFile("a.def", file);
    EXPECT_EQ(ascii_ParseFile(*ctx, "a.def", recorder(7), 0), 1);
    // A refusal makes the parse return 1 at once, with one critical report naming the refused
    // line.
    EXPECT_EQ(calls.size(), 7u) << "no line after the refused one, no final call";
    ASSERT_EQ(ctx->reports.list().size(), 1u);
    EXPECT_EQ(ctx->reports.list()[0].text, "Error in line 7");
    EXPECT_EQ(ctx->reports.list()[0].title, "ASCII Parse");
    EXPECT_EQ(ctx->reports.list()[0].severity, platform::Severity::Critical);
}

TEST_F(LineParserTest, ScrambledFilesNeedAKeyAndTheHook) {
    std::string body = "id 7\r\nend";
    std::string stored = body;
    // The body is stored scrambled with key 0x1234 behind a four-byte mark.
    testScramble(stored.data(), stored.size(), 0x1234);
    writeFile("s.def", "SCR\x01" + stored);

    // With key 0 the mark is not acted on and the raw bytes are tokenized, so the first token
    // starts with the mark.
    EXPECT_EQ(ascii_ParseFile(*ctx, "s.def", recorder(), 0), 5) << "key 0 reads it as it stands";
    EXPECT_EQ(calls.front().substr(0, 6), "1:SCR\x01");

    calls.clear();
    // With a key but no scramble hook set, the parse returns 1, makes no callback and reports a
    // text mentioning scrambled.
    EXPECT_EQ(ascii_ParseFile(*ctx, "s.def", recorder(), 0x1234), 1);
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(ctx->reports.texts().size(), 1u);
    EXPECT_NE(ctx->reports.texts()[0].find("scrambled"), std::string::npos);

    // Applying testScramble again with the same key restores the body, so with this hook the file
    // parses as two lines.
    ctx->scramble.text = [](std::span<std::byte> b, uint32_t key) {
        testScramble(b.data(), b.size(), key);
        return true;
    };
    EXPECT_EQ(ascii_ParseFile(*ctx, "s.def", recorder(), 0x1234), 5);
    EXPECT_EQ(calls, (V{"1:id|7", "2:end", "end:3"}));
}

TEST_F(LineParserTest, ParsesFilesInsideArchives) {
    writeFile("q.pff", pffBytes({{"items.def", "begin x\r\nend"}}));
    pff_OpenGameArchives(*ctx, "q.pff", "none.pff");
    file_SetDiskFirst(*ctx, 1);
    // ITEMS.DEF was never written to disk, so its lines can only come from q.pff.
    EXPECT_EQ(ascii_ParseFile(*ctx, "ITEMS.DEF", recorder(), 0), 5);
    EXPECT_EQ(calls, (V{"1:begin|x", "2:end", "end:3"}));
}

TEST_F(LineParserTest, StdioFormReadsLinesOfAnyLengthFromDiskOnly) {
    std::string longWord(2000, 'q');
    // The second line starts with a single slash and gets no callback; the 2000-character word
    // shows the stdio form has no line-length cap.
    writeFile("m.mis", "a 1\r\n/ c\nb " + longWord + "\n");
    EXPECT_EQ(ascii_ParseStdioFile(*ctx, "M.MIS", recorder()), 5);
    EXPECT_EQ(calls, (V{"1:a|1", "3:b|" + longWord, "end:4"}));
    // For a missing file the stdio form returns 1.
    EXPECT_EQ(ascii_ParseStdioFile(*ctx, "none.mis", recorder()), 1);
}

TEST_F(LineParserTest, FileLargerThanThePoolGivesTwoAndLoadsNothing) {
    // 2 << 20 bytes is more than the pool holds, so parsing returns 2 before any callback and
    // file_LoadFileEx refuses the file as well.
    writeFile("big.def", std::string(2 << 20, 'x'));
    EXPECT_EQ(ascii_ParseFile(*ctx, "big.def", recorder(), 0), 2);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(file_LoadFileEx(*ctx, "big.def"));
}
