/*
 * Turns reconstructed sample planes into output values, one 16x16 macroblock at a time: chroma is
 * enlarged where needed, the inverse colour transform is applied, and the result is offset,
 * rounded, shifted and clamped for the output depth. setSampleRows has to supply the planes before
 * convert runs, because convert and the chroma upsampler read them through stored pointers. The
 * constructor settles which path convert takes: planar output without a colour transform, quick
 * packing for common RGB depths, or the general per-pixel loop. Layouts that the packing cannot
 * hold set an error on the image and make convert return false.
 */
#include "codecs/image/jxr/internal/JxrOutput.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace glimt::jxr {

namespace {

// Output is clamped to minimum..maximum. The offset moves samples centred on zero into an unsigned
// range, and scaledRound is added before the three fraction bits of scaled arithmetic are shifted
// away.
struct Scaling { int32_t minimum, maximum, offset, scaledRound; };

Scaling scalingFor(int32_t depth)
{
    switch (depth) {
    case JxrBD1White1: case JxrBD1Black1: return { 0, 1, 0, 4 };
    case JxrBD8: return { 0, 255, 128, 3 };
    case JxrBD16: return { 0, 65535, 32768, 4 };
    case JxrBD16S: return { -32768, 32767, 0, 3 };
    case JxrBD32S: return { INT32_MIN, INT32_MAX, 0, 3 };
    case JxrBD5: return { 0, 31, 16, 3 };
    case JxrBD10: return { 0, 1023, 512, 3 };
    case JxrBD565: return { 0, 31, 32, 3 };
    // The 16-bit and 32-bit float depths land here too. They use only the rounding value, since
    // scaleSample returns for them before it reaches the clamp; any other depth that ends up here
    // is clamped to 0.
    default: return { 0, 0, 0, 3 };
    }
}

int64_t clamp64(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

// Doubles eight samples to sixteen. The input holds ten: c[0] is the neighbour before the block
// and c[9] the one after, so both must be filled in. The weights in each blend add up to 8, and
// the 4 rounds to nearest: with centering 0, b = 10 and d = 20 give 10 and (120 + 4) >> 3 = 15.
void upsampleChromaLine(const int32_t* c, int32_t* out, int centering)
{
    for (int m = 0; m < 8; ++m) {
        int32_t a = c[m], b = c[m + 1], d = c[m + 2];
        switch (centering) {
        case 1: out[2 * m] = (a + 7 * b + 4) >> 3; out[2 * m + 1] = (5 * b + 3 * d + 4) >> 3; break;
        case 2: out[2 * m] = (2 * a + 6 * b + 4) >> 3; out[2 * m + 1] = (6 * b + 2 * d + 4) >> 3; break;
        case 3: out[2 * m] = (3 * a + 5 * b + 4) >> 3; out[2 * m + 1] = (7 * b + d + 4) >> 3; break;
        case 4: out[2 * m] = (4 * (a + b) + 4) >> 3; out[2 * m + 1] = b; break;
        case 0: case 5: case 6: case 7: out[2 * m] = b; out[2 * m + 1] = (4 * (b + d) + 4) >> 3; break;
        // Nothing is written for an unknown centering, which is why upsampleMacroblock clears its
        // targets before each call.
        default: return;
        }
    }
}

// Folds offset and rounding into one constant: scaled 8-bit uses 128 * 8 + 3 = 1027, so x = 0
// becomes 1027 >> 3 = 128. The sum is 64-bit so that extreme samples reach the clamp without
// overflowing.
int32_t packFastRGB(int32_t x, int32_t depth, int channel, bool scaled)
{
    switch (depth) {
    case JxrBD8:
        return int32_t(clamp64(scaled ? (int64_t(x) + 1027) >> 3 : int64_t(x) + 128, 0, 255));
    case JxrBD5:
        return int32_t(clamp64(scaled ? (int64_t(x) + 131) >> 3 : int64_t(x) + 16, 0, 31));
    case JxrBD565:
        // Green keeps six bits; red and blue are shifted once more to fit five. A scaled 0 gives
        // green 259 >> 3 = 32 but red 259 >> 4 = 16.
        if (channel == 1)
            return int32_t(clamp64(scaled ? (int64_t(x) + 259) >> 3 : int64_t(x) + 32, 0, 63));
        return int32_t(clamp64(scaled ? (int64_t(x) + 259) >> 4 : (int64_t(x) + 32) >> 1, 0, 31));
    default:
        return 0;
    }
}

// The flags are worked out once, so the image's format fields must be final before construction.
// The depth is the low four bits of the format byte.
JxrOutputConverter::JxrOutputConverter(JxrImage& image, uint32_t mbColumns)
    : m_image(image)
    , m_mbColumns(mbColumns)
{
    int32_t color = image.outputColorFormat;
    int32_t depth = image.outputFormatByte & 0x0F;
    uint8_t internal = image.internalColorFormat;
    bool yuv = internal == JxrInternalYUV420 || internal == JxrInternalYUV422 || internal == JxrInternalYUV444;
    m_direct = color == JxrYUV420 || color == JxrYUV422 || color == JxrYUV444 || color == JxrCMYKDirect;
    m_fast = color == JxrRGB && yuv && (depth == JxrBD8 || depth == JxrBD5 || depth == JxrBD565);
    // Says only how chroma is stored. It leads to upsampling just when m_direct is false; direct
    // output delivers the small planes as they are.
    m_subsampled = internal == JxrInternalYUV420 || internal == JxrInternalYUV422;
}

// Only the pointers are kept, so both sets of rows must stay alive while convert is used. A null
// alpha means no alpha output. endRow is exclusive and counts macroblock rows.
void JxrOutputConverter::setSampleRows(const JxrRows* channels, const JxrRows* alpha, uint32_t firstRow, uint32_t endRow)
{
    m_rows = channels;
    m_alphaRows = alpha;
    m_firstRow = firstRow;
    m_endRow = endRow;
}

// Works in two passes: 4:2:0 chroma is first doubled vertically into tall, while 4:2:2 already has
// 16 rows and is copied; then each row is doubled horizontally into out, 16 values per row.
void JxrOutputConverter::upsampleMacroblock(int chroma, uint32_t mbx, uint32_t mby, int32_t* out) const
{
    const JxrRows& rows = m_rows[chroma];
    uint32_t halfWidth = m_mbColumns * 8;
    uint32_t left = mbx * 8;
    // Columns left - 1 to left + 8 of the chroma plane at full height (the outer two only
    // where they exist).
    int32_t tall[16][10] {};
    // Entry j of tall is plane column left + j - 1, so j = 0 would be column -1 in the first
    // macroblock, and j = 9 would pass the right edge in the last. With two macroblocks, mbx = 1
    // stops at j = 8, which is column 15.
    uint32_t firstColumn = mbx == 0 ? 1 : 0, endColumn = left + 8 < halfWidth ? 10 : 9;
    if (m_image.internalColorFormat == JxrInternalYUV420) {
        const int32_t* source[10];
        for (int i = 0; i < 8; ++i)
            source[i + 1] = rows.row(mby * 8 + uint32_t(i));
        // The image's first row repeats its own sample; a selected tile row other than the first
        // sees the row above it as the pipeline made it from zero coefficients.
        source[0] = mby == 0 ? source[1] : rows.row(mby * 8 - 1);
        // The last row repeats its own bottom sample. For any other row, the first chroma row of
        // the macroblock row below must already be reconstructed.
        source[9] = mby + 1 >= m_endRow ? source[8] : rows.row(mby * 8 + 8);
        int32_t column[10], values[16];
        for (uint32_t j = firstColumn; j < endColumn; ++j) {
            uint32_t x = left + j - 1;
            for (int i = 0; i < 10; ++i)
                column[i] = source[i][x];
            std::fill(values, values + 16, 0);
            upsampleChromaLine(column, values, m_image.chromaCenteringY);
            for (int i = 0; i < 16; ++i)
                tall[i][j] = values[i];
        }
    } else {
        for (uint32_t i = 0; i < 16; ++i) {
            const int32_t* source = rows.row(mby * 16 + i);
            for (uint32_t j = firstColumn; j < endColumn; ++j)
                tall[i][j] = source[left + j - 1];
        }
    }
    int32_t line[10];
    for (int i = 0; i < 16; ++i) {
        for (int j = 1; j < 9; ++j)
            line[j] = tall[i][j];
        // At the picture's left and right edges the missing neighbour is replaced by the nearest
        // sample, because tall has no real data in that column.
        line[0] = mbx == 0 ? line[1] : tall[i][0];
        line[9] = mbx + 1 == m_mbColumns ? line[8] : tall[i][9];
        int32_t* target = out + i * 16;
        std::fill(target, target + 16, 0);
        upsampleChromaLine(line, target, m_image.chromaCenteringX);
    }
}

// Scales one sample to the output depth. For 8-bit scaled output with no extra shift, x = 80 gives
// (80 + 3 + 1024) >> 3 = 138, and x = -2000 gives -122, which is clamped to 0.
int32_t JxrOutputConverter::scaleSample(int32_t x, int channel, bool alpha) const
{
    const JxrImage& image = m_image;
    int32_t depth = image.outputFormatByte & 0x0F;
    bool scaled = image.scaledArithmetic();
    int z = scaled ? 3 : 0;
    Scaling s = scalingFor(depth);
    int32_t round = scaled ? s.scaledRound : 0;
    int shift = image.shiftBits;
    // Half floats are sign and magnitude, not two's complement: -5 becomes 0x8005. The magnitude
    // is capped so it cannot spill into the sign bit.
    if (depth == JxrBD16F) {
        int32_t y = (x + round) >> z;
        int32_t magnitude = std::min(std::abs(y), 0x7FFF);
        return y < 0 ? magnitude | 0x8000 : magnitude;
    }
    if (depth == JxrBD32F) {
        int32_t y = (x + round) >> z;
        return int32_t(packFloatSample(y, image.lenMantissa, image.expBias));
    }
    // SHIFT_BITS comes from the stream as a byte: shifts past the 32-bit sample leave nothing.
    int64_t offsetTerm = int64_t(shift < 32 ? s.offset >> shift : 0) << z;
    // YUVK converted to something other than direct CMYK takes half the offset, added to the first
    // three channels and subtracted from the fourth: +64 and -64 for unscaled 8-bit without a
    // shift. Alpha keeps the full offset.
    if (!alpha && image.internalColorFormat == JxrInternalYUVK && image.outputColorFormat != JxrCMYKDirect && channel < 4) {
        int64_t half = int64_t(shift + 1 < 32 ? s.offset >> (shift + 1) : 0) << z;
        offsetTerm = channel < 3 ? half : -half;
    }
    // The offset was already reduced by the shift that the next line applies: for 16-bit with a
    // shift of 4, 32768 goes in as 2048 and comes out as 32768 again.
    int64_t value = (int64_t(x) + round + offsetTerm) >> z;
    // Shifting as unsigned and cutting to 32 bits makes large values wrap before the clamp instead
    // of saturating. A value of 1 shifted by 31 turns into INT32_MIN, which 8-bit output clamps to
    // 0.
    value = shift < 32 ? int32_t(uint32_t(uint64_t(value) << shift)) : 0;
    return int32_t(clamp64(value, s.minimum, s.maximum));
}

// Reads the magnitude of y as an exponent above lengthOfMantissa mantissa bits and returns the
// bits of a 32-bit IEEE float. With length 10 and bias 15, y = 15360 has e = 15 and no fraction,
// so the exponent is 127 and the result is 0x3F800000, or 1.0.
uint32_t packFloatSample(int32_t y, int lengthOfMantissa, int exponentBias)
{
    // Below this limit the starting exponent computed later is at least 1. Larger biases give
    // plain zero, whatever the sign.
    if (exponentBias >= 128)
        return 0;
    uint32_t sign = y < 0 ? 0x80000000u : 0;
    // Widening first matters for INT32_MIN, whose magnitude does not fit in an int32_t.
    uint32_t a = uint32_t(std::abs(int64_t(y)));
    int length = lengthOfMantissa;
    if (length < 32) {
        uint32_t e = a >> length;
        uint64_t mantissa = a & ((uint64_t(1) << length) - 1);
        if (e != 0)
            mantissa += uint64_t(1) << length;
        int64_t exponent = int64_t(e ? e : 1) - exponentBias + 127;
        // Normalises denormal input, which has no hidden bit. With length 10 and bias 15, y = 256
        // starts at exponent 113 and doubles twice to reach 1024, ending at 111, which is 2^-16.
        // The test for zero keeps an empty mantissa from using up the exponent.
        while (mantissa < (uint64_t(1) << length) && mantissa > 0 && exponent > 1) {
            mantissa <<= 1;
            --exponent;
        }
        uint32_t bits = sign;
        // Without the hidden bit the exponent field stays 0, so the result is a float zero or
        // denormal.
        if (mantissa >= (uint64_t(1) << length))
            bits |= uint32_t(clamp64(exponent, 0, 255)) << 23;
        uint64_t fraction = mantissa & ((uint64_t(1) << length) - 1);
        return bits | uint32_t(length <= 23 ? fraction << (23 - length) : fraction >> (length - 23));
    }
    // A mantissa field of 32 bits or more holds the whole magnitude with no hidden bit, and
    // the mantissa can grow past any machine word while it is doubled. The doubling stops when
    // the exponent reaches 1 or the mantissa reaches 2^length, so the result is `a` with its
    // bit `top` (length less the doublings) moved to bit 23, and the exponent set only when
    // that bit is `a`'s highest.
    if (a == 0)
        return sign;
    int highest = 31 - std::countl_zero(a);
    // Doublings never exceed length - highest, so top is never below highest and the shifts that
    // follow cannot go negative. With length 32, bias 100 and a = 64, highest is 6, doublings are
    // 26, top is 6 and the exponent is 2.
    int doublings = std::min(127 - exponentBias, length - highest);
    int top = length - doublings;
    uint32_t bits = sign;
    if (top == highest)
        bits |= uint32_t(128 - exponentBias - doublings) << 23;
    uint64_t moved = top >= 23 ? (top - 23 < 32 ? a >> (top - 23) : 0) : uint64_t(a) << (23 - top);
    return bits | uint32_t(moved & 0x7FFFFF);
}

// Fills block with 256 values per output component: one plane after another in direct mode,
// interleaved pixels otherwise. A false return leaves block untouched and the error set on the
// image.
bool JxrOutputConverter::convert(uint32_t mbx, uint32_t mby, int32_t* block)
{
    JxrImage& image = m_image;
    uint8_t internal = image.internalColorFormat;
    int channels = image.channels;
    int alpha = m_alphaRows ? 1 : 0;
    // RGBE turns three channels into four values, three mantissas and one shared exponent.
    int perPixel = (image.outputColorFormat == JxrRGBE ? 4 : channels) + alpha;
    int32_t depth = image.outputFormatByte & 0x0F;
    // This bound also keeps the channel count within the fixed source, stride and values arrays.
    if (perPixel > 16)
        return image.setError(-5), false;
    // Both packings read exactly three colour values per pixel.
    if ((depth == JxrBD565 || image.outputColorFormat == JxrRGBE) && channels != 3)
        return image.setError(-5), false;
    bool scaled = image.scaledArithmetic();
    bool subsampled = m_subsampled;

    // Each channel's 16x16 samples (8 wide for subsampled chroma delivered as it is) as a
    // pointer and a row stride: straight into the reconstructed rows, or the upsampled chroma.
    const int32_t* source[17];
    size_t stride[17];
    for (int c = 0; c < channels; ++c) {
        bool chroma = c > 0 && c < 3 && subsampled;
        if (chroma && !m_direct) {
            // The result lives in m_upsampled, which the next macroblock overwrites, so one
            // converter can work on only one macroblock at a time.
            upsampleMacroblock(c, mbx, mby, m_upsampled[c - 1]);
            source[c] = m_upsampled[c - 1];
            stride[c] = 16;
            continue;
        }
        const JxrRows& rows = m_rows[c];
        uint32_t width = chroma ? 8 : 16;
        source[c] = rows.row(mby * rows.rowsPerMacroblock) + size_t(mbx) * width;
        stride[c] = rows.stride;
    }
    const int32_t* alphaSource = alpha ? m_alphaRows->row(mby * 16) + size_t(mbx) * 16 : nullptr;
    size_t alphaStride = alpha ? m_alphaRows->stride : 0;
    auto sampleAt = [&](int c, int px, int py) -> int32_t { return source[c][size_t(py) * stride[c] + size_t(px)]; };
    auto alphaAt = [&](int px, int py) -> int32_t { return alphaSource[size_t(py) * alphaStride + size_t(px)]; };

    if (m_direct) {
        // Planar: every channel as stored, subsampled chroma at the start of its 256 values.
        for (int c = 0; c < channels; ++c) {
            bool chroma = c > 0 && c < 3 && subsampled;
            int width = chroma ? 8 : 16, height = chroma && internal == JxrInternalYUV420 ? 8 : 16;
            for (int py = 0; py < height; ++py) {
                for (int px = 0; px < width; ++px) {
                    // Rows are packed at the plane's own width, so 4:2:0 chroma fills the first 64
                    // values of its 256 and leaves the other 192 unwritten.
                    block[c * 256 + py * width + px] = scaleSample(sampleAt(c, px, py), c, false);
                }
            }
        }
        if (alpha) {
            for (int i = 0; i < 256; ++i)
                block[channels * 256 + i] = scaleSample(alphaAt(i % 16, i / 16), 0, true);
        }
        return true;
    }

    bool yuvInternal = internal == JxrInternalYUV420 || internal == JxrInternalYUV422 || internal == JxrInternalYUV444;
    if (m_fast && depth == JxrBD8 && channels == 3 && yuvInternal) {
        // The common picture, 8-bit RGB from YUV: a row at a time, the packing inlined.
        int64_t add = scaled ? 1027 : 128;
        int shift = scaled ? 3 : 0;
        auto pack = [&](int32_t x) { return int32_t(clamp64((int64_t(x) + add) >> shift, 0, 255)); };
        if (!alpha) {
            // The same in 32-bit arithmetic over whole rows, which the compiler runs in
            // vectors: a value is first clamped to the range whose packing is 0 to 256, which
            // no sum overflows, then packed and held below 256.
            auto add32 = int32_t(add);
            // In the scaled case the limits are -1027 and 1021, which pack to 0 and (1021 + 1027)
            // >> 3 = 256; the last step then lowers 256 to 255.
            int32_t lowest = -add32, highest = (256 << shift) - add32;
            auto pack32 = [&](int32_t x) {
                x = x < lowest ? lowest : x > highest ? highest : x;
                x = (x + add32) >> shift;
                return x > 255 ? 255 : x;
            };
            for (int py = 0; py < 16; ++py) {
                const int32_t* ys = source[0] + size_t(py) * stride[0];
                const int32_t* us = source[1] + size_t(py) * stride[1];
                const int32_t* vs = source[2] + size_t(py) * stride[2];
                // The same row of the next macroblock, asked for ahead (one cache line each).
                __builtin_prefetch(ys + 16);
                __builtin_prefetch(us + 16);
                __builtin_prefetch(vs + 16);
                // Keeping the colours in separate arrays leaves the arithmetic loop without
                // interleaved stores; the loop after it weaves them into pixels.
                int32_t reds[16], greens[16], blues[16];
                for (int px = 0; px < 16; ++px) {
                    int32_t u = us[px], v = vs[px];
                    // These sums are done unsigned because overflow then wraps, whereas in signed
                    // arithmetic it would be undefined.
                    auto g = int32_t(uint32_t(ys[px]) - uint32_t((-u) >> 1));
                    auto r = int32_t(uint32_t(g) - uint32_t(u) - uint32_t((v + 1) >> 1));
                    reds[px] = pack32(r);
                    greens[px] = pack32(g);
                    blues[px] = pack32(int32_t(uint32_t(r) + uint32_t(v)));
                }
                int32_t* pixel = block + py * 16 * 3;
                for (int px = 0; px < 16; ++px) {
                    pixel[px * 3] = reds[px];
                    pixel[px * 3 + 1] = greens[px];
                    pixel[px * 3 + 2] = blues[px];
                }
            }
            return true;
        }
        // Reached only with alpha present, since the branch above returns; each pixel is therefore
        // four values wide.
        for (int py = 0; py < 16; ++py) {
            const int32_t* ys = source[0] + size_t(py) * stride[0];
            const int32_t* us = source[1] + size_t(py) * stride[1];
            const int32_t* vs = source[2] + size_t(py) * stride[2];
            int32_t* pixel = block + py * 16 * perPixel;
            for (int px = 0; px < 16; ++px, pixel += perPixel) {
                int32_t u = us[px], v = vs[px];
                int32_t g = ys[px] - ((-u) >> 1);
                int32_t r = g - u - ((v + 1) >> 1);
                pixel[0] = pack(r);
                pixel[1] = pack(g);
                pixel[2] = pack(r + v);
                if (alpha)
                    pixel[3] = scaleSample(alphaAt(px, py), 0, true);
            }
        }
        return true;
    }

    for (int py = 0; py < 16; ++py) {
        for (int px = 0; px < 16; ++px) {
            int32_t values[16];
            for (int c = 0; c < channels; ++c)
                values[c] = sampleAt(c, px, py);
            bool yuv = internal == JxrInternalYUV420 || internal == JxrInternalYUV422 || internal == JxrInternalYUV444;
            if (yuv) {
                // Green comes first because red is derived from it, and blue from red. With y =
                // 10, u = 3 and v = 5, (-3) >> 1 is -2, so green is 12, red is 12 - 3 - 3 = 6 and
                // blue is 11.
                int32_t y = values[0], u = values[1], v = values[2];
                int32_t g = y - ((-u) >> 1);
                int32_t r = g - u - ((v + 1) >> 1);
                values[0] = r;
                values[1] = g;
                values[2] = r + v;
            } else if (internal == JxrInternalYUVK && channels >= 4) {
                // Each step needs the one before it, and the inputs are copied first because
                // values is overwritten. Inputs 4, 2, 6, 10 give k = 12, t = 12 - 4 - 1 = 7, u = 2
                // + 7 + 3 = 12, and a third value of 6.
                int32_t c0 = values[0], c1 = values[1], c2 = values[2], c3 = values[3];
                int32_t k = c3 + (c0 >> 1);
                int32_t t = k - c0 - (c1 >> 1);
                int32_t u = c1 + t + (c2 >> 1);
                values[0] = u;
                values[1] = t;
                values[2] = u - c2;
                values[3] = k;
            }
            int32_t* pixel = block + (py * 16 + px) * perPixel;
            // Three-channel 8-bit pictures have already returned, so this mostly serves the 5-bit
            // and 565 depths.
            if (m_fast) {
                for (int c = 0; c < 3; ++c)
                    pixel[c] = packFastRGB(values[c], depth, c, scaled);
            } else if (depth == JxrBD565) {
                // For images outside the quick path, this gives the same numbers as packFastRGB: 3
                // + (32 << 3) is its 259.
                int z = scaled ? 3 : 0;
                int32_t round = scaled ? 3 : 0;
                pixel[1] = int32_t(clamp64((int64_t(values[1]) + round + (32 << z)) >> z, 0, 63));
                pixel[0] = int32_t(clamp64((int64_t(values[0]) + round + (32 << z)) >> (z + 1), 0, 31));
                pixel[2] = int32_t(clamp64((int64_t(values[2]) + round + (32 << z)) >> (z + 1), 0, 31));
            } else if (image.outputColorFormat == JxrRGBE) {
                int z = scaled ? 3 : 0;
                int32_t round = scaled ? 3 : 0;
                // Each channel is split into an 8-bit mantissa and its own exponent, and the
                // largest exponent is kept for sharing. A y of 1000 is 7 * 128 + 104, so it gets
                // mantissa 232 and exponent 7.
                int32_t mantissa[3], exponent[3], largest = 0;
                for (int c = 0; c < 3; ++c) {
                    int32_t y = (values[c] + round) >> z;
                    if (y < 1)
                        mantissa[c] = 0, exponent[c] = 0;
                    else if (y < 256)
                        mantissa[c] = y, exponent[c] = 1;
                    else
                        mantissa[c] = (y % 128) + 128, exponent[c] = y >> 7;
                    largest = std::max(largest, exponent[c]);
                }
                for (int c = 0; c < 3; ++c) {
                    // Smaller exponents are raised to the shared one by shifting the mantissa
                    // down, with half a unit added first. Mantissa 200 at exponent 5 under a
                    // shared 7 becomes 401 >> 3 = 50. Distances over 31 give 0, as an int cannot
                    // be shifted that far.
                    if (exponent[c] < largest) {
                        int distance = largest - exponent[c] + 1;
                        mantissa[c] = distance > 31 ? 0 : ((2 * mantissa[c] + 1) >> distance) % 256;
                    }
                    pixel[c] = mantissa[c];
                }
                pixel[3] = largest;
            } else {
                for (int c = 0; c < channels; ++c)
                    pixel[c] = scaleSample(values[c], c, false);
            }
            if (alpha)
                pixel[channels] = scaleSample(alphaAt(px, py), 0, true);
        }
    }
    return true;
}

} // namespace glimt::jxr
