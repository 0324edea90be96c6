#include "render/software/BitmapSampler.h"
#include "bitmap/SBitmapCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace glimt::render;
using glimt::bitmap::SBitmapCore;

namespace {

// Random premultiplied pixels, some of them translucent or clear.
void fillRandom(SBitmapCore& core, int32_t width, int32_t height, uint32_t seed)
{
    ASSERT_TRUE(core.allocBits(glimt::bitmap::kBitmapFormat32, width, height, nullptr, false, true));
    std::mt19937 random(seed);
    core.lockBits(true);
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(core.getBits() + static_cast<ptrdiff_t>(core.rowBytes()) * y);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t alpha = (random() % 3 == 0) ? random() & 0xFF : 0xFF;
            uint32_t scale = alpha + 1;
            uint32_t colour = random();
            uint32_t blue = ((colour & 0xFF) * scale) >> 8, green = (((colour >> 8) & 0xFF) * scale) >> 8;
            uint32_t red = (((colour >> 16) & 0xFF) * scale) >> 8;
            row[x] = alpha << 24 | red << 16 | green << 8 | blue;
        }
    }
    core.unlockBits();
}

// The span stepping the general one-sample path pixel by pixel.
void sampleOneByOne(const BitmapSampler& sampler, int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n,
    BitmapSampler::Filter filter, SpanPixel* out)
{
    auto clamp32 = [](int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
    for (int32_t i = 0; i < n; ++i)
        out[i] = sampler.samplePixel(clamp32(u + du * i), clamp32(v + dv * i), filter);
}

} // namespace

// The span sampler's stepping and interior shortcuts give, byte for byte, what sampling each
// position on its own gives, for every kind of mapping, both edge modes and both filters,
// on spans that start inside, cross or lie wholly outside the bitmap.
TEST(BitmapSampler, SpansMatchOneSampleAtATime)
{
    struct Mapping {
        const char* name;
        int64_t u, v; // start, 16.16
        int64_t du, dv; // step per pixel, 16.16
        int64_t rowU, rowV; // step per row, 16.16
    };
    static const Mapping mappings[] = {
        { "identity", 0, 0, 0x10000, 0, 0, 0x10000 },
        { "identity half-pixel", 0x8000, 0x8000, 0x10000, 0, 0, 0x10000 },
        { "translated negative", -5 * 0x10000 - 0x1234, -3 * 0x10000 + 0x77, 0x10000, 0, 0, 0x10000 },
        { "scale up 3", 0x2000, 0x3000, 0x5555, 0, 0, 0x5555 },
        { "scale up 2.5 flipped", 20 * 0x10000, 0x1000, -0x6666, 0, 0, 0x6666 },
        { "scale down 1.7", 0x1111, 0x2222, 0x1B333, 0, 0, 0x1B333 },
        { "scale down 2", 0, 0, 0x20000, 0, 0, 0x20000 },
        { "rotation 30", 0x40000, -0x20000, 0xDDB4, 0x8000, -0x8000, 0xDDB4 },
        { "rotation 90", 0x30000, 0x30000, 0, 0x10000, -0x10000, 0 },
        { "rotation 200", 0x90000, 0x90000, -0xF08F, -0x5799, 0x5799, -0xF08F },
        { "skew", 0x1800, 0x2800, 0x10000, 0x4000, 0x6000, 0x10000 },
        { "far outside", 5000 * 0x10000, -7000 * 0x10000, 0x12345, 0x3456, 0x100, 0x10000 },
        { "past 32 bits", 0x7FF00000LL, 0x100, 0x100000, 0x10, 0, 0x10000 },
        { "below 32 bits", -0x7FF00000LL, -0x7FFF0000LL, -0x100000, -0x20000, 0, 0x10000 },
    };
    struct Size {
        int32_t width, height;
    };
    // The widest keeps whole unscaled and enlarged spans inside its columns.
    static const Size sizes[] = { { 7, 5 }, { 1, 1 }, { 1, 6 }, { 16, 2 }, { 64, 3 } };
    static const BitmapSampler::Edges edges[] = { BitmapSampler::Edges::Repeat, BitmapSampler::Edges::Clamp };
    static const BitmapSampler::Filter filters[] = { BitmapSampler::Filter::Nearest, BitmapSampler::Filter::Bilinear };
    constexpr int32_t kRows = 12, kLength = 40;
    for (const Size& size : sizes) {
        SBitmapCore core;
        fillRandom(core, size.width, size.height, static_cast<uint32_t>(size.width * 31 + size.height));
        core.lockBits(false);
        for (BitmapSampler::Edges edge : edges) {
            BitmapSampler sampler(&core, edge);
            for (BitmapSampler::Filter filter : filters) {
                for (const Mapping& m : mappings) {
                    for (int32_t row = 0; row < kRows; ++row) {
                        int64_t u = m.u + m.rowU * row, v = m.v + m.rowV * row;
                        // Spans of every length from every start column exercise the leading
                        // and trailing edge pixels as well as the interior.
                        for (int32_t start : { 0, 3 }) {
                            SpanPixel fast[kLength], general[kLength];
                            int64_t su = u + m.du * start, sv = v + m.dv * start;
                            int32_t n = kLength - start;
                            sampler.sampleSpan(su, sv, m.du, m.dv, n, filter, fast);
                            sampleOneByOne(sampler, su, sv, m.du, m.dv, n, filter, general);
                            ASSERT_EQ(std::memcmp(fast, general, sizeof(SpanPixel) * n), 0)
                                << m.name << " " << size.width << "x" << size.height << " row " << row << " start "
                                << start << (edge == BitmapSampler::Edges::Clamp ? " clamp" : " repeat")
                                << (filter == BitmapSampler::Filter::Bilinear ? " bilinear" : " nearest");
                        }
                    }
                }
            }
        }
        core.unlockBits();
    }
}

