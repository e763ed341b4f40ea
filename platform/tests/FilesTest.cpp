#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/CaseBlindPath.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct TempDir {
    RunTempFolder folder{"qarn-test"};
    const fs::path& path() const { return folder.path(); }
};

}  // namespace

TEST(AtomicWrite, ReplacesContentAndKeepsMode) {
    TempDir dir;
    const fs::path f = dir.path() / "stowly.ini";
    ASSERT_TRUE(writeFileAtomic(f, std::string_view("old")));
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(writeFileAtomic(f, std::string_view("new content")));
    EXPECT_EQ(slurp(f), "new content");
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A user who keeps a file behind a symbolic link (a mission in the game folder, settings among
// his dotfiles) expects a save to change the file the link names, and the link to stay.
TEST(AtomicWrite, WritesThroughASymbolicLink) {
    TempDir dir;
    const fs::path real = dir.path() / "real" / "m.mis";
    fs::create_directories(real.parent_path());
    ASSERT_TRUE(writeFileAtomic(real, std::string_view("old")));
    fs::permissions(real, fs::perms(0640));
    const fs::path link = dir.path() / "m.mis";
    fs::create_symlink(fs::path("real") / "m.mis", link);
    ASSERT_TRUE(writeFileAtomic(link, std::string_view("new")));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "new");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms(0640));
    for (const auto& e : fs::directory_iterator(real.parent_path()))
        EXPECT_EQ(e.path().filename(), "m.mis") << "no temporary file left";
}

TEST(AtomicWrite, FailureAtAnyStepLeavesOldFileWhole) {
    for (const char* failing : {"open", "write", "fsync", "rename"}) {
        TempDir dir;
        const fs::path f = dir.path() / "qarn.pff";
        ASSERT_TRUE(writeFileAtomic(f, std::string_view("original")));
        setWriteFaultHook([&](const char* step) { return std::string(step) != failing; });
        const Result<void> r = writeFileAtomic(f, std::string_view("replacement that fails"));
        setWriteFaultHook(nullptr);
        ASSERT_FALSE(r) << failing;
        EXPECT_FALSE(r.error().text.empty()) << failing;
        EXPECT_EQ(slurp(f), "original") << failing;
        // No temporary file is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
            << failing;
    }
}

// A write into a name the user was asked about (or not, since no file was there) replaces only
// the file that was there then: a file another road or program put under that name while the
// new one was being written stays, and the write says the name was taken. Both ways of placing
// a file, a write in pieces and the rename of a finished file, keep the rule.
TEST(AtomicWrite, ReplacesOnlyTheFileThatWasLookedAt) {
    const struct {
        const char* name;
        bool before;  // a file stood there when it was looked at
        std::function<void(const fs::path&)> meanwhile;
        bool placed;
        std::string after;  // what the name holds at the end
    } rows[] = {
        {"free, and still free", false, [](const fs::path&) {}, true, "new"},
        {"free, then taken", false,
         [](const fs::path& f) { ASSERT_TRUE(writeFileAtomic(f, std::string_view("theirs"))); },
         false, "theirs"},
        {"asked about, unchanged", true, [](const fs::path&) {}, true, "new"},
        {"asked about, then replaced by another file", true,
         [](const fs::path& f) { ASSERT_TRUE(writeFileAtomic(f, std::string_view("theirs"))); },
         false, "theirs"},
        {"asked about, then written in place", true,
         [](const fs::path& f) { std::ofstream(f, std::ios::app) << " and more"; }, true, "new"},
        {"asked about, then gone", true, [](const fs::path& f) { fs::remove(f); }, true, "new"},
    };
    const std::pair<const char*, std::function<Result<void>(const fs::path&, const SeenTarget&,
                                                            const std::function<void()>&)>>
        ways[] = {
            {"pieces",
             [](const fs::path& f, const SeenTarget& seen, const std::function<void()>& meanwhile) {
                 return writeFileAtomicPieces(
                     f,
                     [&](const PieceWriter& put) {
                         meanwhile();
                         return put(std::as_bytes(std::span(std::string_view("new"))));
                     },
                     seen);
             }},
            {"rename",
             [](const fs::path& f, const SeenTarget& seen, const std::function<void()>& meanwhile) {
                 const fs::path made = f.parent_path() / "made";
                 EXPECT_TRUE(writeFileAtomic(made, std::string_view("new")));
                 meanwhile();
                 auto r = renameOnto(made, f, seen);
                 fs::remove(made);
                 return r;
             }},
        };
    for (const auto& [way, place] : ways) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(way) + ": " + row.name);
            TempDir dir;
            const fs::path f = dir.path() / "map.bms";
            if (row.before) {
                ASSERT_TRUE(writeFileAtomic(f, std::string_view("old")));
            }
            const SeenTarget seen = seeTarget(f);
            EXPECT_EQ(seen.exists, row.before);
            const Result<void> r = place(f, seen, [&] { row.meanwhile(f); });
            ASSERT_EQ(r.ok(), row.placed) << (r ? "" : r.error().text);
            if (!r) {
                EXPECT_EQ(r.error().code, kErrFileAlreadyExists);
                EXPECT_NE(r.error().text.find(f.string()), std::string::npos) << r.error().text;
            }
            EXPECT_EQ(slurp(f), row.after);
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                      1)
                << "no temporary file left";
        }
    }
}

