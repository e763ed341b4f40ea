// JPEG colour maps: probe, then decode at the probed size (bounded) and at a fixed small size.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "qarnedit/engine/Jpeg.h"

using namespace qarnedit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    int width = 0, height = 0;
    if (jpeg_Probe(file, width, height) == 1 && width > 0 && height > 0 &&
        size_t(width) * size_t(height) <= 1024 * 1024) {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        (void)jpeg_Decode(file, width, height, pixels);
    }
    std::vector<uint8_t> small(16 * 16 * 4);
    (void)jpeg_Decode(file, 16, 16, small);
    return 0;
}
