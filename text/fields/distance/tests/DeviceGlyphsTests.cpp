/*
 * Follows device glyphs from pen position to pixels. addDeviceGlyphs quantises a position, has the
 * font engine draw the glyph, shares the bitmap through a DistanceFieldContext and appends a
 * GlyphRecord; fillGlyph then blends such a record into a canvas. The gamma curves, the LCD blend
 * and the LCD fill are compared with tables in the included reference, and the glyph images with
 * what the font engine renders directly. Records hold references to their bitmaps, so the tests
 * release them while the context that supplied the bitmaps still exists.
 */
#include "text/fields/distance/DeviceGlyphs.h"
#include "text/fields/distance/DistanceFieldContext.h"
#include "text/fields/distance/DistanceFieldTextRenderer.h"
#include "text/fields/distance/GlyphCache.h"
#include "text/fields/distance/tests/TestFont.h"

#include <gtest/gtest.h>

#include <vector>

namespace textfields::distance {
namespace {

// Has to be declared before the include below, because the reference's kLcdBlendCases are read as
// this type. The include sits inside the namespace for the same reason.
struct LcdBlendCase {
    uint32_t under, color, red, green, blue, expected;
};

#include "text/fields/distance/tests/DeviceGlyphReference.inc"

TEST(DeviceGlyphs, GammaCurvesMatchNumpyInterpolation)
{
    for (int32_t index = kFirstGammaCurve; index <= kLastGammaCurve; ++index) {
        // Curves are numbered from 1 while the reference rows start at 0, so curve 1 is compared
        // with row 0.
        const uint8_t* curve = gammaCurve(index);
        ASSERT_NE(curve, nullptr) << index;
        for (int32_t coverage = 0; coverage < 256; ++coverage)
            EXPECT_EQ(curve[coverage], kGammaCurveReference[index - 1][coverage]) << "curve " << index << " at " << coverage;
    }
    // The numbers just outside the range, 0 and 8, must give null like the distant ones. Callers
    // can therefore use 0 for no curve.
    for (int32_t index : { -1, 0, 8, 255 })
        EXPECT_EQ(gammaCurve(index), nullptr) << index;
    for (int32_t value = 0; value < 256; ++value) {
        EXPECT_EQ(toLinearCurve()[value], kToLinearReference[value]) << value;
        EXPECT_EQ(fromLinearCurve()[value], kFromLinearReference[value]) << value;
    }
}

TEST(DeviceGlyphs, GammaCurveOfColorFollowsLuma)
{
    // The cases sit on both sides of each step. The weighted sum reaches 2550 for white, and the
    // curve number rises at 255, 765, 1275, 1530, 1785 and 2040. For example, 0x007F02 gives 6 *
    // 127 + 2 = 764 and curve 2, and one more blue gives 765 and curve 3. The last case shows that
    // the alpha byte does not count.
    struct Case {
        uint32_t color;
        int32_t curve;
    };
    // Luma is 3 red + 6 green + blue.
    const Case cases[] = {
        { 0x000000, 1 }, { 0x0000FE, 1 }, { 0x0000FF, 2 }, { 0x007F02, 2 }, { 0x007F03, 3 }, { 0x00D402, 3 },
        { 0x00D403, 4 }, { 0x00FE05, 4 }, { 0x00FF00, 5 }, { 0x00FFFE, 5 }, { 0x00FFFF, 6 }, { 0x55FFFE, 6 },
        { 0x55FFFF, 7 }, { 0xFFFFFF, 7 }, { 0xFF000000, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(gammaCurveForColor(c.color), c.curve) << std::hex << c.color;
}

TEST(DeviceGlyphs, LcdBlendMatchesNumpy)
{
    for (const LcdBlendCase& c : kLcdBlendCases)
        EXPECT_EQ(blendLcdCoverage(c.under, c.color, c.red, c.green, c.blue), c.expected)
            << std::hex << c.under << " " << c.color << std::dec << " " << c.red << "," << c.green << "," << c.blue;
}

TEST(DeviceGlyphs, LcdBlendOverTranslucentPixelIsGreyCoverage)
{
    struct Case {
        uint32_t under, color, red, green, blue;
    };
    // None of the pixels below is opaque, so the three coverages are averaged in whole numbers and
    // blended as one: 30, 60 and 90 become 60, and 255, 0 and 0 become 85.
    const Case cases[] = {
        { 0x00000000, 0xFF000000, 255, 255, 255 },
        { 0x00000000, 0xFFFF8000, 30, 60, 90 },
        { 0x80404040, 0xFF0000FF, 255, 0, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(blendLcdCoverage(c.under, c.color, c.red, c.green, c.blue),
            blendCoverage(c.under, c.color, (c.red + c.green + c.blue) / 3))
            << std::hex << c.under << " " << c.color;
}

// Builds a record around the reference's LCD image of 3 by 2 texels, without the font engine. A
// source row is 3 texels of 3 bytes, hence the 9 bytes per row passed to the copy. The caller has
// to release the returned record.
GlyphRecord lcdRecord(LcdVariant variant)
{
    GlyphBitmap* bitmap = GlyphBitmap::create(true, 3, 2, 0);
    // Engine rows run top-down: the reference's bitmap row 1 is the image's first row.
    std::vector<uint8_t> image;
    for (int row = 1; row >= 0; --row)
        for (const auto& texel : kLcdImageTexels[row])
            image.insert(image.end(), texel, texel + 3);
    EXPECT_TRUE(copyDeviceImage(*bitmap, image.data(), 9, 0));
    GlyphRecord record;
    record.bitmap = bitmap;
    bitmap->addReference();
    // The box must agree with the bitmap's size: 7 - 4 = 3 columns and 12 - 10 = 2 rows. The fill
    // tests below rely on column 4 and row 10 as its corner.
    record.xMin = 4;
    record.xMax = 7;
    record.yMin = 10;
    record.yMax = 12;
    record.color = kLcdImageColor;
    record.lcdVariant = static_cast<uint8_t>(variant);
    return record;
}

TEST(DeviceGlyphs, LcdFillMatchesNumpyForEachSubpixelShift)
{
    for (int32_t variant = 0; variant < 3; ++variant) {
        GlyphRecord record = lcdRecord(static_cast<LcdVariant>(variant));
        // The canvas's (0, 0) is device (4, 10); it has room for the spill column.
        std::vector<uint32_t> pixels(5 * 2, kLcdImageUnder);
        // The four zeros at the end are an empty clip, which does not clip.
        fillGlyph(record, pixels.data(), 5, 2, 5, 4, 10, 0, 0, 0, 0);
        for (int32_t deviceRow = 0; deviceRow < 2; ++deviceRow) {
            // Four columns are compared for a glyph three wide, because a subpixel shift can carry
            // the last texel's coverage into the next pixel.
            for (int32_t column = 0; column < 4; ++column)
                EXPECT_EQ(pixels[static_cast<size_t>(deviceRow) * 5 + static_cast<size_t>(column)],
                    kLcdImageFilled[variant][deviceRow][column])
                    << "variant " << variant << " row " << deviceRow << " column " << column;
            // The column after the spill column must keep its old colour in every variant.
            EXPECT_EQ(pixels[static_cast<size_t>(deviceRow) * 5 + 4], kLcdImageUnder) << "variant " << variant;
        }
        record.release();
    }
}

TEST(DeviceGlyphs, LcdFillKeepsToCanvasAndClip)
{
    struct Case {
        const char* what;
        int32_t clip[4];
        int32_t canvasWidth;
        std::vector<int32_t> changedColumns; // device columns of the upper row
    };
    // The glyph covers columns 4 to 6 and spills into 7; column 5 of the upper row keeps its
    // colour even in the unclipped case. A canvas 7 wide ends at column 6 and loses the spill. The
    // right edge of a clip is exclusive, so a clip ending at 4 leaves nothing of a glyph that
    // starts at 4.
    const Case cases[] = {
        { "whole", { 0, 0, 0, 0 }, 8, { 4, 6, 7 } },
        { "canvas ends at the glyph's last column", { 0, 0, 0, 0 }, 7, { 4, 6 } },
        { "clip from the middle column uses the texel on its left", { 6, 0, 100, 100 }, 8, { 6, 7 } },
        { "clipped away", { 0, 0, 4, 100 }, 8, {} },
    };
    GlyphRecord record = lcdRecord(LcdVariant::TwoSubpixels);
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels(static_cast<size_t>(c.canvasWidth) * 2, kLcdImageUnder);
        // Canvas (0, 0) is device (0, 10).
        fillGlyph(record, pixels.data(), c.canvasWidth, 2, c.canvasWidth, 0, 10, c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        std::vector<int32_t> changed;
        for (int32_t x = 0; x < c.canvasWidth; ++x) {
            uint32_t pixel = pixels[static_cast<size_t>(x)];
            if (pixel != kLcdImageUnder) {
                changed.push_back(x);
                // The reference counts columns from the glyph's left edge, so device column 6 is
                // its column 2. A clipped fill must give the same colours as a whole one, since
                // the clip may not alter which texels feed a pixel.
                EXPECT_EQ(pixel, kLcdImageFilled[2][0][x - 4]) << c.what << " at " << x;
            }
        }
        EXPECT_EQ(changed, c.changedColumns) << c.what;
    }
    record.release();
}

TEST(DeviceGlyphs, CopyFlipsRowsAndAppliesTheGammaCurve)
{
    // The fourth byte of each row is padding. If the copy took the row distance for the width,
    // 0xEE would turn up in the bitmap.
    const uint8_t image[2][4] = { { 0, 32, 128, 0xEE }, { 224, 255, 64, 0xEE } }; // rows of 3, 4 bytes apart
    struct Case {
        int32_t gammaIndex;
        uint8_t expected[2][3]; // bitmap rows, lowest device row first
    };
    // Indices 0 and 9 name no curve and leave the bytes as they are. Curve 1 lowers the middle
    // values (128 becomes 82), curve 7 raises them (128 becomes 162), and 0 and 255 stay fixed in
    // both.
    const Case cases[] = {
        { 0, { { 224, 255, 64 }, { 0, 32, 128 } } },
        { 1, { { 176, 255, 38 }, { 0, 18, 82 } } },
        { 7, { { 234, 255, 103 }, { 0, 65, 162 } } },
        { 9, { { 224, 255, 64 }, { 0, 32, 128 } } },
    };
    for (const Case& c : cases) {
        GlyphBitmap* bitmap = GlyphBitmap::create(false, 3, 2, 12);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_TRUE(copyDeviceImage(*bitmap, &image[0][0], 4, c.gammaIndex));
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(bitmap->pixels()[row * 3 + x], c.expected[row][x]) << c.gammaIndex << " " << row << "," << x;
        GlyphBitmap::release(bitmap);
    }
}

TEST(DeviceGlyphs, CopyRefusesShortRows)
{
    const uint8_t image[6] = { 9, 9, 9, 9, 9, 9 };
    struct Case {
        bool colour;
        int32_t rowBytes;
        const uint8_t* source;
        bool accepted;
    };
    // A row 3 pixels wide needs 3 bytes in grey and 9 in colour, so 2 and 8 are one too few. A
    // negative row distance and a null source are refused as well.
    const Case cases[] = {
        { false, 3, image, true },
        { false, 2, image, false },
        { false, -3, image, false },
        { false, 3, nullptr, false },
        { true, 8, image, false },
    };
    for (const Case& c : cases) {
        GlyphBitmap* bitmap = GlyphBitmap::create(c.colour, 3, c.colour ? 1 : 2, 0);
        ASSERT_NE(bitmap, nullptr);
        // Filled with a value other than 0, so that the zeros expected after a refusal can only
        // come from the copy clearing the bitmap.
        std::fill(bitmap->pixels(), bitmap->pixels() + bitmap->rowBytes() * bitmap->height(), 0x5A);
        EXPECT_EQ(copyDeviceImage(*bitmap, c.source, c.rowBytes, 0), c.accepted) << c.rowBytes;
        if (!c.accepted)
            for (size_t i = 0; i < bitmap->rowBytes() * bitmap->height(); ++i)
                EXPECT_EQ(bitmap->pixels()[i], 0) << c.rowBytes;
        GlyphBitmap::release(bitmap);
    }
}

using testing::kDejaVuSansPath;
using testing::TestFont;

// One device pixel in 16.16 fixed point; a quarter pixel is 16384.
constexpr int32_t kPixel = 65536;

// Pen positions pass through unchanged: twips x 32 times 1/32 are the 16.16 device pixels.
foundation::MATRIX penMatrix()
{
    foundation::MATRIX matrix {};
    matrix.fixed = { kPixel / 32, 0, 0, kPixel / 32 };
    return matrix;
}

// Takes the four 16.16 factors and leaves the translation at zero, as addDeviceGlyphs writes the
// quantised position there. An upright glyph has a negative last factor, because device rows run
// downwards.
foundation::MATRIX glyphMatrix(int32_t a, int32_t b, int32_t c, int32_t d)
{
    foundation::MATRIX matrix {};
    matrix.fixed = { a, b, c, d };
    return matrix;
}

// Gives back each record's hold on its bitmap before the vector forgets it. It does nothing for an
// empty vector, so tests that expect no records can call it too.
void releaseAll(std::vector<GlyphRecord>& records)
{
    for (GlyphRecord& record : records)
        record.release();
    records.clear();
}

uint16_t glyphOf(const TestFont& font, uint32_t character)
{
    return static_cast<uint16_t>(font.glyph(character).glyphIndex);
}

TEST(DeviceGlyphs, PositionsAreQuantisedAsTheFlagsAsk)
{
    TestFont font(kDejaVuSansPath);
    GLIMT_REQUIRE_TEST_FONT(font, kDejaVuSansPath);
    constexpr int32_t size = 16 * kPixel;
    struct Case {
        const char* what;
        foundation::MATRIX glyph;
        uint32_t flags;
        float x, y; // the record's position; y negated
    };
    // Fitting acts on one axis only. Upright text keeps its quarter-pixel columns and gets whole
    // rows, where 5.6 becomes 5 and not 6: the fraction is dropped. A quarter turn swaps the axes,
    // so 10.3 becomes 10, but only flag bit 0 asks for this. Text at any other angle keeps quarter
    // pixels both ways. Bits above the low byte do not count as fitting.
    const Case cases[] = {
        { "upright: quarter pixels", glyphMatrix(size, 0, 0, -size), 0, 10.25f, -5.5f },
        { "upright fitted: whole rows", glyphMatrix(size, 0, 0, -size), 1, 10.25f, -5.0f },
        { "upright, any fit bit", glyphMatrix(size, 0, 0, -size), 0x80, 10.25f, -5.0f },
        { "software bit alone fits nothing", glyphMatrix(size, 0, 0, -size), 0x100, 10.25f, -5.5f },
        { "quarter turn fitted: whole columns", glyphMatrix(0, size, size, 0), 1, 10.0f, -5.5f },
        { "quarter turn, fit bit other than 0", glyphMatrix(0, size, size, 0), 2, 10.25f, -5.5f },
        { "turned and scaled", glyphMatrix(size / 2, size / 2, -size / 2, size / 2), 1, 10.25f, -5.5f },
    };
    // 10.3 and 5.6 device pixels.
    const DeviceGlyphEntry entry { 675021, 367002, glyphOf(font, 'H') };
    for (const Case& c : cases) {
        DistanceFieldContext context;
        DeviceGlyphSource source { font.scaler, 0x77, false, 10, 10 };
        // A copy for each case, because the call writes the glyph's position into the matrix and
        // the cases are constant.
        foundation::MATRIX glyph = c.glyph;
        std::vector<GlyphRecord> records;
        addDeviceGlyphs(context, source, &entry, 1, penMatrix(), glyph, 0xFF000000, c.flags, records);
        ASSERT_EQ(records.size(), 1u) << c.what;
        EXPECT_FLOAT_EQ(records[0].x, c.x) << c.what;
        EXPECT_FLOAT_EQ(records[0].y, c.y) << c.what;
        // The matrix receives the same quantised position as the record, in 16.16 and with y
        // downwards: 10.25 becomes 671744, and a record y of -5.5 becomes +360448.
        EXPECT_EQ(glyph.tx, static_cast<int32_t>(c.x * kPixel)) << c.what;
        EXPECT_EQ(glyph.ty, static_cast<int32_t>(-c.y * kPixel)) << c.what;
        // Any bit of the low byte sets the record's grid fit to 2, even where the position itself
        // was not fitted.
        EXPECT_EQ(records[0].gridFit, (c.flags & 0xFF) ? 2 : 0) << c.what;
        EXPECT_TRUE(records[0].deviceGlyph) << c.what;
        releaseAll(records);
    }
}

TEST(DeviceGlyphs, RecordsHoldTheEngineImageAtItsDevicePlace)
{
    TestFont font(kDejaVuSansPath);
    GLIMT_REQUIRE_TEST_FONT(font, kDejaVuSansPath);
    constexpr int32_t size = 16 * kPixel;
    uint16_t glyph = glyphOf(font, 'g');
    // 30.25 and 40 device pixels.
    const DeviceGlyphEntry entry { 30 * kPixel + kPixel / 4, 40 * kPixel, glyph };
    DistanceFieldContext context;
    DeviceGlyphSource source { font.scaler, 0x77, false, 10, 10 };
    foundation::MATRIX matrix = glyphMatrix(size, 0, 0, -size);
    std::vector<GlyphRecord> records;
    addDeviceGlyphs(context, source, &entry, 1, penMatrix(), matrix, 0xFF000000, 0, records);
    ASSERT_EQ(records.size(), 1u);

    // Renders the same glyph directly as a yardstick. Only the quarter-pixel part of x goes into
    // the engine's matrix; the whole pixels, 30 and 40, are added to the image's offsets
    // afterwards. This split is what lets glyphs at different whole positions use one bitmap.
    fontengine::GlyphBitmap image {};
    fontengine::EngineStatus status = 0;
    fontengine::scalerRenderBitmap(font.scaler, &status, glyph, { size, 0, 0, -size, kPixel / 4, 0 }, image);
    ASSERT_EQ(status, 0);
    const GlyphRecord& record = records[0];
    EXPECT_EQ(record.xMin, 30 + image.left);
    EXPECT_EQ(record.yMin, 40 + image.top);
    EXPECT_EQ(record.xMax - record.xMin, image.width);
    EXPECT_EQ(record.yMax - record.yMin, image.height);
    ASSERT_FALSE(record.bitmap->isColour());
    // Software drawing keeps the image as the engine made it: the gamma comes with the fill.
    for (int32_t row = 0; row < image.height; ++row)
        for (int32_t column = 0; column < image.width; ++column)
            ASSERT_EQ(record.bitmap->pixels()[static_cast<size_t>(image.height - 1 - row) * record.bitmap->rowBytes()
                          + static_cast<size_t>(column)],
                image.buffer[row * image.rowBytes + column])
                << row << "," << column;
    // The engine's buffer belongs to the test, which has to free it; the record's bitmap is a
    // separate copy.
    std::free(image.buffer);
    releaseAll(records);
}

TEST(DeviceGlyphs, BitmapsAreSharedByPhaseScaleAndGamma)
{
    TestFont font(kDejaVuSansPath);
    GLIMT_REQUIRE_TEST_FONT(font, kDejaVuSansPath);
    constexpr int32_t size = 16 * kPixel;
    uint16_t glyph = glyphOf(font, 'a');
    struct Run {
        int32_t x, y;
        foundation::MATRIX glyph;
        uint32_t color;
        bool gpu;
        int32_t antialias { fontengine::AntialiasGray };
    };
    // The first glyph of every pair. Each case changes one thing about it and says whether the
    // second glyph may still use the same bitmap.
    const Run base { 10 * kPixel, 20 * kPixel, glyphMatrix(size, 0, 0, -size), 0xFF000000, false };
    struct Case {
        const char* what;
        Run other;
        bool shared;
    };
    // Moving by 3 and 7 whole pixels leaves the fraction at zero, so the bitmap is shared; a
    // quarter pixel gives a different image. Colour matters only on the GPU, where the bitmap
    // itself carries the gamma. The taller glyph differs only in its vertical factor, so comparing
    // widths alone would wrongly share.
    const Case cases[] = {
        { "whole-pixel move", { 13 * kPixel, 27 * kPixel, base.glyph, base.color, false }, true },
        { "quarter-pixel move", { 10 * kPixel + kPixel / 4, 20 * kPixel, base.glyph, base.color, false }, false },
        { "taller glyph of the same width", { 10 * kPixel, 20 * kPixel, glyphMatrix(size, 0, 0, -2 * size), base.color, false }, false },
        { "other colour in software", { 10 * kPixel, 20 * kPixel, base.glyph, 0xFFFFFFFF, false }, true },
        { "on the GPU", { 10 * kPixel, 20 * kPixel, base.glyph, base.color, true }, false },
        { "LCD image", { 10 * kPixel, 20 * kPixel, base.glyph, base.color, false, fontengine::AntialiasSubpixel }, false },
    };
    for (const Case& c : cases) {
        // A new context for each case, so that only the two glyphs of the pair can share a bitmap.
        DistanceFieldContext context;
        std::vector<GlyphRecord> records;
        for (const Run& run : { base, c.other }) {
            fontengine::EngineStatus status = 0;
            // The scaler is used by all the cases and keeps its setting, so the mode is set before
            // each glyph.
            fontengine::scalerSetAntialias(font.scaler, &status, run.antialias);
            DeviceGlyphSource source { font.scaler, 0x77, run.gpu, 10, 10 };
            DeviceGlyphEntry entry { run.x, run.y, glyph };
            foundation::MATRIX matrix = run.glyph;
            addDeviceGlyphs(context, source, &entry, 1, penMatrix(), matrix, run.color, 0, records);
        }
        ASSERT_EQ(records.size(), 2u) << c.what;
        // Both records still hold their bitmaps here, so equal pointers mean one shared bitmap and
        // not a reused address.
        EXPECT_EQ(records[0].bitmap == records[1].bitmap, c.shared) << c.what;
        releaseAll(records);
    }
}

TEST(DeviceGlyphs, GpuImagesCarryTheColoursGamma)
{
    TestFont font(kDejaVuSansPath);
    GLIMT_REQUIRE_TEST_FONT(font, kDejaVuSansPath);
    constexpr int32_t size = 20 * kPixel;
    const DeviceGlyphEntry entry { 10 * kPixel, 20 * kPixel, glyphOf(font, 'O') };
    // Black, mid grey and white take curves 1, 4 and 7; mid grey has a weighted sum of 10 * 128 =
    // 1280, just past the step at 1275.
    for (uint32_t color : { 0xFF000000u, 0xFF808080u, 0xFFFFFFFFu }) {
        DistanceFieldContext context;
        std::vector<GlyphRecord> records;
        // Software comes first, so records[0] has the plain coverage and records[1] the coverage
        // after the curve.
        for (bool gpu : { false, true }) {
            DeviceGlyphSource source { font.scaler, 0x77, gpu, 10, 10 };
            foundation::MATRIX matrix = glyphMatrix(size, 0, 0, -size);
            addDeviceGlyphs(context, source, &entry, 1, penMatrix(), matrix, color, 0, records);
        }
        ASSERT_EQ(records.size(), 2u);
        EXPECT_TRUE(records[0].notGPU);
        EXPECT_FALSE(records[1].notGPU);
        EXPECT_EQ(records[1].gammaIndex, gammaCurveForColor(color));
        const uint8_t* curve = gammaCurve(gammaCurveForColor(color));
        const GlyphBitmap& plain = *records[0].bitmap;
        const GlyphBitmap& gpu = *records[1].bitmap;
        // Equal sizes have to be certain before the loop, which uses one index for both bitmaps.
        ASSERT_EQ(plain.width(), gpu.width());
        ASSERT_EQ(plain.height(), gpu.height());
        for (size_t i = 0; i < plain.rowBytes() * plain.height(); ++i)
            ASSERT_EQ(gpu.pixels()[i], curve[plain.pixels()[i]]) << std::hex << color << std::dec << " at " << i;
        releaseAll(records);
    }
}

TEST(DeviceGlyphs, SubpixelScalerGivesLcdImages)
{
    TestFont font(kDejaVuSansPath);
    GLIMT_REQUIRE_TEST_FONT(font, kDejaVuSansPath);
    fontengine::EngineStatus status = 0;
    fontengine::scalerSetAntialias(font.scaler, &status, fontengine::AntialiasSubpixel);
    ASSERT_EQ(status, 0);
    constexpr int32_t size = 16 * kPixel;
    const DeviceGlyphEntry entry { 10 * kPixel, 20 * kPixel, glyphOf(font, 'W') };
    DistanceFieldContext context;
    DeviceGlyphSource source { font.scaler, 0x77, false, 10, 10 };
    foundation::MATRIX matrix = glyphMatrix(size, 0, 0, -size);
    std::vector<GlyphRecord> records;
    addDeviceGlyphs(context, source, &entry, 1, penMatrix(), matrix, 0xFF000000, 0, records);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records[0].bitmap->isColour());
    // Drawn through the LCD fill: some pixel gets unequal channels.
    std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFF);
    fillGlyph(records[0], pixels.data(), 64, 64, 64, 0, 0, 0, 0, 0, 0);
    // Black over white with a single coverage would leave red and blue equal in every pixel. One
    // difference is enough to show that the channels were covered separately.
    bool coloured = false;
    for (uint32_t p : pixels)
        coloured |= ((p >> 16) & 0xFF) != (p & 0xFF);
    EXPECT_TRUE(coloured);
    releaseAll(records);
}

TEST(DeviceGlyphs, GlyphsWithoutImagesAreLeftOut)
{
    TestFont font(kDejaVuSansPath);
    GLIMT_REQUIRE_TEST_FONT(font, kDejaVuSansPath);
    constexpr int32_t size = 16 * kPixel;
    struct Case {
        const char* what;
        fontengine::GlyphScaler* scaler;
        foundation::MATRIX glyph;
        uint16_t glyphCode;
    };
    // Each case fails to give an image for a different reason: nothing to draw, no scaler, a glyph
    // code the font lacks, and a matrix that shrinks the glyph to nothing. The glyph must then be
    // skipped rather than recorded with an empty bitmap.
    const Case cases[] = {
        { "a space", font.scaler, glyphMatrix(size, 0, 0, -size), glyphOf(font, ' ') },
        { "no scaler", nullptr, glyphMatrix(size, 0, 0, -size), glyphOf(font, 'H') },
        { "a glyph beyond the font", font.scaler, glyphMatrix(size, 0, 0, -size), 0xFFFF },
        { "a zero matrix", font.scaler, glyphMatrix(0, 0, 0, 0), glyphOf(font, 'H') },
    };
    for (const Case& c : cases) {
        DistanceFieldContext context;
        DeviceGlyphSource source { c.scaler, 0x77, false, 10, 10 };
        // The second entry puts the same glyph at the extreme ends of the coordinate range, so the
        // position arithmetic meets the largest values as well.
        const DeviceGlyphEntry entries[] = { { 0, 0, c.glyphCode }, { INT32_MAX, INT32_MIN, c.glyphCode } };
        foundation::MATRIX matrix = c.glyph;
        std::vector<GlyphRecord> records;
        addDeviceGlyphs(context, source, entries, 2, penMatrix(), matrix, 0xFF000000, 1, records);
        EXPECT_TRUE(records.empty()) << c.what;
        releaseAll(records);
    }
}

TEST(DeviceGlyphs, SoftwareDeviceGlyphsBlendThroughTheirGamma)
{
    GlyphBitmap* bitmap = GlyphBitmap::create(false, 1, 1, 0);
    ASSERT_NE(bitmap, nullptr);
    // A single pixel of coverage 100 makes each result one blend that can be computed directly.
    bitmap->pixels()[0] = 100;
    GlyphRecord record;
    record.bitmap = bitmap;
    bitmap->addReference();
    record.xMax = 1;
    record.yMax = 1;
    record.color = 0xFF000000;
    record.gammaIndex = 1;
    struct Case {
        const char* what;
        bool deviceGlyph, notGPU;
        uint32_t under, expected;
    };
    const uint8_t* curve = gammaCurve(1);
    // The fill applies gamma only when both flags are set. A GPU bitmap already went through its
    // curve, so a second pass would apply it twice. Over an opaque pixel the raw 100 goes to the
    // LCD blend as three equal coverages; over a clear one the coverage first goes through curve 1
    // and is then blended plainly.
    const Case cases[] = {
        { "distance-field glyph", false, false, 0xFFFFFFFF, blendCoverage(0xFFFFFFFF, 0xFF000000, 100) },
        { "device glyph on the GPU", true, false, 0xFFFFFFFF, blendCoverage(0xFFFFFFFF, 0xFF000000, 100) },
        { "device glyph over an opaque pixel", true, true, 0xFFFFFFFF, blendLcdCoverage(0xFFFFFFFF, 0xFF000000, 100, 100, 100) },
        { "device glyph over a clear pixel", true, true, 0x00000000, blendCoverage(0, 0xFF000000, curve[100]) },
    };
    for (const Case& c : cases) {
        // One record serves all the cases with only these flags changed, so it is released once,
        // after the loop.
        record.deviceGlyph = c.deviceGlyph;
        record.notGPU = c.notGPU;
        uint32_t pixel = c.under;
        fillGlyph(record, &pixel, 1, 1, 1, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(pixel, c.expected) << c.what;
    }
    record.release();
}

} // namespace
} // namespace textfields::distance
