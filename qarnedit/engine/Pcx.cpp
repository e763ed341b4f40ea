#include "qarnedit/engine/Pcx.h"

#include <algorithm>
#include <array>

#include "platform/AtomicFile.h"

namespace qarnedit {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kPaletteTail = 769;  // marker byte and 256 red, green, blue triples
constexpr int kLongestRun = 63;

struct PcxLayout {
    int32_t width = 0;
    int32_t height = 0;
    size_t bytesPerLine = 0;
};

// Reads the sizes from the header and refuses sizes that no row layout can fill.
ImageResult readLayout(std::span<const uint8_t> file, PcxLayout& layout) {
    if (file.size() < kHeaderSize + kPaletteTail) return ImageResult::WrongKind;
    if (file[3] != 8) return ImageResult::WrongKind;
    // 24-bit files keep red, green and blue in three planes per row and have no palette: read as
    // one plane of indexes they would give a wrong picture that looks read.
    if (file[65] > 1) return ImageResult::WrongKind;
    const auto word = [&](size_t at) { return static_cast<int16_t>(detail::readLe16(file, at)); };
    layout.width = int32_t{word(8)} - word(4) + 1;
    layout.height = int32_t{word(10)} - word(6) + 1;
    layout.bytesPerLine = detail::readLe16(file, 66);
    // A row shorter than the picture would leave pixels that no run fills.
    if (layout.width <= 0 || layout.height <= 0) return ImageResult::WrongKind;
    if (layout.bytesPerLine < static_cast<size_t>(layout.width)) return ImageResult::WrongKind;
    return ImageResult::Read;
}

// The palette as {blue, green, red, 0} entries, from the last 768 bytes of the file.
std::array<uint8_t, 1024> readPalette(std::span<const uint8_t> file) {
    std::array<uint8_t, 1024> palette{};
    const auto rgb = file.subspan(file.size() - 768);
    for (size_t i = 0; i < 256; ++i) {
        palette[i * 4 + 0] = rgb[i * 3 + 2];
        palette[i * 4 + 1] = rgb[i * 3 + 1];
        palette[i * 4 + 2] = rgb[i * 3 + 0];
    }
    return palette;
}

// Decodes the runs row by row into width bytes per row; false when the data ends first.
// A run never spills into the next row: the row's own length bounds it.
bool decodeRows(std::span<const uint8_t> file, const PcxLayout& layout, uint8_t* out) {
    size_t at = kHeaderSize;
    const size_t end = file.size();
    const size_t width = static_cast<size_t>(layout.width);
    for (int32_t y = 0; y < layout.height; ++y) {
        uint8_t* row = out + static_cast<size_t>(y) * width;
        size_t x = 0;
        while (x < layout.bytesPerLine) {
            if (at >= end) return false;
            uint8_t b = file[at++];
            size_t count = 1;
            if ((b & 0xC0) == 0xC0) {
                if (at >= end) return false;
                count = b & 0x3F;
                b = file[at++];
            }
            count = std::min(count, layout.bytesPerLine - x);
            if (x < width) std::fill_n(row + x, std::min(count, width - x), b);
            x += count;
        }
    }
    return true;
}

// Longest possible output of `size` bytes of runs: every two bytes give 63 pixels.
bool dataCanHold(std::span<const uint8_t> file, const PcxLayout& layout) {
    const uint64_t runBytes = file.size() - kHeaderSize;
    const uint64_t most = (runBytes / 2) * kLongestRun + runBytes % 2;
    return uint64_t{layout.bytesPerLine} * static_cast<uint64_t>(layout.height) <= most;
}

template <typename Picture>
void setSize(Picture& picture, const PcxLayout& layout, std::string_view fileName) {
    detail::setPictureName(picture.name, fileName);
    picture.width = layout.width;
    picture.height = layout.height;
    picture.pixelCount = static_cast<uint32_t>(layout.width) * static_cast<uint32_t>(layout.height);
    picture.flags = 0;
    detail::setPowerOfTwoFields(picture);
}

// Header, size limits and runs shared by both readers: the palette indexes, row after row.
// `extraBytes` and `bytesPerPixel` give the block the picture needs in the pool.
ImageResult readIndexes(std::span<const uint8_t> file, PcxLayout& layout, uint64_t bytesPerPixel,
                        uint64_t extraBytes, std::vector<uint8_t>& indexes) {
    if (auto r = readLayout(file, layout); r != ImageResult::Read) return r;
    const uint64_t count = uint64_t(layout.width) * uint64_t(layout.height);
    if (count * bytesPerPixel + extraBytes > kPicturePoolBytes) return ImageResult::NoMemory;
    if (!dataCanHold(file, layout)) return ImageResult::WrongKind;
    indexes.resize(count);
    if (!decodeRows(file, layout, indexes.data())) return ImageResult::WrongKind;
    return ImageResult::Read;
}

}  // namespace

