// Registration with the desktop, end to end under a private HOME and XDG folders, checked with
// the desktop's own tools (xdg-mime, gio); and the game folder a Wine installer registered.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/Paths.h"
#include "platform/ProgramRunner.h"
#include "platform/SystemIntegration.h"
#include "platform/fakes/FakePrompts.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

void spit(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* f = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
        ::pclose(f);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A private desktop: HOME and the XDG folders point into a temporary folder for the test's
// length, so the desktop tools the test runs see what the launcher wrote and nothing else.
struct Desktop {
    RunTempFolder root{"qarn-desktop"};
    fs::path home = root.path() / "home";
    fs::path program = root.path() / "opt/questral/questral";
    XdgFolders xdg{home / ".local/share", home / ".config", {"/usr/share"}, {root.path() / "etc"}};
    FakePrompts prompts;
    std::map<std::string, std::string> saved;

    Desktop() {
        for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS",
                              "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"})
            if (const char* old = std::getenv(v)) saved[v] = old;
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", xdg.dataHome.c_str(), 1);
        setenv("XDG_CONFIG_HOME", xdg.configHome.c_str(), 1);
        setenv("XDG_DATA_DIRS", "/usr/share", 1);
        setenv("XDG_CONFIG_DIRS", (root.path() / "etc").c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");
        spit(program, "#!/bin/sh\n");
        fs::permissions(program, fs::perms::owner_all);
    }
    ~Desktop() {
        for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS",
                              "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"}) {
            if (saved.count(v))
                setenv(v, saved[v].c_str(), 1);
            else
                unsetenv(v);
        }
    }
    // A launcher in a folder whose name an Exec line must quote.
    fs::path programNeedingQuotes() {
        const fs::path odd = root.path() / "my games/k\"a$b`c\\d%e/questral";
        spit(odd, "#!/bin/sh\n");
        fs::permissions(odd, fs::perms::owner_all);
        return odd;
    }
    FreedesktopIntegration integration(const fs::path& prog) {
        return FreedesktopIntegration(prompts, prog, home / ".config/questral/user.ini", xdg,
                                      home / ".wine");
    }
    // Another program that opens maps, already the desktop's default.
    void otherDefault(const std::string& mime) {
        spit(xdg.dataHome / "applications/other.desktop",
             "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\nMimeType=" + mime +
                 ";\n");
        spit(xdg.configHome / "mimeapps.list",
             "[Added Associations]\ntext/plain=other.desktop;\n\n[Default Applications]\n" + mime +
                 "=other.desktop;\n");
    }
    std::string query(const std::string& mime) { return run("xdg-mime query default " + mime); }
};

