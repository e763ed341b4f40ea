/*
 * Paints one map page into a caller-supplied 32-bit pixel buffer and turns screen pixels back into
 * world positions. render_SetTarget must succeed first, since every pixel write goes through the
 * row pointers it builds. view_DrawPage then copies the view state into r.transform and paints in
 * order: terrain (stepped in 16.16 cell units that wrap across the terrain), grid, boundaries,
 * waypoints, items, the selection, area triggers, and finally the host's drag preview and blit.
 * Every line goes world point → screenOf → view_DrawLine, which clips it to the target, so callers
 * may pass points anywhere in the world.
 */
#include "Renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qarnedit/mission/Mission.h"
#include "qarnedit/mission/Model.h"

namespace qarnedit {

namespace {

// Whole degrees are multiplied by this before std::cos and std::sin in turnOf.
constexpr double kDegToRad = 0.01745327777777778;
// Masks a 16.16 cell coordinate's integer part so that stepping past the last cell comes back in
// at cell 0; this acts as a wrap because the mask is kSide - 1.
constexpr int32_t kTerrainMask = TerrainLayers::kSide - 1;

// Reals turned into whole pixels or world units: truncated toward zero and held inside the
// 32-bit range, so a far-away item or a huge zoom can never make the conversion undefined.
int32_t truncToInt(double value) {
    // NaN is the only value unequal to itself, so a NaN gives 0 here rather than reaching the
    // cast.
    if (!(value == value)) return 0;
    // Saturates instead of casting, because converting an out-of-range double to int32_t is
    // undefined; for example 3e9 becomes INT32_MAX.
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The 32-bit wrapping arithmetic of the terrain stepping, without signed overflow.
uint32_t wrap32(int64_t value) { return static_cast<uint32_t>(value); }

// A shift by 32 or more, or by a negative count, is undefined, so out-of-range bits read as not
// shown; for example type 40 or team 16 (bit 32) hides the item.
bool showBit(uint32_t flags, int32_t bit) { return bit >= 0 && bit < 32 && ((flags >> bit) & 1u); }

// Gives null when there is no mission, the definition table is absent, or the item's index lies
// outside it, so callers need only a null test.
const ItemDef* definitionOf(const Renderer& r, const MissionItem& item) {
    if (r.mission == nullptr) return nullptr;
    const ItemDefTable& defs = r.mission->items;
    if (item.defIndex < 0 || item.defIndex >= defs.count || defs.defs == nullptr) return nullptr;
    return &defs.defs[item.defIndex];
}

// A model counts only when its level 0 mesh exists, so view_ChooseOutline can always fall back to
// level 0 and view_DrawModelOutline has something to draw.
const ModelRecord* modelOf(const Renderer& r, const MissionItem& item) {
    const ItemDef* def = definitionOf(r, item);
    if (def == nullptr || def->model == nullptr) return nullptr;
    const ModelRecord* model = def->model;
    return model->levelCount > 0 && model->levels[0] != nullptr ? model : nullptr;
}

struct Turn {
    float c, s;  // cosine and sine
};

// The turn of a whole number of degrees. Symbols and outlines only turn by whole degrees, so
// the common ones come from a table made once by the very same calls.
Turn turnOf(int64_t degrees) {
    // The table holds 2161 turns, for -1080 through 1080 degrees, and is built on the first call.
    // Angles outside it use the same lambda, so table and direct results agree. For example,
    // turnOf(90) reads table[1170].
    constexpr int64_t kSpan = 1080;
    auto compute = [](int64_t d) {
        const double a = double(d) * kDegToRad;
        return Turn{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    };
    static const std::vector<Turn> table = [&] {
        std::vector<Turn> t;
        for (int64_t d = -kSpan; d <= kSpan; ++d) t.push_back(compute(d));
        return t;
    }();
    return degrees >= -kSpan && degrees <= kSpan ? table[size_t(degrees + kSpan)]
                                                 : compute(degrees);
}

// A point of a symbol: local (lx, ly) turned by the angle and moved to (x, y).
Vec3 turned(float x, float y, float lx, float ly, float c, float s) {
    // Rotates (lx, ly) by the angle whose cosine and sine are c and s, then translates by (x, y);
    // z is always 0 because symbols lie flat.
    return Vec3{x + lx * c - ly * s, y + lx * s + ly * c, 0.0f};
}

// Draws a wedge of `cone` degrees centred on 90 - facing. Facing 0 points along +y, and facing 90
// gives angle 0, which is +x, so facing turns clockwise on screen. Example with facing 0 and cone
// 60: h = 30, the arc runs from 60 to 120 through points at 70, 80, 90, 100 and 110. An odd cone
// loses a degree to integer halving: 45 gives a span of 44.
void drawCone(Renderer& r, float x, float y, int32_t facing, float radius, int32_t cone,
              uint32_t colour) {
    int32_t h = cone / 2;
    int32_t a0 = 90 - h - facing;
    int32_t a1 = 90 + h - facing;
    Vec3 centre;
    vec3_Set(centre, x, y, 0.0f);
    auto arcPoint = [&](int32_t degrees) {
        const Turn t = turnOf(degrees);
        Vec3 p;
        vec3_Set(p, x + radius * t.c, y + radius * t.s, 0.0f);
        return p;
    };
    Vec3 previous = arcPoint(a0);
    view_DrawWorldLine(r, centre, previous, colour);
    // The arc is made of 10-degree chords; the last chord to a1 is drawn after the loop so that
    // any span, whether or not it is a multiple of 10, ends exactly at its edge.
    for (int32_t a = a0 + 10; a < a1; a += 10) {
        Vec3 next = arcPoint(a);
        view_DrawWorldLine(r, previous, next, colour);
        previous = next;
    }
    Vec3 last = arcPoint(a1);
    view_DrawWorldLine(r, previous, last, colour);
    view_DrawWorldLine(r, last, centre, colour);
}

// The arrow's lines for a size already in world units.
void drawArrowLines(Renderer& r, float x, float y, int32_t facing, float s, uint32_t colour) {
    // Local +x is the facing direction. The tip sits 1.3 s ahead of the centre, and the four
    // points at distance s form a diamond; for s = 256 the tip is 332.8 world units out.
    const auto [c, sn] = turnOf(90 - int64_t(facing));
    Vec3 centre = turned(x, y, 0, 0, c, sn);
    Vec3 tip = turned(x, y, 1.3f * s, 0, c, sn);
    Vec3 d[4] = {turned(x, y, s, 0, c, sn), turned(x, y, 0, s, c, sn), turned(x, y, -s, 0, c, sn),
                 turned(x, y, 0, -s, c, sn)};
    view_DrawWorldLine(r, centre, tip, colour);
    for (int k = 0; k < 4; ++k) view_DrawWorldLine(r, d[k], d[(k + 1) % 4], colour);
}

// Where row v (16.16 cells) starts in the terrain layers and in a detail tile.
struct TerrainRow {
    // cellBase is the index of the row's first cell in the kSide-wide layers; detailBase is the
    // first texel of the row inside a 64x64 (4096-texel) detail tile.
    uint32_t cellBase, detailBase;
};
TerrainRow terrainRow(uint32_t v) {
    // Bits 16 and up give the cell row. Bits 10 to 15 split a cell into 64 texel rows, so a 16.16
    // step of 1024 moves exactly one texel.
    return {((v >> 16) & kTerrainMask) * TerrainLayers::kSide, ((v >> 10) & 63) * 64};
}

// One pass of the terrain for a map mode; `detail` and `water` are fixed per loop so the
// pixel loop carries no decisions that do not change inside it.
template <int Mode, bool Water, bool Detail>
void terrainPass(Renderer& r, const TerrainLayers& t, uint32_t uStart, uint32_t vStart,
                 uint32_t step, uint32_t w) {
    // Mode 0 paints the colour layer, mode 1 the relief layer and mode 2 the edge layer; relief is
    // still read separately because the water test needs it in every mode.
    const uint32_t* layer = Mode == 0   ? t.color.data()
                            : Mode == 1 ? t.relief.data()
                                        : t.edge.data();
    const uint32_t* relief = t.relief.data();
    const uint8_t* chars = t.charMap.data();
    // Each character in charMap selects one 4096-texel tile in shadedDetail; layersComplete
    // guarantees 256 tiles, so any byte value is in range.
    const uint32_t* detail = t.shadedDetail.data();
    // Held in locals: a store through `row` could otherwise be taken to change the target.
    const int32_t width = r.target.width, height = r.target.height;
    // u advances by `step` for each pixel and v by `step` for each row, so pixels are square in
    // cells at every zoom.
    for (int32_t j = 0; j < height; ++j) {
        uint32_t* row = r.target.rows[j];
        const auto [rowBase, detailRow] = terrainRow(vStart + uint32_t(j) * step);
        uint32_t u = uStart;
        for (int32_t i = 0; i < width; ++i, u += step) {
            uint32_t cell = rowBase + ((u >> 16) & kTerrainMask);
            uint32_t e = layer[cell];
            if constexpr (Mode == 0 && Detail) {
                uint32_t tile = chars[cell];
                e = pix_Blend(detail[tile * 4096 + detailRow + ((u >> 10) & 63)], e);
            }
            if constexpr (Water) {
                // Bits 8 to 15 of a relief entry are compared with the water level; a cell at or
                // below it gets the mode's water treatment.
                if (((relief[cell] >> 8) & 0xFF) <= w) {
                    // Each byte is halved (the mask clears the bit shifted in from the byte
                    // above), and then a fixed tint is added.
                    if constexpr (Mode == 0) e = ((e >> 1) & 0x7F7F7F7F) + 0x40353F4D;
                    if constexpr (Mode == 1) e = (e >> 7) & 0x001010FF;
                    if constexpr (Mode == 2) e = (e >> 1) + 0x40353F4D;
                } else if constexpr (Mode == 1) {
                    // Relief pixels above water, and every relief pixel when water is off, have
                    // their low byte cleared.
                    e &= 0xFFFFFF00;
                }
            } else if constexpr (Mode == 1) {
                e &= 0xFFFFFF00;
            }
            row[i] = e;
        }
    }
}

#if defined(__SSE2__)
// Four pixels of the colour map with the detail blend: the words of pix_Blend, two pixels in
// each half of a register. The blend is most of the terrain's cost close up.
template <bool Water, bool Runs>
void detailPass(Renderer& r, const TerrainLayers& t, uint32_t uStart, uint32_t vStart,
                uint32_t step, uint32_t w) {
    // Gives the same pixels as terrainPass<0, Water, true>, but four at a time; the remainder of
    // each row (0 to 3 pixels) is finished by the scalar loop at the end.
    const uint32_t* colour = t.color.data();
    const uint32_t* relief = t.relief.data();
    const uint8_t* chars = t.charMap.data();
    const uint32_t* detail = t.shadedDetail.data();
    const int32_t width = r.target.width, height = r.target.height;
    const __m128i level = _mm_set1_epi32(int(w));
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i half = _mm_set1_epi32(0x7F7F7F7F);
    const __m128i tint = _mm_set1_epi32(0x40353F4D);
    // t is four detail bytes doubled into words (byte × 257). Word 3 of each pixel, the top byte,
    // is broadcast as the multiplier; mulhi, the saturating add and the shift follow pix_Blend
    // word for word, so results are bit-identical.
    auto blend = [](__m128i t, __m128i c) {
        __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(t, _MM_SHUFFLE(3, 3, 3, 3)),
                                        _MM_SHUFFLE(3, 3, 3, 3));
        __m128i m = _mm_mulhi_epi16(a, _mm_srli_epi16(c, 1));
        return _mm_srli_epi16(_mm_adds_epu16(_mm_srli_epi16(t, 1), m), 6);
    };
    for (int32_t j = 0; j < height; ++j) {
        uint32_t* row = r.target.rows[j];
        const auto [rowBase, detailRow] = terrainRow(vStart + uint32_t(j) * step);
        uint32_t u = uStart;
        int32_t i = 0;
        // The vector form of the scalar water tint: halve each byte with the per-byte mask, then
        // add the tint.
        auto underWater = [&](__m128i out) {
            return _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(out, 1), half), tint);
        };
        while (i + 4 <= width) {
            // Close up a cell covers many pixels: the groups of four wholly inside it share
            // its colour, detail tile and water test, and at one texel (1/1024 cell) a pixel
            // their texels lie side by side. A cell's texels end with it, so they never wrap.
            if (Runs && (u >> 16) == ((u + 3 * step) >> 16)) {
                const uint32_t cell = rowBase + ((u >> 16) & kTerrainMask);
                const uint32_t* texels = detail + uint32_t(chars[cell]) * 4096 + detailRow;
                const __m128i ev = _mm_set1_epi32(int(colour[cell]));
                // The colour is broadcast, so the low eight bytes doubled already cover two pixels
                // of words, and the same value serves both halves.
                const __m128i words = _mm_unpacklo_epi8(ev, ev);
                const bool under = Water && ((relief[cell] >> 8) & 0xFF) <= w;
                const uint32_t runCell = u >> 16;
                do {
                    __m128i dv;
                    // At exactly one texel per pixel, the four texels are adjacent in the tile row
                    // and come in with one unaligned load instead of four reads.
                    if (step == 1024) {
                        dv = _mm_loadu_si128(
                            reinterpret_cast<const __m128i*>(texels + ((u >> 10) & 63)));
                        u += 4 * 1024;
                    } else {
                        alignas(16) uint32_t d[4];
                        for (int k = 0; k < 4; ++k, u += step) d[k] = texels[(u >> 10) & 63];
                        dv = _mm_load_si128(reinterpret_cast<const __m128i*>(d));
                    }
                    __m128i out = _mm_packus_epi16(blend(_mm_unpacklo_epi8(dv, dv), words),
                                                   blend(_mm_unpackhi_epi8(dv, dv), words));
                    if (under) out = underWater(out);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), out);
                    i += 4;
                    // On while the next four end in this cell too (u wrapping at the last
                    // cell lands in cell 0, never back in this one).
                } while (i + 4 <= width && ((u + 3 * step) >> 16) == runCell);
                continue;
            }
            // Outside a run, the four pixels may lie in different cells; colour, texel and height
            // are gathered into aligned arrays and then loaded as vectors.
            alignas(16) uint32_t e[4], d[4], h[4];
            for (int k = 0; k < 4; ++k, u += step) {
                uint32_t cell = rowBase + ((u >> 16) & kTerrainMask);
                e[k] = colour[cell];
                d[k] = detail[uint32_t(chars[cell]) * 4096 + detailRow + ((u >> 10) & 63)];
                if constexpr (Water) h[k] = relief[cell];
            }
            __m128i ev = _mm_load_si128(reinterpret_cast<const __m128i*>(e));
            __m128i dv = _mm_load_si128(reinterpret_cast<const __m128i*>(d));
            __m128i out =
                _mm_packus_epi16(blend(_mm_unpacklo_epi8(dv, dv), _mm_unpacklo_epi8(ev, ev)),
                                 blend(_mm_unpackhi_epi8(dv, dv), _mm_unpackhi_epi8(ev, ev)));
            if constexpr (Water) {
                __m128i hv = _mm_load_si128(reinterpret_cast<const __m128i*>(h));
                // Heights are 0 to 255 and the level is masked to a byte, so the signed compare
                // equals the scalar test: lanes above the level keep the blend and the rest take
                // the tint.
                __m128i above = _mm_cmpgt_epi32(_mm_and_si128(_mm_srli_epi32(hv, 8), byte), level);
                out = _mm_or_si128(_mm_and_si128(above, out),
                                   _mm_andnot_si128(above, underWater(out)));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), out);
            i += 4;
        }
        // The last width % 4 pixels of each row, computed the same way with pix_Blend.
        for (; i < width; ++i, u += step) {
            uint32_t cell = rowBase + ((u >> 16) & kTerrainMask);
            uint32_t e = pix_Blend(
                detail[uint32_t(chars[cell]) * 4096 + detailRow + ((u >> 10) & 63)], colour[cell]);
            if (Water && ((relief[cell] >> 8) & 0xFF) <= w)
                e = ((e >> 1) & 0x7F7F7F7F) + 0x40353F4D;
            row[i] = e;
        }
    }
}
#endif

