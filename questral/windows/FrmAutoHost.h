#pragma once
// The auto-host window "frmputlist": the play list and the file list it is built from, the
// engine's controls, and the menus. Its public members are what add-ins reach by name, so they
// are Qt properties and invokable methods.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Clock.h"
#include "platform/GameProcess.h"
#include "platform/Random.h"
#include "questral/core/MapPictures.h"
#include "questral/core/PutIn.h"
#include "questral/core/WindowRegistry.h"
#include "questral/hosting/Addins.h"
#include "questral/hosting/AutoHostEngine.h"
#include "questral/hosting/GameInput.h"
#include "questral/hosting/PlayList.h"
#include "questral/windows/LoadedForms.h"
#include "questral/windows/RoadRunner.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace questral {

// What the window works with; the engine's variables and the game input outlive the window.
struct AutoHostContext {
    PutInContext& putIn;
    WindowRegistry& windows;
    // The run's loaded windows, which add-ins reach through GetForm and GetFormIndex.
    LoadedForms& forms;
    hosting::AutoHostState& state;
    // The auto host's own connection to the game.
    std::shared_ptr<platform::GameProcess> game;
    hosting::GameInput& input;
    platform::Random& random;
    const platform::Clock& clock;
    // The version chooser, modal: the chosen build, or nullopt when closed otherwise.
    std::function<std::optional<long long>(long long current, QWidget* owner)> chooseVersion;
    // The game-type setter, modal, over the play list's texts.
    std::function<void(QWidget* owner)> showGameTypes;
    // The add-ins the menu "Add-Ins" loads; none when null.
    hosting::AddinLoader* addins = nullptr;
    // The add-in manager, modal.
    std::function<void(QWidget* owner)> showAddinManager = {};
};

class FrmAutoHost : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Random READ getRandom WRITE setRandom)
    Q_PROPERTY(QString Rename READ getRename WRITE setRename)
    Q_PROPERTY(qlonglong NextMap READ getNextMap WRITE setNextMap)
    Q_PROPERTY(qlonglong Errors READ getErrors WRITE setErrors)
    Q_PROPERTY(qlonglong KvVersion READ getKvVersion WRITE setKvVersion)
    Q_PROPERTY(qlonglong MemoryAdress READ getMemoryAdress WRITE setMemoryAdress)
    Q_PROPERTY(qlonglong GameTimer READ getGameTimer WRITE setGameTimer)
    Q_PROPERTY(qlonglong GameEndAddr READ getGameEndAddr WRITE setGameEndAddr)
    Q_PROPERTY(bool PState READ getPState WRITE setPState)
    Q_PROPERTY(qlonglong LTime READ getLTime WRITE setLTime)
    Q_PROPERTY(bool Edited READ getEdited WRITE setEdited)
    Q_PROPERTY(QString OpenFileName READ getOpenFileName WRITE setOpenFileName)

