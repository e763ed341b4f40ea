#include "questral/ui/OleColor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace questral::ui {

namespace {

// Our fixed desktop scheme, by system colour index (0x00BBGGRR).
constexpr std::array<OleColor, 31> kFixedSystemColors = {
    0xC8C8C8,  // 0 scroll bar
    0x808000,  // 1 desktop
    0x800000,  // 2 active caption
    0x808080,  // 3 inactive caption
    0xF0F0F0,  // 4 menu
    0xFFFFFF,  // 5 window
    0x000000,  // 6 window frame
    0x000000,  // 7 menu text
    0x000000,  // 8 window text
    0xFFFFFF,  // 9 caption text
    0xB4B4B4,  // 10 active border
    0xFCF7F4,  // 11 inactive border
    0xABABAB,  // 12 application workspace
    0xFF9933,  // 13 highlight
    0xFFFFFF,  // 14 highlight text
    0xF0F0F0,  // 15 button face
    0xA0A0A0,  // 16 button shadow
    0x6D6D6D,  // 17 grey text
    0x000000,  // 18 button text
    0x000000,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x696969,  // 21 3-D dark shadow
    0xE3E3E3,  // 22 3-D light
    0x000000,  // 23 tooltip text
    0xE1FFFF,  // 24 tooltip background
    0x000000,  // 25 unused
    0xCC6600,  // 26 hot-tracked item
    0xEAD1B9,  // 27 active caption gradient
    0xF2E4D7,  // 28 inactive caption gradient
    0xFF9933,  // 29 menu highlight
    0xF0F0F0,  // 30 menu bar
};

// What system colours stand for now: the fixed scheme until a program hands over its desktop's.
std::array<OleColor, 31> systemColors = kFixedSystemColors;

}  // namespace

void setSystemColor(std::uint32_t index, OleColor plain) {
    if (index < systemColors.size()) systemColors[index] = plain & 0xFFFFFF;
}

void resetSystemColors() { systemColors = kFixedSystemColors; }

std::optional<OleColor> resolveColor(OleColor c) {
    switch (c >> 24) {
        case 0x00:
            return c;
        case 0x02:  // palette-relative: without a palette, the colour itself
            return c & 0xFFFFFF;
        case 0x80: {
            const std::uint32_t index = c & 0xFFFFFF;
            if (index < systemColors.size()) return systemColors[index];
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::int32_t TranslateColor(OleColor c, std::int32_t /*hPal*/) {
    const auto plain = resolveColor(c);
    return plain ? static_cast<std::int32_t>(*plain) : -1;
}

OleColor BlendColor(OleColor from, OleColor to, int Alpha) {
    const auto f = static_cast<OleColor>(TranslateColor(from));
    const auto t = static_cast<OleColor>(TranslateColor(to));
    const auto mix = [Alpha](int a, int b) {
        const double v = b * (255.0 - Alpha) / 255.0 + a * static_cast<double>(Alpha) / 255.0;
        return std::clamp(static_cast<int>(std::nearbyint(v)), 0, 255);  // halves to even
    };
    return rgbColor(mix(redOf(f), redOf(t)), mix(greenOf(f), greenOf(t)),
                    mix(blueOf(f), blueOf(t)));
}

std::uint32_t argbOf(OleColor c) { return toArgb(resolveColor(c).value_or(0xFFFFFF)); }

}  // namespace questral::ui
