/*
 * Tests the site list's pure parts: version numbers and the newer-version decision, the banner
 * choice, the new-maps count, and SiteList reading an ini file written into a World's program
 * folder. The SiteList rows cover section names in any case, CRLF lines, counts outside their
 * range, and hostile values that fall back to defaults.
 */
#include <gtest/gtest.h>

#include "questral/core/tests/TestWorld.h"
#include "questral/exchange/SiteList.h"

using namespace questral::exchange;
using namespace testworld;

TEST(SiteList, VersionNumbersAndTheUpdateDecision) {
    // The dotted parts' digits are joined, so 5.1.0 gives 510, which is below 5.0.10's 5010; the
    // first two rows follow from this.
    EXPECT_EQ(VersionNumber("5.0.12"), 5012);
    EXPECT_EQ(VersionNumber("5.1.0"), 510);
    EXPECT_EQ(VersionNumber("5.0.10"), 5010);
    EXPECT_EQ(VersionNumber("5.0"), 50);
    struct Row {
        const char* site;
        long long own;
        bool newer;
    } rows[] = {
        {"5010", 510, true},    {"510", 5010, false},
        {"5012", 5012, false},  {"5013", 5012, true},
        {"", 500, false},       {"abc", 500, false},
        {"5.0.13", 500, false}, {" 600 ", 500, true},
        {"-1", 500, false},     {"99999999999999999999", 500, false},
    };
    // WholeNumber accepts spaces around digits (" 600 " is 600) but not empty text, letters, dots,
    // a minus sign or a number too large; none of those count as newer.
    for (const auto& r : rows)
        EXPECT_EQ(IsNewerVersion(WholeNumber(r.site), r.own), r.newer) << r.site << " vs " << r.own;
}

// These rows fit rounding r*(tot-1)+1 half to even. For tot 3, r 0.75 gives 2.5, which rounds to
// 2, and r 0.76 gives 2.52, which rounds to 3. For tot 5, r 0.625 gives 3.5, which rounds to 4. A
// tot of 0 or less gives 0.
TEST(SiteList, BannerChoiceRoundsHalvesToEven) {
    struct Row {
        long long tot;
        double r;
        int banner;
    } rows[] = {
        {0, 0.5, 0},  {-3, 0.5, 0}, {1, 0.0, 1},   {1, 0.99, 1},  {3, 0.0, 1},
        {3, 0.25, 2}, {3, 0.75, 2}, {3, 0.74, 2},  {3, 0.76, 3},  {3, 0.999, 3},
        {2, 0.5, 2},  {4, 0.5, 2},  {5, 0.125, 2}, {5, 0.375, 2}, {5, 0.625, 4},
    };
    for (const auto& r : rows) EXPECT_EQ(ChooseBanner(r.tot, r.r), r.banner) << r.tot << " " << r.r;
    // A count beyond any site's is no count, and never a number beyond an int.
    EXPECT_EQ(ChooseBanner(99999999999, 0.999), 0);
    // Even r close to 1 stays at kMaxBanners.
    EXPECT_EQ(ChooseBanner(kMaxBanners, 0.9999999), kMaxBanners);
}

