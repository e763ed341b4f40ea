// The put-in road over the real PFF and ZIP classes, on a generated fixture game folder and on
// zips made by Debian's zip and 7z.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "PutInFakes.h"
#include "platform/fakes/HereOnlyPrompts.h"
#include "questral/archives/BmsHeader.h"
#include "questral/archives/ClsPFF.h"
#include "questral/core/ArchiveAdapters.h"
#include "questral/core/MainWindowLogic.h"
#include "questral/core/MapCommands.h"
#include "questral/core/OpenMap.h"
#include "questral/core/Texts.h"
#include "tools/BmsFixture.h"
#include "tools/FixtureGame.h"

using namespace questral;
using namespace testworld;
using platform::Answer;

namespace {

struct RealWorld : World {
    FakeWindows windows;
    PutInContext context{services, windows, [] { return NewPffArchive(); },
                         [this] { return NewZipArchive(services); }};
    RealWorld() { tools::writeFixtureGame(game, maps); }

    std::string entry(const std::string& name) {
        archives::ClsPFF pff;
        EXPECT_TRUE(pff.LoadPff((game / "qarn.pff").string()));
        int32_t index = -1;
        if (!pff.PFFFileExists(name, index)) return "<none>";
        archives::PffBytes bytes;
        EXPECT_TRUE(pff.ExtractFile(index, bytes));
        return asText(bytes);
    }
};

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// A map for a zip to hold, written at `file`; its bytes.
std::string deepMap(const fs::path& file) {
    spit(file, asText(tools::makeBmsMap("Deep", tools::kTypeDeathmatch)));
    return slurp(file);
}

}  // namespace

TEST(RealArchives, PutInReplacesTheSlotAndKeepsTheOtherEntries) {
    RealWorld w;
    const std::string before = w.entry("D08M04.BMS");
    std::string slot = "d08m03.bms";
    ASSERT_TRUE(shown(w, putMapIn(w.context, (w.maps / "Sand Fort.bms").string(), slot, 0, true)));
    EXPECT_EQ(w.windows.overwriteAsked.size(), 1u);
    EXPECT_TRUE(w.entry("D08M03.BMS") == slurp(w.maps / "Sand Fort.bms"));
    EXPECT_TRUE(w.entry("D08M04.BMS") == before);
    EXPECT_TRUE(slurp(w.game / "d08m03.bms") == slurp(w.maps / "Sand Fort.bms"));

    // A file that is not an archive stays byte-identical.
    spit(w.game / "qarn.pff", "PFF3 but not really an archive");
    EXPECT_FALSE(shown(w, putMapIn(w.context, (w.maps / "ridge.BMS").string(), slot, 0, true)));
    EXPECT_EQ(slurp(w.game / "qarn.pff"), "PFF3 but not really an archive");
    EXPECT_TRUE(w.prompts.texts().back().starts_with("Error: "));
}

