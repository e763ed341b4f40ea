#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/AtomicFile.h"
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

namespace {

// A child that makes a run's folder, puts a file in it, says where, and waits to be stopped.
pid_t childWithRunFolder(std::filesystem::path& where) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        RunTempFolder t("qarn-sweep");
        std::filesystem::create_directories(t.path() / "tempzip");
        std::ofstream(t.path() / "tempzip/half.bms") << "BMS";
        const std::string path = t.path().string() + "\n";
        if (::write(pipeFds[1], path.data(), path.size()) < 0) ::_exit(2);
        for (;;) ::pause();
    }
    ::close(pipeFds[1]);
    std::string path;
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') path += c;
    ::close(pipeFds[0]);
    where = path;
    return child;
}

}  // namespace

// A run killed where nothing can clean up (SIGKILL) leaves its private folder, with what it had
// half extracted; the next run removes it. A folder stays when its run still goes, when it was
// made on another computer or in the old way that names no process, and a link is not followed.
TEST(Paths, RunTempFolderRemovesTheFoldersOfRunsThatAreGone) {
    namespace fs = std::filesystem;
    const char* tmp = std::getenv("TMPDIR");
    ASSERT_TRUE(tmp && *tmp) << "the test runs with a TMPDIR of its own";
    const fs::path base = tmp;
    fs::path killed, running;
    const pid_t dead = childWithRunFolder(killed);
    const pid_t live = childWithRunFolder(running);
    ASSERT_GT(dead, 0);
    ASSERT_GT(live, 0);
    ::kill(dead, SIGKILL);
    ::waitpid(dead, nullptr, 0);
    ASSERT_TRUE(fs::exists(killed / "tempzip/half.bms")) << "nothing removed it at the kill";
    ASSERT_NE(hostTag(), "00000000");
    const auto named = [&](pid_t pid, uint64_t start, const std::string& host) {
        return base / ("qarn-sweep-" + std::to_string(pid) + "-" + std::to_string(start) + "-" +
                       host + "-AbC123");
    };
    // This process's pid, started at another moment: the run that had it is gone.
    const fs::path reused = named(::getpid(), processStartTime(::getpid()) + 1, hostTag());
    const fs::path elsewhere = named(dead, 1, "00000000");
    const fs::path oldStyle = base / "qarn-sweep-XyZ789";
    const fs::path target = base / "kept-by-a-link";
    const fs::path link = named(dead, 2, hostTag());
    for (const auto& folder : {reused, elsewhere, oldStyle, target})
        fs::create_directories(folder / "inside");
    fs::create_directory_symlink(target, link);

    {
        RunTempFolder next("qarn-sweep");
        EXPECT_FALSE(fs::exists(killed)) << "the killed run's folder";
        EXPECT_FALSE(fs::exists(reused)) << "the folder of a pid given again";
        EXPECT_TRUE(fs::exists(running / "tempzip/half.bms")) << "a running run's folder";
        EXPECT_TRUE(fs::exists(elsewhere / "inside")) << "another computer's folder";
        EXPECT_TRUE(fs::exists(oldStyle / "inside")) << "a folder that names no process";
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(fs::exists(target / "inside")) << "what a link names";
    }
    ::kill(live, SIGTERM);
    ::waitpid(live, nullptr, 0);
}
