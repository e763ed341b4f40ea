/*
 * Builds and runs the launcher's main window: a fixed-size form laid out in twips, a menu built
 * from MainMenuTable, and command handlers bound by name. The folder, its map rows and the
 * selection live in logic_; fillLists copies its rows into both the icon list and the plain
 * FileMaps list, so one index means the same map in each. Long file work goes through walk, which
 * disables the put-in and copy commands and shows a busy text until the work ends. The
 * constructor's order matters: buildMenus moves every control built before it down by the menu's
 * height, and bindMenus fills the handlers that the menu actions look up through runMenu.
 */
#include "FrmMain.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "questral/core/FileNames.h"
#include "questral/core/MapCommands.h"
#include "questral/core/MenuTable.h"
#include "questral/core/Texts.h"
#include "questral/exchange/SiteChecks.h"
#include "questral/style/ModStyle.h"
#include "questral/ui/McImageList.h"
#include "questral/ui/McListBox.h"
#include "questral/ui/PictureBounds.h"
#include "questral/ui/QuickLink.h"
#include "questral/windows/FormLayout.h"
#include "questral/windows/GameStartView.h"
#include "questral/windows/PutInDialogs.h"

namespace questral {

namespace {

// The icon theme's picture for files of an extension; null when the theme has none.
QImage ThemeIcon(const std::string& extension, QSize size) {
    // The type is matched by extension alone on a made-up file name, so no file is read; the
    // type's own icon name is tried first and its generic icon as the fallback.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(QString::fromStdString("x." + extension),
                                                           QMimeDatabase::MatchExtension);
    const QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    // A null image here tells GetIcon to use the drawn archive instead.
    return icon.isNull() ? QImage() : icon.pixmap(size).toImage();
}

// No icon theme: a drawn archive, a box with a zipper.
QImage DrawnArchiveIcon(QSize size) {
    // Only the width is used, so the picture is laid out as a square; at 32 the box starts at x 4
    // and is 24 pixels wide and 32 high.
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const int w = size.width();
    p.setPen(QColor(90, 80, 40));
    p.setBrush(QColor(230, 200, 90));
    p.drawRect(w / 8, 0, w * 3 / 4 - 1, w - 1);
    p.setPen(QColor(60, 60, 60));
    // Zipper teeth as short strokes on every other row of the top half, then a 4-pixel-wide pull
    // below the middle, 8 high at size 32.
    for (int y = 1; y < w / 2; y += 2) p.drawLine(w / 2 - 1, y, w / 2 + (y % 4 ? 1 : -1), y);
    p.fillRect(w / 2 - 2, w / 2, 4, w / 4, QColor(60, 60, 60));
    return img;
}

// A notice that wraps at its spaces and, where one word (a folder's name, a path with no space)
// is wider than a line, within that word: all of its text shows in the width it is given, at
// the height it asks for.
class NoticeLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Reporting height-for-width lets the scroll area and showNoGameNotice ask how tall the text
    // is at a given width.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layOut(width, nullptr); }
    // At least four average characters wide, so even the narrowest hint comes with a real height
    // for its text.
    QSize minimumSizeHint() const override {
        const int least = fontMetrics().averageCharWidth() * 4;
        return {least, heightForWidth(least)};
    }
    // Keeps the current width and asks only for the height the text needs at that width.
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }

protected:
    // QLabel's own painting is bypassed: the text is drawn by the same layout that measured it, so
    // the lines drawn match the height reported.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        layOut(width(), &painter);
    }

private:
    // The text's height in `width`, drawn with `painter` when given.
    int layOut(int width, QPainter* painter) const {
        // The wrap mode breaks at spaces first and inside a word only when that word can't fit on
        // a line, which lets a long path show whole.
        QTextLayout layout(text(), font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        qreal y = 0;
        layout.beginLayout();
        // Lines are stacked from the top, each as wide as the label; y ends as the total height,
        // rounded up so the last line is never cut.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        if (painter) {
            // The text is drawn in the palette's foreground colour, so colours a style sets on the
            // label still apply.
            painter->setPen(palette().color(foregroundRole()));
            layout.draw(painter, QPointF());
        }
        return static_cast<int>(std::ceil(y));
    }
};

}  // namespace

// Flag 1 asks for a 16-pixel icon, any other value for 32; when the theme has none, the drawn
// archive is returned at that size.
QImage GetIcon(const std::string& extension, int flags) {
    const QSize size = flags == 1 ? QSize(16, 16) : QSize(32, 32);
    const QImage themed = ThemeIcon(extension, size);
    return themed.isNull() ? DrawnArchiveIcon(size) : themed;
}

