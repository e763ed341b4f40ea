// The install step as a newcomer runs it: `cmake --install` into a prefix of their own, then the
// programs, desktop entries, icons and file types where the desktop looks for them, and the
// README's commands run by name from that prefix's bin folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/Paths.h"
#include "platform/SystemIntegration.h"
#include "questral/core/tests/TestWorld.h"
#include "tools/FixtureGame.h"
#include "tools/XDesk.h"
#include "tools/XvfbServer.h"

using testworld::slurp;
using testworld::spit;
namespace fs = std::filesystem;

namespace {

// One word for sh, whatever it holds.
std::string word(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
std::string word(const fs::path& p) { return word(p.string()); }

struct Installed {
    platform::RunTempFolder root{"qarn-install"};
    fs::path prefix = root.path() / "prefix";
    fs::path home = root.path() / "home";
    std::string output;
    int status = -1;

    explicit Installed(bool now = true) {
        fs::create_directories(home);
        if (now) install();
    }
    // Installs into `prefix`, spelt as `spelling` (from the folder above it) when given.
    void install(const std::string& spelling = {}) {
        const char* build = std::getenv("QARN_BINARY_DIR");
        status =
            sh(std::string(QARN_CMAKE) + " --install " + word(std::string(build ? build : ".")) +
               " --prefix " + word(spelling.empty() ? prefix.string() : spelling));
    }
    int uninstall(const std::string& spelling) {
        const char* source = std::getenv("QARN_SOURCE_DIR");
        return sh("bash " + word(fs::path(source ? source : ".") / "scripts/uninstall.sh") + " " +
                  word(spelling));
    }

    // Runs a command line as a user whose PATH starts with the prefix's bin folder, in a home of
    // its own; the exit status, with stdout and stderr in `output`.
    int sh(const std::string& command) {
        const fs::path out = root.path() / "out";
        const std::string line = "cd " + word(root.path()) +
                                 " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
                                 " -u XDG_CONFIG_HOME -u DESTDIR HOME=" +
                                 word(home) + " PATH=" + word(prefix / "bin") +
                                 ":\"$PATH\" sh -c " + word(command) + " </dev/null >" + word(out) +
                                 " 2>&1";
        const int s = std::system(line.c_str());
        output = slurp(out);
        return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    }
};

// A PNG's width and height from its header; (0, 0) when the bytes are no PNG.
std::pair<int, int> pngSize(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto number = [&](size_t at) {
        int n = 0;
        for (size_t k = at; k < at + 4; ++k) n = n * 256 + static_cast<unsigned char>(bytes[k]);
        return n;
    };
    return {number(16), number(20)};
}

const std::vector<std::string> kAllTypes = {
    "application/x-kolvane-map", "application/x-kolvane-map-list", "application/x-kolvane-style",
    "x-scheme-handler/kolvane"};

}  // namespace

// The install step's entry and the program's own name a program in an awkward place the same way,
// so that the desktop reads one path from both.
TEST(InstallStep, DesktopEntryNamesAnyProgramPathAsTheProgramDoes) {
    platform::RunTempFolder root("qarn-entry");
    const char* source = std::getenv("QARN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    for (const std::string program : {"/opt/qarn/bin/questral", "/home/ann/my games/bin/questral",
                                      "/tmp/a\\b\"c$d`e%f/questral", "/srv/k\xc3\xa4se/questral"}) {
        Installed unused{false};
        const int status =
            unused.sh(std::string(QARN_CMAKE) +
                      " -DQARN_ENTRY=" + word(fs::path(source) / "platform/data/questral.desktop") +
                      " -DQARN_PROGRAM=" + word(program) +
                      " -DQARN_ENTRY_FOLDER=apps -DCMAKE_INSTALL_PREFIX=" + word(root.path()) +
                      " -P " + word(fs::path(source) / "cmake/InstallDesktopEntry.cmake"));
        ASSERT_EQ(status, 0) << unused.output;
        EXPECT_EQ(slurp(root.path() / "apps/questral.desktop"),
                  platform::desktopEntryText(program, kAllTypes))
            << program;
        EXPECT_EQ(unused.sh("desktop-file-validate " + word(root.path() / "apps/questral.desktop")),
                  0)
            << program << "\n"
            << unused.output;
    }
}

