#pragma once
// Painting of the owner-drawn list into a back buffer: a pure function of the rows, the look,
// the surface size and the icons, so the same state always gives the same pixels.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include "questral/ui/McListModel.h"
#include "questral/ui/OleColor.h"

namespace questral::ui {

class PictureList;

// Everything about the look of the list that the widget stores.
struct ListLook {
    QImage Picture;
    QFont Font;
    OleColor BackColor = 0xFFFFFF;
    OleColor ForeColor = systemColor(kColorBtnText);
    OleColor SelColor = 0xFF8C1A;
    OleColor SelForeColor = 0xFFFFFF;
    bool StrechIcon = false;
    bool FullRowSelect = false;
    bool IconFocus = true;
    int TextAlignment = 0;
    bool GridLines = false;
    OleColor GridColor = systemColor(kColorBtnFace);
    int BackGradient = 0;
    int SelGradient = 0;
    OleColor BackGradientCol = 0xC0C0C0;
    OleColor SelGradientCol = 0xFFFFFF;
    bool FocusRectangle = true;
    bool ShowIcon = false;
    int SelectionStyle = 1;
};

// The three selection colours of one paint.
struct SelectionColors {
    OleColor outline;
    OleColor currentFill;
    OleColor otherFill;
};
SelectionColors selectionColors(const ListLook& look, bool hasFocus);

// A surface for `size` list pixels on a screen of `ratio` screen pixels per list pixel: it holds
// one pixel per screen pixel, and those the list's edges share with its neighbours, so the list
// is drawn once at the screen's own resolution and every screen pixel it touches is painted.
bool surfaceFits(const QImage& surface, QSize size, qreal ratio);
// Makes `surface` such a one unless it already is.
void fitSurface(QImage& surface, QSize size, qreal ratio);
// The size of a surface in list pixels, the unit of every coordinate below.
QSize surfaceSize(const QImage& surface);

// Repaints the whole of `surface` and returns the icon column width. `icons` may be null; a
// row whose icon cannot be had is drawn without it.
int PaintList(QImage& surface, const McListModel& model, const ListLook& look,
              const PictureList* icons, bool hasFocus);

// Gradients of directions 1, 3, 5 and 6 (anything else paints black).
void GradientRect(QImage& surface, int x, int y, int width, int height, OleColor c1, OleColor c2,
                  int direction);
// Adds the mirrored directions 2 and 4; with `reversed` the gradient runs from `b` to `a`.
void DrawGradient(QImage& surface, double x, double y, double width, double height, OleColor a,
                  OleColor b, int direction, bool reversed);
// The dotted focus rectangle, one screen pixel wide, drawn by inverting; right and bottom
// edges excluded.
void drawFocusRect(QImage& surface, const QRect& r);

// The height of "A" in a font: the least row height and the text centring unit.
int textHeight(const QFont& font);

// Word wrap to a pixel width, cutting after delimiters.
QStringList SplitToLines(const QString& sText, int lLength, const QFont& font,
                         bool bFilterLines = true);
bool IsDelim(const QString& Char);

}  // namespace questral::ui
