/*
 * Checks colour conversion in layers, each resting on the one before. A double-precision formula
 * judges the packed table, and the table's own pixels then judge the picture converters over many
 * sizes, strides and vector widths. The handle tests go back to the formula through a small
 * picture whose planes the handle only points at, and cover targets, fields, alpha and the
 * samplers. The last test stands apart and compares the GPU colour matrix with products of 3 x 3
 * matrices worked out here.
 */
#include "codecs/video/ColorTable.h"
#include "codecs/video/VideoCodecHandle.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace glimt::video {
namespace {

// The conversion of one pixel in double precision, written from the definition of the matrices
// and ranges, independently of the table's packed lanes.
uint32_t referencePixel(int32_t matrix, bool fullRange, int32_t y, int32_t u, int32_t v)
{
    // These weights serve matrix 0 and also any number not listed below, which is how the tests'
    // matrix 9 gets an expected value.
    double kr = 0.299, kb = 0.114;
    if (matrix == 1) {
        kr = 0.2126;
        kb = 0.0722;
    } else if (matrix == 2) {
        kr = 0.212;
        kb = 0.087;
    } else if (matrix == 3) {
        kr = 0.30;
        kb = 0.11;
    }
    double kg = 1 - kr - kb;
    // In the limited range chroma spans 224 steps (16..240) and luma 219 (16..235), so both are
    // stretched to 255. The full range keeps a scale of 1.
    double chromaScale = fullRange ? 1.0 : 255.0 / 224.0;
    double lumaScale = fullRange ? 1.0 : 255.0 / 219.0;
    double offset = fullRange ? 0 : 16;
    // Rounds one product the way 8-bit fixed point does: scale by 256, add half, drop the
    // fraction, then shift down by 8. The floor makes negative products behave like an arithmetic
    // shift. Limited-range luma 128 is 112 above the offset: 1.16438 * 256 * 112 + 128 is about
    // 33513.2, cut to 33513, and 33513 / 256 floors to 130 (0x82).
    auto steps = [](double coefficient, int32_t centred) {
        return static_cast<int32_t>(std::floor(std::trunc(coefficient * 256.0 * centred + 128.0) / 256.0));
    };
    // Luma is held to 16..235 in the full range too, where the offset is 0, so full-range luma 0
    // gives the grey of 16 and not black.
    int32_t yv = steps(lumaScale, static_cast<int32_t>(std::clamp(y, 16, 235) - offset));
    int32_t cu = std::clamp(u - 128, -112, 112);
    int32_t cv = std::clamp(v - 128, -112, 112);
    int32_t r = yv + steps((2 - 2 * kr) * chromaScale, cv);
    // Green takes two products, and each is rounded by itself before the sum. Rounding the sum
    // once could differ by a step from the expected pixel.
    int32_t g = yv + steps(-kr * (2 - 2 * kr) / kg * chromaScale, cv) + steps(-kb * (2 - 2 * kb) / kg * chromaScale, cu);
    int32_t b = yv + steps((2 - 2 * kb) * chromaScale, cu);
    auto clamp8 = [](int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); };
    return 0xFF000000u | clamp8(r) << 16 | clamp8(g) << 8 | clamp8(b);
}

TEST(ColorTable, EveryMatrixAndRangeFollowsTheFormula)
{
    // 9 is outside the listed matrices and must behave as matrix 0 does.
    for (int32_t matrix : { 0, 1, 2, 3, 9 }) {
        for (bool fullRange : { false, true }) {
            std::unique_ptr<ColorTable> table = ColorTable::create(matrix, fullRange);
            int32_t mismatches = 0;
            // Steps of 3 and 5 both land on 0 and 255, so the ends of the range are included: 86 *
            // 52 * 52 = 232544 pixels per table. They step over luma 16 and 235 and the neutral
            // chroma 128, which KnownPixels checks.
            for (int32_t y = 0; y < 256; y += 3) {
                for (int32_t u = 0; u < 256; u += 5) {
                    for (int32_t v = 0; v < 256; v += 5) {
                        uint32_t expected = referencePixel(matrix, fullRange, y, u, v);
                        // The && counts only real mismatches, and the count goes on after the
                        // fifth while the messages stop, so a broken table doesn't flood the log.
                        if (table->pixel(uint8_t(y), uint8_t(u), uint8_t(v)) != expected && mismatches++ < 5)
                            ADD_FAILURE() << matrix << " " << fullRange << " (" << y << ", " << u << ", " << v << ")";
                    }
                }
            }
            EXPECT_EQ(mismatches, 0) << matrix << " " << fullRange;
        }
    }
}