// Chooses a specialised pass, so the pixel loops test neither water nor detail. With SSE2, only
// mode 0 with detail takes the vector path; everything else goes to terrainPass. A level w of 0
// selects the passes without water, so nothing is tinted even where the height byte is 0.
template <int Mode>
void terrainMode(Renderer& r, const TerrainLayers& t, uint32_t uStart, uint32_t vStart,
                 uint32_t step, uint32_t w, bool detail) {
#if defined(__SSE2__)
    if constexpr (Mode == 0) {
        // From 16 pixels a cell up, runs of whole groups of four inside one cell are long
        // enough to pay for setting them up; farther out they would only cost.
        const bool runs = step <= 4096;
        if (detail && w != 0 && runs) return detailPass<true, true>(r, t, uStart, vStart, step, w);
        if (detail && w != 0) return detailPass<true, false>(r, t, uStart, vStart, step, w);
        if (detail && runs) return detailPass<false, true>(r, t, uStart, vStart, step, w);
        if (detail) return detailPass<false, false>(r, t, uStart, vStart, step, w);
    }
#endif
    if (w != 0) {
        if (detail) return terrainPass<Mode, true, true>(r, t, uStart, vStart, step, w);
        return terrainPass<Mode, true, false>(r, t, uStart, vStart, step, w);
    }
    if (detail) return terrainPass<Mode, false, true>(r, t, uStart, vStart, step, w);
    terrainPass<Mode, false, false>(r, t, uStart, vStart, step, w);
}

