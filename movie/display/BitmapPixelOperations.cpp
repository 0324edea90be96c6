// The pixel maps and generators of bitmap data: threshold, palette maps, merges, channel
// copies, noise, Perlin noise, dissolves, comparisons, histograms, colour bounds, hit tests
// and the seed fill. They read and write the stored 32-bit pixels row by row, top to bottom
// and left to right, which decides the result when source and destination overlap.

#include "movie/display/BitmapPixelData.h"

#include "movie/display/BitmapPixels.h"
#include "bitmap/Canvas.h"
#include "render/software/CanvasBlitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace movie {

namespace {

// The codes are single bits, so noise and perlinNoise can take several of them or-ed together,
// while copyChannel takes one code at a time through channelShift.
constexpr uint32_t kRed = 1;
constexpr uint32_t kGreen = 2;
constexpr uint32_t kBlue = 4;
constexpr uint32_t kAlpha = 8;

// The minimal-standard generator: 16807 s mod 2147483647 without overflow.
int32_t nextRandom(int32_t s)
{
    // With 2147483647 = 16807 * 127773 + 2836, the product splits into two terms that each fit in
    // 32 bits: the first is at most 16807 * 127772 = 2147464004. The difference is the product
    // modulo 2147483647, possibly one modulus too low. For s = 127773 it is 0 - 2836, which the
    // next line lifts to 2147480811. A state from 1 to 2147483646 gives a state in that same
    // range.
    int32_t next = 16807 * (s % 127773) - 2836 * (s / 127773);
    return next < 1 ? next + 2147483647 : next;
}

// Maximal-length Galois shift-register taps by the number of bits.
constexpr uint32_t kDissolveMasks[33] = { 0, 0, 0x3, 0x6, 0xC, 0x14, 0x30, 0x60, 0xB8, 0x110, 0x240, 0x500, 0xCA0,
    0x1B00, 0x3500, 0x6000, 0xB400, 0x12000, 0x20400, 0x72000, 0x90000, 0x140000, 0x300000, 0x420000, 0xD80000,
    0x1200000, 0x3880000, 0x7200000, 0x9000000, 0x14000000, 0x32800000, 0x48000000, 0xA3000000 };

// The number of bits up to the highest set one: 0 gives 0, 5 (binary 101) gives 3.
int bitsOf(uint32_t value)
{
    int bits = 0;
    for (; value; value >>= 1)
        ++bits;
    return bits;
}

// The channel code's byte position, or -1 for any other code.
int channelShift(uint32_t channel)
{
    // Only an exact code matches: a combination such as 3 (red and green) falls to -1, and callers
    // must test for that before shifting.
    switch (channel) {
    case kRed:
        return 16;
    case kGreen:
        return 8;
    case kBlue:
        return 0;
    case kAlpha:
        return 24;
    default:
        return -1;
    }
}

} // namespace

foundation::SRECT BitmapPixelData::clipped(const foundation::SRECT& rect) const
{
    // canvasNow() copies pending pixels into the canvas, so even clipping a rectangle may start a
    // decode.
    if (!canvasNow() || rect.isEmpty())
        return foundation::SRECT::empty();
    foundation::SRECT out { std::max(rect.xmin, 0), std::min(rect.xmax, width()), std::max(rect.ymin, 0),
        std::min(rect.ymax, height()) };
    // Only crossed edges turn into empty(). A rectangle that merely touches the bitmap comes back
    // with no width or height: 10 to 20 across a bitmap 10 wide becomes 10 to 10. Loops over it do
    // nothing, but a caller that hands it on must check for that itself.
    if (out.xmax < out.xmin || out.ymax < out.ymin)
        return foundation::SRECT::empty();
    return out;
}

PixelRows BitmapPixelData::rows(const foundation::SRECT& rect) const
{
    if (!canvasNow() || rect.isEmpty())
        return {};
    // A view into the canvas, not a copy, so it is good only while the canvas lives. Row bytes are
    // divided by 4 because the stride counts 32-bit pixels.
    return { pixelAt(rect.xmin, rect.ymin), canvasNow()->getRowBytes() / 4, rect.xmax - rect.xmin, rect.ymax - rect.ymin,
        m_transparent };
}

// The source rectangle clipped to the source, moved to the destination point and clipped
// there, with the same cut applied back to the source.
static bool clipTransfer(const BitmapPixelData& source, const BitmapPixelData& destination,
    const foundation::SRECT& sourceRect, foundation::SPOINT point, foundation::SRECT& from, foundation::SRECT& to)
{
    // valid() also holds while a character's pixels are pending, so such a bitmap can be either
    // side of a transfer.
    if (!source.valid() || !destination.valid())
        return false;
    // When this gives false, the operations return before they write a pixel or tell the users.
    return glimt::render::clipCopyRects(source.width(), source.height(), destination.width(), destination.height(),
        sourceRect, point, from, to);
}

