/*
 * Checks the picture list's index rules and edits, the McImageList host properties over such a
 * list, and the progress bar. ProgressState works out width, visibility and percent text from Max
 * and Value, and the ProgressBar widget shows them and reports property changes.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <stdexcept>

#include "questral/ui/McImageList.h"
#include "questral/ui/PictureList.h"
#include "questral/ui/ProgressBar.h"
#include "questral/ui/tests/TestApp.h"

using namespace questral::ui;

namespace {

// A picture told apart by its width.
QImage pic(int id) {
    // Black RGB32 pixels, id pixels wide and one high, so ids() can read a picture back by its
    // width alone.
    QImage img(id, 1, QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

PictureList listOf(int n) {
    PictureList l;
    for (int i = 1; i <= n; ++i) l.AddNewImage(pic(i));
    return l;
}

std::vector<int> ids(const PictureList& l) {
    std::vector<int> out;
    for (int i = 0; i < l.ImageCount(); ++i) out.push_back(l.ListImages(i).width());
    return out;
}

}  // namespace

TEST(PictureList, CurrentImageIndexes) {
    struct Case {
        const char* name;
        int count, write, current;
    };
    // Writes outside 0..count-1 are clamped into that range; on an empty list the current index
    // reads -1 whatever was written.
    const Case cases[] = {
        {"above the last", 3, 7, 2},
        {"negative", 3, -5, 0},
        {"in range", 3, 1, 1},
        {"empty list", 0, 2, -1},
    };
    for (const Case& c : cases) {
        PictureList l = listOf(c.count);
        l.setCurrentImage(c.write);
        EXPECT_EQ(l.CurrentImage(), c.current) << c.name;
    }
}

TEST(PictureList, EditingTheList) {
    PictureList l;
    EXPECT_EQ(l.ImageCount(), 0);
    EXPECT_TRUE(l.Image().isNull());
    // On an empty list setImage throws std::out_of_range and icon(0) gives nullptr, while Image()
    // only gives a null picture.
    EXPECT_THROW(l.setImage(pic(9)), std::out_of_range);
    EXPECT_EQ(l.icon(0), nullptr);
    l.AddNewImage(pic(1));
    l.AddNewImage(pic(2));
    EXPECT_EQ(l.CurrentImage(), 1) << "the new picture becomes current";

    l = listOf(3);
    // Current is the last index, 2, so the three cycles visit indexes 0, 2 and 1, that is pictures
    // 1, 3 and 2.
    l.setCurrentImage(2);
    EXPECT_EQ(l.CyclePic(true).width(), 1) << "forwards from the last wraps to the first";
    EXPECT_EQ(l.CyclePic(false).width(), 3) << "backwards from the first wraps to the last";
    EXPECT_EQ(l.CyclePic(false).width(), 2);

    l = listOf(4);
    l.setCurrentImage(1);
    // Starting from 1, 2, 3, 4 with current index 1, the move to 99 swaps picture 2 with the last
    // one, picture 4, and the current index stays 1.
    l.MoveImageTo(99);
    EXPECT_EQ(ids(l), (std::vector<int>{1, 4, 3, 2}));
    EXPECT_EQ(l.CurrentImage(), 1);
    EXPECT_THROW(l.MoveImageTo(-1), std::out_of_range);
    EXPECT_EQ(ids(l), (std::vector<int>{1, 4, 3, 2})) << "a failed move changes nothing";
    EXPECT_THROW(l.ListImages(4), std::out_of_range);

    l.RemoveImage(0);
    EXPECT_EQ(l.ImageCount(), 4) << "0 removes nothing";
    l.setCurrentImage(3);
    // As these cases show, a nonzero argument removes the current picture: here picture 2 at index
    // 3, after which current becomes the new last index, 2.
    l.RemoveImage(1);
    EXPECT_EQ(ids(l), (std::vector<int>{1, 4, 3}));
    EXPECT_EQ(l.CurrentImage(), 2);

    l = listOf(1);
    // -1 also counts as nonzero: the only picture goes and the current index falls to -1.
    l.RemoveImage(-1);
    EXPECT_EQ(l.ImageCount(), 0);
    EXPECT_EQ(l.CurrentImage(), -1);
    l.RemoveImage(1);  // empty: nothing happens
    EXPECT_THROW(l.CyclePic(true), std::out_of_range);
}

TEST(McImageList, HostsAddPicturesAndReadThemByIndex) {
    testApp();
    McImageList list;
    // Setting AddNewImage as a property appends just as the method does; reading it back gives a
    // null picture.
    list.setProperty("AddNewImage", pic(32));
    list.AddNewImage(pic(16));
    EXPECT_EQ(list.property("ImageCount").toInt(), 2);
    EXPECT_EQ(list.ListImages(0).width(), 32);
    EXPECT_EQ(list.property("CurrentImage").toInt(), 1);
    EXPECT_TRUE(list.property("AddNewImage").value<QImage>().isNull());
    QStringList notices;
    // Connected after the two adds, so only the later property writes are recorded, in the order
    // they are made.
    QObject::connect(&list, &McImageList::PropertyChanged, [&](const QString& n) { notices << n; });
    list.setProperty("CurrentImage", 0);
    list.setProperty("Image", pic(8));
    EXPECT_EQ(list.ListImages(0).width(), 8);
    EXPECT_EQ(notices, (QStringList{"CurrentImage", "Image"}));
}

TEST(ProgressBar, Redraws) {
    struct Step {
        int max, value;
        bool showPercent;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool drawn;
        int width;
        bool visible;
        const char* text;
        int maxAfter;
    };
    // DrawBar(200) fills Value / Max of 200 pixels: 45 of 100 gives 90, 1 of 3 gives 66.7, rounded
    // to 67, and 1 of 8 is 12.5 %, written as 12. A value of 0 hides the bar.
    const Case cases[] = {
        {"first redraw turns max 0 into 100", {{0, 50, true}}, true, 100, true, " 50% ", 100},
        {"45 of 100", {{100, 45, true}}, true, 90, true, " 45% ", 100},
        {"1 of 3", {{3, 1, true}}, true, 67, true, " 33% ", 3},
        {"full", {{100, 100, true}}, true, 200, true, " 100% ", 100},
        {"zero hides the bar", {{100, 0, true}}, true, 0, false, " 0% ", 100},
        {"half rounds to even", {{8, 1, true}}, true, 25, true, " 12% ", 8},
        {"above max changes nothing",
         {{100, 30, true}, {100, 130, true}},
         false,
         60,
         true,
         " 30% ",
         100},
        {"percent off keeps the text",
         {{100, 30, true}, {100, 60, false}},
         true,
         120,
         true,
         " 30% ",
         100},
        {"negative value stays inside", {{100, -10, true}}, true, 0, true, " -10% ", 100},
    };
    for (const Case& c : cases) {
        ProgressState s;
        bool drawn = false;
        for (const Step& st : c.steps) {
            s.Max = st.max;
            s.Value = st.value;
            s.ShowPercent = st.showPercent;
            // Only the last step's return is kept. For a value above Max it is false, and the
            // fields from the step before stay.
            drawn = s.DrawBar(200);
        }
        EXPECT_EQ(drawn, c.drawn) << c.name;
        EXPECT_EQ(s.barWidth, c.width) << c.name;
        EXPECT_EQ(s.barVisible, c.visible) << c.name;
        EXPECT_EQ(s.percentText.toStdString(), c.text) << c.name;
        EXPECT_EQ(s.Max, c.maxAfter) << c.name;
    }
}

TEST(ProgressBar, WidgetShowsTheBarAndNotices) {
    testApp();
    ProgressBar bar;
    bar.resize(200, 20);
    QStringList notices;
    QObject::connect(&bar, &ProgressBar::PropertyChanged, [&](const QString& n) { notices << n; });
    // Written as Progresscolor and BroderStyle, these properties are reported as ProgressColor and
    // BorderStyle; writes to Value send no notice.
    bar.setProperty("Progresscolor", 0x00FF00u);
    bar.setProperty("Max", 0);
    bar.setProperty("Value", 50);
    // Max 0 becomes 100 when Value is first drawn, so 50 fills half of the 200-pixel width.
    EXPECT_EQ(bar.property("Max").toInt(), 100);
    EXPECT_EQ(bar.bar()->width(), 100);
    EXPECT_FALSE(bar.bar()->isHidden());
    EXPECT_EQ(bar.percentLabel()->text(), QStringLiteral(" 50% "));
    EXPECT_EQ(bar.bar()->palette().color(QPalette::Window), QColor(0, 255, 0));
    bar.setProperty("BroderStyle", 1);
    EXPECT_EQ(notices, (QStringList{"ProgressColor", "Max", "BorderStyle"}));
    // With the border the track is 198 pixels, and 50 of 100 of it is 99.
    EXPECT_EQ(bar.bar()->width(), 99) << "the border takes a pixel on each side";
    bar.setProperty("Value", 0);
    EXPECT_TRUE(bar.bar()->isHidden());

    QFont f = testFont();
    f.setPointSize(9);
    bar.setProperty("Font", f);
    // After a font change the percent label sits inside the border: one pixel down, 198 wide, and
    // 18 high for 9 points.
    EXPECT_EQ(bar.percentLabel()->height(), 18) << "twice the point size";
    EXPECT_EQ(bar.percentLabel()->y(), 1);
    EXPECT_EQ(bar.percentLabel()->width(), 198);
}