TEST(InstallStep, ProgramsEntriesIconsAndFileTypesGoWhereTheDesktopLooks) {
    Installed i;
    ASSERT_EQ(i.status, 0) << i.output;
    const fs::path share = i.prefix / "share";
    for (const char* program : {"questral", "tintora", "qarnedit"}) {
        SCOPED_TRACE(program);
        const fs::path bin = i.prefix / "bin" / program;
        EXPECT_TRUE(fs::is_regular_file(bin));
        EXPECT_NE(fs::status(bin).permissions() & fs::perms::owner_exec, fs::perms::none);
        const fs::path entry = share / "applications" / (std::string(program) + ".desktop");
        EXPECT_NE(slurp(entry).find("\nExec=" + bin.string()), std::string::npos)
            << "the entry starts the installed program, PATH or not:\n"
            << slurp(entry);
        EXPECT_EQ(i.sh("desktop-file-validate " + word(entry)), 0) << i.output;
    }
    // Each program's icon, and the icons of maps and map lists, in every size desktops look for.
    const std::vector<std::pair<std::string, std::string>> icons = {
        {"apps", "questral"},
        {"apps", "tintora"},
        {"apps", "qarnedit"},
        {"mimetypes", "application-x-kolvane-map"},
        {"mimetypes", "application-x-kolvane-map-list"}};
    for (const auto& [context, name] : icons) {
        EXPECT_TRUE(
            fs::is_regular_file(share / "icons/hicolor/scalable" / context / (name + ".svg")))
            << name;
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const std::string px = std::to_string(size);
            const fs::path png =
                share / "icons/hicolor" / (px + "x" + px) / context / (name + ".png");
            EXPECT_EQ(pngSize(slurp(png)), std::make_pair(size, size)) << png;
        }
    }
    // The libraries the launcher loads when first needed (its windows, transport, sounds,
    // JScript), where the installed launcher looks for them (beside the add-in registration
    // helper).
    for (const char* library : {"libquestral-windows.so", "libquestral-net.so",
                                "libquestral-sound.so", "libquestral-jscript.so"})
        EXPECT_TRUE(fs::is_regular_file(i.prefix / "libexec/questral" / library)) << library;
    EXPECT_TRUE(fs::is_regular_file(i.prefix / "libexec/questral/questral-regaddin"));
    // One text each: what the install step put there is what the program registers for a user.
    EXPECT_EQ(slurp(share / "mime/packages/questral.xml"), platform::mimePackageText());
    EXPECT_EQ(slurp(share / "applications/questral.desktop"),
              platform::desktopEntryText(i.prefix / "bin/questral", kAllTypes));

    // The file types as the desktop's file manager tells them, through the database the install
    // brought up to date: by name, and by content where the name says nothing or something else.
    const fs::path files = i.root.path() / "files";
    fs::create_directories(files);
    const std::string map = "BMS\x0f" + std::string(540, '\0');
    const std::string style = std::string("\x14\0\0\0PFF3", 8) + std::string(20, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        const char* type;
        const char* icon;  // the first icon the file manager looks for
    } const types[] = {
        {"fort.bms", map, "application/x-kolvane-map", "application-x-kolvane-map"},
        {"fort-without-extension", map, "application/x-kolvane-map", "application-x-kolvane-map"},
        {"autohost.lst", "[LIST]\r\nTOTAL=0\r\n", "application/x-kolvane-map-list",
         "application-x-kolvane-map-list"},
        {"dark.stl", style, "application/x-kolvane-style", "application-x-kolvane-style"},
        {"teapot.stl", "solid teapot\nendsolid teapot\n", "model/stl", "model-stl"},
        // a 3-D model stays a model
        {"binary-model.stl", std::string(84, '\0'), "model/stl", "model-stl"},
    };
    for (const Case& c : types) {
        spit(files / c.name, c.bytes);
        EXPECT_EQ(
            i.sh("XDG_DATA_HOME=" + word(share) +
                 " XDG_DATA_DIRS=/usr/share gio info -a standard::content-type,standard::icon " +
                 word(files / c.name)),
            0)
            << i.output;
        EXPECT_NE(i.output.find(std::string("standard::content-type: ") + c.type + "\n"),
                  std::string::npos)
            << c.name << ": " << i.output;
        EXPECT_NE(i.output.find(std::string("standard::icon: ") + c.icon + ","), std::string::npos)
            << c.name << ": " << i.output;
        EXPECT_EQ(i.output.find("application-x-executable"), std::string::npos) << i.output;
        // xdg-mime, as the desktop's scripts ask, tells the type by name and content alike.
        EXPECT_EQ(
            i.sh("XDG_DATA_HOME=" + word(share) +
                 " XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype " +
                 word(files / c.name)),
            0)
            << i.output;
        EXPECT_EQ(i.output.substr(0, i.output.find(';')), std::string(c.type) + "\n") << c.name;
    }
}