// Calls visit(source pixel, destination pixel address) for each pixel of a clipped transfer,
// rows top to bottom, each left to right.
template <typename Visit>
static void forEachTransferred(const BitmapPixelData& source, const BitmapPixelData& destination,
    const foundation::SRECT& from, const foundation::SRECT& to, Visit visit)
{
    // The size comes from the source rectangle alone, so both rectangles must be equally large.
    // The source pixel is passed by value, read before visit writes. Within one bitmap, a pixel
    // already written can be read again as source: with the destination one pixel to the right,
    // the first pixel of a row is handed on from column to column.
    for (int32_t row = 0; row < from.ymax - from.ymin; ++row) {
        for (int32_t column = 0; column < from.xmax - from.xmin; ++column)
            visit(*source.pixelAt(from.xmin + column, from.ymin + row), destination.pixelAt(to.xmin + column, to.ymin + row));
    }
}

uint32_t BitmapPixelData::threshold(BitmapPixelData& source, const foundation::SRECT& sourceRect,
    foundation::SPOINT destination, ThresholdOperation operation, uint32_t threshold, uint32_t storedColor, uint32_t mask,
    bool copySource)
{
    // Swapped edges are put in order here, so a rectangle from 10 to 4 covers 4 to 10. The other
    // transfers in these operations pass their rectangle on as it came. An empty rectangle is left
    // alone, so that sorting its edges cannot make an area of it.
    foundation::SRECT ordered = sourceRect;
    if (!ordered.isEmpty()) {
        ordered = { std::min(sourceRect.xmin, sourceRect.xmax), std::max(sourceRect.xmin, sourceRect.xmax),
            std::min(sourceRect.ymin, sourceRect.ymax), std::max(sourceRect.ymin, sourceRect.ymax) };
    }
    foundation::SRECT from, to;
    if (!clipTransfer(source, *this, ordered, destination, from, to))
        return 0;
    // Both sides are masked, so threshold bits outside the mask have no effect. With mask
    // 0x00FF0000 and threshold 0x80400000 the target is 0x00400000; the pixel 0xFF502010 gives
    // 0x00500000, which is greater. The pixels compared are premultiplied in a transparent source,
    // so a half-transparent white is tested as 0x80808080.
    uint32_t target = threshold & mask;
    uint32_t count = 0;
    forEachTransferred(source, *this, from, to, [&](uint32_t pixel, uint32_t* out) {
        uint32_t value = pixel & mask;
        bool passed = false;
        switch (operation) {
        case ThresholdOperation::Less:
            passed = value < target;
            break;
        case ThresholdOperation::Greater:
            passed = value > target;
            break;
        case ThresholdOperation::Equal:
            passed = value == target;
            break;
        case ThresholdOperation::NotEqual:
            passed = value != target;
            break;
        case ThresholdOperation::LessOrEqual:
            passed = value <= target;
            break;
        case ThresholdOperation::GreaterOrEqual:
            passed = value >= target;
            break;
        }
        // The parameter storedColor hides the conversion function of the same name here: it is
        // written as it is, so the caller must already have converted it to this bitmap's form.
        if (passed) {
            *out = storedColor;
            ++count;
        } else if (copySource) {
            *out = pixel;
        }
    });
    notifyUsers();
    return count;
}

void BitmapPixelData::paletteMap(BitmapPixelData& source, const foundation::SRECT& sourceRect,
    foundation::SPOINT destination, const int32_t* const tables[4])
{
    foundation::SRECT from, to;
    if (!clipTransfer(source, *this, sourceRect, destination, from, to))
        return;
    forEachTransferred(source, *this, from, to, [&](uint32_t pixel, uint32_t* out) {
        if (source.m_transparent)
            pixel = unpremultiplyPixel(pixel);
        // The tables come in the order red, green, blue, alpha; these are the matching bit
        // positions.
        constexpr int shifts[4] = { 16, 8, 0, 24 };
        uint32_t sum = 0;
        for (int channel = 0; channel < 4; ++channel) {
            int shift = shifts[channel];
            // A table entry is a whole 32-bit value, not a channel value to be shifted into place,
            // so one channel's table can feed another channel. For pixel 0xFF102030 with only a
            // red table, whose entry 0x10 is 0x00002000, the sum is 0x2000 + 0x2000 + 0x30 +
            // 0xFF000000 = 0xFF004030. Sums carry into the next channel and wrap at 32 bits.
            sum += tables[channel] ? uint32_t(tables[channel][(pixel >> shift) & 0xFF]) : pixel & (0xFFu << shift);
        }
        *out = storedColor(sum, m_transparent);
    });
    notifyUsers();
}

void BitmapPixelData::merge(BitmapPixelData& source, const foundation::SRECT& sourceRect,
    foundation::SPOINT destination, const uint32_t multipliers[4])
{
    foundation::SRECT from, to;
    if (!clipTransfer(source, *this, sourceRect, destination, from, to))
        return;
    // A multiplier of 256 gives the source, 0 the destination. For s = 200, d = 100, m = 64 the
    // result is (12800 + 19200) >> 8 = 125. Above 256 the subtraction wraps as unsigned arithmetic
    // does, and the last mask keeps the result inside one byte.
    auto mix = [](uint32_t s, uint32_t d, uint32_t m) { return ((s * m + d * (256 - m)) >> 8) & 0xFF; };
    forEachTransferred(source, *this, from, to, [&](uint32_t s, uint32_t* out) {
        uint32_t d = m_transparent ? unpremultiplyPixel(*out) : *out;
        if (source.m_transparent)
            s = unpremultiplyPixel(s);
        // The colour is mixed from straight values under full alpha and only then scaled by the
        // mixed alpha, which brings it back to the premultiplied form. An opaque bitmap keeps
        // alpha 0xFF and does not use the fourth multiplier.
        uint32_t result = 0xFF000000u | mix((s >> 16) & 0xFF, (d >> 16) & 0xFF, multipliers[0]) << 16
            | mix((s >> 8) & 0xFF, (d >> 8) & 0xFF, multipliers[1]) << 8 | mix(s & 0xFF, d & 0xFF, multipliers[2]);
        *out = m_transparent ? scalePixelByAlpha(result, mix(s >> 24, d >> 24, multipliers[3])) : result;
    });
    notifyUsers();
}

