#pragma once

// The bitmaps the bitmap-drawing benchmarks draw: opaque pixels of random colours, the same
// every run for a seed, and a 32-bit bitmap holding them.
#include "bitmap/SBitmapCore.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace glimt::bench {

inline std::vector<uint32_t> randomOpaquePixels(int32_t width, int32_t height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (uint32_t& p : pixels)
        p = 0xFF000000u | (random() & 0xFFFFFF);
    return pixels;
}

// Allocates the bitmap at the size (withLevels: room for mip levels) and copies the pixels in.
inline void fillBitmap(glimt::bitmap::SBitmapCore& core, const std::vector<uint32_t>& pixels, int32_t width,
    int32_t height, bool withLevels)
{
    core.allocBits(glimt::bitmap::kBitmapFormat32, width, height, nullptr, false, !withLevels);
    core.lockBits(true);
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(pixels.data() + size_t(y) * size_t(width), width,
            reinterpret_cast<uint32_t*>(core.getBits() + size_t(y) * core.rowBytes()));
    core.unlockBits();
}

// cairo's counterpart: the image painted over the whole target (replacing it) scaled by the
// factors, with the filter, its edges padded.
inline void cairoScaledPaint(cairo_surface_t* target, cairo_surface_t* image, double scaleX, double scaleY,
    cairo_filter_t filter)
{
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, scaleX, scaleY);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
}

} // namespace glimt::bench
