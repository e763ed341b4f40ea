// Every road by which the launcher fetches a file, against a server that lets the download down
// in every way it can: no road reports success, keeps a half file or acts on one.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "questral/core/OpenMap.h"
#include "questral/exchange/SelfUpdate.h"
#include "questral/exchange/SiteChecks.h"
#include "questral/exchange/tests/NetWorld.h"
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

namespace {

struct RoadWorld : AppHolder, NetWorld {
    QtPutInWindows windows{prompts};
    PutInContext context{live, windows, [] { return NewPffArchive(); },
                         [this] { return NewZipArchive(prompts); }};
    WindowRegistry registry;
    RoadWorld() {
        tools::writeFixtureGame(game, maps);
        settings.setMapFolder(maps.string());
        settings.setWarnOverwrite(false);
    }
    // Whether a message since the `from`th held `text`.
    bool said(const std::string& text, size_t from) const {
        const auto texts = prompts.texts();
        for (size_t i = from; i < texts.size(); ++i)
            if (texts[i].find(text) != std::string::npos) return true;
        return false;
    }
};

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(folder)) names.push_back(f.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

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

TEST(DownloadRoads, OpenMapPutsInAndSavesOnlyWholeMaps) {
    RoadWorld w;
    const std::string map = asText(tools::makeBmsMap("Ridge Run", tools::kTypeCaptureTheFlag));
    const auto rows = routeMisbehaviours(w.server, map, "ridge.bms");
    OpenMapLogic logic{w.context, w.registry};
    for (const Misbehaviour& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string archive = slurp(w.game / "qarn.pff");
        const auto mapsBefore = listing(w.maps);
        const std::string url = w.server.url(row.path);
        const size_t said = w.prompts.texts().size();
        std::string slot;
        logic.putIn(url, OpenMapSlot::CaptureTheFlag, slot, kPutIntoArchive);
        EXPECT_FALSE(w.said("Successfully packed map", said));
        EXPECT_TRUE(slurp(w.game / "qarn.pff") == archive) << "the archive changed";
        // What went wrong is told of the address the user gave, with the server's status.
        EXPECT_TRUE(w.said(url, said)) << w.prompts.texts().back();
        EXPECT_FALSE(w.said("tempmap", said)) << w.prompts.texts().back();
        if (row.name == "server-error") {
            EXPECT_TRUE(w.said("500 Internal Server Error", said));
        }

        w.prompts.push(Answer::Yes);  // "This will download or copy the map ..."
        logic.saveMapAs(url);
        EXPECT_EQ(listing(w.maps), mapsBefore);
    }
}

TEST(DownloadRoads, MapCenterPicturesAreTakenOnlyWhole) {
    RoadWorld w;
    const fs::path pics = w.root.path() / "pics";
    fs::create_directories(pics);
    w.settings.setImagePath(pics.string());
    const auto rows = routeMisbehaviours(w.server, jpeg(), "shot.jpg");
    for (const Misbehaviour& row : rows) {
        SCOPED_TRACE(row.name);
        FrmPictureSelect choice(w.live);
        choice.RefreshList(w.server.url(row.path) + "\r\n", "fort");
        const size_t said = w.prompts.texts().size();
        choice.LstPictures->setCurrentRow(0);
        EXPECT_TRUE(w.said("Unable to download picture.", said));
        EXPECT_TRUE(choice.ImgPreview->pixmap().isNull());
        choice.Command1->click();
        EXPECT_EQ(choice.downloaded(), "");
        EXPECT_TRUE(fs::is_empty(pics));
        for (const auto& f : fs::directory_iterator(pics)) fs::remove(f.path());
    }
}

TEST(DownloadRoads, TheUpdateOffersOnlyAWholeInstaller) {
    RoadWorld w;
    std::string installer = "#!/bin/sh\necho new launcher\n";
    for (int i = 0; installer.size() < 20000; ++i) installer += std::to_string(i * 7919 % 10007);
    const auto rows = routeMisbehaviours(w.server, installer, "setup.exe");
    const fs::path data = w.root.path() / "data";
    for (const Misbehaviour& row : rows) {
        if (row.wholeTransfer) continue;  // a page is a file like any other here
        SCOPED_TRACE(row.name);
        fs::remove(data / "Updkolvane.exe");
        w.server.route(
            "GET", "/MAPS.INI",
            HttpReply::ok("[LAUNCHER]\nversiononsite=6000\npath=" + w.server.url(row.path) + "\n"));
        std::vector<fs::path> installed;
        const exchange::CheckView view{nullptr, nullptr, [] {},
                                       [&](const fs::path& f) { installed.push_back(f); }};
        const size_t said = w.prompts.texts().size();
        w.prompts.push(Answer::Yes);  // "There is a new version on the site ..."
        exchange::UpdateCheck check(w.live, exchange::SiteAddresses::fromBase(w.server.url("/")),
                                    5012, data, view);
        check.Run();
        ASSERT_TRUE(spinUntil([&] { return w.prompts.texts().size() >= said + 2; }));
        EXPECT_TRUE(w.prompts.texts()[said + 1].starts_with("Can't access the file"))
            << w.prompts.texts()[said + 1];
        EXPECT_TRUE(installed.empty());
        EXPECT_FALSE(fs::exists(data / "Updkolvane.exe"));
    }
}

TEST(DownloadRoads, TheSiteListCountsOnlyFromAWholeList) {
    RoadWorld w;
    std::string list = "[MAPS]\nTOTONSITE=42\n";
    while (list.size() < 3000) list += "; the maps of this week\n";
    const auto rows = routeMisbehaviours(w.server, list, "MAPS.INI");
    for (const Misbehaviour& row : rows) {
        if (row.wholeTransfer) continue;  // a page holds no count: a test of the list's own
        SCOPED_TRACE(row.name);
        w.settings.setLastVisit(7);
        exchange::SiteChecks checks(
            w.live, exchange::SiteAddresses::fromBase(w.server.url("/" + row.name + "/")), 5012,
            w.temp / "cache", [] { return 0.0; }, {});
        const size_t said = w.prompts.texts().size();
        checks.CheckForNewMaps();
        ASSERT_TRUE(spinUntil([&] { return w.prompts.texts().size() > said; }));
        EXPECT_EQ(w.prompts.texts().back(),
                  "Cannot connect to the server make sure you are connected to the internet.");
        EXPECT_EQ(w.settings.getLastVisit(), 7);
    }
}
