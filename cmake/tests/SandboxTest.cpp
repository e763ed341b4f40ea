// The test command's promise to the user: a test, and every program it starts, sees a home of its
// own, fresh and empty, with the XDG folders, the temporary folder and the Wine prefix inside it.
// Anything resolved through them (settings, logs, desktop handlers, an installed game's App Paths)
// then stays inside the build tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path var(const char* name) {
    const char* v = std::getenv(name);
    return v ? fs::path(v) : fs::path();
}

bool inside(const fs::path& folder, const fs::path& p) {
    const auto rel = p.lexically_normal().lexically_relative(folder.lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

TEST(TestSandbox, EachTestHasAnEmptyHomeOfItsOwnWithEveryUserFolderInside) {
    const fs::path homes = var("QARN_BINARY_DIR") / "test-homes";
    const fs::path home = var("HOME");
    ASSERT_TRUE(inside(homes, home)) << "HOME=" << home;
    ASSERT_TRUE(fs::is_directory(home));
    EXPECT_TRUE(fs::is_empty(home)) << home;
    const fs::path mine = home.parent_path();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                             "XDG_RUNTIME_DIR", "WINEPREFIX", "TMPDIR"}) {
        EXPECT_TRUE(inside(mine, var(name))) << name << "=" << var(name);
    }
    EXPECT_TRUE(fs::is_directory(var("TMPDIR")));
    EXPECT_TRUE(fs::is_directory(var("XDG_RUNTIME_DIR")));
}

// A second test of the same program gets another home: nothing one test leaves is seen by the next.
TEST(TestSandbox, AFileLeftInOneTestsHomeIsNotInTheNext) {
    const fs::path home = var("HOME");
    ASSERT_TRUE(fs::is_empty(home));
    std::error_code ec;
    fs::create_directories(home / ".config/questral", ec);
    EXPECT_FALSE(ec);
}
