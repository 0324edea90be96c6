#pragma once

#include <cstdint>

namespace glimt::bitmap {

// The result of every pixel reader: four channels, each 0 to 255, colour premultiplied as
// stored.
struct WidePixel {
    uint16_t blue;
    uint16_t green;
    uint16_t red;
    uint16_t alpha;

    static WidePixel fromArgb(uint32_t argb)
    {
        return { static_cast<uint16_t>(argb & 0xFF), static_cast<uint16_t>((argb >> 8) & 0xFF),
            static_cast<uint16_t>((argb >> 16) & 0xFF), static_cast<uint16_t>(argb >> 24) };
    }
    uint32_t toArgb() const
    {
        return (static_cast<uint32_t>(alpha) << 24) | (static_cast<uint32_t>(red) << 16)
            | (static_cast<uint32_t>(green) << 8) | blue;
    }
};

} // namespace glimt::bitmap
