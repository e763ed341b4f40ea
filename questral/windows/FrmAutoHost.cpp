/*
 * Runs the auto-host window. The chosen folder's .bms files are listed beside a play list held in
 * list_, and an AutoHostEngine inserts those maps into the game. The constructor gives the engine
 * its ports: copying a map in through PutMapIn on insertRun_, downloading through the network
 * service, messages, logging, and a changed callback that calls showEngine. Controls push their
 * values into engine_->controls() through pullEngineControls before engine calls. The engine's
 * reports come back through showEngine, which sets button states, labels and the two timers.
 * showList redraws lstmaps from list_, pullSelection copies the user's selection back, and
 * syncing_ keeps the two from feeding each other. c_.state.Edited marks unsaved list changes that
 * closeEvent asks about before it writes the window's settings.
 */
#include "FrmAutoHost.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "questral/core/Failures.h"
#include "questral/core/FileNames.h"
#include "questral/core/Files.h"
#include "questral/core/OpenMap.h"
#include "questral/hosting/MapListFile.h"
#include "questral/style/ModStyle.h"
#include "questral/ui/PictureBounds.h"
#include "questral/ui/StandardIcon.h"
#include "questral/windows/ClickFilter.h"
#include "questral/windows/Named.h"

namespace questral {

namespace fs = std::filesystem;
using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

// File-type choices offered by the load, save and save-as map-list dialogs.
const std::vector<platform::FileFilter> kListFilters = {{"List files", "*.lst"},
                                                        {"All files", "*"}};

// The engine reports many times a second while it waits; a box the user may be typing in is
// set only when its text differs, so the cursor stays where it is.
void setIfChanged(QLineEdit* box, const QString& text) {
    if (box->text() != text) box->setText(text);
}

void setIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

}  // namespace

FrmAutoHost::FrmAutoHost(AutoHostContext& context, QWidget* parent)
    : QWidget(parent), c_(context), previewFetch_(context.putIn.services) {
    setObjectName("frmputlist");
    setWindowTitle("Kolvane - Auto Host");
    // The ports are filled before the engine is built, because they are moved into it below.
    hosting::AutoHostPorts ports;
    // The copy of a big map runs away from the window's thread; the engine waits for its end.
    ports.putIn = [this](const std::string& file, const std::string& slot,
                         hosting::AutoHostPorts::Done done) {
        // The way is shared so that the completion lambda can read way->end after PutMapIn
        // finishes. showMessages is off, so the result reaches the engine through done rather than
        // a popup.
        auto way = std::make_shared<PutInWay>();
        way->mapFile = file;
        way->slot = slot;
        way->mode = kPutLooseOnly;
        way->showMessages = false;
        insertRun_.walk(PutMapIn(c_.putIn, way), [way, done = std::move(done)] {
            // Three outcomes: an error goes to done as is, Done gives an empty result, and any
            // other end becomes a Message with its PutInEndText.
            if (!way->end) return done(way->end.error());
            if (*way->end == PutInEnd::Done) return done({});
            done(Message(PutInEndText(*way->end)));
        });
    };
    ports.download = [this](const std::string& url, const std::string& file,
                            hosting::AutoHostPorts::Done done) {
        platform::DownloadHandlers handlers;
        // The engine looks at the outcome on its next beat; the job is done with by then.
        handlers.finished = [done = std::move(done)](const platform::DownloadEnd& end) {
            // A successful download reports an empty result; a failure is wrapped by
            // downloadFailure with its text.
            if (end.ok) return done({});
            done(platform::downloadFailure(platform::failureText(end)));
        };
        // The download handle is kept in hostFetch_, and each new download overwrites it.
        hostFetch_ = c_.putIn.services.net.startDownload(url, file, std::move(handlers));
    };
    ports.message = [this](const std::string& text) { message(text); };
    ports.changed = [this] { showEngine(); };
    ports.log = [](const std::string& text) {
        qWarning().noquote() << "Auto host:" << QString::fromStdString(text);
    };
    engine_ = std::make_unique<hosting::AutoHostEngine>(
        c_.state, list_, c_.game, c_.input, c_.random, c_.clock, std::move(ports),
        c_.putIn.services.paths.tempFolder.string());
    // Order matters: menus need menuBar from buildControls, wire connects controls that must
    // exist, Form_Load uses both the controls and engine_, and styling comes last so it reaches
    // every widget.
    buildControls();
    buildMenus();
    wire();
    Form_Load();
    style::ApplyStyle(c_.putIn.services.style, this, 100);
}

FrmAutoHost::~FrmAutoHost() {
    // The add-in objects are freed through data() when the window is destroyed.
    for (auto& a : Addins) delete a.data();
}

platform::Prompts& FrmAutoHost::prompts() { return c_.putIn.services.prompts; }

void FrmAutoHost::message(const std::string& text) {
    prompts().message(text, Buttons::Ok, Icon::None, kAppTitle);
}

