#include <gtest/gtest.h>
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
    std::ofstream(script)
        << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
        << out.string() << ".tmp' && mv '" << out.string() << ".tmp' '" << out.string() << "'\n";
    ::chmod(script.c_str(), 0755);
    return script;
}

// The started program runs detached: wait for what it writes.
std::string waitForFile(const fs::path& file) {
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
    auto r =
        runner.start(program, {"D08M03.BMS", "a b; rm -rf x", "$HOME"}, tmp.path() / "work dir");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(waitForFile(out),
              (tmp.path() / "work dir").string() + "\nD08M03.BMS\na b; rm -rf x\n$HOME\n");
}

TEST(ProgramRunner, WindowsProgramsGoThroughTheRunner) {
    RunTempFolder tmp("qarn-test");
    const fs::path out = tmp.path() / "out.txt";
    const fs::path wine = makeRecorder(tmp.path(), "fake-wine", out);
    PosixProgramRunner runner(wine.string());
    ASSERT_TRUE(runner.start(tmp.path() / "PACK.EXE", {"D08M04.BMS"}, tmp.path()).ok);
    EXPECT_EQ(waitForFile(out),
              tmp.path().string() + "\n" + (tmp.path() / "PACK.EXE").string() + "\nD08M04.BMS\n");
}

TEST(ProgramRunner, FailedStartsAreReported) {
    RunTempFolder tmp("qarn-test");
    const fs::path program = makeRecorder(tmp.path(), "tool", tmp.path() / "o");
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
        EXPECT_FALSE(r.ok) << row.name;
        EXPECT_FALSE(r.error.empty()) << row.name;
    }
}

TEST(ProgramRunner, WindowsProgramsAreKnownByExtension) {
    EXPECT_TRUE(isWindowsProgram("x/QARNDEM.EXE"));
    EXPECT_TRUE(isWindowsProgram("pack.exe"));
    EXPECT_TRUE(isWindowsProgram("run.Bat"));
    EXPECT_FALSE(isWindowsProgram("tintora"));
    EXPECT_FALSE(isWindowsProgram("exe"));
    EXPECT_FALSE(commandFor("pack.exe", {}, "").has_value());
    EXPECT_EQ(*commandFor("pack.exe", {"A"}, "wine"),
              (std::vector<std::string>{"wine", "pack.exe", "A"}));
}
