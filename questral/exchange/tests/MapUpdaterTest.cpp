// The map updater's runs over temporary folders with set modification times and scripted
// answers, and its file steps on real files of this machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <thread>

#include "platform/Paths.h"
#include "questral/core/tests/TestWorld.h"
#include "questral/exchange/MapUpdater.h"

using namespace questral::exchange;
using testworld::modifiedOf;
using testworld::setModified;
using testworld::slurp;
using testworld::spit;

namespace {

// The next map of a run, its road walked here: true while maps are left.
platform::Result<bool> next(MapUpdateRun& run) {
    // A fresh turn each step: walk() runs the step here, and the turn's more says whether maps are
    // left.
    auto turn = std::make_shared<MapUpdateTurn>();
    run.Next(turn).walk();
    return turn->more;
}

namespace fs = std::filesystem;

// A temporary root with a local "pc" folder and a "remote" folder. It also keeps the view's
// record: every printed text in log, every question asked, and a queue of scripted yes/no answers.
struct Folders {
    platform::RunTempFolder root{"qarn-updater"};
    fs::path pc = root.path() / "pc", rem = root.path() / "remote";
    std::string log;
    std::deque<bool> answers;
    std::vector<std::string> questions;

    Folders() {
        fs::create_directories(pc);
        fs::create_directories(rem);
    }
    // Writes a map and sets its modification time, so the date tests see chosen times.
    void map(const fs::path& folder, const std::string& name, const std::string& bytes,
             std::time_t t) {
        spit(folder / name, bytes);
        ASSERT_TRUE(setModified(folder / name, t)) << name;
    }
    // The remote maps are listed once, here, so later changes to the folder leave the run's list
    // as it was. The remote path can be passed in another spelling, such as with a trailing slash.
    MapUpdateRun run(UpdateTests tests, bool ask, std::string remote = {}) {
        UpdateView view{[this](const std::string& t) { log += t; },
                        [this](const std::string& q) {
                            questions.push_back(q);
                            // An empty queue answers no.
                            const bool a = !answers.empty() && answers.front();
                            if (!answers.empty()) answers.pop_front();
                            return a;
                        },
                        [](std::time_t t) { return "T" + std::to_string(t); }};
        return MapUpdateRun(pc.string(), remote.empty() ? rem.string() : remote, ListMaps(rem),
                            tests, ask, view);
    }
    // Starts the run, then steps until no maps are left. A failing step stops the test with its
    // error text.
    void runAll(MapUpdateRun& r) {
        r.Start();
        for (;;) {
            const auto more = next(r);
            ASSERT_TRUE(more) << more.error().text;
            if (!*more) return;
        }
    }
};

}  // namespace

TEST(MapUpdater, CopiesNewMapsAndReplacesOlderOnes) {
    Folders f;
    f.map(f.rem, "new.bms", "NEW", 5000);
    f.map(f.rem, "older.bms", "REMOTE", 3000);
    f.map(f.pc, "older.bms", "LOCAL!", 2000);
    f.map(f.rem, "newer.bms", "REMOTE", 3000);
    f.map(f.pc, "newer.bms", "LOCAL", 4000);
    // Not a .bms file, so it is not listed, and the count stays 3.
    f.map(f.rem, "readme.txt", "not a map", 1);
    fs::permissions(f.rem / "new.bms", fs::perms(0640));
    // Only the date test is on, and the remote folder is given with a trailing slash. The log
    // still joins each path with a single slash.
    auto run = f.run({false, false, true}, false, f.rem.string() + "/");
    f.runAll(run);
    EXPECT_EQ(run.count(), 3u);
    EXPECT_EQ(slurp(f.pc / "new.bms"), "NEW");
    EXPECT_EQ(modifiedOf(f.pc / "new.bms"), 5000);
    // The copy keeps the remote file's permissions.
    EXPECT_EQ(fs::status(f.pc / "new.bms").permissions(), fs::perms(0640));
    EXPECT_EQ(slurp(f.pc / "older.bms"), "REMOTE");
    EXPECT_EQ(modifiedOf(f.pc / "older.bms"), 3000);  // the copy keeps the remote's time
    // The local map is newer, so it stays.
    EXPECT_EQ(slurp(f.pc / "newer.bms"), "LOCAL");
    EXPECT_FALSE(fs::exists(f.pc / "readme.txt"));
    const std::string pc = f.pc.string(), rem = f.rem.string();
    // Maps go in name order: new, newer, older. The overwrite line gives both files' times and
    // sizes, and with the CRC test off the CRC shows as 0.
    for (const std::string& line : std::vector<std::string>{
             "\r\n USE AT OWN RISK!\r\nStarting updating maps 3 at T",
             "\r\nChecking file 1: new.bms\r\nCopying new map from " + rem +
                 "/new.bms to localmap...\r\nFile 1 done.\r\n",
             "\r\nChecking file 2: newer.bms\r\nFile 2 done.\r\n",
             "\r\nOverwriting map " + pc +
                 "/older.bms edited: T2000 Size: 6 CRC: 0 with map from " + rem +
                 "/older.bms edited: T3000 Size: 6 CRC: 0\r\nFile 3 done.\r\n",
             "\r\n\r\nAll 3 done. T",
         })
        EXPECT_NE(f.log.find(line), std::string::npos) << line << "\n---\n" << f.log;
    // Nothing is left behind from the copies.
    for (const auto& e : fs::directory_iterator(f.pc))
        EXPECT_EQ(e.path().extension(), ".bms") << e.path();
}