// The logic, the launcher and the preview fetcher are built from the context before the body runs;
// the four calls in the body then depend on one another's order.
FrmMain::FrmMain(PutInContext& context, WindowRegistry& windows, bool safeMode, QWidget* parent)
    : QWidget(parent),
      context_(context),
      windows_(windows),
      logic_(context, safeMode),
      launch_{context.services},
      previewFetch_(context.services) {
    setObjectName("frmain");
    setWindowTitle("Kolvane");
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    buildControls();
    buildMenus();
    bindMenus();
    Form_Load();
}

void FrmMain::buildControls() {
    // 8475 by 7710 twips at 15 twips per pixel gives 565 by 514 pixels; buildMenus later adds the
    // menu bar's height.
    setFixedSize(8475 / 15, 7710 / 15);
    Label1 = named(new QLabel("FOLDER:", this), "Label1");
    Label1->setGeometry(twips(120, 150, 900, 285));
    Text1 = named(new QLineEdit(this), "Text1", "Type the path name where your maps are stored.");
    Text1->setGeometry(twips(1000, 120, 6300, 315));
    Command1 = named(new QPushButton("...", this), "Command1", "Browse");
    Command1->setGeometry(twips(7400, 105, 900, 345));

    Frame3 = named(new QGroupBox("Maps in folder:", this), "Frame3");
    Frame3->setGeometry(twips(120, 600, 3375, 5880));
    // The map icon goes into the image list first; Form_Load appends the drawn zip after it.
    ImageList = named(new ui::McImageList(this), "ImageList");
    ImageList->AddNewImage(MapIconImage());
    ListBox = named(new ui::McListBox(this), "ListBox",
                    "Select a map and click 'put map in qarn' to play the map");
    ListBox->setGeometry(twips(240, 960, 3135, 5295));
    ListBox->setShowIcon(true);
    ListBox->setStrechIcon(true);
    ListBox->setBackColor(ui::systemColor(ui::kColorWindow));  // the desktop's list colours
    ListBox->setForeColor(ui::systemColor(ui::kColorWindowText));
    // FileMaps lies exactly over ListBox and is hidden except in safe mode; both get the same
    // rows, which the ListBox click handler relies on when it copies its index into FileMaps.
    FileMaps = named(new QListWidget(this), "FileMaps", "All the maps in the selected folder.");
    FileMaps->setGeometry(twips(240, 960, 3135, 5295));
    FileMaps->hide();

    Frame2 = named(new QGroupBox("Preview:", this), "Frame2");
    Frame2->setGeometry(twips(3600, 600, 2535, 2775));
    ImgPreview = named(new QLabel(this), "ImgPreview", "Click to load a screen shot");
    ImgPreview->setGeometry(twips(3720, 960, 2295, 2295));
    ImgPreview->setScaledContents(true);
    ImgPreview->setCursor(Qt::PointingHandCursor);

    Frame1 = named(new QGroupBox("Map options", this), "Frame1");
    Frame1->setGeometry(twips(3600, 3480, 4755, 1800));
    opcapflag = named(new QRadioButton("Capture the flag     (Desert prison)", this), "opcapflag",
                      "selec this if you want to play capture the flag");
    opcapflag->setGeometry(twips(3720, 3780, 4500, 300));
    opcapflag->setChecked(true);
    opdeath = named(new QRadioButton("Deathmatch     (Death Valley)", this), "opdeath",
                    "Select this if you want to play deathmatch (D08M04.BMS).");
    opdeath->setGeometry(twips(3720, 4140, 4500, 300));
    oprename =
        named(new QRadioButton("Rename:", this), "oprename",
              "Select this if you want  to rename the map to another name (normaly not necessary)");
    oprename->setGeometry(twips(3720, 4560, 1300, 300));
    txtoutput = named(new QLineEdit(this), "txtoutput");
    txtoutput->setGeometry(twips(5040, 4530, 3150, 345));

    struct Button {
        QPushButton** field;
        const char* name;
        const char* caption;
        const char* tip;
    } buttons[] = {
        {&Command2, "Command2", "Put &map in QARN", "Put the selected map in QARN."},
        {&Command7, "Command7", "I'm already &playing",
         "Click this button when you are playing KV and wants to put new map."},
        {&Command3, "Command3", "&Launch QARN", "Play QARN"},
        {&Command4, "Command4", "Launch &Editor", "Open the editor and create your own maps"},
        {&Command5, "Command5", "&Options", "Options dialog"},
        {&Command6, "Command6", "&Refresh list", "Refresh the map list."},
        {&Command8, "Command8", "&Auto Messenger",
         "This program sends messages & commands (netdelay, etc) to your server."},
    };
    // Buttons fill two columns, at 3600 and 6000 twips, one row every 420 twips from 5400:
    // Command2 beside Command7, Command3 beside Command4, Command5 beside Command6, and Command8
    // alone on the fourth row at 6660.
    int row = 0;
    for (const auto& b : buttons) {
        *b.field = named(new QPushButton(b.caption, this), b.name, b.tip);
        (*b.field)->setGeometry(twips(row % 2 ? 6000 : 3600, 5400 + 420 * (row / 2), 2355, 375));
        ++row;
    }

    Picture2 = named(new QWidget(this), "Picture2");
    txtstatusbar = named(new QLineEdit(Picture2), "txtstatusbar");
    txtstatusbar->setReadOnly(true);
    txtstatusbar->setFrame(false);
    // gameStart_ is given the Launch button and the status line; Command3_Click asks it whether a
    // start is under way and hands it each launch to follow.
    gameStart_ = new GameStartView(Command3, txtstatusbar, context_.services.prompts, this);

    PctNoGame = named(new QFrame(this), "PctNoGame");
    static_cast<QFrame*>(PctNoGame)->setFrameShape(QFrame::StyledPanel);
    PctNoGame->setAutoFillBackground(true);
    // The panel covers the lower part of the map list; showNoGameNotice may grow it upward.
    PctNoGame->setGeometry(twips(240, 4635, 3135, 1620));
    // Its text says what is missing when the window finds the game folder missing; a text
    // taller than the panel can grow scrolls, so the whole of it can be read.
    auto* noGameText = named(new QScrollArea(PctNoGame), "scrNoGame");
    noGameText->setFrameShape(QFrame::NoFrame);
    noGameText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    noGameText->setGeometry(twips(90, 60, 2955, 900));
    // The label has no parent until setWidget, which makes the scroll area its owner.
    auto* noGame = named(new NoticeLabel(), "lblNoGame");
    noGame->setWordWrap(true);
    noGameText->setWidget(noGame);
    cmdGameFolder = named(new QPushButton("Choose &game folder...", PctNoGame), "cmdGameFolder");
    cmdGameFolder->setGeometry(twips(90, 1080, 2955, 420));
    connect(cmdGameFolder, &QPushButton::clicked, this, [this] { cmdGameFolder_Click(); });
    PctNoGame->hide();

    buildBanner();
    buildQuickLinks();

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(500);
    // Single-shot at 500 ms: each edit of the folder text restarts it in Text1_Change, so the list
    // box repaints only once typing pauses.
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { ListBox->Refresh(); });

    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // A click in the icon list copies its index into FileMaps, so every selection goes through
    // FileMaps_Click and logic_.select.
    connect(ListBox, &ui::McListBox::MouseClick, this, [this] {
        FileMaps->setCurrentRow(ListBox->ListIndex());
        FileMaps_Click();
    });
    connect(ListBox, &ui::McListBox::DbClick, this, [this] { Command2_Click(); });
    connect(FileMaps, &QListWidget::itemClicked, this, [this] { FileMaps_Click(); });
    connect(FileMaps, &QListWidget::itemDoubleClicked, this, [this] { Command2_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this,
            [this] { windows_.show("frmoptions", context_.services.prompts); });
    connect(Command8, &QPushButton::clicked, this,
            [this] { windows_.show("frmchat", context_.services.prompts); });

    // Mouse tracking delivers MouseMove without a button held, so eventFilter can put each
    // control's hint in the status line as the pointer passes over it.
    for (QWidget* w : std::initializer_list<QWidget*>{
             Command1, Command2, Command3, Command4, Command5, Command6, Command7, Command8,
             ListBox, FileMaps, Text1, ImgPreview, opcapflag, opdeath, oprename}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

// True only when the window and its Tools, Options route can be used: the window is visible,
// enabled and mostly opaque, at least half of it lies on the available screen in each direction
// with its top not above it, the menu bar is inside it, unmasked and not covered by a sibling
// above it, and mnu_tools is in the bar with mnu_options visible and enabled.
bool FrmMain::usable() const {
    if (!isVisible() || !isEnabled() || windowOpacity() < 0.5) return false;
    const QScreen* screen = this->screen();
    const QRect area = screen ? screen->availableVirtualGeometry() : QRect();
    const QRect frame = frameGeometry(), seen = area.intersected(frame);
    // For a frame 565 pixels wide, 282 or fewer visible columns fail the test; with no screen the
    // area is empty and this test is skipped.
    if (!area.isEmpty() && (seen.width() * 2 < frame.width() ||
                            seen.height() * 2 < frame.height() || frame.top() < area.top()))
        return false;
    const QRect bar = menuBar->geometry();
    if (!menuBar->isVisible() || !menuBar->isEnabled() || bar.isEmpty() || !rect().contains(bar) ||
        (!mask().isEmpty() && mask().intersected(bar) != QRegion(bar)))
        return false;
    // Nothing of its own lies over the menu bar.
    const auto siblings = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Direct children come in stacking order, so walking back from the last one to the menu bar
    // visits only the widgets stacked above it.
    for (auto it = siblings.rbegin(); it != siblings.rend() && *it != menuBar; ++it)
        if ((*it)->isVisible() && !(*it)->isWindow() && (*it)->geometry().intersects(bar))
            return false;
    const QMenu* tools = menu("mnu_tools");
    const QAction* options = menuAction("mnu_options");
    return tools && options && menuBar->actions().contains(tools->menuAction()) &&
           tools->menuAction()->isVisible() && tools->menuAction()->isEnabled() &&
           options->isVisible() && options->isEnabled();
}

// Menus are built in table order, so a parent entry must come before its children; otherwise
// menus_.at throws.
void FrmMain::buildMenus() {
    menuBar = named(new QMenuBar(this), "menuBar");
    const auto table = MainMenuTable();
    // An entry that any other entry names as its parent becomes a submenu; the table is scanned
    // once per entry.
    auto isParent = [&](std::string_view name) {
        for (const auto& e : table)
            if (e.parent == name) return true;
        return false;
    };
    for (const auto& e : table) {
        const QString caption = QString::fromUtf8(e.caption.data(), int(e.caption.size()));
        const std::string name(e.name);
        if (e.parent.empty()) {
            auto* m = named(new QMenu(caption, this), name.c_str());
            menus_[name] = m;
            // A top-level menu not marked for the bar is still built and kept in menus_, so it can
            // serve as a pop-up.
            if (e.inMenuBar) menuBar->addMenu(m);
            continue;
        }
        QMenu* parent = menus_.at(std::string(e.parent));
        if (name == "-") {
            parent->addSeparator();
        } else if (isParent(e.name)) {
            QMenu* sub = named(parent->addMenu(caption), name.c_str());
            menus_[name] = sub;
        } else {
            QAction* a = parent->addAction(caption);
            a->setObjectName(QString::fromStdString(name));
            // The action looks its handler up by name when triggered, so a handler bound later by
            // bindMenus, or no handler at all, both work.
            connect(a, &QAction::triggered, this, [this, name] { runMenu(name); });
        }
    }
    // The controls keep their places below the menu bar.
    menuHeight_ = menuBar->sizeHint().height();
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != menuBar && !qobject_cast<QMenu*>(w)) w->move(w->x(), w->y() + menuHeight_);
    setFixedSize(width(), height() + menuHeight_);
    menuBar->setGeometry(0, 0, width(), menuHeight_);

    ListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    FileMaps->setContextMenuPolicy(Qt::CustomContextMenu);
    ImgPreview->setContextMenuPolicy(Qt::CustomContextMenu);
    // The two map lists pop up the File menu at the click point; the picture pops up its own menu.
    for (QWidget* w : {static_cast<QWidget*>(ListBox), static_cast<QWidget*>(FileMaps)})
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& at) { menus_.at("mnu_file")->popup(w->mapToGlobal(at)); });
    connect(ImgPreview, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        menus_.at("mnu_rightclick")->popup(ImgPreview->mapToGlobal(at));
    });
}