TEST(ColorTable, KnownPixels)
{
    std::unique_ptr<ColorTable> studio = ColorTable::create(ColorMatrixBT601, false);
    std::unique_ptr<ColorTable> full = ColorTable::create(ColorMatrixBT601, true);
    struct Case {
        const ColorTable* table;
        uint8_t y, u, v;
        uint32_t argb;
    };
    // With neutral chroma, limited-range 16 is black, 235 white and 128 becomes 130. The two rows
    // with chroma 0 and 255 go beyond the clamp of 112 either side of 128, and they drive green
    // above 255 (luma 235) and below 0 (luma 16), so the final clamp is exercised both ways.
    const Case cases[] = {
        { studio.get(), 16, 128, 128, 0xFF000000 },
        { studio.get(), 235, 128, 128, 0xFFFFFFFF },
        { studio.get(), 128, 128, 128, 0xFF828282 },
        { full.get(), 0, 128, 128, full->pixel(16, 128, 128) },
        { studio.get(), 235, 0, 0, referencePixel(0, false, 235, 0, 0) },
        { studio.get(), 16, 255, 255, referencePixel(0, false, 16, 255, 255) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.table->pixel(c.y, c.u, c.v), c.argb) << int(c.y) << " " << int(c.u) << " " << int(c.v);
    // Green in RGB565 keeps five significant bits here: the lowest of its six, 0x20, stays clear,
    // so full green packs to 0x07C0 and not 0x07E0.
    EXPECT_EQ(packPixel16(0xFF00FF00, Pixel16Format::RGB565) & 0x20, 0);
    EXPECT_EQ(packPixel16(0xFF00FF00, Pixel16Format::RGB565), 0x07C0);
    EXPECT_EQ(packPixel16(0xFFFF0000, Pixel16Format::RGB555), 0x7C00);
}

TEST(ColorTable, RebuildWithTheSameArgumentsKeepsTheTable)
{
    std::unique_ptr<ColorTable> table = ColorTable::create(ColorMatrixBT709, true);
    // Entry 300 is a probe. It has to be one whose value differs between the two settings used
    // here, or the last check would fail for a correct rebuild.
    uint32_t before = table->entry(300);
    table->rebuild(ColorMatrixBT709, true);
    EXPECT_EQ(table->entry(300), before);
    table->rebuild(ColorMatrixBT601, false);
    EXPECT_EQ(table->matrix(), ColorMatrixBT601);
    EXPECT_NE(table->entry(300), before);
}

// A small picture with its planes, converted through a handle.
struct SmallPicture {
    // chromaV takes its size from chromaU, so chromaU must stay declared before it. The handle
    // gets raw pointers into the vectors: a test that replaces a plane's contents has to set the
    // planes again, as the alpha test does.
    SmallPicture(int32_t width, int32_t height)
        : handle(width, height)
        , luma(width * height)
        , chromaU(((width + 1) / 2) * ((height + 1) / 2))
        , chromaV(chromaU.size())
    {
        // The steps of 17, 41 and 23 make neighbouring samples differ, so reading the wrong row or
        // column shows up. Values wrap at 256: luma sample 14 is 30 + 238 = 268, stored as 12.
        for (size_t k = 0; k < luma.size(); ++k)
            luma[k] = static_cast<uint8_t>(30 + 17 * k);
        for (size_t k = 0; k < chromaU.size(); ++k) {
            chromaU[k] = static_cast<uint8_t>(60 + 41 * k);
            chromaV[k] = static_cast<uint8_t>(200 - 23 * k);
        }
        handle.planes = { luma.data(), chromaU.data(), chromaV.data(), nullptr };
        handle.lumaStride = width;
        handle.chromaStride = (width + 1) / 2;
    }
    // A frame's chroma row is half the luma row. The overload below takes the row explicitly
    // because a field pairs luma rows with other chroma rows.
    uint32_t expected(int32_t x, int32_t y) const { return expected(x, y, y / 2); }
    uint32_t expected(int32_t x, int32_t y, int32_t chromaRow) const
    {
        int32_t chroma = chromaRow * handle.chromaStride + x / 2;
        // Uses matrix 0 in the limited range, so it matches only a handle left at the colour
        // settings it was constructed with.
        return referencePixel(0, false, luma[y * handle.width + x], chromaU[chroma], chromaV[chroma]);
    }

    VideoCodecHandle handle;
    std::vector<uint8_t> luma, chromaU, chromaV;
};

// Whole pictures convert to the table's own pixels, whatever their size, strides and direction:
// a picture whose chroma samples take every (U, V) pair with four luma samples each, under every
// matrix and range, and small pictures around the converter's groups of eight pixels and runs of
// 512 (the pixels past the last group), in rows wider than the picture.
TEST(ColorTable, PicturesConvertToTheTablesPixels)
{
    struct Case {
        int32_t width, height, lumaStride, chromaStride;
        uint64_t bottomUp;
    };
    // Width 7 never fills a group of eight, 9 and 17 leave one pixel over, and 1030 is two runs of
    // 512 plus 6. Where a stride exceeds the width, a converter that takes the width for the
    // stride reads the wrong samples.
    const Case cases[] = {
        { 512, 512, 512, 256, 0 },
        { 1, 1, 1, 1, 0 },
        { 7, 3, 9, 5, 1 },
        { 8, 2, 8, 4, 0 },
        { 9, 5, 16, 8, 0 },
        { 17, 4, 17, 9, 1 },
        { 1030, 3, 1040, 520, 0 },
    };
    for (int32_t matrix : { 0, 1, 2, 3, 9 }) {
        for (bool fullRange : { false, true }) {
            std::unique_ptr<ColorTable> table = ColorTable::create(matrix, fullRange);
            // Every table takes the vector converter.
            EXPECT_TRUE(table->hasLumaFormula()) << matrix << " " << fullRange;
            for (const Case& c : cases) {
                int32_t chromaRows = (c.height + 1) / 2;
                std::vector<uint8_t> y(size_t(c.lumaStride) * c.height), u(size_t(c.chromaStride) * chromaRows),
                    v(u.size());
                for (size_t k = 0; k < y.size(); ++k)
                    y[k] = uint8_t(k * 37 + k / 512);
                for (int32_t row = 0; row < chromaRows; ++row) {
                    for (int32_t column = 0; column < c.chromaStride; ++column) {
                        // In the 512 x 512 case the row fixes V, and U runs through all 256 values
                        // along the row, merely starting 3 later each time, so each pair occurs
                        // exactly once.
                        u[size_t(row) * c.chromaStride + column] = uint8_t(column + 3 * row);
                        v[size_t(row) * c.chromaStride + column] = uint8_t(row);
                    }
                }
                YuvPicture picture { c.width, c.height, y.data(), u.data(), v.data(), nullptr, c.lumaStride,
                    c.chromaStride, 0 };
                // Zero is never a correct result, since converted pixels have alpha 0xFF, so a
                // pixel left unwritten counts as a mismatch.
                std::vector<uint32_t> pixels(size_t(c.width) * c.height, 0);
                PixelTarget target { PixelTarget::formatArgb32, uint32_t(c.width), uint32_t(c.height), c.bottomUp,
                    c.width * 4, reinterpret_cast<uint8_t*>(pixels.data()) };
                convertYuv420ToArgb(*table, picture, target);
                int32_t mismatches = 0;
                for (int32_t row = 0; row < c.height; ++row) {
                    // A bottom-up target holds picture row 0 in its last row: with height 3, rows
                    // 0, 1, 2 are found at 2, 1, 0.
                    int32_t stored = c.bottomUp ? c.height - 1 - row : row;
                    for (int32_t column = 0; column < c.width; ++column) {
                        size_t chroma = size_t(row / 2) * c.chromaStride + size_t(column / 2);
                        uint32_t expected = table->pixel(y[size_t(row) * c.lumaStride + column], u[chroma], v[chroma]);
                        if (pixels[size_t(stored) * c.width + column] != expected && mismatches++ < 3)
                            ADD_FAILURE() << matrix << " " << fullRange << " " << c.width << "x" << c.height << " at ("
                                          << column << ", " << row << ")";
                    }
                }
                EXPECT_EQ(mismatches, 0) << matrix << " " << fullRange << " " << c.width << "x" << c.height;
            }
        }
    }
}

// Both vector converters, 32 pixels a step (where the processor has them) and eight, give the
// table's pixels: random samples over every value, rows whose widths end inside and at the
// edges of both steps and of a chroma run, every matrix and range.
TEST(ColorTable, BothVectorConvertersGiveTheTablesPixels)
{
    uint32_t seed = 99;
    // A fixed seed repeats the same samples in each run. Callers take the top byte because the low
    // bits of such a generator repeat after short periods.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // 31, 32 and 33 surround one wide step, 40 and 72 leave a group of eight after the wide steps,
    // 95 ends one pixel short of three steps, and 520 and 1030 pass the chroma run of 512.
    const int32_t widths[] = { 8, 31, 32, 33, 40, 64, 72, 95, 520, 1024, 1030 };
    for (int32_t matrix : { 0, 1, 2, 3 }) {
        for (bool fullRange : { false, true }) {
            std::unique_ptr<ColorTable> table = ColorTable::create(matrix, fullRange);
            for (int32_t width : widths) {
                constexpr int32_t height = 3;
                // The 3 extra chroma samples, like the 5 extra luma ones, hold random values too,
                // so reading across a row's end changes pixels. Height 3 makes the last row use
                // the second chroma row alone.
                int32_t chromaStride = (width + 1) / 2 + 3;
                std::vector<uint8_t> y(size_t(width + 5) * height), u(size_t(chromaStride) * 2), v(u.size());
                for (std::vector<uint8_t>* plane : { &y, &u, &v }) {
                    for (uint8_t& sample : *plane)
                        sample = uint8_t(next() >> 24);
                }
                YuvPicture picture { width, height, y.data(), u.data(), v.data(), nullptr, width + 5, chromaStride, 0 };
                // Each converter is compared with the table and not with the other, so an error
                // common to both still fails.
                for (ConverterVectors vectors : { ConverterVectors::Widest, ConverterVectors::Sse2 }) {
                    std::vector<uint32_t> pixels(size_t(width) * height, 0);
                    PixelTarget target { PixelTarget::formatArgb32, uint32_t(width), uint32_t(height), 0, width * 4,
                        reinterpret_cast<uint8_t*>(pixels.data()) };
                    convertYuv420ToArgb(*table, picture, target, vectors);
                    int32_t mismatches = 0;
                    for (int32_t row = 0; row < height; ++row) {
                        for (int32_t column = 0; column < width; ++column) {
                            size_t chroma = size_t(row / 2) * size_t(chromaStride) + size_t(column / 2);
                            uint32_t expected = table->pixel(y[size_t(row) * size_t(width + 5) + size_t(column)], u[chroma], v[chroma]);
                            if (pixels[size_t(row) * size_t(width) + size_t(column)] != expected && mismatches++ < 3)
                                ADD_FAILURE() << matrix << " " << fullRange << " width " << width << " vectors " << int(vectors)
                                              << " at (" << column << ", " << row << ")";
                        }
                    }
                }
            }
        }
    }
}

TEST(VideoCodecHandle, ConvertsEveryPixelOfAnOddPicture)
{
    // At 3 x 3 the chroma planes are 2 x 2, and the last column and row have a chroma sample that
    // no second luma column or row shares.
    SmallPicture picture(3, 3);
    for (uint64_t bottomUp : { 0, 1 }) {
        std::vector<uint32_t> pixels(9, 0);
        PixelTarget target { PixelTarget::formatArgb32, 3, 3, bottomUp, 12, reinterpret_cast<uint8_t*>(pixels.data()) };
        ASSERT_EQ(picture.handle.convertFrame(&target), 0u);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(pixels[(bottomUp ? 2 - y : y) * 3 + x], picture.expected(x, y)) << x << " " << y;
        }
    }
}

