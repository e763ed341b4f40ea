// "questral -pack" as server admins script it: a child process with no display, no settings and
// no terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "questral/app/tests/BuiltLauncher.h"
#include "questral/archives/ClsPFF.h"
#include "questral/archives/tests/ZipTestKit.h"
#include "questral/core/tests/TestWorld.h"
#include "tools/FixtureGame.h"
#include "tools/ServerMisbehaviours.h"

using namespace testworld;
using qarn::testing::HttpReply;

namespace {

struct PackWorld {
    platform::RunTempFolder root{"qarn-pack"};
    fs::path program = root.path() / "program";
    fs::path game = root.path() / "game";
    fs::path maps = root.path() / "maps";

    PackWorld() {
        // A copy of the program in a folder of its own keeps its settings and log apart.
        copyBuiltLauncher(program / "questral", program);
        tools::writeFixtureGame(game, maps);
    }

    // Runs the program with `args` (each quoted for sh here, never by the program); exit status.
    // With `peakKiB`, the program's own peak memory: it is started by a small process that
    // measures it, since this test's memory would count in any process it forks.
    int run(const std::vector<std::string>& args, long* peakKiB = nullptr) {
        // Memory freed is used again, as without the sanitizers, so what is measured is held.
        const std::string measure =
            "ASAN_OPTIONS=$ASAN_OPTIONS:quarantine_size_mb=0 "
            "python3 -c 'import resource, subprocess, sys; r = subprocess.run(sys.argv[1:]); "
            "open(\"peak\", \"w\").write(str(resource.getrusage(resource.RUSAGE_CHILDREN)"
            ".ru_maxrss)); sys.exit(r.returncode)' ";
        std::string cmd = "cd '" + root.path().string() + "' && " + limits +
                          (input.empty() ? "" : input + " | ") + (peakKiB ? measure : "") +
                          "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                          (program / "questral").string() + "'";
        for (const auto& a : args) cmd += " '" + a + "'";
        cmd += std::string(input.empty() ? " </dev/null" : "") + " >'" +
               (root.path() / "out").string() + "' 2>'" + (root.path() / "err").string() + "'";
        const int status = std::system(cmd.c_str());
        if (peakKiB) *peakKiB = std::atol(slurp(root.path() / "peak").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string entry(const std::string& name) {
        questral::archives::ClsPFF pff;
        if (!pff.LoadPff((game / "qarn.pff").string())) return "<no archive>";
        int32_t index = -1;
        if (!pff.PFFFileExists(name, index)) return "<none>";
        questral::archives::PffBytes bytes;
        EXPECT_TRUE(pff.ExtractFile(index, bytes));
        return asText(bytes);
    }
    std::string log() { return slurp(program / "kolvane.log"); }

    std::string limits;  // shell commands that limit the run ("ulimit -f 100 && ")
    std::string input;   // a shell command piped into the run; none: it reads /dev/null
};

}  // namespace

TEST(PackCommand, SeparateArgumentsQuotedTextAndZips) {
    PackWorld w;
    const std::string archive = (w.game / "qarn.pff").string();
    const std::string map = (w.maps / "Sand Fort.bms").string();
    ASSERT_EQ(w.run({"-pack", archive, "D08M03.BMS", map}), 0) << slurp(w.root.path() / "err");
    EXPECT_TRUE(w.entry("D08M03.BMS") == slurp(map));
    EXPECT_EQ(w.log(), map + " --> " + archive + ":D08M03.BMS ~>OK\n");
    EXPECT_EQ(slurp(w.root.path() / "out"), "");

    const std::string zip = (w.maps / "two maps.zip").string();
    ASSERT_EQ(w.run({"-pack \"" + archive + "\" \"ZIP\" \"" + zip + "\" /z"}), 0)
        << slurp(w.root.path() / "err");
    EXPECT_EQ(w.entry("Harbour.bms").substr(0, 3), "BMS");
    EXPECT_EQ(w.entry("Canyon.BMS").substr(0, 3), "BMS");
    ASSERT_EQ(w.run({"-pack", archive, "V.BMS", (w.maps / "Valley.zip").string(), "/Z"}), 0);
    EXPECT_EQ(w.entry("Valley.bms").substr(0, 3), "BMS");
    // With /z the name given only names the download and the extraction: the zip's files go in
    // under their own names, and no entry of that name is made.
    EXPECT_EQ(w.entry("V.BMS"), "<none>");
    EXPECT_TRUE(w.log().ends_with(" --> " + archive + ":V.BMS ~>OK\n"));
}

TEST(PackCommand, FailuresExitNonZeroAndSaySoInTheLog) {
    PackWorld w;
    const std::string archive = (w.game / "qarn.pff").string();
    const std::string before = slurp(archive);
    const std::string map = (w.maps / "ridge.BMS").string();

    EXPECT_EQ(w.run({"-pack", (w.game / "none.pff").string(), "D08M03.BMS", map}), 1);
    EXPECT_TRUE(w.log().starts_with(map + " --> " + (w.game / "none.pff").string() +
                                    ":D08M03.BMS ~>FAILED cannot open"))
        << w.log();
    EXPECT_NE(slurp(w.root.path() / "err").find("Error: packfile 53"), std::string::npos);

    // The game folder cannot be asked for without a display: said, not waited for.
    EXPECT_EQ(w.run({"-pack", "%GAMEDIR%/qarn.pff", "D08M03.BMS", map}), 1);
    EXPECT_TRUE(w.log().ends_with("~>FAILED No qarn game folder was chosen.\n")) << w.log();

    // Usage errors: said on stderr with the usage, logged, exit 2, nothing packed.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"-pack \"" + archive + "\" \"D08M03.BMS\" " + map},
                                               {"-pack"},
                                               {"-pack", archive, "D08M03.BMS", map, "/x"}}) {
        SCOPED_TRACE(args.size());
        const std::string logBefore = w.log();
        EXPECT_EQ(w.run(args), 2);
        EXPECT_NE(slurp(w.root.path() / "err").find("Usage: questral -pack"), std::string::npos);
        EXPECT_TRUE(w.log().starts_with(logBefore));
        EXPECT_NE(w.log().find(" ~>FAILED ", logBefore.size()), std::string::npos);
        EXPECT_EQ(slurp(archive), before);
    }
    const std::string logBefore = w.log();