TEST(InstallStep, TheReadmesCommandsRunByName) {
    Installed i;
    ASSERT_EQ(i.status, 0) << i.output;
    const fs::path game = i.root.path() / "game", maps = i.root.path() / "maps";
    tools::writeFixtureGame(game, maps);
    const std::string archive = (game / "qarn.pff").string();
    const std::string before = slurp(archive);
    ASSERT_EQ(
        i.sh("questral -pack " + word(archive) + " D08M03.BMS " + word(maps / "Sand Fort.bms")), 0)
        << i.output;
    EXPECT_NE(slurp(archive), before);
    // An installed launcher keeps its settings and log in the user's folder, not among programs.
    EXPECT_NE(slurp(i.home / ".config/questral/kolvane.log").find("~>OK"), std::string::npos);
    for (const auto& f : fs::directory_iterator(i.prefix / "bin"))
        EXPECT_TRUE(f.path().filename() == "questral" || f.path().filename() == "tintora" ||
                    f.path().filename() == "qarnedit")
            << f.path();
    EXPECT_EQ(i.sh("command -v tintora"), 0) << i.output;
    EXPECT_EQ(i.output, (i.prefix / "bin/tintora").string() + "\n");

    // --help and --version answer on stdout with status 0, without a display or a game folder
    // (the commands run in a folder that is none), and each program has its manual page.
    for (const std::string program : {"questral", "qarnedit", "tintora"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(i.sh(program + " --version 2>/dev/null"), 0) << i.output;
        EXPECT_EQ(i.output, program + " " + QARN_VERSION + "\n");
        EXPECT_EQ(i.sh(program + " --help 2>/dev/null"), 0) << i.output;
        EXPECT_NE(
            i.output.find(", version " + std::string(QARN_VERSION) + ".\n\nUsage: " + program),
            std::string::npos)
            << i.output;
        EXPECT_NE(i.output.find("--version  show the version and exit\n"), std::string::npos);
        EXPECT_EQ(i.sh(program + " --version >/dev/full"), 1) << i.output;
        EXPECT_EQ(
            i.sh("MANPATH=" + word(i.prefix / "share/man") + " man -P cat " + program + " 2>&1"), 0)
            << i.output;
        EXPECT_NE(i.output.find("NAME\n       " + program + " "), std::string::npos) << i.output;
        EXPECT_NE(i.output.find("--version"), std::string::npos) << i.output;
    }
}

// Everything below a folder, as paths relative to it, sorted.
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(e.path().lexically_relative(root).string());
    std::sort(out.begin(), out.end());
    return out;
}

// Another program's menu entry, icon and MIME package in a prefix's share folder.
void putOtherProgram(const fs::path& share) {
    spit(share / "applications/other.desktop",
         "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n"
         "MimeType=application/x-other;\n");
    spit(share / "icons/hicolor/48x48/apps/other.png", "png");
    spit(share / "mime/packages/other.xml",
         "<?xml version=\"1.0\"?>\n<mime-info "
         "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "<mime-type type=\"application/x-other\"><glob pattern=\"*.other\"/>"
         "</mime-type>\n</mime-info>\n");
}

