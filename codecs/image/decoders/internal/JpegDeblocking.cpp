/*
 * Softens JPEG block edges on sample planes that carry a replicated margin around the image. Image
 * rows are stored first with their side margins, the margins above and below are then copied from
 * them, and only after that can the edge filter read beyond the image. Thresholds derived from the
 * quantisation tables feed a clip table that limits the correction across an edge. The final step
 * skips the margins and converts the planes to opaque 32-bit pixels.
 */
#include "codecs/image/decoders/internal/JpegDeblocking.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace glimt::codecs::deblocking {

// Leaves 8 samples before the image and 16 to 23 after it: size 10 gives 40, which is 8 + 10 + 22.
int32_t paddedSize(int32_t size) { return (size + 31) & ~7; }

uint32_t lumaThreshold(const uint16_t* table0, uint32_t factor)
{
    if (!table0)
        return 0;
    uint32_t sum = 0;
    for (int i = 0; i < 64; ++i)
        sum += table0[i];
    // The shift divides by 64 for the table average and by 256 for the 8.8 factor. Entries all 16
    // with factor 256 give 16.
    return (sum * factor) >> 14;
}

uint32_t chromaThreshold(uint32_t lumaThreshold, const uint16_t* table1, uint32_t factor)
{
    if (!table1)
        return lumaThreshold;
    uint32_t sum = lumaThreshold;
    for (int i = 0; i < 64; ++i)
        sum += table1[i];
    return (sum * factor) >> 14;
}

void buildClipTable(uint32_t threshold, int8_t* clip)
{
    // Builds a response that rises to n and falls back to zero at 2n, so large steps are kept as
    // real detail. Threshold 16 gives n = 4, mapping 3 to 3, 5 to 3 and 8 to 0. The cap of 127
    // keeps values within int8_t.
    int n = static_cast<int>(std::min<uint32_t>(threshold / 4, 127));
    for (int d = -256; d < 256; ++d) {
        int magnitude = std::abs(d);
        int value = 0;
        if (magnitude < n)
            value = d;
        else if (magnitude < 2 * n)
            value = (d < 0 ? -1 : 1) * (2 * n - magnitude);
        clip[d + 256] = static_cast<int8_t>(value);
    }
}

void filterSegment(const uint8_t* x, const int8_t* clip, uint8_t* y)
{
    int equalPairs = 0;
    for (int i = -4; i <= 2; ++i)
        equalPairs += x[i] == x[i + 1];
    // With fewer than 6 of 7 neighbouring pairs equal, the area has texture and only the two
    // samples at the edge move.
    if (equalPairs < 6) {
        for (int i = -4; i <= 3; ++i)
            y[i + 4] = x[i];
        int d = (x[-2] - x[1] + 3 * (x[0] - x[-1]) + 4) >> 3;
        int delta = d >= -256 && d < 256 ? clip[d + 256] : 0;
        y[3] = static_cast<uint8_t>(std::clamp(x[-1] + delta, 0, 255));
        y[4] = static_cast<uint8_t>(std::clamp(x[0] - delta, 0, 255));
        return;
    }
    for (int i = -4; i <= 3; ++i) {
        // Flat areas get an average that counts the centre twice, making eight weights. Four 10s
        // meeting four 18s, each side continuing flat, become 10 11 12 13 15 16 17 18.
        int sum = x[i] + x[i - 3] + x[i - 2] + x[i - 1] + x[i] + x[i + 1] + x[i + 2] + x[i + 3] + 4;
        y[i + 4] = static_cast<uint8_t>(sum >> 3);
    }
}

