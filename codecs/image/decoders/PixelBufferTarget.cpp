/*
 * Gives decoded images plain heap memory, with geometry and colour table kept beside it. allocBits
 * records both through describe, then sizes the zeroed pixel store that bits() hands out.
 */
#include "codecs/image/decoders/PixelBufferTarget.h"

#include <cstring>

namespace glimt::codecs {

bool PixelBufferTarget::allocBits(uint32_t format, int32_t width, int32_t height, const uint32_t* palette)
{
    // Indexed rows round up to four bytes, so width 5 takes 8 bytes; 32-bit rows are aligned
    // already.
    int64_t rowBytes = format == kTargetFormatIndexed8 ? (static_cast<int64_t>(width) + 3) & ~3 : 4 * static_cast<int64_t>(width);
    describe(format, width, height, static_cast<int32_t>(rowBytes));
    m_palette.assign(257, 0);
    if (palette) {
        uint32_t count = palette[0] > 256 ? 256 : palette[0];
        m_palette[0] = count;
        std::memcpy(m_palette.data() + 1, palette + 1, count * sizeof(uint32_t));
    }
    int64_t size = rowBytes * height;
    if (width <= 0 || height <= 0 || size > 2147483647)
        return false;
    m_pixels.assign(static_cast<size_t>(size), 0);
    return true;
}

void PixelBufferTarget::describe(uint32_t format, int32_t width, int32_t height, int32_t rowBytes)
{
    m_format = format;
    m_width = width;
    m_height = height;
    m_rowBytes = rowBytes;
}

// Assumes a 32-bit layout and coordinates inside the bitmap; neither is checked.
uint32_t PixelBufferTarget::pixel32(int32_t x, int32_t y) const
{
    uint32_t value;
    std::memcpy(&value, m_pixels.data() + static_cast<size_t>(y) * m_rowBytes + 4 * x, 4);
    return value;
}

} // namespace glimt::codecs
