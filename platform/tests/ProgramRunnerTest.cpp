/*
 * Tests for starting programs. A shell script that records its working folder and arguments stands
 * in both for the started program and for the Windows runner, so each test reads back exactly what
 * the runner passed on. Started programs run detached, so the tests poll for a file the script
 * writes and, for watched programs, poll exit() on the StartedProgram. The order in which
 * chooseWindowsRunner picks a runner is checked against the environment variable, the user's
 * setting and a PATH lookup.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Paths.h"
#include "platform/ProgramRunner.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A program that writes its working folder and its arguments, one a line, to `out`.
fs::path makeRecorder(const fs::path& folder, const std::string& name, const fs::path& out) {
    fs::path script = folder / name;
    // The script writes to a ".tmp" name and then renames it, so the output file appears only once
    // it is whole and waitForFile never reads half of it.
    std::ofstream(script)
        << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
        << out.string() << ".tmp' && mv '" << out.string() << ".tmp' '" << out.string() << "'\n";
    ::chmod(script.c_str(), 0755);
    return script;
}

// The started program runs detached: wait for what it writes.
std::string waitForFile(const fs::path& file) {
    // Up to 500 tries at 10 ms each, about five seconds. On timeout it reads whatever is there,
    // possibly nothing, so the test's comparison fails instead of hanging.
    for (int i = 0; i < 500 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(ProgramRunner, StartsWithArgumentVectorAndFolderNeverAShell) {
    RunTempFolder tmp("qarn-test");
    const fs::path out = tmp.path() / "out.txt";
    const fs::path program = makeRecorder(tmp.path(), "tool", out);
    fs::create_directory(tmp.path() / "work dir");
    PosixProgramRunner runner("");
    // The arguments hold shell metacharacters and a variable, and the folder holds a space.
    // Through a shell, "a b; rm -rf x" would split or run and "$HOME" would expand. The recorder
    // printing each one verbatim on its own line shows that each arrived as a single argument.
    auto r =
        runner.start(program, {"D08M03.BMS", "a b; rm -rf x", "$HOME"}, tmp.path() / "work dir");
    ASSERT_TRUE(r.ok()) << r.error().text;
    EXPECT_EQ(waitForFile(out),
              (tmp.path() / "work dir").string() + "\nD08M03.BMS\na b; rm -rf x\n$HOME\n");
}

TEST(ProgramRunner, WindowsProgramsGoThroughTheRunner) {
    RunTempFolder tmp("qarn-test");
    const fs::path out = tmp.path() / "out.txt";
    const fs::path wine = makeRecorder(tmp.path(), "fake-wine", out);
    // With a runner set, the .EXE is not run itself. The runner gets the program's path first and
    // then the arguments, in the folder given. PACK.EXE need not exist for this.
    PosixProgramRunner runner(wine.string());
    ASSERT_TRUE(runner.start(tmp.path() / "PACK.EXE", {"D08M04.BMS"}, tmp.path()).ok());
    EXPECT_EQ(waitForFile(out),
              tmp.path().string() + "\n" + (tmp.path() / "PACK.EXE").string() + "\nD08M04.BMS\n");
}

TEST(ProgramRunner, FailedStartsAreReported) {
    RunTempFolder tmp("qarn-test");
    const fs::path program = makeRecorder(tmp.path(), "tool", tmp.path() / "o");
    // Each row is one way start() must fail: a program that is not there, a working folder that is
    // not there, a Windows program with no runner, and a runner path that does not exist. An empty
    // folder means none is given.
    struct Row {
        const char* name;
        fs::path program;
        fs::path folder;
        std::string runner;
    } rows[] = {
        {"missing program", tmp.path() / "nothing", {}, ""},
        {"missing folder", program, tmp.path() / "no-such-folder", ""},
        {"windows program without runner", tmp.path() / "game.exe", {}, ""},
        {"runner not installed", tmp.path() / "game.EXE", {}, "/no/such/wine"},
    };
    for (const auto& row : rows) {
        PosixProgramRunner runner(row.runner);
        auto r = runner.start(row.program, {}, row.folder);
        // The result is false on failure, and its error text must say something.
        ASSERT_FALSE(r) << row.name;
        EXPECT_FALSE(r.error().text.empty()) << row.name;
    }
}

TEST(ProgramRunner, WindowsProgramsAreKnownByExtension) {
    // Only the extension decides, in any case, so "exe" without a dot is a plain program name.
    EXPECT_TRUE(isWindowsProgram("x/QARNDEM.EXE"));
    EXPECT_TRUE(isWindowsProgram("pack.exe"));
    EXPECT_TRUE(isWindowsProgram("run.Bat"));
    EXPECT_FALSE(isWindowsProgram("tintora"));
    EXPECT_FALSE(isWindowsProgram("exe"));
    // With an empty runner, commandFor gives no command for a Windows program. With a runner, the
    // command is the runner, then the program, then the arguments.
    EXPECT_FALSE(commandFor("pack.exe", {}, "").has_value());
    EXPECT_EQ(*commandFor("pack.exe", {"A"}, "wine"),
              (std::vector<std::string>{"wine", "pack.exe", "A"}));
}

namespace {

// A watched program's end, waited for as long as a slow machine may need.
std::optional<ProgramExit> waitForExit(StartedProgram& p) {
    // Up to 1000 tries at 10 ms each, about ten seconds. The result is empty if the program is
    // still running.
    for (int i = 0; i < 1000 && !p.exit(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return p.exit();
}

fs::path makeScript(const fs::path& folder, const std::string& name, const std::string& body) {
    const fs::path script = folder / name;
    std::ofstream(script) << "#!/bin/sh\n" << body;
    ::chmod(script.c_str(), 0755);
    return script;
}

}  // namespace

// A runner that gives up at once (wine on a file that is no program) is seen with its last words.
TEST(ProgramRunner, WatchedProgramsTellHowTheyEndedAndTheirLastOutput) {
    RunTempFolder tmp("qarn-test");
    // The fake runner prints 300 noise lines, writes a Wine-like complaint to standard error, and
    // exits with 3.
    const fs::path wine = makeScript(
        tmp.path(), "fake-wine",
        "i=0; while [ $i -lt 300 ]; do echo \"fixme:line $i of noise\"; i=$((i+1)); done\n"
        "echo \"$PWD: $1: Bad EXE format\" >&2\nexit 3\n");
    PosixProgramRunner runner(wine.string());
    auto w = runner.startWatched(tmp.path() / "QARNDEM.EXE", {}, tmp.path());
    ASSERT_TRUE(w.result.ok()) << w.result.error().text;
    ASSERT_TRUE(w.program);
    const auto end = waitForExit(*w.program);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 3);
    EXPECT_FALSE(end->signalled);
    EXPECT_TRUE(end->failed());
    const std::string out = w.program->lastOutput();
    // lastOutput keeps only the tail, at most 4096 bytes. It ends with the last noise line
    // followed by the standard error message, so both streams are caught in order, and the first
    // noise line has already been dropped.
    EXPECT_TRUE(out.ends_with("line 299 of noise\n" + tmp.path().string() + ": " +
                              (tmp.path() / "QARNDEM.EXE").string() + ": Bad EXE format\n"))
        << out;
    EXPECT_LE(out.size(), 4096u);
    EXPECT_EQ(out.find("line 0 of"), std::string::npos);

    // One that runs is not ended; killed, it says by which signal.
    const fs::path pidFile = tmp.path() / "pid";
    // exec makes sleep take over the script's pid, so the pid written is the very process that
    // SIGKILL later ends.
    const fs::path game =
        makeScript(tmp.path(), "game",
                   "echo $$ > '" + pidFile.string() + ".tmp' && mv '" + pidFile.string() +
                       ".tmp' '" + pidFile.string() + "'\nexec sleep 60\n");
    auto g = runner.startWatched(game, {}, {});
    ASSERT_TRUE(g.result.ok() && g.program);
    const std::string pid = waitForFile(pidFile);
    // While the program runs, exit() is empty.
    EXPECT_FALSE(g.program->exit());
    ::kill(std::stoi(pid), SIGKILL);
    const auto killed = waitForExit(*g.program);
    ASSERT_TRUE(killed);
    EXPECT_TRUE(killed->signalled);
    // For a program ended by a signal, status holds the signal's number rather than an exit code.
    EXPECT_EQ(killed->status, SIGKILL);

    // One that ends well is no failure; one that cannot start is said like start() says it.
    auto ok = runner.startWatched(makeScript(tmp.path(), "ok", "exit 0\n"), {}, {});
    ASSERT_TRUE(ok.program);
    ASSERT_TRUE(waitForExit(*ok.program));
    EXPECT_FALSE(ok.program->exit()->failed());
    // A missing folder fails at the start, like start(). There is no program object, and the error
    // text names the folder.
    auto missing = runner.startWatched(game, {}, tmp.path() / "no-such-folder");
    ASSERT_FALSE(missing.result);
    EXPECT_NE(missing.result.error().text.find("no-such-folder"), std::string::npos);
    EXPECT_FALSE(missing.program);
}

// The environment's runner wins over the user's setting, which wins over wine from $PATH.
TEST(ProgramRunner, TheEnvironmentsWindowsRunnerComesFirst) {
    // The variable is changed for the whole process, so its old value is kept and put back after
    // the cases.
    const char* saved = std::getenv("QUESTRAL_WINDOWS_RUNNER");
    const std::string before = saved ? saved : "";
    const std::string wine = findExecutable("wine");
    const struct {
        const char* env;  // nullptr: not set
        const char* setting;
        std::string expected;
    } cases[] = {
        {"/env/wine", "/set/wine", "/env/wine"},
        {"", "/set/wine", ""},  // set but empty: no runner at all
        {nullptr, "/set/wine", "/set/wine"},
        {nullptr, "", wine},
    };
    // A set variable wins, and set but empty means no runner at all. Unset, the setting counts.
    // With both empty, wine is looked up on PATH, which itself gives "" when wine is not
    // installed.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.env ? c.env : "(unset)") + " / " + c.setting);
        if (c.env)
            ::setenv("QUESTRAL_WINDOWS_RUNNER", c.env, 1);
        else
            ::unsetenv("QUESTRAL_WINDOWS_RUNNER");
        EXPECT_EQ(chooseWindowsRunner(c.setting), c.expected);
    }
    if (saved)
        ::setenv("QUESTRAL_WINDOWS_RUNNER", before.c_str(), 1);
    else
        ::unsetenv("QUESTRAL_WINDOWS_RUNNER");
}