    // From a web page, "-pack" is data: nothing is packed.
    EXPECT_EQ(w.run({"kolvane://-pack", archive, "D08M03.BMS", map}), 1);
    EXPECT_EQ(w.log(), logBefore);
    EXPECT_EQ(slurp(archive), before);
}

// A map far larger than any piece the program holds packs in memory that does not grow with
// it, from a zip (each entry was once inflated whole, and its size refused above 256 MiB as
// "damaged") and from a plain file (once read whole and copied again on its way in). The big
// archive is the game's own, so the save writes it in pieces too.
TEST(PackCommand, BigMapsPackInBoundedMemory) {
    PackWorld w;
    const std::string archive = (w.game / "qarn.pff").string();
    // Half again the most that the zip's entries or the save's reads keep in memory (16 MiB), and
    // far above the margin: a larger map proves no more, and only takes longer on a busy machine.
    constexpr uint64_t kBig = 24u << 20;
    const auto makeZip = [&](const std::string& name, uint64_t size) {
        const fs::path zip = w.root.path() / (name + ".zip");
        questral::archives::testing::writeBigZip(zip, name + ".bms", size);
        return std::vector<std::string>{"-pack", archive, "ZIP", zip.string(), "/z"};
    };
    // A header, then a hole: the file takes no disk, and reads as zeros.
    const auto makePlain = [&](const std::string& name, uint64_t size) {
        const fs::path map = w.root.path() / (name + ".bms");
        spit(map, "BMS" + std::string(541, '\0'));
        fs::resize_file(map, size);
        return std::vector<std::string>{"-pack", archive, name + ".bms", map.string()};
    };
    for (const auto& [road, make] :
         {std::pair{"zip", std::function(makeZip)}, std::pair{"plain", std::function(makePlain)}}) {
        SCOPED_TRACE(road);
        const auto small = make(std::string(road) + "small", 4096);
        const auto big = make(std::string(road) + "big", kBig);
        const auto peakOf = [&](const std::vector<std::string>& args) {
            long peak = 0;
            const bool ok = w.run(args, &peak) == 0;
            return std::pair(peak, ok);
        };
        const auto [smallPeak, smallOk] = peakOf(small);
        ASSERT_TRUE(smallOk) << slurp(w.root.path() / "err");
        const auto [bigPeak, bigOk] = peakOf(big);
        ASSERT_TRUE(bigOk) << slurp(w.root.path() / "err");
        EXPECT_LT(bigPeak - smallPeak, 16 << 10) << "KiB more than for a small map";
        questral::archives::ClsPFF pff;
        ASSERT_TRUE(pff.LoadPff(archive));
        int32_t index = -1;
        ASSERT_TRUE(pff.PFFFileExists(std::string(road) + "big.bms", index));
        EXPECT_EQ(static_cast<uint64_t>(pff.FileLength(index).value()), kBig);
    }
}

