#pragma once
// 8-bit PCX pictures: character maps, height pictures and model textures are read; the
// character map is written back.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "qarnedit/engine/Image.h"

namespace qarnedit {

// Reads an 8-bit PCX held in `file` into `picture` with its palette. `fileName` gives the
// picture's name. A file whose runs end before the last row is not a picture (WrongKind).
ImageResult pcx_Read8(Image8& picture, std::span<const uint8_t> file, std::string_view fileName);

// Reads an 8-bit PCX as 32-bit pixels that carry the palette colour's green value alone (height
// pictures keep the height in green).
ImageResult pcx_Read32(Image32& picture, std::span<const uint8_t> file, std::string_view fileName);

// The bytes of a PCX file of `width` x `height` pixels with `palette` (768 bytes, red, green,
// blue per entry). Empty when a side is outside 1 to 65535 or the buffers are too short.
std::vector<uint8_t> pcx_Encode(std::span<const uint8_t> pixels, std::span<const uint8_t> palette,
                                int width, int height);

// Writes the picture as a PCX file, replacing the file only once it is written whole.
// 1 when written, 0 when it could not be written.
int pcx_Write(std::span<const uint8_t> pixels, std::span<const uint8_t> palette,
              const std::filesystem::path& fileName, int width, int height);

}  // namespace qarnedit