// Every index the passes form stays inside these sizes: cells are masked into the layers, and the
// detail index is at most 255 × 4096 + 4095, which fits inside 256 tiles.
bool layersComplete(const TerrainLayers& t) {
    return t.color.size() == TerrainLayers::kCells && t.relief.size() == TerrainLayers::kCells &&
           t.edge.size() == TerrainLayers::kCells && t.charMap.size() == TerrainLayers::kCells &&
           t.shadedDetail.size() >= 256u * 4096u;
}

// Cohen–Sutherland out-codes: 8 is left of column 0, 4 is right of w - 1, 2 is above row 0 and 1
// is below h - 1. A bit shared by both ends means the whole line lies outside.
int regionCode(int64_t x, int64_t y, int64_t w, int64_t h) {
    int code = 0;
    if (x < 0) code |= 8;
    if (x > w - 1) code |= 4;
    if (y < 0) code |= 2;
    if (y > h - 1) code |= 1;
    return code;
}

}  // namespace

void view_InitState(ViewState& state) {
    // A zoom of 0.001 means one pixel spans 1000 world units; view_ClampZoom uses the same value
    // as its fallback.
    state.zoom = 0.001f;
    state.centerX = state.centerY = state.centerZ = 0;
    state.mapMode = 0;
    state.insertMode = 0;
    state.showFlags = 0;
    state.gridShown = 1;
    state.snap = 1;
    state.gridSize = 32;
}

