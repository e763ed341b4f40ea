/*
 * Turns an R16 height file into 32-bit pixels. Either each sample's high byte becomes the green
 * byte, or falseColour spreads the 16-bit range over eleven colour bands so that small height
 * steps show.
 */
#include "qarnedit/engine/R16.h"

#include <cstring>

namespace qarnedit {

namespace {

constexpr size_t kHeaderSize = 12;
// Eleven bands of 192 steps cover the 2048 values that sample >> 5 can take.
constexpr int kBandSize = 192;

// Which of blue, green and red carry the band's intensity: 2 full, 1 half, 0 none.
struct Band {
    uint8_t blue, green, red;
};
constexpr Band kBands[11] = {
    {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {0, 2, 0}, {0, 2, 1},
    {0, 2, 2}, {0, 1, 2}, {0, 0, 2}, {1, 0, 2}, {2, 0, 2},
};

uint8_t share(uint8_t weight, int intensity) {
    // Weight 2 gives the full intensity, 1 half of it, and 0 none.
    return static_cast<uint8_t>(weight == 2 ? intensity : weight == 1 ? intensity / 2 : 0);
}

void falseColour(uint16_t sample, uint8_t* px) {
    const int v = sample >> 5;
    // sample >> 5 is at most 2047, so band runs from 0 to 10 and stays inside kBands.
    const int band = v / kBandSize;
    // Intensity runs from 64 to 255. For example sample 16384 gives v 512, band 2 and i 192, so
    // blue and green are 192 and red is 0.
    const int i = 64 + (v - band * kBandSize);
    const Band& b = kBands[band];
    px[0] = share(b.blue, i);
    px[1] = share(b.green, i);
    px[2] = share(b.red, i);
}

}  // namespace

ImageResult r16_Read32(Image32& picture, std::span<const uint8_t> file, std::string_view fileName,
                       bool falseColours) {
    detail::setPictureName(picture.name, fileName);
    if (file.size() < kHeaderSize || std::memcmp(file.data(), "R16a", 4) != 0) {
        return ImageResult::WrongKind;
    }
    const uint64_t width = detail::readLe32(file, 4);
    const uint64_t height = detail::readLe32(file, 8);
    detail::releasePixels(picture.pixels);
    // Width and height each fit in 32 bits, so their product fits in 64.
    const uint64_t count = width * height;  // both below 2^32: no overflow
    if (width > kPicturePoolBytes / 4 || height > kPicturePoolBytes / 4 ||
        count > kPicturePoolBytes / 4) {
        return ImageResult::NoMemory;
    }
    // The samples need 2 bytes per pixel after the header; a 4 x 3 picture needs 24.
    if ((file.size() - kHeaderSize) / 2 < count) return ImageResult::WrongKind;

    std::vector<uint8_t> pixels(count * 4, 0);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t s = detail::readLe16(file, kHeaderSize + i * 2);
        if (falseColours) {
            falseColour(s, &pixels[i * 4]);
        } else {
            // Byte 1 of each pixel is green, and the other bytes stay zero.
            pixels[i * 4 + 1] = static_cast<uint8_t>(s >> 8);
        }
    }
    picture.pixels = std::move(pixels);
    picture.width = static_cast<int32_t>(width);
    picture.height = static_cast<int32_t>(height);
    picture.pixelCount = static_cast<uint32_t>(count);
    return ImageResult::Read;
}

}  // namespace qarnedit
