#include "qarnedit/ui/CommandTable.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSessionManager>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "platform/Cp1252.h"
#include "qarnedit/dialogs/EventDialogs.h"
#include "qarnedit/dialogs/GeneralInfo.h"
#include "qarnedit/dialogs/ItemDialogs.h"
#include "qarnedit/dialogs/ListEditors.h"
#include "qarnedit/dialogs/MessageLogWindow.h"
#include "qarnedit/dialogs/QtDlg.h"
#include "qarnedit/dialogs/SmallDialogs.h"
#include "qarnedit/dialogs/StatusWindow.h"
#include "qarnedit/mission/Mission.h"
#include "qarnedit/ui/EditorSession.h"
#include "qarnedit/ui/FileDialogs.h"
#include "qarnedit/ui/MainWindow.h"
#include "qarnedit/ui/MenuTables.h"
#include "qarnedit/ui/PageWindow.h"
#include "qarnedit/view/Renderer.h"

namespace qarnedit {

namespace {

std::optional<EditorKey> editorKey(const QKeyEvent& event) {
    const bool pad = event.modifiers() & Qt::KeypadModifier;
    switch (event.key()) {
        case Qt::Key_Space:
            return EditorKey::Space;
        case Qt::Key_PageUp:
            return EditorKey::PageUp;
        case Qt::Key_PageDown:
            return EditorKey::PageDown;
        case Qt::Key_Left:
            return EditorKey::Left;
        case Qt::Key_Right:
            return EditorKey::Right;
        case Qt::Key_Up:
            return EditorKey::Up;
        case Qt::Key_Down:
            return EditorKey::Down;
        case Qt::Key_Insert:
            return EditorKey::Insert;
        case Qt::Key_Delete:
            return EditorKey::Delete;
        case Qt::Key_U:
            return EditorKey::U;
        case Qt::Key_F1:
            return EditorKey::F1;
        case Qt::Key_F2:
            return EditorKey::F2;
        case Qt::Key_F3:
            return EditorKey::F3;
        case Qt::Key_F4:
            return EditorKey::F4;
        default:
            break;
    }
    if (!pad) return std::nullopt;
    switch (event.key()) {
        case Qt::Key_9:
            return EditorKey::Pad9;
        case Qt::Key_Plus:
            return EditorKey::PadPlus;
        case Qt::Key_3:
            return EditorKey::Pad3;
        case Qt::Key_Minus:
            return EditorKey::PadMinus;
        case Qt::Key_4:
            return EditorKey::Pad4;
        case Qt::Key_6:
            return EditorKey::Pad6;
        case Qt::Key_8:
            return EditorKey::Pad8;
        case Qt::Key_2:
            return EditorKey::Pad2;
        default:
            return std::nullopt;
    }
}

// The caption of a question a menu command asks: the entry's text without its mnemonic.
std::string menuCaption(EngineContext& engine, Command command) {
    for (const MenuEntry& top : ui_MainMenu())
        for (const MenuEntry& e : top.children) {
            if (e.command != command) continue;
            std::string text = ui_MenuText(engine, e);
            std::erase(text, '&');
            return text;
        }
    return {};
}

class QtSessionEnd final : public SessionEnd {
public:
    explicit QtSessionEnd(QSessionManager& m) : m_(m) {}
    bool allowsInteraction() override { return m_.allowsInteraction(); }
    void cancel() override { m_.cancel(); }

private:
    QSessionManager& m_;
};

// The session manager's word that the session is over reaches the application as a Quit event,
// which then closes every window.
class SessionDie final : public QObject {
public:
    explicit SessionDie(CommandTable& table) : QObject(&table), table_(table) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) table_.sessionDies();
        return false;
    }

private:
    CommandTable& table_;
};

}  // namespace

struct CommandTable::Opening {
    std::unique_ptr<MissionReading> reading;
    std::unique_ptr<dlg::StatusWindow> status;
    MissionPage* page = nullptr;
    bool abandoned = false;  // the window closed: the mission is not wanted any more
};

