#pragma once
// The picture readers as the editor calls them: by file name, through the file layer (loose
// files first, then the listed archives).

#include <string_view>

#include "qarnedit/engine/Image.h"

namespace qarnedit {

class EngineContext;

// NotFound when the name is found nowhere (the picture is left as it was); NoMemory when the
// file cannot be loaded into the main pool; otherwise the answer of the reader for its bytes.
ImageResult pcx_Read8(EngineContext& ctx, Image8& picture, std::string_view fileName);
ImageResult pcx_Read32(EngineContext& ctx, Image32& picture, std::string_view fileName);
ImageResult tga_Read32(EngineContext& ctx, Image32& picture, std::string_view fileName);
ImageResult r16_Read32(EngineContext& ctx, Image32& picture, std::string_view fileName,
                       bool falseColours = false);

}  // namespace qarnedit