void FrmAutoHost::buildControls() {
    auto* root = new QVBoxLayout(this);
    // Set as the layout's menu bar, so it sits above every group.
    menuBar = named(new QMenuBar(this), "menuBar");
    root->setMenuBar(menuBar);

    auto* folderBox = new QGroupBox("Folder options:", this);
    auto* folderRow = new QHBoxLayout(folderBox);
    folderRow->addWidget(named(new QLabel("Folder:", this), "Label1"));
    txtfolder = named(new QLineEdit(this), "txtfolder");
    folderRow->addWidget(txtfolder, 1);
    Command1 = named(new QPushButton("...", this), "Command1");
    Command1->setToolTip("browse for folder");
    folderRow->addWidget(Command1);
    root->addWidget(folderBox);

    auto* maps = new QGroupBox("Maps:", this);
    auto* grid = new QGridLayout(maps);
    grid->addWidget(named(new QLabel("File list", this), "Label2"), 0, 0);
    grid->addWidget(named(new QLabel("Play list", this), "Label3"), 0, 2);
    filemaps = named(new QListWidget(this), "filemaps");
    // Extended selection lets the user pick several files with Shift or Ctrl, which cmdadd_Click
    // relies on.
    filemaps->setSelectionMode(QAbstractItemView::ExtendedSelection);
    filemaps->setToolTip("This is the file list select the maps you want to play and click '>'");
    lstmaps = named(new QListWidget(this), "lstmaps");
    lstmaps->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstmaps->setToolTip("This is the play list all the maps in this list will be played.");
    grid->addWidget(filemaps, 1, 0);
    grid->addWidget(lstmaps, 1, 2);
    auto* middle = new QVBoxLayout;
    auto button = [&](QPushButton*& b, const char* name, const char* text, const char* tip) {
        b = named(new QPushButton(text, this), name);
        b->setToolTip(tip);
        middle->addWidget(b);
    };
    button(cmdadd, "cmdadd", ">", "add selected file(s)");
    button(cmdaddall, "cmdaddall", ">>", "add all files in this folder");
    button(Command6, "Command6", "url", "Add a URL (http://example.com/maps/qarnmap.bms).");
    button(cmdremove, "cmdremove", "<", "Remove selected map(s) from list.");
    button(cmdremoveall, "cmdremoveall", "<<", "Remove all maps in list");
    button(cmdup, "cmdup", "", "Move this map 1 level up.");
    button(cmddown, "cmddown", "", "Move this map 1 level down.");
    // The up and down buttons have no text and show the style's arrow icons instead.
    cmdup->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    cmddown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    middle->addStretch();
    grid->addLayout(middle, 1, 1);
    lblfilemaps = named(new QLabel("0", this), "lblfilemaps");
    lblfilemaps->setToolTip("Number of files in this list");
    lbllistmaps = named(new QLabel("0", this), "lbllistmaps");
    lbllistmaps->setToolTip("Number of maps in this list");
    grid->addWidget(lblfilemaps, 2, 0);
    grid->addWidget(lbllistmaps, 2, 2);
    chrandom = named(new QCheckBox("Random insert maps from map list", this), "chrandom");
    grid->addWidget(chrandom, 3, 2);
    root->addWidget(maps, 1);

    auto* info = new QGroupBox("Map info:", this);
    auto* infoGrid = new QGridLayout(info);
    infoGrid->addWidget(named(new QLabel("Selected map:", this), "Label8"), 0, 0);
    lblpath = named(new QLabel("None!", this), "lblpath");
    infoGrid->addWidget(lblpath, 0, 1, 1, 3);
    infoGrid->addWidget(named(new QLabel("# inserts:", this), "Label7"), 1, 0);
    lblinserts = named(new QLabel(this), "lblinserts");
    lblinserts->setToolTip("Number of inserts ");
    infoGrid->addWidget(lblinserts, 1, 1);
    infoGrid->addWidget(named(new QLabel("preview:", this), "Label9"), 2, 0);
    imgpreview = named(new QLabel(this), "imgpreview");
    imgpreview->setToolTip("Preview of the map (only for maps that have preview in Kolvane).");
    // The fixed size with scaled contents stretches any preview picture to 160 by 120.
    imgpreview->setFixedSize(160, 120);
    imgpreview->setScaledContents(true);
    infoGrid->addWidget(imgpreview, 2, 1);
    // A QLabel has no click signal, so ClickFilter supplies one.
    OnClick(imgpreview, [this] { imgpreview_Click(); });
    Command7 = named(new QPushButton("Info", this), "Command7");
    Command7->setToolTip("Show map info.");
    infoGrid->addWidget(Command7, 2, 2);
    root->addWidget(info);

    auto* time = new QGroupBox("Time options:", this);
    auto* timeGrid = new QGridLayout(time);
    timeGrid->addWidget(new QLabel("Automatically insert map after :", this), 0, 0);
    TxtTimeMin = named(new QLineEdit(this), "TxtTimeMin");
    TxtTimeMin->setToolTip("Max time between 2 maps");
    TxtTimeSec = named(new QLineEdit(this), "TxtTimeSec");
    TxtTimeSec->setToolTip("Max time sec ");
    txtmin = named(new QLineEdit(this), "txtmin");
    txtsec = named(new QLineEdit(this), "txtsec");
    timeGrid->addWidget(TxtTimeMin, 0, 1);
    timeGrid->addWidget(new QLabel(":", this), 0, 2);
    timeGrid->addWidget(TxtTimeSec, 0, 3);
    timeGrid->addWidget(txtmin, 1, 1);
    timeGrid->addWidget(new QLabel("min.", this), 1, 2);
    timeGrid->addWidget(txtsec, 1, 3);
    timeGrid->addWidget(new QLabel("Sec.", this), 1, 4);
    const char* slotCaptions[3] = {"Deathmatch (Death Valley)", "Capture the flag (Desert Prison)",
                                   "Rename:"};
    for (int i = 0; i < 3; ++i) {
        // All three options share the name "Options" and differ only in their Index property.
        Options[i] = named(new QRadioButton(slotCaptions[i], this), "Options");
        Options[i]->setProperty("Index", i);
        timeGrid->addWidget(Options[i], 2 + i, 0);
    }
    Options[2]->setToolTip("Rename the map to");
    // The second option is on at start; Form_Load then passes this choice to the engine.
    Options[1]->setChecked(true);
    txtrename = named(new QLineEdit(this), "txtrename");
    timeGrid->addWidget(txtrename, 4, 1, 1, 3);
    ChGameTimer = named(new QCheckBox("Use game timer.", this), "ChGameTimer");
    Check1 = named(new QCheckBox("Send \"resetgames\" command", this), "Check1");
    Check1->setToolTip(
        "When chcked it sends a resetgames command to host when new map is inserted!");
    timeGrid->addWidget(ChGameTimer, 5, 0);
    timeGrid->addWidget(Check1, 5, 1, 1, 3);
    root->addWidget(time);

    auto* run = new QHBoxLayout;
    Command2 = named(new QPushButton("Start", this), "Command2");
    Command3 = named(new QPushButton("Insert now", this), "Command3");
    Command4 = named(new QPushButton("Pause", this), "Command4");
    Command5 = named(new QPushButton("continue", this), "Command5");
    for (auto* b : {Command2, Command3, Command4, Command5}) run->addWidget(b);
    // These three stay off until showEngine enables them for a running or paused engine.
    Command3->setEnabled(false);
    Command4->setEnabled(false);
    Command5->setEnabled(false);
    root->addLayout(run);
    lblgame = named(new QLabel(this), "lblgame");
    lblgame->setWordWrap(true);  // a reason may be longer than the window is wide
    root->addWidget(lblgame);
    Picture5 = named(new QFrame(this), "Picture5");
    auto* warn = new QHBoxLayout(Picture5);
    Label11 = named(new QLabel("WARNING ERROR:", Picture5), "Label11");
    Label11->setWordWrap(true);
    Label11->setStyleSheet("color: #ff0000");
    warn->addWidget(Label11);
    // The warning frame stays hidden until the engine reports a warning.
    Picture5->hide();
    root->addWidget(Picture5);

    TmrInsert = named(new QTimer(this), "TmrInsert");
    // The timers are only created here; showEngine starts and stops them. TmrInsert calls
    // engine_->tick() while a run is active, and TmrPump calls pump() while the engine is busy.
    TmrInsert->setInterval(999);
    TmrPump = new QTimer(this);
    TmrPump->setInterval(10);
}