TEST(Registration, AssociationAndProtocolAreWhatTheDesktopOpensAndRemovalRestores) {
    if (findExecutable("xdg-mime").empty() || findExecutable("update-mime-database").empty())
        GTEST_SKIP() << "xdg-utils and shared-mime-info are needed";
    Desktop d;
    d.otherDefault("application/x-kolvane-map");
    auto sys = d.integration(d.program);
    EXPECT_FALSE(sys.isAssociated(FileType::Bms));

    d.prompts.push(Answer::No);  // another program holds it: asked, and No changes nothing
    EXPECT_FALSE(sys.associate(FileType::Bms));
    EXPECT_EQ(d.prompts.texts()[0],
              "The program \r\n/bin/true %f\r\nis the default program for "
              ".bms files do you want to change it to \r\n" +
                  d.program.string());
    EXPECT_EQ(d.query("application/x-kolvane-map"), "other.desktop");

    d.prompts.push(Answer::Yes);
    EXPECT_TRUE(sys.associate(FileType::Bms));
    EXPECT_TRUE(sys.associate(FileType::Bms));  // already ours: no question
    EXPECT_EQ(d.prompts.asked().size(), 2u);
    EXPECT_EQ(d.query("application/x-kolvane-map"), "questral.desktop")
        << run("cat " + (d.xdg.configHome / "mimeapps.list").string() + " " +
               d.xdg.dataHome.string() + "/applications/questral.desktop");
    // The desktop recognises a map by its content, also under another name.
    const fs::path map = d.root.path() / "fortress.dat";
    spit(map, std::string("BMS\x0f", 4) + std::string(60, 'x'));
    if (!findExecutable("gio").empty()) {
        EXPECT_TRUE(run("gio info -a standard::content-type '" + map.string() + "'")
                        .ends_with("standard::content-type: application/x-kolvane-map"));
    }

    std::string current;
    EXPECT_FALSE(sys.isUrlProtocolRegistered(current));
    EXPECT_EQ(current, "");
    EXPECT_TRUE(sys.registerUrlProtocol());
    EXPECT_EQ(d.query("x-scheme-handler/kolvane"), "questral.desktop");
    EXPECT_TRUE(sys.isUrlProtocolRegistered(current));
    EXPECT_EQ(current, d.program.string() + " %u");

    // A copy of the launcher elsewhere sees the entries as another program's.
    const fs::path moved = d.root.path() / "elsewhere/questral";
    spit(moved, "#!/bin/sh\n");
    fs::permissions(moved, fs::perms::owner_all);
    auto other = d.integration(moved);
    EXPECT_FALSE(other.isAssociated(FileType::Bms));
    EXPECT_FALSE(other.removeAssociation(FileType::Bms));  // not ours: nothing asked

    d.prompts.push(Answer::Yes);
    EXPECT_TRUE(sys.removeAssociation(FileType::Bms));
    EXPECT_EQ(d.prompts.texts().back(),
              "Are you sure you want to remove this program as default editor for .BMS files?");
    EXPECT_EQ(d.query("application/x-kolvane-map"), "other.desktop");
    // Lines of the file that are not ours stay.
    std::ifstream in(d.xdg.configHome / "mimeapps.list");
    std::stringstream list;
    list << in.rdbuf();
    EXPECT_NE(list.str().find("text/plain=other.desktop;"), std::string::npos) << list.str();

    // Turned off in the options: it stays off, and the start-up sees a choice, not a gap.
    sys.unregisterUrlProtocol();
    EXPECT_EQ(d.query("x-scheme-handler/kolvane"), "");
    EXPECT_FALSE(sys.isUrlProtocolRegistered(current));
    EXPECT_FALSE(current.empty());
}

// A launcher run from our build tree held the maps and kolvane:// links; the installed one takes
// them over at its start without a question. Another installed launcher's stay its own.
TEST(Registration, HandlersOfOurBuildTreePassToTheInstalledLauncher) {
    if (findExecutable("xdg-mime").empty() || findExecutable("update-mime-database").empty())
        GTEST_SKIP() << "xdg-utils and shared-mime-info are needed";
    const std::vector<std::string> all = {"application/x-kolvane-map",
                                          "application/x-kolvane-map-list",
                                          "application/x-kolvane-style", kProtocolMimeType};
    struct Row {
        const char* holder;  // under the test's root
        const char* cache;   // the CMakeCache.txt line above it; "" for none
        bool removed;        // the holder is gone by the time the installed one starts
        bool taken;
    } const rows[] = {
        {"src/build/release/questral/app/questral", "CMAKE_PROJECT_NAME:STATIC=Questral", false,
         true},
        {"src/build/release/questral/app/questral", "CMAKE_PROJECT_NAME:STATIC=Questral", true,
         true},
        {"usr/bin/questral", "", false, false},
        {"other/build/app/questral", "CMAKE_PROJECT_NAME:STATIC=Other", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.holder) + (r.removed ? " (removed)" : ""));
        Desktop d;
        const fs::path holder = d.root.path() / r.holder;
        spit(holder, "#!/bin/sh\n");
        fs::permissions(holder, fs::perms::owner_all);
        if (*r.cache)
            spit(holder.parent_path().parent_path().parent_path() / "CMakeCache.txt",
                 "# This is the CMakeCache file.\n//Project name\n" + std::string(r.cache) + "\n");
        FakePrompts treePrompts;
        FreedesktopIntegration tree(treePrompts, holder, d.root.path() / "tree-values.ini", d.xdg,
                                    d.home / ".wine");
        for (FileType t : {FileType::Bms, FileType::Lst, FileType::Stl})
            ASSERT_TRUE(tree.associate(t));
        ASSERT_TRUE(tree.registerUrlProtocol());
        if (r.removed) fs::remove_all(d.root.path() / "src");
        EXPECT_EQ(tree.buildTreeInEntry(), r.taken && !r.removed ? holder : fs::path());

        auto sys = d.integration(d.program);
        EXPECT_EQ(sys.takeOverFromBuildTree(), r.taken ? all : std::vector<std::string>{});
        std::string current;
        EXPECT_EQ(sys.isUrlProtocolRegistered(current), r.taken) << current;
        for (const auto& mime : all) EXPECT_EQ(d.query(mime), "questral.desktop") << mime;
        if (r.taken) {
            EXPECT_TRUE(sys.associate(FileType::Bms));
            EXPECT_TRUE(d.prompts.asked().empty()) << d.prompts.texts()[0];
            EXPECT_EQ(slurp(sys.desktopFile()), desktopEntryText(d.program, all));
        } else {
            d.prompts.push(Answer::No);
            EXPECT_FALSE(sys.associate(FileType::Bms));
            EXPECT_EQ(d.prompts.asked().size(), 1u) << "another launcher's maps are asked for";
            EXPECT_NE(slurp(sys.desktopFile()).find("Exec=" + holder.string()), std::string::npos);
        }
    }
}

