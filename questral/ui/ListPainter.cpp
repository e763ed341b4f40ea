/*
 * Paints a list control into a QImage surface: the back colour, picture and gradient, then each
 * row's selection, text, icon, grid line and focus rectangle. Coordinates are in list pixels. A
 * surface whose device pixel ratio is above 1 holds more screen pixels than that; fitSurface,
 * surfaceFits and surfaceSize convert between the two, while the gradient fill and the focus
 * rectangle write screen pixels directly as 32-bit words. PaintList drives the other helpers and
 * returns the width of the icon column. SplitToLines, with IsDelim, breaks text into lines that
 * fit a pixel width, cutting at the last delimiter.
 */
#include "questral/ui/ListPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "questral/ui/PictureList.h"

namespace questral::ui {

namespace {

// Whole pixels, halves to even, as every coordinate of the list is rounded.
int px(double v) { return static_cast<int>(std::lrint(v)); }

struct Channels {
    int r, g, b;
};
// A colour that resolveColor cannot resolve is treated as white.
Channels channelsOf(OleColor c) {
    const OleColor p = resolveColor(c).value_or(0xFFFFFF);
    return {redOf(p), greenOf(p), blueOf(p)};
}

// Returns `length` packed colours running from c1 to c2. `length` must be at least 1; GradientRect
// ensures this by refusing empty rectangles.
std::vector<std::uint32_t> colourRamp(OleColor c1, OleColor c2, int length) {
    const Channels a = channelsOf(c1), b = channelsOf(c2);
    std::vector<std::uint32_t> ramp(static_cast<std::size_t>(length));
    const int n = length - 1;
    // A one-entry ramp holds the midpoint, with each channel halved before adding: 255 and 255
    // give 127 + 127 = 254.
    if (n < 1) {
        ramp[0] = toArgb(rgbColor(a.r / 2 + b.r / 2, a.g / 2 + b.g / 2, a.b / 2 + b.b / 2));
        return ramp;
    }
    // Integer steps that truncate toward zero and hit both ends exactly. Red 200 to 0 over n = 4
    // gives 200, 150, 100, 50, 0.
    for (int i = 0; i <= n; ++i)
        ramp[static_cast<std::size_t>(i)] = toArgb(rgbColor(
            a.r + (b.r - a.r) * i / n, a.g + (b.g - a.g) * i / n, a.b + (b.b - a.b) * i / n));
    return ramp;
}

// Windows-style rectangle: outline in the pen, inside in the fill, right and bottom excluded.
void outlinedRect(QImage& img, int x1, int y1, int x2, int y2, OleColor pen, OleColor fill) {
    // Empty or inverted rectangles draw nothing. The whole area is filled with the pen first, so a
    // rectangle two pixels or less across either way stays solid pen colour.
    if (x2 <= x1 || y2 <= y1) return;
    QPainter p(&img);
    p.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), QColor::fromRgb(argbOf(pen)));
    if (x2 - x1 > 2 && y2 - y1 > 2)
        p.fillRect(QRect(x1 + 1, y1 + 1, x2 - x1 - 2, y2 - y1 - 2), QColor::fromRgb(argbOf(fill)));
}

// The platform's text drawing flags that rows use, turned into Qt's.
int textFlags(int alignment) {
    // Centre wins over right, and with neither the text is left-aligned. Vertical alignment is
    // honoured only for single-line text.
    constexpr int kCenter = 0x1, kRight = 0x2, kVCenter = 0x4, kBottom = 0x8, kWordBreak = 0x10,
                  kSingleLine = 0x20;
    int flags = (alignment & kCenter)  ? Qt::AlignHCenter
                : (alignment & kRight) ? Qt::AlignRight
                                       : Qt::AlignLeft;
    if (alignment & kSingleLine) {
        flags |= (alignment & kVCenter)  ? Qt::AlignVCenter
                 : (alignment & kBottom) ? Qt::AlignBottom
                                         : Qt::AlignTop;
        flags |= Qt::TextSingleLine;
    } else {
        // Multi-line text always starts at the top and wraps only when the word-break flag is set.
        // For example 0x24 (vertical centre and single line) becomes AlignLeft | AlignVCenter |
        // TextSingleLine.
        flags |= Qt::AlignTop;
        flags |= (alignment & kWordBreak) ? Qt::TextWordWrap : Qt::TextSingleLine;
    }
    return flags;
}

