// Starting the game, the editor and the tools; the editor's data files; the user-program list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "TestWorld.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeProgramRunner.h"
#include "questral/core/Launch.h"

using namespace questral;
using namespace testworld;
using platform::Answer;

namespace {

struct LaunchWorld : World {
    // The context is built over the world's services, so launches reach the fake runner, the
    // scripted prompts and the world's settings.
    LaunchContext launch{services};

    // Writes a tiny shell script with full owner permissions, so the file counts as a program that
    // can be started directly.
    void executable(const fs::path& p) {
        spit(p, "#!/bin/sh\n");
        fs::permissions(p, fs::perms::owner_all);
    }
    // Expects exactly one started program. With none, it returns a static empty record, so the
    // caller's field checks fail rather than reading front() of an empty vector.
    const platform::FakeProgramRunner::Started& only() {
        EXPECT_EQ(runner.started.size(), 1u);
        static platform::FakeProgramRunner::Started none;
        return runner.started.empty() ? none : runner.started.front();
    }
};

using Args = std::vector<std::string>;

}  // namespace

// Blanks separate words. Double quotes group blanks into a word and are removed, even in the
// middle of a word. A doubled quote inside quotes gives one quote, and an empty pair gives an
// empty word. Shell characters stay plain words.
TEST(Launch, ParametersSplitLikeACommandLine) {
    const struct {
        const char* text;
        Args args;
    } rows[] = {
        {"", {}},
        {"   ", {}},
        {"/D /S", {"/D", "/S"}},
        {"  /L   /NOSKINS ", {"/L", "/NOSKINS"}},
        {"/D \"my server\" /S", {"/D", "my server", "/S"}},
        {"-name=\"A B\"", {"-name=A B"}},
        {"\"\"", {""}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"; rm -rf ~", {";", "rm", "-rf", "~"}},  // data, never a shell
    };
    for (const auto& r : rows) EXPECT_EQ(SplitParameters(r.text), r.args) << r.text;
}

// The program name is matched case-blind in the game folder. The parameters go through
// SplitParameters, so "my server" arrives as one argument. The working folder is the game folder,
// and no question is asked.
TEST(Launch, GameStartsFromTheGameFolderWithItsParameters) {
    LaunchWorld w;
    spit(w.game / "qarndem.exe", "stand-in");  // any letter case
    w.settings.setGameParameters("/D \"my server\"");
    EXPECT_TRUE(launchQARN(w.launch));
    const auto& s = w.only();
    EXPECT_EQ(s.program, w.game / "qarndem.exe");
    EXPECT_EQ(s.args, (Args{"/D", "my server"}));
    EXPECT_EQ(s.workingFolder, w.game);
    EXPECT_TRUE(w.prompts.asked().empty());
}

