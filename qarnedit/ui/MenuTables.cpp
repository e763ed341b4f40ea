/*
 * Holds the editor's three menus as static trees of MenuEntry values and works out the text each
 * entry shows. Each tree is built on the first call of its function and kept for the program's
 * life, so callers get a lasting reference. Three helpers build every entry. A command item has a
 * text and no children. A separator has every field defaulted, so its text is null. A submenu has
 * the command None and a non-empty list of children. ui_MenuText picks the shown text from an
 * entry's key and text, and ui_IsForwardedPopupCommand decides by a fixed list which pop-up
 * commands go on to the main window.
 */
#include "qarnedit/ui/MenuTables.h"

#include <algorithm>
#include <iterator>

#include "platform/Cp1252.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/TextTable.h"

namespace qarnedit {

namespace {

// Children stay empty, so the entry is neither a submenu nor, while text is non-null, a separator.
MenuEntry item(Command command, const char* key, const char* text) {
    return {command, key, text, {}};
}
// Value-initialised: text is null, which is the test MenuEntry::separator() makes, and the key and
// command stay null and None.
MenuEntry separator() { return {}; }
// The command stays None, so choosing the entry itself sends nothing. The key may be null, as for
// Tools and Character Map, and then the text given here is shown.
MenuEntry submenu(const char* key, const char* text, std::vector<MenuEntry> children) {
    return {Command::None, key, text, std::move(children)};
}

}  // namespace

// A function-local static: the vector is built once, on the first call, and the returned reference
// stays valid until the program ends. The top level holds four submenus. Under File, Tools nests a
// Character Map submenu, so the tree is up to three levels deep there.
const std::vector<MenuEntry>& ui_MainMenu() {
    static const std::vector<MenuEntry> menu = {
        submenu("FILE", "&File",
                {
                    submenu(nullptr, "&Tools",
                            {
                                submenu(nullptr, "Character Map",
                                        {item(Command::CharacterMapEdit, nullptr, "Edit"),
                                         item(Command::SaveCharacterMap, nullptr, "&Save")}),
                                separator(),
                                item(Command::MemoryStack, nullptr, "Memory Stack.."),
                                item(Command::IntegrityCheck, nullptr, "Integrity Check..."),
                            }),
                    separator(),
                    item(Command::Clear, "FILE_CLEAR", "&Clear"),
                    item(Command::Open, "FILE_OPEN", "&Open"),
                    item(Command::Save, "FILE_SAVE", "&Save"),
                    separator(),
                    item(Command::ExportBinary, "FILE_EXPORT", "&Export Binary Mission"),
                    separator(),
                    item(Command::Exit, "FILE_EXIT", "E&xit"),
                }),
        submenu("EDIT", "&Edit",
                {
                    item(Command::Cut, "EDIT_CUT", "Cut"),
                    item(Command::Copy, "EDIT_COPY", "Copy"),
                    item(Command::Paste, "EDIT_PASTE", "Paste"),
                    separator(),
                    item(Command::Delete, "EDIT_DELETE", "Delete"),
                    item(Command::NumericMoveCopy, nullptr, "&Numeric Move/Copy..."),
                    item(Command::ItemAttributes, nullptr, "I&tem Attributes..."),
                    separator(),
                    item(Command::InsertMode, "EDIT_INSERTMODE", "Insert Mode"),
                    separator(),
                    item(Command::Briefing, "EDIT_BRIEFING", "&Briefing"),
                    item(Command::GeneralInfo, "EDIT_GENERALINFO", "General &Information"),
                    item(Command::Groups, "EDIT_GROUPS", "&Groups"),
                    item(Command::AreaTriggers, "EDIT_AREATRIGGERS", "&Area Triggers"),
                    item(Command::Waypoints, "EDIT_WAYPOINTS", "&Waypoints"),
                    item(Command::WaypointNames, nullptr, "Player Wa&ypoint Names"),
                    item(Command::Events, "EDIT_EVENTS", "&Events"),
                    item(Command::LayerNames, "EDIT_LAYERNAMES", "&Layer Names"),
                    item(Command::WavLists, nullptr, "Wa&v Lists..."),
                    item(Command::Wind, nullptr, "Win&d..."),
                    separator(),
                    item(Command::BlinkGroupStats, nullptr, "Blink Group Stats"),
                    item(Command::SelectBlinkGroup, nullptr, "Select Blink Group"),
                }),
        submenu(
            "PAGE", "&Page",
            {item(Command::Page1, "PAGE_1", "Page &1"), item(Command::Page2, "PAGE_2", "Page &2")}),
        submenu("INFO", "&Info", {item(Command::About, "INFO_ABOUTKVMED", "&About QARNMED")}),
    };
    return menu;
}

// A flat list with no submenus. Its keys are the main menu's own, such as "EDIT_INSERTMODE", so
// both menus show the same text for the same command.
const std::vector<MenuEntry>& ui_MapMenu() {
    static const std::vector<MenuEntry> menu = {
        item(Command::InsertMode, "EDIT_INSERTMODE", "Insert Mode"),
        separator(),
        item(Command::Paste, "EDIT_PASTE", "Paste"),
        separator(),
        item(Command::UnhideAll, "MOUSE_UNHIDEALL", "Unhide All"),
        separator(),
        item(Command::ViewByLayer, "MOUSE_VIEWBYLAYER", "View by Layer"),
        item(Command::ViewByType, "MOUSE_VIEWBYTYPE", "View by Type"),
        item(Command::ViewBySide, "MOUSE_VIEWBYSIDE", "View by Side"),
    };
    return menu;
}

// Also flat. Numeric Move/Copy has no key here either, so it shows this text and not a table
// string.
const std::vector<MenuEntry>& ui_ItemMenu() {
    static const std::vector<MenuEntry> menu = {
        item(Command::ItemAttributes, "EDIT_ITEM_ATTRIBUTES", "Edit Item Attributes"),
        separator(),
        item(Command::Cut, "EDIT_CUT", "Cut"),
        item(Command::Copy, "EDIT_COPY", "Copy"),
        item(Command::Paste, "EDIT_PASTE", "Paste"),
        separator(),
        item(Command::Move, "MOUSE_MOVE", "Move"),
        item(Command::NumericMoveCopy, nullptr, "Numeric Move/Copy..."),
        item(Command::GroupRotate, "GROUP_ROTATE", "Group Rotate"),
        separator(),
        item(Command::HideSelected, "MOUSE_HIDESELECTED", "Hide Selected"),
        item(Command::HideUnselected, "MOUSE_HIDEUNSELECTED", "Hide Unselected"),
        item(Command::UnhideAll, "MOUSE_UNHIDEALL", "Unhide All"),
        separator(),
        item(Command::SelectThisType, "MOUSE_SELECTTYPE", "Select This Type"),
        separator(),
        item(Command::Delete, "EDIT_DELETE", "Delete"),
    };
    return menu;
}

// The null-text test comes first, so a separator, whose key is also null, yields an empty string.
// Example: the Copy entry has key "EDIT_COPY", so its text is looked up under that key in "Menu
// Text" and converted from CP1252 to UTF-8. "Memory Stack.." has no key, so it is returned as
// written.
std::string ui_MenuText(EngineContext& ctx, const MenuEntry& entry) {
    if (entry.text == nullptr) return {};
    // A keyless entry gets no table lookup and no code-page conversion; its literal is copied into
    // the result.
    if (entry.key == nullptr) return entry.text;
    // A menu text is shown as it stands, never used as a format: a stray "%" stays visible.
    return platform::cp1252ToUtf8(texttool_GetString(ctx, "Menu Text", entry.key));
}

// A linear search over eighteen commands. A command not in the list, such as Briefing, yields
// false.
bool ui_IsForwardedPopupCommand(Command command) {
    using C = Command;
    static const Command forwarded[] = {C::Copy,        C::NumericMoveCopy, C::Exit,
                                        C::Cut,         C::Paste,           C::Delete,
                                        C::InsertMode,  C::ItemAttributes,  C::Move,
                                        C::UnhideAll,   C::HideSelected,    C::HideUnselected,
                                        C::ViewByType,  C::ViewBySide,      C::SelectThisType,
                                        C::GroupRotate, C::ViewByLayer,     C::SelectBlinkGroup};
    // std::find yields the end iterator when the command is absent, which makes the comparison
    // false.
    return std::find(std::begin(forwarded), std::end(forwarded), command) != std::end(forwarded);
}

}  // namespace qarnedit