void drawItemText(QImage& img, const McListModel& model, const ListLook& look, const QFont& font,
                  OleColor colour, const QString& text, int x, int y) {
    // Centres the font height in the row, rounding half to even. With a row height of 20 and text
    // 15 high, the offset is 2.5, which rounds to 2.
    const int top = y + px((model.RowHeight() - textHeight(font)) / 2.0);
    // The text starts 5 pixels right of x and ends one pixel inside the surface's right edge and
    // the row's bottom. The clip keeps long text from spilling into the next row.
    const QRect box(QPoint(x + 5, top),
                    QPoint(surfaceSize(img).width() - 1, y + model.RowHeight() - 1));
    if (box.isEmpty()) return;
    QPainter p(&img);
    p.setFont(font);
    p.setPen(QColor::fromRgb(argbOf(colour)));
    p.setClipRect(box);
    p.drawText(box, textFlags(look.TextAlignment), text);  // no mnemonics: text as it stands
}

void drawItemIcon(QImage& img, const QImage& icon, bool stretch, double x, double y, double w,
                  double h) {
    QPainter p(&img);
    // A stretched icon fills the cell. Otherwise it keeps its own size, centred in the cell, and
    // may overflow the cell when it is larger.
    if (stretch) {
        p.drawImage(QRect(px(x), px(y), px(w), px(h)), icon);
    } else {
        p.drawImage(QPoint(px(x + (w - icon.width()) / 2.0), px(y + (h - icon.height()) / 2.0)),
                    icon);
    }
}

// Only blanks: a tab or a line break inside a wrapped text stays where it is.
QString trimSpaces(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    return s.mid(b, e - b);
}

}  // namespace

int textHeight(const QFont& font) { return QFontMetrics(font).height(); }

SelectionColors selectionColors(const ListLook& look, bool hasFocus) {
    // Any style but 1 paints the outline and both fills in the plain selection colour.
    if (look.SelectionStyle != 1) return {look.SelColor, look.SelColor, look.SelColor};
    const OleColor outline = BlendColor(look.SelColor, 0x0, 250);
    // With focus the current row and the other selected rows get different tints. Without focus
    // both fills share one paler tint.
    if (hasFocus)
        return {outline, BlendColor(look.SelColor, 0xFFFFFF, 150),
                BlendColor(look.SelColor, 0xFFFFFF, 100)};
    const OleColor pale = BlendColor(look.SelColor, 0xFFFFFF, 75);
    return {outline, pale, pale};
}

// The gradient written straight into the pixels of a surface whose pixels are list pixels.
void fillGradient(QImage& img, int x, int y, int width, int height, OleColor c1, OleColor c2,
                  int direction) {
    // Directions 1 and 3 ramp along the width or the height. Every other direction gets a diagonal
    // ramp of width + height - 1 entries, enough for every value of k + i.
    const int length = direction == 1 ? width : direction == 3 ? height : width + height - 1;
    const auto ramp = colourRamp(c1, c2, length);
    // Clipping to the image leaves the ramp indices relative to the rectangle, so a partly
    // off-surface rectangle shows the same slice of colours it would show whole.
    const int x0 = std::max(x, 0), x1 = std::min(x + width, img.width());
    const int y0 = std::max(y, 0), y1 = std::min(y + height, img.height());
    for (int py = y0; py < y1; ++py) {
        const int k = py - y;  // screen row from the top of the rectangle
        // Writes raw 32-bit pixels, so the surface must hold 32-bit pixels, as fitSurface's RGB32
        // surfaces do.
        auto* line = reinterpret_cast<std::uint32_t*>(img.scanLine(py));
        for (int px = x0; px < x1; ++px) {
            const int i = px - x;
            std::uint32_t c = 0xFF000000u;  // unknown directions leave the buffer black
            // 5 runs from the top-left corner to the bottom-right. 6 runs from the bottom-left to
            // the top-right: its index height-1-k+i goes from 0 up to width + height - 2.
            // Directions 2 and 4 never get here from DrawGradient, which splits them into 1 and 3.
            if (direction == 1)
                c = ramp[static_cast<std::size_t>(i)];
            else if (direction == 3)
                c = ramp[static_cast<std::size_t>(k)];
            else if (direction == 5)
                c = ramp[static_cast<std::size_t>(k + i)];
            else if (direction == 6)
                c = ramp[static_cast<std::size_t>(height - 1 - k + i)];
            line[px] = c;
        }
    }
}

