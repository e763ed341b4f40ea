#include "qarnedit/ui/MainCommands.h"

#include "qarnedit/ui/CommandTable.h"
#include "qarnedit/ui/EditorSession.h"
#include "qarnedit/ui/MainWindow.h"

namespace qarnedit {

void ui_RegisterMainCommands(MainWindow& window, EditorSession& session) {
    auto* table = new CommandTable(window, session);  // a child of the window
    ui_ConnectSessionEnd(*table);
}

}  // namespace qarnedit
