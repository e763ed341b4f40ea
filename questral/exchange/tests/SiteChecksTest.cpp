/*
 * Tests SiteChecks (banners, the update notice and the count of new maps) against the loopback
 * server. SiteWorld connects a SiteChecks to NetWorld's live services, a cache folder under temp,
 * a random source that returns r, and view callbacks that record notices, links, picture bytes and
 * told texts into Shown. Each test serves a map list, calls a check, and settles on the cumulative
 * request count before comparing Shown, the cache folder and the runner.
 */
#include <gtest/gtest.h>

#include "questral/exchange/SiteChecks.h"
#include "questral/exchange/tests/NetWorld.h"
#include "tools/ServerMisbehaviours.h"

using namespace questral::exchange;
using namespace testworld;
using qarn::testing::HttpReply;

namespace {

// A 1 x 1 GIF, as a Debian tool writes it.
const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x00"
    "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
    "D\x01\x00;",
    43);

// What the view callbacks received, in the order they were called.
struct Shown {
    int notices = 0;
    std::vector<std::string> links;
    std::vector<std::string> pictures;  // the bytes of each picture shown
    std::vector<std::string> told;
};

struct SiteWorld : NetWorld {
    Shown shown;
    // Returned as the check's random draw, so a test picks the banner by setting it before the
    // call.
    double r = 0.0;
    SiteChecks checks{
        live,
        SiteAddresses::fromBase(server.url("/")),
        5012,
        temp / "cache",
        [this] { return r; },
        {[this] { ++shown.notices; }, [this](const std::string& l) { shown.links.push_back(l); },
         [this](const fs::path& p) { shown.pictures.push_back(slurp(p)); },
         [this](const platform::Error& e) { shown.told.push_back(e.text); }}};
    void list(const std::string& ini) { server.route("GET", "/MAPS.INI", HttpReply::ok(ini)); }
};

}  // namespace

// The version equals the running 5012, so there is no notice. Banner 2 is fetched, shown with its
// link, and its file is gone from the cache afterwards.
TEST(SiteChecks, BannerArrivesAndItsFilesAreGone) {
    SiteWorld w;
    w.list(
        "[LAUNCHER]\nversiononsite=5012\n[BANNERS]\nTOT=3\n"
        "[BANNER2]\nURL=" +
        w.server.url("/b2.gif") + "\nLINK=https://site.example/two\n");
    w.server.route("GET", "/b2.gif", HttpReply::ok(kGif, "image/gif"));
    w.r = 0.5;  // banner 2 of 3
    w.checks.GetNewBanner(w.checks.addresses().mapList, false);
    ASSERT_TRUE(w.settle(2));
    EXPECT_EQ(w.shown.links, std::vector<std::string>{"https://site.example/two"});
    EXPECT_EQ(w.shown.pictures, std::vector<std::string>{kGif});
    EXPECT_EQ(w.shown.notices, 0);
    EXPECT_TRUE(fs::is_empty(w.temp / "cache"));
}

// A newer version on the list gives a notice each time a list is read, whether by the banner check
// (no banners here) or by the maps check.
TEST(SiteChecks, UpdateNoticeOnEveryListEvenWithoutABanner) {
    SiteWorld w;
    w.list("[LAUNCHER]\nversiononsite=5013\n[BANNERS]\nTOT=0\n[MAPS]\nTOTONSITE=9\n");
    w.checks.GetNewBanner(w.checks.addresses().mapList, false);
    ASSERT_TRUE(w.settle(1));
    EXPECT_EQ(w.shown.notices, 1);
    EXPECT_TRUE(w.shown.links.empty());
    w.checks.CheckForNewMaps();
    ASSERT_TRUE(w.settle(2));
    EXPECT_EQ(w.shown.notices, 2);
}

// A FORMAT that is a path and a file link make the banner unusable: only the list is fetched, and
// the link shown falls back to the home page.
TEST(SiteChecks, HostileBannersAreNeitherFetchedNorShown) {
    SiteWorld w;
    w.list("[BANNERS]\nTOT=1\n[BANNER1]\nURL=" + w.server.url("/evil") +
           "\nFORMAT=../../../stowly.ini\nLINK=file:///bin/sh\n");
    w.checks.GetNewBanner(w.checks.addresses().mapList, false);
    ASSERT_TRUE(w.settle(1));
    EXPECT_EQ(w.server.requestCount(), 1u);  // the list only
    EXPECT_EQ(w.shown.links, std::vector<std::string>{w.checks.addresses().homePage});

    // A picture whose bytes are no picture is not shown, and not kept.
    w.list("[BANNER1]\nURL=" + w.server.url("/fake.jpg") + "\nFORMAT=jpg\n");
    w.server.route("GET", "/fake.jpg", HttpReply::ok("#!/bin/sh\nrm -rf ~\n"));
    w.checks.GetNewBanner(w.checks.addresses().mapList, true);
    ASSERT_TRUE(w.settle(3));
    EXPECT_TRUE(w.shown.pictures.empty());
    EXPECT_TRUE(fs::is_empty(w.temp / "cache"));

    // A banner click opens web pages only.
    w.checks.BannerClick("file:///bin/sh");
    w.checks.BannerClick("https://site.example/two");
    EXPECT_EQ(w.runner.opened, std::vector<std::string>{"https://site.example/two"});
}

