/*
 * Tests the INI layer at two levels: IniDocument parses text into case-blind sections and keys,
 * answers lookups, applies edits and serializes back with every untouched line kept, while ReadIni
 * and WriteIni do the same against a path on disk. The file tests each run in their own temporary
 * folder from IniFileTest. They check that single-byte code-page text on disk reads back as UTF-8
 * and is written back in the same code page. They also check that a failed or refused write leaves
 * the old file byte for byte, that an unchanged value does not replace the file, and that two
 * processes writing at once lose no key.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "questral/core/Ini.h"
#include "questral/core/tests/TestWorld.h"

using namespace questral;
namespace fs = std::filesystem;

using testworld::slurp;
using testworld::spit;

// The text has CRLF endings, a comment line, a line with no "=", and a second section that differs
// from the first only in letter case, so each row tests one parsing rule.
TEST(IniDocument, ReadsLikeTheProfileCalls) {
    const std::string text =
        "; launcher settings\r\n"
        "[launcher]\r\n"
        "STYLE = C:\\Games\\look.stl \r\n"
        "PATH=\r\n"
        "quoted=\"  spaced  \"\r\n"
        "single='x'\r\n"
        "eq=a=b=c\r\n"
        "a line we do not understand\r\n"
        "[Launcher]\r\n"
        "STYLE=second section is not read\r\n"
        "[FOLDERS]\r\n"
        "QARN=/games/qarn\r\n";
    const auto doc = IniDocument::parse(text);
    struct Row {
        const char* section;
        const char* key;
        // nullopt means the key must be absent, while an engaged empty string means it is present
        // with nothing after "=", as with PATH= here.
        std::optional<std::string> want;
    } rows[] = {
        {"launcher", "style", "C:\\Games\\look.stl"},  // case-blind key, blanks trimmed
        {"LAUNCHER", "STYLE", "C:\\Games\\look.stl"},  // case-blind section, first one wins
        {"launcher", "PATH", ""},                      // empty is not missing
        {"launcher", "missing", std::nullopt},
        {"nosection", "PATH", std::nullopt},
        {"launcher", "quoted", "  spaced  "},
        {"launcher", "single", "x"},
        {"launcher", "eq", "a=b=c"},  // the first "=" ends the key
        {"folders", "qarn", "/games/qarn"},
        {"launcher", "; launcher settings", std::nullopt},
    };
    // The section and key are streamed into the message so a failure names its row.
    for (const auto& r : rows)
        EXPECT_EQ(doc.get(r.section, r.key), r.want) << r.section << "/" << r.key;
}

// An existing key is rewritten in place and keeps its spelling on disk (PATH, not path), and so
// does the section header. A new key goes after the section's last non-blank line, before the
// blank separator. A new section is appended after a blank line. CR and LF inside a value each
// become a blank, so "two\r\nlines" is stored as "two  lines" with two spaces.
TEST(IniDocument, WritesKeepEverythingElse) {
    const std::string text =
        "; keep me\r\n[launcher]\r\nPATH=/maps\r\nodd line\r\n\r\n[Chat]\r\nTIME=60\r\n";
    auto doc = IniDocument::parse(text);
    ASSERT_TRUE(doc.set("LAUNCHER", "path", "/other maps"));
    ASSERT_TRUE(doc.set("launcher", "STYLE", "two\r\nlines"));
    ASSERT_TRUE(doc.set("PROGRAM0", "NAME", "Editor"));
    EXPECT_EQ(doc.serialize(),
              "; keep me\r\n[launcher]\r\nPATH=/other maps\r\nodd line\r\nSTYLE=two  lines\r\n\r\n"
              "[Chat]\r\nTIME=60\r\n\r\n[PROGRAM0]\r\nNAME=Editor\r\n");
    // A key holding "=" is refused because the reader splits at the first "=". An empty section
    // name and one holding "]" are refused too.
    EXPECT_FALSE(doc.set("launcher", "a=b", "x"));
    EXPECT_FALSE(doc.set("", "KEY", "x"));
    EXPECT_FALSE(doc.set("bad]name", "KEY", "x"));
}

// Booleans accept true and false in any case and the numbers 0 and -1, with blanks trimmed; any
// other word gives nullopt. Integers must be the whole text, so "15 min" and "" give nullopt.
TEST(IniDocument, ConvertsBooleansAndNumbers) {
    EXPECT_EQ(parseIniBool("True"), true);
    EXPECT_EQ(parseIniBool("FALSE"), false);
    EXPECT_EQ(parseIniBool(" 0 "), false);
    EXPECT_EQ(parseIniBool("-1"), true);
    EXPECT_EQ(parseIniBool("yes"), std::nullopt);
    EXPECT_EQ(parseIniInt("58"), 58);
    EXPECT_EQ(parseIniInt("-1"), -1);
    EXPECT_EQ(parseIniInt("15 min"), std::nullopt);
    EXPECT_EQ(parseIniInt(""), std::nullopt);
}

class IniFileTest : public ::testing::Test {
protected:
    // Each test gets its own folder, held for the test's lifetime; file() names the settings file
    // in it, which need not exist yet.
    platform::RunTempFolder dir{"qarn-ini"};
    fs::path file() const { return dir.path() / "stowly.ini"; }
};

TEST_F(IniFileTest, LongValuesComeBackWhole) {
    // 300 'm's plus the folder parts make a value over 300 bytes long, which must come back whole
    // after a write and a case-blind read.
    const std::string longPath = "/home/user/" + std::string(300, 'm') + "/maps";
    ASSERT_TRUE(WriteIni(file().string(), "launcher", "PATH", longPath));
    EXPECT_EQ(ReadIni(file().string(), "LAUNCHER", "path", "default"), longPath);
    // A file that does not exist is not an error for ReadIni: the given default comes back.
    EXPECT_EQ(ReadIni((dir.path() / "none.ini").string(), "launcher", "PATH", "default"),
              "default");
}

TEST_F(IniFileTest, Cp1252FileStaysInItsCodePage) {
    spit(file(), "[launcher]\r\nUSERNAME=Jos\xE9\r\n");
    EXPECT_EQ(ReadIni(file().string(), "launcher", "USERNAME", ""), "Jos\u00E9");
    ASSERT_TRUE(WriteIni(file().string(), "launcher", "PATH", "Caf\u00E9"));
    EXPECT_EQ(slurp(file()), "[launcher]\r\nUSERNAME=Jos\xE9\r\nPATH=Caf\xE9\r\n");
    // A character the code page lacks is refused, and the file is left as it was.
    EXPECT_FALSE(WriteIni(file().string(), "launcher", "PATH", "\u65E5\u672C"));
    // The refused write must not have changed PATH, so the earlier value still reads back.
    EXPECT_EQ(ReadIni(file().string(), "launcher", "PATH", ""), "Caf\u00E9");
}

TEST_F(IniFileTest, SeesChangesMadeByOthers) {
    ASSERT_TRUE(WriteIni(file().string(), "launcher", "PATH", "one"));
    EXPECT_EQ(ReadIni(file().string(), "launcher", "PATH", ""), "one");
    // The outside write uses LF-only endings. ReadIni must see it on the very next call, so
    // nothing read earlier may be served from a cache.
    spit(file(), "[launcher]\nPATH=changed outside\n");
    EXPECT_EQ(ReadIni(file().string(), "launcher", "PATH", ""), "changed outside");
}

TEST_F(IniFileTest, FailedWriteIsReportedAndLeavesFileWhole) {
    ASSERT_TRUE(WriteIni(file().string(), "launcher", "PATH", "kept"));
    const std::string before = slurp(file());
    // The hook is given the name of each write step, and the lambda singles out the rename. It is
    // cleared before any expectation runs, so later writes in the process are not affected.
    platform::setWriteFaultHook([](const char* step) { return std::string(step) != "rename"; });
    const auto r = WriteIni(file().string(), "launcher", "PATH", "lost");
    platform::setWriteFaultHook(nullptr);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(slurp(file()), before);
    EXPECT_EQ(ReadIni(file().string(), "launcher", "PATH", ""), "kept");
    // A path under folders that do not exist cannot be written, and WriteIni reports it as false.
    EXPECT_FALSE(WriteIni((dir.path() / "no" / "such" / "folder.ini").string(), "a", "b", "c"));
}

// A settings file its owner made read-only is refused, not replaced by the rename.
TEST_F(IniFileTest, ReadOnlyFileIsRefusedAndLeftAsItWas) {
    const struct {
        mode_t mode;
        bool written;
    } rows[] = {{0444, false}, {0400, false}, {0644, true}, {0600, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        // Each row starts from a fresh file. The mode is set back to 0644 at the end of the row so
        // this spit can write over a file the previous row made read-only.
        spit(file(), "[launcher]\r\nPATH=kept\r\n");
        ::chmod(file().c_str(), row.mode);
        const auto r = WriteIni(file().string(), "launcher", "PATH", "new");
        EXPECT_EQ(r.ok(), row.written);
        struct stat st {};
        ASSERT_EQ(::stat(file().c_str(), &st), 0);
        // Masking with 07777 keeps only the permission and special bits and drops the file-type
        // bits of st_mode.
        EXPECT_EQ(st.st_mode & 07777, row.mode);
        EXPECT_EQ(ReadIni(file().string(), "launcher", "PATH", ""), row.written ? "new" : "kept");
        // error() is read only for a refused row that really failed, so a refused row that
        // succeeded fails on the ok() check above instead of reading an error from a success.
        if (!row.written && !r) {
            EXPECT_NE(r.error().text.find("read-only"), std::string::npos) << r.error().text;
        }
        ::chmod(file().c_str(), 0644);
    }
}

TEST_F(IniFileTest, OnlyARealChangeReplacesTheFile) {
    // EXPECT is used because gtest's ASSERT macros only compile in functions returning void, and
    // this lambda returns the inode.
    const auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(file().c_str(), &st), 0);
        return st.st_ino;
    };
    const struct {
        const char* value;
        bool replaced;
    } rows[] = {{"kept", false}, {"new", true}, {"new", false}};
    spit(file(), "[launcher]\r\nPATH=kept\r\n");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        const auto before = inode();
        ASSERT_TRUE(WriteIni(file().string(), "launcher", "PATH", row.value).ok());
        EXPECT_EQ(inode() != before, row.replaced);
        EXPECT_EQ(ReadIni(file().string(), "launcher", "PATH", ""), row.value);
    }
    // A new key in a file that is not there yet still makes the file.
    fs::remove(file());
    // With the file gone there is no old content to compare with, so the write must create the
    // file.
    ASSERT_TRUE(WriteIni(file().string(), "launcher", "PATH", "kept").ok());
    EXPECT_EQ(ReadIni(file().string(), "launcher", "PATH", ""), "kept");
}

TEST_F(IniFileTest, TwoProcessesWritingLoseNoKey) {
    constexpr int kKeys = 40;
    // The child and the parent each write 40 keys into their own section of the same file at the
    // same time. A write that dropped a key the other process had just added would show up as "?"
    // below.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < kKeys; ++i)
            WriteIni(file().string(), "child", "K" + std::to_string(i), "c");
        // _exit ends the child without running atexit handlers or the destructors of objects
        // copied from the parent, such as the test's temporary folder.
        _exit(0);
    }
    for (int i = 0; i < kKeys; ++i)
        WriteIni(file().string(), "parent", "K" + std::to_string(i), "p");
    int status = 0;
    // The check runs only after the child has finished all its writes.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    for (int i = 0; i < kKeys; ++i) {
        EXPECT_EQ(ReadIni(file().string(), "child", "K" + std::to_string(i), "?"), "c") << i;
        EXPECT_EQ(ReadIni(file().string(), "parent", "K" + std::to_string(i), "?"), "p") << i;
    }
}