// Wine on a new prefix works for most of a minute before the game runs, or gives up with exit
// status 1 and a reason on its output: the watch waits through the first, tells the second.
TEST(Launch, GameStartIsWatchedUntilItRunsOrFailsAtOnce) {
    enum class Ends { Fails, Signalled, EndsWell, Runs, RunsAfterWineboot };
    const struct {
        const char* name;
        Ends ends;
        GameStartWatch::State state;
        // Each row names how the start ends, the state the watch must reach, the fake 250 ms ticks
        // it takes and the failure text expected.
        int64_t stepsOf250Ms;  // until the state is no longer Starting
        std::string text;
    } rows[] = {
        {"wine gives up after making its prefix", Ends::Fails, GameStartWatch::State::Failed, 160,
         "Could not start GAME: the game exited at once: exit status 1.\r\n\r\n"
         "The last lines it wrote:\r\nline 3\r\nline 4\r\nline 5\r\nline 6\r\nline 7\r\n"
         "line 8\r\nline 9\r\nwine: Bad EXE format for GAME."},
        {"the game crashes", Ends::Signalled, GameStartWatch::State::Failed, 3,
         "Could not start GAME: the game exited at once: it was stopped by signal 11."},
        {"a runner hands over and leaves", Ends::EndsWell, GameStartWatch::State::Started, 3, ""},
        {"the game runs", Ends::Runs, GameStartWatch::State::Started, 20, ""},
        {"the game runs after wineboot", Ends::RunsAfterWineboot, GameStartWatch::State::Started,
         179, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LaunchWorld w;
        platform::FakeClock clock;
        // The watch reads time from a fake clock, so the loop below advances time without
        // sleeping.
        w.launch.clock = &clock;
        // The file is not a real program, but the fake runner starts it anyway.
        spit(w.game / "QARNDEM.EXE", "text, not a program");
        auto program = std::make_shared<platform::FakeStartedProgram>();
        w.runner.nextWatch = program;
        const auto started = launchQARN(w.launch);
        ASSERT_TRUE(started);
        const auto watch = *started;
        ASSERT_TRUE(watch);
        // The watch looks at running process names. The game's name is present throughout, and
        // wineboot.exe is added for the two wineboot rows.
        w.processes.names = {"wine64-preloader", "QARNDEM.EXE"};
        if (row.ends == Ends::Fails || row.ends == Ends::RunsAfterWineboot)
            w.processes.names.push_back("wineboot.exe");
        int64_t steps = 0;
        // The 1000-tick cap ends the loop if the watch never leaves Starting, so a hung watch
        // fails on the step count instead of looping forever.
        while (watch->step() == GameStartWatch::State::Starting && steps < 1000) {
            clock.advance(250);
            ++steps;
            // Only the wineboot rows can reach tick 160 while still starting. There the last name,
            // wineboot.exe, goes away.
            if (steps == 160 && row.ends != Ends::Runs) w.processes.names.pop_back();
            if (steps == 160 && row.ends == Ends::Fails) {
                for (int i = 0; i < 10; ++i) program->output += "line " + std::to_string(i) + "\n";
                program->output += "\n  \nwine: Bad EXE format for " +
                                   (w.game / "QARNDEM.EXE").string() + ".\r\n\n";
                // The second field is false for an ordinary exit status, while the rows below set
                // it to true for a stop by signal, which the failure text words differently.
                program->ended = platform::ProgramExit{1, false};
            }
            if (steps == 3 && row.ends == Ends::Signalled) program->ended = {{11, true}};
            if (steps == 3 && row.ends == Ends::EndsWell) program->ended = {{0, false}};
        }
        EXPECT_EQ(watch->state(), row.state);
        EXPECT_EQ(steps, row.stepsOf250Ms);
        std::string text = watch->failureText();
        // The temporary game path is replaced by GAME so the expected text does not depend on
        // where the test folder was made.
        for (size_t at; (at = text.find((w.game / "QARNDEM.EXE").string())) != std::string::npos;)
            text.replace(at, (w.game / "QARNDEM.EXE").string().size(), "GAME");
        EXPECT_EQ(text, row.text);
        EXPECT_TRUE(w.prompts.asked().empty());
    }

    // Without a watch the start is as before: nothing to follow.
    LaunchWorld w;
    spit(w.game / "QARNDEM.EXE", "x");
    const auto started = launchQARN(w.launch);
    ASSERT_TRUE(started);
    // The runner was given no watch, so the start succeeds with an empty watch and exactly one
    // program started.
    EXPECT_FALSE(*started);
    EXPECT_EQ(w.runner.started.size(), 1u);
}

TEST(Launch, MissingProgramsSayWhatIsMissingForTheOptionsToFollow) {
    const struct {
        const char* what;
        // Each row adapts its command to a Result<void> so one loop can check all four.
        platform::Result<void> (*run)(LaunchContext&);
        const char* text;
    } rows[] = {
        {"game",
         [](LaunchContext& c) -> platform::Result<void> {
             // launchQARN returns a watch on success. Only its error matters here, so a success is
             // turned into an empty result.
             if (auto started = launchQARN(c); !started) return started.error();
             return {};
         },
         "Game file 'qarndem.exe' not found!!!!! Please select your game folder in the options "
         "window!!!"},
        {"editor", LaunchEditor,
         "Can't find the editor program! Please select it in the options window.\r\n"},
        {"convertor", LaunchConvertor,
         "can't find the file 'KV3BMStoMIS.exe' please select it in the options window.\r\n"},
        {"tintora", LaunchColourPicker,
         "can't find the file 'Tintora.EXE' please select it in the options window.\r\n"},
    };
    for (const auto& r : rows) {
        LaunchWorld w;
        const auto started = r.run(w.launch);
        EXPECT_TRUE(w.runner.started.empty()) << r.what;
        ASSERT_FALSE(started) << r.what;
        // rfind at position 0 can only match at the start, so this is a prefix test, and the
        // message may go on after the part shown.
        EXPECT_EQ(started.error().text.rfind(r.text, 0), 0u)
            << r.what << ": " << started.error().text;
        // Every one of these errors carries kProgramMissing, and none of them starts a program or
        // asks a question.
        EXPECT_EQ(started.error().code, kProgramMissing) << r.what;
        EXPECT_TRUE(w.prompts.asked().empty()) << r.what;
    }
    // A program of the user's own list is not in the options.
    LaunchWorld w;
    const auto started = StartUserProgram(w.launch, (w.program / "gone").string());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().text, "File not found please change the program path.");
    // This error has its own wording and a code other than kProgramMissing, as the program path
    // comes from the user's list rather than the options.
    EXPECT_NE(started.error().code, kProgramMissing);
}

