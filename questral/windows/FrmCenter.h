#pragma once
// The map-center uploader's window: the folder of zipped maps, the login, the game, the checks
// and the run's log. The password lives only in the desktop's keyring.

#include <QWidget>
#include <functional>
#include <memory>
#include <set>

#include "platform/SecretStore.h"
#include "questral/core/PutIn.h"
#include "questral/exchange/MapCenter.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace questral {

inline constexpr const char* kNoKeyring =
    "This computer has no keyring, so the password cannot be saved: type it again at each "
    "upload.";
namespace ui {
class ProgressBar;
}

struct CenterHooks {
    std::function<void(const std::string& map)> openMap;  // the open-map window with a map
    std::function<void()> about;
    std::function<void()> helpIndex;
};

class FrmCenter : public QWidget {
    Q_OBJECT
public:
    FrmCenter(Services& services, platform::SecretStore& secrets,
              std::function<std::unique_ptr<ZipArchive>()> newZip, CenterHooks hooks,
              exchange::SiteAddresses site = exchange::SiteAddresses::builtIn(),
              QWidget* parent = nullptr);
    ~FrmCenter() override;

    // Starts fetching the map center's address and the game list; the window stays usable and
    // shows that it waits.
    void Connect();
    bool connecting() const { return client_.busy(); }
    // Starts an upload run; it goes on from the event loop. False when it could not start.
    bool UploadAll();
    bool uploading() const { return run_ != nullptr; }
    void AddMessage(const std::string& text);
    void SaveLog();
    // Points the list at the folder box and re-reads it.
    void RefreshList();
    // As the open-map window hands over one map: its folder, that map selected, no renaming.
    void SelectMap(const std::string& map);
    // Writes the settings and keeps or forgets the password, as closing does.
    void SaveSettings();

    QLineEdit* TxtDir;
    QPushButton* CmdBrowse;
    QListWidget* FileMaps;
    QLineEdit *TxtUsername, *TxtPassword;
    QComboBox* CmbGames;
    QCheckBox *ChSelected, *ChPassword, *Chcomments, *ChAutoRename;
    QPushButton *Command1, *CmdCancel;
    ui::ProgressBar* Pgb;
    QPlainTextEdit* txtLog;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Goes on with the run `id` once the event loop is back, unless that run is over.
    void later(int id, bool more);
    void step();
    void endRun();
    void showWaiting();

    Services& s_;
    platform::SecretStore& secrets_;
    std::function<std::unique_ptr<ZipArchive>()> newZip_;
    CenterHooks hooks_;
    exchange::SiteAddresses site_;
    std::string base_;
    std::set<std::string> plainHttpAccepted_;
    exchange::MapCenterClient client_;
    std::unique_ptr<exchange::UploadRun> run_;
    int runId_ = 0;
};

}  // namespace questral
