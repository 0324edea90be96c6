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

// Discs of random colours on a transparent ground, premultiplied: opaque inside, rimAlpha
// over their outer 3 pixels.
inline std::vector<uint32_t> discPixels(
    int32_t width, int32_t height, int discs, int32_t minRadius, int32_t maxRadius, uint32_t rimAlpha, uint32_t seed)
{
    std::vector<uint32_t> out(size_t(width) * size_t(height), 0);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> x(0, width - 1), y(0, height - 1), radius(minRadius, maxRadius);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF);
    for (int disc = 0; disc < discs; ++disc) {
        int32_t cx = x(random), cy = y(random), r = radius(random);
        uint32_t rgb = colour(random);
        for (int32_t py = std::max(0, cy - r); py < std::min(height, cy + r); ++py) {
            for (int32_t px = std::max(0, cx - r); px < std::min(width, cx + r); ++px) {
                int32_t d2 = (px - cx) * (px - cx) + (py - cy) * (py - cy);
                if (d2 > r * r)
                    continue;
                uint32_t a = d2 > (r - 3) * (r - 3) ? rimAlpha : 255;
                auto pre = [&](int shift) { return ((rgb >> shift) & 0xFF) * a / 255; };
                out[size_t(py) * size_t(width) + size_t(px)] = a << 24 | pre(16) << 16 | pre(8) << 8 | pre(0);
            }
        }
    }
    return out;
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
