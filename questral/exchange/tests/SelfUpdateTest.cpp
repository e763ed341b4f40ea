/*
 * Tests the launcher's update check and help-document check against a loopback HTTP server through
 * NetWorld, whose counting network lets a test wait until a given number of requests were answered
 * and their handlers ran. The map list served at /MAPS.INI drives every decision. CheckWorld
 * records what the check asks its view to do (log lines, closing the window, handing over an
 * installer, showing an error), and each test compares those records, the scripted prompt answers
 * and the files left in the data folder. Answers are pushed before the check starts, since it
 * takes them as it reaches each question.
 */
#include <gtest/gtest.h>

#include "platform/Digest.h"
#include "questral/exchange/SelfUpdate.h"
#include "questral/exchange/tests/NetWorld.h"

using namespace questral::exchange;
using namespace testworld;
using platform::Answer;
using qarn::testing::HttpReply;

namespace {

// All site addresses derive from the test server's root, so the map list, and any installer or
// help path the list names on that server, resolve to the loopback.
struct CheckWorld : NetWorld {
    SiteAddresses site = SiteAddresses::fromBase(server.url("/"));
    fs::path data = root.path() / "data";
    std::vector<std::string> log;
    std::vector<fs::path> installed;
    std::vector<platform::Error> told;  // what the check handed its window to show
    int closed = 0;
    // The view's callbacks, in order: a log line, an empty second slot, closing the window, the
    // installer hand-over, and an error to show.
    CheckView view{[this](const std::string& l) { log.push_back(l); }, nullptr,
                   [this] { ++closed; }, [this](const fs::path& f) { installed.push_back(f); },
                   [this](const platform::Error& e) { told.push_back(e); }};
    // Only the texts, so rows can compare messages without titles or severities.
    std::vector<std::string> toldTexts() const {
        std::vector<std::string> out;
        for (const auto& e : told) out.push_back(e.text);
        return out;
    }
    // Serves the given text as the map list. A later call routes the same path again, which the
    // help tests use to give a second check a different list.
    void list(const std::string& ini) { server.route("GET", "/MAPS.INI", HttpReply::ok(ini)); }
};

// Served as the installer, and hashed to publish a matching sha256 in the list.
const std::string kInstaller = "#!/bin/sh\necho new launcher\n";

}  // namespace

TEST(SelfUpdate, InstallerAddressesAndNames) {
    EXPECT_TRUE(IsTrustedInstallerAddress("https://site.example/Updkolvane.exe"));
    EXPECT_TRUE(IsTrustedInstallerAddress("http://127.0.0.1:8000/u.deb"));
    EXPECT_TRUE(IsTrustedInstallerAddress("HTTP://localhost/u"));
    EXPECT_FALSE(IsTrustedInstallerAddress("http://site.example/Updkolvane.exe"));
    EXPECT_FALSE(IsTrustedInstallerAddress("http://127.0.0.1.evil.example/u"));
    EXPECT_FALSE(IsTrustedInstallerAddress("http://localhost@evil.example/u"));
    EXPECT_FALSE(IsTrustedInstallerAddress("file:///bin/sh"));
    EXPECT_FALSE(IsTrustedInstallerAddress("https://"));
    EXPECT_EQ(InstallerFileName("https://s/dl/questral-5.0.13.deb?x=1"), "Updkolvane.deb");
    EXPECT_EQ(InstallerFileName("https://s/dl/setup"), "Updkolvane.exe");
    EXPECT_EQ(InstallerFileName("https://s/dl/..%2f..%2fx.s h"), "Updkolvane.exe");
    EXPECT_EQ(InstallerFileName("https://s/"), "Updkolvane.exe");
}

