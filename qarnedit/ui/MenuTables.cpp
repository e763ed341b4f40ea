#include "qarnedit/ui/MenuTables.h"

#include <algorithm>
#include <iterator>

#include "platform/Cp1252.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/TextTable.h"

namespace qarnedit {

namespace {

MenuEntry item(int command, const char* key, const char* text) { return {command, key, text, {}}; }
MenuEntry separator() { return {}; }
MenuEntry submenu(const char* key, const char* text, std::vector<MenuEntry> children) {
    return {0, key, text, std::move(children)};
}

}  // namespace

const std::vector<MenuEntry>& ui_MainMenu() {
    static const std::vector<MenuEntry> menu = {
        submenu(
            "FILE", "&File",
            {
                submenu(nullptr, "&Tools",
                        {
                            submenu(nullptr, "Character Map",
                                    {item(234, nullptr, "Edit"), item(40003, nullptr, "&Save")}),
                            separator(),
                            item(131, nullptr, "Memory Stack.."),
                            item(123, nullptr, "Integrity Check..."),
                        }),
                separator(),
                item(134, "FILE_CLEAR", "&Clear"),
                item(135, "FILE_OPEN", "&Open"),
                item(136, "FILE_SAVE", "&Save"),
                separator(),
                item(207, "FILE_EXPORT", "&Export Binary Mission"),
                separator(),
                item(137, "FILE_EXIT", "E&xit"),
            }),
        submenu("EDIT", "&Edit",
                {
                    item(160, "EDIT_CUT", "Cut"),
                    item(107, "EDIT_COPY", "Copy"),
                    item(161, "EDIT_PASTE", "Paste"),
                    separator(),
                    item(162, "EDIT_DELETE", "Delete"),
                    item(125, nullptr, "&Numeric Move/Copy..."),
                    item(170, nullptr, "I&tem Attributes..."),
                    separator(),
                    item(163, "EDIT_INSERTMODE", "Insert Mode"),
                    separator(),
                    item(40007, "EDIT_BRIEFING", "&Briefing"),
                    item(185, "EDIT_GENERALINFO", "General &Information"),
                    item(225, "EDIT_GROUPS", "&Groups"),
                    item(40004, "EDIT_AREATRIGGERS", "&Area Triggers"),
                    item(223, "EDIT_WAYPOINTS", "&Waypoints"),
                    item(232, nullptr, "Player Wa&ypoint Names"),
                    item(224, "EDIT_EVENTS", "&Events"),
                    item(231, "EDIT_LAYERNAMES", "&Layer Names"),
                    item(227, nullptr, "Wa&v Lists..."),
                    item(40002, nullptr, "Win&d..."),
                    separator(),
                    item(40011, nullptr, "Blink Group Stats"),
                    item(40013, nullptr, "Select Blink Group"),
                }),
        submenu("PAGE", "&Page", {item(165, "PAGE_1", "Page &1"), item(166, "PAGE_2", "Page &2")}),
        submenu("INFO", "&Info", {item(40006, "INFO_ABOUTKVMED", "&About QARNMED")}),
    };
    return menu;
}

const std::vector<MenuEntry>& ui_MapMenu() {
    static const std::vector<MenuEntry> menu = {
        item(163, "EDIT_INSERTMODE", "Insert Mode"),
        separator(),
        item(161, "EDIT_PASTE", "Paste"),
        separator(),
        item(186, "MOUSE_UNHIDEALL", "Unhide All"),
        separator(),
        item(40010, "MOUSE_VIEWBYLAYER", "View by Layer"),
        item(218, "MOUSE_VIEWBYTYPE", "View by Type"),
        item(219, "MOUSE_VIEWBYSIDE", "View by Side"),
    };
    return menu;
}

const std::vector<MenuEntry>& ui_ItemMenu() {
    static const std::vector<MenuEntry> menu = {
        item(170, "EDIT_ITEM_ATTRIBUTES", "Edit Item Attributes"),
        separator(),
        item(160, "EDIT_CUT", "Cut"),
        item(107, "EDIT_COPY", "Copy"),
        item(161, "EDIT_PASTE", "Paste"),
        separator(),
        item(184, "MOUSE_MOVE", "Move"),
        item(125, nullptr, "Numeric Move/Copy..."),
        item(40008, "GROUP_ROTATE", "Group Rotate"),
        separator(),
        item(187, "MOUSE_HIDESELECTED", "Hide Selected"),
        item(188, "MOUSE_HIDEUNSELECTED", "Hide Unselected"),
        item(186, "MOUSE_UNHIDEALL", "Unhide All"),
        separator(),
        item(226, "MOUSE_SELECTTYPE", "Select This Type"),
        separator(),
        item(162, "EDIT_DELETE", "Delete"),
    };
    return menu;
}

std::string ui_MenuText(EngineContext& ctx, const MenuEntry& entry) {
    if (entry.text == nullptr) return {};
    if (entry.key == nullptr) return entry.text;
    // A menu text is shown as it stands, never used as a format: a stray "%" stays visible.
    return platform::cp1252ToUtf8(texttool_GetString(ctx, "Menu Text", entry.key));
}

bool ui_IsForwardedPopupCommand(int command) {
    static const int forwarded[] = {107, 125, 137, 160, 161, 162, 163,   170,   184,
                                    186, 187, 188, 218, 219, 226, 40008, 40010, 40013};
    return std::find(std::begin(forwarded), std::end(forwarded), command) != std::end(forwarded);
}

}  // namespace qarnedit