void deblockPlane(uint8_t* plane, uint8_t* scratch, int32_t stride, int32_t height, uint32_t threshold)
{
    int8_t clip[512];
    buildClipTable(threshold, clip);
    // Neighbouring filter windows overlap, so each pass writes to the other buffer and reads only
    // samples it has not changed itself.
    uint8_t out[8];
    // Across vertical boundaries; the result goes transposed into the scratch area so
    // that the second pass reads contiguous memory as well.
    for (int32_t c = 8; c <= stride - 8; c += 8) {
        for (int32_t r = 0; r <= height - 9; ++r) {
            filterSegment(plane + static_cast<int64_t>(r) * stride + c, clip, out);
            for (int i = 0; i < 8; ++i)
                scratch[static_cast<int64_t>(c - 4 + i) * height + r] = out[i];
        }
    }
    // Across horizontal boundaries, on the first pass's values, back into the plane.
    for (int32_t b = 8; b <= height - 8; b += 8) {
        for (int32_t x = 0; x <= stride - 9; ++x) {
            filterSegment(scratch + static_cast<int64_t>(x) * height + b, clip, out);
            for (int i = 0; i < 8; ++i)
                plane[static_cast<int64_t>(b - 4 + i) * stride + x] = out[i];
        }
    }
}

void completeMargins(uint8_t* plane, int32_t stride, int32_t paddedHeight, int32_t imageHeight)
{
    // Rows 8 to 8 + imageHeight - 1 must already be filled, side margins included, because whole
    // rows are copied.
    for (int32_t r = 0; r < 8; ++r)
        std::memcpy(plane + static_cast<int64_t>(r) * stride, plane + 8 * static_cast<int64_t>(stride), stride);
    const uint8_t* last = plane + static_cast<int64_t>(8 + imageHeight - 1) * stride;
    for (int32_t r = 8 + imageHeight; r < paddedHeight; ++r)
        std::memcpy(plane + static_cast<int64_t>(r) * stride, last, stride);
}

// Needs a width of at least 1, as the first and last samples fill the margins. sampleStep picks
// one component out of interleaved samples.
void writePaddedRow(uint8_t* row, int32_t stride, const uint8_t* samples, int32_t sampleStep, int32_t width)
{
    std::memset(row, samples[0], 8);
    for (int32_t x = 0; x < width; ++x)
        row[8 + x] = samples[static_cast<int64_t>(x) * sampleStep];
    std::memset(row + 8 + width, samples[static_cast<int64_t>(width - 1) * sampleStep], stride - 8 - width);
}

void writeBitmap(const uint8_t* planes, int32_t stride, int32_t paddedHeight, int components, uint8_t* pixels,
    int32_t rowBytes, int32_t width, int32_t height)
{
    int64_t planeSize = static_cast<int64_t>(stride) * paddedHeight;
    for (int32_t y = 0; y < height; ++y) {
        int64_t offset = static_cast<int64_t>(8 + y) * stride + 8;
        const uint8_t* luma = planes + offset;
        uint32_t* row = reinterpret_cast<uint32_t*>(pixels + static_cast<int64_t>(y) * rowBytes);
        if (components == 1) {
            for (int32_t x = 0; x < width; ++x)
                row[x] = 0xFF000000u | luma[x] * 0x010101u;
            continue;
        }
        const uint8_t* cb = planes + planeSize + offset;
        const uint8_t* cr = planes + 2 * planeSize + offset;
        for (int32_t x = 0; x < width; ++x) {
            int yValue = luma[x];
            int cbValue = cb[x] - 128;
            int crValue = cr[x] - 128;
            // The factors are scaled by 65536: a crValue of 100 adds 9188100 >> 16 = 140 to red.
            // Sums can leave the byte range, hence the clamp.
            int blue = yValue + ((cbValue * 116130) >> 16);
            int red = yValue + ((crValue * 91881) >> 16);
            int green = yValue - ((crValue * 46802 + cbValue * 22554) >> 16);
            auto clamp = [](int value) { return static_cast<uint32_t>(std::max(std::min(value, 255), 0)); };
            row[x] = 0xFF000000u | (clamp(red) << 16) | (clamp(green) << 8) | clamp(blue);
        }
    }
}

} // namespace glimt::codecs::deblocking
