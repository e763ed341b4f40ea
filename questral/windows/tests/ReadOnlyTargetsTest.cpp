// Every writer of a file the user keeps, against that file made read-only (mode 0444 in a
// writable folder): the write is refused with a message naming the file, and the file stays as
// it was, byte for byte, with its mode and its hard links. The mode bits decide, so this holds
// when the tests run as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <set>

#include "platform/Paths.h"
#include "questral/archives/ClsPFF.h"
#include "questral/core/Ini.h"
#include "questral/core/tests/TestWorld.h"
#include "questral/hosting/GameTypeSetter.h"
#include "questral/hosting/MapListFile.h"
#include "questral/hosting/PlayerNames.h"
#include "questral/style/StyleProject.h"
#include "tools/BmsFixture.h"
#include "tools/DemoWorld.h"

namespace fs = std::filesystem;
using namespace questral;
using testworld::slurp;
using testworld::spit;

namespace {

// ok starts true, so a default Outcome{} stands for success.
struct Outcome {
    bool ok = true;
    std::string message;
};

// name labels failures in the trace. file is the file's name inside each writer's own temporary
// folder.
struct Writer {
    const char* name;
    const char* file;
    // Makes the file as the program would have it before the write.
    std::function<void(const fs::path& dir, const fs::path& file)> make;
    std::function<Outcome(const fs::path& dir, const fs::path& file)> write;
};

// Maps a Result<void> to an Outcome. The message is filled only on failure, from the error's text.
Outcome of(const platform::Result<void>& r) { return {r.ok(), r ? std::string() : r.error().text}; }

// Makes a new archive at the path holding one entry, assembly.txt, containing "style", then saves
// it. EXPECT reports a failure but lets the caller go on. The makers below ignore the returned
// bytes.
std::string stylePff(const fs::path& file) {
    archives::ClsPFF pff;
    pff.NewPffFile(file.string());
    const std::string text = "style";
    EXPECT_TRUE(pff.PackFile(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                             "assembly.txt"));
    EXPECT_TRUE(pff.SavePffFile());
    return slurp(file);
}

// `mission_tool export` run as a script would run it; its standard error is the message.
Outcome runMissionTool(const fs::path& dir, const fs::path& out) {
    // Each path sits in single quotes, so spaces reach the tool as one argument. 2>&1 merges
    // standard error into the pipe, so the tool's error text lands in the message.
    const std::string command = std::string(std::getenv("QARN_BINARY_DIR")) +
                                "/tools/mission_tool --game '" + dir.string() + "' export '" +
                                (dir / "missions" / "river_crossing.mis").string() + "' '" +
                                out.string() + "' 2>&1";
    Outcome o;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {false, "cannot run mission_tool"};
    char chunk[4096];
    // Reads until fread returns 0, appending exactly the bytes each read returned.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) o.message.append(chunk, n);
    const int status = ::pclose(pipe);
    // pclose gives a wait status. The run counts as success only on a normal exit with code 0, so
    // death by a signal is a failure.
    o.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return o;
}

const Writer kWriters[] = {
    {"play list", "rotation.lst",
     [](const fs::path&, const fs::path& f) { spit(f, "[LIST]\r\nMAP0=a.bms\r\nTOTAL=1\r\n"); },
     [](const fs::path&, const fs::path& f) {
         // The file is made with one map and saved with two, so a successful write always changes
         // the bytes the probe check compares.
         return of(hosting::saveMapList(f, {"a.bms", "b.bms"}));
     }},
    {"player names", "qarnplyr.sav",
     [](const fs::path&, const fs::path& f) {
         // The made file is kPlayerSlots records of kPlayerRecordSize 'x' bytes each. Writing five
         // names then changes it.
         spit(f, std::string(hosting::kPlayerSlots * hosting::kPlayerRecordSize, 'x'));
     },
     [](const fs::path&, const fs::path& f) {
         return of(hosting::writePlayerNames(f, {"Ann", "Bo", "Cy", "Di", "Ed"}));
     }},
    {"style editor save", "mine.stl", [](const fs::path&, const fs::path& f) { stylePff(f); },
     [](const fs::path& dir, const fs::path& f) {
         style::StyleProject project;
         std::string error;
         // Once the project has opened, Discard runs whether the pack or the save failed or not.
         if (project.Open(
                 f, dir / "fallback", [] { return false; }, error) !=
             style::StyleProject::Opened::Yes)
             return Outcome{false, "not opened: " + error};
         Outcome o;
         const std::string text = "changed";
         const auto packed = project.PFF.PackFile(
             std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), "extra.txt");
         if (!packed)
             o = {false, "not packed: " + packed.error().text};
         else if (const auto saved = project.SaveTo(f); !saved)
             o = {false, saved.error().text};
         project.Discard();
         return o;
     }},
    {"game-type setter", "fort.bms",
     [](const fs::path&, const fs::path& f) {
         const auto b = tools::makeBmsMap("Fort", tools::kTypeDeathmatch);
         spit(f, std::string(b.begin(), b.end()));
     },
     [](const fs::path&, const fs::path& f) {
         // at(0) throws if the report holds no files. Only the Changed kind counts as a successful
         // write, and the outcome's reason becomes the message.
         const auto report = hosting::addGameTypes({f.string()}, tools::kTypeCaptureTheFlag);
         const auto& outcome = report.files.at(0);
         return Outcome{outcome.kind == hosting::GameTypeOutcome::Kind::Changed, outcome.reason};
     }},
    {"mission export", "river.bms",
     [](const fs::path& dir, const fs::path& f) {
         // The demo world gives the tool a game folder and the mission it exports. The placeholder
         // text is what a successful export replaces.
         tools::writeDemoWorld(dir, dir / "maps");
         spit(f, "an older export");
     },
     runMissionTool},
    {"settings file", "stowly.ini",
     [](const fs::path&, const fs::path& f) { spit(f, "[launcher]\r\nPATH=/maps\r\n"); },
     [](const fs::path&, const fs::path& f) {
         return of(WriteIni(f.string(), "launcher", "PATH", "/other"));
     }},
    {"game archive", "qarn.pff", [](const fs::path&, const fs::path& f) { stylePff(f); },
     [](const fs::path&, const fs::path& f) {
         archives::ClsPFF pff;
         if (!pff.LoadPff(f.string())) return Outcome{false, "not loaded"};
         const std::string map = "BMS map";
         auto saved = pff.PackFile(
             std::span(reinterpret_cast<const uint8_t*>(map.data()), map.size()), "D08M04.BMS");
         // The save runs only after the pack succeeded, so whichever step failed first supplies
         // the message.
         if (saved) saved = pff.SavePffFile();
         return saved ? Outcome{} : Outcome{false, saved.error().text};
     }},
};

