/*
 * Drives the main window's site features through three downloaders, each started by a public call
 * and finished in its callback. The banner list leads to a banner choice and then a picture
 * download; the maps list leads to a count that is told to the window. listArrived and
 * pictureFailed share pictureUrl_ and retried_, so a failed picture is fetched once more. The list
 * files and the shown picture are removed once they have been read.
 */
#include "SiteChecks.h"

#include <system_error>

#include "questral/core/MapPictures.h"

namespace questral::exchange {
namespace fs = std::filesystem;

SiteChecks::SiteChecks(Services& services, SiteAddresses addresses, long long ownVersion,
                       fs::path cacheFolder, std::function<double()> random, SiteCheckView view)
    : s_(services),
      addresses_(std::move(addresses)),
      own_(ownVersion),
      cache_(std::move(cacheFolder)),
      random_(std::move(random)),
      view_(std::move(view)),
      listDownload_(services.net),
      pictureDownload_(services.net),
      mapsDownload_(services.net) {
    // The list file is removed only after listArrived has read everything it needs from it.
    listDownload_.onDownloadComplete = [this](long long, const std::string& file) {
        listArrived(file);
        RemoveDownloaded(file);
    };
    pictureDownload_.onDownloadComplete = [this](long long, const std::string& file) {
        pictureArrived(file);
    };
    pictureDownload_.onDownloadError = [this](const std::string& file, int, const std::string&,
                                              const std::string&) { pictureFailed(file); };
    mapsDownload_.onDownloadError = [this](const std::string&, int code, const std::string& status,
                                           const std::string& url) {
        tell("Cannot connect to the server make sure you are connected to the internet.\r\n" +
             DownloadErrorText(url, code, status));
    };
    mapsDownload_.onDownloadComplete = [this](long long, const std::string& file) {
        const SiteList list(file);
        // A count that is no count tells nothing: the last one stays for the next check.
        const std::optional<long long> site = list.mapsOnSite();
        // With 120 maps on the site and 100 at the last visit, the count is 20; with 90 on the
        // site it is 0. An unusable count gives 0.
        const long long count = site ? NewMapsCount(*site, s_.settings.getLastVisit()) : 0;
        raiseNoticeIfNewer(list);
        RemoveDownloaded(file);
        tell("There are " + std::to_string(count) + " new maps on the site.");
        // Only a usable count is stored, and only after the message, so a bad list leaves the last
        // visit as it was.
        if (site) s_.settings.setLastVisit(*site);
    };
}

void SiteChecks::GetNewBanner(const std::string& ListUrl, bool /*ClearCache*/) {
    // Every fetch asks the server afresh; there is no cache to clear.
    std::error_code ec;
    // A folder that cannot be made is not reported here: the error lands in ec and the download is
    // started anyway.
    fs::create_directories(cache_, ec);
    listDownload_.BeginDownload(ListUrl, (cache_ / "banners.dat").string());
}

void SiteChecks::tell(const std::string& text) {
    if (view_.tell) view_.tell({0, text, kAppTitle, platform::Severity::Note});
}

bool SiteChecks::raiseNoticeIfNewer(const SiteList& list) {
    if (!IsNewerVersion(list.launcherVersion(), own_)) return false;
    if (view_.showUpdateNotice) view_.showUpdateNotice();
    return true;
}

void SiteChecks::listArrived(const fs::path& file) {
    const SiteList list(file);
    raiseNoticeIfNewer(list);
    const int i = ChooseBanner(list.bannerCount(), random_());
    // 0 means there is no banner to show, so neither the link nor the picture changes.
    if (i == 0) return;
    const Banner banner = list.banner(i, addresses_.homePage);
    // The link is set even when the picture address or format turns out unusable below.
    if (view_.setBannerLink) view_.setBannerLink(banner.link);
    if (banner.url.empty() || banner.format.empty()) return;
    pictureUrl_ = banner.url;
    // Each new picture starts with its single retry unused.
    retried_ = false;
    pictureDownload_.BeginDownload(banner.url, (cache_ / ("banner." + banner.format)).string());
}

void SiteChecks::pictureArrived(const std::string& file) {
    const int kind = GetImageType(file);
    // Only these GetImageType kinds reach the window. The file is removed whatever its kind, so
    // showBanner must read it during the call.
    if ((kind == 1 || kind == 2 || kind == 4 || kind == 8) && view_.showBanner)
        view_.showBanner(file);
    RemoveDownloaded(file);
}

void SiteChecks::pictureFailed(const std::string& file) {
    // One more try; after that the old banner stays.
    if (retried_) return;
    retried_ = true;
    // The retry uses the same address and the same file path as the first try.
    pictureDownload_.BeginDownload(pictureUrl_, file);
}

void SiteChecks::CheckForNewMaps() {
    std::error_code ec;
    fs::create_directories(cache_, ec);
    mapsDownload_.BeginDownload(addresses_.mapList, (cache_ / "maps.ini").string());
}

void SiteChecks::open(const std::string& page) {
    const std::string url = WebPage(page);
    // Addresses that are not http or https come back empty and open nothing.
    if (!url.empty()) s_.runner.open(url);
}

void SiteChecks::BannerClick(const std::string& link) { open(link); }
void SiteChecks::OpenDemoLobby() { open(addresses_.demoLobby); }
void SiteChecks::OpenFullLobby() { open(addresses_.fullLobby); }

}  // namespace questral::exchange
