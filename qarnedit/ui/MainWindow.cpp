/*
 * Builds the main window's menu bar, the two pop-up menus, the tool column and three sunken frames
 * holding the page and information windows, and sends menu-bar actions, forwarded pop-up entries
 * and tool clicks through command(), which runs the handler stored for that id in commands_. The
 * view's handlers change session_.view.state, then bring the check boxes, radio buttons and menu
 * checks into line and ask for a redraw. Placement comes from the Layout.h functions and is
 * applied again on every resize of the client widget. Missing models are read either all at once
 * or one file per event-loop turn, with an optional status window. setBusy blocks user input
 * across the application while a mission loads, and a timer writes backups of both pages.
 */
#include "qarnedit/ui/MainWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>

#include "platform/Cp1252.h"
#include "qarnedit/dialogs/StatusWindow.h"
#include "qarnedit/engine/TextTable.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/mission/Model.h"
#include "qarnedit/ui/EditorSession.h"
#include "qarnedit/ui/InfoWindows.h"
#include "qarnedit/ui/MenuTables.h"
#include "qarnedit/ui/PageWindow.h"
#include "qarnedit/ui/StripWindow.h"

namespace qarnedit {

namespace {

// Ten minutes in milliseconds, the period of writeBackups.
constexpr int kBackupIntervalMs = 600000;

QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }

// Wraps the widget made by `make` in a sunken panel with no margins and returns the frame, which
// is what layoutChildren places; the inner widget comes back through `child` so the caller can
// cast it to its real type.
QFrame* sunkenFrame(QWidget* parent, QWidget*& child,
                    const std::function<QWidget*(QWidget*)>& make) {
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setLineWidth(2);
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);  // the frame itself is the sunken edge
    child = make(frame);
    layout->addWidget(child);
    return frame;
}

void place(QWidget* w, const UiRect& r) { w->setGeometry(r.x, r.y, r.width, r.height); }

// Recurses into submenus; each leaf action carries its command as an int in its data, which
// ui_ActionCommand reads back. Only the menu bar passes `actions`, so menuAction finds menu-bar
// entries only, and a command listed twice keeps its last action.
void fillMenu(QMenu* menu, const std::vector<MenuEntry>& entries, EngineContext& engine,
              std::map<Command, QAction*>* actions) {
    for (const MenuEntry& e : entries) {
        if (e.separator()) {
            menu->addSeparator();
        } else if (!e.children.empty()) {
            fillMenu(menu->addMenu(qs(ui_MenuText(engine, e))), e.children, engine, actions);
        } else {
            QAction* a = menu->addAction(qs(ui_MenuText(engine, e)));
            a->setData(static_cast<int>(e.command));
            if (actions != nullptr) (*actions)[e.command] = a;
        }
    }
}

// Searches only the menu's own top level, not its submenus.
QAction* actionIn(QMenu* menu, Command command) {
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && ui_ActionCommand(a) == command) return a;
    return nullptr;
}

// fillMenu leaves actions uncheckable, so each is made checkable here before its state is set; a
// null action is ignored.
void setChecked(QAction* a, bool on) {
    if (a == nullptr) return;
    a->setCheckable(true);
    a->setChecked(on);
}

}  // namespace

