/*
 * Turns mouse events on the map page into editing actions: click or rubber-band selection, item
 * insertion, terrain painting, move and paste drags, shift-right-drag zoom and recentring. All of
 * this state sits in view.mouse, where toolMode holds an armed tool or a band and dragState holds
 * a zoom or paint drag. page_MouseProc sets the view transform and then passes each event to one
 * handler. page_ArmMove and page_ArmPaste set a tool that the next left press commits, and mouse
 * moves update its offsets for view_DrawDragPreview in the meantime. Screen and world conversions,
 * grid snapping and painting into the 1024 by 1024 character map back these handlers.
 */
#include "MouseTools.h"

#include <algorithm>
#include <cstdio>

#include "qarnedit/engine/Util.h"
#include "qarnedit/mission/Mission.h"

namespace qarnedit {

namespace {

// Uses the renderer's current transform, which page_MouseProc sets before any handler runs.
void worldPoint(const EditorView& view, int32_t px, int32_t py, int32_t& x, int32_t& y,
                int32_t& z) {
    view_ScreenToWorld(view.renderer, px, py, x, y, z);
}

// Only x and y snap, since view_SnapToGrid leaves z alone.
void snappedWorldPoint(const EditorView& view, int32_t px, int32_t py, int32_t& x, int32_t& y,
                       int32_t& z) {
    worldPoint(view, px, py, x, y, z);
    view_SnapToGrid(view.state, x, y, z);
}

// Converting a NaN or out-of-range float to int is undefined, so NaN gives 0 and large values
// clamp; 2147483520 is the largest float below 2^31.
int32_t truncToInt(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483520.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The transform is rebuilt right after the centre changes, so later conversions in the same event
// use the new centre.
void setCentre(EditorView& view, PageHost& host, int32_t px, int32_t py) {
    int32_t x, y, z;
    worldPoint(view, px, py, x, y, z);
    view.state.centerX = x;
    view.state.centerY = y;
    view.state.centerZ = z;
    view_SetTransform(view.renderer);
    host.refreshCenterInfo();
    host.redraw();
}

// Only one action is taken per press. With nothing armed, shift or ctrl starts a band, where shift
// wins if both are held. Otherwise insert mode, then paint mode, then click selection is tried, in
// that order. An armed move or paste is committed here rather than on release.
void leftDown(EditorView& view, PageHost& host, MouseKeys keys, int32_t px, int32_t py) {
    MouseState& m = view.mouse;
    MissionPage& page = view.current();
    if (m.toolMode == kToolNone && m.dragState == kDragNone) {
        if (keys.shift || keys.ctrl) {
            m.toolMode = keys.shift ? kToolSelectBand : kToolUnselectBand;
            m.bandAnchorX = m.bandCornerX = px;
            m.bandAnchorY = m.bandCornerY = py;
            host.captureMouse();
        } else if (view.state.insertMode) {
            page_InsertItemAt(view, host, px, py);
        } else if (view.state.paintMode) {
            m.dragState = kDragPaint;
            // Paint mode starts the drag even without terrain layers, but it only paints when
            // layers exist.
            if (page.terrainLayers != nullptr) {
                map_PaintCell(view, host, page, uint8_t(view.currentStrip().chosen), px, py);
                // The modified flag is set whether or not the cell actually changed.
                page.terrainLayers->charMapModified = 1;
            }
        } else {
            page_ClickSelect(view, host, page, px, py);
            host.refreshItemInfo();
        }
        return;
    }
    // A press during a zoom or paint drag does nothing.
    if (m.dragState != kDragNone) return;
    if (m.toolMode == kToolMove) {
        m.toolMode = kToolNone;
        mission_MoveSelection(page, m.dragDx, m.dragDy, m.dragDz,
                              view_AbsoluteHeightShown(view.renderer) != 0);
        host.redraw();
        host.refreshItemInfo();
    } else if (m.toolMode == kToolPaste && view.clipboard != nullptr) {
        int32_t x, y, z;
        snappedWorldPoint(view, px, py, x, y, z);
        mission_CopySelection(page, *view.clipboard, x, y, z);
        m.toolMode = kToolNone;
        host.redraw();
        host.refreshItemInfo();
    }
}

// The band is drawn once more at its last corner, the same erase step mouseMove takes before
// drawing a new corner, and then items inside it are selected or unselected.
void leftUp(EditorView& view, PageHost& host) {
    MouseState& m = view.mouse;
    if (m.toolMode == kToolSelectBand || m.toolMode == kToolUnselectBand) {
        host.drawRubberBand(m.bandAnchorX, m.bandAnchorY, m.bandCornerX, m.bandCornerY);
        page_BoxSelect(view, host, view.current(), m.bandAnchorX, m.bandAnchorY, m.bandCornerX,
                       m.bandCornerY, m.toolMode == kToolSelectBand ? 1 : 0);
        m.toolMode = kToolNone;
        host.refreshItemInfo();
        host.releaseMouse();
    } else if (m.dragState == kDragPaint) {
        m.dragState = kDragNone;
    }
}

// The zoom scales with pointer x against the x where the drag began. From zoomStartX 301 and zoom
// 1.0, x 602 gives 2.0. Results below kMinZoom are ignored and those above kMaxZoom are held at
// it.
void mouseMove(EditorView& view, PageHost& host, int32_t px, int32_t py) {
    MouseState& m = view.mouse;
    if (m.dragState == kDragZoom) {
        if (px >= 2 && px <= 1024) {
            float zoom = m.zoomAtStart * float(px) / float(m.zoomStartX);
            if (zoom >= kMinZoom) view.state.zoom = std::min(zoom, kMaxZoom);
        }
        // Redrawing is skipped while more moves are queued, so a burst of moves costs one redraw.
        if (!host.moreMovesQueued()) host.redraw();
    } else if (m.toolMode == kToolMove || m.toolMode == kToolPaste) {
        int32_t x, y, z;
        snappedWorldPoint(view, px, py, x, y, z);
        // The offset is measured from the anchor set when the tool was armed, and the subtraction
        // is saturated to 32 bits.
        m.dragDx = util_Saturate(int64_t{x} - m.moveAnchorX);
        m.dragDy = util_Saturate(int64_t{y} - m.moveAnchorY);
        // The preview comes with the full redraw, once the burst of moves is over.
        if (!host.moreMovesQueued()) host.redraw();
    } else if (m.toolMode == kToolSelectBand || m.toolMode == kToolUnselectBand) {
        host.drawRubberBand(m.bandAnchorX, m.bandAnchorY, m.bandCornerX, m.bandCornerY);
        m.bandCornerX = px;
        m.bandCornerY = py;
        host.drawRubberBand(m.bandAnchorX, m.bandAnchorY, m.bandCornerX, m.bandCornerY);
    } else if (m.dragState == kDragPaint) {
        MissionPage& page = view.current();
        if (page.terrainLayers != nullptr) {
            map_PaintCell(view, host, page, uint8_t(view.currentStrip().chosen), px, py);
            page.terrainLayers->charMapModified = 1;
        }
    }
}

// The low bit is forced on in zoomStartX, so it is never zero when mouseMove divides by it.
void rightDown(EditorView& view, PageHost& host, MouseKeys keys, int32_t px, int32_t py) {
    MouseState& m = view.mouse;
    if (m.dragState == kDragNone && keys.shift) {
        m.dragState = kDragZoom;
        m.zoomStartX = px | 1;
        m.zoomAtStart = view.state.zoom;
        host.captureMouse();
    } else if (m.dragState == kDragNone && keys.ctrl) {
        setCentre(view, host, px, py);
    } else if (!keys.shift && !keys.ctrl && m.toolMode != kToolNone) {
        // A plain right click with a tool or band active cancels it instead of opening a menu.
        page_Invalidate(view, host);
    } else if (!keys.shift && !keys.ctrl) {
        if (view.current().selCount > 0)
            host.showItemMenu(px, py);
        else
            host.showMapMenu(px, py);
    }
}

}  // namespace

void page_MouseProc(EditorView& view, PageHost& host, MouseEvent event, MouseKeys keys, int32_t px,
                    int32_t py) {
    // Every handler converts coordinates with this transform, so it must be set first.
    view_SetTransform(view.renderer);
    switch (event) {
        case MouseEvent::LeftDown:
        case MouseEvent::LeftDouble:
            leftDown(view, host, keys, px, py);
            break;
        case MouseEvent::LeftUp:
            leftUp(view, host);
            break;
        case MouseEvent::Move:
            mouseMove(view, host, px, py);
            break;
        case MouseEvent::RightDown:
            rightDown(view, host, keys, px, py);
            break;
        case MouseEvent::RightUp:
            // Right release only matters for ending a zoom drag, which redraws unless redraw is
            // suspended.
            if (view.mouse.dragState == kDragZoom) {
                view.mouse.dragState = kDragNone;
                if (!view.state.redrawSuspended) host.redraw();
                host.releaseMouse();
            }
            break;
        case MouseEvent::MiddleDown:
            if (view.mouse.dragState == kDragNone && !keys.shift && !keys.ctrl)
                setCentre(view, host, px, py);
            break;
        case MouseEvent::RightDouble:
        case MouseEvent::MiddleUp:
        case MouseEvent::MiddleDouble:
            break;
    }
}

// Maps world x and y onto the screen, with y pointing up, and ignores z. For example, cx 1000,
// zoom 0.5, halfWidth 400 and x 1200 give sx 100 + 400 = 500. It returns 1 only when the point
// lands inside the render target.
int view_ItemToScreen(const Renderer& r, int32_t x, int32_t y, int32_t, int32_t& sx, int32_t& sy) {
    const ViewTransform& t = r.transform;
    int64_t ix = int64_t(truncToInt((float(x) - t.cx) * t.zoom)) + t.halfWidth;
    int64_t iy = int64_t(t.halfHeight) - truncToInt((float(y) - t.cy) * t.zoom);
    sx = util_Saturate(ix);
    sy = util_Saturate(iy);
    return sx >= 0 && sy >= 0 && sx <= r.target.width - 1 && sy <= r.target.height - 1;
}

int page_NearestItem(EditorView& view, const MissionPage& page, int32_t px, int32_t py) {
    // The search starts at a squared distance of 65536, so only items closer than 256 pixels
    // qualify, and the strict < keeps the first item of a tie.
    int64_t best = 65536;
    int found = -1;
    for (int i = 0; i < page.itemCount && i < kMaxItems; ++i) {
        if (!view_ItemVisible(view.renderer, page, i)) continue;
        int32_t sx, sy;
        const MissionItem& it = page.items[i];
        if (!view_ItemToScreen(view.renderer, it.x, it.y, it.z, sx, sy)) continue;
        int64_t dx = int64_t{sx} - px, dy = int64_t{sy} - py;
        int64_t d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

// Toggles only the nearest item and redraws just that item before the blit.
void page_ClickSelect(EditorView& view, PageHost& host, MissionPage& page, int32_t px, int32_t py) {
    int i = page_NearestItem(view, page, px, py);
    if (i < 0) return;
    int selected = sel_Toggle(page, i);
    view_DrawItem(view.renderer, page, i, selected);
    host.blit();
}

void page_BoxSelect(EditorView& view, PageHost& host, MissionPage& page, int32_t x1, int32_t y1,
                    int32_t x2, int32_t y2, int select) {
    // select 1 adds to the selection and 0 removes from it, and each item inside the rectangle is
    // redrawn to match.
    for (int i = 0; i < page.itemCount && i < kMaxItems; ++i) {
        if (!view_ItemVisible(view.renderer, page, i)) continue;
        int32_t sx, sy;
        const MissionItem& it = page.items[i];
        view_ItemToScreen(view.renderer, it.x, it.y, it.z, sx, sy);
        if (!util_PointInRect(sx, sy, x1, y1, x2, y2)) continue;
        if (select)
            sel_Add(page, i);
        else
            sel_Remove(page, i);
        view_DrawItem(view.renderer, page, i, select);
    }
    host.blit();
}

// Rounds half away from zero, using truncating division: with g 64, 31 gives 0, 32 gives 64, -32
// gives -64 and -31 gives 0.
void view_SnapToGrid(const ViewState& state, int32_t& x, int32_t& y, int32_t&) {
    if (!state.snap || state.gridSize <= 0) return;
    const int64_t g = state.gridSize;
    auto snap = [g](int32_t v) {
        int64_t w = v;
        return util_Saturate(w > 0 ? ((w + g / 2) / g) * g : ((w - g / 2) / g) * g);
    };
    x = snap(x);
    y = snap(y);
}

int page_InsertItemAt(EditorView& view, PageHost& host, int32_t px, int32_t py) {
    int32_t x, y, z;
    snappedWorldPoint(view, px, py, x, y, z);
    InsertChoice choice = host.askInsertItem();
    if (choice.cancelled || view.mission == nullptr) return -1;
    const ItemDefTable& defs = view.mission->items;
    int d = itemdef_IndexByName(defs, choice.name.c_str());
    if (d < 0) return -1;
    // Items with random_size pick a numbered variant. The name is cut after its first '_' and a
    // random number plus one is appended in at least two digits, so "tree_x" with random 2 becomes
    // "tree_03". A name with no '_' keeps its whole text before the number.
    if (defs.defs[d].random_size > 0) {
        std::string base = choice.name;
        size_t cut = base.find('_');
        if (cut != std::string::npos) base.resize(cut + 1);
        char name[80];
        std::snprintf(name, sizeof name, "%s%02i", base.c_str(),
                      int(host.random(defs.defs[d].random_size)) + 1);
        d = itemdef_IndexByName(defs, name);
        if (d < 0) return -1;
    }
    MissionPage& page = view.current();
    int index = mission_AddItem(*view.mission, page, defs.defs[d].id, x, y, z);
    if (index < 0) return -1;
    // New models are loaded before the redraw so the added item can be drawn.
    host.loadNewModels();
    if (choice.randomFacing) page.items[index].facing = host.random(360);
    host.redraw();
    return index;
}

void page_Invalidate(EditorView& view, PageHost& host) {
    // Returns without a redraw when no tool or drag is active.
    if (view.mouse.toolMode == kToolNone && view.mouse.dragState == kDragNone) return;
    view.mouse.toolMode = kToolNone;
    view.mouse.dragState = kDragNone;
    host.redraw();
}

// A move preview shifts the current selection by the drag offsets, while a paste preview shifts
// the clipboard's items.
void view_DrawDragPreview(EditorView& view) {
    const MouseState& m = view.mouse;
    if (m.toolMode == kToolMove)
        view_DrawSelectedItems(view.renderer, view.current(), 1, m.dragDx, m.dragDy, m.dragDz);
    else if (m.toolMode == kToolPaste && view.clipboard != nullptr)
        view_DrawSelectedItems(view.renderer, *view.clipboard, 1, m.dragDx, m.dragDy, m.dragDz);
}

int map_PaintCell(EditorView& view, PageHost& host, MissionPage& page, uint8_t character,
                  int32_t px, int32_t py) {
    if (page.terrainLayers == nullptr) return 0;
    int32_t x, y, z;
    worldPoint(view, px, py, x, y, z);
    // Each cell spans 256 world units, and rows grow as y falls; masking to 0..1023 wraps the map.
    // For example, x 1000 and y -600 give column 3, row 2, which is index 2051.
    uint32_t row = uint32_t((-int64_t{y}) >> 8) & 1023u;
    uint32_t column = uint32_t(int64_t{x} >> 8) & 1023u;
    uint8_t& cell = page.terrainLayers->charMap[size_t(row) * 1024 + column];
    if (cell == character) return 0;
    cell = character;
    host.invalidate();
    // Returns 1 only when the cell changed, which is also when the host is invalidated.
    return 1;
}

int32_t strip_TileAt(int32_t scroll, int32_t x, int32_t y) {
    // Tiles run four per 64-pixel column, top to bottom, and scroll counts whole columns.
    return (scroll + x / 64) * 4 + y / 64;
}

void page_ArmMove(EditorView& view) {
    MissionPage& page = view.current();
    view.mouse.toolMode = kToolMove;
    view.mouse.moveAnchorX = view.mouse.moveAnchorY = 0;
    // The anchor is the last selected item, so the drag offsets are measured from it; with nothing
    // selected the anchor stays at the origin.
    if (page.selCount > 0) {
        const MissionItem& last = page.items[page.selection[page.selCount - 1]];
        view.mouse.moveAnchorX = last.x;
        view.mouse.moveAnchorY = last.y;
    }
    view.mouse.dragDx = view.mouse.dragDy = view.mouse.dragDz = 0;
}

void page_ArmPaste(EditorView& view) {
    // The paste anchor is the origin, so during the drag the offsets equal the snapped pointer
    // position; the commit places the items at the snapped click point directly.
    view.mouse.toolMode = kToolPaste;
    view.mouse.moveAnchorX = view.mouse.moveAnchorY = 0;
    view.mouse.dragDx = view.mouse.dragDy = view.mouse.dragDz = 0;
}

}  // namespace qarnedit