void BitmapPixelData::copyChannel(BitmapPixelData& source, const foundation::SRECT& sourceRect,
    foundation::SPOINT destination, uint32_t sourceChannel, uint32_t destinationChannel)
{
    foundation::SRECT from, to;
    if (!clipTransfer(source, *this, sourceRect, destination, from, to))
        return;
    int fromShift = channelShift(sourceChannel);
    int toShift = channelShift(destinationChannel);
    forEachTransferred(source, *this, from, to, [&](uint32_t s, uint32_t* out) {
        // The destination is made straight first, so that a new alpha leaves its colour as it was;
        // storedColor then premultiplies with the alpha that results.
        uint32_t d = m_transparent ? unpremultiplyPixel(*out) : *out;
        if (source.m_transparent)
            s = unpremultiplyPixel(s);
        // A source code that names no single channel writes 0. A destination code that names none
        // leaves all four channels in place.
        uint32_t value = fromShift < 0 ? 0 : (s >> fromShift) & 0xFF;
        if (toShift >= 0)
            d = (d & ~(0xFFu << toShift)) | value << toShift;
        *out = storedColor(d, m_transparent);
    });
    notifyUsers();
}

void BitmapPixelData::noise(int32_t seed, uint32_t low, uint32_t high, uint32_t channels, bool grayScale)
{
    if (!canvasNow())
        return;
    // The generator needs a state from 1 to 2147483646. Seed 0 becomes 1; a negative seed, read as
    // unsigned, is above that range and is cut to its top, so all negative seeds give the same
    // noise.
    uint32_t start = seed == 0 ? 1u : uint32_t(seed);
    int32_t state = int32_t(std::min<uint32_t>(start, 2147483646u));
    // Both ends are included: 0 to 255 gives a range of 256. The caller must keep low <= high, as
    // a range of 0 would divide by 0 in draw, and high <= 255, as the values are shifted into
    // place without a mask.
    uint32_t range = high - low + 1;
    auto draw = [&]() {
        state = nextRandom(state);
        return low + uint32_t(state) % range;
    };
    // These live outside the loops: a colour channel that is not asked for stays 0 for the whole
    // bitmap, and alpha stays 255.
    uint32_t red = 0, green = 0, blue = 0, alpha = 255;
    for (int32_t y = 0; y < height(); ++y) {
        for (int32_t x = 0; x < width(); ++x) {
            // Gray takes one draw per pixel, whatever colour channels are asked for. Otherwise the
            // draws run red, green, blue, alpha; changing that order would change the picture a
            // seed gives.
            if (grayScale) {
                red = green = blue = draw();
            } else {
                if (channels & kRed)
                    red = draw();
                if (channels & kGreen)
                    green = draw();
                if (channels & kBlue)
                    blue = draw();
            }
            uint32_t colour = 0xFF000000u | red << 16 | green << 8 | blue;
            if (m_transparent) {
                // Only a transparent bitmap draws an alpha, so with the alpha channel asked for,
                // the same seed gives other colours in an opaque bitmap from the second pixel on.
                if (channels & kAlpha)
                    alpha = draw();
                colour = scalePixelByAlpha(colour, alpha);
            }
            *pixelAt(x, y) = colour;
        }
    }
    notifyUsers();
}

namespace {

// The lattice of one Perlin noise call: a permutation and one table of unit gradients per
// computed channel, each repeated past 256 so that corner lookups need no wrapping.
struct NoiseLattice {
    // The largest index looked up is a permutation value plus a wrapped coordinate, 255 + 255 =
    // 510. The values themselves stay within 0 to 255.
    int32_t permutation[514];
    double gradients[4][514][2];

    explicit NoiseLattice(int32_t& s)
    {
        // All four tables are filled even when fewer channels are computed. The number of draws
        // before the shuffle is thus fixed, and a seed gives the same permutation whatever
        // channels are asked for.
        for (auto& table : gradients) {
            for (int i = 0; i < 256; ++i) {
                permutation[i] = i;
                for (double& component : table[i]) {
                    s = nextRandom(s);
                    // Each component runs from -1 to 255/256 before the vector is scaled to length
                    // 1.
                    component = double((s % 512) - 256) / 256;
                }
                double length = std::sqrt(table[i][0] * table[i][0] + table[i][1] * table[i][1]);
                // Both components 0 would divide by 0: such a gradient stays 0.
                if (length > 0) {
                    table[i][0] /= length;
                    table[i][1] /= length;
                }
            }
        }
        // The partner may be any of the 256 entries. Since entries are only swapped, the table
        // stays a permutation of 0 to 255.
        for (int i = 255; i > 0; --i) {
            s = nextRandom(s);
            std::swap(permutation[i], permutation[s % 256]);
        }
        // The order must be ascending: the last two steps read permutation entries 256 and 257,
        // which the first two steps wrote.
        for (int i = 0; i < 258; ++i) {
            permutation[256 + i] = permutation[i];
            for (auto& table : gradients) {
                table[256 + i][0] = table[i][0];
                table[256 + i][1] = table[i][1];
            }
        }
    }
};

// The stitching frequencies: the one of the two neighbouring whole tile counts nearer in ratio.
double stitchedFrequency(double frequency, int32_t size)
{
    // A frequency of 0 would make both neighbours 0 and the ratios below undefined.
    if (frequency == 0)
        return 0;
    double low = std::floor(frequency * size) / size;
    double high = std::ceil(frequency * size) / size;
    // For frequency 0.034 and size 100 the neighbours are 0.03 and 0.04; the ratios are 1.133 and
    // 1.176, so 0.03 is taken. Below one whole tile low is 0, and high, one tile over the size, is
    // taken.
    return low != 0 && frequency / low < high / frequency ? low : high;
}

} // namespace

