// The animated banner and the region helper, on pictures written here as bytes.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "questral/ui/AnimatedGIF.h"
#include "questral/ui/Region.h"
#include "tools/SpinUntil.h"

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

// Frames are decoded off the window's thread: the event loop runs until the picture is shown.
bool settled(const AnimatedGIF& g) {
    return QTest::qWaitFor([&] { return !g.loading(); }, testworld::kEventGuardMs);
}

// One step, then the wait for the frame it shows.
bool stepped(AnimatedGIF& g) {
    const int next = (g.currentFrame() + 1) % g.frameCount();
    g.advance();
    return QTest::qWaitFor([&] { return g.currentFrame() == next; }, testworld::kEventGuardMs);
}

// A GIF of `frames` 1 x 1 frames on a canvas of `width` x `height`: a few hundred bytes that
// announce as many decoded megabytes as the canvas asks.
QByteArray gifCanvas(int width, int height, int frames) {
    QByteArray b("GIF89a");
    b.append(char(width & 0xFF)).append(char(width >> 8));
    b.append(char(height & 0xFF)).append(char(height >> 8));
    b.append(QByteArray("\x00\x00\x00", 3));  // no global colour table
    for (int i = 0; i < frames; ++i) {
        b.append(QByteArray("!\xf9\x04\x00\x0a\x00\x00\x00", 8));
        b.append(
            QByteArray(",\x00\x00\x00\x00\x01\x00\x01\x00\x80\x00\x00\x00\xff\xff\xff"
                       "\x02\x02"
                       "D\x01\x00",
                       21));
    }
    return b.append(';');
}

}  // namespace

TEST(AnimatedGIF, FramesPlayWithTheirOwnDelays) {
    AnimatedGIF g;
    ASSERT_TRUE(g.loadPicture(kThreeFrames, 1)) << g.error().toStdString();
    ASSERT_TRUE(settled(g));
    ASSERT_EQ(g.frameCount(), 3);
    EXPECT_EQ(g.frameDelay(0), 100);
    EXPECT_EQ(g.frameDelay(1), 250);
    EXPECT_EQ(g.frameDelay(2), 50);
    EXPECT_EQ(g.size(), QSize(2, 2));
    const QRgb colours[] = {0xFF0000, 0x0000FF, 0x00FF00};
    for (int step = 0; step < 4; ++step) {
        EXPECT_EQ(colourOf(g), colours[g.currentFrame()]) << "frame " << g.currentFrame();
        EXPECT_TRUE(g.animating());
        ASSERT_TRUE(stepped(g)) << "step " << step;
    }
    // The real timer moves it too.
    AnimatedGIF timed;
    timed.loadPicture(kThreeFrames, 1);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return timed.currentFrame() == 1; }, testworld::kEventGuardMs));
}

TEST(AnimatedGIF, ADelayOfZeroStopsOnItsFrame) {
    AnimatedGIF g;
    ASSERT_TRUE(g.loadPicture(kStopsOnSecond, 1));
    ASSERT_TRUE(settled(g));
    ASSERT_EQ(g.frameCount(), 2);
    EXPECT_EQ(g.frameDelay(1), 0);
    EXPECT_TRUE(g.animating());
    ASSERT_TRUE(stepped(g));
    EXPECT_EQ(g.currentFrame(), 1);
    EXPECT_FALSE(g.animating());
}

TEST(AnimatedGIF, StillPicturesAndBadFiles) {
    AnimatedGIF g;
    ASSERT_TRUE(g.loadPicture(kThreeFrames, 1));
    ASSERT_TRUE(settled(g));
    // A still load shows the first frame only and stops the animation.
    ASSERT_TRUE(g.loadPicture(kThreeFrames, 3));
    ASSERT_TRUE(settled(g));
    EXPECT_EQ(g.frameCount(), 1);
    EXPECT_FALSE(g.animating());
    // Bytes that are no picture leave the old picture in place, whether the head already
    // tells or only the decoding does.
    EXPECT_FALSE(g.loadPicture("#!/bin/sh\n", 1));
    EXPECT_FALSE(g.error().isEmpty());
    g.loadPicture(kThreeFrames.left(20), 1);
    ASSERT_TRUE(settled(g));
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
    ASSERT_TRUE(settled(g));
    g.setUrl("https://site.example/");
    QSignalSpy clicks(&g, &AnimatedGIF::Click);
    QTest::mouseClick(&g, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks.count(), 1);
}