TEST(Launch, EditorAndToolsStartWhereTheyLive) {
    {  // our own editor, beside the launcher, working in the game folder
        LaunchWorld w;
        // The three data files are already present in other letter cases, so there is nothing to
        // extract before the editor starts with the single argument "0".
        for (auto* f : {"TEXT.BIN", "Kv3items.bin", "SUNSETS.DEF"}) spit(w.game / f, "x");
        w.executable(w.program / "qarnedit");
        EXPECT_TRUE(LaunchEditor(w.launch));
        const auto& s = w.only();
        EXPECT_EQ(s.program, w.program / "qarnedit");
        EXPECT_EQ(s.args, Args{"0"});
        EXPECT_EQ(s.workingFolder, w.game);
    }
    {  // the maker's editor: a Windows program in the game folder, through the runner
        LaunchWorld w;
        for (auto* f : {"text.bin", "KV3ITEMS.BIN", "sunsets.def"}) spit(w.game / f, "x");
        spit(w.game / "qarnmedfc2.exe", "x");
        // The configured name differs in case from the file on disk, and the editor is still found
        // and started from the game folder.
        w.settings.setEditorExe("QARNMEDFC2.EXE");
        EXPECT_TRUE(LaunchEditor(w.launch));
        EXPECT_EQ(w.only().program, w.game / "qarnmedfc2.exe");
        EXPECT_TRUE(w.prompts.asked().empty());  // present in another case: no question
    }
    {
        LaunchWorld w;
        w.executable(w.root.path() / "tools/tintora");
        w.settings.setColourPicker((w.root.path() / "tools/tintora").string());
        EXPECT_TRUE(LaunchColourPicker(w.launch));
        // A tool given by full path runs in its own folder with the argument "0".
        EXPECT_EQ(w.only().workingFolder, w.root.path() / "tools");
        EXPECT_EQ(w.only().args, Args{"0"});
    }
    {  // user programs get no made-up argument; documents open in their own program
        LaunchWorld w;
        w.executable(w.root.path() / "bin/tool");
        spit(w.root.path() / "notes.txt", "x");
        EXPECT_TRUE(StartUserProgram(w.launch, (w.root.path() / "bin/tool").string()));
        // The second path is a text file. It goes to runner.opened, not to started, which is why
        // only() still sees exactly one start and that start has no arguments.
        EXPECT_TRUE(StartUserProgram(w.launch, (w.root.path() / "notes.txt").string()));
        EXPECT_TRUE(w.only().args.empty());
        EXPECT_EQ(w.runner.opened, Args{(w.root.path() / "notes.txt").string()});
    }
}

