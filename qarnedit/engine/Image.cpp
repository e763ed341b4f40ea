/*
 * Releases pictures by resetting their descriptors to defaults, and fills the fields the picture
 * readers share: the stored base name and the power-of-two masks and exponents. The template is
 * defined only here, so its two kinds are instantiated at the end.
 */
#include "qarnedit/engine/Image.h"

#include <algorithm>
#include <cstring>

namespace qarnedit {

void img_Clear8(Image8& picture) { picture = Image8{}; }
void img_Clear32(Image32& picture) { picture = Image32{}; }
void img_Free8(Image8& picture) { img_Clear8(picture); }
void img_Free32(Image32& picture) { img_Clear32(picture); }

namespace detail {

void setPictureName(char (&name)[16], std::string_view fileName) {
    const size_t slash = fileName.find_last_of("\\/");
    std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    // With no '.' the find gives npos and the min caps the name at 8: "walls/brick01.pcx" gives
    // "brick01", "longtexturename.tga" gives "longtext". At most 8 bytes go into the zeroed 16, so
    // a NUL always follows.
    base = base.substr(0, std::min(base.find('.'), size_t{8}));
    std::memset(name, 0, sizeof name);
    std::memcpy(name, base.data(), base.size());
}

namespace {

// Exponent of a power-of-two side from 2 to 16384, else 0.
uint16_t powerOfTwo(int32_t side) {
    // Exponents 1 to 14 cover sides 2 to 16384; a side of 1 gives 0, so its mask stays 0.
    for (uint16_t p = 1; p <= 14; ++p) {
        if (side == (1 << p)) return p;
    }
    return 0;
}

}  // namespace

template <typename Picture>
void setPowerOfTwoFields(Picture& picture) {
    const uint16_t wp = powerOfTwo(picture.width);
    const uint16_t hp = powerOfTwo(picture.height);
    picture.widthMask = wp ? static_cast<uint32_t>(picture.width - 1) : 0;
    picture.heightMask = hp ? static_cast<uint32_t>(picture.height - 1) : 0;
    if (wp) picture.widthPow = wp;
    if (hp) picture.heightPow = hp;
    if (wp && hp) picture.flags |= kImagePowerOfTwo;
}

// Other files see only the declaration, so these instantiations are what links their calls.
template void setPowerOfTwoFields<Image8>(Image8&);
template void setPowerOfTwoFields<Image32>(Image32&);

}  // namespace detail
}  // namespace qarnedit
