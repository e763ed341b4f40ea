/*
 * Turns the site's list and the build's settings into checked values. Each SiteList reader reads
 * one key through the shared IniStore and passes it through one of the free filters (WholeNumber,
 * WebPage, BannerFormat, HelpExtension). Anything unusable comes back as a fallback, an empty
 * string or nullopt. The numeric helpers cap numbers at 18 digits so std::stoll cannot overflow.
 */
#include "SiteList.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/CaseBlindPath.h"
#include "platform/Net.h"
#include "questral/core/Ini.h"

namespace questral::exchange {
namespace {

// Strips only blanks and tabs; an all-blank string gives "".
std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

}  // namespace

SiteAddresses SiteAddresses::fromBase(std::string base) {
    if (base.empty() || base.back() != '/') base += '/';
    return {base + "MAPS.INI",       base,
            base + "Updkolvane.exe", base + "mapcenter/",
            base + "KVStartup.htm",  base + "KVFVstartup.htm"};
}

SiteAddresses SiteAddresses::builtIn() {
    const char* env = std::getenv("QUESTRAL_SITE_URL");
    // An empty variable counts as unset.
    return fromBase(env && *env ? env : QARN_SITE_URL);
}

long long OwnVersionNumber() { return VersionNumber(QUESTRAL_VERSION); }

long long VersionNumber(const std::string& dotted) {
    std::string digits;
    // Every non-digit is dropped: "5.0.12" gives 5012, "v2 beta" gives 2, and no digits gives 0.
    // Only the first 18 digits count.
    for (char c : dotted)
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    return digits.empty() ? 0 : WholeNumber(digits.substr(0, 18)).value_or(0);
}

std::optional<long long> WholeNumber(const std::string& text) {
    const std::string t = trimmed(text);
    // at skips one leading sign; an empty text or a lone sign leaves no digits and gives nullopt.
    size_t at = t.empty() || (t[0] != '-' && t[0] != '+') ? 0 : 1;
    // Eighteen digits, with or without a sign, stay inside long long, so stoll cannot throw on
    // what passes these checks.
    if (at >= t.size() || t.size() - at > 18) return std::nullopt;
    for (size_t i = at; i < t.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
    return std::stoll(t);
}

int ChooseBanner(long long tot, double r) {
    if (tot < 1 || tot > kMaxBanners) return 0;
    // With tot = 4: r = 0 gives 1, r = 0.5 gives 2.5 and so 2, and r = 0.99 gives 3.97 and so 4.
    const double i = std::nearbyint(r * static_cast<double>(tot - 1) + 1);  // halves to even
    // An r outside [0, 1) can land outside 1..tot, and then no banner is chosen.
    return i >= 1 && i <= static_cast<double>(tot) ? static_cast<int>(i) : 0;
}

bool IsNewerVersion(std::optional<long long> site, long long own) { return site && *site > own; }

long long NewMapsCount(long long onSite, long long lastVisit) {
    return std::max(0LL, onSite - lastVisit);
}

std::string BannerFormat(const std::string& format) {
    const std::string f = platform::asciiLower(trimmed(format));
    for (const char* ok : {"gif", "jpg", "jpeg", "png", "bmp"})
        if (f == ok) return f;
    return {};
}

std::string HelpExtension(const std::string& extension) {
    const std::string e = platform::asciiLower(trimmed(extension));
    for (const char* ok : {".pdf", ".htm", ".html", ".txt", ".rtf", ".odt", ".doc", ".chm"})
        if (e == ok) return e;
    return ".pdf";
}

std::string WebPage(const std::string& address) {
    const std::string a = trimmed(address);
    return platform::isFetchableUrl(a) ? a : std::string();
}

std::string SiteList::read(const std::string& section, const std::string& key,
                           const std::string& fallback) const {
    return store_.read(file_, section, key, fallback);
}

std::optional<long long> SiteList::mapsOnSite() const {
    const auto n = WholeNumber(read("MAPS", "TOTONSITE", "0"));
    // A missing key reads as "0" and gives 0; negatives and counts above kMaxMapsOnSite give
    // nullopt.
    if (!n || *n < 0 || *n > kMaxMapsOnSite) return std::nullopt;
    return n;
}

std::optional<long long> SiteList::launcherVersion() const {
    return WholeNumber(read("LAUNCHER", "versiononsite", ""));
}

std::string SiteList::installerUrl(const std::string& fallback) const {
    const std::string url = WebPage(read("LAUNCHER", "path", ""));
    // A path that is no web page falls back to the caller's address.
    return url.empty() ? fallback : url;
}

std::string SiteList::installerSha256() const {
    const std::string hash = platform::asciiLower(trimmed(read("LAUNCHER", "sha256", "")));
    // Accepts exactly 64 hexadecimal digits after trimming and lower-casing; any other length or
    // character gives "".
    if (hash.size() != 64 || !std::all_of(hash.begin(), hash.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        }))
        return {};
    return hash;
}

std::string SiteList::mapCenter(const std::string& fallback) const {
    const std::string url = WebPage(read("LAUNCHER", "MAPCENTER", ""));
    return url.empty() ? fallback : url;
}

std::string SiteList::updateMessage() const { return read("UPDATE", "MSG", ""); }

long long SiteList::bannerCount() const {
    const auto n = WholeNumber(read("BANNERS", "TOT", "1"));
    // A missing TOT reads as 1; a negative or oversized one gives 0, which ChooseBanner turns into
    // no banner.
    return n && *n >= 0 && *n <= kMaxBanners ? *n : 0;
}

Banner SiteList::banner(int i, const std::string& homePage) const {
    const std::string section = "BANNER" + std::to_string(i);
    Banner b;
    b.url = WebPage(read(section, "URL", ""));
    // A missing FORMAT means gif; one off the list gives "", which stops the picture download in
    // SiteChecks.
    b.format = BannerFormat(read(section, "FORMAT", "gif"));
    b.link = WebPage(read(section, "LINK", ""));
    if (b.link.empty()) b.link = homePage;
    return b;
}

HelpDocument SiteList::help() const {
    // A missing version reads as 0; a version that is present but unusable gives nullopt.
    return {HelpExtension(read("HELP", "EXTENSION", ".pdf")),
            WholeNumber(read("HELP", "versiononsite", "0")), WebPage(read("HELP", "path", ""))};
}

}  // namespace questral::exchange