TEST(Launch, AFailedStartIsSaid) {
    LaunchWorld w;
    spit(w.game / "QARNDEM.EXE", "x");
    // The runner's own reason must reach the user, and the error is marked Critical.
    w.runner.nextResult = platform::startFailure("No program to run Windows programs with");
    const auto started = launchQARN(w.launch);
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().text.find("No program to run Windows programs with"),
              std::string::npos);
    EXPECT_EQ(started.error().severity, platform::Severity::Critical);
}

TEST(Launch, GameStartsThroughTheRunnerWithoutBeingWaitedFor) {
    LaunchWorld w;
    const char* bin = std::getenv("QARN_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    platform::PosixProgramRunner real((fs::path(bin) / "tools/standin_game").string());
    Services services{w.settings, w.prompts, real, w.net, w.processes, w.services.paths};
    LaunchContext launch{services};
    spit(w.game / "QARNDEM.EXE", "stand-in");
    w.settings.setGameParameters("/L \"a b\"");
    // The game runs until the test lets it end: had the launch waited for it, it would never
    // have returned; a minute's guard lets the game go then, and the test fail.
    const fs::path release = w.root.path() / "release";
    ::setenv("QARN_STANDIN_UNTIL", release.c_str(), 1);
    // Both flags are atomic because the guard thread reads and writes them while the test thread
    // runs.
    std::atomic<bool> returned{false}, freed{false};
    std::thread guard([&] {
        // The guard polls 6000 times at 10 ms, about a minute, for the launch to return before
        // releasing the game itself.
        for (int i = 0; i < 6000 && !returned; ++i) ::usleep(10000);
        if (returned) return;
        freed = true;
        spit(release, "");
    });
    EXPECT_TRUE(launchQARN(launch));
    returned = true;
    guard.join();
    ::unsetenv("QARN_STANDIN_UNTIL");
    EXPECT_FALSE(freed) << "the launch waited for the game to end";
    spit(release, "");
    for (int i = 0; i < 6000 && !slurp(w.game / "standin.log").ends_with("\n"); ++i)
        ::usleep(10000);
    EXPECT_EQ(slurp(w.game / "standin.log"), "cwd=" + w.game.string() +
                                                 "\targ=" + (w.game / "QARNDEM.EXE").string() +
                                                 "\targ=/L\targ=a b\n");
    EXPECT_TRUE(w.prompts.asked().empty());
}

TEST(EditorFiles, WrittenOnceAfterAskingAndOnlyWhenMissing) {
    LaunchWorld w;
    spit(w.game / "sunsets.def", "mine");  // present in another case: kept, not asked for
    // The questions come in the shipped order, and each answer is used by the next question asked.
    w.prompts.push(Answer::Yes);           // text.bin
    w.prompts.push(Answer::No);            // Kv3items.bin
    ASSERT_TRUE(ExtractEditorFiles(w.launch, w.game.string()));
    EXPECT_EQ(w.prompts.texts(),
              (Args{"The editor needs the 'text.bin' file do you want to extract it now?",
                    "The editor needs the 'Kv3items.bin' file do you want to extract it now?"}));
    // editorFiles[0] holds the bytes for the first file asked about, and TEXT.BIN must hold
    // exactly those bytes.
    const auto& text = w.launch.editorFiles[0];
    EXPECT_EQ(slurp(w.game / "TEXT.BIN"), std::string(text.bytes.begin(), text.bytes.end()));
    EXPECT_EQ(slurp(w.game / "TEXT.BIN").substr(0, 4), "RTXT");
    EXPECT_FALSE(fs::exists(w.game / "Kv3items.bin"));
    EXPECT_EQ(slurp(w.game / "sunsets.def"), "mine");
    EXPECT_FALSE(fs::exists(w.game / "SUNSETS.DEF"));
    // Only what is missing is asked for again; nothing left behind but the files.
    w.prompts.push(Answer::Yes);
    ASSERT_TRUE(ExtractEditorFiles(w.launch, w.game.string()));
    // asked() counts every question so far. Only the missing Kv3items.bin is asked about on the
    // second run, taking the total from two to three.
    EXPECT_EQ(w.prompts.asked().size(), 3u);
    EXPECT_EQ(slurp(w.game / "Kv3items.bin").substr(0, 4), "RTXT");
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(w.game)) ++files;
    // Exactly three files remain, so the extraction leaves no temporary files in the game folder.
    EXPECT_EQ(files, 3u);
}