class CommandTable::ForwardingRunner final : public dlg::DlgRunner {
public:
    int runModal(dlg::DlgController& c) override { return target->runModal(c); }
    std::unique_ptr<dlg::DlgWindow> openModeless(dlg::DlgController& c) override {
        return target->openModeless(c);
    }
    dlg::DlgRunner* target = nullptr;
};

CommandTable::CommandTable(MainWindow& window, EditorSession& session)
    : QObject(&window),
      window_(window),
      session_(session),
      qtRunner_(std::make_unique<dlg::QtDlgRunner>(&window)),
      runner_(std::make_unique<ForwardingRunner>()) {
    runner_->target = qtRunner_.get();
    env_ = std::make_unique<dlg::DlgEnv>(session_.mission, session_.view.state, *runner_, registry_,
                                         window_.randomSource(), session_.prompts);
    dlg::dlg_RegisterStandard(registry_, session_.engine);
    env_->ports.beep = [] { QApplication::beep(); };
    env_->ports.redrawPage = [this] { window_.redraw(); };
    env_->ports.refreshInfo = [this] { window_.refreshItemInfo(); };
    env_->ports.invalidateMain = [this] { window_.update(); };
    env_->showAll = session_.switches.showAll;
    // The game's names (win and lose conditions, people, waypoints) for the dialogs' lists.
    env_->weaponTable = session_.weapons.get();
    files_ = std::make_unique<FileCommandPorts>(
        FileCommandPorts{session_.mission, session_.prompts,
                         editorFileDialogs(session_.prompts, session_.mission.engine)});
    files_->pages = {session_.pages[0].get(), session_.pages[1].get()};
    env_->files = files_.get();
    session_.mission.log = &log_;
    log_.opener = [this] {
        window_.update();
        ui_ShowMessageLog(log_, &window_);
    };
    registerAll();
    window_.mayClose = [this] { return mayClose(); };
    window_.keyHandler = [this](QKeyEvent* e) { return e != nullptr && key(*e); };
    window_.openStatusWindow = [this] { return dlg::StatusWindow::open(*env_); };
}

// The window deletes its children last, when its own hooks are already gone: only the
// session, which outlives it, is told.
CommandTable::~CommandTable() {
    // A mission still being read is not wanted any more; its thread must end before the
    // session it reads the definitions of.
    reading_.wait();
    opening_.reset();
    if (session_.mission.log == &log_) session_.mission.log = nullptr;
}

void CommandTable::useRunner(dlg::DlgRunner* runner) {
    runner_->target = runner != nullptr ? runner : qtRunner_.get();
}

MissionPage& CommandTable::page() { return session_.view.current(); }

void CommandTable::registerAll() {
    registerFileCommands();
    registerEditCommands();
    registerDialogs();
}

void CommandTable::registerFileCommands() {
    MainWindow& w = window_;
    w.setCommand(Command::Clear, [this, &w] {
        MissionPage& p = page();
        // Changes would go with one click: the user may save them first.
        if (!cmd_SaveIfChanged(*files_, p, session_.view.state.currentPage,
                               menuCaption(session_.engine, Command::Clear)))
            return;
        session_.view.mouse.toolMode = kToolNone;
        mission_Clear(session_.mission, p);
        w.setTitle(p.path);
        w.refreshPage();
        w.refreshItemInfo();
    });
    w.setCommand(Command::Open, [this] { startOpen(); });
    w.setCommand(Command::Save, [this, &w] {
        if (cmd_SaveAs(*files_, page())) w.setTitle(page().path);
    });
    w.setCommand(Command::ExportBinary, [this] { cmd_ExportBinary(*files_, page()); });
    w.setCommand(Command::SaveCharacterMap, [this] { cmd_SaveCharacterMap(*files_, page()); });
}