void FrmMain::bindMenus() {
    Services& s = context_.services;
    // show makes a handler that opens a window with no argument; withSelected opens one with the
    // selected map's path, only after mapSelected passes, and mapSelected reports a failure
    // itself.
    auto show = [this](const char* window) {
        return [this, window] { windows_.show(window, context_.services.prompts); };
    };
    auto withSelected = [this, &s](const char* window) {
        return [this, &s, window] {
            if (mapSelected()) windows_.show(window, s.prompts, logic_.selectedPath());
        };
    };
    const std::pair<const char*, std::function<void()>> bindings[] = {
        {"mnu_changefolder", [this] { Command1_Click(); }},
        {"mnu_deletemap",
         [this, &s] { mapCommand(DeleteMap(s, logic_.folder(), selectedName())); }},
        {"mnu_renamemap",
         [this, &s] {
             const std::string name = selectedName();
             if (!mapSelected()) return;
             // A cancelled prompt returns nothing and nothing is renamed.
             const auto typed = s.prompts.input(kRenameMapPrompt, kAppTitle, name);
             if (typed) mapCommand(RenameMap(s, logic_.folder(), name, *typed));
         }},
        {"mnu_copymapto",
         [this, &s] {
             const std::string name = selectedName();
             // Nothing starts while fileWork_ is busy; mapSelected is given this command's own
             // message text.
             if (fileWork_.busy() || !mapSelected("Select a map")) return;
             const auto target = s.prompts.saveFile(
                 kCopyMapToPrompt, (std::filesystem::path(logic_.folder()) / name).string(),
                 ParseFilter(kCopyMapToFilter));
             if (!target) return;
             // The result is shared between the walk and its end callback, which reads
             // copy->changed once the walk finishes and refreshes the list if the folder changed.
             auto copy = std::make_shared<MapCopyTo>();
             walk(CopyMapTo(s, logic_.folder(), name, *target, copy), "Copying the map...",
                  [this, copy] { mapCommand(copy->changed); });
         }},
        {"mnu_mapname",
         [this] {
             // The clipboard writer is passed in, so CopyMapName decides whether to copy and
             // present reports any failure.
             present(CopyMapName(selectedName(), [](const std::string& name) {
                 QGuiApplication::clipboard()->setText(QString::fromStdString(name));
             }));
         }},
        {"mnu_OpenFolder", [this, &s] { present(OpenMapFolder(s, logic_.folder())); }},
        {"mnu_exit", [this] { close(); }},
        {"mnu_refresh", [this] { Command6_Click(); }},
        {"mnu_refreshbanner", [this] { withSite(&FrmMain::mnu_refreshbanner_Click); }},
        {"mnu_checkforupdate", [this] { mnu_checkforupdate_Click(); }},
        {"mnu_checkformaps", [this] { withSite(&FrmMain::mnu_checkformaps_Click); }},
        {"qarndemolobby", [this] { withSite(&FrmMain::qarndemolobby_Click); }},
        {"qarnfullversionlobby", [this] { withSite(&FrmMain::qarnfullversionlobby_Click); }},
        {"mnu_status", [this] { mnu_status_Click(); }},
        {"mnu_largepreview",
         [this, &s] {
             if (!mapSelected()) return;
             // The picture the preview shows; one still on its way is not there yet.
             if (!previewFetch_.busy()) windows_.show("frmLargeprev", s.prompts, previewFile_);
         }},
        {"mnu_mapPreview", withSelected("frmpicture")},
        {"mnu_searchpreview1", withSelected("frmpicturesearch")},
        {"mnu_showmapinfo", withSelected("frmmapinfo")},
        {"mnu_putmapin", [this] { Command2_Click(); }},
        {"mnu_imalreadyplaying", [this] { Command7_Click(); }},
        {"mnu_refreshmaplist", [this] { Command6_Click(); }},
        {"mnu_launchQARN", [this] { Command3_Click(); }},
        {"mnu_launcheditor", [this] { Command4_Click(); }},
        {"mnu_launchchat", show("frmchat")},
        {"mnu_bmstomis", [this] { present(LaunchConvertor(launch_)); }},
        {"mnu_tintora", [this] { present(LaunchColourPicker(launch_)); }},
        {"mnu_nameeditor", show("frmname")},
        {"mnu_launchprogram", show("frmaddprogram")},
        {"mnu_makemaplist", show("frmputlist")},
        {"mnu_loadfromURL", show("frmopenmap")},
        {"mnu_loadmapfromhd", show("frmopenmap")},
        {"mnu_upload", show("frmcenter")},
        {"mnu_options", show("frmoptions")},
        {"mnu_mapupdater", show("frmmapupd")},
        {"mnu_Editor", show("frmedit")},
        {"mnu_helpindex", [this] { present(OpenHelpIndex(launch_)); }},
        {"mnu_helpdoc", show("frmdwnlhelp")},
        {"mnu_helpabout", show("frmhelp")},
        {"mnu_showtips", [this] { mnu_showtips_Click(); }},
    };
    // Handlers are keyed by object name; a menu item not bound here makes runMenu say it is not
    // part of this version yet.
    for (const auto& [name, handler] : bindings) setMenuHandler(name, handler);
    // The picture's pop-up menu runs the same commands as the View menu.
    setMenuHandler("mnu_largepreview2", [this] { runMenu("mnu_largepreview"); });
    setMenuHandler("mnu_loadpreview", [this] { runMenu("mnu_mapPreview"); });
    setMenuHandler("mnu_searchpreview", [this] { runMenu("mnu_searchpreview1"); });
}