void FrmAutoHost::buildMenus() {
    // Every action gets an object name, which LoadMenuIcons and the findChild lookup in
    // mnu_addmap_Click rely on.
    auto item = [this](QMenu* m, const char* name, const char* text, auto slot) {
        QAction* a = m->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = named(menuBar->addMenu("&File"), "mnu_file");
    item(file, "mnu_loadlist", "&Load Map List", [this] { mnu_loadlist_Click(); });
    item(file, "mnu_savelist", "&Save Map List", [this] { mnu_savelist_Click(); });
    item(file, "mnu_SaveAs", "Save Map List &As", [this] { mnu_SaveAs_Click(); });
    file->addSeparator();
    item(file, "mnu_addmap", "&Add map", [this] { mnu_addmap_Click(); });
    file->addSeparator();
    item(file, "mnu_close", "&Close", [this] { close(); });
    item(file, "mnu_back", "&Load Kolvane", [this] { mnu_back_Click(); });
    QMenu* view = named(menuBar->addMenu("&View"), "mnu_view");
    item(view, "mnu_refreshlist", "&Refresh list", [this] { mnu_refreshlist_Click(); });
    item(view, "mnu_clearlist", "&Clear list", [this] { mnu_clearlist_Click(); });
    QMenu* actions = named(menuBar->addMenu("&Actions"), "mnu_actions");
    item(actions, "mnu_MixMaps", "&Mix maps", [this] { mnu_MixMaps_Click(); });
    actions->addSeparator();
    item(actions, "mnu_SearchMap", "&Search map", [this] { mnu_SearchMap_Click(); });
    actions->addSeparator();
    item(actions, "mnu_replacestring", "&Replace string", [this] { mnu_replacestring_Click(); });
    item(actions, "mnu_addgametype", "Add new gametype", [this] {
        // The game-type tool is optional and opens only when the context provides it.
        if (c_.showGameTypes) c_.showGameTypes(this);
    });
    actions->addSeparator();
    item(actions, "mnu_selectallmaps", "S&elect all maps", [this] { lstmaps->selectAll(); });
    item(actions, "mnu_selectallfiles", "Se&lect all files", [this] { filemaps->selectAll(); });
    actions->addSeparator();
    item(actions, "mnu_deselectmaps", "&Deselect all maps", [this] { lstmaps->clearSelection(); });
    item(actions, "mnu_deselectfiles", "D&eselect all files",
         [this] { filemaps->clearSelection(); });
    actions->addSeparator();
    // Kept so that showEngine can disable version changes while a run is active.
    mnu_changeKVversion = item(actions, "mnu_changeKVversion", "&Change KV version",
                               [this] { mnu_changeKVversion_Click(); });
    // Built between Actions and Help, so the add-in menu appears in that place on the bar.
    buildAddinMenu();
    QMenu* help = named(menuBar->addMenu("&Help"), "mnu_help");
    item(help, "mnu_helpAbout", "&About", [this] { c_.windows.show("frmhelp", prompts()); });
}

void FrmAutoHost::wire() {
    connect(Command1, &QPushButton::clicked, this, [this] {
        const std::string f = BrowseForFolder(c_.putIn.services.questions, "Select folder",
                                              ShellFolder::Computer, {});
        // A trailing slash is dropped unless the path is just "/": "/home/maps/" becomes
        // "/home/maps", while "/" stays "/".
        if (!f.empty())
            txtfolder->setText(
                qstr(f.size() > 1 && f.back() == '/' ? f.substr(0, f.size() - 1) : f));
    });
    // Any change to the folder text, whether typed, browsed or loaded from settings, rescans the
    // file list.
    connect(txtfolder, &QLineEdit::textChanged, this, [this] { fillFileList(); });
    connect(cmdadd, &QPushButton::clicked, this, [this] { cmdadd_Click(); });
    connect(cmdaddall, &QPushButton::clicked, this, [this] { cmdaddall_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(cmdremove, &QPushButton::clicked, this, [this] { Cmdremove_Click(); });
    connect(cmdremoveall, &QPushButton::clicked, this, [this] { Cmdremoveall_Click(); });
    connect(cmdup, &QPushButton::clicked, this, [this] { cmdup_Click(); });
    connect(cmddown, &QPushButton::clicked, this, [this] { Cmddown_Click(); });
    connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    // The random choice goes straight into the shared state rather than through
    // pullEngineControls.
    connect(chrandom, &QCheckBox::toggled, this, [this](bool on) { c_.state.Random = on; });
    connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
    connect(ChGameTimer, &QCheckBox::clicked, this, [this] { ChGameTimer_Click(); });
    // toggled fires for the button turning off as well as the one turning on, so one change can
    // call SlotChoice twice.
    for (auto* o : Options)
        connect(o, &QRadioButton::toggled, this, [this] {
            pullEngineControls();
            engine_->SlotChoice();
        });
    connect(txtrename, &QLineEdit::textChanged, this, [this] {
        pullEngineControls();
        // The rename text matters to the engine only while the third option is chosen.
        if (Options[2]->isChecked()) engine_->SlotChoice();
    });
    // The countdown boxes take what the user types, brought into range; other text stays.
    connect(txtmin, &QLineEdit::textEdited, this, [this](const QString& t) {
        bool ok = false;
        const long long v = t.toLongLong(&ok);
        if (ok) engine_->setMinutesLeft(v);
        if (ok && v != engine_->minutesLeft())
            txtmin->setText(QString::number(engine_->minutesLeft()));
    });
    connect(txtsec, &QLineEdit::textEdited, this, [this](const QString& t) {
        bool ok = false;
        const long long v = t.toLongLong(&ok);
        if (ok) engine_->setSecondsLeft(v);
        if (ok && v != engine_->secondsLeft())
            txtsec->setText(QString::number(engine_->secondsLeft()));
    });
    // What the user types in the interval boxes is what the engine reloads from.
    for (QLineEdit* box : {TxtTimeMin, TxtTimeSec})
        connect(box, &QLineEdit::textEdited, this, [this] { pullEngineControls(); });
    // Both signals are needed: clicking can change the current row without changing the selection,
    // and the reverse.
    connect(lstmaps, &QListWidget::itemSelectionChanged, this, [this] { pullSelection(); });
    connect(lstmaps, &QListWidget::currentRowChanged, this, [this] { pullSelection(); });
    connect(TmrInsert, &QTimer::timeout, this, [this] { engine_->tick(); });
    connect(TmrPump, &QTimer::timeout, this, [this] { engine_->pump(); });
}

void FrmAutoHost::Form_Load() {
    Settings& s = c_.putIn.services.settings;
    // Setting the folder text fires textChanged, which fills the file list.
    txtfolder->setText(qstr(s.getPathList()));
    c_.state.KvVersion = s.getKvVersion();
    txtrename->setText(qstr(s.getRenameA()));
    TxtTimeSec->setText(QString::number(s.getTimeSec()));
    TxtTimeMin->setText(QString::number(s.getTimeMin()));
    // The engine's stored interval is taken from the settings as text, alongside the two boxes.
    engine_->controls().storedMin = std::to_string(s.getTimeMin());
    engine_->controls().storedSec = std::to_string(s.getTimeSec());
    // Setting the boxes runs their clicks, as a click by the user does.
    if (s.getResetGames() == 1) {
        Check1->setChecked(true);
        Check1_Click();
    }
    if (s.getGameTimer() == 1) {
        ChGameTimer->setChecked(true);
        ChGameTimer_Click();
    }
    // Pushed once every box holds its loaded value, so the engine's slot choice sees the final
    // settings.
    pullEngineControls();
    engine_->SlotChoice();
    LoadMenuIcons();
    // A failed add-in load is reported, but the window still finishes loading.
    if (const auto loaded = loadAddins(); !loaded) ShowError(prompts(), "", loaded.error());
    // Cleared after all loading, so the window opens with no unsaved changes recorded.
    c_.state.Edited = false;
    showList();
    showEngine();
}

void FrmAutoHost::closeEvent(QCloseEvent* event) {
    if (c_.state.Edited) {
        const Answer a = prompts().message("Do you want to save the changes to the map list?",
                                           Buttons::YesNoCancel, Icon::None, kAppTitle);
        // Closing goes on only once the list is safe: saved, or let go on purpose.
        if (a == Answer::Cancel || (a == Answer::Yes && !mnu_savelist_Click())) {
            event->ignore();
            return;
        }
    }
    Settings& s = c_.putIn.services.settings;
    // Settings are written only once the close is going ahead.
    s.setGameTimer(ChGameTimer->isChecked() ? 1 : 0);
    s.setPathList(txtfolder->text().toStdString());
    s.setKvVersion(c_.state.KvVersion);
    s.setResetGames(Check1->isChecked() ? 1 : 0);
    s.setRenameA(txtrename->text().toStdString());
    bool ok = false;
    // toLongLong resets ok on each call. A box that holds no number leaves its stored value
    // unchanged.
    if (const long long v = TxtTimeSec->text().toLongLong(&ok); ok) s.setTimeSec(v);
    if (const long long v = TxtTimeMin->text().toLongLong(&ok); ok) s.setTimeMin(v);
    // The timers stop so that the engine receives no tick or pump after the window closes.
    TmrInsert->stop();
    TmrPump->stop();
    releaseAddins();
    event->accept();
}

// ----- showing the model -----

void FrmAutoHost::showList() {
    // While syncing_ is set, pullSelection ignores the signals that clear, addItem and setSelected
    // emit. Otherwise it would copy a half-built selection back into list_.
    syncing_ = true;
    lstmaps->clear();
    for (const auto& e : list_.entries()) lstmaps->addItem(qstr(e.text));
    for (size_t i = 0; i < list_.size(); ++i)
        lstmaps->item(int(i))->setSelected(list_.at(i).selected);
    // NoUpdate moves the current row without touching the selection that was just set.
    lstmaps->setCurrentRow(list_.current(), QItemSelectionModel::NoUpdate);
    syncing_ = false;
    // Records which row is shown as current, for showEngine's two-row update.
    shownCurrent_ = list_.current();
    lbllistmaps->setText(QString::number(list_.size()));
    showSelection();
}

void FrmAutoHost::pullSelection() {
    if (syncing_) return;
    // Bounded by both counts, so rows and entries are matched only where both exist.
    for (int i = 0; i < lstmaps->count() && size_t(i) < list_.size(); ++i)
        list_.select(size_t(i), lstmaps->item(i)->isSelected());
    // A row of -1 means there is no current entry.
    list_.setCurrent(lstmaps->currentRow());
    shownCurrent_ = list_.current();
    showSelection();
}

void FrmAutoHost::showSelection() {
    const int cur = list_.current();
    imgpreview->clear();
    previewFile_.clear();
    // With no current map, any pending preview fetch is dropped and the insert count cleared.
    // lblpath keeps its last text.
    if (cur < 0) {
        previewFetch_.Cancel();
        lblinserts->clear();
        return;
    }
    const auto& e = list_.at(size_t(cur));
    lblinserts->setText(QString::number(e.inserts));
    lblpath->setText(qstr(e.text));
    lstmaps->setToolTip(qstr(e.text));
    // The callback records the picture path. An empty path means the map has no preview, so a
    // click opens the preview manager instead.
    previewFetch_.GetMapPath(e.text, [this](const std::string& picture, const std::string&) {
        previewFile_ = picture;
        if (!picture.empty())
            imgpreview->setPixmap(QPixmap::fromImage(ui::ReadBoundedPictureFile(qstr(picture))));
    });
}

void FrmAutoHost::imgpreview_Click() {
    const int cur = list_.current();
    // A picture still on its way is not clicked yet.
    if (cur < 0 || list_.at(size_t(cur)).text.empty() || previewFetch_.busy()) return;
    // A map without a picture goes to the preview manager; a picture is shown large.
    const std::string map = list_.at(size_t(cur)).text;
    if (previewFile_.empty())
        c_.windows.show("frmpicture", prompts(), map);
    else
        c_.windows.show("frmLargeprev", prompts(), previewFile_);
}

void FrmAutoHost::showEngine() {
    using Run = hosting::AutoHostEngine::Run;
    const Run run = engine_->run();
    const bool active = run == Run::Running || run == Run::Paused;
    // Command2_Click chooses start or stop from this text. "Start" is shown before the first run,
    // "Reset" while running or paused, and "START!" after a stop.
    Command2->setText(run == Run::NeverStarted ? "Start" : active ? "Reset" : "START!");
    Command3->setEnabled(active);
    Command4->setEnabled(run == Run::Running);
    Command5->setEnabled(run == Run::Paused);
    // These options cannot change while a run is active.
    Check1->setEnabled(!active);
    ChGameTimer->setEnabled(!active);
    mnu_changeKVversion->setEnabled(!active);
    setIfChanged(TxtTimeMin, qstr(engine_->controls().timeMin));
    setIfChanged(TxtTimeSec, qstr(engine_->controls().timeSec));
    setIfChanged(txtmin, QString::number(engine_->minutesLeft()));
    setIfChanged(txtsec, QString::number(engine_->secondsLeft()));
    // Started once: starting again would put the next tick off by another interval.
    if (active != TmrInsert->isActive()) active ? TmrInsert->start() : TmrInsert->stop();
    // The pump timer follows the engine's busy state and is switched only when the two differ.
    if (engine_->busy() != TmrPump->isActive())
        engine_->busy() ? TmrPump->start() : TmrPump->stop();
    Picture5->setVisible(engine_->warningShown());
    setIfChanged(Label11, qstr(engine_->warning()));
    // The engine's map name replaces lblpath only when it has one, so the selected map stays shown
    // otherwise.
    if (!engine_->shownMap().empty()) setIfChanged(lblpath, qstr(engine_->shownMap()));
    using Game = hosting::AutoHostEngine::Game;
    switch (engine_->game()) {
        case Game::NotAsked:
            lblgame->clear();
            break;
        case Game::Attached:
            lblgame->setText("Game found (process " + QString::number(c_.game->pid()) + ").");
            break;
        case Game::NotFound:
            lblgame->setText("The game is not running; looking for it every second.");
            break;
        case Game::Gone:
            lblgame->setText("The game has closed; looking for it every second.");
            break;
    }
    // The engine's problem and its last insert failure are each added on their own line under the
    // game status.
    for (const std::string* said : {&engine_->problem(), &engine_->insertFailure()})
        if (!said->empty())
            lblgame->setText(lblgame->text() + (lblgame->text().isEmpty() ? "" : "\n") +
                             qstr(*said));
    // The engine moves the selection only as it plays the list in order: the entry it leaves
    // and the one it takes. Only those two rows are shown anew, so a report costs the same
    // with 100,000 maps as with ten.
    const int cur = list_.current();
    // The two-row update is used only when lstmaps still has as many rows as list_ and the current
    // entry has moved. For example, moving from row 3 to row 4 redraws just rows 3 and 4.
    if (!syncing_ && lstmaps->count() == int(list_.size()) && cur != shownCurrent_) {
        syncing_ = true;
        for (int row : {shownCurrent_, cur})
            if (row >= 0 && row < lstmaps->count())
                lstmaps->item(row)->setSelected(list_.at(size_t(row)).selected);
        lstmaps->setCurrentRow(cur, QItemSelectionModel::NoUpdate);
        syncing_ = false;
        shownCurrent_ = cur;
    }
    // The insert count is refreshed only when the shown current row matches the model.
    if (cur >= 0 && cur == shownCurrent_)
        setIfChanged(lblinserts, QString::number(list_.at(size_t(cur)).inserts));
}

void FrmAutoHost::fillFileList() {
    const QDir dir(txtfolder->text());
    // An empty or missing folder leaves the previous file list as it was.
    if (txtfolder->text().isEmpty() || !dir.exists()) return;
    filemaps->clear();
    // Three spellings of the extension are matched, and the names are sorted ignoring case.
    for (const QString& f :
         dir.entryList({"*.bms", "*.BMS", "*.Bms"}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        filemaps->addItem(f);
    lblfilemaps->setText(QString::number(filemaps->count()));
}

void FrmAutoHost::pullEngineControls() {
    auto& k = engine_->controls();
    k.resetGames = Check1->isChecked();
    k.useGameTimer = ChGameTimer->isChecked();
    // -1 is passed on when no option is checked.
    k.slotOption = Options[0]->isChecked()   ? 0
                   : Options[1]->isChecked() ? 1
                   : Options[2]->isChecked() ? 2
                                             : -1;
    k.renameText = txtrename->text().toStdString();
    // The interval is passed as raw text; the engine judges it, and StartList reacts to BadMinutes
    // or BadSeconds.
    k.timeMin = TxtTimeMin->text().toStdString();
    k.timeSec = TxtTimeSec->text().toStdString();
}

void FrmAutoHost::appendToList(const std::vector<std::string>& texts) {
    list_.append(texts);
    // Every append marks the list as changed and redraws it.
    c_.state.Edited = true;
    showList();
}

// ----- the engine's buttons -----

void FrmAutoHost::StartList() {
    pullEngineControls();
    const auto r = engine_->StartList();
    // A rejected interval puts the cursor in the box at fault.
    if (r == hosting::AutoHostEngine::StartResult::BadMinutes) TxtTimeMin->setFocus();
    if (r == hosting::AutoHostEngine::StartResult::BadSeconds) TxtTimeSec->setFocus();
    showEngine();
}

void FrmAutoHost::StopList() {
    engine_->StopList();
    // The list is redrawn because stopping can change the selection and insert counts.
    showList();
    showEngine();
}

void FrmAutoHost::Command2_Click() {
    const QString t = Command2->text();
    // Both "Start" and "START!" start a run; "Reset" stops it.
    if (t == "Start" || t == "START!")
        StartList();
    else
        StopList();
}

void FrmAutoHost::Command3_Click() {
    pullEngineControls();
    engine_->insertNow();
}
void FrmAutoHost::Command4_Click() { engine_->pause(); }
void FrmAutoHost::Command5_Click() { engine_->resume(); }

void FrmAutoHost::Insert_Map_List(bool random) {
    pullEngineControls();
    engine_->Insert_Map_List(random);
}

void FrmAutoHost::Writemessage(const QString& text, qlonglong key, qlonglong address) {
    engine_->Writemessage(text.toStdString(), int(key), uint32_t(address));
    showEngine();
}

void FrmAutoHost::ResetTime() {
    pullEngineControls();
    engine_->ResetTime();
    showEngine();
}

void FrmAutoHost::Check1_Click() {
    // When the box is ticked with an unknown version, the chooser is offered first. Cancelling it
    // keeps the old value, which the next check then tests.
    if (Check1->isChecked() && !hosting::isKnownVersion(c_.state.KvVersion) && c_.chooseVersion)
        if (auto v = c_.chooseVersion(c_.state.KvVersion, nullptr)) c_.state.KvVersion = *v;
    // A version still unknown is reported and set to 0.
    if (!hosting::isKnownVersion(c_.state.KvVersion)) {
        message("Wrong KV version!");
        c_.state.KvVersion = 0;
    }
}

void FrmAutoHost::ChGameTimer_Click() {
    const bool on = ChGameTimer->isChecked();
    // With the game timer on, the interval boxes are disabled.
    TxtTimeMin->setEnabled(!on);
    TxtTimeSec->setEnabled(!on);
    if (on && !hosting::isKnownVersion(c_.state.KvVersion) && c_.chooseVersion)
        if (auto v = c_.chooseVersion(c_.state.KvVersion, nullptr)) c_.state.KvVersion = *v;
}

void FrmAutoHost::mnu_changeKVversion_Click() {
    if (!c_.chooseVersion) return;
    // Unlike the checkbox paths, this passes the window as the dialog's owner.
    if (auto v = c_.chooseVersion(c_.state.KvVersion, this)) c_.state.KvVersion = *v;
}

// ----- the play list -----

void FrmAutoHost::cmdadd_Click() {
    std::vector<std::string> add;
    const std::string folder = txtfolder->text().toStdString();
    for (int i = 0; i < filemaps->count(); ++i)
        if (filemaps->item(i)->isSelected())
            add.push_back((fs::path(folder) / filemaps->item(i)->text().toStdString()).string());
    appendToList(add);
}

void FrmAutoHost::addToPlayList(const std::string& map) {
    appendToList({map});
    // The file list is rescanned after the add, and the play list redrawn.
    mnu_refreshlist_Click();
}

void FrmAutoHost::cmdaddall_Click() {
    // Selects every file, then reuses the normal add.
    filemaps->selectAll();
    cmdadd_Click();
}

void FrmAutoHost::Command6_Click() {
    auto url = prompts().input("Please enter a URL. Use Ctrl + V to paste from clipboard.");
    if (url && IsURL(*url))
        appendToList({*url});
    else
        message("Cannot add! Is not a URL!");
    c_.state.Edited = true;
}

void FrmAutoHost::mnu_addmap_Click() {
    // Only one add runs at a time; another request is ignored until it ends.
    if (addRun_.busy()) return;
    auto chosen =
        prompts().openFile("Select a map.", {}, {{"Binary Missions and zip", "*.bms *.zip"}});
    if (!chosen) return;
    // A map out of a zip is taken out and copied into the map folder meanwhile.
    QAction* item = findChild<QAction*>("mnu_addmap");
    item->setEnabled(false);
    setCursor(Qt::BusyCursor);
    auto add = std::make_shared<MapFolderCopy>();
    // The callback re-enables the item and restores the cursor. It shows a failure, and adds the
    // map only when a target path came back.
    addRun_.walk(AutoHostMapFile(c_.putIn, *chosen, {}, add), [this, item, add] {
        item->setEnabled(true);
        unsetCursor();
        if (!add->target) return platform::show(prompts(), add->target.error());
        if (!add->target->empty()) appendToList({*add->target});
    });
}

void FrmAutoHost::Cmdremove_Click() {
    if (prompts().message("Are you sure you want to remove the selected map(s) from the list? "
                          "(not from your hard disk)",
                          Buttons::YesNo, Icon::Question, kAppTitle) == Answer::Yes) {
        list_.removeSelected();
        showList();
    }
    c_.state.Edited = true;
}

void FrmAutoHost::Cmdremoveall_Click() {
    if (prompts().message("Are you sure you want to remove all the maps from the list? (not "
                          "from HD)",
                          Buttons::YesNo, Icon::Question, kAppTitle) == Answer::Yes) {
        list_.clear();
        showList();
    }
    c_.state.Edited = true;
}

void FrmAutoHost::cmdup_Click() {
    const auto r = list_.moveUp();
    // With no current map the user is told to pick one. Only a real move marks the list as
    // changed, but the list is redrawn in every other case.
    if (r == hosting::PlayList::Move::NoCurrent) return message("Select map!");
    if (r == hosting::PlayList::Move::Moved) c_.state.Edited = true;
    showList();
}

void FrmAutoHost::Cmddown_Click() {
    const auto r = list_.moveDown();
    if (r == hosting::PlayList::Move::NoCurrent) return message("Select map!");
    if (r == hosting::PlayList::Move::Moved) c_.state.Edited = true;
    showList();
}

void FrmAutoHost::mnu_clearlist_Click() {
    if (!prompts().question("Are you sure you want to clear the map list?")) return;
    list_.clear();
    showList();
}

void FrmAutoHost::mnu_replacestring_Click() {
    auto what = prompts().input("Enter the text you want to replace in the selected map(s).");
    if (!what) return;
    auto with = prompts().input("Enter the new text");
    if (!with) return;
    list_.replaceInSelected(*what, *with);
    showList();
    message("Done.");
    c_.state.Edited = true;
}

void FrmAutoHost::mnu_SearchMap_Click() {
    // A nonzero searchPos_ means the last search found something. Answering no to "Search next?"
    // starts over with a new text.
    if (searchPos_ != 0 && !prompts().question("Search next?")) searchPos_ = 0;
    if (searchPos_ == 0) {
        auto text =
            prompts().input("Please enter a map name you want to search for.", {}, searchText_);
        if (!text) return;
        searchText_ = *text;
    }
    // The search starts at searchPos_. For example, a hit at entry 4 sets it to 5, so the next
    // search begins after that entry; a miss resets it to 0.
    const int found = list_.find(searchText_, searchPos_);
    if (found < 0) {
        searchPos_ = 0;
        return message("No maps found");
    }
    message("Found map.");
    searchPos_ = size_t(found) + 1;
    // Afterwards only the found entry is selected, and it becomes the current one.
    list_.selectAll(false);
    list_.select(size_t(found), true);
    list_.setCurrent(found);
    showList();
}

void FrmAutoHost::mnu_MixMaps_Click() {
    if (prompts().question("This will put all maps in random order do you want to continue?"))
        MixTheMaps();
}

void FrmAutoHost::MixTheMaps() {
    if (list_.empty()) return;
    // Shuffled with the context's random source, and the list is marked as changed.
    list_.shuffle(c_.random);
    c_.state.Edited = true;
    showList();
}

void FrmAutoHost::Command7_Click() {
    if (list_.current() < 0) return message("Please select a map!");
    // The map info window is given the current entry's text.
    c_.windows.show("frmmapinfo", prompts(), list_.at(size_t(list_.current())).text);
}

void FrmAutoHost::mnu_back_Click() { c_.windows.show("frmain", prompts()); }

void FrmAutoHost::mnu_refreshlist_Click() {
    fillFileList();
    showList();
}

void FrmAutoHost::LoadMenuIcons() {
    static const ui::MenuPicture icons[] = {
        {"mnu_loadlist", QStyle::SP_DialogOpenButton},
        {"mnu_savelist", QStyle::SP_DialogSaveButton},
        {"mnu_addmap", QStyle::SP_FileIcon},
        {"mnu_close", QStyle::SP_DialogCloseButton},
        {"mnu_refreshlist", QStyle::SP_BrowserReload},
        {"mnu_clearlist", QStyle::SP_TrashIcon},
        {"mnu_SearchMap", QStyle::SP_FileDialogContentsView},
        {"mnu_replacestring", QStyle::SP_FileDialogDetailedView},
    };
    // Gives the named menu actions standard style icons.
    ui::SetMenuPictures(*this, icons);
}

// ----- map-list files -----

void FrmAutoHost::LoadList(const QString& file) {
    // The current list is cleared only when the user agrees; otherwise the loaded maps are
    // appended.
    if (!list_.empty() && prompts().question("Do you want to clear the current map list?"))
        list_.clear();
    const auto loaded = hosting::loadMapList(file.toStdString());
    // On a load error the current list stays as it is.
    if (!loaded) return ShowError(prompts(), "", loaded.error());
    list_.append(loaded->entries);
    c_.state.OpenFileName = file.toStdString();
    showList();
    // Reports when the file was cut short, giving the number of maps actually loaded.
    if (loaded->limitCut)
        message("The map list holds more maps than a play list takes; its first " +
                std::to_string(loaded->entries.size()) + " maps were loaded.");
    else if (loaded->totalCut)
        message("The map list counts more maps than it holds; the " +
                std::to_string(loaded->entries.size()) + " maps it holds were loaded.");
}

void FrmAutoHost::mnu_loadlist_Click() {
    // If the user wants to save first and that save is cancelled or fails, the load is abandoned.
    if (c_.state.Edited && prompts().question("Save changed to this map list?") &&
        !mnu_savelist_Click())
        return;
    auto file = prompts().openFile("Load map list", {}, kListFilters);
    if (!file) return;
    LoadList(qstr(*file));
    c_.state.Edited = false;
}

bool FrmAutoHost::saveTo(const std::string& file) {
    const auto written = hosting::saveMapList(file, list_.texts());
    if (!written) {
        message("The map list was not saved: " + written.error().text);
        return false;
    }
    // Remembering the file lets a later Save write to it after only a yes-or-no question.
    c_.state.OpenFileName = file;
    c_.state.Edited = false;
    showList();
    return true;
}

bool FrmAutoHost::mnu_savelist_Click() {
    std::string file = c_.state.OpenFileName;
    // Without a known file, the user picks one and confirms any overwrite. With a known file,
    // saving over it must be confirmed.
    if (file.empty()) {
        auto chosen = prompts().saveFile("Save map list", {}, kListFilters);
        if (!chosen) return false;
        if (FileExists(*chosen) &&
            !prompts().question("This file already exists do you want to overwrite it?"))
            return false;
        file = *chosen;
    } else if (!prompts().question("Are you sure you want to save map list '" + file + "' ?")) {
        return false;
    }
    return saveTo(file);
}

bool FrmAutoHost::mnu_SaveAs_Click() {
    // Clearing the name forces the file dialog. A cancelled Save As leaves no name, so the next
    // Save asks again.
    c_.state.OpenFileName.clear();
    return mnu_savelist_Click();
}

}  // namespace questral
