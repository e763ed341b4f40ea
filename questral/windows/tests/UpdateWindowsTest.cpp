// The self-update and help-document windows, end to end against a loopback site.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <cstdlib>

#include "questral/ui/ProgressBar.h"
#include "questral/windows/FrmUpdate.h"
#include "questral/windows/tests/SiteWorld.h"
#include "tools/ServerMisbehaviours.h"

using namespace questral;
using namespace testworld;
using platform::Answer;
using qarn::testing::HttpReply;

namespace {

using UpdateWorld = SiteAppWorld;

}  // namespace

TEST(UpdateWindows, FrmUpdateDownloadsAndHandsOverAfterQuitting) {
    UpdateWorld w;
    const std::string installer(300000, 'i');
    // The list's version is far above the program's own, and its path points at the installer on
    // the same loopback site.
    w.server.route("GET", "/MAPS.INI",
                   HttpReply::ok("[launcher]\r\nversiononsite=99999\r\npath=" +
                                 w.server.url("/Questral-6.0.0.AppImage") + "\r\n"));
    w.server.route("GET", "/Questral-6.0.0.AppImage", HttpReply::ok(installer));
    // The first Yes accepts the download; the second accepts starting the installation.
    w.prompts.push(Answer::Yes);
    w.prompts.push(Answer::Yes);
    std::vector<fs::path> handedOver;
    // The callback records the downloaded file instead of running it. WA_DeleteOnClose makes close
    // delete the window.
    auto* window = new FrmUpdate(w.live, [&](const fs::path& f) { handedOver.push_back(f); });
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    EXPECT_EQ(window->windowTitle(), "Updating...");
    EXPECT_EQ(window->Downloader->size(), QSize(32, 32));
    ASSERT_TRUE(spinUntil([&] { return !handedOver.empty(); }));
    // The installer is saved in the program folder as Updkolvane.AppImage, whatever the site calls
    // it.
    EXPECT_EQ(handedOver.front(), w.program / "Updkolvane.AppImage");
    EXPECT_EQ(slurp(handedOver.front()), installer);
    EXPECT_EQ(window->ProgressBar1->Value(), window->ProgressBar1->Max());
    // The window hands the file over through its callback and starts nothing itself.
    EXPECT_TRUE(w.runner.started.empty());
    window->close();
}

// A compressed installer's reply tells only its compressed length: the bar is busy and says
// how much has come, instead of standing at 0 %, and is full once the installer is whole.
TEST(UpdateWindows, FrmUpdateIsBusyWhileAnInstallerOfUnknownSizeComes) {
    UpdateWorld w;
    std::string installer;
    // Appends numbers made from i × 7919 mod 10007 until the text reaches 400000 bytes; the digits
    // vary, so the gzipped body still spans several chunks.
    for (int i = 0; installer.size() < 400000; ++i) installer += std::to_string(i * 7919 % 10007);
    w.server.route("GET", "/MAPS.INI",
                   HttpReply::ok("[launcher]\r\nversiononsite=99999\r\npath=" +
                                 w.server.url("/Questral.AppImage") + "\r\n"));
    auto trickle = std::make_shared<qarn::testing::Trickle>();
    const std::string packed = qarn::testing::gzipped(installer);
    HttpReply coded = HttpReply::ok(packed).with("Content-Encoding", "gzip");
    coded.trickle = trickle;
    // A chunk of packed/8 + 1 bytes splits the body into at most eight chunks.
    coded.chunkSize = packed.size() / 8 + 1;
    w.server.route("GET", "/Questral.AppImage", coded);
    w.prompts.push(Answer::Yes);
    w.prompts.push(Answer::No);  // "Start instalation?"
    FrmUpdate window(w.live, [](const fs::path&) {});
    window.show();
    // Only two chunks are let through, which holds the download partway so that the busy bar can
    // be seen.
    trickle->allow(2);
    ASSERT_TRUE(spinUntil([&] { return window.ProgressBar1->busy(); }, 8000));
    EXPECT_TRUE(window.ProgressBar1->bar()->isVisible());
    EXPECT_TRUE(window.ProgressBar1->percentLabel()->text().endsWith(" KB "))
        << window.ProgressBar1->percentLabel()->text().toStdString();
    trickle->release();
    // The second prompt, the installation question, comes only after the whole installer has
    // arrived.
    ASSERT_TRUE(spinUntil([&] { return w.prompts.texts().size() == 2; }, 8000));
    EXPECT_FALSE(window.ProgressBar1->busy());
    EXPECT_EQ(window.ProgressBar1->Value(), window.ProgressBar1->Max());
    EXPECT_EQ(window.ProgressBar1->percentLabel()->text(), " 100% ");
}

