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

// Item Attributes' controls, column by column.
enum class AttribCtrl {
    Ok = 1,
    Cancel = 2,
    Column0 = -20,
    Column1 = -21,
    Column2 = -22,

    KindGroup = -1,
    TypeLabel = 4005,
    Serial = 4042,
    SubTypeLabel = 1222,
    SubType = 4000,
    LayerLabel = 1207,
    Layer = 4044,
    MapSymbolLabel = 1220,
    MapSymbol = 4045,
    PositionGroup = 1219,
    MetresLabel = -2,
    CmLabel = -3,
    XLabel = 1216,
    X = 4001,
    XRest = 4010,
    YLabel = 1217,
    Y = 4002,
    YRest = 4011,
    ZLabel = 1218,
    Z = 4003,
    ZRest = 4012,
    Absolute = 1246,
    FacingGroup = 1001,
    HeadingLabel = 1209,
    Facing = 4004,
    PitchLabel = 1208,
    Pitch = 4013,
    RemoveIfGroup = 1221,
    RemoveIfLess = 4014,
    NoLess = 4015,
    NoLessLabel = 1223,
    RemoveIfMore = 4016,
    NoMore = 4017,
    NoMoreLabel = 1224,
    RemoveInMultiplayer = 4018,

    AiVariablesGroup = 1225,
    GroupLabel = 1215,
    Group = 4008,
    GroupRelLabel = -4,
    GroupRel = 4009,
    TeamLabel = 1005,
    Team = 4030,
    NameLabel = 1011,
    Name = 4043,
    AlertLabel = 1004,
    Alert = 4019,
    FovLabel = 1212,
    Fov = 4020,
    AccuracyLabel = 1213,
    Accuracy = 4021,
    PerceptionLabel = 1214,
    Perception = 4022,
    ObliquenessLabel = 1013,
    Obliqueness = 4037,
    WeaponLabel = 1012,
    Weapon = 4031,
    GrenadesLabel = 1249,
    Grenades = 1248,
    WaypointsGroup = 1226,
    WaypointListLabel = 1227,
    WaypointList = 4006,
    WpNumberLabel = 1000,
    WpNumber = 4007,
    WpNameLabel = 1211,
    WpName = 4032,
    WpDistanceLabel = 1210,
    WpDistance = 4029,
    HoldLabel = 1229,
    Hold1 = 1252,
    Hold2 = 1253,
    Hold3 = 1254,
    Hold4 = 1255,
    TimersGroup = 1228,
    MoveTimerLabel = 1014,
    MoveTimer = 4038,
    CrouchTimerLabel = 1015,
    CrouchTimer = 4039,
    AttentionLabel = 1016,
    Attention = 4041,
    AdvanceTimerLabel = 1017,
    AdvanceTimer = 4050,
    DistancesGroup = 1168,
    MaxDistanceLabel = 122,
    MaxDistance = 4024,
    MinDistanceLabel = 1169,
    MinDistance = 4023,

    AiAttributesGroup = 1003,
    Blind = 4025,
    Guarding = 4026,
    BreakLeft = 4027,
    BreakRight = 4028,
    IgnoreGunshots = 4033,
    Standing = 4034,
    Prone = 4035,
    IgnoreYells = 4036,
    Silent = 4046,
    Berserk = 4047,
    ClimbsLadders = 4048,
    NoWater = 4049,
    RollsOver = 4051,
    Coward = 4052,
    Hovering = 4053,
    IgnoreFootsteps = 4054,
    Deaf = 4055,
    BlinkFrame = -5,
    BlinkLabel = 1242,
    BlinkALabel = 1244,
    BlinkA = 1002,
    ParentA = 1241,
    BlinkBLabel = 1245,
    BlinkB = 1006,
    ParentB = 1243,
};

// The attribute controls that stay enabled for the page's selected items, each counted with its
// own type and with `defId`, or its own definition when `defId` is -1.
std::set<AttribCtrl> ui_AttributeControlsEnabled(const MissionPage& page, int32_t defId);
// The 48 controls that depend on the kind of item.
const std::set<AttribCtrl>& ui_AttributeControls();

}  // namespace qarnedit::dlg
