// The program itself, started on a fixture game folder with the offscreen display: the start-up
// runs and the main window loads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/SystemIntegration.h"
#include "questral/app/tests/BuiltLauncher.h"
#include "questral/archives/ClsPFF.h"
#include "questral/core/tests/TestWorld.h"
#include "tools/FixtureGame.h"

using namespace testworld;

namespace {

// Starts `program` on the offscreen display with HOME and the XDG folders under `root`/home (the
// start-up registers with the desktop: only ever in the test's own folders) and waits until the
// main window's load wrote the program's name into `settings` (and `until` holds, when given);
// then stops it. The settings as they were then; a program that ended before fails the test.
std::string startUntilMainWindow(const fs::path& root, const fs::path& program,
                                 const fs::path& settings, bool registers = true,
                                 const std::function<bool(const std::string&)>& until = nullptr) {
    const fs::path tmp = root / "tmp";
    fs::create_directories(tmp);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
        if (registers)
            ::unsetenv("QUESTRAL_DESKTOP_REGISTRATION");
        else
            ::setenv("QUESTRAL_DESKTOP_REGISTRATION", "off", 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string text;
    const auto done = until ? until : [](const std::string& t) {
        return t.find("APP=questral") != std::string::npos;
    };
    for (int i = 0; i < 1500; ++i) {
        text = slurp(settings);
        if (done(text)) break;
        ::usleep(10000);
    }
    int status = 0;
    EXPECT_GT(child, 0);
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0)
        << "the program ended instead of showing its window";
    ::kill(child, SIGTERM);
    ::waitpid(child, &status, 0);
    // Stopped from outside, the program still removes its private temporary folder.
    EXPECT_TRUE(fs::is_empty(tmp)) << "a temporary folder was left in " << tmp;
    return text;
}

// The program copied into `root`/program beside a fixture game in `root`/game and its maps; the
// program's folder.
fs::path programBesideFixtureGame(const fs::path& root) {
    const fs::path program = root / "program";
    EXPECT_NE(std::getenv("QARN_BINARY_DIR"), nullptr);
    copyBuiltLauncher(program / "questral", program);
    tools::writeFixtureGame(root / "game", root / "maps");
    return program;
}

// A style file holding `entries` (name, text), packed by our own archive writer; its path.
std::string writeStyle(const fs::path& path,
                       const std::vector<std::pair<std::string, std::string>>& entries) {
    questral::archives::ClsPFF pff;
    pff.NewPffFile(path.string());
    for (const auto& [entry, text] : entries)
        EXPECT_TRUE(pff.PackFile(
            std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), entry));
    EXPECT_TRUE(pff.SavePffFile());
    return path.string();
}

}  // namespace

TEST(AppStart, StartsOnTheFixtureAndLoadsTheMainWindow) {
    // Started as an installed program it registers what is missing; started by scripts/run.sh
    // from the build tree (QUESTRAL_DESKTOP_REGISTRATION=off) it claims no desktop handler.
    for (const bool registers : {true, false}) {
        SCOPED_TRACE(registers ? "registers" : "registration off");
        platform::RunTempFolder root("qarn-start");
        const fs::path program = programBesideFixtureGame(root.path());
        spit(program / "stowly.ini",
             "[FOLDERS]\r\nQARN=" + (root.path() / "game").string() + "\r\n[launcher]\r\nPATH=" +
                 (root.path() / "maps").string() + "\r\nFIRSTRUN=False\r\n");

        // The main window's load writes the program's name; the start-up turns its folder check
        // off.
        const std::string settings = startUntilMainWindow(root.path(), program / "questral",
                                                          program / "stowly.ini", registers);
        EXPECT_NE(settings.find("APP=questral"), std::string::npos) << settings;
        EXPECT_NE(settings.find("CHECKZNPATH=False"), std::string::npos) << settings;
        // Missing registrations were made: the protocol and the launcher's own desktop entry.
        const std::string entry =
            slurp(root.path() / "home/.local/share/applications/questral.desktop");
        if (!registers) {
            EXPECT_EQ(entry, "");
            EXPECT_FALSE(fs::exists(root.path() / "home/.config/mimeapps.list"));
            continue;
        }
        EXPECT_NE(entry.find("Exec=" + (program / "questral").string() + " %u"), std::string::npos)
            << entry;
        EXPECT_NE(entry.find("x-scheme-handler/kolvane;"), std::string::npos) << entry;
    }
}