// Site commands run only while site_ is set; otherwise they do nothing and say nothing.
void FrmMain::withSite(void (FrmMain::*command)()) {
    // Safe mode loads nothing of the site.
    if (site_) (this->*command)();
}

void FrmMain::setMenuHandler(const std::string& name, std::function<void()> handler) {
    handlers_[name] = std::move(handler);
}

// Every menu item, pop-up and bound command goes through here; an exception a handler throws is
// caught and shown rather than escaping into Qt's event loop.
void FrmMain::runMenu(const std::string& name) {
    try {
        auto it = handlers_.find(name);
        if (it != handlers_.end()) {
            it->second();
            return;
        }
        QAction* a = menuAction(name);
        // The message uses the item's caption with its '&' accelerators removed, or the bare name
        // when no action has that name.
        const std::string caption = a ? a->text().remove('&').trimmed().toStdString() : name;
        context_.services.prompts.message(
            "\"" + caption + "\" is not part of this version of Kolvane yet.",
            platform::Buttons::Ok, platform::Icon::Information, kAppTitle);
    } catch (const std::exception& e) {
        ShowError(context_.services.prompts, "", e);
    }
}

QAction* FrmMain::menuAction(const std::string& name) const {
    return findChild<QAction*>(QString::fromStdString(name));
}

