#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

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

// The build tree's portable settings reach the installed launcher's folder once, and never over
// a file that is there.
TEST(Paths, SettingsCarryOverOnceWithoutReplacingAnything) {
    RunTempFolder root("qarn-carry");
    const auto tree = root.path() / "build/release/questral/app", config = root.path() / "config";
    std::filesystem::create_directories(tree);
    auto spit = [](const std::filesystem::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    };
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    spit(tree / "stowly.ini", "[FOLDERS]\r\nQARN=/games/qarn\r\n");
    spit(tree / "uservalues.ini", "[QUESTRAL\\claimed types]\nx-scheme-handler/kolvane=True\n");
    spit(tree / "names.index", "names");
    spit(tree / "kolvane.log", "a log is no setting");

    EXPECT_TRUE(carryOverSettings(tree, config));
    EXPECT_EQ(slurp(config / "stowly.ini"), slurp(tree / "stowly.ini"));
    EXPECT_EQ(slurp(config / "uservalues.ini"), slurp(tree / "uservalues.ini"));
    EXPECT_EQ(slurp(config / "names.index"), "names");
    EXPECT_FALSE(std::filesystem::exists(config / "kolvane.log"));
    std::size_t files = 0;
    for (const auto& f : std::filesystem::directory_iterator(config)) files += !f.path().empty();
    EXPECT_EQ(files, 3u) << "no temporary file stays";

    // Once: settings changed since are the installed launcher's own.
    spit(config / "stowly.ini", "[FOLDERS]\r\nQARN=/elsewhere\r\n");
    std::filesystem::remove(config / "names.index");
    EXPECT_FALSE(carryOverSettings(tree, config));
    EXPECT_EQ(slurp(config / "stowly.ini"), "[FOLDERS]\r\nQARN=/elsewhere\r\n");
    EXPECT_FALSE(std::filesystem::exists(config / "names.index"));

    // A file the settings folder has already is kept, even when its stowly.ini is missing.
    const auto fresh = root.path() / "fresh";
    std::filesystem::create_directories(fresh);
    spit(fresh / "uservalues.ini", "mine");
    EXPECT_TRUE(carryOverSettings(tree, fresh));
    EXPECT_EQ(slurp(fresh / "uservalues.ini"), "mine");
    EXPECT_EQ(slurp(fresh / "stowly.ini"), slurp(tree / "stowly.ini"));
    // Nothing to carry, or the portable folder itself: nothing happens.
    EXPECT_FALSE(carryOverSettings(root.path() / "none", root.path() / "other"));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "other/stowly.ini"));
    EXPECT_FALSE(carryOverSettings(tree, tree));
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

// Stopped by the session's end, Ctrl+C or kill, a run leaves no private folder behind, and still
// ends by the signal that stopped it.
TEST(Paths, RunTempFolderGoesWhenTheProcessIsStopped) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            RunTempFolder t("qarn-test");
            std::filesystem::create_directories(t.path() / "tempzip/maps/deeper");
            std::ofstream(t.path() / "tempzip/maps/a.bms") << "BMS";
            std::ofstream(t.path() / "preview.jpg") << "jpg";
            std::filesystem::create_symlink("/etc", t.path() / "link");
            const std::string where = t.path().string() + "\n";
            if (::write(pipeFds[1], where.data(), where.size()) < 0) ::_exit(2);
            for (;;) ::pause();
        }
        ::close(pipeFds[1]);
        std::string where;
        char c;
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') where += c;
        ::close(pipeFds[0]);
        ASSERT_FALSE(where.empty());
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(where) / "tempzip/maps/a.bms"));
        ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_FALSE(std::filesystem::exists(where)) << where;
        EXPECT_TRUE(std::filesystem::exists("/etc/passwd")) << "a link inside is never followed";
    }
}

// A child made by fork() and stopped before it runs another program leaves its parent's folder.
TEST(Paths, RunTempFolderBelongsToItsMaker) {
    RunTempFolder t("qarn-test");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;) ::pause();
    }
    ::usleep(20000);
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(std::filesystem::exists(t.path()));
}