// A killed run leaves its part file; a later process may get the same number and so the same
// name: the copy replaces the leftover instead of failing on it for good.
TEST(MapUpdater, ALeftoverPartFileOfAnEarlierProcessIsReplaced) {
    Folders f;
    f.map(f.rem, "map.bms", "REMOTE", 3000);
    // The part file the copy would use is named from the target, ".part-", this process id and a
    // counter. Leftovers take up 64 of those counters.
    const std::string part = (f.pc / "copied.bms").string() + ".part-" + std::to_string(::getpid());
    for (int n = 0; n < 64; ++n) spit(part + "-" + std::to_string(n), "half a map");
    ASSERT_TRUE(CopyMapKeepingTime(f.rem / "map.bms", f.pc / "copied.bms"));
    EXPECT_EQ(slurp(f.pc / "copied.bms"), "REMOTE");
}

// All three tests are on, with asking. a and b match in size and time but not in CRC, so each is
// asked about, and same.bms is not. The answers keep a and overwrite b.
TEST(MapUpdater, AsksWithCrcsAndKeepsWhatTheUserKeeps) {
    Folders f;
    f.map(f.rem, "a.bms", "remote-a", 100);
    f.map(f.pc, "a.bms", "local--a", 100);  // same size and time, other content
    f.map(f.rem, "b.bms", "remote-b", 100);
    f.map(f.pc, "b.bms", "local--b", 100);
    f.map(f.rem, "same.bms", "same", 100);
    f.map(f.pc, "same.bms", "same", 100);
    f.answers = {false, true};
    auto run = f.run({true, true, true}, true);
    f.runAll(run);
    ASSERT_EQ(f.questions.size(), 2u);
    // The question shows the local file's CRC as StreamFileCrc32 computes it.
    const uint32_t crc = *StreamFileCrc32(f.pc / "a.bms");
    // rfind from 0 checks that the question starts with this text.
    EXPECT_EQ(
        f.questions[0].rfind("Do you want to overwrite the file:\r\n" + (f.pc / "a.bms").string() +
                                 "\r\nEdited: T100\r\nFile Size: 8\r\nCRC: " + std::to_string(crc) +
                                 "\r\n\r\nWith the file: \r\n",
                             0),
        0u)
        << f.questions[0];
    EXPECT_EQ(slurp(f.pc / "a.bms"), "local--a");
    EXPECT_EQ(slurp(f.pc / "b.bms"), "remote-b");
    EXPECT_NE(f.log.find("Map not updated user canceled.\r\nFile 1 done."), std::string::npos);
    EXPECT_NE(f.log.find("Overwriting map after asking " + (f.pc / "b.bms").string()),
              std::string::npos);

    // Size alone: equal sizes count as up to date whatever the content.
    Folders g;
    g.map(g.rem, "a.bms", "remote-a", 100);
    g.map(g.pc, "a.bms", "local--a", 900);
    // Only the size test is on, so the differing times do not matter: nothing is asked and the
    // local file stays.
    auto sizeOnly = g.run({false, true, false}, true);
    g.runAll(sizeOnly);
    EXPECT_TRUE(g.questions.empty());
    EXPECT_EQ(slurp(g.pc / "a.bms"), "local--a");
}