float view_ClampZoom(float zoom) {
    // std::clamp would pass a NaN straight through, so NaN is replaced by the starting zoom before
    // clamping.
    if (!(zoom == zoom)) return 0.001f;
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

int render_SetTarget(Renderer& r, const RenderDescription& d) {
    // The target is emptied first, so a rejected description leaves no stale rows;
    // view_DrawTerrain and view_DrawLine then draw nothing.
    r.target = RenderTarget{};
    // The pitch must hold a whole row of 4-byte pixels, and it is compared in 64 bits so width × 4
    // cannot overflow. The multiple-of-4 rule makes every row pointer a uint32_t boundary.
    if (d.bitsPerPixel != 32 || d.pixels == nullptr || d.width <= 0 || d.height <= 0 ||
        int64_t(d.pitch) < int64_t(d.width) * 4 || d.pitch % 4 != 0)
        return 0;
    r.target.pixels = static_cast<uint32_t*>(d.pixels);
    r.target.width = d.width;
    r.target.height = d.height;
    r.target.pitch = d.pitch;
    // One pointer per row, so the drawing loops index rows[y][x] without multiplying by the pitch.
    r.target.rows.resize(size_t(d.height));
    auto* base = static_cast<unsigned char*>(d.pixels);
    for (int32_t i = 0; i < d.height; ++i)
        r.target.rows[size_t(i)] = reinterpret_cast<uint32_t*>(base + size_t(i) * size_t(d.pitch));
    return 1;
}

// Per byte, as the packed-integer unit computed it: a multiply keeping the high word of a
// signed product, then an unsigned saturating add and a shift.
uint32_t pix_BlendBytes(uint32_t detail, uint32_t colour) {
    // The top byte × 257, read as a signed 16-bit word, multiplies every byte; top bytes of 0x80
    // or more therefore give a negative multiplier (0x80 gives -32640).
    const int32_t a = static_cast<int16_t>(static_cast<uint16_t>(257u * (detail >> 24)));
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t t = 257u * ((detail >> shift) & 0xFF);
        uint32_t c = 257u * ((colour >> shift) & 0xFF);
        // Worked byte with top byte 0x40, detail 0x40 and colour 0x80: a = 16448, c >> 1 = 16448,
        // high word 4128, t >> 1 = 8224, sum 12352, and 12352 >> 6 = 193.
        int32_t product = a * static_cast<int32_t>(c >> 1);
        uint32_t m = static_cast<uint16_t>(product >> 16);
        uint32_t s = std::min<uint32_t>(65535u, (t >> 1) + m);
        // The cap at 255 matches the unsigned-saturating pack in pix_Blend; at the largest sum,
        // 65535 >> 6 = 1023 becomes 255.
        out |= std::min<uint32_t>(255u, s >> 6) << shift;
    }
    return out;
}

// The same with the packed instructions themselves: interleaving a byte with itself gives the
// byte times 257 in each word.
uint32_t pix_Blend(uint32_t detail, uint32_t colour) {
#if defined(__SSE2__)
    __m128i d = _mm_cvtsi32_si128(static_cast<int>(detail));
    __m128i c = _mm_cvtsi32_si128(static_cast<int>(colour));
    __m128i t = _mm_unpacklo_epi8(d, d);
    __m128i cc = _mm_unpacklo_epi8(c, c);
    // Only the low four words (one pixel) matter: word 3, the top byte, is copied to all four, and
    // the pack's upper half is dropped by the final 32-bit read.
    __m128i a = _mm_shufflelo_epi16(t, _MM_SHUFFLE(3, 3, 3, 3));
    __m128i m = _mm_mulhi_epi16(a, _mm_srli_epi16(cc, 1));
    __m128i sum = _mm_adds_epu16(_mm_srli_epi16(t, 1), m);
    __m128i bytes = _mm_packus_epi16(_mm_srli_epi16(sum, 6), sum);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
#else
    return pix_BlendBytes(detail, colour);
#endif
}

void view_SetTransform(Renderer& r) {
    const ViewState& s = *r.state;
    r.transform.mapMode = s.mapMode;
    r.transform.cx = static_cast<float>(s.centerX);
    r.transform.cy = static_cast<float>(s.centerY);
    r.transform.cz = static_cast<float>(s.centerZ);
    // The zoom is clamped here, so a NaN or out-of-range zoom in the view state never reaches the
    // terrain step or the projection.
    r.transform.zoom = view_ClampZoom(s.zoom);
    // The halves are truncated: a width of 801 gives a centre column of 400.
    r.transform.halfWidth = r.target.width >> 1;
    r.transform.halfHeight = r.target.height >> 1;
}

