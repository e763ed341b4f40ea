#pragma once
// What the map view shows and how: one block for the whole editor, shared by both pages.

#include <cstdint>

namespace qarnedit {

// Bits of the show flags. An item shows when the bit of its type (1 to 6) and the bit of its
// team (16 + team) are both set.
enum ShowFlag : uint32_t {
    kShowVehicles = 1u << 1,
    kShowDecorations = 1u << 2,
    kShowPeople = 1u << 3,
    kShowMarkers = 1u << 4,
    kShowBuildings = 1u << 5,
    kShowObjects = 1u << 6,
    kShowFieldsOfView = 1u << 7,
    kShowAreaTriggers = 1u << 8,
    kShowWater = 1u << 9,
    kShowTeam0 = 1u << 16,
    kShowAllTeams = 0x1Fu << 16,  // the five teams
    kShowDetailTextures = 1u << 21,
    kShowCharacterMapEdit = 1u << 22,
    kShowAbsoluteHeight = 1u << 23,
};
// What the main window shows from its start: every kind of item of every team, fields of view,
// area triggers and water; no detail textures, and heights above the ground.
inline constexpr uint32_t kShowAtStart =
    kShowVehicles | kShowDecorations | kShowPeople | kShowMarkers | kShowBuildings | kShowObjects |
    kShowFieldsOfView | kShowAreaTriggers | kShowWater | kShowAllTeams;

// Grid sizes are in map units, 256 to the metre.
inline constexpr int32_t kGridUnitsPerMetre = 256;
// The grid the main window starts with, and the largest its "+" reaches.
inline constexpr int32_t kStartGridSize = 512 * kGridUnitsPerMetre;
inline constexpr int32_t kLargestGridSize = 4096 * kGridUnitsPerMetre;

inline constexpr float kMinZoom = 0.0001f;
inline constexpr float kMaxZoom = 1000.0f;

struct ViewState {
    uint32_t showFlags = kShowAtStart;
    float zoom = 0.001f;
    int32_t centerX = 0, centerY = 0, centerZ = 0;
    int32_t mapMode = 0;  // 0 colour, 1 relief, 2 edges, 4 no terrain
    int32_t insertMode = 0;
    int32_t paintMode = 0;
    int32_t viewBy = 0;  // 0 type, 1 team, 2 layer
    int32_t gridShown = 1;
    int32_t snap = 0;
    int32_t gridSize = kStartGridSize;
    int32_t currentPage = 0;
    int32_t redrawSuspended = 0;
};

// The start values before the main window sets its own.
void view_InitState(ViewState& state);
// Zoom held inside its range; a value that is no number returns to the start value.
float view_ClampZoom(float zoom);

}  // namespace qarnedit