void CommandTable::startOpen() {
    if (opening_) return;
    // The mission read replaces the page: its changes may be saved first.
    if (!cmd_SaveIfChanged(*files_, page(), session_.view.state.currentPage,
                           menuCaption(session_.engine, Command::Open)))
        return;
    auto file = cmd_ChooseMissionToOpen(*files_);
    if (!file) return;
    auto o = std::make_unique<Opening>();
    o->page = &page();
    // Reading a mission and its terrain takes a while: the status window says so at once.
    o->status = dlg::StatusWindow::open(*env_);
    const std::string name = std::filesystem::path(*file).filename().string();
    if (o->status)
        o->status->setLabel(
            dlg::dlg_TextFmt(session_.engine, "Dialog Message", "LOADING...", {name}));
    o->reading = std::make_unique<MissionReading>(session_.mission, *file,
                                                  o->page->terrainLayers != nullptr);
    window_.setBusy(true);
    window_.abandonLoad = [this] {
        opening_->abandoned = true;
        endOpen();
    };
    // The table outlives the thread (its destructor waits for it).
    reading_.start([reading = o->reading.get()] { reading->run(); }, [this] { finishOpen(); });
    opening_ = std::move(o);
}

void CommandTable::finishOpen() {
    if (!opening_) return;
    // Not under a question the user is answering (whether to close, say): it is about the
    // pages as they were.
    if (QApplication::activeModalWidget() != nullptr) {
        QTimer::singleShot(100, this, [this] { finishOpen(); });
        return;
    }
    if (opening_->abandoned) {
        opening_.reset();
        return;
    }
    opening_->status.reset();
    // Its messages and the end of the reading are shown with the window taking input again.
    window_.setBusy(false);
    MissionPage& p = *opening_->page;
    if (cmd_FinishOpen(*files_, p, *opening_->reading) == 0) {
        endOpen();
        opening_.reset();
        return;
    }
    opening_->reading.reset();
    session_.view.mouse.toolMode = kToolNone;  // an armed move or paste was for the old page
    window_.setTitle(p.path);
    window_.refreshPage();
    window_.refreshItemInfo();
    window_.setBusy(true);
    window_.loadModelsStepwise([this] {
        endOpen();
        opening_.reset();
    });
}

// Input back and the status window gone; the reading's thread, if any, is left to end.
void CommandTable::endOpen() {
    window_.abandonLoad = nullptr;
    window_.setBusy(false);
    if (opening_) opening_->status.reset();
}

void CommandTable::registerEditCommands() {
    MainWindow& w = window_;
    EditorView& v = session_.view;
    w.setCommand(Command::Copy, [&v] { cmd_Copy(v); });
    w.setCommand(Command::Cut, [&v, &w] {
        if (!cmd_Cut(v)) return;
        w.refreshItemInfo();
        w.refreshPage();
    });
    w.setCommand(Command::Paste, [&v, &w] {
        if (cmd_Paste(v)) w.refreshPage();
    });
    w.setCommand(Command::Delete, [this, &w] {
        mission_DeleteSelected(page());
        w.refreshItemInfo();
        w.redraw();
    });
    w.setCommand(Command::Move, [&v, &w] {
        if (cmd_Move(v)) w.refreshPage();
    });
    w.setCommand(Command::UnhideAll, [this, &w] {
        mission_ClearHidden(page());
        w.redraw();
    });
    w.setCommand(Command::HideSelected, [this, &w] {
        mission_HideSelected(page());
        sel_Clear(page());
        w.refreshItemInfo();
        w.redraw();
    });
    w.setCommand(Command::HideUnselected, [this, &w] {
        mission_HideUnselected(page());
        w.redraw();
    });
    w.setCommand(Command::SelectThisType, [this, &v, &w] {
        sel_SelectSameType(page(),
                           [&](int i) { return view_ItemVisible(v.renderer, page(), i) != 0; });
        w.redraw();
        w.refreshItemInfo();
    });
    w.setCommand(Command::SuspendRedraw, [&v, &w] {
        if (v.state.redrawSuspended) return;
        v.state.redrawSuspended = 1;
        w.setRadio(ToolCtrl::SuspendRedraw);
    });
    w.setCommand(Command::ResumeRedraw, [&v, &w] {
        if (!v.state.redrawSuspended) return;
        v.state.redrawSuspended = 0;
        w.setRadio(ToolCtrl::ResumeRedraw);
        w.refreshPage();
    });
    // Entries the program keeps without an action.
    w.setCommand(Command::MemoryStack, [] {});
    w.setCommand(Command::WrapObjects, [] {});
    w.setCommand(Command::BlinkGroupStats, [this] { ui_BlinkGroupStats(log_, page()); });
}