void view_DrawPage(Renderer& r, MissionPage& page) {
    // A suspended redraw returns before anything is touched, so the window keeps its last frame
    // and is not blitted.
    if (r.state == nullptr || r.state->redrawSuspended) return;
    view_SetTransform(r);
    // Terrain comes first because it writes every pixel when it draws; every later layer is lines
    // painted over it.
    view_DrawTerrain(r, page);
    view_DrawGrid(r);
    view_DrawBoundaries(r);
    if (r.state->showFlags & kShowMarkers) view_DrawWaypoints(r, page);
    view_DrawItems(r, page);
    view_DrawSelectedItems(r, page, 1, 0, 0, 0);
    view_DrawAreaTriggers(r, page);
    if (r.host != nullptr) {
        r.host->drawDragPreview();
        r.host->blit();
    }
}

void view_DrawTerrain(Renderer& r, const MissionPage& page) {
    const ViewTransform& x = r.transform;
    int mode = x.mapMode;
    if (mode < 0 || mode > 2 || r.target.pixels == nullptr) return;
    if (page.terrainLayers == nullptr || !layersComplete(*page.terrainLayers)) return;
    const TerrainLayers& t = *page.terrainLayers;

    // Cells per pixel in 16.16; a cell spans 256 world units. For example, zoom 0.0625 gives step
    // 4096, which is 16 pixels per cell.
    uint32_t step = wrap32(truncToInt((1.0f / x.zoom) * 256.0f));
    // The start is set so that pixel halfWidth lands on the centre; a negative start wraps modulo
    // 2^32, and the masks then wrap the terrain.
    uint32_t uStart = wrap32(int64_t(truncToInt(x.cx * 256.0f)) - int64_t(x.halfWidth) * step);
    // v runs against world y because screen rows go down while y goes up.
    uint32_t vStart = wrap32(int64_t(truncToInt(x.cy * -256.0f)) - int64_t(x.halfHeight) * step);

    // The page's own water level is used when the override attribute is set, otherwise the
    // terrain's; only the low byte counts because heights are bytes.
    uint32_t w = (page.attrib & kMissionWaterOverride) ? uint32_t(page.water_level) & 0xFF
                                                       : uint32_t(page.terrainWaterHeight) & 0xFF;
    if (!(r.state->showFlags & kShowWater)) w = 0;
    // Detail needs at least one pixel per cell (step below 65536), the colour map, the show flag
    // and a terrain whose detailFlag is 1.
    bool detail = mode == 0 && step < 65536u && (r.state->showFlags & kShowDetailTextures) &&
                  t.detailFlag == 1;

    if (mode == 0) terrainMode<0>(r, t, uStart, vStart, step, w, detail);
    if (mode == 1) terrainMode<1>(r, t, uStart, vStart, step, w, false);
    if (mode == 2) terrainMode<2>(r, t, uStart, vStart, step, w, false);
}

void view_DrawGrid(Renderer& r) {
    if (!r.state->gridShown) return;
    int64_t g = r.state->gridSize;
    if (g <= 0) return;
    // Integer division truncates toward zero. For example, cx 1000 and g 32 give 31 - 32 = -1, so
    // x0 = -32; the 65 lines span 64 cells, from -32 to 2016.
    int64_t x0 = (int64_t(truncToInt(r.transform.cx)) / g - 32) * g;
    int64_t y0 = (int64_t(truncToInt(r.transform.cy)) / g - 32) * g;
    float z = r.transform.cz;
    for (int k = 0; k <= 64; ++k) {
        Vec3 a, b;
        vec3_Set(a, float(x0 + k * g), float(y0), z);
        vec3_Set(b, float(x0 + k * g), float(y0 + 64 * g), z);
        view_DrawWorldLine(r, a, b, kColorGrid);
    }
    for (int k = 0; k <= 64; ++k) {
        Vec3 a, b;
        vec3_Set(a, float(x0), float(y0 + k * g), z);
        vec3_Set(b, float(x0 + 64 * g), float(y0 + k * g), z);
        view_DrawWorldLine(r, a, b, kColorGrid);
    }
}

void view_DrawBoundaries(Renderer& r) {
    // Two squares centred on the world origin, with half-sides kInnerBoundary and kOuterBoundary.
    for (auto [half, colour] :
         {std::pair{kInnerBoundary, kColorInnerBoundary}, {kOuterBoundary, kColorOuterBoundary}}) {
        float h = float(half);
        Vec3 c[4];
        vec3_Set(c[0], -h, h, 0);
        vec3_Set(c[1], h, h, 0);
        vec3_Set(c[2], h, -h, 0);
        vec3_Set(c[3], -h, -h, 0);
        for (int k = 0; k < 4; ++k) view_DrawWorldLine(r, c[k], c[(k + 1) % 4], colour);
    }
}

void view_DrawWaypoints(Renderer& r, MissionPage& page) {
    // The waypoint lists are rebuilt from the mission on every draw, so they follow edits without
    // separate bookkeeping.
    if (r.mission != nullptr) mission_BuildWaypointLists(*r.mission, page);
    for (const WaypointList& list : page.waypoints) {
        int n = std::clamp(list.count, 0, kMaxWaypointPoints);
        if (n < 2) continue;
        auto valid = [&](int k) { return list.points[k] >= 0 && list.points[k] < page.itemCount; };
        bool all = true;
        for (int k = 0; k < n; ++k) all = all && valid(k);
        // A list is skipped if any point names a missing item, or if the item at its first point
        // is hidden; one bad index would otherwise read past the items.
        if (!all || !view_ItemVisible(r, page, list.points[0])) continue;
        uint32_t colour = color_ByIndex(list.color);
        auto at = [&](int k) {
            Vec3 p;
            const MissionItem& it = page.items[list.points[k]];
            vec3_Set(p, float(it.x), float(it.y), 0.0f);
            return p;
        };
        for (int k = 0; k + 1 < n; ++k) view_DrawWorldLine(r, at(k), at(k + 1), colour);
        // Flag bit 0 leaves the path open; otherwise the last point joins back to the first.
        if (!(list.flags & 1)) view_DrawWorldLine(r, at(0), at(n - 1), colour);
    }
}

