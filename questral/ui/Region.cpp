/*
 * Turns a picture into rectangles of its non-key pixels, one per horizontal run, and uses them as
 * a widget mask. keyOf fixes the key colour for both runsFromImage and WithoutColour.
 * ShapeControlByColor grabs the widget's current drawing, brings it to the widget's size and sets
 * the runs as its mask.
 */
#include "Region.h"

#include <QPixmap>
#include <QRegion>
#include <QWidget>

namespace questral::ui {

namespace {

// The key colour as 0x00RRGGBB: the given 0x00BBGGRR colour, or the top-left pixel's.
QRgb keyOf(const QImage& image, long long transColor) {
    // Alpha is masked off here and in each comparison, so only the colour decides.
    if (transColor < 0) return image.pixel(0, 0) & 0xFFFFFF;
    const auto c = static_cast<unsigned long long>(transColor);
    // The red byte sits lowest in the given form: 0x0000FF becomes qRgb(0xFF, 0, 0).
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF)) &
           0xFFFFFF;
}

}  // namespace

std::vector<QRect> runsFromImage(const QImage& source, long long transColor) {
    std::vector<QRect> runs;
    if (source.isNull()) return runs;
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const QRgb key = keyOf(image, transColor);
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int start = -1;
        for (int x = 0; x < w; ++x) {
            const bool opaque = (row[x] & 0xFFFFFF) != key;
            // A row K A A K A, K being the key, gives one run at x 1 with width 2 and one at x 4
            // with width 1.
            if (opaque && start < 0) start = x;
            if (!opaque && start >= 0) {
                runs.emplace_back(start, y, x - start, 1);
                start = -1;
            }
        }
        // Closes a run that reaches the row's end.
        if (start >= 0) runs.emplace_back(start, y, w - start, 1);
    }
    return runs;
}

QImage WithoutColour(const QImage& source, long long transColor) {
    if (source.isNull()) return source;
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = keyOf(image, transColor);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0xFFFFFF) == key) row[x] = 0;
    }
    return image;
}

void ShapeControlByColor(QWidget* control, long long transColor) {
    if (!control) return;
    QImage image = control->grab().toImage();
    if (image.size() != control->size()) image = image.scaled(control->size());  // scaled desktops
    const std::vector<QRect> runs = runsFromImage(image, transColor);
    if (runs.empty()) {
        control->clearMask();
        return;
    }
    QRegion region;
    region.setRects(runs.data(), static_cast<int>(runs.size()));
    control->setMask(region);
}

}  // namespace questral::ui
