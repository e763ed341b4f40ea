#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Paths.h"

using namespace platform;

TEST(Paths, SettingsFolderChoice) {
    struct Row {
        const char* name;
        bool writable;
        std::string xdg, home;
        std::filesystem::path expected;
    } rows[] = {
        {"portable when the program folder is writable", true, "/x", "/home/u", "/opt/q"},
        {"XDG folder", false, "/cfg", "/home/u", "/cfg/questral"},
        {"relative XDG value ignored", false, "cfg", "/home/u", "/home/u/.config/questral"},
        {"home fallback", false, "", "/home/u", "/home/u/.config/questral"},
        {"nothing else left", false, "", "", "/opt/q"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(chooseSettingsFolder("/opt/q", r.writable, r.xdg, r.home), r.expected) << r.name;
    }
    EXPECT_EQ(chooseSettingsFolder("/home/u/.local/bin", true, "", "/home/u"),
              "/home/u/.config/questral")
        << "installed into the user's own bin folder: settings in the XDG folder";
    EXPECT_EQ(chooseSettingsFolder("/home/u/q/bin-x", true, "", "/home/u"), "/home/u/q/bin-x");
}

TEST(Paths, RunTempFolderIsPrivateAndRemoved) {
    std::filesystem::path where;
    {
        RunTempFolder t("qarn-test");
        ASSERT_TRUE(t.ok());
        where = t.path();
        struct stat st {};
        ASSERT_EQ(::stat(where.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::filesystem::create_directories(where / "tempzip");
    }
    EXPECT_FALSE(std::filesystem::exists(where));
}