void GradientRect(QImage& img, int x, int y, int width, int height, OleColor c1, OleColor c2,
                  int direction) {
    if (width < 1 || height < 1) return;
    // At a ratio of 1, surface pixels are list pixels and can be written in place.
    if (img.devicePixelRatio() == 1.0)
        return fillGradient(img, x, y, width, height, c1, c2, direction);
    // Built in list pixels and stretched onto the screen's, as one block.
    QImage block(width, height, QImage::Format_RGB32);
    fillGradient(block, 0, 0, width, height, c1, c2, direction);
    // The painter maps the logical rectangle onto the surface's device pixels and scales the block
    // to fit.
    QPainter(&img).drawImage(QRect(x, y, width, height), block);
}

void DrawGradient(QImage& img, double x, double y, double width, double height, OleColor a,
                  OleColor b, int direction, bool reversed) {
    // Direction 0 means no gradient. `reversed` swaps which colour starts the ramp.
    if (direction == 0) return;
    const OleColor s = reversed ? b : a;
    const OleColor e = reversed ? a : b;
    // Directions 2 and 4 are mirrored halves, start to end and back again. The second half begins
    // one pixel before the midpoint, so the halves share a line. A width of 100 gives a first half
    // at 0–49 and a second starting at 49.
    if (direction == 2) {
        GradientRect(img, px(x), px(y), px(width / 2), px(height), s, e, 1);
        GradientRect(img, px(x + width / 2 - 1), px(y), px(width / 2), px(height), e, s, 1);
    } else if (direction == 4) {
        GradientRect(img, px(x), px(y), px(width), px(height / 2), s, e, 3);
        GradientRect(img, px(x), px(y + height / 2 - 1), px(width), px(height / 2), e, s, 3);
    } else {
        GradientRect(img, px(x), px(y), px(width), px(height), s, e, direction);
    }
}

void drawFocusRect(QImage& img, const QRect& r) {
    // The rectangle's edges are turned into screen pixels. The right and bottom lines sit one
    // screen pixel inside the far edge.
    const qreal d = img.devicePixelRatio();
    const auto screen = [d](int v) { return static_cast<int>(std::lrint(v * d)); };
    const int l = screen(r.left()), t = screen(r.top());
    const int rt = screen(r.left() + r.width()) - 1, b = screen(r.top() + r.height()) - 1;
    if (rt < l || b < t) return;
    const auto flip = [&](int x, int y) {
        // Only pixels where x + y is even are flipped, giving a dotted line. Out-of-surface points
        // are skipped, so a rectangle may overhang the surface.
        if (x < 0 || y < 0 || x >= img.width() || y >= img.height() || (x + y) % 2 != 0) return;
        auto* p = reinterpret_cast<std::uint32_t*>(img.scanLine(y)) + x;
        *p ^= 0x00FFFFFFu;
    };
    // The top and bottom rows take the corners, and the side loop skips them. The != checks keep a
    // one-pixel-high or one-pixel-wide rectangle from being flipped twice and so vanishing.
    for (int x = l; x <= rt; ++x) {
        flip(x, t);
        if (b != t) flip(x, b);
    }
    for (int y = t + 1; y < b; ++y) {
        flip(l, y);
        if (rt != l) flip(rt, y);
    }
}

