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

// Pixel data of one picture, decoded into `out` (pixel count * 4 bytes, already black).
class TgaDecoder {
public:
    TgaDecoder(std::span<const uint8_t> data, size_t count, uint8_t* out)
        : data_(data), count_(count), out_(out) {}

    bool colourMapped(size_t mapLength) {
        if (data_.size() < mapLength * 3 || data_.size() - mapLength * 3 < count_) return false;
        const uint8_t* map = data_.data();
        const uint8_t* index = map + mapLength * 3;
        for (size_t i = 0; i < count_; ++i) {
            // An index beyond the map names no colour; the pixel stays black.
            if (index[i] < mapLength) std::memcpy(out_ + i * 4, map + index[i] * 3, 3);
        }
        return true;
    }

    bool trueColour(size_t bytesPerPixel) {
        if (data_.size() / bytesPerPixel < count_) return false;
        for (size_t i = 0; i < count_; ++i) {
            std::memcpy(out_ + i * 4, data_.data() + i * bytesPerPixel, bytesPerPixel);
        }
        return true;
    }

    bool grey() {
        if (data_.size() < count_) return false;
        for (size_t i = 0; i < count_; ++i) std::memset(out_ + i * 4, data_[i], 3);
        return true;
    }

    // Packets: a count byte, then one repeated value or `count` literal values. A packet that
    // reaches past the last pixel is cut there.
    bool runLength(size_t bytesPerPixel) {
        size_t at = 0;
        size_t pixel = 0;
        while (pixel < count_) {
            if (at >= data_.size()) return false;
            const uint8_t b = data_[at++];
            const size_t n = std::min<size_t>((b & 127) + 1, count_ - pixel);
            if (b & 128) {
                if (data_.size() - at < bytesPerPixel) return false;
                for (size_t k = 0; k < n; ++k) {
                    std::memcpy(out_ + (pixel + k) * 4, data_.data() + at, bytesPerPixel);
                }
                at += bytesPerPixel;
            } else {
                if ((data_.size() - at) / bytesPerPixel < n) return false;
                for (size_t k = 0; k < n; ++k) {
                    std::memcpy(out_ + (pixel + k) * 4, data_.data() + at, bytesPerPixel);
                    at += bytesPerPixel;
                }
            }
            pixel += n;
        }
        return true;
    }

private:
    std::span<const uint8_t> data_;
    size_t count_;
    uint8_t* out_;
};

// Decodes by image type; kinds and depths the editor does not read stay black.
bool decodePixels(const TgaHeader& h, std::span<const uint8_t> data, size_t count, uint8_t* out) {
    // True-colour and grey files may still carry a colour map in front of their pixels; it is
    // of no use to them, but reading it as pixels would shift the whole picture.
    if (h.type != 1 && h.hasMap) {
        const size_t mapBytes = h.mapLength * ((h.mapEntryBits + 7u) / 8u);
        if (data.size() < mapBytes) return false;
        data = data.subspan(mapBytes);
    }
    TgaDecoder decoder(data, count, out);
    switch (h.type) {
        case 1:
            return h.mapEntryBits != 24 || decoder.colourMapped(h.mapLength);
        case 2:
            if (h.depth == 24 || h.depth == 32) return decoder.trueColour(h.depth / 8);
            return true;
        case 3:
            return h.depth != 8 || decoder.grey();
        case 10:
            if (h.depth == 24 || h.depth == 32) return decoder.runLength(h.depth / 8);
            return true;
        default:
            return true;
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
