/*
 * Computes the in-between states of a morph shape: rectangles, matrices and colours at a 16.16
 * ratio. The integer results share one rounding 64-bit formula, while the a to d terms of a
 * version-8 matrix are blended in float. Nothing is kept between calls, though interpolateMatrix
 * may change the format of its inputs.
 */
#include "render/software/MorphInterpolation.h"

namespace glimt::render {

namespace {

// Adding 0x8000 before the shift rounds to the nearest whole, halves upward: from 10 to 13 at
// ratio 32768 the product 98304 becomes 131072, which shifts to 2 and gives 12.
int64_t between(int64_t start, int64_t end, int32_t ratio)
{
    return start + ((static_cast<int64_t>(ratio) * (end - start) + 0x8000) >> 16);
}

int32_t between32(int32_t start, int32_t end, int32_t ratio)
{
    return static_cast<int32_t>(static_cast<uint32_t>(between(start, end, ratio)));
}

} // namespace

foundation::SRECT interpolateRect(const foundation::SRECT& start, const foundation::SRECT& end, int32_t ratio)
{
    return { between32(start.xmin, end.xmin, ratio), between32(start.xmax, end.xmax, ratio),
        between32(start.ymin, end.ymin, ratio), between32(start.ymax, end.ymax, ratio) };
}

foundation::MATRIX interpolateMatrix(foundation::MATRIX& start, foundation::MATRIX& end, int32_t ratio, MatrixRules rules)
{
    foundation::MATRIX out {};
    if (rules == MatrixRules::Version8Float) {
        // The converted record is the caller's own, so later calls with the same rules find it
        // ready and skip this.
        if (!start.isFloat())
            start.convertToFloat();
        if (!end.isFloat())
            end.convertToFloat();
        float t = static_cast<float>(ratio) * (1.0f / 65536.0f);
        out.floats = { start.floats.a + (end.floats.a - start.floats.a) * t,
            start.floats.b + (end.floats.b - start.floats.b) * t, start.floats.c + (end.floats.c - start.floats.c) * t,
            start.floats.d + (end.floats.d - start.floats.d) * t };
        out.format = foundation::MATRIX::floatFormat;
    } else {
        if (start.isFloat())
            start.convertToFixed();
        if (end.isFloat())
            end.convertToFixed();
        out.fixed = { between32(start.fixed.a, end.fixed.a, ratio), between32(start.fixed.b, end.fixed.b, ratio),
            between32(start.fixed.c, end.fixed.c, ratio), between32(start.fixed.d, end.fixed.d, ratio) };
        out.format = foundation::MATRIX::fixedFormat;
    }
    out.tx = between32(start.tx, end.tx, ratio);
    out.ty = between32(start.ty, end.ty, ratio);
    return out;
}

SpanPixel interpolateColorLanes(const SpanPixel& start, const SpanPixel& end, int32_t ratio)
{
    auto lane = [&](uint16_t s, uint16_t e) { return static_cast<uint16_t>(between(s, e, ratio)); };
    return { lane(start.blue, end.blue), lane(start.green, end.green), lane(start.red, end.red),
        lane(start.alpha, end.alpha) };
}

uint32_t interpolateRGBA(uint32_t start, uint32_t end, int32_t ratio)
{
    // Outside the ends the formula would extrapolate and the byte mask below would wrap: 250 to
    // 255 at ratio 131072 gives 260, kept as 4.
    if (ratio <= 0)
        return start;
    if (ratio >= 65536)
        return end;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int64_t value = between((start >> shift) & 0xFF, (end >> shift) & 0xFF, ratio);
        out |= (static_cast<uint32_t>(value) & 0xFF) << shift;
    }
    return out;
}

} // namespace glimt::render
