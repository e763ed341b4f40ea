// Every road by which the launcher fetches a file, against a server that lets the download down
// in every way it can: no road reports success, keeps a half file or acts on one.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "questral/core/OpenMap.h"
#include "questral/exchange/SelfUpdate.h"
#include "questral/exchange/SiteChecks.h"
#include "questral/exchange/tests/NetWorld.h"
#include "questral/windows/FrmOpenMap.h"
#include "questral/windows/FrmPicture.h"
#include "questral/windows/tests/WindowWorld.h"
#include "tools/BmsFixture.h"
#include "tools/ServerMisbehaviours.h"

using namespace questral;
using namespace testworld;
using platform::Answer;
using qarn::testing::HttpReply;
using qarn::testing::Misbehaviour;
using qarn::testing::routeMisbehaviours;
using qarn::testing::Trickle;

namespace {

// Each test builds one of these. Its constructor writes a fixture game into `game` and points the
// map folder at `maps`, so every road starts from the same archive and folder. Members are built
// in declaration order, so `windows` exists before `context` takes a reference to it.
struct RoadWorld : AppHolder, NetWorld {
    QtPutInWindows windows{prompts};
    // The context gets two archive factories. The zip one captures `this` to reach `live`, so it
    // must not be called once the world is gone.
    PutInContext context{live, windows, [] { return NewPffArchive(); },
                         [this] { return NewZipArchive(live); }};
    WindowRegistry registry;
    RoadWorld() {
        // The fixture game holds the `qarn.pff` archive that the put-in tests compare byte for
        // byte before and after each download.
        tools::writeFixtureGame(game, maps);
        settings.setMapFolder(maps.string());
        settings.setWarnOverwrite(false);
    }
    // Whether a message since the `from`th held `text`.
    bool said(const std::string& text, size_t from) const {
        // `auto` drops the reference, so this is a copy of the texts at the time of the call. With
        // `from` = 3 and five texts, only texts 3 and 4 are searched, so messages from earlier
        // rows never count.
        const auto texts = prompts.texts();
        for (size_t i = from; i < texts.size(); ++i)
            if (texts[i].find(text) != std::string::npos) return true;
        return false;
    }
};

// Only the top level of `folder`, sorted, so two listings compare equal whatever order the
// directory iterator yields.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(folder)) names.push_back(f.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Files a download left in `folder` (its target or the transfer's own temporary file).
std::vector<std::string> leftovers(const fs::path& folder) {
    // Recursive, and keeps whole paths rather than bare names, so a failing check shows where the
    // stray file sits.
    std::vector<std::string> names;
    for (const auto& f : fs::recursive_directory_iterator(folder))
        if (f.path().filename().string().starts_with("tempmap")) names.push_back(f.path());
    return names;
}

// A map served in eight pieces, each when the test lets it go.
std::shared_ptr<Trickle> trickled(qarn::testing::HttpTestServer& server, const std::string& path,
                                  const std::string& body) {
    // The `+ 1` keeps the chunk size above zero for bodies under eight bytes and caps the count at
    // eight. For a 65536-byte body the chunk is 8193 bytes: seven full pieces and a last one of
    // 8185.
    auto trickle = std::make_shared<Trickle>();
    HttpReply reply = HttpReply::ok(body);
    reply.trickle = trickle;
    reply.chunkSize = body.size() / 8 + 1;
    server.route("GET", path, reply);
    return trickle;
}

// A gradient rather than one flat colour, so the encoded picture is not trivially small. `x * 4`
// reaches at most 252 and `y * 5` at most 235, both inside 0..255.
std::string jpeg() {
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, 99));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes.toStdString();
}

}  // namespace