QMenu* FrmMain::menu(const std::string& name) const {
    auto it = menus_.find(name);
    return it == menus_.end() ? nullptr : it->second;
}

// Rebuilds the user's program entries: the old ones are deleted first so repeated calls don't pile
// up, then each saved program is inserted before the item that follows kUserProgramsAfter.
void FrmMain::Load_Programs() {
    for (QAction* a : programActions_) delete a;
    programActions_.clear();
    QMenu* actions = menus_.at("mnu_actions");
    const auto items = actions->actions();
    QAction* before = nullptr;  // the separator after "Add your program"
    // If no item has that name, or it is the last one, before stays null and insertAction appends
    // at the end.
    for (int i = 0; i + 1 < items.size(); ++i)
        if (items[i]->objectName() == kUserProgramsAfter.data()) before = items[i + 1];
    int index = 1;
    for (const auto& p : LoadUserPrograms(context_.services.settings)) {
        auto* a = new QAction(QString::fromStdString(p.name), actions);
        // Actions are named mnu_launchprogram(1), (2) and so on in load order; the path is copied
        // into the handler so it outlives the loaded list.
        a->setObjectName(QString("mnu_launchprogram(%1)").arg(index++));
        const std::string path = p.path;
        connect(a, &QAction::triggered, this,
                [this, path] { present(StartUserProgram(launch_, path)); });
        actions->insertAction(before, a);
        programActions_.push_back(a);
    }
}

