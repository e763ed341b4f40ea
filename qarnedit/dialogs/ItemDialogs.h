#pragma once
// The item dialogs: "Insert Item" (INSERTITEM) chooses what the next click on the map inserts,
// "Item Attributes" (ITEMATTRIBUTES) edits the selected items, and "Numeric Move/Copy"
// (NUMERICMC) asks for an offset. The insert and offset settings live for the whole run; the
// editor keeps one of each and hands them in.

#include <cstdint>
#include <set>
#include <string>

#include "qarnedit/dialogs/DlgKit.h"
#include "qarnedit/mission/Mission.h"
#include "qarnedit/view/MouseTools.h"

namespace qarnedit::dlg {

struct InsertSettings {
    int kind = 0;      // 0 none chosen yet, else the item type 1 to 6
    std::string name;  // the definition's display name (Windows-1252), at most 63 characters
    bool randomFacing = false;
    bool cancelled = false;
};

// Opens Insert Item; true when it ended with OK.
bool ui_InsertItem(DlgEnv& env, InsertSettings& settings);
// Insert Item as the page window asks it: a choice without a definition counts as cancelled,
// so a click never inserts an item the user did not pick.
InsertChoice ui_AskInsertItem(DlgEnv& env, InsertSettings& settings);

struct NumericMoveSettings {
    bool move = false;               // else copy
    int32_t dx = 0, dy = 0, dz = 0;  // 1/256 m
    bool cancelled = false;
};

// Opens Numeric Move/Copy; true when it ended with OK (the settings then hold the offsets).
bool ui_NumericMove(DlgEnv& env, NumericMoveSettings& settings);

// Opens Item Attributes on the page's selection (nothing happens without one); true when it
// ended with OK. The absolute-height switch acts at once on env.view, also when cancelled, so
// the caller sets its tool-column box from env.view and redraws the page afterwards.
bool ui_ItemAttributes(DlgEnv& env, MissionPage& page);

// The attribute controls that stay enabled for the page's selected items, each counted with its
// own type and with `defId`, or its own definition when `defId` is -1.
std::set<int> ui_AttributeControlsEnabled(const MissionPage& page, int32_t defId);
// The 48 controls that depend on the kind of item.
const std::set<int>& ui_AttributeControls();

}  // namespace qarnedit::dlg