// The open-map put-in and "Download this map", by both roads: the logic fetching the map itself,
// and the window fetching it in the background first.
TEST(DownloadRoads, OpenMapPutsInAndSavesOnlyWholeMaps) {
    RoadWorld w;
    const std::string map = asText(tools::makeBmsMap("Ridge Run", tools::kTypeCaptureTheFlag));
    // Each row has a `name`, a `path` on the server and a `wholeTransfer` flag; the loops below
    // run every road against every row.
    const auto rows = routeMisbehaviours(w.server, map, "ridge.bms");
    OpenMapLogic logic{w.context, w.registry};
    FrmOpenMap window(w.context, w.registry);
    window.Options[1]->setChecked(true);
    // Both flags must drop: the background transfer and the work that follows it. `spinUntil`
    // returning false means a time-out, which the callers assert against.
    const auto settled = [&] {
        return spinUntil([&] { return !window.downloading() && !window.working(); });
    };
    // Each road pairs a put-in with a save, so one loop body holds both roads to the same
    // expectations.
    const struct {
        const char* name;
        std::function<void(const std::string&url)> putIn, save;
    } roads[] = {
        {"logic",
         [&](const std::string& url) {
             // `slot` is passed by reference for the call to fill; its value is not looked at
             // here.
             std::string slot;
             auto turn = std::make_shared<OpenMapLogic::PutInTurn>();
             logic.putIn(turn, url, OpenMapSlot::CaptureTheFlag, slot, kPutIntoArchive).walk();
             // The turn only has an end once `walk()` has run it through. A failed end is shown as
             // its error, and a cancelled one shows nothing, so this road leaves the same prompts
             // as the window does.
             const auto end = turn->end();
             if (!end)
                 platform::show(w.prompts, end.error());
             else if (*end != PutInEnd::Cancelled)
                 platform::show(w.prompts, Message(PutInEndText(*end)));
         },
         [&](const std::string& url) {
             // Only a failure is shown; a successful save is judged by the map-folder listing
             // instead.
             if (const auto saved = logic.saveMapAs(url); !saved)
                 platform::show(w.prompts, saved.error());
         }},
        {"window",
         [&](const std::string& url) {
             window.TxtFile->setText(QString::fromStdString(url));
             // The click returns before the download ends, as the next test shows, so the road
             // waits for the window to settle.
             window.cmdputin->click();
             // A fatal assertion inside a lambda returns only from the lambda. The test goes on to
             // its remaining checks with the failure recorded.
             ASSERT_TRUE(settled());
         },
         [&](const std::string&) {
             window.LblTask_Click(3);
             ASSERT_TRUE(settled());
         }},
    };
    for (const auto& road : roads) {
        for (const Misbehaviour& row : rows) {
            SCOPED_TRACE(std::string(road.name) + " " + row.name);
            // The archive and the map folder are taken fresh for each row, so a change made by one
            // row is not blamed on the next.
            const std::string archive = slurp(w.game / "qarn.pff");
            const auto mapsBefore = listing(w.maps);
            const std::string url = w.server.url(row.path);
            // The message count before the road runs; `said` looks only at messages after it.
            const size_t said = w.prompts.texts().size();
            road.putIn(url);
            EXPECT_FALSE(w.said("Successfully packed map", said));
            EXPECT_TRUE(slurp(w.game / "qarn.pff") == archive) << "the archive changed";
            // What went wrong is told of the address the user gave, with the server's status.
            EXPECT_TRUE(w.said(url, said)) << w.prompts.texts().back();
            // The temporary file's name must not reach the user in any message.
            EXPECT_FALSE(w.said("tempmap", said)) << w.prompts.texts().back();
            // Only the server-error row has a status line to check; the other rows fail without
            // one.
            if (row.name == "server-error") {
                EXPECT_TRUE(w.said("500 Internal Server Error", said));
            }

            w.prompts.push(Answer::Yes);  // "This will download or copy the map ..."
            road.save(url);
            // Unchanged after the save as well, so no row leaves a partial map in the folder.
            EXPECT_EQ(listing(w.maps), mapsBefore);
        }
    }
}

