#pragma once

#include "bitmap/WidePixel.h"

#include <cstdint>

namespace glimt::render {

// One pixel of a span buffer: premultiplied lanes blue, green, red, alpha, each 0 to 255,
// in 16-bit slots so that sums of a few pixels and products with an alpha stay inside the
// lane. The same record the bitmap store's pixel readers give.
using SpanPixel = bitmap::WidePixel;

// Whether the processor has 256-bit integer vectors: the span loops that use them choose so
// when they run.
inline bool hasWideVectors()
{
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
#else
    return false;
#endif
}

// Whether the processor has 512-bit integer vectors with 8 and 16-bit lanes, chosen the same
// way.
inline bool hasWidestVectors()
{
#if defined(__x86_64__)
    static const bool widest = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return widest;
#else
    return false;
#endif
}

// Span buffers never hold more than this many pixels, so that they live on the stack.
constexpr int kSpanChunk = 256;

// v / 255 for v up to 255 * 255 * 2, as the shift-and-add form every blend uses.
inline uint32_t divide255(uint32_t v)
{
    return (v + (v >> 8) + 1) >> 8;
}

// Source over destination: each lane of the destination scaled by 256 - source alpha.
inline SpanPixel sourceOver(SpanPixel source, SpanPixel destination)
{
    uint32_t inverse = 256 - source.alpha;
    return { static_cast<uint16_t>((source.blue + ((destination.blue * inverse) >> 8)) & 0xFF),
        static_cast<uint16_t>((source.green + ((destination.green * inverse) >> 8)) & 0xFF),
        static_cast<uint16_t>((source.red + ((destination.red * inverse) >> 8)) & 0xFF),
        static_cast<uint16_t>((source.alpha + ((destination.alpha * inverse) >> 8)) & 0xFF) };
}

// Each lane times (alpha + 1) / 256: how a premultiplied colour is scaled by an alpha.
inline SpanPixel scaleByAlpha(SpanPixel pixel, uint32_t alpha)
{
    uint32_t k = alpha + 1;
    return { static_cast<uint16_t>((pixel.blue * k) >> 8), static_cast<uint16_t>((pixel.green * k) >> 8),
        static_cast<uint16_t>((pixel.red * k) >> 8), static_cast<uint16_t>((pixel.alpha * k) >> 8) };
}

} // namespace glimt::render
