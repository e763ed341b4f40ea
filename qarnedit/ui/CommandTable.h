#pragma once
// The main window's command table beyond the view's own commands: the file commands, editing
// the selection, the dialogs, the keys, the questions before closing and the end of the desktop
// session. Handlers are registered at the window's command entry point; the window's widgets
// and menus only ever send command numbers.

#include <QObject>
#include <functional>
#include <memory>

#include "platform/qt/OffThread.h"
#include "qarnedit/commands/EditCommands.h"
#include "qarnedit/commands/EditorLog.h"
#include "qarnedit/dialogs/DlgKit.h"
#include "qarnedit/dialogs/EventDialogs.h"
#include "qarnedit/dialogs/ItemDialogs.h"

class QKeyEvent;
class QSessionManager;

namespace qarnedit {

class MainWindow;
struct EditorSession;

// What the end of the desktop session offers: asking the user, and refusing the end.
class SessionEnd {
public:
    virtual ~SessionEnd() = default;
    virtual bool allowsInteraction() = 0;
    virtual void cancel() = 0;
};

// Lives as a child of the main window, so it goes when the window goes.
class CommandTable final : public QObject {
    Q_OBJECT
public:
    // Registers its handlers and hooks on the window; dialogs run as Qt windows of it.
    CommandTable(MainWindow& window, EditorSession& session);
    ~CommandTable() override;

    // True when the user lets the editor close (every question answered, every save done).
    bool mayClose();
    // The key rules of the main window; false for keys it leaves to the window.
    bool key(const QKeyEvent& event);
    // The desktop ends its session: the backups written, then, when it lets the editor ask, the
    // closing questions, and a refusal on Cancel. Another program may still call the end off:
    // until the session manager says the session is over, closing asks again.
    void commitData(SessionEnd& end);
    // The session manager asks for the program's state: the backups.
    void saveState();
    // The session manager says the session is over: the backups written, the windows close
    // without a question (the user was asked, or the session gave no leave to ask).
    void sessionDies();

    // Dialogs run through `runner` from now on (a scripted one in tests); null for Qt windows.
    void useRunner(dlg::DlgRunner* runner);

    // True from the choice of a mission to open until it and its models are on the page (or
    // the window closed meanwhile).
    bool opening() const { return opening_ != nullptr; }

    EditorLog& log() { return log_; }
    dlg::DlgEnv& dialogEnv() { return *env_; }
    FileCommandPorts& files() { return *files_; }

private:
    void registerAll();
    void registerFileCommands();
    void registerEditCommands();
    void registerDialogs();
    // Dialogs of the current page; the window is redrawn or refreshed as the command says.
    MissionPage& page();
    // Opening a mission: the file is read on a thread of its own while the window paints.
    struct Opening;
    void startOpen();
    void finishOpen();
    void endOpen();

    MainWindow& window_;
    EditorSession& session_;
    EditorLog log_;
    std::unique_ptr<dlg::DlgRunner> qtRunner_;
    class ForwardingRunner;
    std::unique_ptr<ForwardingRunner> runner_;
    dlg::DlgRegistry registry_;
    std::unique_ptr<dlg::DlgEnv> env_;
    std::unique_ptr<FileCommandPorts> files_;
    // What the item and event dialogs keep for the whole run.
    dlg::InsertSettings insert_;
    dlg::NumericMoveSettings numeric_;
    dlg::EventEditorState eventState_;
    bool sessionEndAgreed_ = false;
    std::unique_ptr<Opening> opening_;
    platform::OffThread reading_;  // the mission being opened
};

// "Blink Group %d:  %d" per used blink group to the message log, which is then shown.
void ui_BlinkGroupStats(MessageLog& log, const MissionPage& page);

// Hooks the command table onto the application's end-of-session request.
void ui_ConnectSessionEnd(CommandTable& table);
// The window's command table; null before it was registered.
CommandTable* ui_MainCommands(MainWindow& window);

}  // namespace qarnedit
