/*
 * Hosts the renderer and the mouse tools inside a Qt widget. The renderer draws into bitmap_,
 * which makeBitmap sizes and hands over through render_SetTarget. invalidate only sets stale_ and
 * schedules a paint; paintEvent renders when the flag is set. compose then copies the rendered
 * rows into shown_, makes them opaque and xors the rubber band over them, and paintEvent adds the
 * mode label. Mouse events become MouseEvent values and go with the Shift and Ctrl state to
 * page_MouseProc, which calls back through the PageHost methods. The constructor registers this
 * widget as the renderer's host, and the destructor withdraws it and detaches the target.
 */
#include "qarnedit/ui/PageWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <new>

#include "qarnedit/ui/EditorSession.h"
#include "qarnedit/ui/Layout.h"
#include "qarnedit/ui/MainWindow.h"

namespace qarnedit {

namespace {

// The rubber band's pen: blue 200 in the renderer's pixel order, drawn by exclusive-or.
constexpr QRgb kBandXor = 0x0000C8;

// Points outside the image are skipped, so a band dragged past the window edge is clipped instead
// of writing past a scan line.
void xorPixel(QImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    row[x] ^= kBandXor;
}

// Swapping the corners lets a band be dragged in any direction. The side loops leave out the two
// corner rows, because a pixel xored twice would cancel back to its old value. Example:
// (5,5)-(2,2) becomes (2,2)-(5,5); rows 2 and 5 are drawn for x 2..5, then columns 2 and 5 for y
// 3..4.
void xorRectangle(QImage& image, int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    for (int x = x1; x <= x2; ++x) {
        xorPixel(image, x, y1);
        if (y2 != y1) xorPixel(image, x, y2);
    }
    for (int y = y1 + 1; y < y2; ++y) {
        xorPixel(image, x1, y);
        if (x2 != x1) xorPixel(image, x2, y);
    }
}

}  // namespace

// Mouse tracking delivers moves with no button held. WA_OpaquePaintEvent stops Qt from clearing
// the background first, which is fine because paintEvent draws shown_ over the whole widget.
PageWindow::PageWindow(MainWindow& main, EditorView& view, QWidget* parent)
    : QWidget(parent), main_(main), view_(view) {
    setObjectName("PageWindow");
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
    view_.renderer.host = this;
}

// The host is cleared only if it still points here, so a window that has since taken over is not
// cut off. Detaching the target keeps the renderer from holding a pointer into bitmap_ once this
// object is gone.
PageWindow::~PageWindow() {
    if (view_.renderer.host == this) view_.renderer.host = nullptr;
    render_SetTarget(view_.renderer, {});
}

void PageWindow::redraw() { invalidate(); }

// Repaints without a new render: compose reuses the picture that is already in the bitmap.
void PageWindow::blit() { update(); }

void PageWindow::invalidate() {
    stale_ = true;
    update();
}

void PageWindow::refreshItemInfo() { main_.refreshItemInfo(); }
void PageWindow::refreshCenterInfo() { main_.refreshCenterInfo(); }

// The band is drawn from the mouse state at each paint; drawing it "twice" is a repaint.
void PageWindow::drawRubberBand(int32_t, int32_t, int32_t, int32_t) { update(); }

// The tools pass widget-local coordinates; the main window is given the matching screen position
// for the pop-up.
void PageWindow::showItemMenu(int32_t px, int32_t py) {
    main_.popupItemMenu(mapToGlobal(QPoint(px, py)));
}

void PageWindow::showMapMenu(int32_t px, int32_t py) {
    main_.popupMapMenu(mapToGlobal(QPoint(px, py)));
}

// With no insert dialog installed, the default InsertChoice is returned.
InsertChoice PageWindow::askInsertItem() {
    return main_.insertDialog ? main_.insertDialog() : InsertChoice{};
}

// A non-positive bound yields 0 without touching the random source.
int32_t PageWindow::random(int32_t bound) {
    if (bound <= 0) return 0;
    return int32_t(platform::randomIndex(main_.randomSource(), size_t(bound)));
}

void PageWindow::loadNewModels() { main_.showLoadingModels(); }

void PageWindow::drawDragPreview() { view_DrawDragPreview(view_); }

// The target is detached before bitmap_ is freed, so the renderer never holds freed pixels. The
// row is ui_RenderBitmapWidth wide, which can differ from the client width, and the stride is four
// bytes per pixel. A zero or negative size leaves no target.
void PageWindow::makeBitmap(int clientWidth, int clientHeight) {
    render_SetTarget(view_.renderer, {});
    bitmap_.clear();
    if (clientWidth <= 0 || clientHeight <= 0) return;
    const int width = ui_RenderBitmapWidth(clientWidth);
    try {
        // The product is taken in size_t so a large window cannot overflow int. A failed
        // allocation leaves the buffer empty, and a null pixel pointer goes to render_SetTarget.
        bitmap_.assign(size_t(width) * size_t(clientHeight), 0);
    } catch (const std::bad_alloc&) {
        bitmap_.clear();
    }
    RenderDescription d{
        width, clientHeight, width * 4, bitmap_.empty() ? nullptr : bitmap_.data(), nullptr, 32};
    // Success resets the flag, so a later failure warns again.
    if (render_SetTarget(view_.renderer, d)) {
        bitmapWarned_ = false;
        return;
    }
    // Without a bitmap nothing is drawn; the user hears about it once, not at every resize.
    bitmap_.clear();
    if (!bitmapWarned_) {
        bitmapWarned_ = true;
        main_.warnNoBitmap();
    }
}

// With no target pixels there is nothing to draw into. When mapMode is outside 0..2, the bitmap is
// cleared to black before the page is drawn. renders_ counts the full renders for renderCount.
void PageWindow::render() {
    if (view_.renderer.target.pixels == nullptr) return;
    // A map mode without a terrain layer starts from black rather than from the last picture.
    if (view_.state.mapMode < 0 || view_.state.mapMode > 2)
        std::fill(bitmap_.begin(), bitmap_.end(), 0u);
    view_DrawPage(view_.renderer, view_.current());
    ++renders_;
}

// The copy covers only the area that both the widget and the target have; the black fill covers
// the rest. Each row is read through t.rows, so the bitmap's wider rows are handled. shown_ is
// allocated again only when the widget size changes.
void PageWindow::compose() {
    const RenderTarget& t = view_.renderer.target;
    const int w = std::min(width(), t.width), h = std::min(height(), t.height);
    if (shown_.size() != size()) shown_ = QImage(size(), QImage::Format_RGB32);
    shown_.fill(Qt::black);
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(shown_.scanLine(y));
        const uint32_t* in = t.rows[size_t(y)];
        // The renderer leaves other bits in the top byte; the display wants it opaque.
        for (int x = 0; x < w; ++x) out[x] = in[x] | 0xFF000000u;
    }
    const MouseState& m = view_.mouse;
    // The band goes onto shown_ and never into the bitmap, so the next compose starts from a clean
    // picture and needs no second xor to erase it.
    if (m.toolMode == kToolSelectBand || m.toolMode == kToolUnselectBand)
        xorRectangle(shown_, m.bandAnchorX, m.bandAnchorY, m.bandCornerX, m.bandCornerY);
}