// Many files written together flush each folder that lists them once, not each file, and a
// failed flush is what finish() reports while the files stand whole.
// A file the user made read-only is refused by every kind of write, whoever runs it (the mode
// bits decide, so this holds for root too): the old file stays, byte for byte and mode.
TEST(AtomicWrite, ReadOnlyTargetIsRefusedAndKept) {
    const std::pair<const char*, std::function<Result<void>(const fs::path&)>> writes[] = {
        {"single", [](const fs::path& f) { return writeFileAtomic(f, std::string_view("new")); }},
        {"batch",
         [](const fs::path& f) {
             FlushBatch batch;
             const std::string_view text("new");
             Result<void> r = writeFileAtomic(f, std::as_bytes(std::span(text)), batch);
             batch.finish();
             return r;
         }},
    };
    for (const auto& [name, write] : writes) {
        for (const fs::perms mode : {fs::perms(0444), fs::perms(0400), fs::perms(0)}) {
            const std::string label =
                std::string(name) + " mode " + std::to_string(static_cast<int>(mode));
            TempDir dir;
            const fs::path f = dir.path() / "list.lst";
            ASSERT_TRUE(writeFileAtomic(f, std::string_view("old")));
            fs::permissions(f, mode);
            const Result<void> r = write(f);
            ASSERT_FALSE(r) << label;
            EXPECT_NE(r.error().text.find(f.string()), std::string::npos)
                << label << ": " << r.error().text;
            EXPECT_NE(r.error().text.find("read-only"), std::string::npos)
                << label << ": " << r.error().text;
            EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, mode) << label;
            fs::permissions(f, fs::perms(0644));
            EXPECT_EQ(slurp(f), "old") << label;
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                      1)
                << label << ": nothing else in the folder";
        }
    }
}

// A save killed at any step leaves its temporary file; the next write into the folder removes it,
// and keeps the files of a save still running and every file that is not ours.
TEST(AtomicWrite, TemporaryFilesOfKilledSavesAreSweptByTheNextWrite) {
    auto names = [](const fs::path& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename());
        return out;
    };
    for (const char* killedAt : {"write", "fsync", "rename"}) {
        TempDir dir;
        const fs::path f = dir.path() / "names.sav";
        ASSERT_TRUE(writeFileAtomic(f, std::string_view("old")));
        const pid_t killed = fork();
        if (killed == 0) {
            setWriteFaultHook([&](const char* step) {
                if (std::string(step) == killedAt) ::raise(SIGKILL);
                return true;
            });
            writeFileAtomic(f, std::string_view("new"));
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(killed, &status, 0), killed);
        ASSERT_TRUE(WIFSIGNALED(status)) << killedAt;
        ASSERT_EQ(names(dir.path()).size(), 2u) << killedAt << ": the killed save left its file";

        // A save that is still running (a child stopped after making its file), and files that
        // are not ours: another program's, one of another computer, one not named as ours.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t running = fork();
        if (running == 0) {
            const OwnTempFile t = createOwnTempFile(dir.path());
            const char made = t.fd >= 0 ? 'y' : 'n';
            (void)!::write(ready[1], &made, 1);
            pause();
            _exit(0);
        }
        char made = 0;
        ASSERT_EQ(::read(ready[0], &made, 1), 1);
        ASSERT_EQ(made, 'y');
        const std::set<std::string> others = {
            ".names.sav.Ab12Cd",
            std::string(kTempFilePrefix) + std::to_string(killed) + ".0000000g.Ab12Cd",
            std::string(kTempFilePrefix) + "x.y"};
        for (const auto& n : others) std::ofstream(dir.path() / n) << "not ours";
        const std::set<std::string> before = names(dir.path());

        ASSERT_TRUE(writeFileAtomic(dir.path() / "other.txt", std::string_view("x")));
        std::set<std::string> expected = others;
        expected.insert("names.sav");
        expected.insert("other.txt");
        for (const auto& n : before)
            if (n.find(std::to_string(running)) != std::string::npos) expected.insert(n);
        EXPECT_EQ(names(dir.path()), expected) << killedAt;
        EXPECT_EQ(expected.size(), others.size() + 3) << killedAt << ": the running save's file";
        EXPECT_EQ(slurp(f), "old") << killedAt;

        ::kill(running, SIGKILL);
        waitpid(running, &status, 0);
        close(ready[0]);
        close(ready[1]);
        EXPECT_EQ(removeStaleTempFiles(dir.path()), 1u) << killedAt << ": swept once it ended";
    }
}

