#pragma once
// The site's map list: one small INI-format file the web site publishes with its versions,
// banners, help document and map count. Every value in it comes from outside, so each reader
// here falls back quietly to its default when a value is missing or unusable, and nothing read
// from it can name a file outside our folders or open anything but a web page.

#include <filesystem>
#include <optional>
#include <string>

#include "questral/core/Ini.h"

namespace questral::exchange {

// The web addresses the launcher knows of its site; built from one base address.
struct SiteAddresses {
    std::string mapList;    // the site map list (MAPS.INI)
    std::string homePage;   // also the default banner link
    std::string installer;  // default installer address
    std::string mapCenter;  // default map-center address
    std::string demoLobby;
    std::string fullLobby;
    // `base` is the site's address; a "/" is added when it has none.
    static SiteAddresses fromBase(std::string base);
    // This build's site: $QUESTRAL_SITE_URL when set, else the address the build was given.
    static SiteAddresses builtIn();
};

// This launcher's own version number (see VersionNumber).
long long OwnVersionNumber();

// The launcher's version as the site compares it: major, minor and revision written one after
// the other and read as one number (5.0.12 gives 5012). Our versions keep every field below 10
// after the first so the number grows with each release.
long long VersionNumber(const std::string& dotted);

// A whole number written in decimal (blanks around allowed); nullopt for anything else.
std::optional<long long> WholeNumber(const std::string& text);

// The banner to show of `tot`: r × (tot − 1) + 1 rounded half to even, r in [0, 1); 0 when
// there is none to show (tot below 1).
int ChooseBanner(long long tot, double r);

// The largest counts a site list is believed: beyond them a count is no count.
inline constexpr long long kMaxBanners = 100000;
inline constexpr long long kMaxMapsOnSite = 1000000000;

// True when the site's version number is greater than ours.
bool IsNewerVersion(std::optional<long long> site, long long own);

// Maps that are new since the last visit; never below 0.
long long NewMapsCount(long long onSite, long long lastVisit);

// A picture kind a banner may have ("gif", "jpg", "jpeg", "png", "bmp", any case), lower-cased;
// "" for anything else.
std::string BannerFormat(const std::string& format);

// A help document extension with its dot, from a short list of document kinds (any case);
// ".pdf" for anything else.
std::string HelpExtension(const std::string& extension);

// A web page address that may be opened: http or https; "" otherwise.
std::string WebPage(const std::string& address);

struct Banner {
    std::string url;     // picture address
    std::string format;  // BannerFormat; "" when the site gave an unusable one
    std::string link;    // page opened on a click: the site's, or the home page
};

struct HelpDocument {
    std::string extension;  // HelpExtension
    std::optional<long long> version;
    std::string url;
};

class SiteList {
public:
    explicit SiteList(std::filesystem::path file) : file_(std::move(file)) {}

    // [MAPS] TOTONSITE (0 when missing); nullopt when it is no count of maps.
    std::optional<long long> mapsOnSite() const;
    std::optional<long long> launcherVersion() const;             // [LAUNCHER] versiononsite
    std::string installerUrl(const std::string& fallback) const;  // [LAUNCHER] path
    // [LAUNCHER] sha256: the installer's SHA-256 in hexadecimal, lower-cased; "" when the site
    // publishes none or an unusable one.
    std::string installerSha256() const;
    std::string mapCenter(const std::string& fallback) const;  // [LAUNCHER] MAPCENTER
    std::string updateMessage() const;                         // [UPDATE] MSG
    // [BANNERS] TOT, 1 when missing, 0 when unusable (no number, or beyond kMaxBanners).
    long long bannerCount() const;
    Banner banner(int i, const std::string& homePage) const;  // [BANNER<i>]
    HelpDocument help() const;                                // [HELP]

private:
    std::string read(const std::string& section, const std::string& key,
                     const std::string& fallback) const;
    std::filesystem::path file_;
    mutable IniStore store_;  // reads the list once for all its values
};

}  // namespace questral::exchange
