#pragma once
// The map updater's window: this PC's map folder and a shared folder with their maps, the
// options, the run's log and small file commands on each list. A run goes map by map on the
// event loop, so the window stays alive and cannot start a second run meanwhile.

#include <QWidget>
#include <functional>
#include <memory>

#include "questral/core/Services.h"
#include "questral/exchange/MapUpdater.h"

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
    void step();
    void finished(const std::string& error, int number);
    std::string folderOf(bool remote) const;
    QListWidget* listOf(bool remote) const { return remote ? LstmapsRem : lstmapsPC; }
    void append(const std::string& text);

    Services& s_;
    std::function<void()> openHelp_;
    std::unique_ptr<exchange::MapUpdateRun> run_;
    QTimer* debounce_[2];
};

}  // namespace questral
