#pragma once

#include "render/software/SpanPixel.h"

#include <cstddef>
#include <cstdint>

namespace glimt::bitmap {
class SBitmapCore;
}

namespace glimt::render {

// Reads the texels of one locked bitmap for a bitmap fill. The address, size, row length and
// format are taken from the bitmap once, when the fill is prepared, so that spans step through
// the pixels without asking the bitmap (and checking its guarded fields) for every texel.
// Positions are 16.16 bitmap coordinates; the sampler holds no state that a span changes, so
// band workers share it.
class BitmapSampler {
public:
    enum class Edges : uint8_t { Repeat, Clamp };
    enum class Filter : uint8_t { Nearest, Bilinear };
    // The widest vectors the processor has, at most 256-bit ones, or 128-bit ones alone (for
    // the tests that compare them).
    enum class Vectors : uint8_t { Widest, Avx2, Sse2 };

    BitmapSampler() = default;
    // core is locked and has pixels.
    BitmapSampler(bitmap::SBitmapCore* core, Edges edges);

    void useVectors(Vectors vectors) { m_vectors = vectors; }

    bool isReady() const { return m_bits != nullptr; }
    // Texels are 32-bit pixels, so every lane a sample gives is a byte.
    bool givesBytes() const;
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

    // The texel at (x, y), wrapped (every min(size, 32766) texels) or clamped to the bitmap.
    SpanPixel texel(int32_t x, int32_t y) const;
    // The 32-bit texels of columns first to last of row y when they need no wrapping,
    // clamping or conversion, else null.
    const uint32_t* directRow(int32_t first, int32_t last, int32_t y) const;
    // One sample at (u, v): the texel under it, or the four texels around it weighted by the
    // 8-bit fractions of the position.
    SpanPixel samplePixel(int32_t u, int32_t v, Filter filter) const;
    // n samples from (u, v) stepping (du, dv) per pixel, each the same as samplePixel at the
    // position clamped to 32 bits.
    void sampleSpan(int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n, Filter filter, SpanPixel* out) const;

private:
    // The column (or row) a texel index reads after wrapping or clamping.
    int32_t column(int32_t x) const { return resolve(x, m_columnLimit, m_width); }
    int32_t row(int32_t y) const { return resolve(y, m_rowLimit, m_height); }
    int32_t resolve(int32_t index, int32_t limit, int32_t size) const;
    uint32_t argbAt(int32_t x, int32_t y) const
    {
        return reinterpret_cast<const uint32_t*>(m_bits + m_rowBytes * y)[x];
    }
    void nearestSpan32(int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n, SpanPixel* out) const;
    void bilinearSpan32(int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n, SpanPixel* out) const;
    // Samples from to to of the span from (u, v), each on its own.
    void bilinearSamples(int64_t u, int64_t v, int64_t du, int64_t dv, int32_t from, int32_t to, SpanPixel* out) const;

    bitmap::SBitmapCore* m_core { nullptr };
    const uint8_t* m_bits { nullptr };
    ptrdiff_t m_rowBytes { 0 };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    // Texels before the pattern repeats, or before the last one when clamping: the columns
    // (rows) below it need no wrapping or clamping.
    int32_t m_columnLimit { 0 };
    int32_t m_rowLimit { 0 };
    uint32_t m_format { 0 };
    Edges m_edges { Edges::Repeat };
    Vectors m_vectors { Vectors::Widest };
};

} // namespace glimt::render
