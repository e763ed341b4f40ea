#include "qarnedit/ui/Layout.h"

#include <algorithm>

#include "platform/CaseBlindPath.h"
#include "platform/Cp1252.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/TextTable.h"

namespace qarnedit {

std::vector<ToolControl> ui_ToolColumn(CharMetrics m) {
    const int c = m.c, h = m.h;
    const int t = h / 2, b = 7 * h / 4, g = t + 2 * h, s = t + 6 * h;
    using K = ToolKind;
    auto check = [&](int id, const char* key, const char* text, int row) {
        return ToolControl{id, key, text, K::Check, false, {2 * c, s + row * h, 17 * c, h}};
    };
    return {
        {1001, "COLOR_MAP_BUTTON", "C", K::Radio, true, {c, t, 4 * c, b}},
        {1002, "DEPTH_MAP_BUTTON", "H", K::Radio, false, {5 * c, t, 4 * c, b}},
        {1003, "FIRST_ORDER_MAP_BUTTON", "D", K::Radio, false, {9 * c, t, 4 * c, b}},
        {1034, "PAGE_1_BUTTON", "P1", K::Radio, true, {18 * c, t, 4 * c, b}},
        {1035, "PAGE_2_BUTTON", "P2", K::Radio, false, {22 * c, t, 4 * c, b}},
        {1043, "LAYER_BUTTON", "Layers", K::Push, true, {62 * c, t, 20 * c, b}},
        {1010, "UNSELECT_ALL_BUTTON", "Unselect All", K::Push, true, {84 * c, t, 20 * c, b}},
        {1011, "GRID", "Grid:", K::GroupBox, true, {c, g, 25 * c, 4 * h}},
        {1040, "VIEW", "View", K::Check, false, {2 * c, g + h + h / 4, 14 * c, h}},
        {1015, "SNAP_TO_GRID", "Snap", K::Check, false, {2 * c, g + t + 2 * h, 14 * c, h}},
        {1013, "GRID-", "-", K::Push, false, {17 * c, g + h + h / 4, 3 * c, h}},
        {1014, "GRID+", "+", K::Push, false, {21 * c, g + h + h / 4, 3 * c, h}},
        {1012, "DEFAULT_GRID_SIZE", "1m", K::Static, false, {17 * c, g + t + 2 * h, 8 * c, h}},
        {1016, "SHOW", "Show:", K::GroupBox, true, {c, s, 25 * c, t + 17 * h}},
        check(1017, "VEHICLES", "Vehicles", 1),
        check(1018, "PEOPLE", "People", 2),
        check(1019, "BUILDINGS", "Buildings", 3),
        check(1020, "OBJECTS", "Objects", 4),
        check(1021, "DECORATIONS", "Decorations", 5),
        check(1022, "MARKERS", "Markers", 6),
        check(1041, "FOV_CONES", "FOV Cones", 7),
        check(1042, "AREA_TRIGGERS", "Area Triggers", 8),
        check(1044, "WATER", "Water", 9),
        check(1023, "TEAM_BLUE", "Team Blue", 10),
        check(1024, "TEAM_RED", "Team Red", 11),
        check(1025, "TEAM_GREEN", "Team Green", 12),
        check(1046, "TEAM_YELLOW", "Team Yellow", 13),
        check(1047, "TEAM_VIOLET", "Team Violet", 14),
        check(1028, "ABSOLUTE_HEIGHT", "Absolute Height", 15),
    };
}

ChildPlaces ui_ChildPlaces(CharMetrics m, int clientWidth, int clientHeight) {
    const int c = m.c, h = m.h;
    // Edges given as left, top, right, bottom with the right and bottom pixel included.
    auto edges = [](int left, int top, int right, int bottom) {
        return UiRect{left, top, std::max(0, right - left + 1), std::max(0, bottom - top + 1)};
    };
    return {
        edges(27 * c, 3 * h, clientWidth - c, clientHeight - h / 2),
        edges(c, 24 * h, 26 * c, clientHeight - h / 2),
        edges(27 * c, h / 2, 60 * c, 2 * h + h / 8),
    };
}

int ui_RenderBitmapWidth(int pageClientWidth) { return (pageClientWidth + 16) & ~15; }

Command ui_ToolCommand(int controlId) {
    using C = Command;
    static const std::pair<int, Command> table[] = {
        {1001, C::MapColour},
        {1002, C::MapDepth},
        {1003, C::MapFirstOrder},
        {1004, C::MapMode4},
        {1010, C::UnselectAll},
        {1013, C::GridSmaller},
        {1014, C::GridLarger},
        {1015, C::Snap},
        {1017, C::ShowVehicles},
        {1018, C::ShowPeople},
        {1019, C::ShowBuildings},
        {1020, C::ShowObjects},
        {1021, C::ShowDecorations},
        {1022, C::ShowMarkers},
        {1023, C::ShowTeamBlue},
        {1024, C::ShowTeamRed},
        {1025, C::ShowTeamGreen},
        {1026, C::ShowDetailTextures},
        {1027, C::CharacterMapEdit},
        {1028, C::AbsoluteHeight},
        {1034, C::Page1},
        {1035, C::Page2},
        {1036, C::SuspendRedraw},
        {1037, C::ResumeRedraw},
        {1040, C::GridView},
        {1041, C::ShowFovCones},
        {1042, C::ShowAreaTriggers},
        {1043, C::VisibleLayers},
        {1044, C::ShowWater},
        {1046, C::ShowTeamYellow},
        {1047, C::ShowTeamViolet},
    };
    for (const auto& [control, command] : table)
        if (control == controlId) return command;
    return Command::None;
}

const std::vector<ShowToggle>& ui_ShowToggles() {
    using C = Command;
    static const std::vector<ShowToggle> toggles = {
        {C::ShowVehicles, 1, 1017},        {C::ShowPeople, 3, 1018},
        {C::ShowObjects, 6, 1020},         {C::ShowDecorations, 2, 1021},
        {C::ShowBuildings, 5, 1019},       {C::ShowMarkers, 4, 1022},
        {C::ShowTeamBlue, 17, 1023},       {C::ShowTeamRed, 18, 1024},
        {C::ShowTeamGreen, 16, 1025},      {C::ShowTeamYellow, 19, 1046},
        {C::ShowTeamViolet, 20, 1047},     {C::ShowFovCones, 7, 1041},
        {C::ShowAreaTriggers, 8, 1042},    {C::ShowWater, 9, 1044},
        {C::ShowDetailTextures, 21, 1026},
    };
    return toggles;
}

std::string ui_TitleText(EngineContext& ctx, const std::string& path) {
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
    if (size_t at = title.find(marker); at != std::string::npos) title.replace(at, 1, path);
    return title;
}

std::string ui_GridSizeText(EngineContext& ctx, int32_t gridSize) {
    if (gridSize >= 256)
        return platform::cp1252ToUtf8(texttool_Format(ctx, "Med Window Text", "KV_GRID_SIZE_M",
                                                      "%im",
                                                      {static_cast<long long>(gridSize / 256)}));
    return platform::cp1252ToUtf8(texttool_Format(ctx, "Med Window Text", "KV_GRID_SIZE_CM",
                                                  "%.3fcm", {double(gridSize) * 0.390625}));
}

Switches app_ParseCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& a : arguments) {
        line += ' ';
        line += platform::asciiUpper(a);
    }
    return {line.find("/SHOWALL") != std::string::npos, line.find("/16") != std::string::npos};
}

}  // namespace qarnedit
