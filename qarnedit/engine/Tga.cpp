#include "qarnedit/engine/Tga.h"

#include <algorithm>
#include <cstring>

namespace qarnedit {

namespace {

constexpr size_t kHeaderSize = 18;

struct TgaHeader {
    size_t idLength = 0;
    uint8_t type = 0;
    size_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t depth = 0;
    bool hasMap = false;
    bool topDown = false;
};

TgaHeader readHeader(std::span<const uint8_t> file) {
    TgaHeader h;
    h.idLength = file[0];
    h.type = file[2];
    h.mapLength = detail::readLe16(file, 5);
    h.mapEntryBits = file[7];
    h.width = detail::readLe16(file, 12);
    h.height = detail::readLe16(file, 14);
    h.depth = file[16];
    h.hasMap = file[1] == 1;
    h.topDown = (file[17] & 0x20) != 0;
    return h;
}

// Pixel data of one picture, decoded into `out` (pixel count * 4 bytes, already black). Each
// stored value of `bytesPerValue` bytes becomes one pixel through `put` (value, pixel).
template <typename Put>
class TgaDecoder {
public:
    TgaDecoder(std::span<const uint8_t> data, size_t count, size_t bytesPerValue, uint8_t* out,
               Put put)
        : data_(data), count_(count), size_(bytesPerValue), out_(out), put_(put) {}

    bool raw() {
        if (data_.size() / size_ < count_) return false;
        for (size_t i = 0; i < count_; ++i) put_(data_.data() + i * size_, out_ + i * 4);
        return true;
    }

    // Packets: a count byte, then one repeated value or `count` literal values. A packet that
    // reaches past the last pixel is cut there.
    bool runLength() {
        size_t at = 0;
        size_t pixel = 0;
        while (pixel < count_) {
            if (at >= data_.size()) return false;
            const uint8_t b = data_[at++];
            const size_t n = std::min<size_t>((b & 127) + 1, count_ - pixel);
            if (b & 128) {
                if (data_.size() - at < size_) return false;
                for (size_t k = 0; k < n; ++k) put_(data_.data() + at, out_ + (pixel + k) * 4);
                at += size_;
            } else {
                if ((data_.size() - at) / size_ < n) return false;
                for (size_t k = 0; k < n; ++k) {
                    put_(data_.data() + at, out_ + (pixel + k) * 4);
                    at += size_;
                }
            }
            pixel += n;
        }
        return true;
    }

private:
    std::span<const uint8_t> data_;
    size_t count_;
    size_t size_;
    uint8_t* out_;
    Put put_;
};

template <typename Put>
bool decodeValues(bool runLength, std::span<const uint8_t> data, size_t count, size_t bytesPerValue,
                  uint8_t* out, Put put) {
    TgaDecoder<Put> decoder(data, count, bytesPerValue, out, put);
    return runLength ? decoder.runLength() : decoder.raw();
}

// Decodes by image type, stored as is or run-length coded (type + 8). A kind or depth the editor
// does not read is refused: a black picture reported as read would pass for the real one.
bool decodePixels(const TgaHeader& h, std::span<const uint8_t> data, size_t count, uint8_t* out) {
    const bool runLength = h.type >= 9;
    const uint8_t kind = runLength ? h.type - 8 : h.type;
    // True-colour and grey files may still carry a colour map in front of their pixels; it is
    // of no use to them, but reading it as pixels would shift the whole picture.
    const size_t mapBytes = h.hasMap ? h.mapLength * ((h.mapEntryBits + 7u) / 8u) : 0;
    if (data.size() < mapBytes) return false;
    const uint8_t* map = data.data();
    data = data.subspan(mapBytes);
    switch (kind) {
        case 1: {
            if (!h.hasMap || h.mapEntryBits != 24 || h.depth != 8) return false;
            const size_t mapLength = h.mapLength;
            return decodeValues(runLength, data, count, 1, out, [&](const uint8_t* v, uint8_t* p) {
                // An index beyond the map names no colour; the pixel stays black.
                if (*v < mapLength) std::memcpy(p, map + *v * 3, 3);
            });
        }
        case 2: {
            if (h.depth != 24 && h.depth != 32) return false;
            const size_t bytes = h.depth / 8;
            return decodeValues(runLength, data, count, bytes, out,
                                [&](const uint8_t* v, uint8_t* p) { std::memcpy(p, v, bytes); });
        }
        case 3:
            if (h.depth != 8) return false;
            return decodeValues(runLength, data, count, 1, out,
                                [](const uint8_t* v, uint8_t* p) { std::memset(p, *v, 3); });
        default:
            return false;
    }
}

void flipRows(Image32& picture) {
    const size_t stride = static_cast<size_t>(picture.width) * 4;
    uint8_t* top = picture.pixels.data();
    uint8_t* bottom = top + (static_cast<size_t>(picture.height) - 1) * stride;
    for (; top < bottom; top += stride, bottom -= stride)
        std::swap_ranges(top, top + stride, bottom);
}

}  // namespace

ImageResult tga_Read32(Image32& picture, std::span<const uint8_t> file, std::string_view fileName) {
    detail::setPictureName(picture.name, fileName);
    if (file.size() < kHeaderSize) return ImageResult::WrongKind;
    const TgaHeader h = readHeader(file);
    detail::releasePixels(picture.pixels);
    const size_t count = static_cast<size_t>(h.width) * static_cast<size_t>(h.height);
    if (count * 4 > kPicturePoolBytes) return ImageResult::NoMemory;
    if (file.size() - kHeaderSize < h.idLength) return ImageResult::WrongKind;
    std::vector<uint8_t> pixels(count * 4, 0);
    if (!decodePixels(h, file.subspan(kHeaderSize + h.idLength), count, pixels.data())) {
        return ImageResult::WrongKind;
    }
    picture.pixels = std::move(pixels);
    picture.width = h.width;
    picture.height = h.height;
    picture.pixelCount = static_cast<uint32_t>(count);
    // Rows are stored bottom-up unless the descriptor says the file starts at the top.
    if (count > 0 && !h.topDown) flipRows(picture);
    return ImageResult::Read;
}

}  // namespace qarnedit
