/*
 * Builds the character-map strip's 768 x 256 picture as plain pixel values. The scroll position is
 * clamped and the buffer cleared to black. Twelve columns of four 64 x 64 tiles are then copied
 * from the detail layer, where tile (scroll + column) * 4 + row sits at that index times 4096
 * pixels. The red grid and then the green frame around the chosen tile are drawn over the tiles,
 * each line clipped to the buffer.
 */
#include "qarnedit/ui/Strip.h"

#include <algorithm>

#include "qarnedit/mission/Mission.h"

namespace qarnedit {

namespace {

// 64 * 64 = 4096 pixels in each tile.
constexpr size_t kTilePixels = size_t(kStripTile) * kStripTile;

void copyTile(const uint32_t* tile, bool alphaView, uint32_t* out, int x0, int y0) {
    for (int y = 0; y < kStripTile; ++y) {
        uint32_t* row = out + size_t(y0 + y) * kStripWidth + x0;
        for (int x = 0; x < kStripTile; ++x) {
            const uint32_t p = tile[size_t(y) * kStripTile + x];
            const uint32_t a = p >> 24;
            // The alpha view copies the top byte into all three colour bytes to show it as grey;
            // otherwise the pixel is copied whole, top byte included.
            row[x] = alphaView ? (a << 16) | (a << 8) | a : p;
        }
    }
}

// Both ends are clipped, so a caller may pass a line that runs past the edge.
void horizontal(std::vector<uint32_t>& out, int y, int x1, int x2, uint32_t colour) {
    if (y < 0 || y >= kStripHeight) return;
    for (int x = std::max(0, x1); x <= std::min(kStripWidth - 1, x2); ++x)
        out[size_t(y) * kStripWidth + x] = colour;
}

void vertical(std::vector<uint32_t>& out, int x, int y1, int y2, uint32_t colour) {
    if (x < 0 || x >= kStripWidth) return;
    for (int y = std::max(0, y1); y <= std::min(kStripHeight - 1, y2); ++y)
        out[size_t(y) * kStripWidth + x] = colour;
}

}  // namespace

void strip_Compose(const TerrainLayers* layers, int32_t scroll, bool alphaView, int32_t chosen,
                   std::vector<uint32_t>& out) {
    scroll = std::clamp(scroll, 0, kStripMaxScroll);
    out.assign(size_t(kStripWidth) * kStripHeight, 0);
    // Tiles are copied only when all 256 are present. At the largest scroll, 52, the last tile
    // read is (52 + 11) * 4 + 3 = 255, so reads stay inside them.
    const bool haveTiles = layers != nullptr && layers->rawDetail.size() >= 256 * kTilePixels;
    for (int column = 0; haveTiles && column < kStripColumns; ++column) {
        for (int row = 0; row < 4; ++row) {
            const size_t tile = size_t(scroll + column) * 4 + size_t(row);
            copyTile(layers->rawDetail.data() + tile * kTilePixels, alphaView, out.data(),
                     column * kStripTile, row * kStripTile);
        }
    }
    // Lines at x = 0, 64, ..., 704 and y = 0, 64, 128, 192. The end passed as kStripHeight or
    // kStripWidth is clipped to the last pixel.
    for (int x = 0; x < kStripWidth; x += kStripTile)
        vertical(out, x, 0, kStripHeight, kStripGridColor);
    for (int y = 0; y < kStripHeight; y += kStripTile)
        horizontal(out, y, 0, kStripWidth, kStripGridColor);
    // Only a tile in one of the twelve columns shown gets its frame.
    const int32_t first = scroll * 4;
    // Example: with scroll 3, first is 12. Chosen 21 gives x0 = (5 - 3) * 64 = 128 and y0 = 1 * 64
    // = 64.
    if (chosen >= first && chosen < first + kStripColumns * 4) {
        const int x0 = (chosen / 4 - scroll) * kStripTile, y0 = (chosen % 4) * kStripTile;
        horizontal(out, y0, x0, x0 + kStripTile - 1, kStripFrameColor);
        horizontal(out, y0 + kStripTile - 1, x0, x0 + kStripTile - 1, kStripFrameColor);
        vertical(out, x0, y0, y0 + kStripTile - 1, kStripFrameColor);
        vertical(out, x0 + kStripTile - 1, y0, y0 + kStripTile - 1, kStripFrameColor);
    }
}

}  // namespace qarnedit
