// The program itself, started on a fixture game folder with the offscreen display: the start-up
// runs and the main window loads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "questral/core/tests/TestWorld.h"
#include "tools/FixtureGame.h"

using namespace testworld;

TEST(AppStart, StartsOnTheFixtureAndLoadsTheMainWindow) {
    // Started as an installed program it registers what is missing; started by scripts/run.sh
    // from the build tree (QUESTRAL_DESKTOP_REGISTRATION=off) it claims no desktop handler.
    for (const bool registers : {true, false}) {
        SCOPED_TRACE(registers ? "registers" : "registration off");
        platform::RunTempFolder root("qarn-start");
        const fs::path program = root.path() / "program";
        fs::create_directories(program);
        const char* bin = std::getenv("QARN_BINARY_DIR");
        ASSERT_NE(bin, nullptr);
        fs::copy_file(fs::path(bin) / "questral/app/questral", program / "questral");
        tools::writeFixtureGame(root.path() / "game", root.path() / "maps");
        spit(program / "stowly.ini",
             "[FOLDERS]\r\nQARN=" + (root.path() / "game").string() + "\r\n[launcher]\r\nPATH=" +
                 (root.path() / "maps").string() + "\r\nFIRSTRUN=False\r\n");

        const fs::path tmp = root.path() / "tmp";
        fs::create_directories(tmp);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("TMPDIR", tmp.c_str(), 1);
            // The start-up registers with the desktop: only ever in the test's own folders.
            ::setenv("HOME", (root.path() / "home").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (root.path() / "home/.local/share").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (root.path() / "home/.config").c_str(), 1);
            if (!registers) ::setenv("QUESTRAL_DESKTOP_REGISTRATION", "off", 1);
            const std::string exe = (program / "questral").string();
            ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The main window's load writes the program's name; the start-up turns its folder check
        // off.
        std::string settings;
        for (int i = 0; i < 1500; ++i) {
            settings = slurp(program / "stowly.ini");
            if (settings.find("APP=questral") != std::string::npos) break;
            ::usleep(10000);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0)
            << "the program ended instead of showing its window";
        ::kill(child, SIGTERM);
        ::waitpid(child, &status, 0);
        // Stopped from outside, the program still removes its private temporary folder.
        EXPECT_TRUE(fs::is_empty(tmp)) << "a temporary folder was left in " << tmp;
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