// Each row fixes the list, then checks the questions asked, the messages told, whether the window
// closed, and that only the list was fetched.
TEST(SelfUpdate, DecisionsBeforeAnyDownload) {
    struct Row {
        const char* name;
        std::string list;  // "" for a list the server does not have
        std::vector<Answer> answers;
        std::vector<std::string> asked;
        std::vector<std::string> told;
        // 1 where the check closes the window itself; declining the download leaves it open.
        int closed;
    } rows[] = {
        {"no version on the site",
         "[MAPS]\nTOTONSITE=3\n",
         {},
         {},
         {"There is no new version.(5012)"},
         1},
        {"same version",
         "[launcher]\nversiononsite=5012\n",
         {},
         {},
         {"There is no new version.(5012)"},
         1},
        {"not a number",
         "[LAUNCHER]\nversiononsite=5.1.0\n",
         {},
         {},
         {"There is no new version.(5012)"},
         1},
        {"list missing",
         "",
         {},
         {},
         {"Can't access the server try again later.\r\n{list}: The server answered 404 Not Found"},
         1},
        {"newer, declined",
         "[LAUNCHER]\nversiononsite=5013\n",
         {Answer::No},
         {"There is a new version on the site start download version "},
         {},
         0},
    };
    // The second row's lower-case [launcher] shows section names match in any case, and "5.1.0" is
    // no whole number, so it is not newer.
    for (const auto& row : rows) {
        CheckWorld w;
        if (!row.list.empty()) w.list(row.list);
        for (Answer a : row.answers) w.prompts.push(a);
        // 5012 is the running version, which the "no new version" message echoes as "(5012)".
        UpdateCheck check(w.live, w.site, 5012, w.data, w.view);
        check.Run();
        // One request: the list only.
        ASSERT_TRUE(w.settle(1)) << row.name;
        EXPECT_EQ(w.prompts.texts(), row.asked) << row.name;
        std::vector<std::string> told = row.told;
        // The 404 message names the list's address, known only once the world exists.
        for (std::string& t : told)
            if (const size_t at = t.find("{list}"); at != std::string::npos)
                t.replace(at, 6, w.site.mapList);
        EXPECT_EQ(w.toldTexts(), told) << row.name;
        for (const auto& e : w.told) EXPECT_EQ(e.title, questral::kAppTitle) << row.name;
        EXPECT_EQ(w.closed, row.closed) << row.name;
        EXPECT_EQ(w.server.requestCount(), 1u) << row.name;  // no installer was fetched
    }
}

// The whole path to a hand-over. The list publishes a newer version, the installer's address and
// kInstaller's sha256, and the first Yes starts the download. The second Yes answers the
// installation question, whose text names the saved file. The installer lands in the data folder
// as Updkolvane.deb, is handed to the view, and the list's [UPDATE] MSG is told.
TEST(SelfUpdate, InstallerIsCheckedAndHandedOverAfterQuitting) {
    CheckWorld w;
    // The lambda writes a reference copy beside the data folder and returns its path, so the hash
    // is taken from the same bytes the server sends.
    const std::string hash = platform::fileSha256([&] {
        spit(w.root.path() / "ref", kInstaller);
        return w.root.path() / "ref";
    }());
    // A SHA-256 in hex is 64 characters; anything else would make the list's sha256 line unusable.
    ASSERT_EQ(hash.size(), 64u);
    w.list("[LAUNCHER]\nversiononsite=5013\npath=" + w.server.url("/dl/questral.deb") +
           "\nsha256=" + hash + "\n[UPDATE]\nMSG=Close the game before you install.\n");
    w.server.route("GET", "/dl/questral.deb", HttpReply::ok(kInstaller));
    w.prompts.push(Answer::Yes);
    w.prompts.push(Answer::Yes);
    UpdateCheck check(w.live, w.site, 5012, w.data, w.view);
    check.Run();
    // The list and the installer.
    ASSERT_TRUE(w.settle(2));
    const fs::path file = w.data / "Updkolvane.deb";
    EXPECT_EQ(w.prompts.texts(),
              (std::vector<std::string>{
                  "There is a new version on the site start download version ",
                  "The download has finished (" + file.string() + "). Start instalation?"}));
    EXPECT_EQ(w.toldTexts(), std::vector<std::string>{"Close the game before you install."});
    EXPECT_EQ(w.installed, std::vector<fs::path>{file});
    EXPECT_EQ(slurp(file), kInstaller);
    // The downloaded list is not left in the data folder.
    EXPECT_FALSE(fs::exists(w.data / "maps.ini"));
    EXPECT_TRUE(w.runner.started.empty());  // nothing was run
}

