#pragma once
// The main window's menus as one table: the window builds its menu bar and pop-up menus from
// it and binds each item's name to a handler. Other parts of the launcher extend an item by its
// name (a picture, a handler) without touching the table's order.

#include <span>
#include <string_view>

namespace questral {

struct MenuEntry {
    std::string_view parent;   // "" for a menu of the bar (or a pop-up menu)
    std::string_view name;     // the item's name; "-" for a separator
    std::string_view caption;  // with its "&" mnemonic
    bool inMenuBar = true;     // false for the pop-up menu that never shows in the bar
};

// Every menu of the main window, in order; a menu's items follow the menu's own row, and an
// item that is itself a parent holds a submenu.
std::span<const MenuEntry> MainMenuTable();

// The item in front of which the user's own programs are listed (after "Add your program").
inline constexpr std::string_view kUserProgramsAfter = "mnu_launchprogram";

}  // namespace questral
