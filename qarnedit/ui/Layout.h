#pragma once
// Where the main window's pieces go, in the units of the fixed-pitch font (c the average
// character width, h the line height), and the texts its controls show (in UTF-8, converted
// from the text table's code page). No toolkit here: the
// windows place their widgets from these numbers, and tests check them without a display.

#include <cstdint>
#include <string>
#include <vector>

#include "qarnedit/commands/CommandId.h"

namespace qarnedit {

class EngineContext;

struct CharMetrics {
    int c = 8;
    int h = 16;
};

struct UiRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const UiRect&) const = default;
};

enum class ToolKind { Radio, Push, GroupBox, Check, Static };

// The tool column's controls, each valued by the number the original window gave it. Those that
// send a command are named for it.
enum class ToolCtrl {
    MapColour = 1001,
    MapDepth = 1002,
    MapFirstOrder = 1003,
    MapMode4 = 1004,
    UnselectAll = 1010,
    GridFrame = 1011,
    GridSizeText = 1012,
    GridSmaller = 1013,
    GridLarger = 1014,
    Snap = 1015,
    ShowFrame = 1016,
    ShowVehicles = 1017,
    ShowPeople = 1018,
    ShowBuildings = 1019,
    ShowObjects = 1020,
    ShowDecorations = 1021,
    ShowMarkers = 1022,
    ShowTeamBlue = 1023,
    ShowTeamRed = 1024,
    ShowTeamGreen = 1025,
    ShowDetailTextures = 1026,
    CharacterMapEdit = 1027,
    AbsoluteHeight = 1028,
    Page1 = 1034,
    Page2 = 1035,
    SuspendRedraw = 1036,
    ResumeRedraw = 1037,
    GridView = 1040,
    ShowFovCones = 1041,
    ShowAreaTriggers = 1042,
    VisibleLayers = 1043,
    ShowWater = 1044,
    ShowTeamYellow = 1046,
    ShowTeamViolet = 1047,
};

struct ToolControl {
    ToolCtrl id;
    const char* key;   // "Med Window Text"
    const char* text;  // the text the editor ships under that key
    ToolKind kind;
    bool startsGroup;
    UiRect place;
};

// The tool column in creation order. MapMode4, ShowDetailTextures, CharacterMapEdit,
// SuspendRedraw and ResumeRedraw, which the commands know, are not offered.
std::vector<ToolControl> ui_ToolColumn(CharMetrics m);

// The three child windows, from the main window's client size; right and bottom edges count
// as inside, as the window system measured them.
struct ChildPlaces {
    UiRect page, itemInfo, centerInfo;
};
ChildPlaces ui_ChildPlaces(CharMetrics m, int clientWidth, int clientHeight);

// The render bitmap is 1 to 16 pixels wider than the page window, a multiple of 16, so the
// renderer fills whole blocks.
int ui_RenderBitmapWidth(int pageClientWidth);

// The command a tool-column control sends when clicked; None for the group boxes and the grid
// text, which only take the focus.
Command ui_ToolCommand(ToolCtrl control);

// The show-flag toggles: command, the bit it flips, the check box showing it.
struct ShowToggle {
    Command command;
    int bit;
    ToolCtrl checkBox;
};
const std::vector<ShowToggle>& ui_ShowToggles();

// Caption for a page's file path ("" for a page without a file), in UTF-8.
std::string ui_TitleText(EngineContext& ctx, const std::string& path);
// The grid size as the tool column shows it: whole metres, or centimetres below one metre.
std::string ui_GridSizeText(EngineContext& ctx, int32_t gridSize);

// The two switches of the command line.
struct Switches {
    bool showAll = false;    // "/SHOWALL": hidden definitions are offered too
    bool heights16 = false;  // "/16": R16 heights drawn as a false-colour ramp
};
// Looks only at the arguments after the program's own path, upper-cased, by substring, so
// "/showall" counts and so does "/160"; a folder named like "/home/u/16bit" as the program's
// path does not.
Switches app_ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace qarnedit