// A map from a slow server: the click returns at once, the window shows the transfer and takes
// typing meanwhile; Cancel or closing the window stops it with nothing kept or put in.
TEST(DownloadRoads, TheOpenMapWindowStaysUsableWhileAMapComesIn) {
    RoadWorld w;
    std::string map = asText(tools::makeBmsMap("Ridge Run", tools::kTypeCaptureTheFlag));
    // Padded with zeros to 64 KiB, so `trickled` serves eight pieces of 8193 bytes and the
    // progress bar has distinct steps to move through.
    map.resize(64 * 1024, '\0');
    const std::string pff = (w.game / "qarn.pff").string();
    // Held in a `unique_ptr` so that the last block can hand ownership over to Qt's
    // delete-on-close.
    auto window = std::make_unique<FrmOpenMap>(w.context, w.registry);
    window->Options[1]->setChecked(true);
    window->show();

    {
        SCOPED_TRACE("put in");
        auto trickle = trickled(w.server, "/slow/ridge.bms", map);
        const std::string archive = slurp(pff);
        window->TxtFile->setText(QString::fromStdString(w.server.url("/slow/ridge.bms")));
        window->cmdputin->click();
        // The click has already returned while the transfer is still running, and the window shows
        // its busy state: Cancel visible, put-in disabled, busy cursor.
        ASSERT_TRUE(window->downloading());
        EXPECT_TRUE(window->CmdCancel->isVisible());
        EXPECT_FALSE(window->cmdputin->isEnabled());
        EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
        // Letting pieces through in steps gives the progress bar an early value to compare a later
        // one against.
        trickle->allow(2);
        ASSERT_TRUE(spinUntil([&] { return window->PrgDownload->value() > 0; }));
        const int early = window->PrgDownload->value();
        // Typing goes through the event loop, as a user's does.
        QCoreApplication::postEvent(window->txtrename,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_X, {}, "x"));
        // Spinning the loop for more progress also delivers the posted keypress while the transfer
        // is still running.
        trickle->allow(3);
        ASSERT_TRUE(spinUntil([&] { return window->PrgDownload->value() > early; }));
        EXPECT_TRUE(window->downloading());
        // Part of the map is in, but the archive must not be touched until the map is whole.
        EXPECT_TRUE(slurp(pff) == archive) << "put in before the map was whole";
        trickle->release();
        ASSERT_TRUE(spinUntil([&] { return !window->downloading() && !window->working(); }));
        EXPECT_EQ(w.prompts.texts().back(), "Successfully packed map");
        EXPECT_FALSE(slurp(pff) == archive);
        // The rename box holds the slot name with the typed `x` after it, which shows the key was
        // handled during the download and not lost.
        EXPECT_EQ(window->txtrename->text().toStdString(), std::string(kSlotCaptureTheFlag) + "x");
        EXPECT_FALSE(window->CmdCancel->isVisible());
        EXPECT_TRUE(window->cmdputin->isEnabled());
        EXPECT_NE(window->cursor().shape(), Qt::BusyCursor);
    }
    {
        SCOPED_TRACE("cancel");
        auto trickle = trickled(w.server, "/cancelled/ridge.bms", map);
        const std::string archive = slurp(pff);
        const auto mapsBefore = listing(w.maps);
        const size_t said = w.prompts.texts().size();
        window->TxtFile->setText(QString::fromStdString(w.server.url("/cancelled/ridge.bms")));
        // Answers the download question that the save asks first.
        w.prompts.push(Answer::Yes);  // "This will download or copy the map ..."
        window->LblTask_Click(3);
        ASSERT_TRUE(window->downloading());
        trickle->allow(4);
        ASSERT_TRUE(spinUntil([&] { return window->PrgDownload->value() > 0; }));
        // Cancel takes effect within the click: the next line finds the download already stopped.
        window->CmdCancel->click();
        EXPECT_FALSE(window->downloading());
        EXPECT_TRUE(window->cmdputin->isEnabled());
        // The rest of the body is released after the cancel, so late bytes arriving must not
        // revive the transfer.
        trickle->release();
        // The predicate is never true, so this spins the event loop for the fixed span given and
        // lets any late work run before the checks.
        spinUntil([] { return false; }, 100);
        EXPECT_EQ(leftovers(w.temp), std::vector<std::string>{});
        EXPECT_EQ(listing(w.maps), mapsBefore);
        EXPECT_TRUE(slurp(pff) == archive);
        // The only new text is the download question answered above; a cancel adds no message of
        // its own.
        EXPECT_EQ(w.prompts.texts().size(), said + 1) << w.prompts.texts().back();
    }
    {
        SCOPED_TRACE("closed");
        auto trickle = trickled(w.server, "/closed/ridge.bms", map);
        const std::string archive = slurp(pff);
        const size_t said = w.prompts.texts().size();
        // With delete-on-close, Qt deletes the window once it is closed. The `QPointer` turns null
        // when that happens, which is what the wait below checks for.
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<FrmOpenMap> alive = window.release();
        alive->TxtFile->setText(QString::fromStdString(w.server.url("/closed/ridge.bms")));
        alive->cmdputin->click();
        trickle->allow(2);
        ASSERT_TRUE(spinUntil([&] { return alive->PrgDownload->value() > 0; }));
        alive->close();
        trickle->release();
        ASSERT_TRUE(spinUntil([&] { return alive.isNull(); }));
        spinUntil([] { return false; }, 100);
        EXPECT_EQ(leftovers(w.temp), std::vector<std::string>{});
        EXPECT_TRUE(slurp(pff) == archive);
        // Closing mid-transfer adds no message at all.
        EXPECT_EQ(w.prompts.texts().size(), said);
    }
}

