#pragma once
// TGA pictures (colour maps, detail colours, model textures) as 32-bit pixels.

#include <cstdint>
#include <span>
#include <string_view>

#include "qarnedit/engine/Image.h"

namespace qarnedit {

// Reads a TGA held in `file`. Colour-mapped (24-bit map), true-colour (24 and 32 bits) and grey
// (8 bits) pictures, stored as they are or run-length coded, are decoded; other kinds are
// WrongKind. Rows are taken bottom-up unless the descriptor says the file starts at the top.
// Pixel data that ends before the last pixel is WrongKind.
ImageResult tga_Read32(Image32& picture, std::span<const uint8_t> file, std::string_view fileName);

}  // namespace qarnedit
