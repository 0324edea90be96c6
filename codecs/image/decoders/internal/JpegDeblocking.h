#pragma once

#include <cstdint>

namespace glimt::codecs {

class DecodeTarget;

// The smoothing of 8x8 block edges of a decoded JPEG, on padded sample planes: sample
// (x, y) of a w x h image lies at (8 + x, 8 + y) of a plane of W x H, W and H being
// w + 31 and h + 31 rounded down to multiples of 8.
namespace deblocking {

int32_t paddedSize(int32_t size);
// Threshold from the 64 entries of a quantisation table and the 8.8 factor.
uint32_t lumaThreshold(const uint16_t* table0, uint32_t factor);
uint32_t chromaThreshold(uint32_t lumaThreshold, const uint16_t* table1, uint32_t factor);
// clip[d + 256] for d from -256 to 255.
void buildClipTable(uint32_t threshold, int8_t* clip);
// x points at x[0] of the 14 samples x[-7] .. x[6]; y receives y[-4] .. y[3].
void filterSegment(const uint8_t* x, const int8_t* clip, uint8_t* y);
void deblockPlane(uint8_t* plane, uint8_t* scratch, int32_t stride, int32_t height, uint32_t threshold);
// Completes the margins above and below the image rows of a plane.
void completeMargins(uint8_t* plane, int32_t stride, int32_t paddedHeight, int32_t imageHeight);
// Writes one padded row from the samples of a line.
void writePaddedRow(uint8_t* row, int32_t stride, const uint8_t* samples, int32_t sampleStep, int32_t width);
// Greyscale (one plane) or YCbCr (three consecutive planes) into 32-bit pixels.
void writeBitmap(const uint8_t* planes, int32_t stride, int32_t paddedHeight, int components, uint8_t* pixels,
    int32_t rowBytes, int32_t width, int32_t height);

} // namespace deblocking
} // namespace glimt::codecs
