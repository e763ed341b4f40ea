// The list as a desktop at 125 % or 150 % shows it: each row drawn once, at the screen's own
// pixels, and no screen pixel of the list left unpainted. CTest runs these tests at 96 dpi and
// again with QT_FONT_DPI=120 and QT_SCALE_FACTOR=1.5.

#include <gtest/gtest.h>

#include <QPainter>
#include <QScreen>
#include <QTest>
#include <cmath>

#include "questral/ui/McListBox.h"
#include "questral/ui/tests/TestApp.h"

using namespace questral::ui;

namespace {

constexpr int kRowHeight = 20;
const QColor kText(0, 0, 200);  // neither the text nor the white background is ever black

class McListBoxScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(400, 300);
        // Odd places and sizes put the list's edges between screen pixels at 125 % and 150 %.
        list.setGeometry(16, 9, 209, 101);
        list.setListFont(testFont());
        list.setRowHeight(kRowHeight);
        list.setForeColor(rgbColor(kText.red(), kText.green(), kText.blue()));
        list.setFocusRectangle(false);
        for (int i = 0; i < 12; ++i) list.AddItem(QStringLiteral("map number %1.bms").arg(i));
        list.Refresh();
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QCoreApplication::processEvents();
    }

    QApplication& app = testApp();  // before any widget
    QWidget host;
    McListBox list{&host};
};

}  // namespace

TEST_F(McListBoxScaleTest, RowTextIsDrawnOnceAtTheScreensPixels) {
    QWidget* view = list.viewport();
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = shot.devicePixelRatio();
    ASSERT_DOUBLE_EQ(dpr, view->devicePixelRatioF());

    // The first row's text as the platform draws it straight onto a surface of this scale.
    QImage want(shot.size(), QImage::Format_RGB32);
    want.setDevicePixelRatio(dpr);
    want.fill(Qt::white);
    const QFont font = testFont();
    const int top =
        1 + static_cast<int>(std::lrint((kRowHeight - QFontMetrics(font).height()) / 2.0));
    const QRect box(QPoint(5, top), QPoint(view->width() - 1, kRowHeight));
    QPainter p(&want);
    p.setFont(font);
    p.setPen(kText);
    p.setClipRect(box);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               QStringLiteral("map number 0.bms"));
    p.end();

    const int rowBottom = static_cast<int>(std::floor(kRowHeight * dpr));
    int differing = 0;
    for (int y = 0; y < rowBottom; ++y)
        for (int x = 0; x < shot.width(); ++x) differing += shot.pixel(x, y) != want.pixel(x, y);
    EXPECT_EQ(differing, 0) << "scale " << dpr << ": the row is not the text drawn once, sharp";
}

TEST_F(McListBoxScaleTest, EveryScreenPixelOfTheListIsPainted) {
    const qreal dpr = host.devicePixelRatioF();
    // Sizes and places that put the surface's edges on every fraction of a screen pixel.
    for (int width = 209; width <= 212; ++width) {
        for (int left : {16, 15}) {
            list.setGeometry(left, 9, width, 101);
            QCoreApplication::processEvents();
            // What the window system shows: the window's own pixels, not a fresh rendering.
            const QImage shot = host.screen()->grabWindow(host.winId()).toImage();
            const QRect view(list.viewport()->mapTo(&host, QPoint(0, 0)), list.viewport()->size());
            // Every screen pixel that the surface touches, also one it shares with a neighbour.
            const int x0 = static_cast<int>(std::floor(view.left() * dpr));
            const int x1 = static_cast<int>(std::ceil((view.right() + 1) * dpr));
            const int y0 = static_cast<int>(std::floor(view.top() * dpr));
            const int y1 = static_cast<int>(std::ceil((view.bottom() + 1) * dpr));
            ASSERT_LE(x1, shot.width());
            ASSERT_LE(y1, shot.height());
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    ASSERT_NE(shot.pixel(x, y) & 0xFFFFFFu, 0u)
                        << "scale " << dpr << ", list at " << left << " width " << width
                        << ": unpainted (black) screen pixel at " << x << "," << y;
        }
    }
}