// The flag is cleared before render, so an invalidate that arrives during the render stays pending
// for the next paint. However many requests came in between, each paint renders at most once.
void PageWindow::paintEvent(QPaintEvent*) {
    if (stale_) {
        stale_ = false;
        render();
    }
    compose();
    QPainter p(this);
    p.drawImage(0, 0, shown_);
    // Insert mode wins over paint mode. The label comes from the "Tool Modes" text table and is
    // placed 10 pixels in from the top and right edges.
    const char* key = view_.state.insertMode  ? "INSERT_MODE"
                      : view_.state.paintMode ? "PAINT_MODE"
                                              : nullptr;
    if (key != nullptr) {
        p.setPen(Qt::black);
        p.drawText(rect().adjusted(0, 10, -10, 0),
                   Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                   QString::fromStdString(ui_Text(main_.session().engine, "Tool Modes", key)));
    }
}

// The new bitmap holds zeros, so the picture has to be rendered again before it can be shown.
void PageWindow::resizeEvent(QResizeEvent*) {
    makeBitmap(width(), height());
    invalidate();
}

// The position is rounded to whole pixels. Only Shift and Ctrl reach the tools; other modifiers
// are dropped.
void PageWindow::mouse(MouseEvent event, QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    MouseKeys keys{(e->modifiers() & Qt::ShiftModifier) != 0,
                   (e->modifiers() & Qt::ControlModifier) != 0};
    page_MouseProc(view_, *this, event, keys, at.x(), at.y());
}

// The tools know the left, right and middle buttons; any other button is left to Qt.
bool PageWindow::button(QMouseEvent* e, MouseEvent left, MouseEvent right, MouseEvent middle) {
    // Returning false tells the caller to pass the event to QWidget's default handling.
    switch (e->button()) {
        case Qt::LeftButton:
            mouse(left, e);
            return true;
        case Qt::RightButton:
            mouse(right, e);
            return true;
        case Qt::MiddleButton:
            mouse(middle, e);
            return true;
        default:
            return false;
    }
}

void PageWindow::mousePressEvent(QMouseEvent* e) {
    if (!button(e, MouseEvent::LeftDown, MouseEvent::RightDown, MouseEvent::MiddleDown))
        QWidget::mousePressEvent(e);
}

void PageWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (!button(e, MouseEvent::LeftUp, MouseEvent::RightUp, MouseEvent::MiddleUp))
        QWidget::mouseReleaseEvent(e);
}

void PageWindow::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!button(e, MouseEvent::LeftDouble, MouseEvent::RightDouble, MouseEvent::MiddleDouble))
        QWidget::mouseDoubleClickEvent(e);
}

// Every move reaches the tools whatever button is held, and mouse tracking delivers moves with no
// button held too.
void PageWindow::mouseMoveEvent(QMouseEvent* e) { mouse(MouseEvent::Move, e); }

}  // namespace qarnedit
