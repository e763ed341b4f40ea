#pragma once
// The editor's main window ("MissEd"): the menu bar, the tool column, the page window with the
// two information windows, the character-map strip while it is open, and the one entry point
// every user action goes through: `command(id)`.
//
// Commands are handled by a table of handlers registered by id. The window registers the ones
// of the view (map modes, show flags, grid, pages, view colours, insert mode, character-map
// edit); the rest of the command table registers its own with `setCommand` (from
// ui_RegisterMainCommands, MainCommands.h), which replaces a handler of the same id. A command
// without a handler does nothing.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/Random.h"
#include "qarnedit/commands/CommandId.h"
#include "qarnedit/ui/Layout.h"
#include "qarnedit/ui/StripWindow.h"
#include "qarnedit/view/MouseTools.h"

class QAction;
class QFrame;
class QMenu;
class QTimer;

namespace qarnedit {

namespace dlg {
class StatusWindow;
}
struct EditorSession;
class PageWindow;
class ItemInfoWindow;
class CenterInfoWindow;

// The command a menu entry sends; None for one that is not a command.
Command ui_ActionCommand(const QAction* action);

// c and h of the system's fixed-pitch font.
CharMetrics ui_FixedFontMetrics();

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    MainWindow(EditorSession& session, platform::Random& random, CharMetrics metrics,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Every menu entry, tool-column click, forwarded pop-up entry and information-window click
    // arrives here.
    void command(Command id);
    void setCommand(Command id, Handler handler);
    bool hasCommand(Command id) const { return commands_.count(id) != 0; }

    // Hooks the dialogs and the closing question plug into. Without them: no item is inserted,
    // the window closes without asking, keys get the default handling.
    std::function<InsertChoice()> insertDialog;
    std::function<bool()> mayClose;
    std::function<bool(QKeyEvent*)> keyHandler;
    // The status window of long work, closed when the result is destroyed; without the hook,
    // or when it gives null, the work runs without one.
    std::function<std::unique_ptr<dlg::StatusWindow>()> openStatusWindow;

    EditorSession& session() const { return session_; }
    EditorView& view() const;
    MissionPage& currentPage() const;
    CharMetrics metrics() const { return metrics_; }
    platform::Random& randomSource() const { return random_; }

    // What command handlers ask of the windows.
    void redraw();       // the current page drawn again at the next paint
    void refreshPage();  // the same: the page window paints by rendering
    void refreshItemInfo();
    void refreshCenterInfo();
    void setTitle(const std::string& path);
    void updateMenuChecks();
    void setCheck(ToolCtrl id, bool on);  // no effect for a control that is not offered
    void setRadio(ToolCtrl id);
    void showGridSize();
    // Loads the models of definitions the pages use that have none yet, with progress.
    void showLoadingModels();
    // The same, one model file per turn of the event loop so the window paints between them;
    // `done` runs after the last (not when the window goes first).
    void loadModelsStepwise(std::function<void()> done);
    // While a mission loads the window paints but takes no input, so nothing edits a page that
    // is being replaced, and the pointer shows the wait. Closing still asks as ever; when the
    // user agrees, `abandonLoad` is told first.
    void setBusy(bool busy);
    bool busy() const { return inputBlock_ != nullptr; }
    std::function<void()> abandonLoad;
    void openStrip();
    void closeStrip();
    // The ten-minute backups of both pages, written now.
    void writeBackups();
    // The user is told that the page cannot be drawn.
    void warnNoBitmap();

    void popupItemMenu(const QPoint& globalPos);
    void popupMapMenu(const QPoint& globalPos);

    // Widgets, for the command table and for tests.
    QWidget* control(ToolCtrl id) const;
    QAction* menuAction(Command command) const;  // in the menu bar
    QMenu* mapMenu() const { return mapMenu_; }
    QMenu* itemMenu() const { return itemMenu_; }
    PageWindow* pageWindow() const { return page_; }
    ItemInfoWindow* itemInfoWindow() const { return itemInfo_; }
    CenterInfoWindow* centerInfoWindow() const { return centerInfo_; }
    StripWindow* stripWindow() const { return strip_; }
    QTimer* backupTimer() const { return backupTimer_; }

Q_SIGNALS:
    void commandReceived(qarnedit::Command id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildMenus();
    void buildToolColumn();
    void layoutChildren();
    void registerViewCommands();
    void setMapMode(int mode, ToolCtrl radio);
    void switchPage(int page);
    void toggleShowFlag(int bit, ToolCtrl checkBox);
    void toggleCharacterMapEdit();
    struct ModelLoading;
    // Reads at most `limit` model files; false when none was left to read.
    bool loadModels(ModelLoading& loading, int limit);
    void loadNextModel();

    EditorSession& session_;
    platform::Random& random_;
    CharMetrics metrics_;
    std::map<Command, Handler> commands_;
    std::map<ToolCtrl, QWidget*> controls_;
    std::map<Command, QAction*> menuActions_;
    QWidget* client_ = nullptr;
    QFrame* pageFrame_ = nullptr;
    QFrame* itemFrame_ = nullptr;
    QFrame* centerFrame_ = nullptr;
    PageWindow* page_ = nullptr;
    ItemInfoWindow* itemInfo_ = nullptr;
    CenterInfoWindow* centerInfo_ = nullptr;
    QPointer<StripWindow> strip_;
    QMenu* mapMenu_ = nullptr;
    QMenu* itemMenu_ = nullptr;
    QTimer* backupTimer_ = nullptr;
    std::unique_ptr<QObject> inputBlock_;
    std::unique_ptr<ModelLoading> modelLoading_;
};

}  // namespace qarnedit