TEST(UpdateWindows, HelpWindowLogsItsStepsAndOpensTheDocument) {
    UpdateWorld w;
    // The help list uses a [HELP] section with bare LF line endings.
    w.server.route(
        "GET", "/MAPS.INI",
        HttpReply::ok("[HELP]\nversiononsite=2\npath=" + w.server.url("/help.pdf") + "\n"));
    w.server.route("GET", "/help.pdf", HttpReply::ok("%PDF-1.4 help"));
    w.prompts.push(Answer::Yes);
    FrmDwnlHelp window(w.live);
    window.show();
    // Right after show, only the first log line has been written.
    EXPECT_EQ(window.txtprogress->toPlainText(), "Please wait ...");
    ASSERT_TRUE(spinUntil([&] { return !w.runner.opened.empty(); }));
    EXPECT_EQ(w.runner.opened.front(), (w.program / "kolvanehelp2.pdf").string());
    // Each step of the check adds one line, in this order, ending with the download.
    EXPECT_EQ(window.txtprogress->toPlainText(),
              "Please wait ...\nConnecting ...\nHost found\nHelp version on HD:0\n"
              "Help version on site:2\nDownloading");
    EXPECT_TRUE(spinUntil([&] { return !window.isVisible(); })) << "the window closes itself";
}

// What a check has to say before it closes its window is shown as the window's box.
TEST(UpdateWindows, ACheckThatStopsSaysWhyInItsBox) {
    const struct {
        const char* name;
        bool help;
        std::string list;  // "" for a site without a list
        std::string said;
    } rows[] = {
        {"up to date", false, "[launcher]\r\nversiononsite=0\r\n",
         "There is no new version.(" + std::to_string(exchange::OwnVersionNumber()) + ")"},
        {"no site", true, "",
         "Can't access files on server please try again later.\r\n{list}: The server answered "
         "404 Not Found"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UpdateWorld w;
        if (row.list.empty())
            w.server.route("GET", "/MAPS.INI", HttpReply::notFound());
        else
            w.server.route("GET", "/MAPS.INI", HttpReply::ok(row.list));
        QWidget* window = row.help ? static_cast<QWidget*>(new FrmDwnlHelp(w.live))
                                   : new FrmUpdate(w.live, [](const fs::path&) {});
        // QPointer becomes null when the window deletes itself on close, which is what the wait
        // watches for.
        QPointer<QWidget> alive = window;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        ASSERT_TRUE(spinUntil([&] { return alive.isNull(); }));
        // Exactly one prompt is asked, and it is the reason the window stopped.
        ASSERT_EQ(w.prompts.asked().size(), 1u);
        std::string said = row.said;
        // The list's URL is known only once the server runs; 6 is the length of "{list}".
        if (const size_t at = said.find("{list}"); at != std::string::npos)
            said.replace(at, 6, w.server.url("/MAPS.INI"));
        EXPECT_EQ(w.prompts.asked()[0].text, said);
        EXPECT_EQ(w.prompts.asked()[0].title, kAppTitle);
        EXPECT_EQ(w.prompts.asked()[0].buttons, platform::Buttons::Ok);
    }
}