void BitmapPixelData::perlinNoise(double baseX, double baseY, uint32_t octaves, int32_t seed, bool stitch,
    bool fractalNoise, uint32_t channels, bool grayScale, const double* offsetsX, const double* offsetsY)
{
    if (!canvasNow())
        return;
    // The base is a length in pixels, so its inverse is the lattice steps per pixel; the sign is
    // dropped. A base of 0 gives frequency 0, and the noise does not vary along that axis.
    double fx = baseX == 0 ? 0 : 1 / std::fabs(baseX);
    double fy = baseY == 0 ? 0 : 1 / std::fabs(baseY);
    // Seeds of 0 and below are mapped to positive ones: 0 gives 1, -5 gives 6. The 64-bit
    // arithmetic keeps the lowest 32-bit seed from overflowing, and the cut on the next line keeps
    // the state in the generator's range.
    int64_t s = seed > 0 ? seed : 1 - (int64_t(seed) % 2147483646);
    int32_t state = int32_t(std::min<int64_t>(s, 2147483646));
    auto lattice = std::make_unique<NoiseLattice>(state);
    int32_t w = width(), h = height();
    int64_t stitchWidth = 0, stitchHeight = 0, wrapX = 0, wrapY = 0;
    if (stitch) {
        fx = stitchedFrequency(fx, w);
        fy = stitchedFrequency(fy, h);
        stitchWidth = std::lrint(fx * w);
        // Lattice coordinates start at 4096 (added to tx and ty below), so the wrap point is 4096
        // plus the tile count. With width 100 and frequency 0.03 there are 3 tiles: lattice column
        // 4099 wraps to 4096, and the right edge meets the gradients of the left edge.
        wrapX = stitchWidth + 4096;
        stitchHeight = std::lrint(fy * h);
        wrapY = stitchHeight + 4096;
    }
    // Gray needs one computed channel whatever colours are asked for. Alpha is computed last and
    // only for a transparent bitmap, which keeps the count at 4 or less, the size of sums and of
    // the gradient tables.
    int colourChannels = grayScale ? 1 : ((channels & kRed) != 0) + ((channels & kGreen) != 0) + ((channels & kBlue) != 0);
    bool withAlpha = m_transparent && (channels & kAlpha);
    int computed = colourChannels + (withAlpha ? 1 : 0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            double sums[4] = { 0, 0, 0, 0 };
            double amplitude = 255, fxo = fx, fyo = fy;
            int64_t sw = stitchWidth, sh = stitchHeight, wx = wrapX, wy = wrapY;
            for (uint32_t o = 0; o < octaves; ++o) {
                // The offset is in pixels and is scaled with the octave's frequency. Adding 4096
                // keeps coordinates positive for moderate negative offsets, and being a multiple
                // of 256 it does not change which lattice entry is looked up.
                double tx = fxo * (offsetsX[o] + x) + 4096;
                double ty = fyo * (offsetsY[o] + y) + 4096;
                // Rounding after taking off 0.5 gives the cell to the left. At a whole coordinate,
                // halves round to even: 4097 gives cell 4096 with fraction 1 instead of cell 4097
                // with fraction 0. The curve below then gives the right corner full weight, so the
                // value is the same.
                int64_t cx = std::llrint(tx - 0.5), cy = std::llrint(ty - 0.5);
                int64_t bx0 = cx, bx1 = cx + 1, by0 = cy, by1 = cy + 1;
                if (stitch) {
                    if (bx0 >= wx)
                        bx0 -= sw;
                    if (bx1 >= wx)
                        bx1 -= sw;
                    if (by0 >= wy)
                        by0 -= sh;
                    if (by1 >= wy)
                        by1 -= sh;
                }
                auto wrap = [](int64_t v) { return int32_t(v & 0xFF); };
                // The distances use the cell before stitching: wrapping changes only which
                // gradients are looked up, not where the pixel lies in its cell.
                double rx0 = tx - double(cx), ry0 = ty - double(cy), rx1 = rx0 - 1, ry1 = ry0 - 1;
                // The curve 3t² - 2t³ has no slope at 0 and 1, so neighbouring cells join without
                // a crease. A fraction of 0.25 gives a weight of 0.15625.
                double sx = rx0 * rx0 * (3 - 2 * rx0), sy = ry0 * ry0 * (3 - 2 * ry0);
                const int32_t* perm = lattice->permutation;
                // Each corner is hashed through the table twice, first by column, then by that
                // result plus the row. The corners are found once and serve every channel; only
                // the gradient table differs.
                int32_t i = perm[wrap(bx0)], j = perm[wrap(bx1)];
                int32_t c00 = perm[i + wrap(by0)], c10 = perm[j + wrap(by0)];
                int32_t c01 = perm[i + wrap(by1)], c11 = perm[j + wrap(by1)];
                for (int k = 0; k < computed; ++k) {
                    const double(*table)[2] = lattice->gradients[k];
                    // The dot products of the corner gradients with the distances to the pixel are
                    // blended across the upper edge into a, across the lower edge into b, and then
                    // down between the two.
                    double u = rx0 * table[c00][0] + ry0 * table[c00][1];
                    double v = rx1 * table[c10][0] + ry0 * table[c10][1];
                    double a = u + sx * (v - u);
                    u = rx0 * table[c01][0] + ry1 * table[c01][1];
                    v = rx1 * table[c11][0] + ry1 * table[c11][1];
                    double b = u + sx * (v - u);
                    double value = a + sy * (b - a);
                    // Fractal noise sums signed values; otherwise the absolute value is taken per
                    // octave, so the sum is never negative.
                    sums[k] += amplitude * (fractalNoise ? value : std::fabs(value));
                }
                fxo *= 2;
                fyo *= 2;
                amplitude /= 2;
                if (stitch) {
                    sw *= 2;
                    sh *= 2;
                    // The tile count doubles with the frequency while the 4096 origin stays: for 3
                    // tiles, 4099 becomes 8198 - 4096 = 4102, which is 4096 + 6.
                    wx = 2 * wx - 4096;
                    wy = 2 * wy - 4096;
                }
            }
            int32_t values[4];
            for (int k = 0; k < computed; ++k) {
                double sum = fractalNoise ? sums[k] + 255 : sums[k];
                // Sums stay within a few hundred; the clamp only keeps NaN-free conversion defined.
                int64_t rounded = std::isfinite(sum) ? std::llrint(std::clamp(sum, -1e9, 1e9)) : 0;
                // Fractal sums are centred by adding 255 and halving: 0 gives 127, 100 gives 355
                // >> 1 = 177. A sum below -255 gives a negative value, which the clamps below
                // bring to 0.
                values[k] = int32_t(fractalNoise ? rounded >> 1 : rounded);
            }
            int32_t red = 0, green = 0, blue = 0, alpha = 255;
            // The computed values are handed out in the order red, green, blue, alpha, skipping
            // channels that were not asked for, so k must advance only for those that were.
            int k = 0;
            if (grayScale) {
                red = green = blue = values[k++];
            } else {
                if (channels & kRed)
                    red = values[k++];
                if (channels & kGreen)
                    green = values[k++];
                if (channels & kBlue)
                    blue = values[k++];
            }
            if (withAlpha)
                alpha = values[k];
            // Alpha is clamped first because it is the upper limit for the colours. In the
            // premultiplied form no colour may exceed alpha, and here it is cut, not scaled: alpha
            // 100 with red 180 stores red 100.
            alpha = std::clamp(alpha, 0, 255);
            red = std::clamp(red, 0, alpha);
            green = std::clamp(green, 0, alpha);
            blue = std::clamp(blue, 0, alpha);
            *pixelAt(x, y) = uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
        }
    }
    notifyUsers();
}