// The line height includes the font's leading when that is positive, and both values are held at 1
// or more.
CharMetrics ui_FixedFontMetrics() {
    const QFontMetrics fm(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return {std::max(1, fm.averageCharWidth()),
            std::max(1, fm.height() + std::max(0, fm.leading()))};
}

MainWindow::MainWindow(EditorSession& session, platform::Random& random, CharMetrics metrics,
                       QWidget* parent)
    : QMainWindow(parent), session_(session), random_(random), metrics_(metrics) {
    setObjectName("MissEd");
    setWindowTitle("Mission Editor");
    setFocusPolicy(Qt::StrongFocus);  // the keys of the map go to the main window
    client_ = new QWidget(this);
    client_->setObjectName("MissEdClient");
    PanelColours(*client_);
    setCentralWidget(client_);
    // The filter catches the client widget's resize events so layoutChildren can follow the size.
    client_->installEventFilter(this);

    // Order matters: controls_ and the menu actions must exist before showGridSize,
    // updateMenuChecks and layoutChildren use them, and the three frames must exist before
    // layoutChildren places them.
    buildMenus();
    buildToolColumn();
    QWidget* child = nullptr;
    pageFrame_ = sunkenFrame(client_, child,
                             [&](QWidget* p) { return new PageWindow(*this, session_.view, p); });
    // The cast is sound because the lambda just made a PageWindow.
    page_ = static_cast<PageWindow*>(child);
    itemFrame_ =
        sunkenFrame(client_, child, [&](QWidget* p) { return new ItemInfoWindow(*this, p); });
    itemInfo_ = static_cast<ItemInfoWindow*>(child);
    centerFrame_ =
        sunkenFrame(client_, child, [&](QWidget* p) { return new CenterInfoWindow(*this, p); });
    centerInfo_ = static_cast<CenterInfoWindow*>(child);
    // These handlers come first, so ui_RegisterMainCommands can later replace any of them by id.
    registerViewCommands();

    // The second start values of the view, shown by the controls.
    ViewState& s = session_.view.state;
    s.mapMode = 0;
    s.currentPage = 0;
    s.gridSize = kStartGridSize;
    s.snap = 0;
    s.showFlags = kShowAtStart;
    // The controls and the title are set to match the start values just written.
    showGridSize();
    updateMenuChecks();
    setTitle("");
    layoutChildren();

    // The timer is a child of the window and starts at once, so the first backup is written ten
    // minutes after construction.
    backupTimer_ = new QTimer(this);
    backupTimer_->setInterval(kBackupIntervalMs);
    connect(backupTimer_, &QTimer::timeout, this, &MainWindow::writeBackups);
    backupTimer_->start();
}

// Lifting the busy state removes the input filter and restores the cursor. Dropping modelLoading_
// means a stepwise load's `done` never runs, and loadNextModel returns early if called. The strip
// is deleted before the page frame, and only if its QPointer still holds it.
MainWindow::~MainWindow() {
    setBusy(false);
    modelLoading_.reset();
    if (strip_) delete strip_.data();
    // The page window unhooks itself from the renderer as it goes.
    delete pageFrame_;
    pageFrame_ = nullptr;
}

// A null action gives None; otherwise the int that fillMenu stored is cast back to a Command.
Command ui_ActionCommand(const QAction* action) {
    return action != nullptr ? static_cast<Command>(action->data().toInt()) : Command::None;
}

EditorView& MainWindow::view() const { return session_.view; }
MissionPage& MainWindow::currentPage() const { return session_.view.current(); }

// The signal fires for every id, even one with no handler; an empty handler is skipped.
void MainWindow::command(Command id) {
    Q_EMIT commandReceived(id);
    auto it = commands_.find(id);
    if (it != commands_.end() && it->second) it->second();
}

// Overwrites any handler of the same id. Storing an empty one makes the id do nothing while
// hasCommand still reports it.
void MainWindow::setCommand(Command id, Handler handler) { commands_[id] = std::move(handler); }

void MainWindow::buildMenus() {
    EngineContext& e = session_.engine;
    for (const MenuEntry& top : ui_MainMenu()) {
        QMenu* menu = menuBar()->addMenu(qs(ui_MenuText(e, top)));
        fillMenu(menu, top.children, e, &menuActions_);
    }
    // The menu bar's triggered signal also covers actions inside its submenus, so one connection
    // serves them all.
    connect(menuBar(), &QMenuBar::triggered, this,
            [this](QAction* a) { command(ui_ActionCommand(a)); });
    // The pop-ups belong to the window but are not recorded in menuActions_, so actionIn is used
    // to reach their entries.
    mapMenu_ = new QMenu(this);
    mapMenu_->setObjectName("MouseMenu");
    fillMenu(mapMenu_, ui_MapMenu(), e, nullptr);
    itemMenu_ = new QMenu(this);
    itemMenu_->setObjectName("MouseMenuItem");
    fillMenu(itemMenu_, ui_ItemMenu(), e, nullptr);
    for (QMenu* popup : {mapMenu_, itemMenu_}) {
        connect(popup, &QMenu::triggered, this, [this](QAction* a) {
            // The page window passes on only the commands its menus are meant to give.
            if (const Command c = ui_ActionCommand(a); ui_IsForwardedPopupCommand(c)) command(c);
        });
    }
}

void MainWindow::buildToolColumn() {
    EngineContext& e = session_.engine;
    QButtonGroup* group = nullptr;
    for (const ToolControl& t : ui_ToolColumn(metrics_)) {
        const QString text = qs(ui_Text(e, "Med Window Text", t.key));
        QWidget* w = nullptr;
        switch (t.kind) {
            case ToolKind::Radio: {
                auto* b = new QPushButton(text, client_);
                b->setCheckable(true);
                // A new exclusive group starts at each control marked startsGroup, or at the first
                // radio if none is marked; the radios after it join the current group.
                if (t.startsGroup || group == nullptr) group = new QButtonGroup(this);
                group->addButton(b);
                w = b;
                break;
            }
            case ToolKind::Push:
                w = new QPushButton(text, client_);
                break;
            case ToolKind::Check:
                w = new QCheckBox(text, client_);
                break;
            case ToolKind::GroupBox:
                w = new QGroupBox(text, client_);
                break;
            case ToolKind::Static:
                w = new QLabel(text, client_);
                break;
        }
        // The object name is the text key, and the "controlId" property holds the control's enum
        // value.
        w->setObjectName(t.key);
        w->setProperty("controlId", int(t.id));
        // Buttons never take the focus, and each click hands it back to the main window so the map
        // keys keep working. AbsoluteHeight also refreshes the item information after its command
        // has run.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            b->setFocusPolicy(Qt::NoFocus);
            connect(b, &QAbstractButton::clicked, this, [this, id = t.id] {
                if (const Command c = ui_ToolCommand(id); c != Command::None) command(c);
                if (id == ToolCtrl::AbsoluteHeight) refreshItemInfo();
                setFocus();
            });
        }
        // layoutChildren expects an entry here for every control ui_ToolColumn lists.
        controls_[t.id] = w;
    }
    // The group frames stand behind the controls they gather.
    for (ToolCtrl id : {ToolCtrl::GridFrame, ToolCtrl::ShowFrame}) controls_[id]->lower();
    // Start states of the controls. setCheck ignores a control that was not built, because the
    // cast of a null widget gives null.
    setRadio(ToolCtrl::MapColour);
    setRadio(ToolCtrl::Page1);
    setCheck(ToolCtrl::GridView, true);
    for (const ShowToggle& t : ui_ShowToggles()) setCheck(t.checkBox, true);
    setCheck(ToolCtrl::AbsoluteHeight, false);
}