TEST(EditorFiles, ShippedSkyListNamesTwentyFiveSkies) {
    const auto files = qarnedit::shippedEditorFiles();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_STREQ(files[2].name, "SUNSETS.DEF");
    const std::string sky(files[2].bytes.begin(), files[2].bytes.end());
    size_t begins = 0;
    // Each search restarts one past the last hit, so every "begin " is counted once.
    for (size_t at = sky.find("begin "); at != std::string::npos; at = sky.find("begin ", at + 1))
        ++begins;
    EXPECT_EQ(begins, 25u);
    // The sky list must open with the DAY1 block.
    EXPECT_EQ(sky.rfind("begin DAY1\r\nid 0\r\n", 0), 0u);
}

TEST(EditorFiles, AFailedWriteIsReportedAndTheEditorStillStarts) {
    LaunchWorld w;
    w.executable(w.program / "qarnedit");
    // The hook names one step by name and is cleared right after the launch, before the checks
    // below.
    platform::setWriteFaultHook([](const char* step) { return std::string(step) != "fsync"; });
    for (int i = 0; i < 3; ++i) w.prompts.push(Answer::Yes);
    EXPECT_TRUE(LaunchEditor(w.launch));
    platform::setWriteFaultHook({});
    const auto texts = w.prompts.texts();
    ASSERT_EQ(texts.size(), 3u);
    // Only three messages appear: the first question, an error for that failed write, and the
    // final warning. The other two files are never asked about once a write has failed.
    EXPECT_EQ(texts[1].rfind("Error: Extracting editor files75\r\n", 0), 0u) << texts[1];
    EXPECT_EQ(texts[2],
              "Failed to extract the files to the right folder. Editor may not work properly.");
    EXPECT_EQ(w.only().program, w.program / "qarnedit");
    EXPECT_TRUE(fs::is_empty(w.game));  // no half-written file left to count as present
}

TEST(UserPrograms, GapsAreSkippedAndNamesKeepTheirPaths) {
    LaunchWorld w;
    // The total is the highest entry number: with a total of 2, entries 0 to 2 are read. The
    // missing entry 1 is skipped, and entry 5 lies beyond the total and is ignored.
    w.settings.setProgramsTotal(2);
    w.settings.setProgram(0, "Zero", "/p/zero");
    w.settings.setProgram(2, "Two", "/p/two");  // entry 1 missing
    w.settings.setProgram(5, "Stale", "/p/stale");
    EXPECT_EQ(LoadUserPrograms(w.settings),
              (std::vector<UserProgram>{{"Zero", "/p/zero"}, {"Two", "/p/two"}}));

    // The manager works on its own list, and nothing reaches the settings until save().
    ProgramManager pm(w.services);
    ASSERT_TRUE(pm.add({"Three", "/p/three"}));
    // Removing entry 0 (Zero) leaves Two and Three, so index 1 is Three; index -1 means nothing is
    // selected.
    ASSERT_TRUE(pm.remove(0));
    const auto none = pm.remove(-1);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text, "Select program!");
    EXPECT_FALSE(pm.properties(-1));
    ASSERT_TRUE(pm.properties(1));
    EXPECT_EQ(pm.properties(1)->text, "Program properties:\r\nName:\r\nThree\r\nPath:\r\n/p/three");
    ASSERT_TRUE(pm.save());
    EXPECT_EQ(LoadUserPrograms(w.settings),
              (std::vector<UserProgram>{{"Two", "/p/two"}, {"Three", "/p/three"}}));
    // Two entries are saved as numbers 0 and 1, so the total is 1, and the old sections beyond
    // them are removed from the file.
    EXPECT_EQ(w.settings.getProgramsTotal(), 1);
    const std::string ini = slurp(w.program / "stowly.ini");
    EXPECT_EQ(ini.find("PROGRAM2"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("PROGRAM5"), std::string::npos) << ini;
}