// The reply that brings a map also names it: the window saves it under that name without
// asking the server a second time, and takes a map however the server framed or coded it.
TEST(DownloadRoads, TheOpenMapWindowTakesTheMapAndItsNameFromOneReply) {
    RoadWorld w;
    const std::string map = asText(tools::makeBmsMap("Ridge Run", tools::kTypeCaptureTheFlag));
    // The address ends in `get.php?id=3`, so the name `Ridge Run.bms` can only come from the
    // reply's header.
    w.server.route(
        "GET", "/get.php",
        HttpReply::ok(map).with("Content-Disposition", "attachment; filename=\"Ridge Run.bms\""));
    FrmOpenMap window(w.context, w.registry);
    window.TxtFile->setText(QString::fromStdString(w.server.url("/get.php?id=3")));
    w.prompts.push(Answer::Yes);  // "This will download or copy the map ..."
    window.LblTask_Click(3);
    ASSERT_TRUE(spinUntil([&] { return !window.downloading() && !window.working(); }));
    EXPECT_TRUE(slurp(w.maps / "Ridge Run.bms") == map);
    // A single request: the name is read from the same reply that carries the map.
    EXPECT_EQ(w.server.requestCount(), 1u);

    for (const auto& name : qarn::testing::routeOddButWholeReplies(w.server, map, "odd.bms")) {
        SCOPED_TRACE(name);
        window.TxtFile->setText(QString::fromStdString(w.server.url("/" + name + "/odd.bms")));
        w.prompts.push(Answer::Yes);
        w.prompts.push(Answer::Yes);  // "... already exists in the map folder ..."
        window.LblTask_Click(3);
        ASSERT_TRUE(spinUntil([&] { return !window.downloading() && !window.working(); }));
        // However the server framed or encoded the body, the bytes saved are the map's exact
        // bytes.
        EXPECT_TRUE(slurp(w.maps / "odd.bms") == map);
    }
}

// The preview picture of a web map comes in the background too.
TEST(DownloadRoads, TheOpenMapPreviewComesInTheBackground) {
    RoadWorld w;
    const std::string mapUrl = w.server.url("/maps/ridge.bms");
    const std::string pictureUrl = w.server.url("/pics/ridge.jpg");
    // The settings link the map's address to a picture address, which is what gives the window a
    // preview to fetch.
    w.settings.edit([&](IniDocument& ini) {
        ini.set("IMAGE", mapUrl, pictureUrl);
        return true;
    });
    // The picture is held back so the test can see the fetch in progress before any bytes arrive.
    auto trickle = trickled(w.server, "/pics/ridge.jpg", jpeg());
    FrmOpenMap window(w.context, w.registry);
    window.TxtFile->setText(QString::fromStdString(mapUrl));
    window.TxtFile_Change();
    ASSERT_TRUE(window.fetchingPreview());
    // Nothing is shown while the picture is still incomplete.
    EXPECT_TRUE(window.ImgPreview->pixmap().isNull());
    trickle->release();
    ASSERT_TRUE(spinUntil([&] { return !window.fetchingPreview(); }));
    EXPECT_FALSE(window.ImgPreview->pixmap().isNull());
    EXPECT_NE(window.previewFile(), "");
}