void MainWindow::layoutChildren() {
    // The tool column is computed again from the metrics and placed again, and the three frames
    // are fitted to the client widget's current size.
    for (const ToolControl& t : ui_ToolColumn(metrics_)) place(controls_[t.id], t.place);
    const ChildPlaces p = ui_ChildPlaces(metrics_, client_->width(), client_->height());
    place(pageFrame_, p.page);
    place(itemFrame_, p.itemInfo);
    place(centerFrame_, p.centerInfo);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The window's size arrives after it is shown (and changes when the user resizes it): the
    // children and the render bitmap follow it.
    if (watched == client_ && event->type() == QEvent::Resize) layoutChildren();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // With no mayClose hook set, the window closes without asking.
    if (mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    if (busy() && abandonLoad) {
        // The hook is copied before the call, so the call still runs to its end if it clears
        // abandonLoad.
        const std::function<void()> abandon = abandonLoad;  // the call may clear the hook
        abandon();
    }
    // The strip is closed before the close is accepted.
    closeStrip();
    event->accept();
}

// The key hook gets first refusal. Tab goes to the strip, while it exists, as a new key event of
// the same type, key and modifiers, sent straight away.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (keyHandler && keyHandler(event)) return;
    if (event->key() == Qt::Key_Tab && strip_) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers());
        QCoreApplication::sendEvent(strip_, &copy);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::redraw() { page_->redraw(); }