uint32_t BitmapPixelData::pixelDissolve(BitmapPixelData& source, const foundation::SRECT& sourceRect,
    foundation::SPOINT destination, uint32_t seed, uint32_t count, uint32_t storedFill)
{
    foundation::SRECT from, to;
    if (!clipTransfer(source, *this, sourceRect, destination, from, to))
        return seed;
    uint32_t w = uint32_t(from.xmax - from.xmin), h = uint32_t(from.ymax - from.ymin);
    // An area one pixel wide or high is left as it is, and the seed comes back unchanged.
    if (w == 1 || h == 1)
        return seed;
    // The register holds the column in its low bits and the row above them. An area of 100 by 50
    // needs 7 bits for column 99 and 6 for row 49, so a register of 13 bits. More than 32 bits
    // would run past the state and the table of masks.
    int bx = bitsOf(w - 1), by = bitsOf(h - 1);
    if (bx + by > 32)
        return seed;
    bool self = &source == this;
    // A source of the other format is read as this bitmap stores it.
    auto transfer = [&](uint32_t px, uint32_t py) {
        if (self) {
            *pixelAt(from.xmin + int32_t(px), from.ymin + int32_t(py)) = storedFill;
            return;
        }
        uint32_t pixel = *source.pixelAt(from.xmin + int32_t(px), from.ymin + int32_t(py));
        *pixelAt(to.xmin + int32_t(px), to.ymin + int32_t(py)) = m_transparent ? pixel : (pixel | 0xFF000000u);
    };
    // The corner is position 0, which the register cannot reach, so each call writes it apart from
    // the count, even for a count of 0.
    transfer(0, 0);
    uint32_t mask = kDissolveMasks[bx + by];
    // A register at 0 would stay there, so seed 0 starts from the mask.
    uint32_t state = seed ? seed : mask;
    uint32_t columnMask = bx >= 32 ? 0xFFFFFFFFu : (1u << bx) - 1;
    // Every period of the register visits each in-range position but the corner once (states
    // above the range never land inside it), so what lies beyond one period only repeats
    // writes: it is cut to its remainder, which leaves the same pixels and the same seed.
    uint64_t period = uint64_t(w) * h - 1;
    // One full period is kept before the remainder, so that every position has been written. For
    // 10 by 10 the period is 99, and a count of 250 becomes 99 + 151 % 99 = 151.
    uint64_t remaining = count > period ? period + (count - period) % period : count;
    for (uint64_t done = 0; done < remaining;) {
        // With 7 column bits, state 693 is column 53 of row 5. States outside the area are stepped
        // over without being counted.
        uint32_t px = state & columnMask;
        uint32_t py = bx >= 32 ? 0 : state >> bx;
        if (px < w && py < h) {
            transfer(px, py);
            ++done;
        }
        // One step of the register: shift right, and apply the mask when the bit shifted out was
        // 1. With 4 bits (mask 0xC) the states run 1, 12, 6, 3, 13 and on. The step also follows
        // the last transfer, so the returned seed stands for the next position, not the one just
        // written.
        state = (state >> 1) ^ ((state & 1) ? mask : 0);
        // A state of 0 never leaves 0: only a seed outside the register's range gets there.
        if (state == 0)
            break;
    }
    notifyUsers();
    return state;
}

