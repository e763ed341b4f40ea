#pragma once
// The editor's two picture kinds and what the picture readers have in common.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qarnedit/engine/Memory.h"

namespace qarnedit {

// Answers of the picture readers. The numbers are the ones the editor's callers test.
enum class ImageResult : int {
    Read = 0,
    NotFound = 1,
    NoMemory = 2,
    WrongKind = 3,
};

// Flag bits of a picture.
inline constexpr uint32_t kImageHasZeroPixel = 1u << 0;
inline constexpr uint32_t kImagePowerOfTwo = 1u << 4;

// Pictures come from the editor's main pool, which holds 40 MiB; anything larger could never be
// placed there, so the readers answer "no memory" for it instead of trying.
inline constexpr uint64_t kPicturePoolBytes = kMainPoolSize;

// 8-bit picture with its palette.
struct Image8 {
    char name[16] = {};       // base name, at most 8 characters, NUL-terminated
    uint32_t pixelCount = 0;  // width * height
    uint32_t flags = 0;       // kImageHasZeroPixel, kImagePowerOfTwo
    uint32_t widthMask = 0;   // width - 1 for a power of two from 2 to 16384, else 0
    uint32_t heightMask = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t widthPow = 0;  // exponent of a power-of-two side; left as it was otherwise
    uint16_t heightPow = 0;
    std::vector<uint8_t> pixels;          // width * height bytes, rows from the top
    std::array<uint8_t, 1024> palette{};  // 256 entries {blue, green, red, 0}
};

// 32-bit picture: pixels are 4 bytes {blue, green, red, fourth byte}, rows from the top.
struct Image32 {
    char name[16] = {};
    uint32_t pixelCount = 0;
    uint32_t flags = 0;
    uint32_t widthMask = 0;
    uint32_t heightMask = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t widthPow = 0;
    uint16_t heightPow = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes
};

// Clears the descriptor. The pixels are owned by the descriptor, so clearing releases them too.
void img_Clear8(Image8& picture);
void img_Clear32(Image32& picture);
// Frees the pixels and clears the descriptor.
void img_Free8(Image8& picture);
void img_Free32(Image32& picture);

namespace detail {

// The file's base name as pictures carry it: after the last '\' or '/', up to the first '.',
// at most 8 characters.
void setPictureName(char (&name)[16], std::string_view fileName);

// Gives the pixels' memory back, as a reader does before it reads a new picture.
inline void releasePixels(std::vector<uint8_t>& pixels) { std::vector<uint8_t>().swap(pixels); }

// Fills the masks, the powers and, when both sides are powers of two, kImagePowerOfTwo.
template <typename Picture>
void setPowerOfTwoFields(Picture& picture);

// Little-endian reads; the caller makes sure the bytes are there.
inline uint16_t readLe16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
inline uint32_t readLe32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace detail
}  // namespace qarnedit
