#include "qarnedit/ui/MainCommands.h"

#include "qarnedit/ui/EditorSession.h"
#include "qarnedit/ui/MainWindow.h"

namespace qarnedit {

// Handlers go in with window.setCommand(id, ...); the dialogs' hooks are window.insertDialog,
// window.mayClose and window.keyHandler. Until they are here, those commands do nothing.
void ui_RegisterMainCommands(MainWindow&, EditorSession&) {}

}  // namespace qarnedit