bool BitmapPixelData::samePixels(const BitmapPixelData& other) const
{
    // The sizes are not compared here: other must be at least as large as this bitmap.
    for (int32_t y = 0; y < height(); ++y) {
        for (int32_t x = 0; x < width(); ++x) {
            uint32_t t = *pixelAt(x, y) | (m_transparent ? 0 : 0xFF000000u);
            uint32_t u = *other.pixelAt(x, y) | (other.m_transparent ? 0 : 0xFF000000u);
            if (t != u)
                return false;
        }
    }
    return true;
}

void BitmapPixelData::storeDifference(const BitmapPixelData& a, const BitmapPixelData& b)
{
    for (int32_t y = 0; y < height(); ++y) {
        for (int32_t x = 0; x < width(); ++x) {
            uint32_t t = *a.pixelAt(x, y) | (a.m_transparent ? 0 : 0xFF000000u);
            uint32_t u = *b.pixelAt(x, y) | (b.m_transparent ? 0 : 0xFF000000u);
            // Equal pixels are not written, so this bitmap keeps what it holds there; it must
            // start out cleared for them to read as no difference.
            if (t == u)
                continue;
            if (a.m_transparent)
                t = unpremultiplyPixel(t);
            if (b.m_transparent)
                u = unpremultiplyPixel(u);
            uint32_t difference;
            // A colour difference is stored opaque, each channel subtracted modulo 256: 0x10 -
            // 0x20 gives 0xF0. When only alpha differs, the result is white with the alpha
            // difference: 0x80 against 0x40 gives 0x40FFFFFF.
            if ((t ^ u) & 0xFFFFFF) {
                difference = 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8)
                    difference |= ((((t >> shift) & 0xFF) - ((u >> shift) & 0xFF)) & 0xFF) << shift;
            } else {
                difference = 0xFFFFFF | (((t >> 24) - (u >> 24)) & 0xFF) << 24;
            }
            *pixelAt(x, y) = storedColor(difference, m_transparent);
        }
    }
    notifyUsers();
}

void BitmapPixelData::histogram(const foundation::SRECT& rect, double counts[4][256]) const
{
    // The counts are cleared before the clip, so a rectangle outside the bitmap gives zeros and
    // not what the caller's array held.
    for (int c = 0; c < 4; ++c)
        std::fill(counts[c], counts[c] + 256, 0.0);
    foundation::SRECT area = clipped(rect);
    if (area.isEmpty())
        return;
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        for (int32_t x = area.xmin; x < area.xmax; ++x) {
            uint32_t pixel = *pixelAt(x, y);
            pixel = m_transparent ? unpremultiplyPixel(pixel) : (pixel | 0xFF000000u);
            counts[0][(pixel >> 16) & 0xFF] += 1;
            counts[1][(pixel >> 8) & 0xFF] += 1;
            counts[2][pixel & 0xFF] += 1;
            counts[3][pixel >> 24] += 1;
        }
    }
}

