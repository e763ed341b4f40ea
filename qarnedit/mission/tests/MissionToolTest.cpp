#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "qarnedit/engine/tests/EngineFixture.h"
#include "qarnedit/engine/tests/PffBytes.h"
#include "tools/DemoWorld.h"

using namespace qarnedit::testing;

namespace {

class MissionToolTest : public EngineTest {
protected:
    struct Run {
        int status;
        std::string output;  // standard output and standard error
    };
    // Runs the tool from `workFolder` (the test's own working folder when empty); standard error
    // goes with standard output unless `arguments` send it elsewhere.
    Run run(const std::string& arguments, const std::filesystem::path& workFolder = {},
            const std::string& shellPrefix = {}) {
        const char* build = std::getenv("QARN_BINARY_DIR");
        const std::filesystem::path tool =
            std::filesystem::absolute(build != nullptr ? build : ".") / "tools" / "mission_tool";
        std::string command = shellPrefix +
                              (workFolder.empty() ? "" : "cd " + quoted(workFolder) + " && ") +
                              quoted(tool) + " " + arguments +
                              (arguments.find("2>") == std::string::npos ? " 2>&1" : "");
        Run r{-1, {}};
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return r;
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) r.output.append(chunk, n);
        int raw = ::pclose(pipe);
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return r;
    }
    std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
};

}  // namespace

TEST_F(MissionToolTest, ChecksAndExportsMissionsWithTheirExitStatus) {
    tools::writeDemoWorld(dir, dir / "maps");
    const std::string game = "--game " + quoted(dir) + " ";
    Run check = run(game + "check " + quoted(dir / "missions" / "valley_assault.mis"));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("63 items, 3 events"), std::string::npos) << check.output;

    Run exported = run(game + "export " + quoted(dir / "missions" / "river_crossing.mis") + " " +
                       quoted(dir / "rc.bms"));
    EXPECT_EQ(exported.status, 0) << exported.output;
    std::ifstream a(dir / "rc.bms", std::ios::binary), b(dir / "maps" / "River Crossing.bms");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
              std::string(std::istreambuf_iterator<char>(b), {}));

    writeFile("bad.mis", "begin general_information\r\n  num_items 1\r\n  bogus 1\r\n");
    Run bad = run(game + "check " + quoted(dir / "bad.mis"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("Error in line 3"), std::string::npos) << bad.output;

    writeFile("unknown.mis",
              "begin general_information\r\n  num_items 1\r\nend general_information\r\n"
              "begin item 0\r\n  type_id 999\r\nend item\r\n");
    Run unknown = run(game + "check " + quoted(dir / "unknown.mis"));
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.output.find("definition 999"), std::string::npos) << unknown.output;

    EXPECT_EQ(run(game + "export " + quoted(dir / "missing.mis") + " x.bms").status, 1);
    EXPECT_EQ(run("frobnicate").status, 2);
}

