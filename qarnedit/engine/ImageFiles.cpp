/*
 * Lets the editor read pictures by file name. readNamed checks that the name exists, loads the
 * whole file through the file layer into a main-pool block and passes its bytes to a lambda, which
 * calls the reader overload of the same name that takes a byte span. The span points into the
 * block, which is released when readNamed returns.
 */
#include "qarnedit/engine/ImageFiles.h"

#include <cstdint>
#include <span>

#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/FileLayer.h"
#include "qarnedit/engine/Pcx.h"
#include "qarnedit/engine/R16.h"
#include "qarnedit/engine/Tga.h"

namespace qarnedit {

namespace {

template <typename Decode>
ImageResult readNamed(EngineContext& ctx, std::string_view fileName, Decode decode) {
    // Returned before any reader runs, so the picture is left untouched.
    if (!file_Exists(ctx, fileName)) return ImageResult::NotFound;
    // An empty file loads into no block; it is simply not a picture.
    if (file_FileSizeEx(ctx, fileName) == 0) return decode(std::span<const uint8_t>());
    const PoolBlock block = file_LoadFileEx(ctx, fileName);
    // An empty block here means the file was unreadable or too large for the pool.
    if (!block) return ImageResult::NoMemory;
    return decode(std::span(reinterpret_cast<const uint8_t*>(block.data()), block.size()));
}

}  // namespace

ImageResult pcx_Read8(EngineContext& ctx, Image8& picture, std::string_view fileName) {
    // The inner call takes a span, not a context, so it resolves to the byte reader and does not
    // recurse.
    return readNamed(ctx, fileName, [&](std::span<const uint8_t> bytes) {
        return pcx_Read8(picture, bytes, fileName);
    });
}

ImageResult pcx_Read32(EngineContext& ctx, Image32& picture, std::string_view fileName) {
    return readNamed(ctx, fileName, [&](std::span<const uint8_t> bytes) {
        return pcx_Read32(picture, bytes, fileName);
    });
}

ImageResult tga_Read32(EngineContext& ctx, Image32& picture, std::string_view fileName) {
    return readNamed(ctx, fileName, [&](std::span<const uint8_t> bytes) {
        return tga_Read32(picture, bytes, fileName);
    });
}

ImageResult r16_Read32(EngineContext& ctx, Image32& picture, std::string_view fileName,
                       bool falseColours) {
    return readNamed(ctx, fileName, [&](std::span<const uint8_t> bytes) {
        return r16_Read32(picture, bytes, fileName, falseColours);
    });
}

}  // namespace qarnedit
