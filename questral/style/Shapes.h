#pragma once
// Pixel work of the style service object: vertical gradients.

#include <QImage>
#include <cstdint>

namespace questral::style {

// A vertical gradient of the given size, `top` on the first row and `bottom` on the last,
// colours as 0x00BBGGRR. Each row is one colour, interpolated per channel.
QImage GradientImage(int width, int height, int32_t top, int32_t bottom);

}  // namespace questral::style
