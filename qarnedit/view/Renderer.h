#pragma once
// The map view: a top-down picture of a mission page drawn pixel by pixel into a 32-bit
// framebuffer of ours (0x00RRGGBB), and the conversions between world and screen positions
// that the mouse tools use. No toolkit: the page window hands in the framebuffer and shows it.

#include <cstdint>
#include <vector>

#include "qarnedit/engine/Util.h"
#include "qarnedit/view/ViewState.h"

namespace qarnedit {

struct MissionContext;
struct MissionPage;
struct ModelRecord;

inline constexpr uint32_t kColorSelected = 0xFFFF00;
inline constexpr uint32_t kColorGrid = 0x000000;
inline constexpr uint32_t kColorInnerBoundary = 0x00FF00;
inline constexpr uint32_t kColorOuterBoundary = 0xFF0000;
inline constexpr int32_t kInnerBoundary = 262144;
inline constexpr int32_t kOuterBoundary = 524288;

// What a caller tells about its framebuffer.
struct RenderDescription {
    int32_t width = 0, height = 0;
    int32_t pitch = 0;  // bytes from one row to the next
    void* pixels = nullptr;
    void* unused = nullptr;
    int32_t bitsPerPixel = 32;
};

struct RenderTarget {
    uint32_t* pixels = nullptr;
    std::vector<uint32_t*> rows;  // one per row of the real height
    int32_t width = 0, height = 0, pitch = 0;
};

struct ViewTransform {
    int32_t mapMode = 0;
    float cx = 0, cy = 0, cz = 0;
    float zoom = 0.001f;
    int32_t halfWidth = 0, halfHeight = 0;
};

// Where the finished picture goes and what is drawn over it: the page window.
class RenderHost {
public:
    virtual ~RenderHost() = default;
    virtual void drawDragPreview() {}
    virtual void blit() {}
};

struct Renderer {
    RenderTarget target;
    ViewTransform transform;
    const ViewState* state = nullptr;
    const MissionContext* mission = nullptr;
    RenderHost* host = nullptr;
};

// 1 when the description is usable (32 bits, a pitch that holds a row, pixels), else 0 and the
// target is left empty so nothing draws.
int render_SetTarget(Renderer& r, const RenderDescription& description);

uint32_t pix_Blend(uint32_t detail, uint32_t colour);
// The blend one byte at a time, for processors without the packed instructions.
uint32_t pix_BlendBytes(uint32_t detail, uint32_t colour);

void view_DrawPage(Renderer& r, MissionPage& page);
void view_SetTransform(Renderer& r);
void view_DrawTerrain(Renderer& r, const MissionPage& page);
void view_DrawGrid(Renderer& r);
void view_DrawBoundaries(Renderer& r);
void view_DrawWaypoints(Renderer& r, MissionPage& page);
void view_DrawItems(Renderer& r, const MissionPage& page);
void view_DrawSelectedItems(Renderer& r, const MissionPage& page, int selected, int32_t dx,
                            int32_t dy, int32_t dz);
void view_DrawItem(Renderer& r, const MissionPage& page, int index, int selected);
void view_DrawAreaTriggers(Renderer& r, MissionPage& page);
int view_ItemVisible(const Renderer& r, const MissionPage& page, int index);
int view_AbsoluteHeightShown(const Renderer& r);

void view_DrawWorldLine(Renderer& r, const Vec3& a, const Vec3& b, uint32_t colour);
void view_DrawLine(Renderer& r, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
int view_ScreenToWorld(const Renderer& r, int32_t sx, int32_t sy, int32_t& x, int32_t& y,
                       int32_t& z);

// Symbols; positions in world units, facings in degrees clockwise from north.
void view_DrawArrow(Renderer& r, float x, float y, int32_t facing, float size, int32_t cone,
                    uint32_t colour);
void view_DrawCircleMarker(Renderer& r, float x, float y, int32_t facing, float radius,
                           int32_t cone, uint32_t colour);
void view_DrawModelOutline(Renderer& r, float x, float y, int32_t facing, const ModelRecord& model,
                           int outline, uint32_t colour, int32_t scale);
// The outline a model is drawn with at a screen radius: the wanted level of detail, or the
// highest one the model has below it.
int view_ChooseOutline(const ModelRecord& model, float screenRadius);
// The colour of an item under the view's colour scheme.
uint32_t view_ItemColor(const Renderer& r, const MissionPage& page, int index, int selected);

}  // namespace qarnedit