TEST(Registration, AppPathAndUserValues) {
    Desktop d;
    auto sys = d.integration(d.program);
    std::string current;
    EXPECT_FALSE(sys.isAppPathRegistered(current));
    EXPECT_EQ(current, "");
    EXPECT_TRUE(sys.registerAppPath());
    EXPECT_TRUE(sys.isAppPathRegistered(current));
    EXPECT_EQ(current, d.program.string());

    EXPECT_EQ(sys.userValue("Kolvane", "DEFAULT", "APP"), "");
    ASSERT_TRUE(sys.setUserValue("Kolvane", "DEFAULT", "APP", "/opt/questral"));
    ASSERT_TRUE(sys.setUserValue("Kolvane", "DEFAULT", "EXE", "questral"));
    EXPECT_EQ(sys.userValue("Kolvane", "DEFAULT", "APP"), "/opt/questral");
    ASSERT_TRUE(sys.removeUserValue("Kolvane", "DEFAULT", "APP"));
    EXPECT_EQ(sys.userValue("Kolvane", "DEFAULT", "APP"), "");
    EXPECT_EQ(sys.userValue("Kolvane", "DEFAULT", "EXE"), "questral");

    EXPECT_FALSE(sys.hasOpenWithEntry());
    ASSERT_TRUE(sys.setOpenWithEntry(true));
    EXPECT_TRUE(sys.hasOpenWithEntry());
    ASSERT_TRUE(sys.setOpenWithEntry(false));
    EXPECT_FALSE(sys.hasOpenWithEntry());
}

TEST(Registration, GameFolderFromAWinePrefix) {
    RunTempFolder root{"qarn-wine"};
    const fs::path prefix = root.path() / "prefix";
    const fs::path game = prefix / "drive_c/Program Files/Marrowind/Kestrava Brennhold Demo";
    fs::create_directories(game);
    fs::create_directories(prefix / "dosdevices");
    fs::create_symlink("../drive_c", prefix / "dosdevices/c:");
    spit(prefix / "system.reg",
         "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
         "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\other.exe] 1\n"
         "\"Path\"=\"C:\\\\Other\"\n\n"
         "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\QARNDEM.EXE] "
         "1700000000\n#time=1d9\n@=\"C:\\\\Program Files\\\\Marrowind\\\\Kestrava Brennhold "
         "Demo\\\\QARNDEM.EXE\"\n"
         "\"Path\"=\"C:\\\\PROGRAM FILES\\\\marrowind\\\\kestrava brennhold demo\\\\\"\n");
    EXPECT_EQ(WineGameAppPath(prefix, "qarndem.exe"), game.string());
    EXPECT_EQ(WineGameAppPath(prefix, "missing.exe"), "");
    EXPECT_EQ(WineGameAppPath(root.path() / "no prefix", "qarndem.exe"), "");
    // A drive that is not mapped, or a path the registry names but the disk lacks: not found.
    spit(prefix / "system.reg",
         "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\qarndem.exe]\n"
         "\"Path\"=\"Q:\\\\Games\"\n");
    EXPECT_EQ(WineGameAppPath(prefix, "qarndem.exe"), "");
}

