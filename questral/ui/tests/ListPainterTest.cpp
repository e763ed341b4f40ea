/*
 * Tests the colour helpers and list painting. OleColor blending and translation, gradients, dotted
 * focus rectangles and surfaces scaled to the screen are checked first. PaintList then draws a
 * McListModel with a ListLook and an optional PictureList into an image, checked pixel by pixel.
 * Colours read back through at() are OleColor values in 0x00BBGGRR, so pure red reads 0x0000FF.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "questral/ui/ListPainter.h"
#include "questral/ui/OleColor.h"
#include "questral/ui/PictureList.h"
#include "questral/ui/tests/TestApp.h"

using namespace questral::ui;

namespace {

OleColor at(const QImage& img, int x, int y) {
    const QRgb p = img.pixel(x, y);
    return rgbColor(qRed(p), qGreen(p), qBlue(p));
}

// Filled through toArgb, so at() reads the same OleColor back; the default colour marks pixels
// that no drawing touched.
QImage blank(int w, int h, OleColor c = 0x123456) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor::fromRgb(toArgb(c)));
    return img;
}

// Row height first, then the items, then Refresh with the visible height, which decides how many
// rows fit.
McListModel listOf(int n, int rowHeight, int height) {
    McListModel m;
    m.setRowHeight(rowHeight, 0);
    for (int i = 0; i < n; ++i) m.AddItem("row " + std::to_string(i));
    m.Refresh(height);
    return m;
}

// The default look, drawn with the fixed test font.
ListLook plainLook() {
    ListLook look;
    look.Font = testFont();
    return look;
}

}  // namespace

TEST(OleColor, BlendAndTranslate) {
    // Alpha 255 keeps the first colour and 0 the second. In between, each channel mixes in
    // proportion: at 150, red is about 26 x 150 / 255 + 255 x 105 / 255, which is 120, or 0x78.
    EXPECT_EQ(BlendColor(0xFF8C1A, 0xFFFFFF, 150), 0xFFBB78u);
    EXPECT_EQ(BlendColor(0xFF8C1A, 0xFFFFFF, 100), 0xFFD2A5u);
    EXPECT_EQ(BlendColor(0xFF8C1A, 0xFFFFFF, 75), 0xFFDDBCu);
    EXPECT_EQ(BlendColor(0xFF8C1A, 0x0, 250), 0xFA8919u);
    EXPECT_EQ(BlendColor(0x102030, 0x405060, 255), 0x102030u);
    EXPECT_EQ(BlendColor(0x102030, 0x405060, 0), 0x405060u);
    EXPECT_EQ(BlendColor(0x80FFFFFF, 0x0, 255), 0xFFFFFFu);  // untranslatable mixes as white
    EXPECT_EQ(TranslateColor(0x00336699), 0x336699);
    EXPECT_EQ(TranslateColor(systemColor(kColorWindow)), 0xFFFFFF);
    EXPECT_EQ(TranslateColor(systemColor(kColorBtnText)), 0);
    // System colours without a translation, and other values it cannot map, come back as -1.
    EXPECT_EQ(TranslateColor(systemColor(99)), -1);
    EXPECT_EQ(TranslateColor(0x01000003), -1);
}

TEST(ListPainter, GradientDirections) {
    const OleColor c1 = rgbColor(0, 0, 0), c2 = rgbColor(200, 100, 40);
    struct Case {
        const char* name;
        int w, h, direction;
        std::vector<std::tuple<int, int, OleColor>> pixels;
    };
    // Each channel steps by (c2 - c1) / (w - 1) along the direction, so across five pixels red
    // goes 0, 50, 100, 150, 200. Diagonals step over (w - 1) + (h - 1), so on a 3 x 3 square (2,
    // 0) and (0, 2) are both halfway. Steps are truncated: across four pixels red's 66.7 and 133.3
    // become 66 and 133, and blue's 26.7 becomes 26.
    const Case cases[] = {
        {"1: left to right",
         5,
         3,
         1,
         {{0, 0, c1}, {4, 2, c2}, {2, 1, rgbColor(100, 50, 20)}, {1, 0, rgbColor(50, 25, 10)}}},
        {"3: top to bottom", 3, 5, 3, {{2, 0, c1}, {0, 4, c2}, {1, 2, rgbColor(100, 50, 20)}}},
        {"5: top-left to bottom-right",
         3,
         3,
         5,
         {{0, 0, c1}, {2, 2, c2}, {2, 0, rgbColor(100, 50, 20)}, {0, 2, rgbColor(100, 50, 20)}}},
        {"6: bottom-left to top-right",
         3,
         3,
         6,
         {{0, 2, c1}, {2, 0, c2}, {0, 0, rgbColor(100, 50, 20)}}},
        {"one pixel wide: halves added",
         1,
         2,
         1,
         {{0, 0, rgbColor(100, 50, 20)}, {0, 1, rgbColor(100, 50, 20)}}},
        {"unknown direction: black", 3, 3, 7, {{0, 0, 0}, {2, 2, 0}}},
        {"truncating steps",
         4,
         1,
         1,
         {{1, 0, rgbColor(66, 33, 13)}, {2, 0, rgbColor(133, 66, 26)}}},
    };
    for (const Case& c : cases) {
        // A one-pixel frame of the blank colour around the rectangle shows whether anything was
        // drawn outside it.
        QImage img = blank(c.w + 2, c.h + 2);
        GradientRect(img, 1, 1, c.w, c.h, c1, c2, c.direction);
        for (const auto& [x, y, want] : c.pixels)
            EXPECT_EQ(at(img, x + 1, y + 1), want) << c.name << " at " << x << "," << y;
        EXPECT_EQ(at(img, 0, 0), 0x123456u) << c.name << ": outside untouched";
    }
    QImage img = blank(3, 3);
    GradientRect(img, 0, 0, 0, 3, c1, c2, 1);
    EXPECT_EQ(at(img, 0, 0), 0x123456u) << "zero width draws nothing";
}

// Directions 2 and 4 run to the middle and back, across and down; reversed swaps which colour sits
// at the ends.
TEST(ListPainter, MirroredGradientsAndColourOrder) {
    const OleColor a = rgbColor(250, 0, 0), b = rgbColor(0, 0, 250);
    QImage img = blank(10, 4);
    DrawGradient(img, 0, 0, 10, 4, a, b, 2, true);  // reversed: from b to a and back
    EXPECT_EQ(at(img, 0, 0), b);
    EXPECT_EQ(at(img, 4, 3), a);
    EXPECT_EQ(at(img, 8, 0), b);
    EXPECT_EQ(at(img, 2, 1), at(img, 6, 1)) << "the halves mirror each other";

    img = blank(4, 10);
    DrawGradient(img, 0, 0, 4, 10, a, b, 4, false);
    EXPECT_EQ(at(img, 0, 0), a);
    EXPECT_EQ(at(img, 0, 4), b);
    EXPECT_EQ(at(img, 0, 8), a);

    img = blank(4, 4);
    DrawGradient(img, 0, 0, 4, 4, a, b, 0, false);
    EXPECT_EQ(at(img, 1, 1), 0x123456u) << "direction 0 draws nothing";
    DrawGradient(img, 0, 0, 4, 4, systemColor(kColorWindow), 0x0, 1, false);
    EXPECT_EQ(at(img, 0, 0), 0xFFFFFFu) << "system colours are translated";
}

TEST(ListPainter, FocusRectangleInvertsEveryOtherPixel) {
    QImage img = blank(8, 6, 0x000000);
    // Edge pixels are inverted in alternate steps, starting at the top-left corner, and the
    // inversion undoes itself.
    drawFocusRect(img, QRect(QPoint(1, 1), QPoint(6, 4)));
    EXPECT_EQ(at(img, 1, 1), 0xFFFFFFu);
    EXPECT_EQ(at(img, 2, 1), 0x000000u);
    EXPECT_EQ(at(img, 3, 1), 0xFFFFFFu);
    EXPECT_EQ(at(img, 6, 4), 0xFFFFFFu);
    EXPECT_EQ(at(img, 2, 2), 0x000000u) << "inside untouched";
    EXPECT_EQ(at(img, 0, 0), 0x000000u) << "outside untouched";
    drawFocusRect(img, QRect(QPoint(1, 1), QPoint(6, 4)));
    EXPECT_EQ(at(img, 1, 1), 0x000000u) << "drawing it twice takes it away";
}

TEST(ListPainter, SurfaceOfAScaledScreen) {
    QImage img;
    // At 1.25 the surface is 193 x 1.25 = 241.25 wide, rounded up to 242, and 40 x 1.25 = 50 high.
    fitSurface(img, QSize(193, 40), 1.25);
    EXPECT_EQ(img.size(), QSize(242, 50)) << "a half-covered screen pixel is the list's";
    // surfaceSize gives back the list's own size, and surfaceFits turns false once the scale no
    // longer matches.
    EXPECT_EQ(surfaceSize(img), QSize(193, 40));
    EXPECT_TRUE(surfaceFits(img, QSize(193, 40), 1.25));
    EXPECT_FALSE(surfaceFits(img, QSize(193, 40), 1.5)) << "moved to another screen";

    // Gradients and focus rectangles in list pixels cover the screen pixels beneath them.
    fitSurface(img, QSize(6, 4), 2);
    // Filled with the QRgb 0x123456 directly, not through toArgb, so at() reads the bytes swapped,
    // as 0x563412.
    img.fill(QColor::fromRgb(0x123456));
    const OleColor c1 = rgbColor(0, 0, 0), c2 = rgbColor(250, 0, 0);
    // At scale 2, list column x covers screen columns 2x and 2x + 1. The rectangle from list (1,
    // 1), 5 x 2, therefore lies on screen 2..11 by 2..5, with list column 1 in c1 and column 5 in
    // c2.
    GradientRect(img, 1, 1, 5, 2, c1, c2, 1);
    EXPECT_EQ(at(img, 2, 2), c1);
    EXPECT_EQ(at(img, 3, 5), c1);
    EXPECT_EQ(at(img, 11, 2), c2);
    EXPECT_EQ(at(img, 1, 1), 0x563412u) << "outside untouched";
    img.fill(Qt::black);
    // Corners (1, 1) and (4, 2) in list pixels are screen (2, 2) and (9, 5); the dots alternate
    // per screen pixel and the line is one screen pixel thick.
    drawFocusRect(img, QRect(QPoint(1, 1), QPoint(4, 2)));
    EXPECT_EQ(at(img, 2, 2), 0xFFFFFFu);
    EXPECT_EQ(at(img, 3, 2), 0x000000u) << "dotted in screen pixels";
    EXPECT_EQ(at(img, 3, 3), 0x000000u) << "one screen pixel wide";
    EXPECT_EQ(at(img, 9, 5), 0xFFFFFFu) << "bottom right corner";
}

TEST(ListPainter, SelectionFillsAndOutlines) {
    struct Case {
        const char* name;
        int style;
        bool focus;
        OleColor outline, current, other;
    };
    // The soft colours are the BlendColor results checked above: the outline is 0xFF8C1A blended
    // with black at 250. The current row is blended with white at 150 and other selected rows at
    // 100; without focus every selected row is blended at 75.
    const Case cases[] = {
        {"soft, focused", 1, true, 0xFA8919, 0xFFBB78, 0xFFD2A5},
        {"soft, unfocused", 1, false, 0xFA8919, 0xFFDDBC, 0xFFDDBC},
        {"plain, focused", 0, true, 0xFF8C1A, 0xFF8C1A, 0xFF8C1A},
        {"plain, unfocused", 0, false, 0xFF8C1A, 0xFF8C1A, 0xFF8C1A},
    };
    for (const Case& c : cases) {
        // Four 20-pixel rows in an 80-pixel list, so each row spans 20 lines of the 100 x 80
        // image.
        McListModel m = listOf(4, 20, 80);
        m.setMultiSelect(true);
        m.press(2, 1, false, false);
        m.press(1, 1, true, false);  // current row 1, also selected: row 2
        ListLook look = plainLook();
        look.SelectionStyle = c.style;
        look.FocusRectangle = false;
        QImage img(100, 80, QImage::Format_RGB32);
        // The image is not filled first, so every pixel checked below was written by PaintList
        // itself.
        PaintList(img, m, look, nullptr, c.focus);
        // Row 1 spans y 20..39: outline from (1, 21) to (99, 39).
        EXPECT_EQ(at(img, 0, 30), 0xFFFFFFu) << c.name << ": left of the outline";
        EXPECT_EQ(at(img, 1, 30), c.outline) << c.name;
        EXPECT_EQ(at(img, 99, 30), c.outline) << c.name;
        EXPECT_EQ(at(img, 50, 21), c.outline) << c.name;
        EXPECT_EQ(at(img, 50, 39), c.outline) << c.name;
        EXPECT_EQ(at(img, 50, 20), 0xFFFFFFu) << c.name << ": row top line stays background";
        EXPECT_EQ(at(img, 95, 25), c.current) << c.name;
        EXPECT_EQ(at(img, 95, 45), c.other) << c.name;
        EXPECT_EQ(at(img, 95, 65), 0xFFFFFFu) << c.name << ": unselected row";
    }
}

TEST(ListPainter, GridLinesFocusRectangleAndGradients) {
    McListModel m = listOf(3, 20, 100);  // 5 rows fit, 3 drawn
    m.press(0, 1, false, false);
    ListLook look = plainLook();
    look.GridLines = true;
    look.GridColor = 0x00FF00;
    look.SelectionStyle = 0;
    look.SelColor = 0x000080;
    QImage img(60, 100, QImage::Format_RGB32);
    PaintList(img, m, look, nullptr, true);
    // Grid lines run along each drawn row's top line, at y 0, 20 and 40, across the full width; y
    // 60, below the third row, stays background.
    EXPECT_EQ(at(img, 30, 20), 0x00FF00u);
    EXPECT_EQ(at(img, 59, 40), 0x00FF00u);
    EXPECT_EQ(at(img, 30, 60), 0xFFFFFFu) << "no line below the last row";
    // The focus rectangle of row 0 runs from x -1 to the width, y 0 to 20: its top edge
    // inverts every other pixel of the row's grid line.
    EXPECT_EQ(at(img, 58, 0), 0xFF00FFu);
    EXPECT_EQ(at(img, 57, 0), 0x00FF00u);

    look.GridLines = false;
    look.FocusRectangle = false;
    look.BackGradient = 3;
    look.BackGradientCol = 0x000000;
    look.BackColor = 0xFFFFFF;
    look.SelGradient = 1;
    look.SelGradientCol = 0x0000FF;
    PaintList(img, m, look, nullptr, true);
    EXPECT_EQ(at(img, 30, 99), 0xFFFFFFu) << "background gradient ends in BackColor";
    EXPECT_EQ(at(img, 30, 60), rgbColor(154, 154, 154));
    EXPECT_EQ(at(img, 0, 5), 0x0000FFu) << "selection gradient starts in SelGradientCol";
    EXPECT_EQ(at(img, 59, 5), 0x000080u) << "and ends in SelColor";
}

TEST(ListPainter, IconsAndBadIconNumbers) {
    PictureList icons;
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    icons.AddNewImage(red);
    McListModel m;
    m.setRowHeight(20, 0);
    m.AddItem("a", -1, 0);
    m.AddItem("b", -1, 7);  // no such picture
    m.AddItem("c", -1, 0);
    m.Refresh(60);
    ListLook look = plainLook();
    look.ShowIcon = true;
    look.FocusRectangle = false;
    QImage img(80, 60, QImage::Format_RGB32);
    // PaintList returns 23 here with icons shown, and 0 when no row fits, as the last test checks.
    const int iconColumn = PaintList(img, m, look, &icons, false);
    EXPECT_EQ(iconColumn, 23);
    // Centred in the cell (2, y+2, 16, 16): the 8x8 picture covers 6..13.
    EXPECT_EQ(at(img, 6, 6), 0x0000FFu);
    EXPECT_EQ(at(img, 13, 13), 0x0000FFu);
    EXPECT_EQ(at(img, 5, 6), 0xFFFFFFu);
    EXPECT_EQ(at(img, 9, 30), 0xFFFFFFu) << "row with a bad icon number: no icon";
    EXPECT_EQ(at(img, 9, 50), 0x0000FFu) << "and the rows below still paint";

    // With StrechIcon the picture fills the whole 16 x 16 cell, 2..17, instead of sitting centred
    // in it.
    look.StrechIcon = true;
    PaintList(img, m, look, &icons, false);
    EXPECT_EQ(at(img, 2, 2), 0x0000FFu);
    EXPECT_EQ(at(img, 17, 17), 0x0000FFu);
    EXPECT_EQ(at(img, 18, 18), 0xFFFFFFu);

    PaintList(img, m, look, nullptr, false);
    EXPECT_EQ(at(img, 9, 50), 0xFFFFFFu) << "no picture list: rows without icons";
}

TEST(ListPainter, TextIsDrawnLiterallyAndNothingWhenNoRowFits) {
    // One row, no current row and no focus rectangle, so the text alone can make two calls differ.
    const auto paintRow = [](const std::string& text) {
        McListModel m;
        m.setRowHeight(20, 0);
        m.AddItem(text);
        m.Refresh(20);
        m.setListIndex(-1);
        ListLook look = plainLook();
        look.FocusRectangle = false;
        QImage img(80, 20, QImage::Format_RGB32);
        PaintList(img, m, look, nullptr, false);
        return img;
    };
    EXPECT_NE(paintRow("&&"), paintRow("&")) << "a mnemonic would draw both as one \"&\"";
    EXPECT_NE(paintRow("A"), paintRow(""));

    // Rows 30 high in a 20-pixel list: not one row fits.
    McListModel m = listOf(3, 30, 20);
    ListLook look = plainLook();
    look.BackGradient = 1;
    QImage img(40, 20, QImage::Format_RGB32);
    // PaintList then returns 0, and the checked pixel is plain white although BackGradient is set.
    EXPECT_EQ(PaintList(img, m, look, nullptr, true), 0);
    EXPECT_EQ(at(img, 5, 5), 0xFFFFFFu);
}

TEST(ListPainter, SplitToLines) {
    const QFont f = testFont();
    EXPECT_EQ(SplitToLines("aaa bbb", 1000, f), QStringList{"aaa bbb"});
    EXPECT_EQ(SplitToLines("", 100, f), QStringList{});
    // w is the width of four a's, so ten a's with no space between them must be cut inside the
    // word.
    const int w = QFontMetrics(f).horizontalAdvance(QStringLiteral("aaaa"));
    const QStringList cut = SplitToLines("aaaaaaaaaa", w, f);
    ASSERT_GE(cut.size(), 2);
    EXPECT_EQ(cut.join(QString()), QStringLiteral("aaaaaaaaaa")) << "nothing lost";
    for (const QString& line : cut.mid(0, cut.size() - 1))
        EXPECT_LT(QFontMetrics(f).horizontalAdvance(line), w);
    // At twice w, breaks fall between words, so the first line holds the words that fit.
    const QStringList words = SplitToLines("one two three four", w * 2, f);
    EXPECT_EQ(words.front(), QStringLiteral("one two")) << words.join('|').toStdString();
    // Carriage return and line feed are dropped rather than taken as breaks, leaving the single
    // line ab.
    EXPECT_EQ(SplitToLines("a\r\nb", 1000, f), QStringList{"ab"});
    EXPECT_TRUE(IsDelim(" "));
    EXPECT_TRUE(IsDelim("-x"));
    EXPECT_FALSE(IsDelim("_"));
    EXPECT_FALSE(IsDelim("Q"));
}