ImageResult pcx_Read8(Image8& picture, std::span<const uint8_t> file, std::string_view fileName) {
    detail::releasePixels(picture.pixels);
    PcxLayout layout;
    std::vector<uint8_t> pixels;
    if (auto r = readIndexes(file, layout, 1, 1024, pixels); r != ImageResult::Read) return r;
    picture.palette = readPalette(file);
    picture.pixels = std::move(pixels);
    setSize(picture, layout, fileName);
    if (std::find(picture.pixels.begin(), picture.pixels.end(), 0) != picture.pixels.end()) {
        picture.flags |= kImageHasZeroPixel;
    }
    return ImageResult::Read;
}

ImageResult pcx_Read32(Image32& picture, std::span<const uint8_t> file, std::string_view fileName) {
    detail::releasePixels(picture.pixels);
    PcxLayout layout;
    std::vector<uint8_t> indexes;
    if (auto r = readIndexes(file, layout, 4, 0, indexes); r != ImageResult::Read) return r;
    const auto palette = readPalette(file);
    picture.pixels.assign(indexes.size() * 4, 0);
    for (size_t i = 0; i < indexes.size(); ++i) {
        picture.pixels[i * 4 + 1] = palette[indexes[i] * 4 + 1];
    }
    setSize(picture, layout, fileName);
    return ImageResult::Read;
}

namespace {

void putRun(std::vector<uint8_t>& out, int count, uint8_t value) {
    out.push_back(static_cast<uint8_t>(0xC0 | count));
    out.push_back(value);
}

void encodeRow(std::vector<uint8_t>& out, std::span<const uint8_t> row) {
    uint8_t current = row[0];
    int count = 1;
    for (size_t x = 1; x < row.size(); ++x) {
        if (row[x] == current) {
            if (++count == kLongestRun) {
                putRun(out, count, current);
                count = 0;
            }
            continue;
        }
        if (count == 1 && current < 0xC0) {
            out.push_back(current);
        } else if (count > 0) {
            putRun(out, count, current);
        }
        current = row[x];
        count = 1;
    }
    if (count > 0) putRun(out, count, current);
}

}  // namespace

std::vector<uint8_t> pcx_Encode(std::span<const uint8_t> pixels, std::span<const uint8_t> palette,
                                int width, int height) {
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return {};
    const size_t w = static_cast<size_t>(width);
    if (pixels.size() / w < static_cast<size_t>(height) || palette.size() < 768) return {};

    std::vector<uint8_t> out(kHeaderSize, 0);
    const auto put16 = [&](size_t at, unsigned v) {
        out[at] = static_cast<uint8_t>(v);
        out[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    out[0] = 10;  // manufacturer
    out[1] = 5;   // version
    out[2] = 1;   // run-length encoded
    out[3] = 8;   // bits per pixel
    put16(8, static_cast<unsigned>(width - 1));
    put16(10, static_cast<unsigned>(height - 1));
    out[65] = 1;  // planes
    put16(66, static_cast<unsigned>(width));
    put16(68, 1);  // palette information: colour
    for (size_t y = 0; y < static_cast<size_t>(height); ++y)
        encodeRow(out, pixels.subspan(y * w, w));
    out.push_back(0x0C);
    out.insert(out.end(), palette.begin(), palette.begin() + 768);
    return out;
}

int pcx_Write(std::span<const uint8_t> pixels, std::span<const uint8_t> palette,
              const std::filesystem::path& fileName, int width, int height) {
    const std::vector<uint8_t> bytes = pcx_Encode(pixels, palette, width, height);
    if (bytes.empty()) return 0;
    const auto written = platform::writeFileAtomic(fileName, std::as_bytes(std::span(bytes)));
    return written ? 1 : 0;
}

}  // namespace qarnedit
