#pragma once
// Pixel work of the style service object: vertical gradients and shapes cut from a picture.

#include <QImage>
#include <QRegion>
#include <cstdint>
#include <optional>
#include <span>

namespace questral::style {

// A vertical gradient of the given size, `top` on the first row and `bottom` on the last,
// colours as 0x00BBGGRR. Each row is one colour, interpolated per channel.
QImage GradientImage(int width, int height, int32_t top, int32_t bottom);

// The pixels of the image that are not `transparent` (0x00BBGGRR; negative: the colour of the
// top-left pixel), as a region built from horizontal runs.
QRegion RegionFromImage(const QImage& image, int32_t transparent);

// A picture from the bytes of a style archive entry (BMP, JPEG, GIF, PNG, ICO); nullopt when
// the bytes are no picture Qt can read.
std::optional<QImage> PictureFromBytes(std::span<const uint8_t> bytes);

}  // namespace questral::style
