/*
 * Tests the core helpers against a temporary test world: text and path functions, web address
 * checks, file, picture and CRC checks, map picture lookups, game and map folder resolution,
 * program launching, and guarded folder removal. Each test builds its own World, which supplies
 * folders, settings, prompts, a fake network, a process list and a runner. Tests that change HOME
 * or WINEPREFIX put them back before they end. The file and folder cases write real files with
 * spit and read them back with slurp.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <optional>

#include "TestWorld.h"
#include "questral/core/Failures.h"
#include "questral/core/FileNames.h"
#include "questral/core/Files.h"
#include "questral/core/GameFolder.h"
#include "questral/core/MapPictures.h"
#include "questral/core/Programs.h"
#include "questral/core/Texts.h"

using namespace questral;
using namespace testworld;

// In these cases two set bits give two names joined by ", ", and no bits gives an empty string.
// With the web flag set, GetFileName drops the query, so get.php?id=3 becomes get.php.
TEST(Functions, TextAndPathUtilities) {
    EXPECT_EQ(GetGameTypes(0x1100), "Cooperative, Capture the flag");
    EXPECT_EQ(GetGameTypes(0x8080), "Attack and defend, Search and destroy");
    EXPECT_EQ(GetGameTypes(0), "");
    EXPECT_EQ(GetFileName(nullptr, "C:\\maps\\x.bms", false), "x.bms");
    EXPECT_EQ(GetFileName(nullptr, "C:/maps/y.zip", false), "y.zip");
    EXPECT_EQ(GetFileName(nullptr, "http://site/dl/get.php?id=3", true), "get.php");
    EXPECT_EQ(GetFileName(nullptr, "http://site/a/b.zip", true), "b.zip");
    EXPECT_EQ(GetMapFileKind(nullptr, "MAP.BMS"), MapFileKind::Map);
    EXPECT_EQ(GetMapFileKind(nullptr, "/m/map.Zip"), MapFileKind::Zip);
    EXPECT_EQ(GetMapFileKind(nullptr, "map.bms.txt"), MapFileKind::Other);
    EXPECT_EQ(GetFileExtension("a.b.c"), "c");
    EXPECT_EQ(GetFileExtension("abc"), "");
    // A trailing separator of either kind is trimmed. A name with no separator fails with
    // kErrInvalidCall.
    EXPECT_EQ(*ParentFolder("C:\\a\\b\\"), "C:\\a\\b");
    EXPECT_EQ(*ParentFolder("/games/qarn/"), "/games/qarn");
    EXPECT_EQ(ParentFolder("abc").error().code, platform::kErrInvalidCall);
    EXPECT_EQ(ReplaceParams("%1 in %2", {"x", "y"}), "x in y");
    // Only one digit follows %, so %10 becomes %1 then a literal 0, giving x0.
    EXPECT_EQ(ReplaceParams("%10", {"x"}), "x0");
    // Positions are 1-based and inclusive, so 2..4 of abcdef is bcd. A start of 0 yields an empty
    // string.
    EXPECT_EQ(MidFromTo("abcdef", 2, 4), "bcd");
    EXPECT_EQ(MidFromTo("abc", 0, 2), "");
    long long h, m, s;
    // 3725 seconds is 1 h, 2 min, 5 s; the out values pack as 1*100 + 2*10 + 5 = 125.
    EXPECT_EQ(SecondsToTime(3725, "hh:mm:ss", h, m, s), "01:02:05");
    EXPECT_EQ(h * 100 + m * 10 + s, 125);
    // The length argument keeps the embedded null and the bytes after it. StripNulls must cut at
    // the first null, leaving abc.
    std::string nulls = std::string("abc\0def  ", 9);
    StripNulls(nulls);
    EXPECT_EQ(nulls, "abc");
}

// Only http, https and ftp addresses are web addresses: a local name that holds ":" is a file.
TEST(Functions, WebAddressesAreHttpHttpsAndFtpOnly) {
    const struct {
        const char* text;
        bool url;
    } rows[] = {
        {"http://x/y.bms", true},
        {"HTTPS://site/a.zip", true},
        {"ftp://x", true},
        {"fort:v2.bms", false},
        {"maps/fort:v2.bms", false},
        {"/home/u/fort:v2.bms", false},
        {"mission:final.zip", false},
        {"C:\\maps\\a.bms", false},
        {"/home/a.bms", false},
        {"file:///home/a.bms", false},
        {"kolvane://x.bms", false},
        {"javascript:alert(1)", false},
        {"http:fort.bms", false},
        {"", false},
    };
    // Each failing row prints its text, so the message shows which input was misjudged.
    for (const auto& row : rows) EXPECT_EQ(IsURL(row.text), row.url) << row.text;
    World w;
    spit(w.maps / "fort:v2.bms", "BMS");
    // The colon in a local name must not make these calls go to the network, which the empty
    // request list confirms.
    EXPECT_EQ(GetFileName(&w.net, (w.maps / "fort:v2.bms").string(), false), "fort:v2.bms");
    EXPECT_EQ(GetMapFileKind(&w.net, (w.maps / "fort:v2.zip").string()), MapFileKind::Zip);
    EXPECT_TRUE(w.net.requested.empty()) << "a local file is never asked of a server";
}

TEST(Functions, FilesFoldersAndPictures) {
    World w;
    spit(w.maps / "g", "GIF89a");
    spit(w.maps / "b", "BM....");
    spit(w.maps / "p", "\x89PNG");
    spit(w.maps / "j", "\xFF\xD8\xFF\xE0");
    spit(w.maps / "o", "xyz");
    // Each file begins with a different picture signature. Unrecognised content gives 255 and a
    // missing file gives 0.
    EXPECT_EQ(GetImageType((w.maps / "g").string()), 2);
    EXPECT_EQ(GetImageType((w.maps / "b").string()), 4);
    EXPECT_EQ(GetImageType((w.maps / "p").string()), 8);
    EXPECT_EQ(GetImageType((w.maps / "j").string()), 1);
    EXPECT_EQ(GetImageType((w.maps / "o").string()), 255);
    EXPECT_EQ(GetImageType((w.maps / "none").string()), 0);
    EXPECT_TRUE(FileExists(w.maps.string()));
    EXPECT_FALSE(FileExists(""));

    fs::create_directories(w.maps / "tree/sub");
    spit(w.maps / "tree/sub/f", "x");
    ::chmod((w.maps / "tree/sub/f").c_str(), 0444);
    ::chmod((w.maps / "tree/sub").c_str(), 0555);
    // The file is read-only and its folder unwritable, yet removal must still succeed; the
    // trailing slash is accepted. The second call fails because the tree is gone.
    EXPECT_TRUE(DeleteFolderTree((w.maps / "tree/").string()));
    EXPECT_FALSE(DeleteFolderTree((w.maps / "tree").string()));

    spit(w.maps / "crc", "123456789");
    spit(w.maps / "empty", "");
    // CBF43926 is the standard CRC-32 check value for "123456789". An empty file gives 0 and a
    // missing one gives kErrFileNotFound.
    EXPECT_EQ(*GetFileCRC32((w.maps / "crc").string()), 0xCBF43926u);
    EXPECT_EQ(*GetFileCRC32((w.maps / "empty").string()), 0u);
    const auto none = GetFileCRC32((w.maps / "none").string());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code, platform::kErrFileNotFound);

    // CRLF line ends must be trimmed from the msg value of the [update] section. A missing file
    // yields no message.
    spit(w.maps / "site.ini", "[update]\r\nmsg=Version 6 is out\r\n");
    const auto said = UpdateMessage((w.maps / "site.ini").string());
    ASSERT_TRUE(said);
    EXPECT_EQ(said->text, "Version 6 is out");
    EXPECT_EQ(said->severity, platform::Severity::Information);
    EXPECT_FALSE(UpdateMessage((w.maps / "none.ini").string()));

    // The temporary folder comes back with a trailing slash; the Given folder maps to an empty
    // string.
    EXPECT_EQ(GetSpecialFolder(w.services.paths, ShellFolder::Temporary), w.temp.string() + "/");
    EXPECT_EQ(GetSpecialFolder(w.services.paths, ShellFolder::Given), "");

    ASSERT_TRUE(CreateShortcut((w.maps / "x").string(), "/opt/q/questral", true, "(auto)", "", "",
                               -1, "QARN, 0, 0", 0, 5));
    // The shortcut file quotes the target in Exec and puts the target's folder, with its trailing
    // slash, in Path.
    EXPECT_NE(slurp(w.maps / "x.lnk").find("Exec=\"/opt/q/questral\"\nPath=/opt/q/\n"),
              std::string::npos);
    EXPECT_TRUE(CreateShortcut((w.maps / "y.LNK").string(), "/t", true, "", "", "", 0, "", 0, 5));
    // The extension test is case-sensitive: y.LNK gets .lnk appended rather than being taken as a
    // shortcut name. An empty name fails.
    EXPECT_TRUE(fs::exists(w.maps / "y.LNK.lnk"));
    EXPECT_FALSE(CreateShortcut("", "/t", true, "", "", "", 0, "", 0, 5));
}

TEST(Functions, PreviewLookupTriesFullKeyThenFileNameAndDownloads) {
    World w;
    spit(w.maps / "a.jpg", "\xFF\xD8\xFF");
    // Pictures are set in the IMAGE section, keyed by map file name. The callback receives the
    // local picture path and the raw setting value.
    w.settings.write("IMAGE", "a.bms", (w.maps / "a.jpg").string());
    std::vector<std::pair<std::string, std::string>> got;  // picture, raw
    const auto heard = [&got](const std::string& picture, const std::string& raw) {
        got.emplace_back(picture, raw);
    };
    MapPictureFetch fetch(w.services);
    // For C:\maps\a.zip the full key C:\maps\a.bms is looked up first, then a.bms: a file is
    // given before the call returns.
    fetch.GetMapPath("C:\\maps\\a.zip", heard);
    const std::string a = (w.maps / "a.jpg").string();
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{a, a}}));
    got.clear();
    fetch.GetMapPath("c.bms", heard);
    // A map with no IMAGE entry still gets one call, with both values empty.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"", ""}}));
    got.clear();

    // A web picture comes later, into a file of the fetch's own; the map's web address is not
    // asked for its name.
    w.settings.write("IMAGE", "b.bms", std::string("http://site/b.jpg"));
    w.net.files["http://site/b.jpg"] = "\xFF\xD8\xFF";
    // The return value is the web address, and the callback waits until the fake network delivers.
    // Only the picture's address is requested, not the map's.
    EXPECT_EQ(fetch.GetMapPath("http://site/maps/b.bms", heard), "http://site/b.jpg");
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(fetch.busy());
    EXPECT_EQ(w.net.deliver(), 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second, "http://site/b.jpg");
    EXPECT_EQ(slurp(got[0].first), "\xFF\xD8\xFF");
    // The downloaded picture is written to a file in the world's temp folder, and that file is
    // kept as own for the next checks.
    EXPECT_EQ(fs::path(got[0].first).parent_path(), w.temp);
    EXPECT_EQ(w.net.requested, std::vector<std::string>{"http://site/b.jpg"});
    const std::string own = got[0].first;
    got.clear();

    // A picture that fails to come is none, and the one before is not shown in its place.
    w.settings.write("IMAGE", "d.bms", std::string("http://site/gone.jpg"));
    fetch.GetMapPath("d.bms", heard);
    EXPECT_EQ(w.net.deliver(), 1);
    // On failure the raw address is still reported, with an empty path. The earlier downloaded
    // file is deleted, so it cannot appear in place of the missing picture.
    EXPECT_EQ(got,
              (std::vector<std::pair<std::string, std::string>>{{"", "http://site/gone.jpg"}}));
    EXPECT_FALSE(fs::exists(own));
    got.clear();

    // A new lookup, or dropping the fetch, ends the one before without a call; another fetch
    // keeps its picture in another file.
    fetch.GetMapPath("b.bms", heard);
    // Starting the a.bms lookup cancels the pending b.bms download. Nothing is delivered, and only
    // a's immediate result arrives.
    fetch.GetMapPath("a.bms", heard);
    EXPECT_EQ(w.net.deliver(), 0);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{a, a}}));
    got.clear();
    {
        MapPictureFetch dropped(w.services);
        // Destroying the fetch cancels its request, so the later deliver() counts only the other
        // fetch's download.
        dropped.GetMapPath("b.bms", heard);
    }
    MapPictureFetch other(w.services);
    other.GetMapPath("b.bms", heard);
    EXPECT_EQ(w.net.deliver(), 1);
    ASSERT_EQ(got.size(), 1u);
    // A second fetch writes to its own file, distinct from the first fetch's earlier one.
    EXPECT_NE(got[0].first, own);
    EXPECT_FALSE(got[0].first.empty());
}

TEST(Functions, GameFolderComesFromSettingsProgramFolderOrTheUser) {
    World w;
    // The stored setting wins, and no prompt is shown.
    EXPECT_EQ(*GetGameFolder(w.services), w.game.string());
    EXPECT_TRUE(w.prompts.asked().empty());

    w.settings.setGameFolderSetting("");
    spit(w.program / "QARNDEM.exe", "MZ");
    // A program folder holding QARNDEM.exe is used but not written to the settings. A folder the
    // user types is written.
    EXPECT_EQ(*GetGameFolder(w.services), w.program.string());  // found, not stored
    EXPECT_EQ(w.settings.getGameFolderSetting(), "");

    fs::remove(w.program / "QARNDEM.exe");
    w.prompts.pushText("/games/qarn");
    EXPECT_EQ(*GetGameFolder(w.services), "/games/qarn");
    EXPECT_EQ(w.settings.getGameFolderSetting(), "/games/qarn");

    w.settings.setGameFolderSetting("");
    // With no setting, no program and no queued answer, the prompt counts as cancelled and an
    // error is returned. FindGameFolder adds no prompt to the count.
    EXPECT_EQ(GetGameFolder(w.services).error().text,
              "No qarn game folder was chosen.");  // the user cancelled
    EXPECT_EQ(w.settings.getGameFolderSetting(), "");
    EXPECT_EQ(FindGameFolder(w.services), "");  // never asks
    EXPECT_EQ(w.prompts.asked().size(), 4u);
}

// The chooser opens where a game is: the Wine prefix's drive_c when there is one, else the home
// folder (never "/"), and its title names no Windows drive.
TEST(Functions, GameFolderChooserStartsInDriveCOrTheHome) {
    World w;
    const fs::path home = w.root.path() / "home", prefix = w.root.path() / "prefix";
    fs::create_directories(home);
    // The optional separates an unset variable from an empty one, so each can be restored exactly.
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* v : {"HOME", "WINEPREFIX"})
        saved[v] = std::getenv(v) ? std::optional<std::string>(std::getenv(v)) : std::nullopt;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("WINEPREFIX", prefix.c_str(), 1);
    // Without drive_c under the prefix, the chooser starts in HOME. Once drive_c exists it starts
    // there.
    EXPECT_EQ(GameFolderChooserStart(), home.string());
    fs::create_directories(prefix / "drive_c");
    EXPECT_EQ(GameFolderChooserStart(), (prefix / "drive_c").string());
    for (const auto& [v, value] : saved) {
        if (value)
            ::setenv(v.c_str(), value->c_str(), 1);
        else
            ::unsetenv(v.c_str());
    }
    w.settings.setGameFolderSetting("");
    w.prompts.pushText("/games/qarn/");
    EXPECT_EQ(ChooseGameFolder(w.services), "/games/qarn");
    EXPECT_EQ(w.prompts.asked().back().text.find("C:\\"), std::string::npos);
}

// A game folder chosen while the settings file is read-only is used, and the user is told that
// it was not kept.
TEST(Functions, AChosenGameFolderTheSettingsRefuseIsSaid) {
    World w;
    w.settings.setGameFolderSetting("");
    ::chmod((w.program / "stowly.ini").c_str(), 0444);
    w.prompts.pushText(w.game.string() + "/");
    // The folder is returned although the settings file could not be written. Permissions are
    // restored before reading the setting back.
    EXPECT_EQ(ChooseGameFolder(w.services), w.game.string());
    ::chmod((w.program / "stowly.ini").c_str(), 0644);
    EXPECT_EQ(w.settings.getGameFolderSetting(), "");
    // rfind with position 0 checks that the last message starts with the expected phrase.
    EXPECT_EQ(
        w.prompts.texts().back().rfind("The game folder " + w.game.string() + " was not kept: ", 0),
        0u)
        << w.prompts.texts().back();
}

TEST(Functions, MapFolderIsThePathSettingWhenSet) {
    const struct {
        const char* name;
        const char* path;  // nullptr: no PATH line
        bool gameFolderKnown;
        const char* expected;  // nullptr: the game folder
    } rows[] = {
        {"set, no game folder anywhere", "/maps/mine", false, "/maps/mine"},
        {"set, game folder known", "/maps/mine", true, "/maps/mine"},
        {"empty line reads as empty", "", false, ""},
        {"missing: the game folder", nullptr, true, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        World w;
        if (!row.gameFolderKnown) w.settings.setGameFolderSetting("");
        if (row.path) w.settings.setMapFolder(row.path);
        // A PATH line is used as written, even when empty. Only a missing line falls back to the
        // game folder, and no prompt is shown in any case.
        EXPECT_EQ(GetMapFolder(w.services), row.expected ? row.expected : w.game.string());
        EXPECT_TRUE(w.prompts.asked().empty()) << "nobody is asked for the game folder";
    }
}

TEST(Functions, GameRunningAndStartingPrograms) {
    World w;
    EXPECT_FALSE(IsGameRunning(w.services));
    w.processes.names = {"bash", "qarndem.exe"};
    // The process list is matched against the game's executable name, given here in lowercase.
    EXPECT_TRUE(IsGameRunning(w.services));

    // A web address goes to opened. A program goes to started, with its arguments and working
    // folder.
    EXPECT_TRUE(ExecuteFile(w.runner, "open", "http://site/help", {}, ""));
    EXPECT_EQ(w.runner.opened, std::vector<std::string>{"http://site/help"});
    EXPECT_TRUE(ExecuteFile(w.runner, "open", "/g/pack.exe", {"D08M03.BMS"}, "/g"));
    ASSERT_EQ(w.runner.started.size(), 1u);
    EXPECT_EQ(w.runner.started[0].args, std::vector<std::string>{"D08M03.BMS"});
    EXPECT_EQ(w.runner.started[0].workingFolder, "/g");

    // The message is "Error: ", then the prefix, the code, CRLF and the text.
    ShowError(w.prompts, "packfile ", Fail(1031, "No pff file loaded."));
    EXPECT_EQ(w.prompts.texts().back(), "Error: packfile 1031\r\nNo pff file loaded.");
}

// A tree removal never takes the root, the home, the game or map folder, nor a folder holding
// one of them, whatever way the name is spelt.
TEST(Functions, DeleteFolderTreeRefusesProtectedFolders) {
    World w;
    const fs::path home = w.root.path() / "home";
    // HOME is saved before it is changed so it can be restored after the rows run.
    const fs::path settingsHome = fs::path(std::getenv("HOME") ? std::getenv("HOME") : "");
    fs::create_directories(home / "sub");
    fs::create_directories(w.root.path() / "other/tree");
    fs::create_symlink(home, w.root.path() / "homelink");
    fs::create_symlink(home / "sub", w.root.path() / "sublink");
    fs::create_symlink(w.game, w.root.path() / "gamelink");
    ::setenv("HOME", home.c_str(), 1);
    w.settings.setMapFolder(w.maps.string());
    // Protected folders are collected after HOME is changed, so the test home is among them.
    const auto keep = ProtectedFolders(w.services);
    const std::string r = w.root.path().string();
    const struct {
        std::string folder;
        bool removed;
    } rows[] = {
        {"", false},
        {"/", false},
        {"//", false},
        {home.string(), false},
        {home.string() + "/", false},
        {home.string() + "/sub/..", false},
        {r + "/homelink", false},    // a link is never followed
        {r + "/sublink/..", false},  // resolves to the home through the link
        {r + "/gamelink/", false},
        {w.game.string(), false},
        {w.maps.string() + "/../maps", false},
        {w.program.string(), false},
        {r, false},  // holds the game and map folders
        {r + "/other/tree/../tree", true},
        {(home / "sub").string(), true},
    };
    // Rows run in order. home/sub is removed last, so the sublink/.. row still resolves while sub
    // exists.
    for (const auto& row : rows) {
        EXPECT_EQ(DeleteFolderTree(row.folder, keep), row.removed) << "'" << row.folder << "'";
    }
    if (settingsHome.empty())
        ::unsetenv("HOME");
    else
        ::setenv("HOME", settingsHome.c_str(), 1);
    // Every protected folder survives, while both allowed trees are gone.
    EXPECT_TRUE(fs::exists(home) && fs::exists(w.game) && fs::exists(w.maps) &&
                fs::exists(w.program));
    EXPECT_FALSE(fs::exists(w.root.path() / "other/tree"));
    EXPECT_FALSE(fs::exists(home / "sub"));
}
