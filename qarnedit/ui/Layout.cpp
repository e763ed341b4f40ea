/*
 * Holds the editor's window geometry and control tables in character cells, c wide and h high, and
 * the short texts the windows show. ui_ToolColumn lists the tool controls with their places.
 * ui_ToolCommand maps a control to the command it sends, and ui_ShowToggles pairs each show
 * command with a number and its control. The other functions give the child window rectangles, the
 * title, the grid size text and the switches read from the arguments.
 */
#include "qarnedit/ui/Layout.h"

#include <algorithm>

#include "platform/CaseBlindPath.h"
#include "platform/Cp1252.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/TextTable.h"
#include "qarnedit/view/ViewState.h"

namespace qarnedit {

std::vector<ToolControl> ui_ToolColumn(CharMetrics m) {
    const int c = m.c, h = m.h;
    // t is half a line, b the button height of 1.75 lines, g the grid box's top and s the show
    // box's top. Example, h=16: t=8, b=28, g=40, s=104.
    const int t = h / 2, b = 7 * h / 4, g = t + 2 * h, s = t + 6 * h;
    using K = ToolKind;
    using T = ToolCtrl;
    // Checkbox row r sits at s + r*h; row 0 is left free for the box's caption, so the list starts
    // at row 1.
    auto check = [&](T id, const char* key, const char* text, int row) {
        return ToolControl{id, key, text, K::Check, false, {2 * c, s + row * h, 17 * c, h}};
    };
    // clang-format off
    return {
        {T::MapColour, "COLOR_MAP_BUTTON", "C", K::Radio, true, {c, t, 4 * c, b}},
        {T::MapDepth, "DEPTH_MAP_BUTTON", "H", K::Radio, false, {5 * c, t, 4 * c, b}},
        {T::MapFirstOrder, "FIRST_ORDER_MAP_BUTTON", "D", K::Radio, false, {9 * c, t, 4 * c, b}},
        {T::Page1, "PAGE_1_BUTTON", "P1", K::Radio, true, {18 * c, t, 4 * c, b}},
        {T::Page2, "PAGE_2_BUTTON", "P2", K::Radio, false, {22 * c, t, 4 * c, b}},
        {T::VisibleLayers, "LAYER_BUTTON", "Layers", K::Push, true, {62 * c, t, 20 * c, b}},
        {T::UnselectAll, "UNSELECT_ALL_BUTTON", "Unselect All", K::Push, true,
         {84 * c, t, 20 * c, b}},
        {T::GridFrame, "GRID", "Grid:", K::GroupBox, true, {c, g, 25 * c, 4 * h}},
        {T::GridView, "VIEW", "View", K::Check, false, {2 * c, g + h + h / 4, 14 * c, h}},
        {T::Snap, "SNAP_TO_GRID", "Snap", K::Check, false, {2 * c, g + t + 2 * h, 14 * c, h}},
        {T::GridSmaller, "GRID-", "-", K::Push, false, {17 * c, g + h + h / 4, 3 * c, h}},
        {T::GridLarger, "GRID+", "+", K::Push, false, {21 * c, g + h + h / 4, 3 * c, h}},
        {T::GridSizeText, "DEFAULT_GRID_SIZE", "1m", K::Static, false,
         {17 * c, g + t + 2 * h, 8 * c, h}},
        {T::ShowFrame, "SHOW", "Show:", K::GroupBox, true, {c, s, 25 * c, t + 17 * h}},
        check(T::ShowVehicles, "VEHICLES", "Vehicles", 1),
        check(T::ShowPeople, "PEOPLE", "People", 2),
        check(T::ShowBuildings, "BUILDINGS", "Buildings", 3),
        check(T::ShowObjects, "OBJECTS", "Objects", 4),
        check(T::ShowDecorations, "DECORATIONS", "Decorations", 5),
        check(T::ShowMarkers, "MARKERS", "Markers", 6),
        check(T::ShowFovCones, "FOV_CONES", "FOV Cones", 7),
        check(T::ShowAreaTriggers, "AREA_TRIGGERS", "Area Triggers", 8),
        check(T::ShowWater, "WATER", "Water", 9),
        check(T::ShowTeamBlue, "TEAM_BLUE", "Team Blue", 10),
        check(T::ShowTeamRed, "TEAM_RED", "Team Red", 11),
        check(T::ShowTeamGreen, "TEAM_GREEN", "Team Green", 12),
        check(T::ShowTeamYellow, "TEAM_YELLOW", "Team Yellow", 13),
        check(T::ShowTeamViolet, "TEAM_VIOLET", "Team Violet", 14),
        check(T::AbsoluteHeight, "ABSOLUTE_HEIGHT", "Absolute Height", 15),
    };
    // clang-format on
}

ChildPlaces ui_ChildPlaces(CharMetrics m, int clientWidth, int clientHeight) {
    const int c = m.c, h = m.h;
    // Edges given as left, top, right, bottom with the right and bottom pixel included.
    auto edges = [](int left, int top, int right, int bottom) {
        // Example: left 10 and right 19 give a width of 10. A window too small to hold the space
        // gives 0 instead of a negative size.
        return UiRect{left, top, std::max(0, right - left + 1), std::max(0, bottom - top + 1)};
    };
    // Example, c=8, h=16 and a client width of 800: the first rectangle runs from x 216 to 792, a
    // width of 577, starting at y 48.
    return {
        edges(27 * c, 3 * h, clientWidth - c, clientHeight - h / 2),
        edges(c, 24 * h, 26 * c, clientHeight - h / 2),
        edges(27 * c, h / 2, 60 * c, 2 * h + h / 8),
    };
}

// Adds 16 and rounds down to a multiple of 16, giving the next multiple strictly above the width:
// 100 gives 112, and 96 gives 112.
int ui_RenderBitmapWidth(int pageClientWidth) { return (pageClientWidth + 16) & ~15; }

Command ui_ToolCommand(ToolCtrl control) {
    using C = Command;
    using T = ToolCtrl;
    // Boxes and static texts such as GridFrame, ShowFrame and GridSizeText have no entry, so they
    // map to Command::None. The table also holds controls that ui_ToolColumn does not list.
    static const std::pair<ToolCtrl, Command> table[] = {
        {T::MapColour, C::MapColour},
        {T::MapDepth, C::MapDepth},
        {T::MapFirstOrder, C::MapFirstOrder},
        {T::MapMode4, C::MapMode4},
        {T::UnselectAll, C::UnselectAll},
        {T::GridSmaller, C::GridSmaller},
        {T::GridLarger, C::GridLarger},
        {T::Snap, C::Snap},
        {T::ShowVehicles, C::ShowVehicles},
        {T::ShowPeople, C::ShowPeople},
        {T::ShowBuildings, C::ShowBuildings},
        {T::ShowObjects, C::ShowObjects},
        {T::ShowDecorations, C::ShowDecorations},
        {T::ShowMarkers, C::ShowMarkers},
        {T::ShowTeamBlue, C::ShowTeamBlue},
        {T::ShowTeamRed, C::ShowTeamRed},
        {T::ShowTeamGreen, C::ShowTeamGreen},
        {T::ShowDetailTextures, C::ShowDetailTextures},
        {T::CharacterMapEdit, C::CharacterMapEdit},
        {T::AbsoluteHeight, C::AbsoluteHeight},
        {T::Page1, C::Page1},
        {T::Page2, C::Page2},
        {T::SuspendRedraw, C::SuspendRedraw},
        {T::ResumeRedraw, C::ResumeRedraw},
        {T::GridView, C::GridView},
        {T::ShowFovCones, C::ShowFovCones},
        {T::ShowAreaTriggers, C::ShowAreaTriggers},
        {T::VisibleLayers, C::VisibleLayers},
        {T::ShowWater, C::ShowWater},
        {T::ShowTeamYellow, C::ShowTeamYellow},
        {T::ShowTeamViolet, C::ShowTeamViolet},
    };
    for (const auto& [c, command] : table)
        if (c == control) return command;
    return Command::None;
}

const std::vector<ShowToggle>& ui_ShowToggles() {
    using C = Command;
    using T = ToolCtrl;
    // Built once on first call and returned by reference for the rest of the run.
    static const std::vector<ShowToggle> toggles = {
        {C::ShowVehicles, 1, T::ShowVehicles},
        {C::ShowPeople, 3, T::ShowPeople},
        {C::ShowObjects, 6, T::ShowObjects},
        {C::ShowDecorations, 2, T::ShowDecorations},
        {C::ShowBuildings, 5, T::ShowBuildings},
        {C::ShowMarkers, 4, T::ShowMarkers},
        {C::ShowTeamBlue, 17, T::ShowTeamBlue},
        {C::ShowTeamRed, 18, T::ShowTeamRed},
        {C::ShowTeamGreen, 16, T::ShowTeamGreen},
        {C::ShowTeamYellow, 19, T::ShowTeamYellow},
        {C::ShowTeamViolet, 20, T::ShowTeamViolet},
        {C::ShowFovCones, 7, T::ShowFovCones},
        {C::ShowAreaTriggers, 8, T::ShowAreaTriggers},
        {C::ShowWater, 9, T::ShowWater},
        {C::ShowDetailTextures, 21, T::ShowDetailTextures},
    };
    return toggles;
}

std::string ui_TitleText(EngineContext& ctx, const std::string& path) {
    // The consumer text is looked up first, because both title forms insert it.
    const std::string consumer = texttool_Format(ctx, "Dialog Message", "CONSUMER", "Consumer");
    if (path.empty())
        return platform::cp1252ToUtf8(texttool_Format(ctx, "Dialog Message", "KVMED_TITLE",
                                                      "QARNMED %s %s",
                                                      {consumer, std::string_view("2001")}));
    // The table's texts are in the game's code page and the path is UTF-8: the path goes in
    // after the rest is converted, in the place a marker held.
    const std::string marker = "\x01";
    std::string title = platform::cp1252ToUtf8(
        texttool_Format(ctx, "Dialog Message", "KVMED_TITLE_PLUS_FNAME", "QARNMED %s %s - %s",
                        {consumer, std::string_view("2001"), marker}));
    // Only the first marker is replaced. A table text without the third %s leaves the path out of
    // the title.
    if (size_t at = title.find(marker); at != std::string::npos) title.replace(at, 1, path);
    return title;
}

std::string ui_GridSizeText(EngineContext& ctx, int32_t gridSize) {
    // A metre or more is shown in whole metres, cut down: 1.5 metres shows as "1m". Anything
    // smaller is shown in centimetres with three decimals: half a metre shows as "50.000cm".
    if (gridSize >= kGridUnitsPerMetre)
        return platform::cp1252ToUtf8(
            texttool_Format(ctx, "Med Window Text", "KV_GRID_SIZE_M", "%im",
                            {static_cast<long long>(gridSize / kGridUnitsPerMetre)}));
    return platform::cp1252ToUtf8(texttool_Format(ctx, "Med Window Text", "KV_GRID_SIZE_CM",
                                                  "%.3fcm",
                                                  {double(gridSize) * 100 / kGridUnitsPerMetre}));
}

Switches app_ParseCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& a : arguments) {
        line += ' ';
        // Every argument is upper-cased and joined after a space, so "/showall" in any case
        // matches. The search looks for each switch as a substring anywhere in the joined text.
        line += platform::asciiUpper(a);
    }
    return {line.find("/SHOWALL") != std::string::npos, line.find("/16") != std::string::npos};
}

}  // namespace qarnedit
