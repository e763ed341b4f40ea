#pragma once
// The page window: shows the map view rendered into our own framebuffer and turns the mouse
// into the editing tools. Full redraws are coalesced: asking for one marks the picture stale,
// and the next paint renders it once, however many mouse moves asked in between.

#include <QImage>
#include <QWidget>
#include <vector>

#include "qarnedit/view/MouseTools.h"
#include "qarnedit/view/Renderer.h"

namespace qarnedit {

class MainWindow;

class PageWindow final : public QWidget, public PageHost, public RenderHost {
    Q_OBJECT
public:
    PageWindow(MainWindow& main, EditorView& view, QWidget* parent);
    ~PageWindow() override;

    // PageHost and RenderHost.
    void redraw() override;
    void blit() override;
    void invalidate() override;
    void refreshItemInfo() override;
    void refreshCenterInfo() override;
    void drawRubberBand(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void showItemMenu(int32_t px, int32_t py) override;
    void showMapMenu(int32_t px, int32_t py) override;
    InsertChoice askInsertItem() override;
    int32_t random(int32_t bound) override;
    void loadNewModels() override;
    void drawDragPreview() override;

    // The size of the render bitmap (0 x 0 while there is none).
    QSize bitmapSize() const { return {view_.renderer.target.width, view_.renderer.target.height}; }
    // How many full renders ran: a burst of moves between two paints renders once.
    int renderCount() const { return renders_; }
    bool renderPending() const { return stale_; }
    // The picture the last paint showed, as the user saw it.
    const QImage& shownImage() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void makeBitmap(int clientWidth, int clientHeight);
    void render();
    void compose();
    void mouse(MouseEvent event, QMouseEvent* e);
    bool button(QMouseEvent* e, MouseEvent left, MouseEvent right, MouseEvent middle);

    MainWindow& main_;
    EditorView& view_;
    std::vector<uint32_t> bitmap_;
    QImage shown_;
    bool stale_ = true;
    int renders_ = 0;
    bool bitmapWarned_ = false;
};

}  // namespace qarnedit
