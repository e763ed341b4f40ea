/*
 * Shows the strip in a tool window. The scroll, the chosen tile and the alpha view live in the
 * current page's strip fields and not in the window. The scroll bar writes the scroll position
 * there, and follow reads it back into the bar. Each paint composes the picture afresh from the
 * current page's terrain. A left click sets the chosen tile and Tab flips the alpha view, and both
 * repaint at once.
 */
#include "qarnedit/ui/StripWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "qarnedit/mission/Mission.h"
#include "qarnedit/ui/EditorSession.h"
#include "qarnedit/ui/MainWindow.h"
#include "qarnedit/ui/Strip.h"

namespace qarnedit {

StripWindow::StripWindow(MainWindow& main, QWidget* owner)
    : QWidget(owner, Qt::Tool), main_(main), bar_(new QScrollBar(Qt::Horizontal, this)) {
    setObjectName("StripScrollWindow");
    // An empty title makes the window system show the program's name instead.
    setWindowTitle(QStringLiteral("Character Map"));
    // Closing the window also deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // The range matches the clamp in strip_Compose. A page step of 12 scrolls one full view of
    // columns.
    bar_->setRange(0, kStripMaxScroll);
    bar_->setSingleStep(1);
    bar_->setPageStep(12);
    bar_->setFocusPolicy(Qt::NoFocus);
    const int barHeight = bar_->sizeHint().height();
    // The bar sits under the 256-pixel picture, and the fixed size covers both.
    bar_->setGeometry(0, kStripHeight, kStripWidth, barHeight);
    setFixedSize(kStripWidth, kStripHeight + barHeight);
    // The alpha view is switched off each time a strip window is made.
    main_.session().view.currentStrip().alphaView = 0;
    follow();
    // Connected after follow, and follow blocks signals anyway, so setting the starting value
    // writes nothing back.
    connect(bar_, &QScrollBar::valueChanged, this, [this](int value) {
        main_.session().view.currentStrip().scroll = value;
        repaint();
    });
}

void StripWindow::follow() {
    // The blocker keeps setValue from emitting valueChanged, which would write the value back and
    // repaint; signals come back when it goes out of scope.
    const QSignalBlocker quiet(bar_);
    bar_->setValue(main_.session().view.currentStrip().scroll);
    update();
}

void StripWindow::paintEvent(QPaintEvent*) {
    EditorView& view = main_.session().view;
    const EditorView::Strip& s = view.currentStrip();
    strip_Compose(view.current().terrainLayers.get(), s.scroll, s.alphaView != 0, s.chosen,
                  picture_);
    // The image has a fixed size, so it is made once; every paint overwrites all its pixels and
    // forces them opaque.
    if (shown_.isNull()) shown_ = QImage(kStripWidth, kStripHeight, QImage::Format_RGB32);
    for (int y = 0; y < kStripHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shown_.scanLine(y));
        for (int x = 0; x < kStripWidth; ++x)
            row[x] = picture_[size_t(y) * kStripWidth + x] | 0xFF000000u;
    }
    QPainter(this).drawImage(0, 0, shown_);
}

void StripWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    // Points outside the picture are ignored, which leaves the chosen tile unchanged.
    if (at.y() < 0 || at.y() >= kStripHeight || at.x() < 0 || at.x() >= kStripWidth) return;
    EditorView::Strip& s = main_.session().view.currentStrip();
    s.chosen = strip_TileAt(s.scroll, at.x(), at.y());
    repaint();
}

void StripWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Tab) return QWidget::keyPressEvent(event);
    EditorView::Strip& s = main_.session().view.currentStrip();
    // Any non-zero value becomes 0 and 0 becomes 1.
    s.alphaView = s.alphaView ? 0 : 1;
    repaint();
}

// Tab flips the view here instead of moving the focus.
bool StripWindow::focusNextPrevChild(bool) { return false; }

}  // namespace qarnedit
