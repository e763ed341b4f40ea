#pragma once
// The character-map strip's picture: the terrain's 256 detail tiles of 64 x 64 pixels in
// columns of four, twelve columns from the scroll position on, with a red grid and a green
// frame around the chosen tile. No toolkit: the strip window shows the picture as it is.

#include <cstdint>
#include <vector>

namespace qarnedit {

struct TerrainLayers;

inline constexpr int kStripWidth = 768, kStripHeight = 256, kStripTile = 64;
inline constexpr int kStripColumns = 12, kStripMaxScroll = 52;
inline constexpr uint32_t kStripGridColor = 0xFF0000, kStripFrameColor = 0x00FF00;

// Fills `out` (768 x 256, 0x00RRGGBB) for a scroll position held to 0..52. With `alphaView` a
// tile shows its alpha byte as grey. Without a detail layer the tiles stay black.
void strip_Compose(const TerrainLayers* layers, int32_t scroll, bool alphaView, int32_t chosen,
                   std::vector<uint32_t>& out);

}  // namespace qarnedit
