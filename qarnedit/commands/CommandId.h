#pragma once
// The main window's command numbers. Menus, the tool column, the keys, the pop-up menus and the
// information windows all send these; the values are the original resource numbers, so that a
// command can be found by the number its menu entry or button carried.

#include <ostream>

namespace qarnedit {

enum class Command : int {
    None = 0,  // a separator or submenu, a key without a command, a control that only takes focus
    MapColour = 101,
    MapDepth = 102,
    MapFirstOrder = 103,
    MapMode4 = 105,
    Copy = 107,
    Snap = 111,
    GetCenter = 115,
    IntegrityCheck = 123,
    NumericMoveCopy = 125,
    MemoryStack = 131,
    Clear = 134,
    Open = 135,
    Save = 136,
    Exit = 137,
    UnselectAll = 144,
    GridView = 145,
    GridLarger = 146,
    GridSmaller = 147,
    ShowVehicles = 148,
    ShowPeople = 149,
    ShowObjects = 150,
    ShowDecorations = 151,
    ShowBuildings = 152,
    ShowMarkers = 153,
    ShowTeamBlue = 154,
    ShowTeamRed = 155,
    Cut = 160,
    Paste = 161,
    Delete = 162,
    InsertMode = 163,
    Page1 = 165,
    Page2 = 166,
    ItemAttributes = 170,
    Move = 184,
    GeneralInfo = 185,
    UnhideAll = 186,
    HideSelected = 187,
    HideUnselected = 188,
    ExportBinary = 207,
    SuspendRedraw = 208,
    ResumeRedraw = 216,
    ShowTeamGreen = 217,
    ViewByType = 218,
    ViewBySide = 219,
    ShowTeamYellow = 220,
    ShowTeamViolet = 221,
    Waypoints = 223,
    Events = 224,
    Groups = 225,
    SelectThisType = 226,
    WavLists = 227,
    ShowFovCones = 228,
    ShowAreaTriggers = 229,
    VisibleLayers = 230,
    LayerNames = 231,
    WaypointNames = 232,
    ShowDetailTextures = 233,
    CharacterMapEdit = 234,
    AbsoluteHeight = 235,
    ShowWater = 1045,
    Wind = 40002,
    SaveCharacterMap = 40003,
    AreaTriggers = 40004,
    WrapObjects = 40005,
    About = 40006,
    Briefing = 40007,
    GroupRotate = 40008,
    ViewByLayer = 40010,
    BlinkGroupStats = 40011,
    SelectBlinkGroup = 40013,
};

// Messages and test output name a command by its number.
inline std::ostream& operator<<(std::ostream& out, Command c) { return out << static_cast<int>(c); }

}  // namespace qarnedit