TEST(RealArchives, ZipChooserReadsEveryKindOfZip) {
    RealWorld w;
    const fs::path src = w.root.path() / "src";
    spit(src / "sub/Deep.BMS", asText(tools::makeBmsMap("Deep", tools::kTypeDeathmatch)));
    spit(src / "notes.txt", std::string(3000, 'n'));
    const std::string map = slurp(src / "sub/Deep.BMS");
    struct Row {
        const char* name;
        std::string command;  // run in `src`, writing `zip`
        std::optional<std::string> password;
    } rows[] = {
        {"stored", "zip -q -0 -r ../z.zip sub notes.txt", {}},
        {"deflated", "zip -q -9 -r ../z.zip sub notes.txt", {}},
        {"encrypted", "zip -q -P secret -r ../z.zip sub notes.txt", std::string("secret")},
        {"deflate64", "7z a -bd -tzip -mm=Deflate64 ../z.zip sub notes.txt >/dev/null", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(w.root.path() / "z.zip");
        ASSERT_TRUE(run("cd '" + src.string() + "' && " + row.command));
        w.prompts.push(Answer::Yes);
        if (row.password) w.prompts.push(row.password);
        w.windows.zipChoiceText = "Deep.BMS";
        const MapTake take = fileFromZip(w.context, (w.root.path() / "z.zip").string());
        const std::string got = shown(w, take.file);
        ASSERT_EQ(w.windows.zipRows.size(), 1u)
            << (w.prompts.asked().empty() ? "" : w.prompts.texts().back());
        EXPECT_EQ(got, (take.folder.path() / "sub/Deep.BMS").string());
        EXPECT_TRUE(slurp(got) == map);
    }
}

// A pipe put in the zip's place while its questions are open waits for no writer: before the
// zip is read it is refused as a zip that cannot be read; once read, the zip listed is the one
// its map comes out of. The zip was opened by name, blocking, at both moments: the window froze
// at the first, and the file step waited past its window at the second.
TEST(RealArchives, AZipSwappedForAPipeWaitsForNoWriter) {
    RealWorld w;
    const fs::path src = w.root.path() / "src";
    const std::string map = deepMap(src / "Deep.BMS");
    const fs::path zip = w.maps / "z.zip";
    const auto pipeInstead = [&zip] {
        fs::remove(zip);
        ASSERT_EQ(::mkfifo(zip.c_str(), 0600), 0);
    };
    const struct {
        const char* name;
        bool whileAsked;   // else while the map is chosen
        std::string file;  // what the take gives: "" for nothing, "map" for the map taken out
    } rows[] = {
        {"while asked about the maps inside", true, ""},
        {"while the map is chosen", false, "map"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(zip);
        ASSERT_TRUE(run("cd '" + src.string() + "' && zip -q '" + zip.string() + "' Deep.BMS"));
        w.prompts.push(Answer::Yes);
        w.prompts.whileShown = [&](const platform::FakePrompts::Asked& asked) {
            if (row.whileAsked && asked.text.starts_with("Kolvane detected a zip")) pipeInstead();
        };
        w.windows.whileChoosing = [&] {
            if (!row.whileAsked) pipeInstead();
        };
        w.windows.zipChoiceText = "Deep.BMS";
        MapTake take;
        ASSERT_TRUE(endsWithoutAWriter(zip, [&] { take = fileFromZip(w.context, zip.string()); }));
        const std::string got = shown(w, take.file);
        if (row.file.empty()) {
            EXPECT_EQ(got, "");
            EXPECT_EQ(w.prompts.texts().back(), "Cannot read the zip file " + zip.string());
        } else {
            EXPECT_TRUE(slurp(got) == map) << got;
        }
        w.prompts.whileShown = {};
    }
}

TEST(RealArchives, PackWholeZipIntoAnArchive) {
    RealWorld w;
    auto r = packfile(w.context, (w.maps / "two maps.zip").string(), "TWO",
                      (w.game / "qarn.pff").string(), true);
    ASSERT_TRUE(r.ok()) << (r ? std::string() : r.error().text);
    EXPECT_EQ(w.entry("Harbour.bms").substr(0, 3), "BMS");
    EXPECT_EQ(w.entry("Canyon.BMS").substr(0, 3), "BMS");
    EXPECT_EQ(w.entry("readme.txt"), "Two maps for the fixture.\r\n");
}

TEST(RealArchives, OutsideProgramStartsThroughTheWindowsRunnerWithTheSlot) {
    RealWorld w;
    const char* bin = std::getenv("QARN_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    platform::PosixProgramRunner real((fs::path(bin) / "tools/standin_game").string());
    Services services{w.settings, w.prompts, real, w.net, w.processes, w.services.paths};
    PutInContext context{services, w.windows, [] { return NewPffArchive(); },
                         [&services] { return NewZipArchive(services); }};
    w.settings.setShellPack(true);
    w.settings.setPackProgram((w.game / "pack.exe").string());
    w.settings.setWarnOverwrite(false);
    std::string slot = "D08M04.BMS";
    ASSERT_TRUE(shown(w, putMapIn(context, (w.maps / "ridge.BMS").string(), slot, 0, true)))
        << (w.prompts.asked().empty() ? "" : w.prompts.texts().back());
    // The stand-in runs detached and writes standin.log in its working folder.
    for (int i = 0; i < 500 && !slurp(w.game / "standin.log").ends_with("\n"); ++i) ::usleep(10000);
    EXPECT_EQ(slurp(w.game / "standin.log"), "cwd=" + w.game.string() +
                                                 "\targ=" + (w.game / "pack.exe").string() +
                                                 "\targ=D08M04.BMS\n");
}

TEST(RealArchives, FixtureMapsCarryValidHeaders) {
    const auto map =
        tools::makeBmsMap("Sand Fort", tools::kTypeCaptureTheFlag | tools::kTypeDeathmatch);
    auto header = archives::BmsHeader::read(map);
    ASSERT_TRUE(header);
    EXPECT_EQ(GetGameTypes(header->gameTypes()), "Deathmatch, Capture the flag");
    EXPECT_EQ(map[3], 15);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(map.data()) + 4), "Sand Fort");
}

// A zip that is refused says what is wrong with it, in words, and the archive stays as it was.
TEST(RealArchives, RefusedZipsSayWhy) {
    RealWorld w;
    const std::string before = slurp(w.game / "qarn.pff");
    const fs::path zip = w.root.path() / "bad.zip";
    // Python code writing the zip named by sys.argv[1] with the zipfile module as z.
    const std::string open = "import zipfile,sys; p=sys.argv[1]; z=zipfile.ZipFile(p,\"w\",";
    struct Row {
        const char* name;
        std::string code;
        const char* says;
    } rows[] = {
        {"escaping name", open + "zipfile.ZIP_DEFLATED); z.writestr(\"../up.txt\",\"x\"*99)",
         "leads outside"},
        {"bzip2 method", open + "zipfile.ZIP_BZIP2); z.writestr(\"b.txt\",\"x\"*99)",
         "compression method"},
        {"damaged data",
         open + "zipfile.ZIP_STORED); z.writestr(\"c.txt\",\"abcdef\"*9); z.close(); "
                "b=open(p,\"rb\").read().replace(b\"abcdefabc\",b\"abcdefXbc\",1); "
                "open(p,\"wb\").write(b)",
         "damaged"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(zip);
        ASSERT_TRUE(run("python3 -c '" + row.code + "' '" + zip.string() + "'"));
        const auto r =
            packfile(w.context, zip.string(), "ALL", (w.game / "qarn.pff").string(), true);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().text.find(row.says), std::string::npos) << r.error().text;
        EXPECT_TRUE(slurp(w.game / "qarn.pff") == before);
    }
}

// The zip reader's password question and its messages reach whoever handed in the ports, at the
// moment and in the order the reader meets them (here the prompts, as the run shows them); the
// quiet reader asks and tells nothing, and its failure alone says why.
TEST(RealArchives, ZipQuestionAndMessagesGoThroughItsPortsOrNowhere) {
    RealWorld w;
    const fs::path src = w.root.path() / "src";
    spit(src / "a.txt", std::string(300, 'a'));
    ASSERT_TRUE(run("cd '" + src.string() + "' && zip -q -P secret ../pw.zip a.txt"));
    const fs::path damaged = w.root.path() / "damaged.zip";
    spit(damaged, std::string(100, 'P'));
    using Kind = platform::FakePrompts::Kind;
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "through the prompts");
        platform::FakePrompts p;
        p.pushText("wrong");
        PromptPasswordQuestion passwords(p);
        platform::Reports messages;
        messages.listen([&p](const platform::Error& e) { platform::show(p, e); });
        const std::unique_ptr<ZipArchive> zip =
            quiet ? NewQuietZipArchive() : NewZipArchive(passwords, &messages);
        EXPECT_FALSE(zip->Get_Contents(damaged.string()));
        EXPECT_EQ(p.asked().size(), quiet ? 0u : 1u) << "shown before the failure comes back";
        ASSERT_TRUE(zip->Get_Contents((w.root.path() / "pw.zip").string()));
        const auto unpacked = zip->UnPack({true}, (w.root.path() / "out").string());
        ASSERT_FALSE(unpacked) << "a wrong password extracted";
        EXPECT_NE(unpacked.error().text.find("the password is not right"), std::string::npos);
        if (quiet) {
            EXPECT_TRUE(p.asked().empty());
            continue;
        }
        ASSERT_EQ(p.asked().size(), 3u);
        EXPECT_EQ(p.asked()[0].kind, Kind::Message);
        EXPECT_EQ(p.asked()[0].text, "Unknown header");
        EXPECT_EQ(p.asked()[0].icon, platform::Icon::None);
        EXPECT_EQ(p.asked()[0].title, "");
        EXPECT_EQ(p.asked()[1].kind, Kind::Password);
        EXPECT_EQ(p.asked()[1].text, "Give Password");
        EXPECT_EQ(p.asked()[1].title, "Password requered");
        EXPECT_EQ(p.asked()[2].kind, Kind::Message);
        EXPECT_EQ(p.asked()[2].text, "Password is incorrect");
        EXPECT_EQ(p.asked()[2].icon, platform::Icon::None);
    }
}