// Installed after runs from the build tree: the first start of the installed launcher brings the
// build tree's settings over and takes the desktop's handlers the tree held, asking nothing (a
// question would keep the main window from loading).
TEST(AppStart, InstalledLauncherTakesOverFromItsBuildTree) {
    platform::RunTempFolder root("qarn-installed");
    const char* bin = std::getenv("QARN_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    const fs::path installed = root.path() / "prefix/bin/questral";
    const fs::path tree = root.path() / "src/build/release", built = tree / "questral/app/questral";
    copyBuiltLauncher(installed, root.path() / "prefix/libexec/questral");
    fs::create_directories(built.parent_path());
    fs::copy_file(fs::path(bin) / "questral/app/questral", built);
    spit(tree / "CMakeCache.txt", "CMAKE_PROJECT_NAME:STATIC=Questral\n");
    tools::writeFixtureGame(root.path() / "game", root.path() / "maps");
    // The tree's settings: its first-run question was never answered (run.sh registers nothing).
    spit(built.parent_path() / "stowly.ini",
         "[FOLDERS]\r\nQARN=" + (root.path() / "game").string() +
             "\r\n[launcher]\r\nPATH=" + (root.path() / "maps").string() + "\r\n");
    const fs::path home = root.path() / "home", config = home / ".config";
    const std::vector<std::string> all = {
        "application/x-kolvane-map", "application/x-kolvane-map-list",
        "application/x-kolvane-style", "x-scheme-handler/kolvane"};
    const fs::path entry = home / ".local/share/applications/questral.desktop";
    spit(entry, platform::desktopEntryText(built, all));
    std::string defaults = "[Default Applications]\n";
    for (const auto& t : all) defaults += t + "=questral.desktop;\n";
    spit(config / "mimeapps.list", defaults);

    const std::string settings =
        startUntilMainWindow(root.path(), installed, config / "questral/stowly.ini");
    EXPECT_NE(settings.find("APP=questral"), std::string::npos)
        << "the main window did not load (a question?):\n"
        << settings;
    EXPECT_NE(settings.find("QARN=" + (root.path() / "game").string()), std::string::npos)
        << settings;
    EXPECT_EQ(slurp(entry), platform::desktopEntryText(installed, all));
    EXPECT_EQ(slurp(config / "mimeapps.list"), defaults);
}

// A style that keeps the start from its main window (here a box nobody answers) leaves the note
// that the next start asks about; a start that gets its main window usable removes its own.
TEST(AppStart, AStartHeldByItsStyleLeavesANote) {
    platform::RunTempFolder root("qarn-style-start");
    const fs::path program = programBesideFixtureGame(root.path());
    const auto vbStyle = [&](const std::string& name, const std::string& module) {
        return writeStyle(root.path() / (name + ".stl"),
                          {{"assembly.txt", "include " + name + ".vbs"}, {name + ".vbs", module}});
    };
    const std::string held =
        vbStyle("held", "Sub Form_Load(Form)\r\n  MsgBox \"Welcome\"\r\nEnd Sub\r\n");
    const std::string plain =
        vbStyle("plain", "Sub Form_Load(Form)\r\n  Form.Tag = \"styled\"\r\nEnd Sub\r\n");
    const auto settingsWith = [&](const std::string& style) {
        spit(program / "stowly.ini",
             "[FOLDERS]\r\nQARN=" + (root.path() / "game").string() + "\r\n[launcher]\r\nPATH=" +
                 (root.path() / "maps").string() + "\r\nFIRSTRUN=False\r\nSTYLE=" + style + "\r\n");
    };
    const fs::path note = program / "stylestart.txt";

    settingsWith(held);
    startUntilMainWindow(
        root.path(), program / "questral", program / "stowly.ini", false,
        [&](const std::string&) { return slurp(note).find(held) != std::string::npos; });
    EXPECT_NE(slurp(note).find(held), std::string::npos) << "no note of the held start";

    // The next start with another style asks nothing, and its own note goes once its main window
    // is usable.
    settingsWith(plain);
    const std::string settings = startUntilMainWindow(
        root.path(), program / "questral", program / "stowly.ini", false,
        [&](const std::string& text) {
            return text.find("APP=questral") != std::string::npos && !fs::exists(note);
        });
    EXPECT_NE(settings.find("APP=questral"), std::string::npos) << "the main window did not load";
    EXPECT_FALSE(fs::exists(note)) << slurp(note);
}

// The launcher runs JScript from its own library, loaded when a style first runs JScript: with it
// beside the launcher a JScript style lets the main window load; without it the start stops at
// the style's error, and leaves its note, instead of going on as if the style had run.
TEST(AppStart, JScriptStylesRunFromTheirOwnLibrary) {
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "the library beside the launcher" : "the library missing");
        platform::RunTempFolder root("qarn-jscript-start");
        const fs::path program = root.path() / "program";
        copyBuiltLauncher(
            program / "questral", program,
            present ? std::set<std::string>{} : std::set<std::string>{"libquestral-jscript.so"});
        tools::writeFixtureGame(root.path() / "game", root.path() / "maps");
        const std::string style = writeStyle(
            root.path() / "js.stl", {{"assembly.txt", "language jscript\r\ninclude main.js"},
                                     {"main.js", "function Form_Load(Form) { Form.Tag = 'js'; }"}});
        spit(program / "stowly.ini",
             "[FOLDERS]\r\nQARN=" + (root.path() / "game").string() + "\r\n[launcher]\r\nPATH=" +
                 (root.path() / "maps").string() + "\r\nFIRSTRUN=False\r\nSTYLE=" + style + "\r\n");
        const fs::path note = program / "stylestart.txt";
        const std::string settings = startUntilMainWindow(
            root.path(), program / "questral", program / "stowly.ini", false,
            [&](const std::string& text) {
                return present ? text.find("APP=questral") != std::string::npos && !fs::exists(note)
                               : slurp(note).find(style) != std::string::npos;
            });
        EXPECT_EQ(settings.find("APP=questral") != std::string::npos, present) << settings;
        EXPECT_EQ(fs::exists(note), !present);
    }
}