// Lists file names directly in the folder, not below it. A set makes the before and after
// comparison ignore order.
std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename());
    return out;
}

}  // namespace

TEST(ReadOnlyTargets, EveryWriterRefusesAndKeepsTheFile) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        // Each writer gets a fresh folder, so no file from one writer shows up in another's name
        // checks.
        platform::RunTempFolder tmp("readonly");
        const fs::path dir = tmp.path(), file = dir / w.file;
        w.make(dir, file);
        ASSERT_TRUE(fs::exists(file));
        // The writer works on the file while it may be written...
        const fs::path probe = dir / ("probe-" + std::string(w.file));
        // The writable probe first proves the writer really does write this file. A later refusal
        // then comes from the mode and not from a broken writer. The probe is removed before the
        // names are taken.
        fs::copy_file(file, probe);
        const Outcome writable = w.write(dir, probe);
        EXPECT_TRUE(writable.ok) << writable.message;
        EXPECT_NE(slurp(probe), slurp(file)) << "the writable copy changed";
        fs::remove(probe);

        // ... and refuses it once it is read-only. A second name for the file (a hard link)
        // must still name it afterwards.
        fs::permissions(file, fs::perms(0444));
        // A writer that swapped in a new file would leave this link on the old contents. The inode
        // and link-count checks below catch that case.
        fs::create_hard_link(file, dir / "second-name");
        const std::string before = slurp(file);
        struct stat was {};
        ASSERT_EQ(::stat(file.c_str(), &was), 0);
        // The snapshot includes second-name, so the final comparison expects the link to survive.
        const std::set<std::string> names = namesIn(dir);

        const Outcome refused = w.write(dir, file);
        EXPECT_FALSE(refused.ok);
        // The message must name the full path and say read-only.
        EXPECT_NE(refused.message.find(file.string()), std::string::npos) << refused.message;
        EXPECT_NE(refused.message.find("read-only"), std::string::npos) << refused.message;
        struct stat is {};
        ASSERT_EQ(::stat(file.c_str(), &is), 0);
        EXPECT_EQ(is.st_ino, was.st_ino) << "the file was replaced";
        EXPECT_EQ(is.st_mode, was.st_mode);
        EXPECT_EQ(is.st_nlink, 2u);
        EXPECT_EQ(slurp(file), before);
        std::set<std::string> after = namesIn(dir);
        after.erase("fallback");  // where a style's working copy goes when its folder is shut
        EXPECT_EQ(after, names) << "files left behind or removed";
    }
}
