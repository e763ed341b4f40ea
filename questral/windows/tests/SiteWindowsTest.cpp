// The windows that talk to the web site, driven headless through their real widgets against a
// loopback server.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Paths.h"
#include "questral/core/ArchiveAdapters.h"
#include "questral/exchange/SiteChecks.h"
#include "questral/ui/AnimatedGIF.h"
#include "questral/ui/McImageList.h"
#include "questral/ui/StandardIcon.h"
#include "questral/windows/FrmMain.h"
#include "questral/windows/PutInDialogs.h"
#include "questral/windows/tests/SiteWorld.h"

using namespace questral;
using namespace testworld;
using qarn::testing::HttpReply;

namespace {

// A 2 x 1 GIF, as ImageMagick writes it.
const std::string kGif(
    "GIF89a\x02\x00\x01\x00\xf0\x00\x00\xff\x00\x00\x00\x00\x00!\xf9\x04\x00\x0a\x00\x00\x00,"
    "\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x04\x0a\x00;",
    44);

struct SiteWindowWorld : SiteAppWorld {
    // windows is declared before context, which refers to it, because members are built in
    // declaration order. The zip factory creates archives over live.
    QtPutInWindows windows{prompts};
    PutInContext context{live, windows, [] { return NewPffArchive(); },
                         [this] { return NewZipArchive(live); }};
    WindowRegistry registry;
    std::vector<std::string> opened;  // windows the registry was asked for
    SiteWindowWorld() : SiteAppWorld("/site/") {
        // Instead of opening the update window, the registry just records the request, so the test
        // can check it.
        registry.add("FrmUpdate", [this](const std::string&) { opened.push_back("FrmUpdate"); });
        settings.setMapFolder(maps.string());
    }
};

void click(QWidget* w) {
    // Sends only a release, with no press before it, at the widget's origin. Release alone is what
    // the widgets under test react to.
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

}  // namespace

TEST(MainWindowSite, BannerAndUpdateNoticeArriveWhileTheWindowStaysLive) {
    SiteWindowWorld w;
    // The site version of 9999 is what makes the update notice show here. The banner's address
    // points back at the loopback server, and LINK is where clicking the banner leads.
    w.server.route(
        "GET", "/site/MAPS.INI",
        HttpReply::ok("[launcher]\r\nversiononsite=9999\r\n[BANNERS]\r\nTOT=1\r\n"
                      "[BANNER1]\r\nURL=" +
                      w.server.url("/b.gif") + "\r\nLINK=https://site.example/maps\r\n"));
    HttpReply slowGif = HttpReply::ok(kGif, "image/gif");
    w.server.route("GET", "/b.gif", slowGif);
    FrmMain window(w.context, w.registry, false);
    window.show();
    EXPECT_FALSE(window.PctUpdate->isVisible());
    window.GetNewBanner(window.site().addresses().mapList, false);
    // The call returned before anything arrived: the window was never blocked.
    EXPECT_EQ(window.AnimGIF1->Url(), "");
    // The banner counts as arrived once the 2-pixel-wide image is the current frame.
    ASSERT_TRUE(spinUntil([&] { return window.AnimGIF1->currentImage().width() == 2; }));
    EXPECT_TRUE(window.PctUpdate->isVisible());
    EXPECT_EQ(window.AnimGIF1->Url().toStdString(), "https://site.example/maps");
    // Fetching the banner leaves no files behind in the temporary site folder.
    EXPECT_TRUE(fs::is_empty(w.temp / "site"));

    // Clicking the banner opens its LINK through the runner. Clicking the notice asks the registry
    // for the update window.
    click(window.AnimGIF1);
    EXPECT_EQ(w.runner.opened, std::vector<std::string>{"https://site.example/maps"});
    click(window.lblupdate);
    EXPECT_EQ(w.opened, std::vector<std::string>{"FrmUpdate"});
    click(window.lblCloseUpdate);
    EXPECT_FALSE(window.PctUpdate->isVisible());

    // The lobby page is opened from the same site folder on the server.
    window.qarndemolobby_Click();
    EXPECT_EQ(w.runner.opened.back(), w.server.url("/site/KVStartup.htm"));
}

// What "Check for new maps" finds is said in a box over the main window.
TEST(MainWindowSite, NewMapsAreSaidInABox) {
    SiteWindowWorld w;
    // With three maps on the site and a last visit of 1, the box reports two new maps.
    w.server.route("GET", "/site/MAPS.INI", HttpReply::ok("[MAPS]\r\nTOTONSITE=3\r\n"));
    w.settings.setLastVisit(1);
    FrmMain window(w.context, w.registry, false);
    window.mnu_checkformaps_Click();
    ASSERT_TRUE(spinUntil([&] { return !w.prompts.texts().empty(); }));
    EXPECT_EQ(w.prompts.texts(), std::vector<std::string>{"There are 2 new maps on the site."});
}

// A banner of any size stays in its strip: the update notice and the status bar stay visible.
TEST(MainWindowSite, ALargeBannerStaysInItsStrip) {
    SiteWindowWorld w;
    // An 800 x 200 canvas with one 1 x 1 frame.
    const std::string big(
        "GIF89a\x20\x03\xc8\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x80"
        "\x00\x00\x00\xff\xff\xff\x02\x02"
        "D\x01\x00;",
        35);
    // This list has neither a banner count nor a LINK. Only the banner's address and a newer site
    // version are given.
    w.server.route("GET", "/site/MAPS.INI",
                   HttpReply::ok("[launcher]\r\nversiononsite=9999\r\n[BANNER1]\r\nURL=" +
                                 w.server.url("/big.gif") + "\r\n"));
    w.server.route("GET", "/big.gif", HttpReply::ok(big, "image/gif"));
    FrmMain window(w.context, w.registry, false);
    window.show();
    window.GetNewBanner(window.site().addresses().mapList, false);
    ASSERT_TRUE(spinUntil([&] { return window.AnimGIF1->currentImage().width() == 800; }));
    ASSERT_TRUE(spinUntil([&] { return window.PctUpdate->isVisible(); }));
    // The banner must overlap neither the update notice nor the status picture, and it must lie
    // wholly inside the window.
    const QRect banner = window.AnimGIF1->geometry();
    EXPECT_FALSE(banner.intersects(window.PctUpdate->geometry()));
    EXPECT_FALSE(banner.intersects(window.Picture2->geometry()));
    EXPECT_TRUE(window.rect().contains(banner));
}

TEST(MainWindowSite, RefreshBannerOffersToSwitchBannersBackOn) {
    SiteWindowWorld w;
    w.settings.setShowBanners(false);
    FrmMain window(w.context, w.registry, false);
    window.show();
    EXPECT_FALSE(window.AnimGIF1->isVisible());
    // The height is taken while the banner is hidden, so a taller window afterwards shows the
    // banner's strip came back.
    const int shortHeight = window.height();
    w.prompts.push(platform::Answer::Yes);
    window.mnu_refreshbanner_Click();
    EXPECT_EQ(w.prompts.texts().back(), "You disabled the banner do you want to enable it?");
    EXPECT_TRUE(w.settings.getShowBanners());
    EXPECT_TRUE(window.AnimGIF1->isVisible());
    EXPECT_GT(window.height(), shortHeight);
    // The list is missing on this server: nothing happens, nothing is said.
    spinUntil([&] { return w.server.requestCount() > 0; });
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(w.prompts.texts().size(), 1u);
}

TEST(MainWindowSite, MenuPicturesFollowTheItemsWhateverTheUserProgramsAre) {
    // Runs with no user programs and with three, because those entries share the menu with the
    // fixed items. The pictures must follow the items either way.
    for (int programs : {0, 3}) {
        SiteWindowWorld w;
        for (int i = 0; i < programs; ++i)
            w.settings.setProgram(i, "Program " + std::to_string(i), "/bin/true");
        w.settings.setProgramsTotal(programs);
        FrmMain window(w.context, w.registry, false);
        for (const char* item : {"mnu_makemaplist", "mnu_loadfromURL", "mnu_loadmapfromhd",
                                 "mnu_checkforupdate", "mnu_upload", "qarnfullversionlobby",
                                 "mnu_changefolder", "mnu_exit", "mnu_helpdoc"}) {
            // ASSERT stops this round if an item is missing, before its icon is read.
            ASSERT_NE(window.menuAction(item), nullptr) << item;
            EXPECT_FALSE(window.menuAction(item)->icon().isNull()) << item << " " << programs;
        }
        // The put-in item is the one kept without a picture.
        EXPECT_TRUE(window.menuAction("mnu_putmapin")->icon().isNull());
    }
}

// Looking pictures up in the icon theme is slow: the menus' pictures are the style's, but they
// are looked up once a menu draws them, not while the window starts.
TEST(MainWindowSite, MenuPicturesAreLookedUpOnlyWhenDrawn) {
    SiteWindowWorld w;
    // Counting lookups from the value before the window is built makes the check ignore lookups
    // done by other tests.
    const int before = ui::StandardIconLookups();
    FrmMain window(w.context, w.registry, false);
    EXPECT_EQ(ui::StandardIconLookups(), before);
    // Drawing a 16 x 16 pixmap is what triggers the single lookup. The drawn image must equal the
    // style's close-button picture at the same size.
    const QImage drawn = window.menuAction("mnu_exit")->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(ui::StandardIconLookups(), before + 1) << "looked up when drawn, not before";
    EXPECT_EQ(
        drawn,
        QApplication::style()->standardIcon(QStyle::SP_DialogCloseButton).pixmap(16, 16).toImage());
}

// The zip rows' picture is the icon theme's; searching the theme waits until the window is up,
// and a picture a style has put in that place by then is kept.
TEST(MainWindowSite, ZipPictureComesFromTheIconThemeOnceTheWindowIsUp) {
    SiteWindowWorld w;
    platform::RunTempFolder themes{"qarn-icon-theme"};
    const auto folder = themes.path() / "qarntest" / "32x32" / "mimetypes";
    std::filesystem::create_directories(folder);
    // A minimal theme with one fixed 32-pixel MIME-types folder, whose application-zip picture is
    // plain red.
    std::ofstream(themes.path() / "qarntest" / "index.theme")
        << "[Icon Theme]\nName=qarntest\nDirectories=32x32/mimetypes\n\n"
           "[32x32/mimetypes]\nSize=32\nType=Fixed\nContext=MimeTypes\n";
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((folder / "application-zip.png").string())));
    // Theme paths and name are process-wide, so they are saved here and restored at the end to
    // keep other tests unaffected.
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({QString::fromStdString(themes.path().string())});
    QIcon::setThemeName("qarntest");

    for (const bool styled : {false, true}) {
        SCOPED_TRACE(styled ? "a style's picture" : "the theme's picture");
        FrmMain window(w.context, w.registry, false);
        // Index 1 is the zip rows' picture that this test reads.
        ASSERT_GE(window.ImageList->ImageCount(), 2);
        QImage blue(32, 32, QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        if (styled) window.ImageList->setListImages(1, blue);
        // The theme search waits for the event loop. Processing events here lets it run, and it
        // must leave a picture already set in slot 1 in place.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.ImageList->ListImages(1).pixelColor(16, 16),
                  styled ? QColor(Qt::blue) : QColor(Qt::red));
    }
    QIcon::setThemeName(oldTheme);
    QIcon::setThemeSearchPaths(oldPaths);
}