// Empty when nothing is selected or the index lies outside the rows.
std::string FrmMain::selectedName() const {
    const int i = logic_.selected();
    return i >= 0 && i < static_cast<int>(logic_.rows().size()) ? logic_.rows()[i].name
                                                                : std::string();
}

void FrmMain::Form_Load() {
    Settings& settings = context_.services.settings;
    // Safe mode shows the plain list in place of the icon list, 6 pixels taller (100 twips / 15 in
    // integers), and loads no banner, settings, programs, icons, style or quick links.
    if (logic_.safeMode()) {
        // Nothing is read or written: the plain file list shows the current folder.
        FileMaps->setGeometry(ListBox->geometry().adjusted(0, 0, 0, 100 / 15));
        FileMaps->show();
        ListBox->hide();
        std::error_code ec;
        logic_.listFolder(std::filesystem::current_path(ec).string());
        // The status strip sits at the window's foot, 18 pixels high.
        Picture2->setGeometry(0, height() - 18, width(), 18);
        txtstatusbar->setGeometry(0, 0, width(), 18);
        fillLists();
        return;
    }
    setWindowHeight(7350);
    loadBanner();
    settings.setApp("questral");
    Load_Programs();
    LoadMenuIcons();
    std::string slotText;
    // loadFolder also hands back the saved slot name through slotText; setting Text1 fires
    // textChanged when the text differs, and Text1_Change then fills the lists.
    const std::string folder = logic_.loadFolder(slotText);
    txtoutput->setText(QString::fromStdString(slotText));
    Text1->setText(QString::fromStdString(folder));
    const bool status = settings.getShowStatusBar();
    txtstatusbar->setVisible(status);
    Picture2->setVisible(status);
    if (QAction* item = menuAction("mnu_status")) {
        item->setCheckable(true);
        item->setChecked(status);
    }
    // Searching the icon theme takes long where no theme has a zip picture (every folder of
    // every theme is tried); the list starts with the drawn one and takes the theme's once the
    // window is up, unless a style has put its own in that place by then.
    const QImage drawnZip = DrawnArchiveIcon(QSize(32, 32));
    ImageList->AddNewImage(drawnZip);
    // The index and the drawn image's cache key are captured, and the deferred swap replaces the
    // slot only while it still holds that exact image.
    const int zipIndex = ImageList->ImageCount() - 1;
    // A zero-delay single shot runs once control returns to the event loop, after the constructor
    // has finished.
    QTimer::singleShot(0, this, [this, zipIndex, drawn = drawnZip.cacheKey()] {
        if (zipIndex >= ImageList->ImageCount() ||
            ImageList->ListImages(zipIndex).cacheKey() != drawn)
            return;
        const QImage themed = ThemeIcon("zip", QSize(32, 32));
        if (themed.isNull()) return;
        ImageList->setListImages(zipIndex, themed);
        ListBox->update();
    });
    ListBox->setImageList(ImageList);
    // The style is applied after the image list is attached, so it sees the drawn zip already in
    // place.
    style::ApplyStyle(context_.services.style, this, 100);
    if (settings.getHideQuickLinks() != 1) showQuickLinks();
    if (logic_.gameFolderMissing()) showNoGameNotice();
}

