#pragma once
// Colours as the launcher's controls and style scripts store them: 0x00BBGGRR for a plain
// colour, 0x80000000 + index for a system colour. The system colours come from one fixed table
// of ours until the program hands over its desktop's scheme (FollowPalette), so pixel tests that
// never do stay exact.

#include <cstdint>
#include <optional>

namespace questral::ui {

using OleColor = std::uint32_t;

constexpr OleColor kSystemColorFlag = 0x80000000u;

// The system colour indexes the controls name.
enum SystemColor : std::uint32_t {
    kColorWindow = 5,
    kColorWindowText = 8,
    kColorHighlight = 13,
    kColorHighlightText = 14,
    kColorBtnFace = 15,
    kColorBtnShadow = 16,
    kColorGrayText = 17,
    kColorBtnText = 18,
    kColorInfoText = 23,
    kColorInfoBk = 24,
};

constexpr OleColor systemColor(std::uint32_t index) { return kSystemColorFlag | index; }

constexpr OleColor rgbColor(int r, int g, int b) {
    return static_cast<OleColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int redOf(OleColor c) { return static_cast<int>(c & 0xFF); }
constexpr int greenOf(OleColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blueOf(OleColor c) { return static_cast<int>((c >> 16) & 0xFF); }

// Replaces what one system colour stands for (the program's desktop scheme); an index past the
// table is ignored. resetSystemColors goes back to the fixed scheme.
void setSystemColor(std::uint32_t index, OleColor plain);
void resetSystemColors();

// The plain colour a value stands for; nullopt for an unknown system index or a form the
// controls never use (palette indexes).
std::optional<OleColor> resolveColor(OleColor c);

// The public `TranslateColor`: the plain colour, or -1 when it cannot be translated.
std::int32_t TranslateColor(OleColor c, std::int32_t hPal = 0);

// The public `BlendColor`: `Alpha` 255 gives `from`, 0 gives `to`. An untranslatable colour
// mixes as white (every channel of -1 is 255).
OleColor BlendColor(OleColor from, OleColor to, int Alpha = 128);

// 0xAARRGGBB with full alpha, the pixel form of QImage::Format_RGB32, for a plain colour.
constexpr std::uint32_t toArgb(OleColor c) {
    return 0xFF000000u | (static_cast<std::uint32_t>(redOf(c)) << 16) |
           (static_cast<std::uint32_t>(greenOf(c)) << 8) | static_cast<std::uint32_t>(blueOf(c));
}

// The pixel form of any colour; an untranslatable one is drawn white.
std::uint32_t argbOf(OleColor c);

}  // namespace questral::ui