// What the archive cannot take is refused from the sizes the file system and the zip's directory
// declare, before anything is extracted or written, in one sentence that says what happened: a
// 3 GB file in a zip (stored, its data a hole), a plain map past 2 GB, two files that would be
// one entry, an empty zip, a zip whose stored file is longer than it says, and a Zip64 one.
TEST(PackCommand, RefusalsComeBeforeAnyWorkAndSayWhy) {
    PackWorld w;
    // No file of a run may grow past 64 MiB: what is refused is never extracted or read.
    w.limits = "ulimit -f 65536 && ";
    const std::string archive = (w.game / "qarn.pff").string();
    const std::string before = slurp(archive);
    namespace zt = questral::archives::testing;
    const fs::path threeGb = w.root.path() / "three.zip";
    zt::writeSparseStoredZip(threeGb, "big.bms", 3ull << 30);
    const fs::path plain = w.root.path() / "huge.bms";
    spit(plain, "BMS" + std::string(541, '\0'));
    fs::resize_file(plain, 2500ull << 20);
    const fs::path twice = w.root.path() / "twice.zip";
    const std::vector<uint8_t> one = {'o', 'n', 'e'}, two = {'t', 'w', 'o'};
    zt::writeFile(twice, zt::buildZip({{"a/notes.txt", 0, one, zt::crcOf(one), 3},
                                       {"b/NOTES.TXT", 0, two, zt::crcOf(two), 3}}));
    const fs::path empty = w.root.path() / "empty.zip";
    zt::writeFile(empty, zt::buildZip({}));
    // Stored data of 1 GiB that says it unpacks to 4 MiB: once copied whole into $TMPDIR.
    const fs::path lie = w.root.path() / "lie.zip";
    zt::writeSparseStoredZip(lie, "lie.bms", 1ull << 30, 4u << 20);
    const fs::path zip64 = w.root.path() / "zip64.zip";
    spit(w.root.path() / "small.txt", "small");
    ASSERT_TRUE(zt::run("cd " + zt::quoted(w.root.path()) + " && zip -q -fz zip64.zip small.txt"));
    const struct {
        std::vector<std::string> args;
        std::string said;
    } rows[] = {
        {{threeGb.string(), "/z"},
         "The file big.bms holds 3,221,225,472 bytes (3.0 GB), and a file in a pff file holds at "
         "most 2,147,483,647 bytes (2.0 GB)."},
        {{plain.string()},
         "The file D08M03.BMS holds 2,621,440,000 bytes (2.4 GB), and a file in a pff file holds "
         "at most 2,147,483,647 bytes (2.0 GB)."},
        {{twice.string(), "/z"},
         "The zip file " + twice.string() +
             " holds two files named \"NOTES.TXT\" (a/notes.txt and b/NOTES.TXT) and an archive "
             "keeps one entry of a name, so nothing was packed."},
        {{empty.string(), "/z"},
         "The zip file " + empty.string() + " holds no files, so there was nothing to pack."},
        {{lie.string(), "/z"},
         "The zip file " + lie.string() +
             " could not be extracted: it is damaged or cannot be read (lie.bms: it is stored in "
             "1,073,741,824 bytes (1.0 GB) but says it holds 4,194,304 bytes (4.0 MB))"},
        {{zip64.string(), "/z"},
         "The zip file " + zip64.string() +
             " is a Zip64 or multi-part zip (the forms made for files of 4 GB or more, more than "
             "65,535 files or several disks), which this program cannot read."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args.front());
        std::vector<std::string> args = {"-pack", archive, "D08M03.BMS"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        EXPECT_EQ(w.run(args), 1);
        EXPECT_TRUE(w.log().ends_with(" ~>FAILED " + r.said + "\n")) << w.log();
        // One message: the error box's two lines, nothing more.
        const std::string err = slurp(w.root.path() / "err");
        EXPECT_NE(err.find(r.said), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
        EXPECT_TRUE(slurp(archive) == before);
    }
}

// An archive on a disk too small for what is packed into it is refused before anything is
// written, saying how much room the pack needs and how much there is. The disk is a small tmpfs
// in a mount namespace of the test's own.
TEST(PackCommand, AFullDiskIsRefusedWithTheRoomItNeeds) {
    PackWorld w;
    const fs::path disk = w.root.path() / "disk";
    fs::create_directories(disk);
    if (!questral::archives::testing::run("unshare -rm mount -t tmpfs -o size=1m tmpfs " +
                                          questral::archives::testing::quoted(disk)))
        GTEST_SKIP() << "no mount namespace to make a small disk in";
    const fs::path map = w.root.path() / "big.bms";
    spit(map, "BMS" + std::string(541, '\0'));
    fs::resize_file(map, 3u << 20);
    w.limits =
        "unshare -rm sh -c 'mount -t tmpfs -o size=2m tmpfs disk && cp game/qarn.pff disk/ && "
        "\"$0\" \"$@\"; echo $? > rc; cp disk/qarn.pff after.pff' ";
    w.run({"-pack", (disk / "qarn.pff").string(), "BIG.BMS", map.string()});
    EXPECT_EQ(slurp(w.root.path() / "rc"), "1\n");
    EXPECT_TRUE(slurp(w.root.path() / "after.pff") == slurp(w.game / "qarn.pff"));
    const std::string said =
        "There is not enough room on the disk of " + disk.string() + ": this needs 3,1";
    EXPECT_NE(w.log().find(" ~>FAILED " + said), std::string::npos) << w.log();
    EXPECT_TRUE(w.log().ends_with(" are, so nothing was changed.\n")) << w.log();
}

namespace {

// A pack run that reads its source from a pipe and so waits, surely at work, until the test
// writes to it: started with `tmp` as its temporary folder.
struct HeldPack {
    pid_t pid = -1;
    fs::path pipe;

    HeldPack(PackWorld& w, const fs::path& tmp) : pipe(w.root.path() / "map.pipe") {
        fs::create_directories(tmp);
        EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        const std::string archive = (w.game / "qarn.pff").string();
        pid = ::fork();
        if (pid == 0) {
            ::setenv("TMPDIR", tmp.c_str(), 1);
            ::unsetenv("DISPLAY");
            ::unsetenv("QT_QPA_PLATFORM");
            const std::string program = (w.program / "questral").string();
            ::execl(program.c_str(), program.c_str(), "-pack", archive.c_str(), "PIPED.BIN",
                    pipe.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~HeldPack() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove(pipe);
    }
};

}  // namespace

// A pack killed where nothing can clean up (SIGKILL) leaves its private folder; the next run of
// the program removes it.
TEST(PackCommand, AKilledRunsFolderGoesWithTheNextRun) {
    PackWorld w;
    const fs::path tmp = w.root.path() / "tmp";
    {
        HeldPack run(w, tmp);
        ASSERT_GT(run.pid, 0);
        std::ofstream writer(run.pipe, std::ios::binary);  // opens once the run reads the pipe
        writer << std::string(100000, 'x') << std::flush;
    }
    ASSERT_FALSE(fs::is_empty(tmp)) << "the killed run left nothing to remove";
    w.limits = "TMPDIR='" + tmp.string() + "' ";
    ASSERT_EQ(w.run({"-pack", (w.game / "qarn.pff").string(), "D08M03.BMS",
                     (w.maps / "ridge.BMS").string()}),
              0);
    EXPECT_TRUE(fs::is_empty(tmp)) << fs::begin(fs::directory_iterator(tmp))->path();
}

// A headless pack loads no widgets, no D-Bus and no keyring: seen in the libraries mapped into a
// run at work.
TEST(PackCommand, AHeadlessPackLoadsNoWindowLibraries) {
    PackWorld w;
    HeldPack run(w, w.root.path() / "tmp");
    ASSERT_GT(run.pid, 0);
    std::ofstream writer(run.pipe, std::ios::binary);  // the run is reading its source now
    const std::string maps = slurp("/proc/" + std::to_string(run.pid) + "/maps");
    ASSERT_NE(maps.find("libQt6Core"), std::string::npos) << maps;
    for (const char* library : {"libQt6Widgets", "libQt6Gui", "libQt6DBus", "libdbus-1",
                                "libqt6keychain", "libX11", "libquestral-windows"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
}

// An installed launcher takes its helper libraries from its own installation only: one that is
// missing there is said in words, though the build tree the program came from still holds it
// (a library of another build may be of another version).
TEST(PackCommand, AnInstalledCopyUsesOnlyItsOwnHelperLibraries) {
    PackWorld w;
    qarn::testing::HttpTestServer server;
    server.route("GET", "/fort.bms", HttpReply::ok(slurp(w.maps / "Sand Fort.bms")));
    const fs::path prefix = w.root.path() / "prefix", home = w.root.path() / "home";
    const std::string archive = (w.game / "qarn.pff").string();
    struct Case {
        std::string library;
        std::vector<std::string> args;
        std::string said;
    } const cases[] = {
        {"libquestral-net.so",
         {"-pack", archive, "D08M03.BMS", server.url("/fort.bms")},
         "The network library libquestral-net.so cannot be loaded: reinstall the launcher."},
        {"libquestral-windows.so", {}, "Questral cannot load its windows, libquestral-windows.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        fs::remove_all(prefix);
        copyBuiltLauncher(prefix / "bin/questral", prefix / "libexec/questral", {c.library});
        const std::string before = slurp(archive);
        std::string cmd =
            "cd '" + w.root.path().string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY" +
            " QT_QPA_PLATFORM=offscreen HOME='" + home.string() + "' XDG_CONFIG_HOME='" +
            (home / ".config").string() + "' '" + (prefix / "bin/questral").string() + "'";
        for (const auto& a : c.args) cmd += " '" + a + "'";
        cmd += " </dev/null >/dev/null 2>'" + (w.root.path() / "err").string() + "'";
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(slurp(w.root.path() / "err").find(c.said), std::string::npos)
            << slurp(w.root.path() / "err");
        EXPECT_TRUE(slurp(archive) == before) << "the archive changed";
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

// Two admins' scripts packing into one archive at the same moment: every run that reports
// success finds its entry afterwards, and each run has its own whole line in the log.
TEST(PackCommand, RunsAtTheSameMomentKeepEachOthersEntries) {
    PackWorld w;
    const std::string archive = (w.game / "qarn.pff").string();
    const std::string maps[] = {(w.maps / "Sand Fort.bms").string(),
                                (w.maps / "ridge.BMS").string()};
    const std::string program = (w.program / "questral").string();
    int saved = 0;
    for (int round = 0; round < 4; ++round) {
        std::string cmd = "cd '" + w.root.path().string() +
                          "' && export -n DISPLAY WAYLAND_DISPLAY "
                          "QT_QPA_PLATFORM; ";
        for (int run = 0; run < 2; ++run) {
            const std::string entry = "R" + std::to_string(round) + "N" + std::to_string(run);
            cmd += "('" + program + "' -pack '" + archive + "' " + entry + " '" + maps[run] +
                   "' >/dev/null 2>&1; echo $? > rc" + std::to_string(run) + ") & ";
        }
        cmd += "wait";
        ASSERT_EQ(std::system(("bash -c \"" + cmd + "\"").c_str()), 0);
        for (int run = 0; run < 2; ++run) {
            const std::string entry = "R" + std::to_string(round) + "N" + std::to_string(run);
            if (slurp(w.root.path() / ("rc" + std::to_string(run))) != "0\n") continue;
            ++saved;
            EXPECT_TRUE(w.entry(entry) == slurp(maps[run])) << entry << " reported success";
        }
    }
    EXPECT_EQ(saved, 8);
    const std::string log = w.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 8);
    size_t ok = 0;
    for (size_t at = log.find(" ~>OK\n"); at != std::string::npos; at = log.find(" ~>OK\n", at + 1))
        ++ok;
    EXPECT_EQ(ok, 8u);
}

// A map fetched from a server that lets the download down is never packed, and the run says
// why on the terminal; a map that comes whole, however it is framed or coded, is packed as it
// is. A stalled or trickling server is given up after the second the test allows. The rows are
// shared among a few tests: each row starts the launcher, and all of them in one test took past
// five minutes on a busy machine.
constexpr int kMisbehaviourShares = 4;
class PackMisbehaviours : public testing::TestWithParam<int> {};
TEST_P(PackMisbehaviours, AMapThatDidNotArriveWholeIsNeverPacked) {
    PackWorld w;
    qarn::testing::HttpTestServer server;
    ::setenv("QARN_NET_LOW_SPEED_TIME", "1", 1);
    const std::string archive = (w.game / "qarn.pff").string();
    const std::string map = slurp(w.maps / "Sand Fort.bms");
    const auto rows = qarn::testing::routeMisbehaviours(server, map, "fort.bms");
    for (size_t i = static_cast<size_t>(GetParam()); i < rows.size(); i += kMisbehaviourShares) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.name);
        const std::string before = slurp(archive);
        const std::string url = server.url(row.path);
        EXPECT_EQ(w.run({"-pack", archive, "D08M03.BMS", url}), 1);
        EXPECT_TRUE(slurp(archive) == before) << "the archive changed";
        EXPECT_NE(w.log().find(url + " --> " + archive + ":D08M03.BMS ~>FAILED"), std::string::npos)
            << w.log();
        const std::string said = slurp(w.root.path() / "err");
        if (!row.wholeTransfer) {
            EXPECT_NE(said.find("Unable to download " + url), std::string::npos) << said;
        }
        if (row.name == "short-length" || row.name == "gzip-cut-unsized") {
            EXPECT_NE(said.find("The connection closed before the whole file had arrived"),
                      std::string::npos)
                << said;
        }
        if (row.name == "stall") {
            EXPECT_NE(said.find("The server sent nothing for 1 seconds"), std::string::npos)
                << said;
        }
        if (row.name == "whole-status-partial-range") {
            EXPECT_NE(said.find("The server sent part of the file"), std::string::npos) << said;
        }
        if (row.name == "length-not-a-number") {
            EXPECT_NE(said.find("The server's answer is not HTTP"), std::string::npos) << said;
        }
        if (row.name == "length-and-chunked") {
            EXPECT_NE(said.find("two different lengths"), std::string::npos) << said;
        }
    }
}
INSTANTIATE_TEST_SUITE_P(PackCommand, PackMisbehaviours, testing::Range(0, kMisbehaviourShares));

TEST(PackCommand, AMapThatArrivedWholeIsPackedHoweverItCame) {
    PackWorld w;
    qarn::testing::HttpTestServer server;
    const std::string archive = (w.game / "qarn.pff").string();
    const std::string map = slurp(w.maps / "Sand Fort.bms");
    for (const auto& name : qarn::testing::routeOddButWholeReplies(server, map, "fort.bms")) {
        SCOPED_TRACE(name);
        ASSERT_EQ(w.run({"-pack", archive, "D08M03.BMS", server.url("/" + name + "/fort.bms")}), 0)
            << slurp(w.root.path() / "err");
        EXPECT_TRUE(w.entry("D08M03.BMS") == map);
    }
    // A login in the address goes to the server, never into the log or onto the terminal.
    server.route("GET", "/private/fort.bms", HttpReply::notFound());
    const std::string secret =
        "http://admin:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/private/fort.bms";
    EXPECT_EQ(w.run({"-pack", archive, "D08M03.BMS", secret}), 1);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Basic YWRtaW46czNjcmV0");
    EXPECT_EQ(w.log().find("s3cret"), std::string::npos) << w.log();
    EXPECT_EQ(slurp(w.root.path() / "err").find("s3cret"), std::string::npos);
}

// An archive packed into itself, by its own name, through a hard link or through a symbolic
// link, is one file that the save would change while reading it: refused in words, the archive
// as it was. (It was once stored with the save's own table moves in it, and reported saved.)
TEST(PackCommand, TheArchiveIsNeverPackedIntoItself) {
    PackWorld w;
    const fs::path archive = w.game / "qarn.pff";
    const std::string before = slurp(archive);
    fs::create_hard_link(archive, w.root.path() / "hard.pff");
    fs::create_symlink(archive, w.root.path() / "soft.pff");
    for (const fs::path& source :
         {archive, w.root.path() / "hard.pff", w.root.path() / "soft.pff"}) {
        SCOPED_TRACE(source.filename());
        EXPECT_EQ(w.run({"-pack", archive.string(), "SELF.BIN", source.string()}), 1);
        EXPECT_TRUE(w.log().ends_with(" ~>FAILED " + source.string() + " is the pff file " +
                                      archive.string() +
                                      " itself, which cannot be packed into itself.\n"))
            << w.log();
        EXPECT_TRUE(slurp(archive) == before);
    }
}

// A pipe (or any source that is no regular file) is read only up to one byte past what an entry
// can hold and then refused, where it was once spooled whole into $TMPDIR first. The file size
// limit of the run keeps the test's own disk safe should it be read on.
TEST(PackCommand, APipePastTheLimitIsRefusedOnceItPassesIt) {
    PackWorld w;
    const std::string archive = (w.game / "qarn.pff").string();
    const std::string before = slurp(archive);
    w.limits = "ulimit -f $(( (1 << 22) + (1 << 17) )) && ";  // 2 GiB + 64 MiB, in 512-byte blocks
    w.input = "cat /dev/zero";
    EXPECT_EQ(w.run({"-pack", archive, "BIG.BIN", "/dev/stdin"}), 1);
    EXPECT_TRUE(w.log().ends_with(
        " ~>FAILED The file /dev/stdin, packed as BIG.BIN, holds more than 2,147,483,647 bytes "
        "(2.0 GB), and a file in a pff file holds at most 2,147,483,647 bytes (2.0 GB).\n"))
        << w.log();
    EXPECT_TRUE(slurp(archive) == before);
}

// A source whose size says nothing of what it holds is read to its end, as a pipe is: a file of
// /proc (its size reads 0) goes in whole, where it once went in as an empty entry with "~>OK";
// one of sysfs (its size reads 4096 for a line) goes in as the line, where it once failed as an
// "unexpected end" of it; a pipe goes in as it came; a file that is really empty is an empty
// entry.
TEST(PackCommand, SourcesOfNoTrueSizeAreReadToTheirEnd) {
    PackWorld w;
    const std::string archive = (w.game / "qarn.pff").string();
    spit(w.root.path() / "empty", "");
    const struct {
        const char* entry;
        std::string source, input, starts;
        size_t least;
    } rows[] = {
        {"STATUS.TXT", "/proc/self/status", "", "Name:", 100},
        {"ADDRESS.TXT", "/sys/class/net/lo/address", "", "00:00:00:00:00:00", 17},
        {"PIPED.BIN", "/dev/stdin", "printf 'piped bytes'", "piped bytes", 11},
        {"EMPTY.BIN", (w.root.path() / "empty").string(), "", "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        if (row.source.starts_with("/sys/") && !fs::exists(row.source)) continue;  // no sysfs
        w.input = row.input;
        ASSERT_EQ(w.run({"-pack", archive, row.entry, row.source}), 0)
            << slurp(w.root.path() / "err");
        const std::string packed = w.entry(row.entry);
        EXPECT_TRUE(packed.starts_with(row.starts)) << packed.substr(0, 40);
        EXPECT_GE(packed.size(), row.least);
        if (row.least == 0) {
            EXPECT_EQ(packed, "");
        }
    }
}

// What is put aside before the save (a pipe's bytes, a zip's files beyond what memory holds)
// and runs into a full disk or a file size limit is said as the save says its own writes: the
// source, where it was being written and why, the archive as it was. It once named a work file
// that has no name, and a limit in the system's bare words.
TEST(PackCommand, ADiskThatFillsWhileASourceIsPutAsideIsSaidInWords) {
    PackWorld w;
    const std::string archive = (w.game / "qarn.pff").string();
    const std::string before = slurp(archive);
    const fs::path tmp = w.root.path() / "tmp";
    fs::create_directories(tmp);
    if (!questral::archives::testing::run("unshare -rm mount -t tmpfs -o size=1m tmpfs " +
                                          questral::archives::testing::quoted(tmp)))
        GTEST_SKIP() << "no mount namespace to make a small disk in";
    const fs::path zip = w.root.path() / "big.zip";
    questral::archives::testing::writeSparseStoredZip(zip, "big.bin", 3u << 20);
    const std::string limit =
        "ulimit -f 2048 && export TMPDIR='" + tmp.string() + "' && ";  // 1 MiB
    const std::string tooLarge =
        ": File too large (this run may write files of at most 1,048,576 bytes (1.0 MB): its "
        "file size limit, ulimit -f)";
    const struct {
        const char* name;
        std::string limits, input;
        std::vector<std::string> args;
        std::string said, why;
    } rows[] = {
        {"a pipe, the disk full",
         "unshare -rm sh -c 'mount -t tmpfs -o size=1m tmpfs tmp && head -c 3000000 /dev/zero | "
         "TMPDIR=\"$PWD/tmp\" \"$0\" \"$@\"' ",
         "",
         {"BIG.BIN", "/dev/stdin"},
         "The file /dev/stdin, packed as BIG.BIN, could not be put aside for the save: cannot "
         "write the work file in " +
             tmp.string() + "/",
         ": No space left on device"},
        {"a pipe, a file size limit",
         limit,
         "head -c 3000000 /dev/zero",
         {"BIG.BIN", "/dev/stdin"},
         "The file /dev/stdin, packed as BIG.BIN, could not be put aside for the save: cannot "
         "write the work file in " +
             tmp.string() + "/",
         tooLarge},
        {"a zip, a file size limit",
         limit,
         "",
         {"ALL", zip.string(), "/z"},
         "The zip file " + zip.string() +
             " could not be extracted: a file could not be written (big.bin: cannot write the "
             "work file in " +
             tmp.string() + "/",
         tooLarge},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        w.limits = row.limits;
        w.input = row.input;
        std::vector<std::string> args = {"-pack", archive};
        args.insert(args.end(), row.args.begin(), row.args.end());
        w.run(args);
        const std::string log = w.log();
        const std::string line = log.substr(log.rfind('\n', log.size() - 2) + 1);
        EXPECT_NE(line.find(" ~>FAILED " + row.said), std::string::npos) << line;
        EXPECT_NE(line.find(row.why), std::string::npos) << line;
        EXPECT_TRUE(slurp(archive) == before);
    }
}

// A zip of thousands of small files packs under a low limit of open files, with every file in
// its entry, and in memory that does not grow with the number of files beyond their records:
// the same 40 MB as 10,000 files of 4 KB or as 1,000 of 40 KB. (Each file past what is held in
// memory once kept a file of its own open until the save: "Too many open files".)
TEST(PackCommand, ZipsOfManySmallFilesPackInBoundedFilesAndMemory) {
    PackWorld w;
    w.limits = "ulimit -n 256 && ";
    const std::string archive = (w.game / "qarn.pff").string();
    namespace zt = questral::archives::testing;
    const auto fileOf = [](size_t i, size_t size) {
        std::vector<uint8_t> bytes(size, static_cast<uint8_t>(i * 7));
        for (size_t at = 0; at + 4 <= size; at += 512)
            std::copy_n(reinterpret_cast<const uint8_t*>(&i), 4, bytes.begin() + at);
        return bytes;
    };
    const auto nameOf = [](size_t i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%05zu.BIN", i);
        return std::string(name);
    };
    const auto makeZip = [&](size_t files, size_t size) {
        std::vector<zt::TestEntry> entries;
        for (size_t i = 0; i < files; ++i) {
            const auto bytes = fileOf(i, size);
            entries.push_back({nameOf(i), 0, bytes, zt::crcOf(bytes), uint32_t(size)});
        }
        const fs::path zip = w.root.path() / (std::to_string(files) + ".zip");
        zt::writeFile(zip, zt::buildZip(entries));
        return zip;
    };
    const fs::path few = makeZip(1000, 40960), many = makeZip(10000, 4096);
    const auto packed = [&](const fs::path& zip) {
        long peak = 0;
        EXPECT_EQ(w.run({"-pack", archive, "ALL", zip.string(), "/z"}, &peak), 0)
            << slurp(w.root.path() / "err");
        return peak;
    };
    const fs::path base = w.root.path() / "base.pff";
    fs::copy_file(archive, base);
    questral::archives::ClsPFF before;
    ASSERT_TRUE(before.LoadPff(archive));
    const int32_t filesBefore = before.PFFTotalFiles();
    const long fewPeak = packed(few);
    fs::copy_file(base, archive, fs::copy_options::overwrite_existing);
    const long manyPeak = packed(many);
    questral::archives::ClsPFF pff;
    ASSERT_TRUE(pff.LoadPff(archive));
    for (const size_t i : {size_t(0), size_t(1234), size_t(5000), size_t(9999)}) {
        int32_t index = -1;
        ASSERT_TRUE(pff.PFFFileExists(nameOf(i), index)) << nameOf(i);
        questral::archives::PffBytes bytes;
        ASSERT_TRUE(pff.ExtractFile(index, bytes));
        EXPECT_TRUE(bytes == fileOf(i, 4096)) << nameOf(i);
    }
    EXPECT_EQ(pff.PFFTotalFiles(), filesBefore + 10000);
    // A file's records take some hundred bytes (a kilobyte under the sanitizers); its bytes,
    // 4 KB, must not stay.
    EXPECT_LT(manyPeak - fewPeak, 9000 * 3 / 2) << "KiB more for 9,000 more files";
    // Packed again, the files replace their entries in place, through shadow copies and a table
    // naming them: the archive's table is read afresh, and the memory per file keeps the bound.
    const long againPeak = packed(many);
    questral::archives::ClsPFF again;
    ASSERT_TRUE(again.LoadPff(archive));
    EXPECT_EQ(again.PFFTotalFiles(), filesBefore + 10000);
    EXPECT_LT(againPeak - fewPeak, 9000 * 3 / 2) << "KiB more for 9,000 more files replaced";
}

// A file size limit (ulimit -f) the save runs into is said like a full disk, the archive as it
// was; the run was once killed by the signal such a limit sends, with no word and no log line.
TEST(PackCommand, AFileSizeLimitIsSaidInWords) {
    PackWorld w;
    const std::string archive = (w.game / "qarn.pff").string();
    const fs::path filler = w.root.path() / "filler.bin", map = w.root.path() / "new.bms";
    spit(filler, std::string(6u << 20, 'f'));
    spit(map, "BMS" + std::string(541, '\0'));
    fs::resize_file(map, 5u << 20);
    ASSERT_EQ(w.run({"-pack", archive, "FILLER.BIN", filler.string()}), 0);
    const std::string before = slurp(archive);
    w.limits = "ulimit -f 18000 && ";  // 9,000 KiB, in the shell's 512-byte blocks
    EXPECT_EQ(w.run({"-pack", archive, "NEW.BMS", map.string()}), 1);
    EXPECT_TRUE(
        w.log().ends_with(": File too large (this run may write files of at most "
                          "9,216,000 bytes (8.8 MB): its file size limit, ulimit -f)\n"))
        << w.log();
    EXPECT_TRUE(slurp(archive) == before);
}
