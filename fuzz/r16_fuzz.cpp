// R16 height files, plain and in false colours.
#include <cstddef>
#include <cstdint>
#include <span>

#include "qarnedit/engine/R16.h"

using namespace qarnedit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    // Each input is read twice, once per colour mode; a failed read just moves on.
    for (bool falseColours : {false, true}) {
        Image32 p;
        if (r16_Read32(p, file, "fuzz.r16", falseColours) != ImageResult::Read) continue;
        // A read that succeeded must hold exactly four bytes per pixel.
        if (p.pixels.size() != size_t(p.width) * size_t(p.height) * 4) __builtin_trap();
    }
    return 0;
}