// The README's uninstall takes away what the install put into the prefix, the desktop's caches
// it brought up to date when nothing is left for them to list, and the folders it made; another
// program's files stay, and so do the caches that list them.
TEST(InstallStep, UninstallLeavesNothingOfOurs) {
    const char* source = std::getenv("QARN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    for (const bool others : {false, true}) {
        SCOPED_TRACE(others ? "beside another program" : "alone in the prefix");
        Installed i(false);
        const fs::path share = i.prefix / "share";
        const std::vector<std::string> theirs = {"share/applications/other.desktop",
                                                 "share/icons/hicolor/48x48/apps/other.png",
                                                 "share/mime/packages/other.xml"};
        if (others) putOtherProgram(share);
        i.install();
        ASSERT_EQ(i.status, 0) << i.output;
        ASSERT_TRUE(fs::exists(share / "mime/mime.cache"));
        ASSERT_EQ(i.uninstall(i.prefix.string()), 0) << i.output;
        const std::vector<std::string> left =
            fs::exists(i.prefix) ? tree(i.prefix) : std::vector<std::string>{};
        if (!others) {
            EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
            EXPECT_FALSE(fs::exists(i.prefix)) << "the install alone filled it";
            continue;
        }
        for (const std::string& f : theirs)
            EXPECT_TRUE(std::find(left.begin(), left.end(), f) != left.end()) << f;
        for (const std::string& f : left) {
            EXPECT_EQ(f.find("questral"), std::string::npos) << f;
            EXPECT_EQ(f.find("kolvane"), std::string::npos) << f;
            EXPECT_EQ(f.find("qarnedit"), std::string::npos) << f;
            EXPECT_EQ(f.find("tintora"), std::string::npos) << f;
        }
        // The caches list the other program alone.
        const std::string handlers = slurp(share / "applications/mimeinfo.cache");
        EXPECT_NE(handlers.find("application/x-other=other.desktop"), std::string::npos)
            << handlers;
        EXPECT_EQ(handlers.find("kolvane"), std::string::npos) << handlers;
        const std::string globs = slurp(share / "mime/globs2");
        EXPECT_NE(globs.find("application/x-other:*.other"), std::string::npos) << globs;
        EXPECT_EQ(globs.find("kolvane"), std::string::npos) << globs;
        EXPECT_TRUE(fs::exists(share / "icons/hicolor/icon-theme.cache"));
    }
}

// The prefix may be spelt any way that names the folder, at the install and at the uninstall:
// the list holds absolute paths, the menu entries name the programs by theirs, and the uninstall
// finds every file; with nothing of the list there it fails instead of saying it uninstalled.
// One install per spelling, each a test of its own: a whole install of the sanitizer build takes
// about a minute on a busy machine.
namespace {
struct Spelling {
    const char* name;
    const char* install;
    const char* uninstall;  // "~" stands for the folder above the prefix
};
void PrintTo(const Spelling& s, std::ostream* os) { *os << s.name; }
class PrefixSpelling : public testing::TestWithParam<Spelling> {};
}  // namespace

TEST_P(PrefixSpelling, InstallsAndUninstallsTheSame) {
    const Spelling& r = GetParam();
    Installed i(false);
    auto spelt = [&](std::string text) {
        if (text.rfind("~", 0) == 0) text = i.root.path().string() + text.substr(1);
        return text;
    };
    fs::create_directory_symlink(i.prefix, i.root.path() / "link");
    i.install(spelt(r.install));
    ASSERT_EQ(i.status, 0) << i.output;
    const std::string list = slurp(i.prefix / "share/questral/installed-files.txt");
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind(i.prefix.string() + "/", 0), 0u) << line;
    const std::string entry = slurp(i.prefix / "share/applications/tintora.desktop");
    EXPECT_NE(entry.find("\nExec=" + (i.prefix / "bin/tintora").string()), std::string::npos)
        << entry;

    ASSERT_EQ(i.uninstall(spelt(r.uninstall)), 0) << i.output;
    EXPECT_FALSE(fs::exists(i.prefix)) << ::testing::PrintToString(tree(i.prefix));
}

