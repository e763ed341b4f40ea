#pragma once
// The main window's command table beyond the view: file commands, editing, the dialogs, keys
// and the closing question. Registered once, right after the window is made; each handler
// replaces one the window registered for the same id.

namespace qarnedit {

class MainWindow;
struct EditorSession;

void ui_RegisterMainCommands(MainWindow& window, EditorSession& session);

}  // namespace qarnedit