void FrmMain::showNoGameNotice() {
    auto* said = PctNoGame->findChild<QLabel*>("lblNoGame");
    // Returns early when no label named lblNoGame is found in the panel.
    if (!said) return;
    auto* area = PctNoGame->findChild<QScrollArea*>("scrNoGame");
    said->setText(QString::fromStdString(logic_.noGameFolderText()));
    // The panel grows upward over the map list as far as the text needs, the button below it;
    // its foot stays on the list's. Beyond the list's height the text scrolls.
    const int top = area->y(), gap = cmdGameFolder->y() - area->geometry().bottom() - 1,
              foot = PctNoGame->height() - cmdGameFolder->geometry().bottom() - 1;
    const int textHeight = said->heightForWidth(area->width());
    const QRect list = ListBox->geometry();
    // Height is the text plus that spacing, never less than the panel's own height nor more than
    // the list's; std::max keeps the upper bound at least the lower, which std::clamp requires.
    // Example: panel 108, list 353, and 200 of text with top 4, gap 8, button 28 and foot 4 give
    // 244.
    const int height =
        std::clamp(top + textHeight + gap + cmdGameFolder->height() + foot, PctNoGame->height(),
                   std::max(list.height(), PctNoGame->height()));
    // The bottom edge stays put; only the top moves up.
    PctNoGame->setGeometry(PctNoGame->x(), PctNoGame->geometry().bottom() + 1 - height,
                           PctNoGame->width(), height);
    cmdGameFolder->move(cmdGameFolder->x(), height - foot - cmdGameFolder->height());
    area->resize(area->width(), cmdGameFolder->y() - gap - top);
    // The scrollbar appears only when the text is taller than the area, and the label then narrows
    // by the bar's width and is measured again, since narrower text may need more lines.
    const bool scrolls = textHeight > area->height();
    area->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int width = area->width() - (scrolls ? area->verticalScrollBar()->sizeHint().width() : 0);
    // Without scrolling the label is at least as tall as the area.
    said->resize(width, std::max(said->heightForWidth(width), scrolls ? 0 : area->height()));
    PctNoGame->show();
    PctNoGame->raise();
}

void FrmMain::cmdGameFolder_Click() {
    const std::string folder = logic_.chooseGameFolder();
    // An empty result leaves the notice in place; the chosen folder becomes the map folder only
    // when none has been typed yet.
    if (folder.empty()) return;
    PctNoGame->hide();
    if (Text1->text().isEmpty()) Text1->setText(QString::fromStdString(folder));
}

void FrmMain::closeEvent(QCloseEvent* event) {
    // Whether the status bar is shown is saved on close, read with isHidden, which holds even when
    // the window is not on screen.
    context_.services.settings.setShowStatusBar(!txtstatusbar->isHidden());
    event->accept();
}

void FrmMain::Text1_Change() {
    logic_.folderTextChanged(Text1->text().toStdString());
    fillLists();
    Timer1->start();
}

void FrmMain::fillLists() {
    ListBox->Clear();
    FileMaps->clear();
    for (const auto& row : logic_.rows()) {
        const QString name = QString::fromStdString(row.name);
        ListBox->AddItem(name, -1, row.icon);
        FileMaps->addItem(name);
    }
    previewFetch_.Cancel();
    previewFile_.clear();
    ImgPreview->clear();
}

void FrmMain::Command6_Click() {
    logic_.refresh();
    fillLists();
    ListBox->Refresh();
}

void FrmMain::Command1_Click() {
    const std::string f = BrowseForFolder(context_.services.questions,
                                          "Select the folder where you want to load maps from.",
                                          ShellFolder::Computer, "");
    if (f.empty()) return;
    // The chosen path loses its last character unless it is a single character; setting the text
    // then runs Text1_Change.
    Text1->setText(QString::fromStdString(f.size() > 1 ? f.substr(0, f.size() - 1) : f));
}

// The selection goes to logic_ first, and the old picture and its path are cleared before any
// lookup, so a previous map's preview never shows for the new one; with no selection any pending
// fetch is cancelled.
void FrmMain::FileMaps_Click() {
    logic_.select(FileMaps->currentRow());
    previewFile_.clear();
    ImgPreview->clear();
    if (logic_.selected() < 0) return previewFetch_.Cancel();
    // The picture is looked up by the map's file name alone.
    previewFetch_.GetMapPath(
        selectedName(), [this](const std::string& picture, const std::string&) {
            // The path is kept for the large preview, and the picture is read bounded in size;
            // when no picture is found the preview is cleared.
            previewFile_ = picture;
            if (picture.empty()) return ImgPreview->clear();
            ImgPreview->setPixmap(
                QPixmap::fromImage(ui::ReadBoundedPictureFile(QString::fromStdString(picture))));
        });
}

MainWindowLogic::SlotOption FrmMain::slotOption() const {
    if (opcapflag->isChecked()) return MainWindowLogic::SlotOption::CaptureTheFlag;
    if (opdeath->isChecked()) return MainWindowLogic::SlotOption::Deathmatch;
    return MainWindowLogic::SlotOption::Rename;
}

