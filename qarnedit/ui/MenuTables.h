#pragma once
// The editor's menus as data: the menu bar and the page window's two pop-up menus, in their
// final form (the entries the program never offers are not in them). Texts come from the text
// table's "Menu Text" category where an entry names a key, else the text written here.

#include <string>
#include <vector>

#include "qarnedit/commands/CommandId.h"

namespace qarnedit {

class EngineContext;

struct MenuEntry {
    Command command = Command::None;  // None for a separator or a submenu
    const char* key = nullptr;        // "Menu Text" key, or null
    const char* text = nullptr;       // the shipped text; null for a separator
    std::vector<MenuEntry> children;  // a submenu when not empty

    bool separator() const { return text == nullptr; }
};

const std::vector<MenuEntry>& ui_MainMenu();
const std::vector<MenuEntry>& ui_MapMenu();
const std::vector<MenuEntry>& ui_ItemMenu();

// The text an entry shows, in UTF-8.
std::string ui_MenuText(EngineContext& ctx, const MenuEntry& entry);

// Commands of the pop-up menus that the page window passes on to the main window; others are
// dropped.
bool ui_IsForwardedPopupCommand(Command command);

}  // namespace qarnedit
