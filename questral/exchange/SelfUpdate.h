#pragma once
// The self-update check and the help-document check: each fetches the site's map list, compares
// the site's version with ours, asks, downloads in the background and then acts. What a check
// has to say it hands to its window; its yes/no questions go through the Questions port. Nothing
// that is downloaded is run here: the installer is checked (https, and its SHA-256 when the site
// publishes one) and handed to the desktop only after the launcher has quit normally, so no
// window loses unsaved work.

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Result.h"
#include "questral/core/Services.h"
#include "questral/exchange/Downloader.h"
#include "questral/exchange/SiteList.h"

namespace questral::exchange {

// What a check's window shows and does.
struct CheckView {
    std::function<void(const std::string& line)> log;            // the help window's step log
    std::function<void(long long cur, long long max)> progress;  // the progress bar
    std::function<void()> close;                                 // unloads the window
    // Quits the launcher normally, then hands `installer` to the desktop.
    std::function<void(const std::filesystem::path& installer)> installAfterQuit;
    // What the check has to say (why it stopped, what it found); the window shows it before
    // the check goes on.
    std::function<void(const platform::Error& note)> tell;
};

// True for an address an installer may come from: https, or http to this machine only.
bool IsTrustedInstallerAddress(const std::string& url);

// The file name the installer is saved under: "Updkolvane" with the extension of the address's
// file name (letters and digits only), or "Updkolvane.exe".
std::string InstallerFileName(const std::string& url);

class UpdateCheck {
public:
    // `dataFolder` is where the list and the installer are saved (the program's data folder).
    UpdateCheck(Services& services, SiteAddresses addresses, long long ownVersion,
                std::filesystem::path dataFolder, CheckView view);
    // The check, as the window's timer runs it once after the window loads.
    void Run();
    Downloader& downloader() { return installer_; }

private:
    void listArrived();
    void installerArrived(const std::filesystem::path& file);
    // Says the system's words and then `why`: the address and the reason, in words.
    void installerFailed(const std::string& why);
    void tell(const std::string& text);

    Services& s_;
    SiteAddresses addresses_;
    long long own_;
    std::filesystem::path folder_;
    CheckView view_;
    Downloader list_;
    Downloader installer_;
    std::string sha256_;
};

class HelpCheck {
public:
    HelpCheck(Services& services, SiteAddresses addresses, std::filesystem::path dataFolder,
              CheckView view);
    // The check, as the window's timer runs it once, 3000 ms after the window loads.
    void CheckHelpDocument();
    // Opens the help document the settings name, when it exists, and closes the window.
    void OpenHelpDocument();
    Downloader& downloader() { return document_; }

private:
    void listArrived();
    void log(const std::string& line);
    void tell(const platform::Error& note);

    Services& s_;
    SiteAddresses addresses_;
    std::filesystem::path folder_;
    CheckView view_;
    Downloader list_;
    Downloader document_;
    long long siteVersion_ = 0;
};

}  // namespace questral::exchange