// What the installer's failure says: the system's words, then the address and why, in words.
TEST(SelfUpdate, BadInstallersAreNeverHandedOver) {
    // Every failure except the hash row reads as this prefix, then the site's home page, then the
    // reason.
    const std::string cannot = "Can't access the file try again later or update manually from ";
    // Another host of this machine: not one an installer may come from over plain http.
    qarn::testing::HttpTestServer elsewhere("127.0.0.2");
    elsewhere.route("GET", "/u.exe", HttpReply::ok(kInstaller));
    struct Row {
        const char* name;
        std::string extra;  // list lines
        bool served;
        std::string said;
        std::string why;  // {u}: the installer's address on the test server
    } rows[] = {
        {"hash differs", "sha256=" + std::string(64, 'a') + "\n", true,
         "The downloaded file is not the one the site published", ""},
        {"not found", "", false, cannot, "\r\n{u}: The server answered 404 Not Found"},
        {"plain http elsewhere", "", true, cannot,
         "\r\nhttp://site.example/Updkolvane.exe: an installer is taken only over https or from "
         "this machine"},
        {"redirected to plain http elsewhere", "", true, cannot,
         "\r\n{u}: The server sent the request on to an address that is not safe: " +
             elsewhere.url("/u.exe")},
    };
    for (const auto& row : rows) {
        CheckWorld w;
        const std::string name = row.name;
        // Only this row names an address off the test server; it is refused before any request, so
        // that row settles at one request.
        const std::string url = name == "plain http elsewhere"
                                    ? "http://site.example/Updkolvane.exe"
                                    : w.server.url("/u.exe");
        w.list("[LAUNCHER]\nversiononsite=6000\npath=" + url + "\n" + row.extra);
        // A 302 whose Location points at the other host.
        if (name.starts_with("redirected")) {
            HttpReply away;
            away.status = 302;
            away.reason = "Found";
            away.with("Location", elsewhere.url("/u.exe"));
            w.server.route("GET", "/u.exe", away);
        } else if (row.served) {
            w.server.route("GET", "/u.exe", HttpReply::ok(kInstaller));
        }
        w.prompts.push(Answer::Yes);
        UpdateCheck check(w.live, w.site, 5012, w.data, w.view);
        check.Run();
        ASSERT_TRUE(w.settle(name == "plain http elsewhere" ? 1 : 2)) << row.name;
        ASSERT_EQ(w.told.size(), 1u) << row.name;
        std::string why = row.why;
        if (const size_t at = why.find("{u}"); at != std::string::npos) why.replace(at, 3, url);
        // Rows with the standard prefix are compared whole, with the home page inserted; the hash
        // row is compared by its start only.
        if (row.said == cannot)
            EXPECT_EQ(w.told.back().text, cannot + w.site.homePage + why) << row.name;
        else
            EXPECT_EQ(w.told.back().text.rfind(row.said, 0), 0u) << row.name;
        EXPECT_EQ(elsewhere.requestCount(), 0u) << row.name;
        EXPECT_TRUE(w.installed.empty()) << row.name;
        EXPECT_FALSE(fs::exists(w.data / "Updkolvane.exe")) << row.name;
        EXPECT_EQ(w.closed, 1) << row.name;
        // The three other rows each leave one entry in runner.opened; the hash row leaves none.
        const bool damaged = std::string(row.said).starts_with("The downloaded");
        EXPECT_EQ(w.runner.opened.size(), damaged ? 0u : 1u) << row.name;
    }
}