// The vector paths (512-bit and 256-bit where the processor has them, and 128-bit alone) give what
// sampling each position on its own gives, over random sizes and placements: rows along the
// bitmap enlarged, shrunk, flipped and crossing its edges, clamped and repeated, through
// runs of texels read whole and through pairs read one by one; a span's last vector step,
// short of samples, writes nothing past the span.
TEST(BitmapSampler, VectorSpansMatchOneSampleAtATime)
{
    std::mt19937 random(77);
    auto between = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    struct Size {
        int32_t width, height;
    };
    static const Size sizes[] = { { 2, 2 }, { 9, 3 }, { 17, 4 }, { 40, 7 }, { 203, 5 }, { 700, 3 } };
    static const BitmapSampler::Edges edges[] = { BitmapSampler::Edges::Repeat, BitmapSampler::Edges::Clamp };
    static const BitmapSampler::Vectors vectors[]
        = { BitmapSampler::Vectors::Widest, BitmapSampler::Vectors::Avx2, BitmapSampler::Vectors::Sse2 };
    constexpr int32_t kLength = 300;
    for (const Size& size : sizes) {
        SBitmapCore core;
        fillRandom(core, size.width, size.height, static_cast<uint32_t>(size.width * 7 + size.height));
        core.lockBits(false);
        for (BitmapSampler::Edges edge : edges) {
            BitmapSampler sampler(&core, edge);
            for (BitmapSampler::Vectors vector : vectors) {
                sampler.useVectors(vector);
                for (int trial = 0; trial < 200; ++trial) {
                    // Steps from a sixteenth of a texel to nine texels, either way, often
                    // near the lengths where eight or sixteen samples' texels stop fitting a
                    // run of 8, 16, 32, 64, 96 or 128 texels.
                    static const int64_t nearRuns[] = { 0xB6DA, 0xB6DB, 0xDB6D, 0x1B6DB, 0x1DB6D, 0x10000, 0xEEEF,
                        0x20000, 0x42222, 0x64444, 0x86666 };
                    constexpr int64_t kNearRuns = sizeof nearRuns / sizeof nearRuns[0];
                    int64_t du = trial % 3 == 0 ? nearRuns[between(0, kNearRuns - 1)] + between(-2, 2)
                                                : between(0x1000, 0x90000);
                    if (between(0, 3) == 0)
                        du = -du;
                    int64_t u = between(-int64_t(size.width) << 17, int64_t(size.width) << 17);
                    int64_t v = between(-0x20000, int64_t(size.height + 1) << 16);
                    int32_t n = static_cast<int32_t>(between(1, kLength));
                    // Past the span the buffer keeps what it held.
                    SpanPixel fast[kLength + 16], general[kLength];
                    const SpanPixel untouched { 0x1234, 0x5678, 0x9ABC, 0xDEF0 };
                    std::fill(std::begin(fast), std::end(fast), untouched);
                    sampler.sampleSpan(u, v, du, 0, n, BitmapSampler::Filter::Bilinear, fast);
                    sampleOneByOne(sampler, u, v, du, 0, n, BitmapSampler::Filter::Bilinear, general);
                    ASSERT_TRUE(std::all_of(fast + n, std::end(fast), [&](const SpanPixel& p) {
                        return std::memcmp(&p, &untouched, sizeof p) == 0;
                    })) << "written past " << n << " samples, du " << du;
                    ASSERT_EQ(std::memcmp(fast, general, sizeof(SpanPixel) * n), 0)
                        << size.width << "x" << size.height << " u " << u << " v " << v << " du " << du << " n " << n
                        << (edge == BitmapSampler::Edges::Clamp ? " clamp" : " repeat")
                        << " vectors " << static_cast<int>(vector);
                }
            }
        }
        core.unlockBits();
    }
}

// A bitmap wider than the longest repeat wraps at that length, in the span path as in the
// one-sample path.
TEST(BitmapSampler, LongRowsRepeatAtTheLongestRepeat)
{
    SBitmapCore core;
    fillRandom(core, 32770, 2, 9);
    core.lockBits(false);
    BitmapSampler sampler(&core, BitmapSampler::Edges::Repeat);
    for (BitmapSampler::Filter filter : { BitmapSampler::Filter::Nearest, BitmapSampler::Filter::Bilinear }) {
        SpanPixel fast[16], general[16];
        int64_t u = int64_t(32760) * 0x10000 + 0x4000;
        sampler.sampleSpan(u, 0x8000, 0x10000, 0, 16, filter, fast);
        sampleOneByOne(sampler, u, 0x8000, 0x10000, 0, 16, filter, general);
        EXPECT_EQ(std::memcmp(fast, general, sizeof fast), 0);
        // Column 32766 reads column 0.
        SpanPixel wrapped = sampler.texel(32766, 1), first = sampler.texel(0, 1);
        EXPECT_EQ(std::memcmp(&wrapped, &first, sizeof wrapped), 0);
    }
    core.unlockBits();
}