// Unlike redraw, this also repaints the strip.
void MainWindow::refreshPage() {
    page_->invalidate();
    // The strip shows the page's terrain, which a new mission or a cleared page replaces.
    if (strip_) strip_->update();
}
void MainWindow::refreshItemInfo() { itemInfo_->update(); }
void MainWindow::refreshCenterInfo() { centerInfo_->update(); }

void MainWindow::setTitle(const std::string& path) {
    setWindowTitle(qs(ui_TitleText(session_.engine, path)));
}

// The insert-mode check appears in both the menu bar and the map pop-up; the three view-by entries
// appear only in the pop-up and work as a set, one checked per viewBy value 0, 1 or 2.
void MainWindow::updateMenuChecks() {
    const ViewState& s = session_.view.state;
    setChecked(menuAction(Command::InsertMode), s.insertMode != 0);
    setChecked(actionIn(mapMenu_, Command::InsertMode), s.insertMode != 0);
    setChecked(actionIn(mapMenu_, Command::ViewByType), s.viewBy == 0);
    setChecked(actionIn(mapMenu_, Command::ViewBySide), s.viewBy == 1);
    setChecked(actionIn(mapMenu_, Command::ViewByLayer), s.viewBy == 2);
}

void MainWindow::setCheck(ToolCtrl id, bool on) {
    if (auto* b = qobject_cast<QAbstractButton*>(control(id))) b->setChecked(on);
}

void MainWindow::setRadio(ToolCtrl id) { setCheck(id, true); }

// Does nothing unless the grid-size control was built as a label.
void MainWindow::showGridSize() {
    if (auto* label = qobject_cast<QLabel*>(control(ToolCtrl::GridSizeText)))
        label->setText(qs(ui_GridSizeText(session_.engine, session_.view.state.gridSize)));
}

// The status window opens at the first file really read, so pages whose models are all known
// show nothing; it goes when the loading ends, whether or not any model could be read.
struct MainWindow::ModelLoading {
    // `opened` records that the hook was asked, so it is asked at most once even when it returns
    // null; `read` counts only files that really loaded.
    std::unique_ptr<dlg::StatusWindow> status;
    bool opened = false;
    int read = 0;
    std::function<void()> done;
};

// Each turn reads the first model any page still needs, checking the pages in order. When the
// turns are used up, every page takes the models known so far, and the result is true if any page
// still needs one. For example, with limit 1 and two files pending, one is read and true comes
// back.
bool MainWindow::loadModels(ModelLoading& m, int limit) {
    // The status window is opened only when a file is about to be read, and each file then puts
    // its name in the label.
    auto beforeLoad = [&](std::string_view graphic) {
        if (!m.opened && openStatusWindow) {
            m.opened = true;
            m.status = openStatusWindow();
            if (m.status)
                m.status->setLabel(
                    dlg::dlg_Text(session_.engine, "Dialog Message", "LOADINGMODELS"));
        }
        if (m.status)
            m.status->setLabel(
                dlg::dlg_TextFmt(session_.engine, "Dialog Message", "LOADING...", {graphic}));
    };
    for (int n = 0; n < limit; ++n) {
        std::string next;
        for (auto& page : session_.pages)
            if (page && next.empty()) next = model_NextToRead(session_.mission, *page);
        if (next.empty()) break;
        beforeLoad(next);
        bool loaded = false;
        m.read += model_Get(session_.mission, next, &loaded) != nullptr && loaded;
    }
    // The definitions take the models read so far; the rest wait for their turn.
    for (auto& page : session_.pages)
        if (page) model_TakeKnownModels(session_.mission, *page);
    for (auto& page : session_.pages)
        if (page && !model_NextToRead(session_.mission, *page).empty()) return true;
    return false;
}

// Runs in one go, with no file limit; the status window is destroyed at the end and the page is
// redrawn only if something was read.
void MainWindow::showLoadingModels() {
    ModelLoading m;
    loadModels(m, INT_MAX);
    m.status.reset();
    if (m.read > 0) redraw();
}

// A load already running is replaced, along with its `done`. The first step waits for the event
// loop, and a timer tied to this window does not fire once the window is destroyed.
void MainWindow::loadModelsStepwise(std::function<void()> done) {
    modelLoading_ = std::make_unique<ModelLoading>();
    modelLoading_->done = std::move(done);
    QTimer::singleShot(0, this, [this] { loadNextModel(); });
}