public:
    explicit FrmAutoHost(AutoHostContext& context, QWidget* parent = nullptr);
    ~FrmAutoHost() override;

    hosting::AutoHostEngine& engine() { return *engine_; }
    hosting::PlayList& playList() { return list_; }

    // The add-in API.
    Q_INVOKABLE void Cmddown_Click();
    Q_INVOKABLE void Cmdremove_Click();
    Q_INVOKABLE void Cmdremoveall_Click();
    Q_INVOKABLE void cmdup_Click();
    Q_INVOKABLE void Command2_Click();
    Q_INVOKABLE void StopList();
    Q_INVOKABLE void StartList();
    Q_INVOKABLE void Command3_Click();
    Q_INVOKABLE void Command4_Click();
    Q_INVOKABLE void Command5_Click();
    Q_INVOKABLE void Insert_Map_List(bool Random);
    Q_INVOKABLE void Writemessage(const QString& Message, qlonglong KeyAscii,
                                  qlonglong MemoryAdress);
    Q_INVOKABLE void Command7_Click();
    Q_INVOKABLE void LoadMenuIcons();
    Q_INVOKABLE void mnu_back_Click();
    Q_INVOKABLE void mnu_loadlist_Click();
    Q_INVOKABLE void LoadList(const QString& File);
    Q_INVOKABLE void mnu_refreshlist_Click();
    Q_INVOKABLE void ResetTime();
    Q_INVOKABLE void MixTheMaps();
    // Members for add-ins: the add-in in a menu slot (error 9 outside the slots), the loaded
    // windows by position and name, a map's preview picture, and the rebuild of the add-ins.
    Q_INVOKABLE QObject* GetAddin(qlonglong Index);
    Q_INVOKABLE QObject* GetForm(qlonglong Index);
    Q_INVOKABLE qlonglong GetFormIndex(const QString& Name);
    Q_INVOKABLE QString GetPicturePath(const QString& Map);
    Q_INVOKABLE QString GetPicturePath(const QString& Map, QString& Url);
    // Raises the failure of loadAddins() in the add-in that called it.
    Q_INVOKABLE void LoadAddins();
    // Rebuilds the menu "Add-Ins" from the settings, releasing the add-ins loaded; the window's
    // own way in, which shows the failure.
    platform::Result<void> loadAddins();

    // A click on item `index` of the menu "Add-Ins": 0 opens the manager, others load or
    // unload their add-in.
    void mnu_addin_Click(int index);

    // Appends a map path or URL to the play list, as the open-map window's "add to auto host"
    // does, and refreshes the file list.
    void addToPlayList(const std::string& map);

    // Commands of the window's buttons and menus.
    void cmdadd_Click();
    void cmdaddall_Click();
    void Command6_Click();
    void mnu_addmap_Click();
    // While a map the menu added is copied into the map folder.
    bool addingMap() const { return addRun_.busy(); }
    // True when the list was written (or the user chose not to save in the question).
    bool mnu_savelist_Click();
    bool mnu_SaveAs_Click();
    void mnu_clearlist_Click();
    void mnu_replacestring_Click();
    void mnu_SearchMap_Click();
    void mnu_MixMaps_Click();
    void mnu_changeKVversion_Click();
    void Check1_Click();
    void ChGameTimer_Click();

    // Controls, by their names.
    QMenuBar* menuBar;
    QListWidget* lstmaps;
    QListWidget* filemaps;
    QLineEdit* txtfolder;
    QPushButton *Command1, *cmdadd, *cmdaddall, *Command6, *cmdremove, *cmdremoveall, *cmdup,
        *cmddown, *Command7;
    QLabel *lbllistmaps, *lblfilemaps, *lblpath, *lblinserts, *imgpreview;
    QCheckBox* chrandom;
    QLineEdit *TxtTimeMin, *TxtTimeSec, *txtmin, *txtsec, *txtrename;
    QRadioButton* Options[3];
    QPushButton *Command2, *Command3, *Command4, *Command5;
    QCheckBox *ChGameTimer, *Check1;
    QFrame* Picture5;
    QLabel* Label11;
    QLabel* lblgame;
    QTimer* TmrInsert;
    QTimer* TmrPump;
    QAction* mnu_changeKVversion;
    QMenu* mnu_addins;
    std::vector<QAction*> mnu_addin;  // item 0 is the manager

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildAddinMenu();
    // Empties every add-in slot; the objects go once no add-in code runs any more.
    void releaseAddins();
    void Form_Load();
    void wire();
    // Shows the model: rows, selection and current row of the play list, and the count.
    void showList();
    void showSelection();
    void imgpreview_Click();
    void showEngine();
    void fillFileList();
    void appendToList(const std::vector<std::string>& texts);
    void pullEngineControls();
    void pullSelection();
    bool saveTo(const std::string& file);
    platform::Prompts& prompts();
    void message(const std::string& text);

    bool getRandom() const { return c_.state.Random; }
    void setRandom(bool v) { c_.state.Random = v; }
    QString getRename() const { return QString::fromStdString(c_.state.Rename); }
    void setRename(const QString& v) { c_.state.Rename = v.toStdString(); }
    qlonglong getNextMap() const { return c_.state.NextMap; }
    void setNextMap(qlonglong v) { c_.state.NextMap = v; }
    qlonglong getErrors() const { return c_.state.Errors; }
    void setErrors(qlonglong v) { c_.state.Errors = v; }
    qlonglong getKvVersion() const { return c_.state.KvVersion; }
    void setKvVersion(qlonglong v) { c_.state.KvVersion = v; }
    qlonglong getMemoryAdress() const { return c_.state.MemoryAdress; }
    void setMemoryAdress(qlonglong v) { c_.state.MemoryAdress = static_cast<uint32_t>(v); }
    qlonglong getGameTimer() const { return c_.state.GameTimer; }
    void setGameTimer(qlonglong v) { c_.state.GameTimer = static_cast<uint32_t>(v); }
    qlonglong getGameEndAddr() const { return c_.state.GameEndAddr; }
    void setGameEndAddr(qlonglong v) { c_.state.GameEndAddr = static_cast<uint32_t>(v); }
    bool getPState() const { return c_.state.PState; }
    void setPState(bool v) { c_.state.PState = v; }
    qlonglong getLTime() const { return c_.state.LTime; }
    void setLTime(qlonglong v) { c_.state.LTime = v; }
    bool getEdited() const { return c_.state.Edited; }
    void setEdited(bool v) { c_.state.Edited = v; }
    QString getOpenFileName() const { return QString::fromStdString(c_.state.OpenFileName); }
    void setOpenFileName(const QString& v) { c_.state.OpenFileName = v.toStdString(); }

    AutoHostContext& c_;
    hosting::PlayList list_;
    std::unique_ptr<hosting::AutoHostEngine> engine_;
    // The map the engine is fetching: it comes on the event loop, and goes with the window.
    std::unique_ptr<platform::DownloadJob> hostFetch_;
    // The current entry's preview picture, and its fetch when it is linked to a web address.
    MapPictureFetch previewFetch_;
    std::string previewFile_;
    bool syncing_ = false;
    int shownCurrent_ = -1;  // the play list's current entry as the list box shows it
    std::vector<QPointer<QObject>> Addins;  // slot i is Addins[i - 1]
    bool addinsDimensioned_ = false;
    int addinsGeneration_ = 0;
    std::string searchText_;
    size_t searchPos_ = 0;
    // Last: what works on files ends before the rest goes. The engine's put-in, and the map
    // the menu adds.
    RoadRunner insertRun_, addRun_;
};

}  // namespace questral
