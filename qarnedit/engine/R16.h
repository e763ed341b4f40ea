#pragma once
// R16 height files: "R16a", width and height (u32 each), then 16-bit little-endian samples.

#include <cstdint>
#include <span>
#include <string_view>

#include "qarnedit/engine/Image.h"

namespace qarnedit {

// Reads an R16 height file as 32-bit pixels. Normally the sample's high byte becomes the green
// byte; with `falseColours` (the "/16" command-line switch) every sample gets a colour band so
// that small height steps stay visible. A file shorter than its samples is WrongKind.
ImageResult r16_Read32(Image32& picture, std::span<const uint8_t> file, std::string_view fileName,
                       bool falseColours = false);

}  // namespace qarnedit