TEST(VideoCodecHandle, TargetsAndFields)
{
    SmallPicture picture(4, 4);
    std::vector<uint32_t> pixels(16, 0x12345678);
    // The unknown format is refused with an error, while a target narrower than the picture
    // returns 0 and is left untouched. The fill value shows that neither call wrote a pixel.
    PixelTarget wrongFormat { 2, 4, 4, 0, 16, reinterpret_cast<uint8_t*>(pixels.data()) };
    EXPECT_EQ(picture.handle.convertFrame(&wrongFormat), VideoResultUnsupportedTarget);
    PixelTarget narrow { PixelTarget::formatArgb32, 3, 4, 0, 16, reinterpret_cast<uint8_t*>(pixels.data()) };
    EXPECT_EQ(picture.handle.convertFrame(&narrow), 0u);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0x12345678; }));
    // Field 2: rows 1 and 3 into target rows 1 and 3, both over the field's own chroma row 1.
    PixelTarget whole { PixelTarget::formatArgb32, 4, 4, 0, 16, reinterpret_cast<uint8_t*>(pixels.data()) };
    ASSERT_EQ(picture.handle.convertField(&whole, 2), 0u);
    EXPECT_EQ(pixels[0], 0x12345678u);
    // Row 1 is the telling one: a frame would give it chroma row 0, the field gives it row 1. For
    // row 3 both rules agree on row 1.
    EXPECT_EQ(pixels[4], picture.expected(0, 1, 1));
    EXPECT_EQ(pixels[12 + 3], picture.expected(3, 3, 1));
}