namespace {
// Below one screen pixel per list pixel the surface stays at list pixels and is scaled down.
qreal surfaceRatio(qreal screenRatio) { return std::max<qreal>(screenRatio, 1.0); }

// Rounded up: a screen pixel half covered by the list is the list's to paint.
QSize surfacePixels(QSize size, qreal ratio) {
    // Rounds up, with the small epsilon keeping an exact product such as 100 × 1.5 = 150 from
    // rounding up to 151 through floating error. 101 × 1.25 = 126.25 becomes 127.
    return {static_cast<int>(std::ceil(size.width() * ratio - 1e-6)),
            static_cast<int>(std::ceil(size.height() * ratio - 1e-6))};
}
}  // namespace

// A null surface, a different ratio or a different pixel size does not fit.
bool surfaceFits(const QImage& surface, QSize size, qreal ratio) {
    ratio = surfaceRatio(ratio);
    return !surface.isNull() && surface.devicePixelRatio() == ratio &&
           surface.size() == surfacePixels(size, ratio);
}

// Reallocates only when the surface does not fit. A new QImage's pixels are uninitialised;
// PaintList fills the surface before drawing.
void fitSurface(QImage& surface, QSize size, qreal ratio) {
    if (surfaceFits(surface, size, ratio)) return;
    ratio = surfaceRatio(ratio);
    surface = QImage(surfacePixels(size, ratio), QImage::Format_RGB32);
    surface.setDevicePixelRatio(ratio);
}

// The inverse of surfacePixels, rounded down, with the epsilon absorbing floating error. 127
// pixels at 1.25 give 101 list pixels.
QSize surfaceSize(const QImage& surface) {
    const qreal d = surface.devicePixelRatio();
    return {static_cast<int>(std::floor(surface.width() / d + 1e-6)),
            static_cast<int>(std::floor(surface.height() / d + 1e-6))};
}