void BitmapPixelData::colorBounds(uint32_t mask, uint32_t storedColor, bool findColor, int32_t out[4]) const
{
    out[0] = out[1] = out[2] = out[3] = 0;
    if (!canvasNow())
        return;
    if (!m_transparent) {
        mask |= 0xFF000000u;
        storedColor |= 0xFF000000u;
    }
    // The colour is compared under the mask too: bits of it the mask drops cannot keep every
    // pixel from matching.
    uint32_t wanted = storedColor & mask;
    auto matches = [&](int32_t x, int32_t y) { return ((*pixelAt(x, y) & mask) == wanted) == findColor; };
    int32_t w = width(), h = height();
    // The first match from the top gives the top row, the first from the bottom the bottom row.
    // Their columns are a first guess at the left and right edges.
    int32_t top = -1, firstX = 0;
    for (int32_t y = 0; y < h && top < 0; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (matches(x, y)) {
                top = y;
                firstX = x;
                break;
            }
        }
    }
    if (top < 0)
        return;
    int32_t bottom = top, lastX = firstX;
    bool found = false;
    for (int32_t y = h - 1; y >= top && !found; --y) {
        for (int32_t x = w - 1; x >= 0; --x) {
            if (matches(x, y)) {
                bottom = y;
                lastX = x;
                found = true;
                break;
            }
        }
    }
    // In a single row the two hits already are its outermost matches. With more rows, a match may
    // lie further out in between, so only the columns outside the guess are searched, from the
    // bitmap's edges inwards.
    int32_t left = std::min(firstX, lastX), right = std::max(firstX, lastX);
    if (top != bottom) {
        auto columnMatches = [&](int32_t x) {
            for (int32_t y = top; y <= bottom; ++y) {
                if (matches(x, y))
                    return true;
            }
            return false;
        };
        for (int32_t x = 0; x < left; ++x) {
            if (columnMatches(x)) {
                left = x;
                break;
            }
        }
        for (int32_t x = w - 1; x > right; --x) {
            if (columnMatches(x)) {
                right = x;
                break;
            }
        }
    }
    out[0] = left;
    out[1] = top;
    out[2] = right + 1 - left;
    out[3] = bottom + 1 - top;
}

bool BitmapPixelData::hitTestPoint(foundation::SPOINT position, uint32_t threshold, foundation::SPOINT point) const
{
    // The difference is taken in 64 bits, as two 32-bit coordinates far apart would overflow.
    int64_t x = int64_t(point.x) - position.x, y = int64_t(point.y) - position.y;
    // The far edges count as inside: a point at x equal to the width hits an opaque bitmap. In a
    // transparent one it reads as pixel 0 below, which is above no threshold.
    if (x < 0 || y < 0 || x > width() || y > height())
        return false;
    if (!m_transparent)
        return true;
    uint32_t pixel = x < width() && y < height() ? unpremultiplyPixel(*pixelAt(int32_t(x), int32_t(y))) : 0;
    return pixel > threshold << 24;
}

bool BitmapPixelData::hitTestRect(foundation::SPOINT position, uint32_t threshold, const foundation::SRECT& rect) const
{
    if (rect.isEmpty())
        return false;
    // The overlap in the coordinates shared by position and rect; 64 bits keep position plus size
    // from overflowing. Unlike in hitTestPoint, edges that only touch are no hit.
    int64_t xmin = std::max<int64_t>(position.x, rect.xmin), xmax = std::min<int64_t>(int64_t(position.x) + width(), rect.xmax);
    int64_t ymin = std::max<int64_t>(position.y, rect.ymin), ymax = std::min<int64_t>(int64_t(position.y) + height(), rect.ymax);
    if (xmax <= xmin || ymax <= ymin)
        return false;
    if (!m_transparent)
        return true;
    for (int64_t y = ymin; y < ymax; ++y) {
        for (int64_t x = xmin; x < xmax; ++x) {
            // The alpha byte is the top of the word, so comparing whole words tests alpha >=
            // threshold. Threshold 0 lets every pixel pass, even a fully transparent one.
            if (*pixelAt(int32_t(x - position.x), int32_t(y - position.y)) >= threshold << 24)
                return true;
        }
    }
    return false;
}

bool BitmapPixelData::hitTestBitmap(foundation::SPOINT position, uint32_t threshold, const BitmapPixelData& other,
    foundation::SPOINT otherPosition, uint32_t otherThreshold) const
{
    foundation::SRECT mine { position.x, position.x + width(), position.y, position.y + height() };
    foundation::SRECT theirs { otherPosition.x, otherPosition.x + other.width(), otherPosition.y,
        otherPosition.y + other.height() };
    // With no transparency on either side the rectangles decide alone, and here touching edges do
    // count as a hit.
    if (!m_transparent && !other.m_transparent) {
        return mine.xmin <= theirs.xmax && theirs.xmin <= mine.xmax && mine.ymin <= theirs.ymax
            && theirs.ymin <= mine.ymax;
    }
    // An opaque bitmap is solid throughout, so the test becomes the other one's pixels against its
    // rectangle, and the opaque one's threshold plays no part.
    if (!other.m_transparent)
        return hitTestRect(position, threshold, theirs);
    if (!m_transparent)
        return other.hitTestRect(otherPosition, otherThreshold, mine);
    int32_t xmin = std::max(mine.xmin, theirs.xmin), xmax = std::min(mine.xmax, theirs.xmax);
    int32_t ymin = std::max(mine.ymin, theirs.ymin), ymax = std::min(mine.ymax, theirs.ymax);
    for (int32_t y = ymin; y < ymax; ++y) {
        for (int32_t x = xmin; x < xmax; ++x) {
            if (*pixelAt(x - position.x, y - position.y) >= threshold << 24
                && *other.pixelAt(x - otherPosition.x, y - otherPosition.y) >= otherThreshold << 24)
                return true;
        }
    }
    return false;
}