// A real game keeps its item definitions and sky list inside qarn.pff; the tool must read them
// there, from whichever folder it runs, and refuse rather than export every item into the first
// block when it finds no definitions at all.
TEST_F(MissionToolTest, FindsTheGameFilesInTheArchivesAndTheGameFolder) {
    namespace fs = std::filesystem;
    const fs::path game = dir / "game", elsewhere = dir / "elsewhere";
    tools::writeDemoWorld(game, dir / "maps");
    fs::create_directories(elsewhere);
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::vector<PffItem> entries;
    for (const char* name : {"items.def", "sunsets.def"}) {
        entries.push_back({name, slurp(game / name)});
        fs::remove(game / name);
    }
    writeFile("game/qarn.pff", pffBytes(entries));
    fs::copy_file(game / "missions" / "valley_assault.mis", game / "va.mis");
    const std::string expected = slurp(dir / "maps" / "Valley Assault.bms");
    ASSERT_FALSE(expected.empty());

    struct Case {
        const char* what;
        std::string arguments;
        fs::path workFolder;
        int status;
    };
    const std::string inMissions = quoted(game / "missions" / "valley_assault.mis");
    fs::create_directories(elsewhere / "lonely");
    fs::copy_file(game / "va.mis", elsewhere / "lonely" / "va.mis");
    const Case cases[] = {
        {"--game from another folder", "--game " + quoted(game) + " export " + inMissions,
         elsewhere, 0},
        {"the mission's own folder", "export " + quoted(game / "va.mis"), elsewhere, 0},
        {"the folder above the mission's, a game's missions/", "export " + inMissions, elsewhere,
         0},
        {"the working folder", "export " + quoted(elsewhere / "lonely" / "va.mis"), game, 0},
        {"no game folder anywhere", "export " + quoted(elsewhere / "lonely" / "va.mis"), elsewhere,
         1},
        {"--game naming a folder without definitions",
         "--game " + quoted(elsewhere) + " export " + quoted(game / "va.mis"), game, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir / "out.bms";
        fs::remove(out);
        Run r = run(c.arguments + " " + quoted(out), c.workFolder);
        EXPECT_EQ(r.status, c.status) << r.output;
        if (c.status == 0) {
            EXPECT_EQ(slurp(out), expected) << r.output;
        } else {
            EXPECT_FALSE(fs::exists(out));
            EXPECT_NE(r.output.find("no item definitions"), std::string::npos) << r.output;
        }
    }
    Run check = run("check " + quoted(elsewhere / "lonely" / "va.mis"), elsewhere);
    EXPECT_EQ(check.status, 1) << check.output;
    EXPECT_NE(check.output.find("no item definitions"), std::string::npos) << check.output;
    check = run("--game " + quoted(game) + " check " + inMissions, elsewhere);
    EXPECT_EQ(check.status, 0) << check.output;
}

// A mission the map cannot hold whole is exported as the editor exports it, cut to fit, and the
// tool says so and ends with status 1, as its check does.
TEST_F(MissionToolTest, AnExportCutToFitIsWrittenAndSaidWithStatusOne) {
    tools::writeDemoWorld(dir, dir / "maps");
    std::string mission =
        "begin general_information\r\n  num_items 300\r\nend general_information\r\n";
    for (int i = 0; i < 300; ++i)
        mission += "begin item " + std::to_string(i) + "\r\n  type_id 100\r\n  position " +
                   std::to_string(256 * i) + " 0 0\r\nend item\r\n";
    writeFile("crowd.mis", mission);
    const std::string game = "--game " + quoted(dir) + " ";
    Run check = run(game + "check " + quoted(dir / "crowd.mis"));
    EXPECT_EQ(check.status, 1) << check.output;
    const std::filesystem::path out = dir / "crowd.bms";
    Run exported = run(game + "export " + quoted(dir / "crowd.mis") + " " + quoted(out));
    EXPECT_EQ(exported.status, 1) << exported.output;
    EXPECT_TRUE(std::filesystem::exists(out)) << "written all the same";
    EXPECT_NE(exported.output.find(out.string() + " was written, but it is not the whole mission"),
              std::string::npos)
        << exported.output;
    // Each problem the check names, the export names in the same words.
    const std::string said = (dir / "crowd.mis").string() + ": ";
    int lines = 0;
    for (size_t at = check.output.find(said); at != std::string::npos;
         at = check.output.find(said, at + 1)) {
        const std::string line = check.output.substr(at, check.output.find('\n', at) + 1 - at);
        if (line.find(" items, ") != std::string::npos) continue;  // the check's count
        ++lines;
        EXPECT_NE(exported.output.find(line), std::string::npos) << line << exported.output;
    }
    EXPECT_GT(lines, 0) << check.output;
}

// An item whose definition items.def lacks makes the check fail; the export of that mission
// fails too, in the check's words, with the map written all the same (the game would take the
// item for something else).
TEST_F(MissionToolTest, AnExportOfAMissionTheCheckRejectsSaysWhyWithStatusOne) {
    tools::writeDemoWorld(dir, dir / "maps");
    const std::string game = "--game " + quoted(dir) + " ";
    writeFile("unknown.mis",
              "begin general_information\r\n  num_items 2\r\nend general_information\r\n"
              "begin item 0\r\n  type_id 999\r\nend item\r\n"
              "begin item 1\r\n  type_id 6005\r\nend item\r\n");
    Run check = run(game + "check " + quoted(dir / "unknown.mis"));
    EXPECT_EQ(check.status, 1) << check.output;
    const std::string said = (dir / "unknown.mis").string() + ": item 0 (serial ";
    const size_t at = check.output.find(said);
    ASSERT_NE(at, std::string::npos) << check.output;
    const std::string line = check.output.substr(at, check.output.find('\n', at) + 1 - at);
    EXPECT_NE(line.find("names definition 999, which items.def does not hold"), std::string::npos)
        << line;

    const std::filesystem::path out = dir / "unknown.bms";
    Run exported = run(game + "export " + quoted(dir / "unknown.mis") + " " + quoted(out));
    EXPECT_EQ(exported.status, 1) << exported.output;
    EXPECT_NE(exported.output.find(line), std::string::npos) << exported.output;
    EXPECT_NE(exported.output.find(out.string() + " was written, but it is not the whole mission"),
              std::string::npos)
        << exported.output;
    EXPECT_TRUE(std::filesystem::exists(out));
}

// A number past what its field holds (32 bits for most) is no other number: the check names its
// line and fails, and the export fails in the same words, the map written all the same.
TEST_F(MissionToolTest, NumbersPastTheirFieldsFailTheCheckAndTheExport) {
    tools::writeDemoWorld(dir, dir / "maps");
    const std::string game = "--game " + quoted(dir) + " ";
    const std::filesystem::path out = dir / "n.bms";
    for (const std::string key : {"position", "attrib", "fog_level", "wind", "num_items"}) {
        SCOPED_TRACE(key);
        const std::string value = key == "wind" ? "5 4295044096" : "4295044096";
        const std::string line = "  " + key + " " + value + (key == "position" ? " 0 0" : "");
        const bool inItem = key == "position";
        writeFile("n.mis", "begin general_information\r\n  num_items 1\r\n" +
                               (inItem ? "" : line + "\r\n") +
                               "end general_information\r\nbegin item 0\r\n  type_id 100\r\n" +
                               (inItem ? line + "\r\n" : "") + "end item\r\n");
        const Run check = run(game + "check " + quoted(dir / "n.mis"));
        EXPECT_EQ(check.status, 1) << check.output;
        const size_t at = check.output.find(key + " 4295044096 does not fit its field (32 bits");
        ASSERT_NE(at, std::string::npos) << check.output;
        const size_t start = check.output.rfind('\n', at) + 1;
        const std::string said = check.output.substr(start, check.output.find('\n', at) - start);
        std::filesystem::remove(out);
        const Run exported = run(game + "export " + quoted(dir / "n.mis") + " " + quoted(out));
        EXPECT_EQ(exported.status, 1) << exported.output;
        EXPECT_NE(exported.output.find(said), std::string::npos) << said << exported.output;
        EXPECT_NE(exported.output.find("is not the whole mission"), std::string::npos)
            << exported.output;
        EXPECT_TRUE(std::filesystem::exists(out));
    }
}

// A number of ten million digits is said in a line, not quoted whole: the report names its line
// and field and stays short enough for a message box.
TEST_F(MissionToolTest, AHugeNumberIsQuotedShortened) {
    tools::writeDemoWorld(dir, dir / "maps");
    writeFile("huge.mis",
              "begin general_information\r\n  num_items 1\r\nend general_information\r\n"
              "begin item 0\r\n  type_id 100\r\n  position " +
                  std::string(10'000'000, '9') + " 0 0\r\nend item\r\n");
    const Run check = run("--game " + quoted(dir) + " check " + quoted(dir / "huge.mis"));
    EXPECT_EQ(check.status, 1);
    EXPECT_LT(check.output.size(), 2000u) << check.output.substr(0, 2000);
    EXPECT_NE(check.output.find("Line 6: position 99999999999999999999… (10000000 characters) "
                                "does not fit its field"),
              std::string::npos)
        << check.output.substr(0, 2000);
}

// A number that the game folder's files (item definitions, skies, a terrain) do not hold in its
// field is said with the file and its line, and fails the check: read wrapped or saturated, it
// would stand as another number and the mission be blamed for it.
TEST_F(MissionToolTest, NumbersPastTheirFieldsInTheGameFilesFailTheCheck) {
    const struct {
        const char* file;
        const char* lines;  // put before the file's own
        const char* said;
    } cases[] = {
        {"items.def", "begin Huge\r\nid 4295067396\r\nend\r\n",
         "items.def: Line 2: id 4295067396 does not fit its field (32 bits"},
        {"sunsets.def", "begin HUGE\r\nid 259\r\nend\r\n",
         "sunsets.def: Line 2: id 259 does not fit its field (8 bits"},
        {"valley.trn", "type 1 2 300 dirt\r\n",
         "valley.trn: Line 1: type 300 does not fit its field (8 bits"},
        {"valley.trn", "water_height 65536\r\n",
         "valley.trn: Line 1: water_height 65536 does not fit its field (17 bits: -65536 to "
         "65535); it is read as 0."},
        {"valley.trn", "fog_color 0 -129 0\r\n",
         "valley.trn: Line 1: fog_color -129 does not fit its field (8 bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + std::string(" ") + c.lines);
        std::filesystem::remove_all(dir / "game");
        tools::writeDemoWorld(dir / "game", dir / "maps");
        const std::filesystem::path file = dir / "game" / c.file;
        std::ifstream in(file, std::ios::binary);
        const std::string own{std::istreambuf_iterator<char>(in), {}};
        in.close();
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.lines << own;
        const Run check = run("--game " + quoted(dir / "game") + " check " +
                              quoted(dir / "game" / "missions" / "valley_assault.mis"));
        EXPECT_EQ(check.status, 1) << check.output;
        EXPECT_NE(check.output.find(c.said), std::string::npos) << check.output;
    }
}

// What the map cannot hold as the mission has it (a text longer than its field, a time outside
// its 16 bits, rows past an event's ten, a number past its field's bits, group flags it has no
// bits for) or names in its place (a terrain or sky the game folder lacks) fails the check, and
// the export in the same words with the map written all the same; at the very limits both pass.
TEST_F(MissionToolTest, WhatTheMapWouldCutOrClampFailsTheCheckAndTheExport) {
    tools::writeDemoWorld(dir, dir / "maps");
    const std::string game = "--game " + quoted(dir) + " ";
    // At the limits: an item's 16- and 8-bit fields full, a teammate's byte full, the map's
    // farthest position, the demo's terrain and sky.
    struct Mission {
        std::string name = std::string(32, 'n'), designer = std::string(32, 'd'),
                    wav = std::string(12, 'w') + ".wav";
        int delay = 1310, reset = 0, triggers = 10, actions = 1;
        std::string general = "  terrain valley\r\n  sunset 1\r\n  teammate 255 -128\r\n";
        std::string item =
            "  position 8388607 -8388608 0\r\n  fov 65535\r\n"
            "  facing 0 -32768\r\n  team 255\r\n  map_symbol -128\r\n";
        std::string group = "  attrib 3\r\n";
    };
    auto write = [&](const Mission& m) {
        std::string text = "begin general_information\r\n  name \"" + m.name +
                           "\"\r\n  designer \"" + m.designer + "\"\r\n" + m.general +
                           "  num_items 1\r\n  num_events 1\r\nend general_information\r\n"
                           "begin item 0\r\n  type_id 100\r\n" +
                           m.item +
                           "end item\r\n"
                           "begin group 3\r\n" +
                           m.group +
                           "end group\r\n"
                           "begin wav_list 1\r\n  file_name \"" +
                           m.wav +
                           "\"\r\nend wav_list\r\n"
                           "begin event 0\r\n  name \"Ambush\"\r\n  reset_value " +
                           std::to_string(m.reset) + "\r\n  delay_value " +
                           std::to_string(m.delay) + "\r\n";
        for (const auto& [kind, rows] :
             {std::pair{"triggers", m.triggers}, {"actions", m.actions}}) {
            text += "  begin " + std::string(kind) + " " + std::to_string(rows) + "\r\n";
            for (int r = 0; r < rows; ++r) text += "    0 1 5 1 0 0 0 0\r\n";
            text += "  end " + std::string(kind) + "\r\n";
        }
        writeFile("m.mis", text + "end event\r\n");
    };
    const std::filesystem::path out = dir / "m.bms";
    auto check = [&] { return run(game + "check " + quoted(dir / "m.mis")); };
    auto exportIt = [&] {
        std::filesystem::remove(out);
        return run(game + "export " + quoted(dir / "m.mis") + " " + quoted(out));
    };

    write({});
    Run fine = check();
    EXPECT_EQ(fine.status, 0) << fine.output;
    fine = exportIt();
    EXPECT_EQ(fine.status, 0) << fine.output;

    struct Case {
        const char* what;
        Mission mission;
        std::string said;
    };
    auto with = [](auto change) {
        Mission m;
        change(m);
        return m;
    };
    const Case cases[] = {
        {"a mission name over 32 bytes", with([](Mission& m) { m.name += "x"; }),
         "the mission name is 33 bytes long; the map holds its first 32"},
        {"a designer over 32 bytes", with([](Mission& m) { m.designer += "xyz"; }),
         "the designer's name is 35 bytes long; the map holds its first 32"},
        {"a sound file name over 16 bytes", with([](Mission& m) { m.wav = "w" + m.wav; }),
         "the file name of wav list 1 is 17 bytes long; the map holds its first 16"},
        {"a delay past the longest", with([](Mission& m) { m.delay = 1311; }),
         "event 0 (\"Ambush\") has a delay of 1311 seconds, outside the 0 to 1310 the map "
         "holds; it is written as 1310.7"},
        {"a negative reset time", with([](Mission& m) { m.reset = -5; }),
         "event 0 (\"Ambush\") has a reset time of -5 seconds, outside the 0 to 1310 the map "
         "holds; it is written as 0"},
        {"eleven trigger rows", with([](Mission& m) { m.triggers = 11; }),
         "event 0 has more than the 10 trigger rows an event holds"},
        {"twelve action rows", with([](Mission& m) { m.actions = 12; }),
         "event 0 has more than the 10 action rows an event holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.mission);
        Run checked = check();
        EXPECT_EQ(checked.status, 1) << checked.output;
        const size_t at = checked.output.find(c.said);
        if (at == std::string::npos) {
            ADD_FAILURE() << checked.output;
            continue;
        }
        const size_t start = checked.output.rfind('\n', at) + 1;
        const std::string line =
            checked.output.substr(start, checked.output.find('\n', at) + 1 - start);
        Run exported = exportIt();
        EXPECT_EQ(exported.status, 1) << exported.output;
        EXPECT_NE(exported.output.find(line), std::string::npos) << exported.output;
        EXPECT_NE(exported.output.find("is not the whole mission"), std::string::npos)
            << exported.output;
        EXPECT_TRUE(std::filesystem::exists(out));
    }
    // Every number past its field, group flags past theirs, a sky and a terrain the game folder
    // lacks, all in one mission: each is named, by the check and by the export alike.
    write(with([](Mission& m) {
        m.item +=
            "  position 8388608 0 0\r\n  fov 65536\r\n  facing 0 -32769\r\n  team 256\r\n"
            "  map_symbol -129\r\n";
        m.general +=
            "  teammate 256 0\r\n  default_loadout 2 300 0 0 0 0\r\n  sunset 999\r\n"
            "  terrain nowhere\r\n";
        m.group = "  attrib 6\r\n";
    }));
    const Run checked = check(), exported = exportIt();
    EXPECT_EQ(checked.status, 1) << checked.output;
    EXPECT_EQ(exported.status, 1) << exported.output;
    EXPECT_TRUE(std::filesystem::exists(out));
    for (const char* said : {
             "item 0 (serial 1) has x 8388608, outside the map's positions",
             "item 0 (serial 1) has fov 65536, more than the 16 bits the map holds it in",
             "item 0 (serial 1) has facing2 -32769, more than the 16 bits the map holds it in",
             "item 0 (serial 1) has team 256, more than the 8 bits the map holds it in",
             "item 0 (serial 1) has map_symbol -129, more than the 8 bits the map holds it in",
             "the primary teammate is 256, more than the 8 bits the map holds it in",
             ", class 2 is 300, more than the 8 bits the map holds it in",
             "group 3 has flags 6; the map holds bits 0 and 1 alone, and gets 2",
             "the sky 999 is not in the game folder's sky list (sunsets.def); the map gets the sky "
             "0",
             "the terrain \"nowhere\" is not in the game folder (no nowhere.trn",
         }) {
        const size_t at = checked.output.find(said);
        if (at == std::string::npos) {
            ADD_FAILURE() << said << "\n" << checked.output;
            continue;
        }
        const size_t start = checked.output.rfind('\n', at) + 1;
        const std::string line =
            checked.output.substr(start, checked.output.find('\n', at) + 1 - start);
        EXPECT_NE(exported.output.find(line), std::string::npos) << line << exported.output;
    }
    // No sky list at all: the map gets no sky.
    write({});
    ASSERT_TRUE(std::filesystem::remove(dir / "sunsets.def"));
    Run skyless = check();
    EXPECT_EQ(skyless.status, 1) << skyless.output;
    EXPECT_NE(skyless.output.find("the sky 1 is not in the game folder (no sky list, sunsets.def)"),
              std::string::npos)
        << skyless.output;
}

// --help and --version answer on standard output with status 0; a wrong command line gets the
// same usage on standard error with status 2.
TEST_F(MissionToolTest, AnswersHelpAndVersionOnStandardOutput) {
    Run help = run("--help 2>/dev/null");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Usage: mission_tool [--game <folder>] export"), std::string::npos)
        << help.output;
    EXPECT_NE(help.output.find("--version  show the version and exit"), std::string::npos);
    Run version = run("--version 2>/dev/null");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string("mission_tool ") + QARN_VERSION + "\n");
    Run wrong = run("frobnicate 2>&1 >/dev/null");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.output.find("Usage: mission_tool"), std::string::npos) << wrong.output;
}

// A file-size limit (ulimit -f) fails the export like a full disk: said, no temporary file left,
// rather than the tool killed by SIGXFSZ halfway through the write.
TEST_F(MissionToolTest, AFileSizeLimitFailsTheExportWithAMessage) {
    tools::writeDemoWorld(dir, dir / "maps");
    ASSERT_GT(std::filesystem::file_size(dir / "maps" / "Valley Assault.bms"), 1024u);
    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directories(out);
    Run r = run("--game " + quoted(dir) + " export " +
                    quoted(dir / "missions" / "valley_assault.mis") + " " + quoted(out / "va.bms"),
                {}, "ulimit -f 1 && ");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("too large"), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::is_empty(out)) << "nor a temporary file";
}