void CommandTable::registerDialogs() {
    MainWindow& w = window_;
    dlg::DlgEnv& env = *env_;
    w.setCommand(Command::GetCenter, [this, &env, &w] {
        dlg::ui_GetCenterDlg(env);
        w.refreshCenterInfo();
        w.refreshPage();
    });
    w.setCommand(Command::IntegrityCheck, [this, &env, &w] {
        dlg::ui_IntegrityCheckDlg(env, page());
        w.redraw();
    });
    w.setCommand(Command::GeneralInfo, [this, &env, &w] {
        dlg::ui_GeneralInfo(env, page());
        w.refreshPage();
    });
    dlg::ListPrinters lists{[this](const MissionPage& p) { cmd_PrintWaypointList(*files_, p); },
                            [this](const MissionPage& p) { cmd_PrintAreaTriggerList(*files_, p); },
                            [this](const MissionPage& p) { cmd_PrintGroupList(*files_, p); }};
    // The list editors redraw the map view themselves when they end.
    w.setCommand(Command::Waypoints,
                 [this, &env, lists] { dlg::ui_EditWaypoints(env, page(), lists); });
    w.setCommand(Command::AreaTriggers,
                 [this, &env, lists] { dlg::ui_EditAreaTriggers(env, page(), lists); });
    w.setCommand(Command::Groups, [this, &env, lists] { dlg::ui_EditGroups(env, page(), lists); });
    w.setCommand(Command::WavLists, [this, &env] { dlg::ui_EditWavLists(env, page()); });
    w.setCommand(Command::VisibleLayers, [this, &env] { dlg::ui_EditVisibleLayers(env, page()); });
    w.setCommand(Command::LayerNames, [this, &env] { dlg::ui_EditLayerNames(env, page()); });
    w.setCommand(Command::WaypointNames, [this, &env] { dlg::ui_EditWaypointNames(env, page()); });
    dlg::EventPrinters events{[this](MissionPage& p, int e) { cmd_PrintEvent(*files_, p, e); },
                              [this](MissionPage& p) { cmd_PrintAllEvents(*files_, p); }};
    w.setCommand(Command::Events,
                 [this, &env, events] { dlg::ui_EditEvents(env, page(), eventState_, events); });
    w.setCommand(Command::Wind, [this, &env] { dlg::ui_WindDlg(env, page()); });
    w.setCommand(Command::NumericMoveCopy, [this, &env, &w] {
        if (page().selCount <= 0 || !cmd_ToolIdle(session_.view)) return;
        if (!dlg::ui_NumericMove(env, numeric_) || numeric_.cancelled) return;
        cmd_ApplyNumericMoveCopy(session_.view, *session_.scratch,
                                 {false, !numeric_.move, numeric_.dx, numeric_.dy, numeric_.dz});
        w.redraw();
    });
    w.setCommand(Command::ItemAttributes, [this, &env, &w] {
        MissionPage& p = page();
        if (p.selCount > 0) {
            dlg::ui_ItemAttributes(env, p);
            // The dialog may have switched absolute heights.
            w.setCheck(ToolCtrl::AbsoluteHeight,
                       session_.view.state.showFlags & kShowAbsoluteHeight);
            w.redraw();
        }
        mission_BuildWaypointLists(session_.mission, p);
        w.showLoadingModels();
        w.refreshItemInfo();
    });
    w.insertDialog = [this, &env] { return dlg::ui_AskInsertItem(env, insert_); };
    w.setCommand(Command::About, [&env] { dlg::ui_AboutDlg(env); });
    w.setCommand(Command::Briefing, [this, &env, &w] {
        dlg::ui_BriefingDlg(env, page());
        w.refreshPage();
    });
    w.setCommand(Command::GroupRotate, [this, &env] { dlg::ui_GroupRotateDlg(env, page()); });
    w.setCommand(Command::SelectBlinkGroup, [this, &env, &w] {
        MissionPage& p = page();
        dlg::ui_SelectBlinkGroupDlg(env, p, [this, &p](int i) {
            return view_ItemVisible(session_.view.renderer, p, i) != 0;
        });
        w.redraw();
        w.refreshItemInfo();
    });
}

