#pragma once
// The main window: the maps of a folder, the preview of the selected one, the mission slot and
// the put-in buttons, and the status bar. Menus, banner and quick links belong to other parts of
// the launcher; their places are kept free.

#include <QWidget>
#include <memory>

#include "questral/core/MainWindowLogic.h"
#include "questral/core/WindowRegistry.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTimer;

namespace questral {
namespace ui {
class AnimatedGIF;
class McListBox;
class McImageList;
}  // namespace ui
namespace exchange {
class SiteChecks;
}

class FrmMain : public QWidget {
    Q_OBJECT
public:
    FrmMain(PutInContext& context, WindowRegistry& windows, bool safeMode,
            QWidget* parent = nullptr);
    ~FrmMain() override;

    MainWindowLogic& logic() { return logic_; }

    // The handlers other windows and tests call by name.
    void Command2_Click();
    void Command7_Click();
    void Command6_Click();
    void Command1_Click();
    void mnu_status_Click();

    // The banner, the update notice and the site's pages.
    void GetNewBanner(const std::string& ListUrl, bool ClearCache);
    void mnu_checkforupdate_Click();
    void mnu_checkformaps_Click();
    void mnu_refreshbanner_Click();
    void qarndemolobby_Click();
    void qarnfullversionlobby_Click();
    exchange::SiteChecks& site() { return *site_; }

    QLabel* Label1;
    QLineEdit* Text1;
    QPushButton* Command1;
    QGroupBox* Frame3;
    ui::McListBox* ListBox;
    QListWidget* FileMaps;
    ui::McImageList* ImageList;
    QGroupBox* Frame2;
    QLabel* ImgPreview;
    QGroupBox* Frame1;
    QRadioButton* opcapflag;
    QRadioButton* opdeath;
    QRadioButton* oprename;
    QLineEdit* txtoutput;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;
    QPushButton* Command6;
    QPushButton* Command7;
    QPushButton* Command8;
    QWidget* Picture2;
    QLineEdit* txtstatusbar;
    QTimer* Timer1;
    ui::AnimatedGIF* AnimGIF1;
    QWidget* PctUpdate;
    QLabel* lblupdate;
    QLabel* lblCloseUpdate;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void Form_Load();
    void Text1_Change();
    void fillLists();
    void FileMaps_Click();
    void putIn(int mode);
    MainWindowLogic::SlotOption slotOption() const;
    void notBuilt(const std::string& what);
    void buildBanner();
    void loadBanner();
    void setWindowHeight(int twipsHigh);

    PutInContext& context_;
    WindowRegistry& windows_;
    MainWindowLogic logic_;
    std::unique_ptr<exchange::SiteChecks> site_;
};

// The shell's picture for files of an extension (the list icon of zips).
QImage GetIcon(const std::string& extension, int flags);

}  // namespace questral