// The state is moved out before `done` runs, so `done` can start a new stepwise load without
// destroying the state in use.
void MainWindow::loadNextModel() {
    if (!modelLoading_) return;
    if (loadModels(*modelLoading_, 1)) {
        redraw();  // the models read so far show at once
        QTimer::singleShot(0, this, [this] { loadNextModel(); });
        return;
    }
    std::unique_ptr<ModelLoading> m = std::move(modelLoading_);
    m->status.reset();
    if (m->read > 0) redraw();
    if (m->done) m->done();
}

namespace {

// Swallows the user's input to every window while no modal dialog is up (a modal one blocks the
// others itself): the window still paints, its timers still run.
class InputBlock final : public QObject {
protected:
    // While a modal dialog is up, every event passes through here, since that dialog blocks the
    // other windows itself.
    bool eventFilter(QObject*, QEvent* event) override {
        if (QApplication::activeModalWidget() != nullptr) return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::Drop:
                return true;
            default:
                return false;
        }
    }
};

}  // namespace

// Returns early when nothing changes, so the override cursor is pushed and popped once each; the
// busy state is simply whether the filter exists.
void MainWindow::setBusy(bool busy) {
    if (busy == this->busy()) return;
    if (busy) {
        inputBlock_ = std::make_unique<InputBlock>();
        qApp->installEventFilter(inputBlock_.get());
        QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        inputBlock_.reset();  // a destroyed filter is removed by Qt
        QApplication::restoreOverrideCursor();
    }
}

// The strip is made once and placed once, 16 pixels into the map; if it is destroyed elsewhere the
// QPointer goes null and the next call makes a new one.
void MainWindow::openStrip() {
    if (!strip_) {
        strip_ = new StripWindow(*this, this);
        // Over the map, not over the tool column whose buttons the painting needs.
        if (page_ != nullptr) strip_->move(page_->mapToGlobal(QPoint(16, 16)));
    }
    strip_->show();
}

void MainWindow::closeStrip() {
    if (strip_) strip_->close();
}

// Page slots 0 and 1 get backups numbered 1 and 2, and an empty slot is skipped.
void MainWindow::writeBackups() {
    for (int n = 0; n < 2; ++n)
        if (session_.pages[n]) mis_SaveBackup(session_.mission, *session_.pages[n], n + 1);
}

// The text table's message, or the given default, is converted from code page 1252 to UTF-8 before
// it is shown.
void MainWindow::warnNoBitmap() {
    session_.prompts.message(
        platform::cp1252ToUtf8(texttool_Format(session_.engine, "Dialog Message", "CANT_CREATE_DIB",
                                               "Warning: Unable to create DIB for rendering.")));
}

void MainWindow::popupItemMenu(const QPoint& globalPos) { itemMenu_->popup(globalPos); }
void MainWindow::popupMapMenu(const QPoint& globalPos) { mapMenu_->popup(globalPos); }

