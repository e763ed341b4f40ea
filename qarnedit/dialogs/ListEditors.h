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

namespace list_ids {
inline constexpr int kWaypointList = 4100, kWaypointDescription = 4101, kWaypointSize = 4102,
                     kWaypointSelect = 4104, kWaypointColor = 4105, kWaypointNoLoop = 4106,
                     kWaypointBlue = 4107, kWaypointRed = 4108, kWaypointPrint = 4109;
inline constexpr int kAreaPrint = 1166, kAreaSelect = 1167, kAreaColor = 1170,
                     kAreaDescription = 1171, kAreaList = 1174;
inline constexpr int kGroupList = 4600, kGroupDescription = 4601, kGroupSize = 4602,
                     kGroupSelect = 4603, kGroupCommander = 4605, kGroupFlag1 = 4606,
                     kGroupFlag2 = 4607, kGroupPrint = 4608;
inline constexpr int kWavList = 4700, kWavDescription = 4703, kWavFile = 4705;
inline constexpr int kLayerList = 4900, kLayerName = 4902, kLayerColor = 1238;
inline constexpr int kLayerCheck0 = 4800, kShowAll = 4851, kHideAll = 4852, kDefaultLayer = 4853;
inline constexpr int kRedName1 = 5010, kBlueName1 = 5020;
}  // namespace list_ids

}  // namespace qarnedit::dlg