// The route answers 404 first and the image afterwards. Three requests: the list, the failure and
// the retry, then one picture.
TEST(SiteChecks, AFailedPictureIsFetchedOnceMore) {
    SiteWorld w;
    w.list("[BANNER1]\nURL=" + w.server.url("/flaky.gif") + "\n");
    int asked = 0;
    w.server.route("GET", "/flaky.gif", [&](const qarn::testing::HttpRequestRecord&) {
        return ++asked == 1 ? HttpReply::notFound() : HttpReply::ok(kGif);
    });
    w.checks.GetNewBanner(w.checks.addresses().mapList, false);
    ASSERT_TRUE(w.settle(3));
    EXPECT_EQ(w.shown.pictures.size(), 1u);
}

// A banner that did not arrive whole is never shown, after its second try either, and leaves
// nothing behind.
TEST(SiteChecks, ABannerIsShownOnlyWhole) {
    // The GIF is padded with text after its bytes until the body reaches 4000 bytes.
    std::string banner = kGif;
    while (banner.size() < 4000) banner += "; bytes after the picture";
    // This server only supplies the list of rows; each row routes the same behaviours again on its
    // own world's server.
    qarn::testing::HttpTestServer names;  // only for the names of the rows
    for (const auto& row : qarn::testing::routeMisbehaviours(names, banner, "b.gif")) {
        if (row.wholeTransfer) continue;
        SCOPED_TRACE(row.name);
        SiteWorld w;
        qarn::testing::routeMisbehaviours(w.server, banner, "b.gif");
        w.list("[BANNER1]\nURL=" + w.server.url(row.path) + "\n");
        w.checks.GetNewBanner(w.checks.addresses().mapList, false);
        // Waits until a picture is shown, or until the list, the banner and its retry were
        // requested and the cache is empty again.
        spinUntil([&] {
            return !w.shown.pictures.empty() ||
                   (w.server.requestCount() >= 3 && fs::is_empty(w.temp / "cache"));
        });
        EXPECT_TRUE(w.shown.pictures.empty());
        EXPECT_GE(w.server.requestCount(), 3u) << "the list, the banner and its second try";
    }
}

// Last visit starts at 0, so the first check finds 42 new and stores 42. Set to 50 by hand, 42
// minus 50 gives 0 rather than a negative, and the site's 42 is stored again. The third check is
// 42 minus 42, which is 0.
TEST(SiteChecks, NewMapsCountedFromTheLastVisit) {
    SiteWorld w;
    w.list("[MAPS]\nTOTONSITE=42\n");
    w.checks.CheckForNewMaps();
    ASSERT_TRUE(w.settle(1));
    w.settings.setLastVisit(50);  // a site that lost maps shows none new
    w.checks.CheckForNewMaps();
    ASSERT_TRUE(w.settle(2));
    w.checks.CheckForNewMaps();
    ASSERT_TRUE(w.settle(3));
    EXPECT_EQ(w.shown.told, (std::vector<std::string>{"There are 42 new maps on the site.",
                                                      "There are 0 new maps on the site.",
                                                      "There are 0 new maps on the site."}));
    EXPECT_EQ(w.settings.getLastVisit(), 42);

    // A count that is no count leaves the last one: the maps are not all new at the next check.
    w.list("[MAPS]\nTOTONSITE=abc\n");
    w.checks.CheckForNewMaps();
    ASSERT_TRUE(w.settle(4));
    EXPECT_EQ(w.shown.told.back(), "There are 0 new maps on the site.");
    EXPECT_EQ(w.settings.getLastVisit(), 42);

    // An unreachable list is told with its address and leaves last visit unchanged.
    w.server.route("GET", "/MAPS.INI", HttpReply::notFound());
    w.checks.CheckForNewMaps();
    ASSERT_TRUE(w.settle(5));
    EXPECT_EQ(w.shown.told.back(),
              "Cannot connect to the server make sure you are connected to the internet.\r\n" +
                  w.server.url("/MAPS.INI") + ": The server answered 404 Not Found");
    EXPECT_TRUE(w.prompts.texts().empty());  // the window shows what the check found
    EXPECT_EQ(w.settings.getLastVisit(), 42);
}
