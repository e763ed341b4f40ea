#pragma once
// The map updater's window: this PC's map folder and a shared folder with their maps, the
// options, the run's log and small file commands on each list. A run walks a road per map and
// the list commands copy on a file step, so the window stays usable meanwhile and takes no
// second run or file command until the work is done.

#include <QWidget>
#include <functional>
#include <memory>

#include "questral/core/Services.h"
#include "questral/exchange/MapUpdater.h"
#include "questral/windows/RoadRunner.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace questral {

class FrmMapUpd : public QWidget {
    Q_OBJECT
public:
    // `openHelp` shows the help-document window.
    FrmMapUpd(Services& services, std::function<void()> openHelp, QWidget* parent = nullptr);
    ~FrmMapUpd() override;

    // Starts a run; it goes on from the event loop. False when it could not start.
    bool UpdateMaps();
    bool running() const { return run_ != nullptr; }
    // While a run or a copy works on the files.
    bool working() const { return fileWork_.busy(); }
    void SaveLog();
    // The list commands; `remote` picks the shared folder's list.
    void DeleteMap(bool remote);
    void CopyMapTo(bool remote);
    void RenameMap(bool remote);
    // Says a copy that failed.
    void copied(const platform::Result<void>& copy);

    QLineEdit *TxtPC, *TxtRem;
    QPushButton *CmdloadPC, *CmdloadRem, *Command1;
    QListWidget *lstmapsPC, *LstmapsRem;
    QRadioButton *Option1, *Option2;
    QCheckBox *Check1, *ChCRC;
    QPlainTextEdit* txtlog;
    QAction* mnu_start;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh(QListWidget* list, const QString& folder);
    void walkMap();
    // A copy of a list's map, on a file step; then the list is read again.
    void copyMap(bool remote, const std::string& from, const std::string& to);
    // The run and copy commands wait while files are worked on.
    void showBusy(bool on);
    void finished(const std::string& error, int number);
    std::string folderOf(bool remote) const;
    QListWidget* listOf(bool remote) const { return remote ? LstmapsRem : lstmapsPC; }
    void append(const std::string& text);

    Services& s_;
    std::function<void()> openHelp_;
    std::unique_ptr<exchange::MapUpdateRun> run_;
    QTimer* debounce_[2];
    QMenu* listMenu_[2];
    RoadRunner fileWork_;  // last: the file step under way ends before the rest goes
};

}  // namespace questral
