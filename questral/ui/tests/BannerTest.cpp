// The animated banner and the region helper, on pictures written here as bytes.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "questral/ui/AnimatedGIF.h"
#include "questral/ui/Region.h"

using namespace questral::ui;

namespace {

// Three 2 x 2 frames (red 100 ms, blue 250 ms, green 50 ms), as ImageMagick writes them.
const QByteArray kThreeFrames(
    "GIF89a\x02\x00\x02\x00\xf0\x00\x00\xff\x00\x00\x00\x00\x00!\xf9\x04\x00\x0a\x00\x00\x00"
    "!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00,\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x84Q"
    "\x00!\xf9\x04\x00\x19\x00\x00\x00,\x00\x00\x00\x00\x02\x00\x02\x00\x80\x00\x00\xff\x00\x00"
    "\x00\x02\x02\x84Q\x00!\xf9\x04\x00\x05\x00\x00\x00,\x00\x00\x00\x00\x02\x00\x02\x00\x80"
    "\x00\xff\x00\x00\x00\x00\x02\x02\x84Q\x00;",
    120);
// Two frames: red 100 ms, then blue with a delay of 0.
const QByteArray kStopsOnSecond(
    "GIF89a\x02\x00\x02\x00\xf0\x00\x00\xff\x00\x00\x00\x00\x00!\xf9\x04\x00\x0a\x00\x00\x00"
    "!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00,\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x84Q"
    "\x00!\xf9\x04\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x02\x00\x02\x00\x80\x00\x00\xff\x00\x00"
    "\x00\x02\x02\x84Q\x00;",
    91);

QRgb colourOf(const AnimatedGIF& g) { return g.currentImage().pixel(1, 1) & 0xFFFFFF; }

}  // namespace

TEST(AnimatedGIF, FramesPlayWithTheirOwnDelays) {
    AnimatedGIF g;
    ASSERT_TRUE(g.loadPicture(kThreeFrames, 1)) << g.error().toStdString();
    ASSERT_EQ(g.frameCount(), 3);
    EXPECT_EQ(g.frameDelay(0), 100);
    EXPECT_EQ(g.frameDelay(1), 250);
    EXPECT_EQ(g.frameDelay(2), 50);
    EXPECT_EQ(g.size(), QSize(2, 2));
    const QRgb expected[] = {0xFF0000, 0x0000FF, 0x00FF00, 0xFF0000};
    for (QRgb c : expected) {
        EXPECT_EQ(colourOf(g), c);
        EXPECT_TRUE(g.animating());
        g.advance();
    }
    // The real timer moves it too.
    AnimatedGIF timed;
    timed.loadPicture(kThreeFrames, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return timed.currentFrame() == 1; }, 2000));
}

TEST(AnimatedGIF, ADelayOfZeroStopsOnItsFrame) {
    AnimatedGIF g;
    ASSERT_TRUE(g.loadPicture(kStopsOnSecond, 1));
    ASSERT_EQ(g.frameCount(), 2);
    EXPECT_EQ(g.frameDelay(1), 0);
    EXPECT_TRUE(g.animating());
    g.advance();
    EXPECT_EQ(g.currentFrame(), 1);
    EXPECT_FALSE(g.animating());
}

TEST(AnimatedGIF, StillPicturesAndBadFiles) {
    AnimatedGIF g;
    ASSERT_TRUE(g.loadPicture(kThreeFrames, 1));
    // A still load shows the first frame only and stops the animation.
    ASSERT_TRUE(g.loadPicture(kThreeFrames, 3));
    EXPECT_EQ(g.frameCount(), 1);
    EXPECT_FALSE(g.animating());
    // Bytes that are no picture leave the old picture in place.
    EXPECT_FALSE(g.loadPicture("#!/bin/sh\n", 1));
    EXPECT_FALSE(g.loadPicture(kThreeFrames.left(20), 1));
    EXPECT_FALSE(g.error().isEmpty());
    EXPECT_EQ(g.frameCount(), 1);
    EXPECT_EQ(colourOf(g), 0xFF0000u);
    EXPECT_FALSE(g.LoadNewPicture("/nonexistent/banner.gif", 1));
    EXPECT_TRUE(PictureFromBits(kThreeFrames).size() == QSize(2, 2));
    EXPECT_TRUE(PictureFromBits("nothing").isNull());
}

TEST(AnimatedGIF, AClickIsReportedToTheHost) {
    AnimatedGIF g;
    g.loadPicture(kThreeFrames, 3);
    g.setUrl("https://site.example/");
    QSignalSpy clicks(&g, &AnimatedGIF::Click);
    QTest::mouseClick(&g, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks.count(), 1);
}

TEST(Region, RunsFromImage) {
    // Black is the key; W marks other pixels. Rows: "W.WW", "....", "WWWW", ".W.."
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::black);
    const char* rows[] = {"W.WW", "....", "WWWW", ".W.."};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (rows[y][x] == 'W') img.setPixel(x, y, qRgb(255, 255, 255));
    const std::vector<QRect> expected = {QRect(0, 0, 1, 1), QRect(2, 0, 2, 1), QRect(0, 2, 4, 1),
                                         QRect(1, 3, 1, 1)};
    EXPECT_EQ(runsFromImage(img, 0), expected);
    // Key -1 takes the top-left pixel (white here): the black pixels are the runs.
    EXPECT_EQ(runsFromImage(img, -1), (std::vector<QRect>{QRect(1, 0, 1, 1), QRect(0, 1, 4, 1),
                                                          QRect(0, 3, 1, 1), QRect(2, 3, 2, 1)}));
    // A colour is given as 0x00BBGGRR.
    QImage red(2, 1, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    EXPECT_TRUE(runsFromImage(red, 0x0000FF).empty());
    EXPECT_EQ(runsFromImage(red, 0xFF0000).size(), 1u);
}

TEST(Region, ShapedWidgetsAndAllTransparentOnes) {
    QWidget w;
    w.resize(8, 4);
    w.setAutoFillBackground(true);
    QPalette p = w.palette();
    p.setColor(QPalette::Window, Qt::black);
    w.setPalette(p);
    ShapeControlByColor(&w, 0);  // every pixel is the key: rectangular
    EXPECT_TRUE(w.mask().isEmpty());
    p.setColor(QPalette::Window, Qt::white);
    w.setPalette(p);
    ShapeControlByColor(&w, 0);
    EXPECT_TRUE(w.mask().xored(QRegion(0, 0, 8, 4)).isEmpty());
}