void view_DrawItems(Renderer& r, const MissionPage& page) {
    int n = std::clamp(page.itemCount, 0, kMaxItems);
    for (int i = 0; i < n; ++i)
        if (view_ItemVisible(r, page, i)) view_DrawItem(r, page, i, 0);
}

void view_DrawSelectedItems(Renderer& r, const MissionPage& page, int selected, int32_t dx,
                            int32_t dy, int32_t dz) {
    ViewTransform saved = r.transform;
    // Moving the centre by -dx shifts every drawn item by +dx on screen; this is how moved or
    // pasted items are shown at their drag offsets. The centre is truncated to whole units first.
    r.transform.cx = float(int64_t(truncToInt(saved.cx)) - dx);
    r.transform.cy = float(int64_t(truncToInt(saved.cy)) - dy);
    r.transform.cz = float(int64_t(truncToInt(saved.cz)) - dz);
    int n = std::clamp(page.selCount, 0, kMaxItems);
    for (int k = 0; k < n; ++k) {
        int index = page.selection[k];
        if (index >= 0 && index < page.itemCount && view_ItemVisible(r, page, index))
            view_DrawItem(r, page, index, selected);
    }
    // The transform is restored so that later layers use the real centre.
    r.transform = saved;
}

int view_ItemVisible(const Renderer& r, const MissionPage& page, int index) {
    if (index < 0 || index >= page.itemCount || index >= kMaxItems) return 0;
    const MissionItem& item = page.items[index];
    if (item.hidden) return 0;
    uint32_t flags = r.state->showFlags;
    if (!showBit(flags, item.type)) return 0;
    // Team t is shown through bit 16 + t; a negative team is never shown.
    if (item.team < 0 || !showBit(flags, 16 + item.team)) return 0;
    // hiddenLayers is a bit mask on the page; an item on a hidden layer is skipped, whatever the
    // view's flags say.
    if (showBit(page.hiddenLayers, item.layer)) return 0;
    return 1;
}

int view_AbsoluteHeightShown(const Renderer& r) { return (r.state->showFlags >> 23) & 1; }

// The index is not checked here; callers pass one already tested against itemCount.
uint32_t view_ItemColor(const Renderer& r, const MissionPage& page, int index, int selected) {
    constexpr uint32_t kGray = 0x8F8F8F;
    if (selected) return kColorSelected;
    const MissionItem& item = page.items[index];
    // viewBy 0 colours by type, 1 by team and 2 by layer colour; any other value, or a type, team
    // or layer outside its table, gives gray.
    switch (r.state->viewBy) {
        case 0: {
            static constexpr uint32_t byType[] = {kGray, 0xFF0000, kGray,    0x00FF00, 0x00FFFF,
                                                  kGray, 0x00FFFF, 0x009186, kGray};
            return item.type >= 0 && item.type <= 8 ? byType[item.type] : kGray;
        }
        case 1: {
            static constexpr uint32_t byTeam[] = {0x00FF00, 0x0000FF, 0xFF0000, 0xA07B00, 0x8F8FFF};
            return item.team >= 0 && item.team <= 4 ? byTeam[item.team] : kGray;
        }
        case 2:
            if (item.layer >= 0 && item.layer < kMaxLayers)
                return color_ByIndex(page.layers[item.layer].color);
            return kGray;
        default:
            return kGray;
    }
}

int view_ChooseOutline(const ModelRecord& model, float radius) {
    // The radius is in pixels: more than 150 picks level 0, more than 80 level 1, more than 20
    // level 2, otherwise level 3. A missing level falls back to the nearest lower one that exists,
    // so wanted 2 with level 2 absent returns 1.
    int wanted = radius > 150 ? 0 : radius > 80 ? 1 : radius > 20 ? 2 : 3;
    int levels = std::clamp(model.levelCount, 0, kMaxModelLevels);
    for (int l = std::min(wanted, levels - 1); l > 0; --l)
        if (model.levels[l] != nullptr) return l;
    return 0;
}

void view_DrawItem(Renderer& r, const MissionPage& page, int index, int selected) {
    if (index < 0 || index >= page.itemCount || index >= kMaxItems) return;
    const MissionItem& item = page.items[index];
    uint32_t colour = view_ItemColor(r, page, index, selected);
    // Types 3 and 4 are always drawn as symbols, never as models.
    const ModelRecord* model = (item.type == 3 || item.type == 4) ? nullptr : modelOf(r, item);
    // Without a model, a fixed 512-world-unit size is used for culling.
    float size = model != nullptr ? float(model->radius >> 8) : 512.0f;
    const ViewTransform& x = r.transform;
    float radius = x.zoom * size;
    // The same projection as screenOf, kept in floats so the cull test also works for items far
    // off screen.
    float sx = (float(item.x) - x.cx) * x.zoom + float(x.halfWidth);
    float sy = float(x.halfHeight) - (float(item.y) - x.cy) * x.zoom;
    // Culled against the framebuffer as it is, so a wide window shows its right-hand items.
    if (sx + radius < 0 || sx - radius > float(r.target.width) || sy + radius < 0 ||
        sy - radius > float(r.target.height))
        return;

    float px = float(item.x), py = float(item.y);
    if (item.type == 4) {
        if (item.type_id == kRadiusMarkerId)
            view_DrawCircleMarker(r, px, py, item.facing, float(item.wpdistance), 360, colour);
        else
            view_DrawArrow(r, px, py, item.facing, 1.0f, 0, colour);
    } else if (item.type == 3) {
        // The field-of-view wedge is drawn only when its show flag is set; a cone of 0 draws the
        // plain arrow.
        int32_t cone = (r.state->showFlags & kShowFieldsOfView) ? item.fov : 0;
        view_DrawArrow(r, px, py, item.facing, 1.0f, cone, colour);
    } else if (model == nullptr) {
        view_DrawArrow(r, px, py, item.facing, 1.0f, 0, colour);
    } else {
        // The definition exists here because modelOf returned a model, which it only does through
        // a non-null definition.
        const ItemDef* def = definitionOf(r, item);
        view_DrawModelOutline(r, px, py, item.facing, *model, view_ChooseOutline(*model, radius),
                              colour, def->scale);
    }
}