TEST(UserPrograms, CancelWritesNothingAndAnEmptiedListReadsEmpty) {
    LaunchWorld w;
    w.settings.setProgramsTotal(0);
    w.settings.setProgram(0, "Only", "/p/only");
    const std::string before = slurp(w.program / "stowly.ini");
    {
        ProgramManager pm(w.services);
        // An empty path is refused and the list keeps its one entry.
        EXPECT_FALSE(pm.add({"Name", ""}));  // the file dialog cancelled
        EXPECT_EQ(pm.list().size(), 1u);
        ASSERT_TRUE(pm.remove(0));
    }  // closed without saving
    EXPECT_EQ(slurp(w.program / "stowly.ini"), before);

    ProgramManager pm(w.services);
    ASSERT_TRUE(pm.remove(0));
    ASSERT_TRUE(pm.save());
    // With nothing left, the total becomes -1, so a reader counting from 0 to the total reads
    // nothing.
    EXPECT_EQ(w.settings.getProgramsTotal(), -1);  // old readers loop zero times
    EXPECT_TRUE(LoadUserPrograms(w.settings).empty());
    // What the old launcher left for an emptied list shows no empty menu item either.
    w.settings.setProgramsTotal(0);
    // An entry with an empty name and path, under a total of 0, is skipped rather than shown.
    w.settings.setProgram(0, "", "");
    EXPECT_TRUE(LoadUserPrograms(w.settings).empty());
}

// Where Save looks for the editor the user gave, and when it offers to copy it.
TEST(EditorFiles, EditorPlaceCheckedWhereItWouldStart) {
    // CheckEditorPlace takes the editor as set, the game folder and the launcher's folder. For
    // each case it reports whether the editor is missing, where it would start, and from where a
    // copy would be offered.
    World w;
    const fs::path elsewhere = w.root.path() / "downloads";
    spit(elsewhere / "QARNMEDFC2.EXE", "MZ");
    spit(w.game / "qarnmedfc2.exe", "MZ");
    spit(w.program / "qarnedit", "#!/bin/sh\n");
    spit(elsewhere / "qarnedit", "#!/bin/sh\n");
    const std::string out = (elsewhere / "QARNMEDFC2.EXE").string();
    const struct {
        std::string editor;
        bool missing;
        std::string where, copyFrom;
    } rows[] = {
        {"QARNMEDFC2.EXE", false, w.game.string(), ""},  // found in any case
        {"OTHER.EXE", true, w.game.string(), ""},
        {"qarnedit", false, w.program.string(), ""},  // ours, beside the launcher
        {"qarnedit2", true, w.program.string(), ""},
        {out, false, elsewhere.string(), out},  // a Windows editor elsewhere: offered
        {(w.game / "qarnmedfc2.exe").string(), false, w.game.string(), ""},
        {(elsewhere / "qarnedit").string(), false, elsewhere.string(), ""},  // ours runs anywhere
        {(elsewhere / "gone.exe").string(), true, elsewhere.string(), ""},
        {"", true, w.game.string(), ""},
    };
    for (const auto& row : rows) {
        const EditorCheck c = CheckEditorPlace(row.editor, w.game.string(), w.program);
        EXPECT_EQ(c.missing, row.missing) << row.editor;
        EXPECT_EQ(c.where, row.where) << row.editor;
        EXPECT_EQ(c.copyFrom, row.copyFrom) << row.editor;
    }
    // The copy takes the name the game folder already has in another case.
    spit(out, "MZ new");
    // The copy keeps the lower-case name already in the game folder, returns that name, and
    // overwrites the file's content.
    EXPECT_EQ(*CopyEditorToGameFolder(out, w.game.string()), "QARNMEDFC2.EXE");
    EXPECT_EQ(slurp(w.game / "qarnmedfc2.exe"), "MZ new");
    EXPECT_FALSE(fs::exists(w.game / "QARNMEDFC2.EXE"));
}