namespace {

// The prompts and the put-in windows, each call checked to come from the thread the test runs
// on, as a window's widgets must.
struct HereOnly final : platform::HereOnlyPrompts, PutInWindows {
    HereOnly(platform::Prompts& prompts, PutInWindows& windows)
        : HereOnlyPrompts(prompts), w(windows) {}
    PutInWindows& w;
    OverwriteAnswer askOverwrite(const std::string& warning, const std::string& archive,
                                 const std::string& slot, bool ticked) override {
        check();
        return w.askOverwrite(warning, archive, slot, ticked);
    }
    int32_t chooseZipEntry(const std::vector<ZipRow>& rows) override {
        check();
        return w.chooseZipEntry(rows);
    }
};

// Walks a road as a window does: each file step on a thread of its own, the rest here.
void walkOffThread(const Road& road) {
    for (const Road::Leg& leg : road.legs()) {
        if (leg.wanted && !leg.wanted()) continue;
        Step said = Step::End;
        if (leg.work)
            std::thread([&] { said = leg.step(); }).join();
        else
            said = leg.step();
        if (said == Step::End) return;
    }
}

}  // namespace

// Every road a window walks asks its questions (the zip's, its password, the overwrite, the
// program after it, the copy's replace) where the user is, and leaves only the files to its file
// steps.
TEST(RealArchives, RoadsAskOnlyOnTheWindowsThread) {
    RealWorld w;
    const fs::path src = w.root.path() / "src";
    const std::string map = deepMap(src / "sub/Deep.BMS");
    const fs::path zip = w.maps / "locked.zip";
    ASSERT_TRUE(run("cd '" + src.string() + "' && zip -q -P secret -r '" + zip.string() + "' sub"));
    w.settings.setMapFolder(w.maps.string());
    HereOnly here(w.prompts, w.windows);
    Services services{w.settings, here, w.runner, w.net, w.processes, w.services.paths};
    PutInContext context{services, here, [] { return NewPffArchive(); },
                         [&services] { return NewZipArchive(services); }};
    WindowRegistry registry;
    MainWindowLogic main(context, false);
    main.listFolder(w.maps.string());
    OpenMapLogic openMap(context, registry);
    // The map a zip's road took out, kept as a window showing it keeps it.
    std::shared_ptr<MapTake> taken;
    const auto zipAnswers = [&] {
        w.prompts.push(Answer::Yes);  // the maps inside
        w.prompts.pushText("secret");
        w.windows.zipChoiceText = "Deep.BMS";
    };
    const struct {
        const char* name;
        std::function<bool()> walk;  // sets the answers, walks the road: whether it ended well
        std::string slot;            // the archive's entry that gets the map, "" for none
        fs::path file;               // the file that gets the map, "" for the one taken out
    } rows[] = {
        {"main window: a map of a zip into a taken slot",
         [&] {
             zipAnswers();
             for (size_t i = 0; i < main.rows().size(); ++i)
                 if (main.rows()[i].name == "locked.zip") main.select(static_cast<int>(i));
             auto turn = std::make_shared<MainWindowLogic::PutInTurn>();
             turn->option = MainWindowLogic::SlotOption::Deathmatch;
             walkOffThread(main.putIn(turn));
             const auto said = MainWindowLogic::putInSaid(*turn);
             return said && *said == "Successfully packed map";
         },
         "D08M04.BMS", w.game / "D08M04.BMS"},
        {"open map: the same by its path",
         [&] {
             zipAnswers();
             auto turn = std::make_shared<OpenMapLogic::PutInTurn>();
             std::string slot;
             walkOffThread(openMap.putIn(turn, zip.string(), OpenMapSlot::CaptureTheFlag, slot,
                                         kPutIntoArchive));
             return turn->end() && *turn->end() == PutInEnd::Done;
         },
         "D08M03.BMS", w.game / "D08M03.BMS"},
        {"auto host: copied into the map folder over a file of its name",
         [&] {
             zipAnswers();
             spit(w.maps / "Deep.BMS", "an older file");
             w.prompts.push(Answer::Yes);  // "... already exists overwrite the file?"
             auto add = std::make_shared<MapFolderCopy>();
             walkOffThread(AutoHostMapFile(context, zip.string(), {}, add));
             return add->target && *add->target == (w.maps / "Deep.BMS").string();
         },
         "", w.maps / "Deep.BMS"},
        {"loose, then a missing program to run after it",
         [&] {
             w.settings.setShellImPlaying(true);
             w.settings.setPlayingProgram((w.game / "gone.exe").string());
             w.prompts.push(Answer::No);  // go on without it?
             auto way = std::make_shared<PutInWay>();
             way->mapFile = (src / "sub/Deep.BMS").string();
             way->slot = "LOOSE.BMS";
             way->mode = kPutLooseOnly;
             walkOffThread(PutMapIn(context, way));
             return way->end && *way->end == PutInEnd::Stopped;
         },
         "", w.game / "LOOSE.BMS"},
        {"map info: a map of a zip",
         [&] {
             zipAnswers();
             taken = std::make_shared<MapTake>();
             taken->file = zip.string();
             walkOffThread(GetFileFromZip(context, taken));
             return taken->file.ok();
         },
         "", ""},
        {"copy to: over a file of its name",
         [&] {
             spit(w.root.path() / "copy.bms", "an older file");
             w.prompts.push(Answer::Yes);  // "This file already exists ... overwrite it?"
             auto copy = std::make_shared<MapCopyTo>();
             walkOffThread(CopyMapTo(services, (src / "sub").string(), "Deep.BMS",
                                     (w.root.path() / "copy.bms").string(), copy));
             return copy->changed && *copy->changed;
         },
         "", w.root.path() / "copy.bms"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.walk()) << (w.prompts.asked().empty() ? "" : w.prompts.texts().back());
        EXPECT_EQ(here.elsewhere, 0);
        if (!row.slot.empty()) {
            EXPECT_TRUE(w.entry(row.slot) == map);
        }
        EXPECT_TRUE(slurp(row.file.empty() ? fs::path(*taken->file) : row.file) == map);
    }
    EXPECT_EQ(w.windows.overwriteAsked.size(), 2u);
    EXPECT_EQ(w.prompts.texts().back(), "This file already exists do you want to overwrite it?");
}
