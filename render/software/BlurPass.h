#pragma once

#include <cstddef>
#include <cstdint>

namespace glimt::render {

// One axis of a box blur: the window of 2 x whole + 1 pixels at full weight sub = 2^subShift
// and one pixel on each side at the end weight f (0 to sub - 1), so a fractional blur size is
// honoured in steps of 1/64 pixel. The window's total weight never exceeds 254, so the sum
// of an 8-bit channel over it fits in 16 bits.
struct BlurPass {
    int32_t radius { 0 };
    int32_t reach { 0 };
    // log2 of the total weight when it is a power of two and shifting is exact, else 0.
    int32_t totalShift { 0 };
    int32_t reciprocalInteger { 0 };
    int32_t reciprocalFraction { 0 };
    // floor(2^24 / total) + 1: a channel sum times it, shifted right by 24, is the mean.
    uint32_t reciprocal24 { 0 };
    int32_t initialWeight { 0 };
    int32_t subShift { 0 };
    int32_t endWeight { 0 };
    int32_t complement { 0 };
    int32_t endShift { 0 };
    int32_t complementShift { 0 };
    int32_t middleCount { 0 };
};

// The pass parameters of a row of n pixels blurred by blur; false when the row needs no blur
// (the blur, limited to 254 and to half the row, is at most 1).
bool computeBlurPass(int32_t n, double blur, BlurPass& out);

// Blurs rows of n premultiplied 32-bit pixels with quality box passes and writes each result
// row as a destination column: pixel i of row j goes to destination + j x 4 + i x
// destinationStride. The row's end pixels repeat beyond its ends; a window of no alpha gives
// a transparent pixel. Without blur the rows are copied transposed; with quality below 1
// nothing is written. Source and destination must not overlap.
void blurAxisPass(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* destination, ptrdiff_t destinationStride,
    int32_t n, int32_t rows, int32_t quality, double blur);

// The same passes over one 8-bit channel (a mask plane), transposed likewise.
void blurAlphaPass(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* destination, ptrdiff_t destinationStride,
    int32_t n, int32_t rows, int32_t quality, double blur);

// A blur size seen at a device scale: max((blur - 1) x scale + 1, 1).
double effectiveBlur(double blur, double scale);

// How far quality box passes reach, in units of the blur size.
float filterQualityReach(int32_t quality);

// Blurs a width x height rectangle of premultiplied pixels in place: rows, then columns,
// through a transposed temporary. False when the temporary cannot be had (the pixels stay).
bool blurPixelsInPlace(
    uint8_t* pixels, ptrdiff_t rowBytes, int32_t width, int32_t height, double blurX, double blurY, int32_t quality);

} // namespace glimt::render
