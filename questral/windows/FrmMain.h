#pragma once
// The main window: the maps of a folder, the preview of the selected one, the mission slot and
// the put-in buttons, and the status bar. Menus, banner and quick links belong to other parts of
// the launcher; their places are kept free.

#include <QRect>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "questral/core/Launch.h"
#include "questral/core/MainWindowLogic.h"
#include "questral/core/MapPictures.h"
#include "questral/core/WindowRegistry.h"
#include "questral/windows/RoadRunner.h"

class QGroupBox;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTimer;

namespace questral {
namespace ui {
class AnimatedGIF;
class McListBox;
class QuickLink;
class McImageList;
}  // namespace ui
namespace exchange {
class SiteChecks;
}
class GameStartView;

class FrmMain : public QWidget {
    Q_OBJECT
public:
    FrmMain(PutInContext& context, WindowRegistry& windows, bool safeMode,
            QWidget* parent = nullptr);
    ~FrmMain() override;

    MainWindowLogic& logic() { return logic_; }
    // While a put-in works on the archive and the game folder, or a map is copied: the window
    // stays usable, the put-in and copy commands wait.
    bool working() const { return fileWork_.busy(); }

    // The handlers other windows and tests call by name.
    void Command2_Click();
    void Command7_Click();
    void Command6_Click();
    void Command1_Click();
    void Command3_Click();
    void Command4_Click();
    void mnu_status_Click();

    // Menus: built from the menu table; an item runs the handler bound to its name, or says
    // plainly that this version has nothing behind it yet.
    void setMenuHandler(const std::string& name, std::function<void()> handler);
    void runMenu(const std::string& name);
    QAction* menuAction(const std::string& name) const;
    // Puts the pictures beside the menu items.
    void LoadMenuIcons();
    QMenu* menu(const std::string& name) const;
    // The user's programs in the Actions menu, rebuilt in place after the Program Manager saves.
    void Load_Programs();
    QMenuBar* menuBar;
    // The banner, the update notice and the site's pages.
    void GetNewBanner(const std::string& ListUrl, bool ClearCache);
    void mnu_checkforupdate_Click();
    void mnu_checkformaps_Click();
    void mnu_refreshbanner_Click();
    void qarndemolobby_Click();
    void qarnfullversionlobby_Click();
    exchange::SiteChecks& site() { return *site_; }

    // The quick links and the tutorial.
    void QuickLinks_LinkClick(const std::string& key);
    void mnu_showtips_Click();
    void PlayPack1();
    void PlayPack2();
    // Flashes the arrow over `target` six times, then hides it and runs `then`. A tutorial
    // started meanwhile takes the arrow over; the earlier one ends there.
    void SetFlashingArrow(QWidget* target, std::function<void()> then = {});
    int arrowStepMs = 500;  // the arrow's pace
    ui::QuickLink* QuickLinks = nullptr;
    QTimer* TmrQuickLinks = nullptr;
    QLabel* PctArrow = nullptr;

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
    // Shown while no game folder is set: says so, with the button that sets it.
    QWidget* PctNoGame = nullptr;
    QPushButton* cmdGameFolder = nullptr;
    void cmdGameFolder_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void bindMenus();
    void withSite(void (FrmMain::*command)());
    // The selected map's file name, "" when none is selected.
    std::string selectedName() const;
    void Form_Load();
    // The notice that the game folder is missing, with all of its text.
    void showNoGameNotice();
    void Text1_Change();
    void fillLists();
    void FileMaps_Click();
    void putIn(int mode);
    // Walks `road` with the window busy (no put-in or copy meanwhile, `busyText` in the status
    // bar), then `end`.
    void walk(Road road, const QString& busyText, std::function<void()> end);
    void showBusy(const QString& busyText, bool on);
    // Shows the message a command of the logic ended with, when it has one; after a program that
    // could not be found, the options window.
    void present(const platform::Result<void>& done);
    // Whether a map is selected; says `message` when none is.
    bool mapSelected(const char* message = "Select map!");
    // A map command's end: its message, or the list read again when the folder changed.
    void mapCommand(const platform::Result<bool>& changed);
    MainWindowLogic::SlotOption slotOption() const;
    void buildBanner();
    void buildQuickLinks();
    void showQuickLinks();  // fills the links once and unrolls the panel from height 0
    void arrowStep();
    void loadBanner();
    void setWindowHeight(int twipsHigh);

    PutInContext& context_;
    WindowRegistry& windows_;
    MainWindowLogic logic_;
    LaunchContext launch_;
    // The selected map's preview picture, and its fetch when it is linked to a web address.
    MapPictureFetch previewFetch_;
    std::string previewFile_;
    GameStartView* gameStart_ = nullptr;  // follows a start of the game
    int menuHeight_ = 0;
    std::map<std::string, QMenu*> menus_;
    std::map<std::string, std::function<void()>> handlers_;
    std::vector<QAction*> programActions_;
    std::unique_ptr<exchange::SiteChecks> site_;
    int quickLinksTwips_ = 0;
    // The map lists' places without the quick-links panel, while they make room below it.
    QRect listBoxPlace_, fileMapsPlace_;
    bool listsBelowLinks_ = false;
    void fitListsToQuickLinks();
    QTimer* arrowTimer_ = nullptr;
    int arrowSteps_ = 0;
    std::function<void()> afterArrow_;
    RoadRunner fileWork_;  // last: the file step under way ends before the rest goes
};

// The shell's picture for files of an extension (the list icon of zips).
QImage GetIcon(const std::string& extension, int flags);

}  // namespace questral
