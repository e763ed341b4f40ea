#pragma once
// The editors of the page's numbered tables: waypoint lists (EDITWAYPOINTS), area triggers
// (EDITAREATRIGGERS), groups (EDITGROUPS), wav lists (WAVLISTS), layer names and colours
// (LAYERNAMES), layer visibility (VISIBLELAYERS) and the player waypoint names (WAYPOINTNAMES).
//
// They write into the page while they are open, and every way of ending them keeps what they
// show: their second button reads "Close". An entry's fields are stored when the user moves to
// another entry, types, changes a colour or flag, and when the dialog ends; an entry the user
// did not touch keeps its bytes.

#include <functional>

#include "qarnedit/dialogs/DlgKit.h"

namespace qarnedit {
struct MissionPage;
}

namespace qarnedit::dlg {

// The printed lists offered by the waypoint, area-trigger and group editors; empty ones do
// nothing.
struct ListPrinters {
    std::function<void(const MissionPage&)> waypoints;
    std::function<void(const MissionPage&)> areaTriggers;
    std::function<void(const MissionPage&)> groups;
};

// Each rebuilds what its dialog shows first (waypoint points, area-trigger bounds, group member
// counts), runs the dialog on the page, redraws the map view afterwards and returns true, as
// every way of ending the dialog keeps its changes.
// The waypoint editor first tells the user when some list holds more markers than the 32 a
// list can keep.
bool ui_EditWaypoints(DlgEnv& env, MissionPage& page, const ListPrinters& printers = {});
bool ui_EditAreaTriggers(DlgEnv& env, MissionPage& page, const ListPrinters& printers = {});
bool ui_EditGroups(DlgEnv& env, MissionPage& page, const ListPrinters& printers = {});
bool ui_EditWavLists(DlgEnv& env, MissionPage& page);
bool ui_EditLayerNames(DlgEnv& env, MissionPage& page);
bool ui_EditVisibleLayers(DlgEnv& env, MissionPage& page);
bool ui_EditWaypointNames(DlgEnv& env, MissionPage& page);

// The dialogs' controls. Id 1 is OK, id 2 Close (also Escape and the close box).
enum class WaypointsCtrl {
    Ok = 1,
    Close = 2,
    ColorLabel = 1000,
    DescriptionLabel = 1194,
    List = 4100,
    Description = 4101,
    Size = 4102,
    Select = 4104,
    Color = 4105,
    NoLoop = 4106,
    Blue = 4107,
    Red = 4108,
    Print = 4109,
};
enum class AreaTriggersCtrl {
    Ok = 1,
    Close = 2,
    ColorLabel = 1000,
    Print = 1166,
    Select = 1167,
    Unused3 = 1168,  // three check boxes and a label of the template without a function
    Unused2 = 1169,
    Color = 1170,
    Description = 1171,
    DescriptionLabel = 1172,
    RotationLabel = 1173,
    List = 1174,
    Unused1 = 1175,
};
enum class GroupsCtrl {
    Ok = 1,
    Close = 2,
    CommanderLabel = -1,
    DescriptionLabel = 1193,
    List = 4600,
    Description = 4601,
    Size = 4602,
    Select = 4603,
    Commander = 4605,
    Flag1 = 4606,
    Flag2 = 4607,
    Print = 4608,
};
enum class WavListsCtrl {
    Ok = 1,
    Close = 2,
    List = 4700,
    DescriptionLabel = 4702,
    Description = 4703,
    FileLabel = 4704,
    File = 4705,
};
enum class LayerNamesCtrl {
    Ok = 1,
    Close = 2,
    Color = 1238,
    List = 4900,
    NameLabel = 4901,
    Name = 4902,
    ColorLabel = 4903,
};
enum class VisibleLayersCtrl {
    Ok = 1,
    Close = 2,
    VisibilityGroup = 1205,
    DefaultLayerLabel = 1206,
    FirstLayer = 4800,  // one check box per layer, in a run
    ShowAll = 4851,
    HideAll = 4852,
    DefaultLayer = 4853,
};
enum class WaypointNamesCtrl {
    Ok = 1,
    Close = 2,
    BlueGroup = -1,
    RedGroup = -2,
    FirstBlueLabel = -10,  // eight labels, counting down
    FirstRedLabel = -20,   // eight labels, counting down
    FirstRed = 5010,       // eight edits in a run
    FirstBlue = 5020,      // eight edits in a run
};

}  // namespace qarnedit::dlg