void view_DrawAreaTriggers(Renderer& r, MissionPage& page) {
    if (!(r.state->showFlags & kShowAreaTriggers)) return;
    // Like the waypoints, the triggers are rebuilt from the mission on every draw.
    if (r.mission != nullptr) mission_BuildAreaTriggers(*r.mission, page);
    for (const AreaTrigger& t : page.areaTriggers) {
        // Number 0 marks an unused trigger; the rectangle follows the visibility of its westmost
        // item.
        if (t.number == 0 || !view_ItemVisible(r, page, t.westmost)) continue;
        uint32_t colour = color_ByIndex(t.color);
        Vec3 c[4];
        vec3_Set(c[0], float(t.minX), float(t.maxY), 0);
        vec3_Set(c[1], float(t.maxX), float(t.maxY), 0);
        vec3_Set(c[2], float(t.maxX), float(t.minY), 0);
        vec3_Set(c[3], float(t.minX), float(t.minY), 0);
        for (int k = 0; k < 4; ++k) view_DrawWorldLine(r, c[k], c[(k + 1) % 4], colour);
    }
}

namespace {

struct ScreenPoint {
    int32_t x, y;
};

// Where a world point lands on the target, held inside 32 bits (the line clips the rest).
ScreenPoint screenOf(const ViewTransform& t, const Vec3& p) {
    // Worked point at zoom 0.5, cx 1000, x 1200, halfWidth 400: 100 + 400 gives column 500.
    const Vec3 rel{p.x - t.cx, p.y - t.cy, p.z - t.cz};
    auto clampTo32 = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return {clampTo32(int64_t(truncToInt(t.zoom * rel.x)) + t.halfWidth),
            clampTo32(int64_t(t.halfHeight) - truncToInt(t.zoom * rel.y))};
}

// The lines of one outline, each segment once. Every line of an outline has the same colour,
// so a segment met again (the edge two faces share, a top edge right above the bottom one)
// would only write the pixels it wrote before. A segment and its reverse are one when both ends
// lie on the target: such a line is drawn from the same end either way. A clipped one is cut
// from the end it starts at, so only the very same order counts as met.
class SegmentSet {
public:
    // Forgets every segment; room for `count` of them.
    void reset(size_t count) {
        size_t want = 16;
        while (want < 2 * count) want *= 2;
        // Each reset bumps the stamp, so old slots read as empty without being cleared. The table
        // is wiped only when it must grow or the stamp wraps back to 0; it never shrinks, and only
        // the first `want` slots are probed.
        if (want > slots_.size() || ++stamp_ == 0) {
            slots_.assign(std::max(want, slots_.size()), Slot{});
            stamp_ = 1;
        }
        mask_ = want - 1;
    }
    // True the first time a segment is met on the target of `width` x `height`.
    bool firstTime(ScreenPoint a, ScreenPoint b, int32_t width, int32_t height) {
        auto inside = [&](ScreenPoint p) {
            return p.x >= 0 && p.y >= 0 && p.x < width && p.y < height;
        };
        // With both ends on the target, the end with smaller x (then smaller y) is put first, so a
        // segment and its reverse make the same key.
        if (inside(a) && inside(b) && (b.x < a.x || (b.x == a.x && b.y < a.y))) std::swap(a, b);
        const uint64_t first = (uint64_t(uint32_t(a.x)) << 32) | uint32_t(a.y);
        const uint64_t second = (uint64_t(uint32_t(b.x)) << 32) | uint32_t(b.y);
        uint64_t hash = (first * 0x9E3779B97F4A7C15ull) ^ (second * 0xC2B2AE3D27D4EB4Full);
        // Linear probing. At most `count` segments go into at least 2 × count slots, so an empty
        // slot is always found.
        for (size_t k = size_t(hash ^ (hash >> 29)) & mask_;; k = (k + 1) & mask_) {
            Slot& slot = slots_[k];
            if (slot.stamp != stamp_) {
                slot = Slot{first, second, stamp_};
                return true;
            }
            if (slot.first == first && slot.second == second) return false;
        }
    }

private:
    struct Slot {
        uint64_t first = 0, second = 0;
        uint32_t stamp = 0;
    };
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    uint32_t stamp_ = 0;
};

}  // namespace

void view_DrawWorldLine(Renderer& r, const Vec3& a, const Vec3& b, uint32_t colour) {
    const ScreenPoint pa = screenOf(r.transform, a), pb = screenOf(r.transform, b);
    view_DrawLine(r, pa.x, pa.y, pb.x, pb.y, colour);
}

