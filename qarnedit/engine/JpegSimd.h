#pragma once
// The JPEG decoder's vector kernels (AVX2). The decoder uses them when the processor has them and
// its scalar code otherwise; both give the same bytes.

#include <cstddef>
#include <cstdint>

namespace qarnedit::jpegsimd {

// True when the processor runs the kernels and they have not been turned off.
bool enabled();
// Turns the kernels off (or on again where the processor has them), so that both ways can be
// compared on the same pictures. Returns what `enabled()` now says.
bool setEnabled(bool on);

// The accurate integer inverse DCT of one block (coefficients in natural order), as the scalar
// one computes it with wider integers; `lowQuarter` says that only rows and columns 0 to 3 hold
// coefficients. False, with nothing written, when a value of the block lies beyond what 32-bit
// lanes hold exactly; the caller then takes the scalar way.
bool inverseDct(const int16_t* coef, const uint16_t* quant, uint8_t* out, size_t stride,
                bool lowQuarter);

// Pixels {blue, green, red, 0} of one unit by the JFIF conversion: `w` x `h` pixels from
// full-size luma and chroma samples each covering `rx` (1 or 2) x `ry` pixels, with each row of
// samples a multiple of 8 long.
void convertUnit(const uint8_t* luma, size_t lumaStride, const uint8_t* cb, const uint8_t* cr,
                 size_t chromaStride, int rx, int ry, int w, int h, uint8_t* out, size_t rowBytes);

}  // namespace qarnedit::jpegsimd
