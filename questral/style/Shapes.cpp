/*
 * Fills a Qt image row by row with a vertical colour blend, each channel of two 0x00BBGGRR colours
 * interpolated from the first row to the last.
 */
#include "questral/style/Shapes.h"

#include "questral/ui/OleColor.h"

namespace questral::style {

QImage GradientImage(int width, int height, int32_t top, int32_t bottom) {
    QImage image(std::max(0, width), std::max(0, height), QImage::Format_RGB32);
    if (image.isNull()) return image;
    const auto a = static_cast<ui::OleColor>(top), b = static_cast<ui::OleColor>(bottom);
    // Dividing by height-1 puts exactly `bottom` on the last row, and a height of 1 still divides
    // by 1. For example, with height 5 and red going from 0 to 200, row 2 gets 0+200*2/4=100.
    const int span = std::max(1, height - 1);
    for (int y = 0; y < height; ++y) {
        auto mix = [&](int from, int to) { return from + (to - from) * y / span; };
        const QRgb c = qRgb(mix(ui::redOf(a), ui::redOf(b)), mix(ui::greenOf(a), ui::greenOf(b)),
                            mix(ui::blueOf(a), ui::blueOf(b)));
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(row, row + width, c);
    }
    return image;
}

}  // namespace questral::style