void view_DrawLine(Renderer& r, int32_t ix1, int32_t iy1, int32_t ix2, int32_t iy2,
                   uint32_t colour) {
    const int64_t w = r.target.width, h = r.target.height;
    if (w <= 0 || h <= 0) return;
    int64_t x1 = ix1, y1 = iy1, x2 = ix2, y2 = iy2;
    int c1 = regionCode(x1, y1, w, h), c2 = regionCode(x2, y2, w, h);
    if (c1 & c2) return;
    // Left and right first; the heights are then looked at again.
    auto moveTo = [](int64_t& moved, int64_t& follow, int64_t edge, int64_t otherMoved,
                     int64_t otherFollow) {
        // Wide intermediate: two 32-bit differences multiplied do not fit 64 bits.
        __int128 num = static_cast<__int128>(otherFollow - follow) * (edge - moved);
        // Earlier rejections guarantee that the other end lies across this edge, so its coordinate
        // differs and the divisor is not zero.
        follow += static_cast<int64_t>(num / (otherMoved - moved));
        moved = edge;
    };
    // Both ends are clamped into columns 0 to w - 1 by sliding along the line; the rows they reach
    // are tested again below, because the slide can move an end above or below the target.
    for (int k = 0; k < 2; ++k) {
        int64_t& px = k == 0 ? x1 : x2;
        int64_t& py = k == 0 ? y1 : y2;
        int64_t edge = std::clamp<int64_t>(px, 0, w - 1);
        if (edge != px) moveTo(px, py, edge, k == 0 ? x2 : x1, k == 0 ? y2 : y1);
    }
    c1 = regionCode(x1, y1, w, h);
    c2 = regionCode(x2, y2, w, h);
    // After the column clip, both ends above or both below means nothing is left to draw.
    if (c1 & c2 & 3) return;
    for (int k = 0; k < 2; ++k) {
        int64_t& px = k == 0 ? x1 : x2;
        int64_t& py = k == 0 ? y1 : y2;
        int64_t edge = std::clamp<int64_t>(py, 0, h - 1);
        if (edge != py) moveTo(py, px, edge, k == 0 ? y2 : y1, k == 0 ? x2 : x1);
    }
    int64_t dx = x2 - x1, dy = y2 - y1;
    int64_t length = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    if (length == 0) return;
    bool alongX = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    // The ends are ordered so the major coordinate increases and a single loop covers both
    // directions.
    if (alongX ? x1 > x2 : y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        dx = -dx;
        dy = -dy;
    }
    // Both ends lie inside the target now, and every point between them does too (the minor
    // coordinate never passes the far end's), so the steps need no bounds checks.
    const int64_t minorStep = ((alongX ? dy : dx) * 65536) / length;
    int64_t minor = ((alongX ? y1 : x1) << 16) + 0x8000;
    uint32_t* const* rows = r.target.rows.data();
    if (alongX) {
        for (int64_t x = x1, end = x1 + length; x < end; ++x, minor += minorStep)
            rows[minor >> 16][x] = colour;
    } else {
        for (int64_t y = y1, end = y1 + length; y < end; ++y, minor += minorStep)
            rows[y][minor >> 16] = colour;
    }
}

int view_ScreenToWorld(const Renderer& r, int32_t sx, int32_t sy, int32_t& x, int32_t& y,
                       int32_t& z) {
    const ViewTransform& t = r.transform;
    // The inverse of screenOf. For example, at zoom 0.5, cx 1000 and halfWidth 400, column 500
    // gives x = 1200; z is always the view centre's.
    x = truncToInt(float(sx - t.halfWidth) / t.zoom + t.cx);
    y = truncToInt(float(t.halfHeight - sy) / t.zoom + t.cy);
    z = truncToInt(t.cz);
    return 1;
}

void view_DrawArrow(Renderer& r, float x, float y, int32_t facing, float size, int32_t cone,
                    uint32_t colour) {
    // size 1 means 256 world units: a diamond at 256, a tip at 332.8, and a cone of radius 2048.
    float s = size * 256.0f;
    drawArrowLines(r, x, y, facing, s, colour);
    if (cone != 0) drawCone(r, x, y, facing, 8.0f * s, cone, colour);
}

void view_DrawCircleMarker(Renderer& r, float x, float y, int32_t facing, float radius,
                           int32_t cone, uint32_t colour) {
    drawArrowLines(r, x, y, facing, 256.0f * 0.5468f, colour);
    // radius is multiplied by 256, so it is measured in units of 256 world units.
    drawCone(r, x, y, facing, 256.0f * radius, cone, colour);
}

void view_DrawModelOutline(Renderer& r, float x, float y, int32_t facing, const ModelRecord& model,
                           int outline, uint32_t colour, int32_t scale) {
    if (outline < 0 || outline >= kMaxModelLevels || model.levels[outline] == nullptr) return;
    const ModelMesh& mesh = *model.levels[outline];
    // scale is 16.16 with 0 read as 1.0; for example 32768 halves the model.
    float k = float(scale == 0 ? 65536 : scale) / 65536.0f;
    const auto [c, s] = turnOf(90 - int64_t(facing));
    static thread_local SegmentSet drawn;
    // The set spans the whole outline, so an edge shared between objects is also drawn once; it
    // allows three edges per face.
    drawn.reset(3 * mesh.faces.size());
    for (const ModelObject& object : mesh.objects) {
        // Objects whose face or vertex range runs past the mesh are skipped; the ranges are
        // compared by subtraction so the sum cannot overflow.
        if (object.firstFace > mesh.faces.size() ||
            object.faceCount > mesh.faces.size() - object.firstFace ||
            object.firstVertex > mesh.vertices.size() ||
            object.vertexCount > mesh.vertices.size() - object.firstVertex)
            continue;
        // A vertex is shared by several edges: each is turned and projected once.
        static thread_local std::vector<ScreenPoint> onScreen;
        onScreen.resize(object.vertexCount);
        for (uint32_t v = 0; v < object.vertexCount; ++v) {
            const ModelVertex& mv = mesh.vertices[object.firstVertex + v];
            onScreen[v] = screenOf(r.transform, turned(x, y, mv.x * k, mv.y * k, c, s));
        }
        for (uint32_t f = 0; f < object.faceCount; ++f) {
            const ModelFace& face = mesh.faces[object.firstFace + f];
            for (int e = 0; e < 3; ++e) {
                // Bits 1 to 3 of a face's flags hide its edges 0 to 2.
                if (face.flags & (1u << (e + 1))) continue;
                uint16_t ia = face.vertex[e], ib = face.vertex[(e + 1) % 3];
                if (ia >= object.vertexCount || ib >= object.vertexCount) continue;
                const ModelVertex& va = mesh.vertices[object.firstVertex + ia];
                const ModelVertex& vb = mesh.vertices[object.firstVertex + ib];
                // Ends with the same x and y project to a single point in this top-down view, so
                // they are skipped before the set is probed.
                if (va.x == vb.x && va.y == vb.y) continue;
                if (!drawn.firstTime(onScreen[ia], onScreen[ib], r.target.width, r.target.height))
                    continue;
                view_DrawLine(r, onScreen[ia].x, onScreen[ia].y, onScreen[ib].x, onScreen[ib].y,
                              colour);
            }
        }
    }
}

}  // namespace qarnedit