bool CommandTable::key(const QKeyEvent& event) {
    // In insert mode Enter inserts at the centre of the view (keypad 4 6 8 2 move it), as a click
    // there would; the new item is selected, so its attributes are the next key away.
    if ((event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
        session_.view.state.insertMode && cmd_ToolIdle(session_.view)) {
        PageWindow* pw = window_.pageWindow();
        const QSize size = pw != nullptr ? pw->bitmapSize() : QSize();
        if (size.isEmpty()) return true;
        const int index =
            page_InsertItemAt(session_.view, *pw, size.width() / 2, size.height() / 2);
        if (index >= 0) {
            sel_Clear(page());
            sel_Add(page(), index);
            window_.refreshItemInfo();
            window_.redraw();
        }
        return true;
    }
    std::optional<EditorKey> k = editorKey(event);
    if (!k) return false;
    KeyEffect e = cmd_Key(session_.view, *k, event.modifiers() & Qt::ControlModifier);
    if (e.command != Command::None) window_.command(e.command);
    if (e.refreshCenter) window_.refreshCenterInfo();
    if (e.redraw) window_.redraw();
    return true;
}

bool CommandTable::mayClose() {
    // The session is over: its questions were asked already, or there was no leave to ask.
    if (sessionEndAgreed_) return true;
    MissionPage* pages[2] = {session_.pages[0].get(), session_.pages[1].get()};
    return cmd_QueryClose(*files_, pages, session_.view.state.currentPage);
}

void CommandTable::commitData(SessionEnd& end) {
    // The backups keep the work whatever comes next: no leave to ask, a session manager that
    // does not wait for the answers, or answers that let the changes go.
    window_.writeBackups();
    if (end.allowsInteraction() && !mayClose()) end.cancel();
}

void CommandTable::saveState() { window_.writeBackups(); }

void CommandTable::sessionDies() {
    window_.writeBackups();
    sessionEndAgreed_ = true;
}

void ui_BlinkGroupStats(MessageLog& log, const MissionPage& page) {
    int counts[kMaxBlinkGroup + 1] = {};
    for (int i = 0; i < page.itemCount; ++i) {
        for (int g : {int(page.items[i].blink_group_a), int(page.items[i].blink_group_b)})
            if (g >= 1 && g <= kMaxBlinkGroup) ++counts[g];
    }
    for (int g = 1; g <= kMaxBlinkGroup; ++g) {
        if (counts[g] == 0) continue;
        char line[64];
        std::snprintf(line, sizeof line, "Blink Group %d:  %d", g, counts[g]);
        log.addLine(line);
    }
    log.show();
}

CommandTable* ui_MainCommands(MainWindow& window) {
    return window.findChild<CommandTable*>(QString(), Qt::FindDirectChildrenOnly);
}

void ui_ConnectSessionEnd(CommandTable& table) {
    // Qt asks for the commit of data only when the session manager wants it kept where others
    // see it (a "global" save, as desktops ask at logout); a "local" save, which a session
    // manager may send at logout too, comes as a request to save the program's state.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &table,
                     [&table](QSessionManager& manager) {
                         QtSessionEnd end(manager);
                         table.commitData(end);
                         manager.release();
                     });
    QObject::connect(qApp, &QGuiApplication::saveStateRequest, &table,
                     [&table](QSessionManager&) { table.saveState(); });
    qApp->installEventFilter(new SessionDie(table));
}

}  // namespace qarnedit
