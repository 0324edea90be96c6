/*
 * Scales, premultiplies and un-premultiplies one 32-bit pixel at a time. Premultiplying is scaling
 * with the alpha channel forced to 255 first; the way back goes through a table of reciprocals.
 */
#include "movie/display/BitmapPixels.h"

#include <array>

namespace movie {

namespace {

// 65280 / a for a in 1..255, 0 for a = 0: un-premultiplying is one multiply and a shift.
const std::array<uint32_t, 256>& reciprocalTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> made {};
        for (uint32_t a = 1; a < 256; ++a)
            made[a] = 65280 / a;
        return made;
    }();
    return table;
}

// round(x * a / 255) without a division.
uint32_t scaleChannel(uint32_t x, uint32_t a)
{
    uint32_t t = x * a;
    return (t + ((t + 127) >> 8) + 128) >> 8;
}

} // namespace

uint32_t scalePixelByAlpha(uint32_t color, uint32_t alpha)
{
    alpha &= 0xFF;
    if (alpha == 0)
        return 0;
    if (alpha == 255)
        return color;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
        result |= scaleChannel((color >> shift) & 0xFF, alpha) << shift;
    return result;
}

uint32_t premultiplyColor(uint32_t color)
{
    // With the alpha channel forced to 255 it scales to alpha itself: 0x80FF0000 becomes
    // 0x80800000. Unforced, 0x80 would shrink to 0x40.
    return scalePixelByAlpha(color | 0xFF000000u, color >> 24);
}

uint32_t unpremultiplyPixel(uint32_t pixel)
{
    uint32_t alpha = pixel >> 24;
    if (pixel == 0 || alpha == 255)
        return pixel;
    uint32_t reciprocal = reciprocalTable()[alpha];
    uint32_t result = pixel & 0xFF000000u;
    // At alpha 128 a stored 100 gives (510 * 100 + 127) >> 8 = 199, so a straight 200 comes back
    // as 199.
    for (int shift = 0; shift < 24; shift += 8)
        result |= (((reciprocal * ((pixel >> shift) & 0xFF) + 127) >> 8) & 0xFF) << shift;
    return result;
}

} // namespace movie