// Null for an id the tool column did not build.
QWidget* MainWindow::control(ToolCtrl id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

QAction* MainWindow::menuAction(Command command) const {
    auto it = menuActions_.find(command);
    return it == menuActions_.end() ? nullptr : it->second;
}

// The commands of the view itself.

void MainWindow::setMapMode(int mode, ToolCtrl radio) {
    // MapMode4 has no radio button, so for mode 4 the setRadio call has no effect.
    session_.view.state.mapMode = mode;
    setRadio(radio);
    updateMenuChecks();
    refreshPage();
}

void MainWindow::switchPage(int page) {
    EditorView& v = session_.view;
    // Choosing the page already shown changes nothing, so tool states survive.
    if (v.state.currentPage == page) return;
    // A move or paste armed on one page must not land on the other.
    v.mouse.toolMode = kToolNone;
    v.mouse.dragState = kDragNone;
    v.state.currentPage = page;
    setRadio(page == 0 ? ToolCtrl::Page1 : ToolCtrl::Page2);
    updateMenuChecks();
    refreshPage();
    refreshItemInfo();
    // The caption shows the new current page's file path.
    setTitle(currentPage().path);
    if (strip_) strip_->follow();
}

void MainWindow::toggleShowFlag(int bit, ToolCtrl checkBox) {
    uint32_t& flags = session_.view.state.showFlags;
    // For example, bit 3 with flags 0b1010 gives 0b0010, and the check box is cleared.
    flags ^= 1u << bit;
    setCheck(checkBox, (flags >> bit) & 1u);
    updateMenuChecks();
    redraw();
}

void MainWindow::toggleCharacterMapEdit() {
    ViewState& s = session_.view.state;
    // Insert mode is always switched off. Turning the edit on sets paint mode and forces detail
    // textures on; turning it off clears paint mode and closes the strip, but leaves detail
    // textures on.
    s.showFlags ^= kShowCharacterMapEdit;
    s.insertMode = 0;
    if (s.showFlags & kShowCharacterMapEdit) {
        s.paintMode = 1;
        s.showFlags |= kShowDetailTextures;
        openStrip();
    } else {
        s.paintMode = 0;
        closeStrip();
    }
    updateMenuChecks();
    redraw();
}

void MainWindow::registerViewCommands() {
    // The lambdas keep a reference to the session's view state, which lives in the session the
    // window refers to, not in the window.
    ViewState& s = session_.view.state;
    setCommand(Command::MapColour, [this] { setMapMode(0, ToolCtrl::MapColour); });
    setCommand(Command::MapDepth, [this] { setMapMode(1, ToolCtrl::MapDepth); });
    setCommand(Command::MapFirstOrder, [this] { setMapMode(2, ToolCtrl::MapFirstOrder); });
    setCommand(Command::MapMode4, [this] { setMapMode(4, ToolCtrl::MapMode4); });
    setCommand(Command::Snap, [this, &s] {
        s.snap = !s.snap;
        setCheck(ToolCtrl::Snap, s.snap);
        updateMenuChecks();
    });
    setCommand(Command::Exit, [this] { close(); });
    setCommand(Command::UnselectAll, [this] {
        sel_Clear(currentPage());
        redraw();
        refreshItemInfo();
    });
    setCommand(Command::GridView, [this, &s] {
        s.gridShown = !s.gridShown;
        setCheck(ToolCtrl::GridView, s.gridShown);
        updateMenuChecks();
        redraw();
    });
    setCommand(Command::GridLarger, [this, &s] {
        // Doubles only while below kLargestGridSize, and halving stops at 1 (integer division, so
        // 3 becomes 1); the grid is repainted only while it is shown.
        if (s.gridSize < kLargestGridSize) s.gridSize *= 2;
        showGridSize();
        if (s.gridShown) refreshPage();
    });
    setCommand(Command::GridSmaller, [this, &s] {
        if (s.gridSize > 1) s.gridSize /= 2;
        showGridSize();
        if (s.gridShown) refreshPage();
    });
    for (const ShowToggle& t : ui_ShowToggles())
        setCommand(t.command, [this, t] { toggleShowFlag(t.bit, t.checkBox); });
    setCommand(Command::InsertMode, [this, &s] {
        // Insert mode cannot be toggled while paint mode is on.
        if (s.paintMode) return;
        s.insertMode = !s.insertMode;
        updateMenuChecks();
        refreshPage();
    });
    setCommand(Command::Page1, [this] { switchPage(0); });
    setCommand(Command::Page2, [this] { switchPage(1); });
    setCommand(Command::ViewByType, [this, &s] {
        s.viewBy = 0;
        updateMenuChecks();
        redraw();
    });
    setCommand(Command::ViewBySide, [this, &s] {
        s.viewBy = 1;
        updateMenuChecks();
        redraw();
    });
    setCommand(Command::ViewByLayer, [this, &s] {
        s.viewBy = 2;
        updateMenuChecks();
        redraw();
    });
    setCommand(Command::CharacterMapEdit, [this] { toggleCharacterMapEdit(); });
    // No redraw follows this; the tool-column click refreshes the item information instead.
    setCommand(Command::AbsoluteHeight, [this, &s] {
        s.showFlags ^= kShowAbsoluteHeight;
        setCheck(ToolCtrl::AbsoluteHeight, s.showFlags & kShowAbsoluteHeight);
    });
}

}  // namespace qarnedit
