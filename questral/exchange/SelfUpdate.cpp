/*
 * Two site checks that follow one pattern: each downloads the site list into the data folder as
 * maps.ini and then acts on it in the completion callback. UpdateCheck compares the launcher
 * version and asks the user. It then checks the installer's address and, when the list gives one,
 * its SHA-256, and passes the file to view_.installAfterQuit. HelpCheck compares the stored help
 * version with the site's, downloads a newer document if the user agrees, and opens it. Every
 * downloader callback captures `this`, so each object must outlive its downloads. Each view
 * callback is optional and is checked before it is called.
 */
#include "SelfUpdate.h"

#include <system_error>

#include "platform/CaseBlindPath.h"
#include "platform/Digest.h"
#include "platform/Net.h"
#include "questral/core/Files.h"
#include "questral/core/Texts.h"

namespace questral::exchange {
namespace fs = std::filesystem;

namespace {

constexpr const char* kUntrustedInstaller =
    "an installer is taken only over https or from this machine";

// The host of an http(s) address, lower-cased.
std::string hostOf(const std::string& url) {
    const size_t start = url.find("://");
    if (start == std::string::npos) return {};
    std::string rest = url.substr(start + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The host is whatever follows the last "@", so any user information is dropped before the
    // port is cut off.
    rest = rest.substr(rest.rfind('@') == std::string::npos ? 0 : rest.rfind('@') + 1);
    if (!rest.empty() && rest.front() == '[')
        return platform::asciiLower(rest.substr(0, rest.find(']') + 1));
    return platform::asciiLower(rest.substr(0, rest.find(':')));
}

}  // namespace

bool IsTrustedInstallerAddress(const std::string& url) {
    const std::string low = platform::asciiLower(url);
    // https needs only a non-empty host. Plain http is accepted only for the three loopback
    // spellings; any other scheme is refused.
    if (low.starts_with("https://")) return !hostOf(url).empty();
    if (!low.starts_with("http://")) return false;
    const std::string host = hostOf(url);
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

std::string InstallerFileName(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const std::string name = platform::safeBaseName(path.substr(path.rfind('/') + 1));
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    const bool plain =
        !ext.empty() && ext.size() <= 10 &&
        std::all_of(ext.begin(), ext.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    return "Updkolvane." + (plain ? ext : std::string("exe"));
}

// ---- the self-update -------------------------------------------------------------------------

UpdateCheck::UpdateCheck(Services& services, SiteAddresses addresses, long long ownVersion,
                         fs::path dataFolder, CheckView view)
    : s_(services),
      addresses_(std::move(addresses)),
      own_(ownVersion),
      folder_(std::move(dataFolder)),
      view_(std::move(view)),
      list_(services.net),
      installer_(services.net) {
    // The list's size and file name are ignored; listArrived reads the fixed maps.ini path that
    // Run gave to the download.
    list_.onDownloadComplete = [this](long long, const std::string&) { listArrived(); };
    list_.onDownloadError = [this](const std::string&, int code, const std::string& status,
                                   const std::string& url) {
        tell("Can't access the server try again later.\r\n" + DownloadErrorText(url, code, status));
        if (view_.close) view_.close();
    };
    // The rule for the installer's address holds for every address a redirect leads it to.
    installer_.mayFetch = &IsTrustedInstallerAddress;
    installer_.onDownloadProgress = [this](long long cur, long long max, const std::string&,
                                           float) {
        if (view_.progress) view_.progress(cur, max);
    };
    installer_.onDownloadComplete = [this](long long size, const std::string& file) {
        // A reply whose total was not known showed no share: it is whole now.
        if (view_.progress) view_.progress(size, size);
        installerArrived(file);
    };
    installer_.onDownloadError = [this](const std::string&, int code, const std::string& status,
                                        const std::string& url) {
        installerFailed(DownloadErrorText(url, code, status));
    };
}

void UpdateCheck::tell(const std::string& text) {
    if (view_.tell) view_.tell(Message(text));
}

void UpdateCheck::Run() {
    std::error_code ec;
    // The error code keeps the call from throwing, and a folder that already exists is not an
    // error.
    fs::create_directories(folder_, ec);
    list_.BeginDownload(addresses_.mapList, (folder_ / "maps.ini").string());
}

void UpdateCheck::listArrived() {
    const SiteList list(folder_ / "maps.ini");
    if (!IsNewerVersion(list.launcherVersion(), own_)) {
        tell("There is no new version.(" + std::to_string(own_) + ")");
        if (view_.close) view_.close();
        return;
    }
    // If the user declines, the check simply stops, without telling anything or closing the
    // window.
    if (!s_.questions.yes({"There is a new version on the site start download version "})) return;
    const std::string url = list.installerUrl(addresses_.installer);
    // The hash is kept before the address check so that installerArrived can compare against it.
    // An empty hash skips the comparison.
    sha256_ = list.installerSha256();
    // This checks the first address; mayFetch applies the same rule to every redirect after it.
    if (!IsTrustedInstallerAddress(url)) {
        installerFailed(platform::urlForDisplay(url) + ": " + kUntrustedInstaller);
        return;
    }
    installer_.BeginDownload(url, (folder_ / InstallerFileName(url)).string());
}

void UpdateCheck::installerFailed(const std::string& why) {
    tell("Can't access the file try again later or update manually from " + addresses_.homePage +
         "\r\n" + why);
    s_.runner.open(addresses_.homePage);
    if (view_.close) view_.close();
}

void UpdateCheck::installerArrived(const fs::path& file) {
    const fs::path list = folder_ / "maps.ini";
    // On a mismatch both the installer and the list are deleted, so nothing from this run is left
    // behind.
    if (!sha256_.empty() && platform::fileSha256(file) != sha256_) {
        RemoveDownloaded(file);
        RemoveDownloaded(list);
        tell(
            "The downloaded file is not the one the site published, so it was deleted. "
            "Try again later or update manually from " +
            addresses_.homePage);
        if (view_.close) view_.close();
        return;
    }
    const bool start =
        s_.questions.yes({"The download has finished (" + file.string() + "). Start instalation?"});
    // UpdateMessage reads the list before it is deleted below, and only when the user chose to
    // install.
    if (const auto said = start ? UpdateMessage(list.string()) : std::nullopt) {
        if (view_.tell) view_.tell(*said);
    }
    RemoveDownloaded(list);
    if (start && view_.installAfterQuit) view_.installAfterQuit(file);
}

// ---- the help document -----------------------------------------------------------------------

HelpCheck::HelpCheck(Services& services, SiteAddresses addresses, fs::path dataFolder,
                     CheckView view)
    : s_(services),
      addresses_(std::move(addresses)),
      folder_(std::move(dataFolder)),
      view_(std::move(view)),
      list_(services.net),
      document_(services.net) {
    list_.onDownloadComplete = [this](long long, const std::string&) { listArrived(); };
    list_.onDownloadError = [this](const std::string&, int code, const std::string& status,
                                   const std::string& url) {
        tell(Message("Can't access files on server please try again later.\r\n" +
                     DownloadErrorText(url, code, status)));
        if (view_.close) view_.close();
    };
    document_.onDownloadProgress = [this](long long cur, long long max, const std::string&, float) {
        if (view_.progress) view_.progress(cur, max);
    };
    // The settings name the new document only once it is whole on disk.
    document_.onDownloadComplete = [this](long long size, const std::string& file) {
        if (view_.progress) view_.progress(size, size);
        // The path is stored before OpenHelpDocument runs, because it opens whatever path the
        // settings hold.
        s_.settings.setHelpPath(file);
        s_.settings.setHelpVersion(siteVersion_);
        OpenHelpDocument();
    };
    document_.onDownloadError = [this](const std::string&, int code, const std::string& status,
                                       const std::string& url) {
        // A failed document download is only logged; the window stays open.
        log("The help document could not be downloaded: " + DownloadErrorText(url, code, status));
    };
}

void HelpCheck::log(const std::string& line) {
    if (view_.log) view_.log(line);
}

void HelpCheck::tell(const platform::Error& note) {
    if (view_.tell) view_.tell(note);
}

void HelpCheck::CheckHelpDocument() {
    log("Connecting ...");
    std::error_code ec;
    fs::create_directories(folder_, ec);
    list_.BeginDownload(addresses_.mapList, (folder_ / "maps.ini").string());
}

void HelpCheck::listArrived() {
    const fs::path listFile = folder_ / "maps.ini";
    const SiteList list(listFile);
    const HelpDocument help = list.help();
    const long long local = s_.settings.getHelpVersion();
    // A list without a help version counts as 0, so it never looks newer than a stored version of
    // 0 or more.
    siteVersion_ = help.version.value_or(0);
    // The list is deleted here, once its help entry has been read, whatever happens next.
    RemoveDownloaded(listFile);
    log("Host found");
    log("Help version on HD:" + std::to_string(local));
    log("Help version on site:" + std::to_string(siteVersion_));
    const fs::path onDisk = folder_ / ("kolvanehelp" + std::to_string(local) + help.extension);
    // For example, with a stored version of 3 and its file present, a site version of 3 opens the
    // file and 4 asks first. If that file is missing, the user is asked even at version 3.
    if (FileExists(onDisk.string()) && siteVersion_ <= local) {
        OpenHelpDocument();
        return;
    }
    // Declining still opens the document the settings name, if it exists.
    if (!s_.questions.yes({"There is a new help version do you want to download it?"})) {
        OpenHelpDocument();
        return;
    }
    log("Downloading");
    const fs::path target =
        folder_ / ("kolvanehelp" + std::to_string(siteVersion_) + help.extension);
    document_.BeginDownload(help.url, target.string());
}

void HelpCheck::OpenHelpDocument() {
    const std::string path = s_.settings.getHelpPath();
    // With no file on disk, this returns without telling the user or closing the window.
    if (!FileExists(path)) return;
    if (auto started = s_.runner.open(path); !started) {
        tell(ErrorBox("", Fail(0, started.error().text)));
        return;
    }
    // The window closes only after the document has started.
    if (view_.close) view_.close();
}

}  // namespace questral::exchange