// A map's picture linked to a web address is shown only when it came whole, and nothing of a
// failed one is left behind.
TEST(DownloadRoads, ALinkedMapPictureIsShownOnlyWhole) {
    RoadWorld w;
    const auto rows = routeMisbehaviours(w.server, jpeg(), "shot.jpg");
    // Only the top level of `temp`, and only files whose names start with `preview`.
    const auto fetched = [&] {
        std::vector<std::string> names;
        for (const auto& f : fs::directory_iterator(w.temp))
            if (f.path().filename().string().starts_with("preview")) names.push_back(f.path());
        return names;
    };
    for (const Misbehaviour& row : rows) {
        SCOPED_TRACE(row.name);
        w.settings.write("IMAGE", "fort.bms", w.server.url(row.path));
        // A fresh window for each row; `setMapName` starts the fetch at once, as the next line
        // checks.
        FrmPicture manager(w.live);
        manager.setMapName("fort.bms");
        EXPECT_TRUE(manager.fetchingPicture());
        EXPECT_EQ(manager.cursor().shape(), Qt::BusyCursor);
        ASSERT_TRUE(spinUntil([&] { return !manager.fetchingPicture(); }));
        EXPECT_TRUE(manager.ImgPrev->pixmap().isNull());
        // The linked address stays in the text box even when the picture failed.
        EXPECT_EQ(manager.txtimage->text().toStdString(), w.server.url(row.path));
        // A row whose bytes came whole may leave a file while its window lives; only rows cut
        // short must leave nothing.
        if (!row.wholeTransfer) {
            EXPECT_EQ(fetched(), std::vector<std::string>{});
        }
    }
    w.server.route("GET", "/good/shot.jpg", HttpReply::ok(jpeg(), "image/jpeg"));
    w.settings.write("IMAGE", "fort.bms", w.server.url("/good/shot.jpg"));
    {
        FrmPicture manager(w.live);
        manager.setMapName("fort.bms");
        ASSERT_TRUE(spinUntil([&] { return !manager.fetchingPicture(); }));
        EXPECT_FALSE(manager.ImgPrev->pixmap().isNull());
        EXPECT_NE(manager.cursor().shape(), Qt::BusyCursor);
    }
    EXPECT_EQ(fetched(), std::vector<std::string>{}) << "the picture goes with its window";
}

// Picture choices from a list: every row, the whole-transfer rows included, must end in the same
// failure message, with no preview shown and nothing saved to the image folder.
TEST(DownloadRoads, MapCenterPicturesAreTakenOnlyWhole) {
    RoadWorld w;
    const fs::path pics = w.root.path() / "pics";
    fs::create_directories(pics);
    w.settings.setImagePath(pics.string());
    const auto rows = routeMisbehaviours(w.server, jpeg(), "shot.jpg");
    for (const Misbehaviour& row : rows) {
        SCOPED_TRACE(row.name);
        FrmPictureSelect choice(w.live);
        // A list of one address, ended by CRLF; selecting row 0 is what starts the download.
        choice.RefreshList(w.server.url(row.path) + "\r\n", "fort");
        const size_t said = w.prompts.texts().size();
        choice.LstPictures->setCurrentRow(0);
        ASSERT_TRUE(spinUntil([&] { return !choice.loading(); }));
        EXPECT_TRUE(w.said("Unable to download picture.", said));
        EXPECT_TRUE(choice.ImgPreview->pixmap().isNull());
        // Clicking after a failed load must save nothing and report an empty download.
        choice.Command1->click();
        EXPECT_EQ(choice.downloaded(), "");
        EXPECT_TRUE(fs::is_empty(pics));
        // The folder is emptied after each row, so a failure in one row does not spill into the
        // next row's emptiness check.
        for (const auto& f : fs::directory_iterator(pics)) fs::remove(f.path());
    }
}

