#pragma once
// What the map view shows and how: one block for the whole editor, shared by both pages.

#include <cstdint>

namespace qarnedit {

// Bits of the show flags.
enum ShowFlag : uint32_t {
    kShowVehicles = 1u << 1,
    kShowDecorations = 1u << 2,
    kShowPeople = 1u << 3,
    kShowMarkers = 1u << 4,
    kShowFieldsOfView = 1u << 7,
    kShowAreaTriggers = 1u << 8,
    kShowWater = 1u << 9,
    kShowTeam0 = 1u << 16,
    kShowDetailTextures = 1u << 21,
    kShowCharacterMapEdit = 1u << 22,
    kShowAbsoluteHeight = 1u << 23,
};

inline constexpr float kMinZoom = 0.0001f;
inline constexpr float kMaxZoom = 1000.0f;

struct ViewState {
    uint32_t showFlags = 0x1F03FE;
    float zoom = 0.001f;
    int32_t centerX = 0, centerY = 0, centerZ = 0;
    int32_t mapMode = 0;  // 0 colour, 1 relief, 2 edges, 4 no terrain
    int32_t insertMode = 0;
    int32_t paintMode = 0;
    int32_t viewBy = 0;  // 0 type, 1 team, 2 layer
    int32_t gridShown = 1;
    int32_t snap = 0;
    int32_t gridSize = 0x20000;
    int32_t currentPage = 0;
    int32_t redrawSuspended = 0;
};

// The start values before the main window sets its own.
void view_InitState(ViewState& state);
// Zoom held inside its range; a value that is no number returns to the start value.
float view_ClampZoom(float zoom);

}  // namespace qarnedit
