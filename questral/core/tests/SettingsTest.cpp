/*
 * Tests Settings against an ini file in a temporary folder. It checks which defaults come back
 * when keys are absent, that the game-folder default is computed only when asked for, and that
 * written values read back as written. The fixture's default-folder callback counts its calls, so
 * a test can see when and how often a fallback asks for the game folder.
 */
#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "questral/core/Settings.h"

using namespace questral;

class SettingsTest : public ::testing::Test {
protected:
    platform::RunTempFolder dir{"qarn-settings"};
    // Raised by the game-folder callback on each of its calls; nothing else changes it.
    int gameFolderAsked = 0;
    Settings settings{dir.path() / "stowly.ini",
                      SettingsDefaults{"/opt/questral", [this] {
                                           ++gameFolderAsked;
                                           return std::string("/games/qarn");
                                       }}};
};

TEST_F(SettingsTest, MissingKeysGiveTheTableDefaults) {
    EXPECT_EQ(settings.getGameExe(), "QARNDEM.EXE");
    EXPECT_EQ(settings.getEditorExe(), "qarnedit");  // our own editor, beside the launcher
    EXPECT_EQ(settings.getPffBase(), "qarn.pff");
    EXPECT_TRUE(settings.getWarnOverwrite());
    EXPECT_FALSE(settings.getShellPack());
    EXPECT_EQ(settings.getTimeMin(), 15);
    EXPECT_EQ(settings.getTimeSec(), 58);
    EXPECT_EQ(settings.getKvVersion(), -1);
    EXPECT_EQ(settings.getStyle(), "/opt/questral/default.stl");
    EXPECT_EQ(settings.programName(3), "ERROR");
    EXPECT_EQ(settings.chatMessage(1), "Typ your message here");
    EXPECT_EQ(settings.chatMessageKey(1), 84);
    EXPECT_EQ(gameFolderAsked, 0);  // only computed when needed
    EXPECT_EQ(settings.getMapFolder(), "/games/qarn");
    EXPECT_EQ(settings.getPathList(), "/games/qarn");
    // Two getters fell back and the count is two, so each fallback calls the callback again rather
    // than reusing the first answer.
    EXPECT_EQ(gameFolderAsked, 2);
}

TEST_F(SettingsTest, ValuesRoundTripAndEmptyIsNotMissing) {
    // An empty map folder is stored as a value, so the getter returns "" rather than falling back
    // to the game folder.
    ASSERT_TRUE(settings.setMapFolder(""));
    EXPECT_EQ(settings.getMapFolder(), "");
    ASSERT_TRUE(settings.setWarnOverwrite(false));
    // A false boolean is stored in the [launcher] section as the text "False".
    EXPECT_EQ(ReadIni(settings.file().string(), "launcher", "WARNOVERWRITE", ""), "False");
    EXPECT_FALSE(settings.getWarnOverwrite());
    ASSERT_TRUE(settings.setTimeMin(3));
    EXPECT_EQ(settings.getTimeMin(), 3);
    ASSERT_TRUE(settings.setProgram(0, "Notes", "/usr/bin/notes"));
    EXPECT_EQ(settings.programName(0), "Notes");
    EXPECT_EQ(settings.programPath(0), "/usr/bin/notes");
    // Text that does not convert reads as the default.
    ASSERT_TRUE(WriteIni(settings.file().string(), "launcher", "TIMESEC", "soon"));
    EXPECT_EQ(settings.getTimeSec(), 58);
}
