#include "questral/style/Shapes.h"

#include <QBuffer>
#include <QImageReader>
#include <vector>

#include "questral/ui/OleColor.h"

namespace questral::style {

QImage GradientImage(int width, int height, int32_t top, int32_t bottom) {
    QImage image(std::max(0, width), std::max(0, height), QImage::Format_RGB32);
    if (image.isNull()) return image;
    const auto a = static_cast<ui::OleColor>(top), b = static_cast<ui::OleColor>(bottom);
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

QRegion RegionFromImage(const QImage& source, int32_t transparent) {
    if (source.isNull()) return {};
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QRgb key;
    if (transparent < 0) {
        key = image.pixel(0, 0) & 0xFFFFFF;
    } else {
        const auto c = static_cast<ui::OleColor>(transparent);
        key = static_cast<QRgb>(ui::toArgb(c)) & 0xFFFFFF;
    }
    std::vector<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            while (x < image.width() && (row[x] & 0xFFFFFF) == key) ++x;
            const int start = x;
            while (x < image.width() && (row[x] & 0xFFFFFF) != key) ++x;
            if (x > start) runs.emplace_back(start, y, x - start, 1);
        }
    }
    // Rows in order and runs left to right are the banded form QRegion takes directly.
    QRegion region;
    if (!runs.empty()) region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}

std::optional<QImage> PictureFromBytes(std::span<const uint8_t> bytes) {
    QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    // Pictures from a downloaded style are kept to a size a window can use.
    if (reader.size().isValid() && (reader.size().width() > 8192 || reader.size().height() > 8192))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace questral::style
