#pragma once

#include <cstdint>

namespace movie {

// The pixel conversions of bitmap data. Pixels are 0xAARRGGBB; a transparent bitmap stores
// them premultiplied, and every colour that crosses the script interface is straight.

// Each of the four channels x of the colour becomes round(x * alpha / 255); the stored alpha
// is therefore alpha. Alpha 0 gives 0 and alpha 255 leaves the colour as it is.
uint32_t scalePixelByAlpha(uint32_t color, uint32_t alpha);
// A script colour as a transparent bitmap stores it: premultiplied by its own alpha.
uint32_t premultiplyColor(uint32_t color);
// Each colour channel x becomes (R[a] * x + 127) >> 8 with R[a] = 65280 / a; 0 and pixels of
// alpha 255 are returned as they are.
uint32_t unpremultiplyPixel(uint32_t pixel);
// A script colour as a bitmap of the kind stores it.
inline uint32_t storedColor(uint32_t color, bool transparent)
{
    return transparent ? premultiplyColor(color) : (color | 0xFF000000u);
}

} // namespace movie
