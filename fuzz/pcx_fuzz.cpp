// PCX pictures from terrains and models: read as 8 and 32 bits; what reads must survive being
// written and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "qarnedit/engine/Pcx.h"

using namespace qarnedit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    Image32 p32;
    (void)pcx_Read32(p32, file, "fuzz.pcx");
    Image8 p8;
    if (pcx_Read8(p8, file, "fuzz.pcx") != ImageResult::Read) return 0;
    if (p8.pixels.size() != p8.pixelCount) __builtin_trap();
    // Pictures wider or taller than 65535 are not written and read again.
    if (p8.width > 65535 || p8.height > 65535) return 0;
    std::vector<uint8_t> palette(768);
    // The palette that was read has four bytes per entry, while the encoder takes three, reversed:
    // bytes 2, 1 and 0 of entry i become bytes 0, 1 and 2 of the 768-byte table.
    for (size_t i = 0; i < 256; ++i) {
        palette[i * 3] = p8.palette[i * 4 + 2];
        palette[i * 3 + 1] = p8.palette[i * 4 + 1];
        palette[i * 3 + 2] = p8.palette[i * 4];
    }
    Image8 again;
    const auto bytes = pcx_Encode(p8.pixels, palette, p8.width, p8.height);
    if (pcx_Read8(again, bytes, "again.pcx") != ImageResult::Read) __builtin_trap();
    // Both the pixels and the four-byte palette must equal those of the first read.
    if (again.pixels != p8.pixels || again.palette != p8.palette) __builtin_trap();
    return 0;
}