// A few hundred bytes must not take the launcher to gigabytes: a canvas or a total of frames
// beyond the bounds is refused from the head, before anything is decoded, and the picture on
// screen stays.
TEST(AnimatedGIF, PicturesBeyondTheBoundsAreRefusedFromTheirHead) {
    AnimatedGIF g;
    ASSERT_TRUE(g.loadPicture(kThreeFrames, 1));
    ASSERT_TRUE(settled(g));
    struct Row {
        const char* name;
        QByteArray gif;
        int picType;
        bool taken;
    } rows[] = {
        {"4000 x 4000, 20 frames", gifCanvas(4000, 4000, 20), 1, false},
        {"4000 x 4000, 300 frames", gifCanvas(4000, 4000, 300), 1, false},
        {"8193 x 2", gifCanvas(8193, 2, 1), 3, false},
        {"4097 x 4096 still", gifCanvas(4097, 4096, 1), 3, false},
        // Taken ones last: each replaces the picture on screen.
        {"8192 x 2", gifCanvas(8192, 2, 1), 3, true},
        {"468 x 60, 300 frames", gifCanvas(468, 60, 300), 1, true},
    };
    for (const auto& row : rows) {
        EXPECT_LT(row.gif.size(), 10000) << row.name;
        const bool taken = g.loadPicture(row.gif, row.picType);
        EXPECT_EQ(taken, row.taken) << row.name << ": " << g.error().toStdString();
        if (taken) continue;
        EXPECT_TRUE(g.error().contains("larger") || g.error().contains("more than"))
            << row.name << ": " << g.error().toStdString();
        EXPECT_FALSE(g.loading()) << row.name;
        EXPECT_EQ(g.frameCount(), 3) << row.name;
        EXPECT_EQ(g.currentImage().size(), QSize(2, 2)) << row.name;
    }
    ASSERT_TRUE(settled(g));
    EXPECT_EQ(g.currentImage().size(), QSize(468, 60));
    EXPECT_EQ(g.frameCount(), 300);
    // The same bounds for every still picture from outside.
    EXPECT_TRUE(PictureFromBits(gifCanvas(9000, 10, 1)).isNull());
    EXPECT_EQ(PictureFromBits(gifCanvas(300, 20, 1)).size(), QSize(300, 20));
}

// A banner larger than its box is scaled down into it, whole and in proportion.
TEST(AnimatedGIF, ABannerLargerThanItsBoxIsScaledIntoIt) {
    AnimatedGIF g;
    g.setBox(QSize(549, 62));
    ASSERT_TRUE(g.loadPicture(gifCanvas(800, 200, 1), 3));
    ASSERT_TRUE(settled(g));
    EXPECT_EQ(g.size(), QSize(248, 62));
    ASSERT_TRUE(g.loadPicture(gifCanvas(468, 60, 1), 3));  // one that fits keeps its size
    ASSERT_TRUE(settled(g));
    EXPECT_EQ(g.size(), QSize(468, 60));
}

// The window's thread only reads the head: the frames arrive later, from a worker.
TEST(AnimatedGIF, FramesAreDecodedOffTheWindowsThread) {
    AnimatedGIF g;
    const QImage before = g.currentImage();
    ASSERT_TRUE(g.loadPicture(kThreeFrames, 1));
    EXPECT_TRUE(g.loading());
    EXPECT_EQ(g.currentImage().cacheKey(), before.cacheKey());
    ASSERT_TRUE(settled(g));
    EXPECT_EQ(g.currentImage().size(), QSize(2, 2));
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

    // The same keys make a picture's pixels see-through, and only those.
    const QImage byCorner = WithoutColour(img, -1);
    const QImage byBlack = WithoutColour(img, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool white = rows[y][x] == 'W';
            EXPECT_EQ(qAlpha(byCorner.pixel(x, y)), white ? 0 : 255) << x << "," << y;
            EXPECT_EQ(qAlpha(byBlack.pixel(x, y)), white ? 255 : 0) << x << "," << y;
        }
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