void FrmMain::putIn(int mode) {
    // Only one put-in runs at a time; the turn is shared with the end callback, which reads what
    // logic_.putIn wrote into it.
    if (fileWork_.busy()) return;
    auto turn = std::make_shared<MainWindowLogic::PutInTurn>();
    turn->option = slotOption();
    turn->mode = mode;
    turn->txtoutput = txtoutput->text().toStdString();
    const std::string typed = turn->txtoutput;
    walk(logic_.putIn(turn), "Putting the map in...", [this, turn, typed] {
        // The put-in may change the output name; the field is updated only when it differs from
        // what was typed.
        if (turn->txtoutput != typed) txtoutput->setText(QString::fromStdString(turn->txtoutput));
        const auto said = MainWindowLogic::putInSaid(*turn);
        // An error is shown as an error, a non-empty text as a message, and an empty text shows
        // nothing.
        if (!said)
            platform::show(context_.services.prompts, said.error());
        else if (!said->empty())
            platform::show(context_.services.prompts, Message(*said));
    });
}

// The busy text is captured so the end clears only that text from the status line and leaves any
// newer hint in place.
void FrmMain::walk(Road road, const QString& busyText, std::function<void()> end) {
    showBusy(busyText, true);
    fileWork_.walk(std::move(road), [this, busyText, end = std::move(end)] {
        showBusy(busyText, false);
        end();
    });
}

void FrmMain::showBusy(const QString& busyText, bool on) {
    // Only the put-in and copy commands are disabled during a walk; everything else stays usable.
    Command2->setEnabled(!on);
    Command7->setEnabled(!on);
    for (const char* name : {"mnu_putmapin", "mnu_imalreadyplaying", "mnu_copymapto"})
        if (QAction* item = menuAction(name)) item->setEnabled(!on);
    if (on) {
        setCursor(Qt::BusyCursor);
        txtstatusbar->setText(busyText);
    } else {
        unsetCursor();
        if (txtstatusbar->text() == busyText) txtstatusbar->clear();
    }
}

void FrmMain::present(const platform::Result<void>& done) {
    // A successful result shows nothing.
    if (done) return;
    platform::show(context_.services.prompts, done.error());
    // A program that is not where the settings say is set right there.
    if (done.error().code == kProgramMissing)
        windows_.show("frmoptions", context_.services.prompts);
}

// Returns whether a map is selected; a failure is reported through present with the given message.
bool FrmMain::mapSelected(const char* message) {
    const auto selected = MapSelected(selectedName(), message);
    present(selected);
    return selected.ok();
}

void FrmMain::mapCommand(const platform::Result<bool>& changed) {
    if (!changed) return platform::show(context_.services.prompts, changed.error());
    // A change refreshes the folder and both lists through Command6_Click; no change does nothing.
    if (*changed) Command6_Click();
}

// Command2 and Command7 share putIn and differ only in mode.
void FrmMain::Command2_Click() { putIn(kPutIntoArchive); }

void FrmMain::Command7_Click() { putIn(kPutLooseOnly); }

void FrmMain::Command3_Click() {
    // A launch that fails is presented; one that starts is handed to gameStart_ to follow.
    if (gameStart_->starting()) return;  // the menu item, while the button waits
    auto watch = launchQARN(launch_);
    if (!watch) return present(watch.error());
    gameStart_->follow(std::move(*watch));
}

void FrmMain::Command4_Click() { present(LaunchEditor(launch_)); }

void FrmMain::mnu_status_Click() {
    // Hidden, not "not visible": a window not yet on screen shows nothing at all.
    const bool show = txtstatusbar->isHidden();
    txtstatusbar->setVisible(show);
    Picture2->setVisible(show);
    if (QAction* item = menuAction("mnu_status")) item->setChecked(show);
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
    // When the quick links resize, show or hide, the lists are refitted around them.
    if (watched == QuickLinks && (event->type() == QEvent::Resize ||
                                  event->type() == QEvent::Show || event->type() == QEvent::Hide))
        fitListsToQuickLinks();
    // A button puts its tooltip in the status line; any other control puts the hint
    // MainWindowLogic has for its name, and the line is left alone when there is none.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (qobject_cast<QPushButton*>(w)) {
            txtstatusbar->setText(w->toolTip());
        } else if (w) {
            const std::string hint = MainWindowLogic::hintFor(w->objectName().toStdString());
            if (!hint.empty()) txtstatusbar->setText(QString::fromStdString(hint));
        }
    }
    if (watched == lblupdate && event->type() == QEvent::MouseButtonRelease)
        mnu_checkforupdate_Click();
    if (watched == lblCloseUpdate && event->type() == QEvent::MouseButtonRelease) PctUpdate->hide();
    // A click on the preview opens the picture window for the selected path; the event is passed
    // on either way.
    if (watched == ImgPreview && event->type() == QEvent::MouseButtonRelease)
        windows_.show("frmpicture", context_.services.prompts, logic_.selectedPath());
    return QWidget::eventFilter(watched, event);
}

}  // namespace questral
