#pragma once
// What the main window does with the site: the banner (chosen from the site's map list,
// fetched in the background, shown when it arrives), the update notice (raised whenever a
// downloaded list names a newer launcher), the new-maps count and the site's pages. Nothing
// here waits on the network: each step runs when its download ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/Result.h"
#include "questral/core/Services.h"
#include "questral/exchange/Downloader.h"
#include "questral/exchange/SiteList.h"

namespace questral::exchange {

// What the window shows.
struct SiteCheckView {
    std::function<void()> showUpdateNotice;
    // The banner's link (the page a click opens).
    std::function<void(const std::string& link)> setBannerLink;
    // A banner picture arrived: a GIF, JPEG, PNG or BMP by its first bytes. The file is
    // deleted right after the call, so the window must read it then.
    std::function<void(const std::filesystem::path& picture)> showBanner;
    // What "Check for new maps" found, or why it found nothing.
    std::function<void(const platform::Error& note)> tell;
};

class SiteChecks {
public:
    // `cacheFolder` holds the lists and pictures while they are used. `random` gives numbers
    // in [0, 1) for the banner choice.
    SiteChecks(Services& services, SiteAddresses addresses, long long ownVersion,
               std::filesystem::path cacheFolder, std::function<double()> random,
               SiteCheckView view);

    // Fetches the site's map list, raises the update notice when it names a newer launcher,
    // chooses a banner and starts fetching its picture. A new call replaces one in progress.
    void GetNewBanner(const std::string& ListUrl, bool ClearCache);
    // "Check for new maps": fetches the list and tells how many maps are new since the last
    // check (never fewer than 0), then remembers the site's count.
    void CheckForNewMaps();
    // Opens the banner's link when it is a web page; anything else is ignored.
    void BannerClick(const std::string& link);
    void OpenDemoLobby();
    void OpenFullLobby();

    const SiteAddresses& addresses() const { return addresses_; }

private:
    void listArrived(const std::filesystem::path& list);
    void pictureArrived(const std::string& file);
    void pictureFailed(const std::string& file);
    bool raiseNoticeIfNewer(const SiteList& list);
    void tell(const std::string& text);
    void open(const std::string& page);

    Services& s_;
    SiteAddresses addresses_;
    long long own_;
    std::filesystem::path cache_;
    std::function<double()> random_;
    SiteCheckView view_;
    Downloader listDownload_;
    Downloader pictureDownload_;
    Downloader mapsDownload_;
    std::string pictureUrl_;
    bool retried_ = false;
};

}  // namespace questral::exchange
