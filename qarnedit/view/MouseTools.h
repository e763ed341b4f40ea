#pragma once
// The page window's mouse tools as a state machine over a small host: selecting by click or by
// a dragged rectangle, inserting, moving and pasting, zoom drags and centring, the pop-up menus
// and painting the character map. The window turns its events into calls here and does what
// the host is asked; nothing in here knows a toolkit.

#include <cstdint>
#include <string>

#include "qarnedit/view/Renderer.h"

namespace qarnedit {

struct MissionContext;
struct MissionPage;

enum ToolMode : int32_t {
    kToolNone = 0,
    kToolSelectBand = 3,
    kToolUnselectBand = 4,
    kToolMove = 9,
    kToolPaste = 11
};
enum DragState : int32_t { kDragNone = 0, kDragZoom = 2, kDragPaint = 15 };

struct MouseState {
    int32_t toolMode = kToolNone;
    int32_t dragState = kDragNone;
    int32_t bandAnchorX = 0, bandAnchorY = 0, bandCornerX = 0, bandCornerY = 0;
    int32_t moveAnchorX = 0, moveAnchorY = 0;
    int32_t dragDx = 0, dragDy = 0, dragDz = 0;
    int32_t zoomStartX = 0;  // lowest bit set, so never 0
    float zoomAtStart = 0;
};

enum class MouseEvent {
    LeftDown,
    LeftDouble,
    LeftUp,
    Move,
    RightDown,
    RightUp,
    RightDouble,
    MiddleDown,
    MiddleUp,
    MiddleDouble,
};

struct MouseKeys {
    bool shift = false;
    bool ctrl = false;
};

// What the insert dialog answered.
struct InsertChoice {
    bool cancelled = true;
    std::string name;  // the definition chosen
    bool randomFacing = false;
};

// The page window and what stands around it, as the tools need them.
class PageHost {
public:
    virtual ~PageHost() = default;
    virtual void captureMouse() {}
    virtual void releaseMouse() {}
    // A full redraw of the current page (with the drag preview) shown at once.
    virtual void redraw() = 0;
    // The render target as it is, copied to the window.
    virtual void blit() = 0;
    // The page window repainted at its next paint.
    virtual void invalidate() {}
    virtual void refreshItemInfo() {}
    virtual void refreshCenterInfo() {}
    // The selection rectangle in exclusive-or: drawing it twice erases it.
    virtual void drawRubberBand(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void showItemMenu(int32_t px, int32_t py) = 0;
    virtual void showMapMenu(int32_t px, int32_t py) = 0;
    // True while another mouse move waits, so a burst of moves draws once.
    virtual bool moreMovesQueued() { return false; }
    virtual InsertChoice askInsertItem() = 0;
    // A number from 0 to bound - 1.
    virtual int32_t random(int32_t bound) = 0;
    // Models of definitions newly used by the page are loaded (with their progress text).
    virtual void loadNewModels() {}
};

// Everything the map view edits: the view, the two pages, the clipboard page, the mouse.
struct EditorView {
    MissionContext* mission = nullptr;
    ViewState state;
    Renderer renderer;
    MissionPage* pages[2] = {nullptr, nullptr};
    MissionPage* clipboard = nullptr;
    MouseState mouse;
    // The character-map strip of each page: its scroll position (0 to 52), the character that
    // painting puts down, and whether the tiles show as colour or as their alpha.
    struct Strip {
        int32_t scroll = 0, chosen = 0, alphaView = 0;
    } strips[2];

    MissionPage& current() const { return *pages[state.currentPage == 1 ? 1 : 0]; }
    Strip& currentStrip() { return strips[state.currentPage == 1 ? 1 : 0]; }
};

void page_MouseProc(EditorView& view, PageHost& host, MouseEvent event, MouseKeys keys, int32_t px,
                    int32_t py);

int page_NearestItem(EditorView& view, const MissionPage& page, int32_t px, int32_t py);
void page_ClickSelect(EditorView& view, PageHost& host, MissionPage& page, int32_t px, int32_t py);
void page_BoxSelect(EditorView& view, PageHost& host, MissionPage& page, int32_t x1, int32_t y1,
                    int32_t x2, int32_t y2, int select);
int view_ItemToScreen(const Renderer& r, int32_t x, int32_t y, int32_t z, int32_t& sx, int32_t& sy);
// Index of the new item, or -1 when cancelled, unknown or the page is full.
int page_InsertItemAt(EditorView& view, PageHost& host, int32_t px, int32_t py);
void view_SnapToGrid(const ViewState& state, int32_t& x, int32_t& y, int32_t& z);
void page_Invalidate(EditorView& view, PageHost& host);
// The moved or pasted items at the drag offsets, drawn over the finished view.
void view_DrawDragPreview(EditorView& view);
// 1 when the cell under the pixel took the character (and the window was invalidated).
int map_PaintCell(EditorView& view, PageHost& host, MissionPage& page, uint8_t character,
                  int32_t px, int32_t py);
int32_t strip_TileAt(int32_t scroll, int32_t x, int32_t y);

// Arming a move (the Move command) and a paste (the Paste command).
void page_ArmMove(EditorView& view);
void page_ArmPaste(EditorView& view);

}  // namespace qarnedit