int PaintList(QImage& img, const McListModel& model, const ListLook& look, const PictureList* icons,
              bool hasFocus) {
    img.fill(QColor::fromRgb(argbOf(look.BackColor)));
    const int rows = model.VisibleRows();
    // When no whole row fits, the surface shows only the back colour, and 0 is returned as the
    // icon column.
    if (rows == 0) return 0;  // no whole row fits: nothing to lay out
    const double pitch = model.RowPitch();
    // The icon column is a square of the row pitch plus 3 pixels of margin, or nothing when icons
    // are hidden.
    const int iconColumn = look.ShowIcon ? px(pitch + 3) : 0;
    const QSize size = surfaceSize(img);
    const int width = size.width();
    // The picture goes under the back gradient. The gradient is reversed, so it starts from
    // BackGradientCol.
    if (!look.Picture.isNull()) QPainter(&img).drawImage(0, 0, look.Picture);
    DrawGradient(img, 0, 0, width, size.height(), look.BackColor, look.BackGradientCol,
                 look.BackGradient, true);
    const SelectionColors sel = selectionColors(look, hasFocus);
    QFont bold = look.Font;
    bold.setBold(true);
    const int top = model.top();
    // The loop runs one row past the visible count, so a partly visible row at the bottom is
    // painted too. It stops at the model's last row.
    for (int r = top; r <= top + rows && model.isRow(r); ++r) {
        const ListRow& row = model.row(r);
        const QImage* icon =
            (look.ShowIcon && row.icon != -1 && icons) ? icons->icon(row.icon) : nullptr;
        // Row tops are rounded from the fractional pitch, so rows can differ by a pixel in height
        // without drifting.
        const int y = px((r - top) * pitch);
        OleColor textColour = look.ForeColor;
        if (model.isSelected(r)) {
            // A plain selection is an outlined box that starts one pixel in, or just right of the
            // icon column unless FullRowSelect is set. Only the ListIndex row gets the current-row
            // fill.
            if (look.SelGradient == 0) {
                outlinedRect(img, look.FullRowSelect ? 1 : iconColumn + 1, y + 1, width,
                             px(y + pitch), sel.outline,
                             r == model.ListIndex() ? sel.currentFill : sel.otherFill);
            } else {
                const int x = look.FullRowSelect ? 0 : iconColumn;
                DrawGradient(img, x, y + 1, width - x, pitch, look.SelColor, look.SelGradientCol,
                             look.SelGradient, true);
            }
            // The icon focus box frames the icon cell of a selected row, only while the list has
            // focus.
            if (look.IconFocus && !look.FullRowSelect && look.ShowIcon && hasFocus)
                drawFocusRect(img,
                              QRect(QPoint(1, y + 1), QPoint(px(pitch) - 1, px(y + pitch) - 1)));
            textColour = look.SelForeColor;
        }
        drawItemText(img, model, look, row.bold ? bold : look.Font, textColour,
                     QString::fromStdString(row.text), iconColumn, y + 1);
        // The icon is drawn after the text, inside the cell with 2 pixels of margin on each side.
        if (icon && !icon->isNull())
            drawItemIcon(img, *icon, look.StrechIcon, 2, y + 2, pitch - 4, pitch - 4);
        // The grid line is the top pixel row of each row, drawn over the selection.
        if (look.GridLines)
            QPainter(&img).fillRect(QRect(0, y, width, 1), QColor::fromRgb(argbOf(look.GridColor)));
        if (r == model.ListIndex() && look.FocusRectangle) {
            // A left edge of -1, and the right edge at `width`, fall outside the surface, so flip
            // skips them. Then only the top and bottom dotted lines show, or the left side too
            // when it starts at the icon column.
            const int left = look.ShowIcon && !look.FullRowSelect ? iconColumn : -1;
            drawFocusRect(img, QRect(QPoint(left, y), QPoint(width, px(y + pitch + 1) - 1)));
        }
    }
    return iconColumn;
}

// An empty string counts as a delimiter. Only ASCII letters and the underscore do not, so digits
// and accented letters break words.
bool IsDelim(const QString& Char) {
    if (Char.isEmpty()) return true;
    const QChar c = Char.front();
    return !((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_');
}

QStringList SplitToLines(const QString& sText, int lLength, const QFont& font, bool bFilterLines) {
    // With bFilterLines set, only CR-LF pairs are removed; a lone CR or LF stays.
    const QString text = bFilterLines ? QString(sText).remove(QStringLiteral("\r\n")) : sText;
    const QFontMetrics fm(font);
    QStringList lines;
    QString buffer;
    int cut = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The cut point is taken before the delimiter is appended. A line therefore ends just
        // before the delimiter, which then starts the next buffer and is trimmed off if it is a
        // blank.
        if (IsDelim(QString(c))) cut = static_cast<int>(buffer.size());
        // A line is emitted when adding the next character would reach lLength. A run without
        // delimiters is broken at that character. The last character also forces an emit.
        if (fm.horizontalAdvance(buffer + c) >= lLength || i == text.size() - 1) {
            if (cut < 0) cut = static_cast<int>(buffer.size());
            lines.append(trimSpaces(buffer.left(cut)));
            buffer = buffer.mid(cut);
            cut = -1;
        }
        buffer += c;
    }
    // The remainder is joined back onto the last line. With "ab cd" and a wide limit, the last
    // character emits "ab" and keeps " c"; adding 'd' gives " cd", and the join restores "ab cd".
    // Empty text gives an empty list.
    if (!buffer.isEmpty()) {
        if (lines.isEmpty())
            lines.append(buffer);
        else
            lines.back() += buffer;
    }
    return lines;
}

}  // namespace questral::ui