TEST(FlushBatch, FlushesEachFolderOnceAndReportsAFailedFlush) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        TempDir dir;
        fs::create_directories(dir.path() / "a");
        int flushes = 0;
        setWriteFaultHook([&](const char* step) {
            return !(std::string(step) == "fsync" && ++flushes == 2 && fail);
        });
        FlushBatch batch;
        bool written = true;
        for (int i = 0; i < 100; ++i) {
            const std::string text = "file " + std::to_string(i);
            const fs::path folder = i % 2 ? dir.path() / "a" : dir.path();
            written = writeFileAtomic(folder / std::to_string(i), std::as_bytes(std::span(text)),
                                      batch) &&
                      written;
        }
        const Result<void> flushed = batch.finish();
        setWriteFaultHook(nullptr);
        EXPECT_TRUE(written);
        EXPECT_EQ(flushes, 2);
        ASSERT_EQ(flushed.ok(), !fail) << (flushed ? "" : flushed.error().text);
        if (fail) {
            EXPECT_NE(flushed.error().text.find((dir.path() / "a").string()), std::string::npos);
        }
        for (int i = 0; i < 100; ++i) {
            const fs::path folder = i % 2 ? dir.path() / "a" : dir.path();
            EXPECT_EQ(slurp(folder / std::to_string(i)), "file " + std::to_string(i));
        }
    }
}

TEST(CaseBlindPath, MatchesEachPartIgnoringCase) {
    TempDir dir;
    fs::create_directories(dir.path() / "Maps" / "Sub");
    std::ofstream(dir.path() / "Maps" / "Sub" / "TEXT.BIN") << "x";
    std::ofstream(dir.path() / "qarn.pff") << "x";

    struct Row {
        const char* in;
        std::optional<fs::path> out;
    } rows[] = {
        {"maps\\sub\\text.bin", dir.path() / "Maps" / "Sub" / "TEXT.BIN"},
        {"MAPS/SUB/Text.Bin", dir.path() / "Maps" / "Sub" / "TEXT.BIN"},
        {"QARN.PFF", dir.path() / "qarn.pff"},
        {"maps\\missing.bin", std::nullopt},
        {"maps\\..\\qarn.pff", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\qarn.pff", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(resolveCaseBlind(dir.path(), r.in), r.out) << r.in;

    EXPECT_EQ(resolveCaseBlindForWrite(dir.path(), "maps\\NEW.BMS"),
              dir.path() / "Maps" / "NEW.BMS");
    EXPECT_EQ(resolveCaseBlindForWrite(dir.path(), "nofolder\\NEW.BMS"), std::nullopt);
}

// Names from the game's files are Windows-1252: only A to Z change case, whatever the locale
// would do with the bytes above them ("é" is E9, "É" C9).
TEST(CaseBlindPath, ChangesTheCaseOfAsciiLettersOnly) {
    const std::string mixed = "D08m04.Bms \xE9\xC9@[`{";
    EXPECT_EQ(asciiUpper(mixed), "D08M04.BMS \xE9\xC9@[`{");
    EXPECT_EQ(asciiLower(mixed), "d08m04.bms \xE9\xC9@[`{");
    EXPECT_TRUE(equalsNoCase("Qarn.PFF", "qarn.pff"));
    EXPECT_FALSE(equalsNoCase("\xE9", "\xC9"));
    // The order lists sort by: letters meet in one case, other bytes unsigned, a prefix first.
    EXPECT_EQ(compareNoCase("Qarn.PFF", "qarn.pff"), 0);
    EXPECT_EQ(compareNoCase("a", "B"), -1);
    EXPECT_EQ(compareNoCase("_", "a"), -1);  // '_' lies between the upper and lower letters
    EXPECT_EQ(compareNoCase("\xC9", "e"), 1);
    EXPECT_EQ(compareNoCase("ab", "A"), 1);
}