TEST(VideoCodecHandle, AlphaIsPremultipliedAndZeroClears)
{
    SmallPicture picture(2, 2);
    // Alpha 0 clears the whole pixel despite luma 200, alpha 128 scales white (luma 235) to 0x80
    // in each channel, and 255 leaves the colour as converted.
    std::vector<uint8_t> alpha = { 0, 128, 255, 128 };
    picture.luma = { 200, 235, 100, 235 };
    picture.chromaU = { 128 };
    picture.chromaV = { 128 };
    picture.handle.planes = { picture.luma.data(), picture.chromaU.data(), picture.chromaV.data(), alpha.data() };
    picture.handle.alphaStride = 2;
    std::vector<uint32_t> pixels(4);
    PixelTarget target { PixelTarget::formatArgb32, 2, 2, 0, 8, reinterpret_cast<uint8_t*>(pixels.data()) };
    ASSERT_EQ(picture.handle.convertFrame(&target), 0u);
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(pixels[1], 0x80808080u);
    EXPECT_EQ(pixels[2], referencePixel(0, false, 100, 128, 128));
    EXPECT_EQ(pixels[3], 0x80808080u);
}

TEST(VideoCodecHandle, SamplersStayInsideThePicture)
{
    // This handle has no planes set; its samplers must still write black, opaque in 32 bits and 0
    // in 16. The 7s show that the 0 was really written.
    VideoCodecHandle empty(8, 8);
    uint32_t run[4] = {};
    empty.sampleRun32(0, 0, 4, run);
    EXPECT_TRUE(std::all_of(run, run + 4, [](uint32_t p) { return p == 0xFF000000u; }));
    uint16_t run16[2] = { 7, 7 };
    empty.sampleRun16(0, 0, 2, run16, Pixel16Format::RGB565);
    EXPECT_EQ(run16[0], 0);

    SmallPicture picture(4, 4);
    // Run positions are 16.16 fixed point, so this starts at column 1, row 2, and its three pixels
    // end exactly at the last column. samplePixel32 and samplePixel16 take whole pixels instead.
    picture.handle.sampleRun32(1 << 16, 2 << 16, 3, run);
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(run[k], picture.expected(1 + k, 2));
    // Columns 2, 3 and 4 pass the right edge, and even the first pixel, which lies inside, comes
    // back black: a run that doesn't fit isn't sampled up to the edge.
    picture.handle.sampleRun32(2 << 16, 0, 3, run);
    EXPECT_EQ(run[0], 0xFF000000u);
    uint32_t pixel = 0;
    picture.handle.samplePixel32(3, 3, &pixel);
    EXPECT_EQ(pixel, picture.expected(3, 3));
    picture.handle.samplePixel32(4, 0, &pixel);
    EXPECT_EQ(pixel, 0xFF000000u);
    uint16_t pixel16 = 1;
    picture.handle.samplePixel16(0, 1, &pixel16, Pixel16Format::RGB555);
    EXPECT_EQ(pixel16, packPixel16(picture.expected(0, 1), Pixel16Format::RGB555));
    picture.handle.samplePixel16(-1, 1, &pixel16, Pixel16Format::RGB555);
    EXPECT_EQ(pixel16, 0);
}