TEST(DownloadRoads, TheUpdateOffersOnlyAWholeInstaller) {
    RoadWorld w;
    std::string installer = "#!/bin/sh\necho new launcher\n";
    // Pads the installer with digits until it is at least 20000 bytes, so a transfer can be cut
    // well inside it.
    for (int i = 0; installer.size() < 20000; ++i) installer += std::to_string(i * 7919 % 10007);
    const auto rows = routeMisbehaviours(w.server, installer, "setup.exe");
    const fs::path data = w.root.path() / "data";
    for (const Misbehaviour& row : rows) {
        if (row.wholeTransfer) continue;  // a page is a file like any other here
        SCOPED_TRACE(row.name);
        // Removes the previous row's file, so the existence check at the end speaks for this row
        // alone.
        fs::remove(data / "Updkolvane.exe");
        // The site advertises version 6000 against the running 5012, with the installer path
        // pointing at this row's misbehaving address.
        w.server.route(
            "GET", "/MAPS.INI",
            HttpReply::ok("[LAUNCHER]\nversiononsite=6000\npath=" + w.server.url(row.path) + "\n"));
        std::vector<fs::path> installed;
        std::vector<std::string> told;
        const exchange::CheckView view{nullptr, nullptr, [] {},
                                       [&](const fs::path& f) { installed.push_back(f); },
                                       [&](const platform::Error& e) { told.push_back(e.text); }};
        w.prompts.push(Answer::Yes);  // "There is a new version on the site ..."
        exchange::UpdateCheck check(w.live, exchange::SiteAddresses::fromBase(w.server.url("/")),
                                    5012, data, view);
        check.Run();
        ASSERT_TRUE(spinUntil([&] { return !told.empty(); }));
        // The error begins with the fixed words, then a CRLF and the failing address followed by a
        // colon.
        EXPECT_TRUE(told.front().starts_with("Can't access the file")) << told.front();
        EXPECT_NE(told.front().find("\r\n" + w.server.url(row.path) + ": "), std::string::npos)
            << told.front();
        EXPECT_TRUE(installed.empty());
        // No installer is handed to the install callback, and none is left on disk.
        EXPECT_FALSE(fs::exists(data / "Updkolvane.exe"));
    }
}

TEST(DownloadRoads, TheSiteListCountsOnlyFromAWholeList) {
    RoadWorld w;
    // The count sits at the very start of a list padded past 3000 bytes, so a cut-off transfer
    // still contains it; the test shows the count is not taken from such a partial list.
    std::string list = "[MAPS]\nTOTONSITE=42\n";
    while (list.size() < 3000) list += "; the maps of this week\n";
    const auto rows = routeMisbehaviours(w.server, list, "MAPS.INI");
    for (const Misbehaviour& row : rows) {
        if (row.wholeTransfer) continue;  // a page holds no count: a test of the list's own
        SCOPED_TRACE(row.name);
        // A sentinel value; it is checked to be unchanged at the end of the row.
        w.settings.setLastVisit(7);
        std::vector<std::string> told;
        exchange::SiteCheckView view;
        view.tell = [&told](const platform::Error& e) { told.push_back(e.text); };
        // The base address includes the row's name, so the list is fetched from
        // `/<name>/MAPS.INI`. The clock lambda always returns 0.0.
        exchange::SiteChecks checks(
            w.live, exchange::SiteAddresses::fromBase(w.server.url("/" + row.name + "/")), 5012,
            w.temp / "cache", [] { return 0.0; }, view);
        checks.CheckForNewMaps();
        ASSERT_TRUE(spinUntil([&] { return !told.empty(); }));
        // The system's words, then the address and why it failed.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(
            told[0].starts_with("Cannot connect to the server make sure you are "
                                "connected to the internet.\r\n" +
                                w.server.url("/" + row.name + "/MAPS.INI") + ": "))
            << told[0];
        // The message shows the system's words and the address, never the transfer library's own
        // name.
        EXPECT_EQ(told[0].find("curl"), std::string::npos) << told[0];
        EXPECT_EQ(w.settings.getLastVisit(), 7);
    }
}