foundation::SRECT BitmapPixelData::floodFill(int32_t x, int32_t y, uint32_t storedColor)
{
    foundation::SRECT changed = foundation::SRECT::empty();
    if (!canvasNow())
        return changed;
    if (!m_transparent)
        storedColor |= 0xFF000000u;
    int32_t w = width(), h = height();
    if (x < 0 || x >= w || y < 0 || y >= h)
        return changed;
    uint32_t old = *pixelAt(x, y);
    // A filled pixel is known by no longer being the old colour. With both colours equal, filled
    // pixels would go on looking unfilled.
    if (old == storedColor)
        return changed;
    // A row waiting to be searched: y is the row it was reached from, dy the direction, so the row
    // to search is y + dy, below or above the filled columns xl to xr.
    struct Span {
        int32_t y, xl, xr, dy;
    };
    // The stack grows as the shape asks: a fixed stack that stopped when full left a partial
    // fill behind while reporting the fill done.
    std::vector<Span> stack;
    auto fillable = [&](int32_t px, int32_t py) {
        return px >= 0 && px < w && py >= 0 && py < h && *pixelAt(px, py) == old;
    };
    auto fill = [&](int32_t px, int32_t py) {
        *pixelAt(px, py) = storedColor;
        // The first pixel makes a rectangle of one pixel with inclusive edges; later ones only
        // widen it.
        if (changed.isEmpty())
            changed = { px, px, py, py };
        changed.xmin = std::min(changed.xmin, px);
        changed.xmax = std::max(changed.xmax, px);
        changed.ymin = std::min(changed.ymin, py);
        changed.ymax = std::max(changed.ymax, py);
    };
    // Memory refused for the stack ends the fill where it is: no C++ exception may reach the
    // script frames.
    try {
        // The seed's own row is entered as if from the row above, going down. The row above is
        // then reached through the spans pushed back with -dy.
        stack.push_back({ y - 1, x, x, 1 });
        while (!stack.empty()) {
            Span popped = stack.back();
            stack.pop_back();
            int32_t py = popped.y, xl = popped.xl, xr = popped.xr, dy = popped.dy;
            int32_t row = py + dy;
            int32_t px = xl;
            if (xl >= -1) {
                // Runs left from the span's start, possibly beyond it; px ends one column left of
                // the last filled pixel, so px < xl means something was filled.
                while (px > -2 && fillable(px, row)) {
                    fill(px, row);
                    --px;
                }
            }
            int32_t l = 0;
            bool filling = px < xl;
            if (filling) {
                l = px + 1;
                // Columns left of the parent span were not covered by the row it came from, so
                // that row is searched again there.
                if (py >= 0 && py < h)
                    stack.push_back({ row, l, xl, -dy });
                px = xl + 1;
            } else {
                px = xl;
            }
            while (true) {
                if (filling) {
                    while (px <= w && fillable(px, row)) {
                        fill(px, row);
                        ++px;
                    }
                    // The whole run goes on in the same direction. For a parent span 3 to 5 and a
                    // run filled from 1 to 8, this pushes 1 to 8 onward, while 1 to 3 and 6 to 8
                    // are pushed back towards the parent's row.
                    if (row + dy >= 0 && row + dy < h)
                        stack.push_back({ row, l, px - 1, dy });
                    if (px > xr + 1 && py >= 0 && py < h)
                        stack.push_back({ row, xr + 1, px - 1, -dy });
                }
                // Looks for the next run that starts under the parent span; one that starts beyond
                // xr does not touch it from this row.
                while (px < xr && !fillable(px + 1, row))
                    ++px;
                if (px >= xr)
                    break;
                px = l = px + 1;
                filling = true;
            }
        }
    } catch (const std::bad_alloc&) {
    }
    // After a fill cut short by memory, what was filled is still reported and shown.
    if (changed.isEmpty())
        return changed;
    // Inclusive edges to the usual exclusive maxima.
    changed.xmax += 1;
    changed.ymax += 1;
    notifyUsers();
    return changed;
}

void BitmapPixelData::applyColorTransform(const foundation::SRECT& rect, const glimt::render::ColorTransform& transform)
{
    foundation::SRECT area = clipped(rect);
    // clipped() can return a rectangle without width or height that is not empty(), so both are
    // tested before the canvas is handed over.
    if (area.isEmpty() || area.xmax == area.xmin || area.ymax == area.ymin)
        return;
    glimt::render::applyCanvasColourTransform(canvasNow().get(), area, transform);
    if (!m_transparent) {
        // The transform may change the alpha byte, and an opaque bitmap's stored pixels are
        // brought back to alpha 0xFF.
        for (int32_t y = area.ymin; y < area.ymax; ++y) {
            for (int32_t x = area.xmin; x < area.xmax; ++x)
                *pixelAt(x, y) |= 0xFF000000u;
        }
    }
    notifyUsers();
}

void BitmapPixelData::readStraight(int32_t x, int32_t y, int32_t count, uint32_t* out) const
{
    // Nothing is clipped here: the whole segment from x to x + count - 1 must lie inside row y,
    // and out must hold count values.
    const uint32_t* row = pixelAt(x, y);
    for (int32_t i = 0; i < count; ++i)
        out[i] = m_transparent ? unpremultiplyPixel(row[i]) : (row[i] | 0xFF000000u);
}

// The position is not checked, and the users are not told: a caller writes all its pixels, then
// calls changed() once.
void BitmapPixelData::writeStraight(int32_t x, int32_t y, uint32_t value)
{
    *pixelAt(x, y) = storedColor(value, m_transparent);
}

} // namespace movie