// Wine writes every letter beyond ASCII as "\x" and up to four hex digits (one UTF-16 unit,
// padded to four when a hex digit follows), control characters as C or octal escapes, and "\"
// and '"' escaped: the values below are as Wine 8 wrote them for these folders.
TEST(Registration, WineEscapesInTheGamesPathGiveItsFolder) {
    RunTempFolder root{"qarn-wine"};
    const fs::path prefix = root.path() / "prefix";
    fs::create_directories(prefix / "dosdevices");
    fs::create_symlink("../drive_c", prefix / "dosdevices/c:");
    struct Row {
        const char* what;
        std::string folder;  // below drive_c, UTF-8
        std::string value;   // the Path value as system.reg holds it
    } rows[] = {
        {"Latin-1", "Spiele/Kriegsf\xC3\xBChrung", R"(C:\\Spiele\\Kriegsf\xfchrung)"},
        {"Cyrillic", "\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B/\xD0\x92\xD0\xBE\xD0\xB9\xD0\xBD\xD0\xB0",
         R"(C:\\\x418\x433\x440\x44b\\\x412\x43e\x439\x43d\x430)"},
        {"CJK, with hex letters after the last one",
         "\xE6\xB8\xB8\xE6\x88\x8F/\xE6\x88\x98\xE4\xBA\x89"
         "ab",
         R"(C:\\\x6e38\x620f\\\x6218\x4e89ab)"},
        {"a padded escape, a quote, a tab and a letter beyond the BMP",
         "a\"b/tab\tx/\xC3\xA9"
         "1/\xF0\xA0\x80\x80",
         R"(C:\\a\"b\\tab\tx\\\x00e91\\\xd840\xdc00)"},
        {"octal and C escapes of control characters",
         "a\x01"
         "7b\x1f"
         "c\nd",
         R"(C:\\a\0017b\37c\nd)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path game = prefix / "drive_c" / r.folder;
        fs::create_directories(game);
        spit(prefix / "system.reg",
             "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
             "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\QARNDEM.EXE] "
             "1797400857\n#time=1dd8d22d1606ef8\n\"Path\"=\"" +
                 r.value + "\"\n");
        EXPECT_EQ(WineGameAppPath(prefix, "qarndem.exe"), game.string());
    }
}

// The game's Path as Wine writes it whatever the installer made of it: an expandable string
// (REG_EXPAND_SZ, str(2)) taken as it is or with the folders Windows names by variables filled
// in, the same as UTF-16 bytes (hex(2), for a string without its nul), and the user's own key
// in user.reg, read first as Windows does.
TEST(Registration, TheGamesPathInEveryFormWineWritesIt) {
    RunTempFolder root{"qarn-wine"};
    const fs::path prefix = root.path() / "prefix", c = prefix / "drive_c";
    fs::create_directories(prefix / "dosdevices");
    fs::create_symlink("../drive_c", prefix / "dosdevices/c:");
    for (const char* folder : {"Spiele/Kriegsf\xC3\xBChrung", "Program Files/QARN",
                               "Program Files (x86)/QARN", "users/ann/Games/QARN", "Machine"})
        fs::create_directories(c / folder);
    const std::string head = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
    auto key = [](const std::string& values) {
        return "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\qarndem.exe] "
               "1797407002\n"
               "#time=1dd8d3a9c1a6e4e\n" +
               values + "\n";
    };
    const std::string folders =
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1797404831\n"
        "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n"
        "\"ProgramFilesDir (x86)\"=\"C:\\\\Program Files (x86)\"\n\n";
    const std::string profile =
        "[Volatile Environment] 1797404831\n\"USERPROFILE\"=\"C:\\\\users\\\\ann\"\n\n";
    struct Row {
        const char* what;
        std::string system, user;
        std::string folder;  // below drive_c; "" not found
    } rows[] = {
        {"expandable, nothing to expand", key(R"("Path"=str(2):"C:\\Spiele\\Kriegsf\xfchrung")"),
         "", "Spiele/Kriegsf\xC3\xBChrung"},
        {"expandable, the program folder", folders + key(R"("Path"=str(2):"%ProgramFiles%\\QARN")"),
         "", "Program Files/QARN"},
        {"expandable, written as bytes over two lines",
         key("\"Path\"=hex(2):25,00,50,00,52,00,4f,00,47,00,52,00,41,00,4d,00,46,00,49,00,\\\n"
             "  4c,00,45,00,53,00,25,00,5c,00,51,00,41,00,52,00,4e,00"),
         "", "Program Files/QARN"},
        {"expandable, the 32-bit program folder",
         folders + key(R"("Path"=str(2):"%ProgramFiles(x86)%\\QARN")"), "",
         "Program Files (x86)/QARN"},
        {"the user's key", "", key(R"("Path"="C:\\Spiele\\Kriegsf\xfchrung")"),
         "Spiele/Kriegsf\xC3\xBChrung"},
        {"the user's key, the user's profile", "",
         profile + key(R"("Path"=str(2):"%USERPROFILE%\\Games\\QARN")"), "users/ann/Games/QARN"},
        {"the user's key first", key(R"("Path"="C:\\Machine")"),
         key(R"("Path"="C:\\Program Files\\QARN")"), "Program Files/QARN"},
        {"the user's key gone, the machine's", key(R"("Path"="C:\\Machine")"),
         key(R"("Path"="C:\\Gone")"), "Machine"},
        {"a variable no folder of the game's is named by", key(R"("Path"=str(2):"%TEMP%\\QARN")"),
         "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        spit(prefix / "system.reg", head + r.system);
        spit(
            prefix / "user.reg",
            "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n" +
                r.user);
        EXPECT_EQ(WineGameAppPath(prefix, "qarndem.exe"),
                  r.folder.empty() ? std::string() : (c / r.folder).string());
    }
}

// Installers write App Paths in other ways too: a Path listing folders as PATH does (the first
// that is there counts), no Path but the key's default value naming the program (its folder
// counts), and folders named by the variables of the prefix's environment, as Wine 8 wrote them
// (the system's variables under ControlSet001, common files under CurrentVersion) or, where the
// prefix lacks them, as Wine defines them.
TEST(Registration, TheGamesFolderFromAListTheProgramOrTheEnvironment) {
    RunTempFolder root{"qarn-wine"};
    const fs::path prefix = root.path() / "prefix", c = prefix / "drive_c";
    fs::create_directories(prefix / "dosdevices");
    fs::create_symlink("../drive_c", prefix / "dosdevices/c:");
    for (const char* folder : {"Program Files/QARN", "ProgramData/QARN", "users/Public/QARN",
                               "Program Files/Common Files/QARN",
                               "Program Files (x86)/Common Files/QARN", "Shared/QARN"})
        fs::create_directories(c / folder);
    const std::string head = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
    auto key = [](const std::string& values) {
        return "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\qarndem.exe] "
               "1797407002\n#time=1dd8d3a9c1a6e4e\n" +
               values + "\n\n";
    };
    const std::string environment =
        "[System\\\\ControlSet001\\\\Control\\\\Session Manager\\\\Environment] 1797404831\n"
        R"("ALLUSERSPROFILE"="C:\\ProgramData")"
        "\n"
        R"("ProgramData"="C:\\ProgramData")"
        "\n"
        R"("PUBLIC"="C:\\users\\Public")"
        "\n"
        R"("SHARED"=str(2):"%SystemDrive%\\Shared")"
        "\n"
        R"("windir"=str(2):"%SystemRoot%")"
        "\n\n"
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1797404831\n"
        R"("CommonFilesDir"="C:\\Program Files\\Common Files")"
        "\n"
        R"x("CommonFilesDir (x86)"="C:\\Program Files (x86)\\Common Files")x"
        "\n\n";
    struct Row {
        const char* what;
        std::string system;
        std::string folder;  // below drive_c; "" not found
    } rows[] = {
        {"a list, the first folder gone",
         key(R"("Path"="C:\\Gone;C:\\Program Files\\QARN;C:\\Shared")"), "Program Files/QARN"},
        {"a list with blanks and an empty entry", key(R"("Path"="; C:\\Gone ;C:\\Shared\\QARN ")"),
         "Shared/QARN"},
        {"an expandable list, its first folder named by no variable of the prefix",
         key(R"("Path"=str(2):"%TEMP%\\QARN;%ProgramFiles%\\QARN")"), "Program Files/QARN"},
        {"no Path: the program's folder", key(R"(@="C:\\Program Files\\QARN\\qarndem.exe")"),
         "Program Files/QARN"},
        {"no Path: the program quoted", key(R"(@="\"C:\\Program Files\\QARN\\qarndem.exe\"")"),
         "Program Files/QARN"},
        {"no Path: the program expandable",
         environment + key(R"(@=str(2):"%ProgramData%\\QARN\\qarndem.exe")"), "ProgramData/QARN"},
        {"no Path, no program", key(R"("Other"="C:\\Program Files\\QARN")"), ""},
        {"ProgramData", environment + key(R"("Path"=str(2):"%ProgramData%\\QARN")"),
         "ProgramData/QARN"},
        {"ALLUSERSPROFILE", environment + key(R"("Path"=str(2):"%ALLUSERSPROFILE%\\QARN")"),
         "ProgramData/QARN"},
        {"PUBLIC", environment + key(R"("Path"=str(2):"%PUBLIC%\\QARN")"), "users/Public/QARN"},
        {"CommonProgramFiles", environment + key(R"("Path"=str(2):"%CommonProgramFiles%\\QARN")"),
         "Program Files/Common Files/QARN"},
        {"CommonProgramFiles(x86)",
         environment + key(R"("Path"=str(2):"%CommonProgramFiles(x86)%\\QARN")"),
         "Program Files (x86)/Common Files/QARN"},
        {"ProgramFiles(x86)",
         environment + key(R"("Path"=str(2):"%ProgramFiles(x86)%\\Common Files\\QARN")"),
         "Program Files (x86)/Common Files/QARN"},
        {"a variable of the environment, itself expandable",
         environment + key(R"("Path"=str(2):"%Shared%\\QARN")"), "Shared/QARN"},
        {"ProgramData, the prefix silent about it", key(R"("Path"=str(2):"%ProgramData%\\QARN")"),
         "ProgramData/QARN"},
        {"PUBLIC, the prefix silent about it", key(R"("Path"=str(2):"%PUBLIC%\\QARN")"),
         "users/Public/QARN"},
        {"CommonProgramFiles, the prefix silent about it",
         key(R"("Path"=str(2):"%CommonProgramFiles%\\QARN")"), "Program Files/Common Files/QARN"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        spit(prefix / "system.reg", head + r.system);
        EXPECT_EQ(WineGameAppPath(prefix, "qarndem.exe"),
                  r.folder.empty() ? std::string() : (c / r.folder).string());
    }
}

// A launcher in a folder whose name the Exec line must quote is still recognised as itself, by
// the desktop and by the launcher.
TEST(Registration, ProgramPathsThatNeedQuotingStayOurs) {
    Desktop d;
    const fs::path odd = d.programNeedingQuotes();
    auto sys = d.integration(odd);
    EXPECT_TRUE(sys.registerUrlProtocol());
    std::string current;
    EXPECT_TRUE(sys.isUrlProtocolRegistered(current));
    EXPECT_TRUE(sys.isAppPathRegistered(current));
    EXPECT_EQ(current, odd.string());
    EXPECT_EQ(d.query("x-scheme-handler/kolvane"), "questral.desktop");
    EXPECT_FALSE(d.integration(d.program).isAssociated(FileType::Bms));
}

// The value of `key` in the group `group` of a desktop entry's text ("" when it has none).
std::string entryValue(const std::string& text, const std::string& group, const std::string& key) {
    std::istringstream in(text);
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[')
            current = line.substr(1, line.find(']') - 1);
        else if (current == group && line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return {};
}

// The entry offers to start the launcher without its style (the desktop shows its actions in the
// launcher's menu), for when a style leaves a start unusable; the hidden "open with" entry keeps
// its own keys in its own group. Both are entries the desktop's validator takes.
TEST(Registration, TheEntryOffersAStartWithoutTheStyle) {
    Desktop d;
    const fs::path odd = d.programNeedingQuotes();
    auto sys = d.integration(odd);
    ASSERT_TRUE(sys.registerAppPath());
    ASSERT_TRUE(sys.setOpenWithEntry(true));
    const fs::path openWith = d.xdg.dataHome / "applications/questral-open-with.desktop";
    for (const fs::path& file : {sys.desktopFile(), openWith}) {
        SCOPED_TRACE(file.string());
        const std::string text = slurp(file);
        const std::string exec = entryValue(text, "Desktop Entry", "Exec");
        ASSERT_NE(exec.find(' '), std::string::npos) << exec;
        EXPECT_EQ(entryValue(text, "Desktop Entry", "Actions"), "safe;");
        EXPECT_EQ(entryValue(text, "Desktop Action safe", "Name"), "Start without the style");
        EXPECT_EQ(entryValue(text, "Desktop Action safe", "Exec"),
                  exec.substr(0, exec.rfind(' ')) + " -safe");
        if (!findExecutable("desktop-file-validate").empty()) {
            const std::string verdict =
                run("desktop-file-validate '" + file.string() + "' | grep -v '^hint' ; echo end");
            EXPECT_EQ(verdict, "end");
        }
    }
    EXPECT_EQ(entryValue(slurp(openWith), "Desktop Entry", "NoDisplay"), "true");
    EXPECT_EQ(entryValue(slurp(openWith), "Desktop Action safe", "NoDisplay"), "");
}

}  // namespace
