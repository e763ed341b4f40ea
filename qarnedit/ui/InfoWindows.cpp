/*
 * Paints the two information panels from InfoText's output, using the main window's character
 * metrics, and sends clicks back to the main window as commands. Both panels read the session
 * afresh on every paint, so each repaint shows the current selection and centre.
 */
#include "qarnedit/ui/InfoWindows.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "qarnedit/ui/EditorSession.h"
#include "qarnedit/ui/InfoText.h"
#include "qarnedit/ui/MainWindow.h"

namespace qarnedit {

namespace {

constexpr int kMargin = 5;

}  // namespace

void PanelColours(QWidget& w) {
    QPalette p = w.palette();
    // A light or default scheme, where the window is at least as light as its text, gets grey and
    // black. A dark scheme keeps its own colours.
    if (p.color(QPalette::Window).lightness() >= p.color(QPalette::WindowText).lightness()) {
        p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
        p.setColor(QPalette::WindowText, Qt::black);
    }
    w.setPalette(p);
    // Without auto-fill the palette's window colour would not be painted behind the text.
    w.setAutoFillBackground(true);
}

ItemInfoWindow::ItemInfoWindow(MainWindow& main, QWidget* parent) : QWidget(parent), main_(main) {
    setObjectName("ItemInfoWindow");
    PanelColours(*this);
}

void ItemInfoWindow::paintEvent(QPaintEvent*) {
    EditorSession& s = main_.session();
    const CharMetrics m = main_.metrics();
    QPainter p(this);
    const int ascent = p.fontMetrics().ascent();
    // shown_ is rebuilt on each paint, so it always matches the last drawing.
    shown_.clear();
    int y = kMargin;
    for (const InfoLine& line : iteminfo_Lines(s.mission, s.view.current(), s.view.state)) {
        // The gap is added before a line is drawn. With h=16 the first line, with no gap, sits at
        // 5; a Line gap moves down 16 and a LineAndHalf gap 24.
        if (line.gap == InfoLine::Gap::Line) y += m.h;
        if (line.gap == InfoLine::Gap::LineAndHalf) y += m.h * 3 / 2;
        const QString text = QString::fromStdString(line.text);
        // y is the top of the line; adding the ascent gives the baseline that drawText expects.
        p.drawText(kMargin + (line.indented ? m.c : 0), y + ascent, text);
        shown_ << text;
    }
}

void ItemInfoWindow::mousePressEvent(QMouseEvent* event) {
    const MouseState& mouse = main_.session().view.mouse;
    // A click opens the attributes only when no tool is active and no drag is under way, so it
    // never interrupts either.
    if (event->button() == Qt::LeftButton && mouse.toolMode == kToolNone &&
        mouse.dragState == kDragNone)
        main_.command(Command::ItemAttributes);
}

CenterInfoWindow::CenterInfoWindow(MainWindow& main, QWidget* parent)
    : QWidget(parent), main_(main) {
    setObjectName("CenterInfoWindow");
    PanelColours(*this);
}

QString CenterInfoWindow::text() const {
    EditorSession& s = main_.session();
    return QString::fromStdString(centerinfo_Text(s.engine, s.view.state));
}

QFont CenterInfoWindow::shownFont() const {
    QFont f = font();
    const QString shown = text();
    const int room = width() - 2 * kMargin;
    // There are at most 8 steps of 90% each, so the font shrinks to about 43% of its size at the
    // smallest. A font set in pixels has no point size, so it shrinks by pixels but never below
    // one. A window with no room keeps the font.
    for (int step = 0; step < 8 && room > 0; ++step) {
        if (QFontMetrics(f).horizontalAdvance(shown) <= room) break;
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * 0.9);
        else
            f.setPixelSize(std::max(1, f.pixelSize() * 9 / 10));
    }
    return f;
}

void CenterInfoWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(shownFont());
    p.drawText(kMargin, kMargin + p.fontMetrics().ascent(), text());
}

void CenterInfoWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && main_.session().view.mouse.dragState == kDragNone)
        main_.command(Command::GetCenter);
}

}  // namespace qarnedit