TEST(MapUpdater, AnErrorEndsTheRunAndKeepsWhatWasDone) {
    Folders f;
    f.map(f.rem, "a.bms", "A", 100);
    f.map(f.rem, "b.bms", "B", 100);
    f.map(f.rem, "c.bms", "C", 100);
    // Only the size test is on, with no questions, so a, b and c are new and copied one per step.
    auto run = f.run({false, true, false}, false);
    run.Start();
    const auto first = next(run);
    ASSERT_TRUE(first);
    EXPECT_TRUE(*first);
    fs::remove(f.rem / "b.bms");  // the list is a snapshot: b is still on it
    const auto gone = next(run);
    // The step for b fails with code 53 and a text naming the remote path. a, copied before it,
    // stays, and b is not made.
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, 53);
    EXPECT_NE(gone.error().text.find((f.rem / "b.bms").string()), std::string::npos);
    EXPECT_EQ(slurp(f.pc / "a.bms"), "A");
    EXPECT_FALSE(fs::exists(f.pc / "b.bms"));
    // The banner is the code and text, framed by dashes, after three line breaks.
    EXPECT_EQ(MapUpdateRun::ErrorBanner(53, "gone"),
              "\r\n\r\n\r\n---------------- ERROR: 53 gone----------------");
    // A local folder that is not there fails the copy, and no file appears anywhere.
    Folders g;
    g.map(g.rem, "a.bms", "A", 100);
    // With the local folder removed, the step fails and does not create it.
    fs::remove_all(g.pc);
    auto missing = g.run({false, true, false}, false);
    missing.Start();
    EXPECT_FALSE(next(missing));
    EXPECT_FALSE(fs::exists(g.pc));
}

// Two threads copy different maps onto the same target, 40 times each, while this thread reads it
// 200 times.
TEST(MapUpdater, CopiesAtOnceNeverLeaveAMixedMap) {
    Folders f;
    const std::string a(300000, 'a'), b(200000, 'b');
    f.map(f.rem, "a.bms", a, 100);
    f.map(f.rem, "b.bms", b, 200);
    auto copier = [&](const char* from) {
        for (int i = 0; i < 40; ++i) CopyMapKeepingTime(f.rem / from, f.pc / "m.bms");
    };
    std::thread one(copier, "a.bms"), two(copier, "b.bms");
    // Whatever moment it is read at, the map is one of the two, whole.
    for (int i = 0; i < 200; ++i) {
        const std::string now = slurp(f.pc / "m.bms");
        // Empty only before the first copy lands.
        EXPECT_TRUE(now.empty() || now == a || now == b) << now.size();
    }
    one.join();
    two.join();
    const std::string last = slurp(f.pc / "m.bms");
    EXPECT_TRUE(last == a || last == b);
    // The time matches the content, since each copy brings its own map's time.
    EXPECT_EQ(modifiedOf(f.pc / "m.bms"), last == a ? 100 : 200);
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(f.pc)) ++files;
    EXPECT_EQ(files, 1u);  // no temporary file is left behind
}

// Checks StreamFileCrc32 against Python's zlib.crc32 over whichever of these files exist. A
// missing file gives no CRC.
TEST(MapUpdater, StreamedCrcMatchesPythonOnFilesOfThisMachine) {
    std::vector<std::string> files;
    for (const char* f : {"/usr/share/common-licenses/GPL-3", "/bin/sh", "/etc/hostname"})
        if (fs::exists(f)) files.push_back(f);
    std::string cmd =
        "python3 -c \"import zlib,sys\nfor f in sys.argv[1:]: "
        "print(zlib.crc32(open(f,'rb').read()))\"";
    for (const auto& f : files) cmd += " " + f;
    // Python prints one CRC per line in argument order, and they are read back in the same order.
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    for (const auto& f : files) {
        char buf[64] = {};
        ASSERT_NE(std::fgets(buf, sizeof buf, p), nullptr);
        EXPECT_EQ(*StreamFileCrc32(f), std::stoul(buf)) << f;
    }
    ::pclose(p);
    EXPECT_FALSE(StreamFileCrc32("/nonexistent/map.bms"));
}