INSTANTIATE_TEST_SUITE_P(
    InstallStep, PrefixSpelling,
    testing::Values(Spelling{"plain_then_dot", "prefix", "./prefix"},
                    Spelling{"dot_slash_then_doubled_slash", "./prefix/", "~/prefix//"},
                    Spelling{"plain_then_trailing_dot", "prefix", "~/prefix/."},
                    Spelling{"plain_then_dot_dot", "prefix", "~/x/../prefix"},
                    Spelling{"absolute_then_link", "~/prefix", "link"}),
    [](const testing::TestParamInfo<Spelling>& info) { return std::string(info.param.name); });

TEST(InstallStep, NothingRemovedIsAnError) {
    Installed i;
    ASSERT_EQ(i.status, 0) << i.output;
    for (const auto& e : fs::recursive_directory_iterator(i.prefix))
        if (e.is_regular_file() && e.path().filename() != "installed-files.txt")
            fs::remove(e.path());
    EXPECT_EQ(i.uninstall(i.prefix.string()), 1) << i.output;
    EXPECT_NE(i.output.find("Nothing was removed"), std::string::npos) << i.output;
}

// Without HOME the uninstall has no ~/.local to take: it says so and touches nothing, while a
// prefix named still goes whole. What took the place of an installed file and is no file (a
// folder, a link to one), and a folder where the MIME cache had a file, are someone's own: they
// stay, the rest goes, and the folders they are in stay with them.
TEST(InstallStep, UninstallWithoutHomeOrOverChangedKindsTakesOnlyItsOwn) {
    const char* source = std::getenv("QARN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string script = word(fs::path(source) / "scripts/uninstall.sh");
    Installed i;
    ASSERT_EQ(i.status, 0) << i.output;
    const std::vector<std::string> installed = tree(i.prefix);
    for (const char* home : {"env -u HOME", "env HOME=", "env HOME=relative"}) {
        SCOPED_TRACE(home);
        EXPECT_EQ(i.sh(std::string(home) + " bash " + script), 1) << i.output;
        EXPECT_NE(i.output.find("HOME is not set"), std::string::npos) << i.output;
        EXPECT_EQ(tree(i.prefix), installed);
    }
    EXPECT_EQ(i.sh("env -u HOME bash " + script + " " + word(i.prefix)), 0) << i.output;
    EXPECT_FALSE(fs::exists(i.prefix)) << ::testing::PrintToString(tree(i.prefix));

    Installed changed;
    ASSERT_EQ(changed.status, 0) << changed.output;
    const fs::path bin = changed.prefix / "bin", mime = changed.prefix / "share/mime";
    fs::remove(bin / "tintora");
    spit(bin / "tintora/mine", "mine");
    fs::remove(bin / "qarnedit");
    fs::create_directory_symlink(changed.root.path(), bin / "qarnedit");
    fs::remove(mime / "aliases");
    spit(mime / "aliases/mine", "mine");
    const fs::path man = changed.prefix / "share/man/man1";
    ASSERT_TRUE(fs::is_directory(man));
    fs::remove_all(man);
    spit(man, "a file where the install made a folder");
    ASSERT_EQ(changed.uninstall(changed.prefix.string()), 0) << changed.output;
    EXPECT_NE(changed.output.find("Left " + (bin / "tintora").string()), std::string::npos)
        << changed.output;
    EXPECT_EQ(tree(changed.prefix),
              (std::vector<std::string>{"bin", "bin/qarnedit", "bin/tintora", "bin/tintora/mine",
                                        "share", "share/man", "share/man/man1", "share/mime",
                                        "share/mime/aliases", "share/mime/aliases/mine"}));
    EXPECT_TRUE(fs::is_regular_file(man));
    EXPECT_TRUE(fs::exists(changed.root.path() / "home")) << "the link's folder is left whole";
}

// Another program's files and the caches that list them stay, also where the prefix's name reads
// as a pattern ("[1]") and where share/applications and the icon theme are links to folders kept
// elsewhere.
TEST(InstallStep, UninstallKeepsOtherProgramsInAnyPrefix) {
    for (const bool links : {false, true}) {
        SCOPED_TRACE(links ? "linked folders" : "a name with [ ]");
        Installed i(false);
        i.prefix = i.root.path() / (links ? "prefix" : "my prefix [1]");
        const fs::path share = i.prefix / "share", kept = i.root.path() / "dotfiles";
        if (links) {
            fs::create_directories(kept / "applications");
            fs::create_directories(kept / "hicolor");
            fs::create_directories(share / "icons");
            fs::create_directory_symlink(kept / "applications", share / "applications");
            fs::create_directory_symlink(kept / "hicolor", share / "icons/hicolor");
        }
        putOtherProgram(share);
        i.install();
        ASSERT_EQ(i.status, 0) << i.output;
        ASSERT_EQ(i.uninstall(i.prefix.string()), 0) << i.output;
        EXPECT_TRUE(fs::exists(share / "mime/packages/other.xml"));
        EXPECT_NE(slurp(share / "mime/globs2").find("application/x-other:*.other"),
                  std::string::npos);
        EXPECT_NE(slurp(share / "applications/mimeinfo.cache").find("other.desktop"),
                  std::string::npos);
        EXPECT_TRUE(fs::exists(share / "icons/hicolor/icon-theme.cache"));
        EXPECT_TRUE(fs::is_symlink(share / "applications") || !links);
        EXPECT_FALSE(fs::exists(share / "applications/tintora.desktop"));
    }
}

// The editor's menu entry as the desktop runs it: its own Exec line, in the home folder, with
// the game installed under Wine, or set in the installed launcher's settings. The editor finds
// the game and opens its main window.
TEST(InstallStep, TheEditorsMenuEntryFindsTheGame) {
    Installed i;
    ASSERT_EQ(i.status, 0) << i.output;
    const std::string entry = slurp(i.prefix / "share/applications/qarnedit.desktop");
    const size_t at = entry.find("\nExec=");
    ASSERT_NE(at, std::string::npos) << entry;
    const std::string exec = entry.substr(at + 6, entry.find('\n', at + 6) - at - 6);
    tools::XvfbServer x;
    ASSERT_TRUE(x.ok());
    tools::XDesk desk(x.display());
    ASSERT_TRUE(desk.ok());
    for (const bool underWine : {true, false}) {
        SCOPED_TRACE(underWine ? "installed under Wine" : "set in the launcher's settings");
        const fs::path home = i.root.path() / (underWine ? "wine-home" : "launcher-home");
        const fs::path game = home / ".wine/drive_c/Games/QARN";
        const char* bin = std::getenv("QARN_BINARY_DIR");
        ASSERT_EQ(i.sh(word(fs::path(bin) / "tools/make_fixture_game") + " " + word(game)), 0)
            << i.output;
        if (underWine)
            tools::registerGameUnderWine(home / ".wine", game);
        else
            spit(home / ".config/questral/stowly.ini",
                 "[FOLDERS]\r\nQARN=" + game.string() + "\r\n");
        tools::ChildProcess editor(
            "/usr/bin/env",
            {"-u", "QT_QPA_PLATFORM", "-u", "WINEPREFIX", "-u", "XDG_CONFIG_HOME",
             "HOME=" + home.string(), "sh", "-c", "cd && exec " + exec},
            x.display());
        bool shown = false;
        for (int tries = 0; tries < 600 && !shown; ++tries) {
            shown = desk.findWindow("QARNMED Consumer 2001", editor.pid()) != 0;
            if (!shown) ::usleep(50000);
        }
        EXPECT_TRUE(shown) << "the editor's main window did not open";
        editor.kill();
    }
}