// Server requests accumulate in one world, so each settle count adds this check's requests to the
// earlier ones: 1, then 1+2=3, then 4, then 5.
TEST(HelpDocument, AsksDownloadsAndOpens) {
    CheckWorld w;
    // Nothing is on disk, so even site version 0 leads to the question; declining opens nothing.
    w.list("[HELP]\nversiononsite=0\n");  // no document on disk: asked even for version 0
    w.prompts.push(Answer::No);
    HelpCheck first(w.live, w.site, w.data, w.view);
    first.CheckHelpDocument();
    ASSERT_TRUE(w.settle(1));
    EXPECT_EQ(w.prompts.texts(),
              std::vector<std::string>{"There is a new help version do you want to download it?"});
    EXPECT_EQ(w.log, (std::vector<std::string>{"Connecting ...", "Host found",
                                               "Help version on HD:0", "Help version on site:0"}));
    EXPECT_TRUE(w.runner.opened.empty());  // nothing on disk to open

    w.list("[HELP]\nversiononsite=3\nEXTENSION=.HTML\npath=" + w.server.url("/help3.html") + "\n");
    w.server.route("GET", "/help3.html", HttpReply::ok("<html>help</html>"));
    w.prompts.push(Answer::Yes);
    HelpCheck second(w.live, w.site, w.data, w.view);
    second.CheckHelpDocument();
    ASSERT_TRUE(w.settle(3));
    // The saved name is "kolvanehelp", the site version and the extension lower-cased from .HTML.
    const fs::path doc = w.data / "kolvanehelp3.html";
    EXPECT_EQ(slurp(doc), "<html>help</html>");
    EXPECT_EQ(w.settings.getHelpVersion(), 3);
    EXPECT_EQ(w.settings.getHelpPath(), doc.string());
    EXPECT_EQ(w.runner.opened, std::vector<std::string>{doc.string()});
    EXPECT_EQ(w.closed, 1);
    EXPECT_FALSE(fs::exists(w.data / "maps.ini"));

    // Up to date: opened without a question.
    HelpCheck third(w.live, w.site, w.data, w.view);
    third.CheckHelpDocument();
    ASSERT_TRUE(w.settle(4));
    // No new question: the settings' version 3 matches the site, and the document on disk is
    // opened directly.
    EXPECT_EQ(w.prompts.texts().size(), 2u);
    EXPECT_EQ(w.runner.opened.size(), 2u);
    EXPECT_EQ(w.closed, 2);

    // A document the desktop cannot open is said as the error box says it; the window stays.
    w.runner.nextResult = platform::startFailure("no program opens it");
    HelpCheck fourth(w.live, w.site, w.data, w.view);
    fourth.CheckHelpDocument();
    ASSERT_TRUE(w.settle(5));
    ASSERT_EQ(w.told.size(), 1u);
    EXPECT_EQ(w.told.back().text, "Error: 0\r\nno program opens it");
    EXPECT_EQ(w.closed, 2);
}

// "../../x" is no usable extension, so the target name ends in .pdf. A 404 leaves only a log line,
// changes neither setting, leaves no file and keeps the window open.
TEST(HelpDocument, AFailedDownloadChangesNoSetting) {
    CheckWorld w;
    w.list("[HELP]\nversiononsite=4\nEXTENSION=../../x\npath=" + w.server.url("/gone.pdf") + "\n");
    w.prompts.push(Answer::Yes);
    HelpCheck check(w.live, w.site, w.data, w.view);
    check.CheckHelpDocument();
    ASSERT_TRUE(w.settle(2));
    EXPECT_EQ(w.log.back(), "The help document could not be downloaded: " +
                                w.server.url("/gone.pdf") + ": The server answered 404 Not Found");
    EXPECT_EQ(w.settings.getHelpVersion(), 0);
    EXPECT_EQ(w.settings.getHelpPath(), "");
    EXPECT_FALSE(fs::exists(w.data / "kolvanehelp4.pdf"));
    EXPECT_EQ(w.closed, 0);

    // The list's route is replaced by a 404, so the check fails before any question and tells the
    // error, which closes the window once.
    w.list("");
    w.server.route("GET", "/MAPS.INI", HttpReply::notFound());
    HelpCheck offline(w.live, w.site, w.data, w.view);
    offline.CheckHelpDocument();
    ASSERT_TRUE(w.settle(3));
    EXPECT_EQ(w.toldTexts(),
              std::vector<std::string>{"Can't access files on server please try again later.\r\n" +
                                       w.site.mapList + ": The server answered 404 Not Found"});
    EXPECT_EQ(w.closed, 1);
}
