#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/CaseBlindPath.h"
#include "platform/Paths.h"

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
        const WriteResult r = writeFileAtomic(f, std::string_view("replacement that fails"));
        setWriteFaultHook(nullptr);
        EXPECT_FALSE(r.ok) << failing;
        EXPECT_FALSE(r.error.empty()) << failing;
        EXPECT_EQ(slurp(f), "original") << failing;
        // No temporary file is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
            << failing;
    }
}

// Many files written together flush each folder that lists them once, not each file, and a
// failed flush is what finish() reports while the files stand whole.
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
            written = writeFileAtomic(folder / std::to_string(i),
                                      std::as_bytes(std::span(text)), batch) &&
                      written;
        }
        const WriteResult flushed = batch.finish();
        setWriteFaultHook(nullptr);
        EXPECT_TRUE(written);
        EXPECT_EQ(flushes, 2);
        EXPECT_EQ(flushed.ok, !fail) << flushed.error;
        if (fail) {
            EXPECT_NE(flushed.error.find((dir.path() / "a").string()), std::string::npos);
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