// In these rows a map count up to 100001 is kept, while 1000000001 and above are not. A banner
// count above 100000 is 0, and negative, text or empty values give no map count and 0 banners.
TEST(SiteList, CountsAreBelievedOnlyInTheirRange) {
    World w;
    struct Row {
        const char* text;
        std::optional<long long> maps;
        long long banners;
    } rows[] = {
        {"42", 42, 42},
        {" 0 ", 0, 0},
        {"abc", std::nullopt, 0},
        {"-3", std::nullopt, 0},
        {"99999999999", std::nullopt, 0},
        {"100000", 100000, 100000},
        {"100001", 100001, 0},
        {"1000000001", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const auto& row : rows) {
        // Each row overwrites the same file.
        const fs::path file = w.program / "list.ini";
        spit(file,
             std::string("[MAPS]\nTOTONSITE=") + row.text + "\n[BANNERS]\nTOT=" + row.text + "\n");
        const SiteList list(file);
        EXPECT_EQ(list.mapsOnSite(), row.maps) << row.text;
        EXPECT_EQ(list.bannerCount(), row.banners) << row.text;
    }
}

// The count is clamped at zero when the last visit is above the site's total.
TEST(SiteList, NewMapsAreNeverFewerThanNone) {
    EXPECT_EQ(NewMapsCount(120, 0), 120);
    EXPECT_EQ(NewMapsCount(120, 120), 0);
    EXPECT_EQ(NewMapsCount(100, 120), 0);
}

// The good list uses CRLF lines and a lower-case [launcher]. The sha256, the FORMAT and the
// EXTENSION come back lower-cased, and a plain-http banner URL is kept.
TEST(SiteList, ValuesFromOutsideFallBackQuietly) {
    World w;
    const fs::path good = w.program / "good.ini";
    spit(good,
         "[launcher]\r\nversiononsite=5013\r\npath=https://site.example/Updkolvane.tar\r\n"
         "sha256=ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789\r\n"
         "[MAPS]\r\nTOTONSITE=42\r\n[UPDATE]\r\nMSG=Close the game first\r\n"
         "[BANNERS]\r\nTOT=2\r\n[BANNER2]\r\nURL=http://site.example/b2.png\r\nFORMAT=PNG\r\n"
         "LINK=https://site.example/page\r\n"
         "[HELP]\r\nEXTENSION=.HTML\r\nversiononsite=3\r\npath=https://site.example/help.html\r\n");
    const SiteList list(good);
    EXPECT_EQ(list.launcherVersion(), 5013);
    EXPECT_EQ(list.installerUrl("https://fallback"), "https://site.example/Updkolvane.tar");
    EXPECT_EQ(list.installerSha256(),
              "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
    EXPECT_EQ(list.mapsOnSite(), 42);
    EXPECT_EQ(list.updateMessage(), "Close the game first");
    EXPECT_EQ(list.bannerCount(), 2);
    const Banner b = list.banner(2, "https://home");
    EXPECT_EQ(b.url, "http://site.example/b2.png");
    EXPECT_EQ(b.format, "png");
    EXPECT_EQ(b.link, "https://site.example/page");
    EXPECT_EQ(list.help().extension, ".html");
    EXPECT_EQ(list.help().version, 3);
    EXPECT_EQ(list.help().url, "https://site.example/help.html");

    // Each hostile value gives its fallback: the given installer address and map center, an empty
    // sha256 for a short one, the home page as the banner link, .pdf as the help extension and an
    // empty help URL.
    const fs::path hostile = w.program / "hostile.ini";
    spit(hostile,
         "[LAUNCHER]\nversiononsite=5.0.13\npath=file:///bin/sh\nsha256=1234\nMAPCENTER=ftp://x\n"
         "[MAPS]\nTOTONSITE=-7\n[BANNERS]\nTOT=abc\n"
         "[BANNER1]\nURL=file:///etc/passwd\nFORMAT=../../x\nLINK=file:///usr/bin/xterm\n"
         "[HELP]\nEXTENSION=.desktop\nversiononsite=new\npath=javascript:alert(1)\n");
    const SiteList bad(hostile);
    EXPECT_EQ(bad.launcherVersion(), std::nullopt);
    EXPECT_EQ(bad.installerUrl("https://fallback"), "https://fallback");
    EXPECT_EQ(bad.installerSha256(), "");
    EXPECT_EQ(bad.mapCenter("https://center"), "https://center");
    EXPECT_EQ(bad.mapsOnSite(), std::nullopt);
    EXPECT_EQ(bad.bannerCount(), 0);
    const Banner hb = bad.banner(1, "https://home");
    EXPECT_EQ(hb.url, "");
    EXPECT_EQ(hb.format, "");
    EXPECT_EQ(hb.link, "https://home");
    EXPECT_EQ(bad.help().extension, ".pdf");
    EXPECT_EQ(bad.help().version, std::nullopt);
    EXPECT_EQ(bad.help().url, "");

    // A list without [BANNERS] TOT has one banner; a missing file gives every default.
    const SiteList none(w.program / "missing.ini");
    EXPECT_EQ(none.bannerCount(), 1);
    EXPECT_EQ(none.banner(1, "https://home").format, "gif");
    EXPECT_EQ(none.launcherVersion(), std::nullopt);
}