// The colour matrix for GPU output against the same products in double precision.
TEST(ColourMatrix, FollowsTheWeightsAndPrimaries)
{
    const double xyzToRgb[9] = { 3.2405, -1.5371, -0.4985, -0.9683, 1.8760, 0.0416, 0.0556, -0.2040, 1.0572 };
    const double primaries709[9] = { 0.4125, 0.3576, 0.1804, 0.2127, 0.7152, 0.0722, 0.0193, 0.1192, 0.9503 };
    // Row-major product a * b. out must not be a or b, because they are still read while it is
    // written; hence the separate step array below.
    auto multiply = [](const double* a, const double* b, double* out) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    };
    struct Case {
        uint32_t type;
        bool fullRange;
        double kr, kb;
        const double* primaries;
    };
    const Case cases[] = {
        { 1, true, 0.2126, 0.0722, primaries709 },
        { 7, false, 0.299, 0.114, nullptr },
    };
    for (const Case& c : cases) {
        double ys = c.fullRange ? 1 : 255.0 / 219.0;
        double cs = c.fullRange ? 1 : 255.0 / 224.0;
        double kg = 1 - c.kr - c.kb;
        double cb = (2 - 2 * c.kb) * cs, cr = (2 - 2 * c.kr) * cs;
        // The rows are blue, green and red, and the columns weigh Y, Cb and Cr: only green depends
        // on both chroma terms.
        double a[9] = { ys, cb, 0, ys, -c.kb * cb / kg, -c.kr * cr / kg, ys, 0, cr };
        // Checks the expected matrix itself, 2 - 2 * 0.0722 = 1.8556, and has to come before the
        // primaries are multiplied into a.
        if (c.fullRange && c.type == 1)
            EXPECT_NEAR(a[1], 1.8556, 1e-9);
        double step[9];
        // A case without primaries skips this product, and its matrix goes straight to the final
        // one.
        if (c.primaries) {
            multiply(a, c.primaries, step);
            std::copy(step, step + 9, a);
        }
        double expected[9];
        multiply(a, xyzToRgb, expected);
        float out[9];
        computeColourMatrix(c.type, c.fullRange, out);
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(out[k], expected[k], 1e-5) << c.type << " " << k;
    }
}

} // namespace
} // namespace glimt::video
