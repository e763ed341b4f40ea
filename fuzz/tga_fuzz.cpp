// TGA pictures from terrains and models.
#include <cstddef>
#include <cstdint>
#include <span>

#include "qarnedit/engine/Tga.h"

using namespace qarnedit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kinds without pixel data make pictures as large as their header says; the tests cover
    // that. Here large sizes would only slow the search down.
    if (size >= 18 && size_t(data[12] | data[13] << 8) * size_t(data[14] | data[15] << 8) > 65536) {
        return 0;
    }
    Image32 p;
    if (tga_Read32(p, std::span<const uint8_t>(data, size), "fuzz.tga") != ImageResult::Read) {
        return 0;
    }
    if (p.pixels.size() != size_t(p.width) * size_t(p.height) * 4) __builtin_trap();
    return 0;
}
