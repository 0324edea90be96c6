#include "text/fields/distance/DeviceGlyphs.h"
#include "text/fields/distance/DistanceFieldTextRenderer.h"
#include "text/fields/distance/GlyphCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace textfields::distance {
namespace {

struct LcdBlendCase {
    uint32_t under, color, red, green, blue, expected;
};

#include "text/fields/distance/tests/DeviceGlyphReference.inc"

TEST(DeviceGlyphs, GammaCurvesMatchNumpyInterpolation)
{
    for (int32_t index = kFirstGammaCurve; index <= kLastGammaCurve; ++index) {
        const uint8_t* curve = gammaCurve(index);
        ASSERT_NE(curve, nullptr) << index;
        for (int32_t coverage = 0; coverage < 256; ++coverage)
            EXPECT_EQ(curve[coverage], kGammaCurveReference[index - 1][coverage]) << "curve " << index << " at " << coverage;
    }
    for (int32_t index : { -1, 0, 8, 255 })
        EXPECT_EQ(gammaCurve(index), nullptr) << index;
    for (int32_t value = 0; value < 256; ++value) {
        EXPECT_EQ(toLinearCurve()[value], kToLinearReference[value]) << value;
        EXPECT_EQ(fromLinearCurve()[value], kFromLinearReference[value]) << value;
    }
}

TEST(DeviceGlyphs, GammaCurveOfColorFollowsLuma)
{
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
        fillGlyph(record, pixels.data(), 5, 2, 5, 4, 10, 0, 0, 0, 0);
        for (int32_t deviceRow = 0; deviceRow < 2; ++deviceRow) {
            for (int32_t column = 0; column < 4; ++column)
                EXPECT_EQ(pixels[static_cast<size_t>(deviceRow) * 5 + static_cast<size_t>(column)],
                    kLcdImageFilled[variant][deviceRow][column])
                    << "variant " << variant << " row " << deviceRow << " column " << column;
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
                EXPECT_EQ(pixel, kLcdImageFilled[2][0][x - 4]) << c.what << " at " << x;
            }
        }
        EXPECT_EQ(changed, c.changedColumns) << c.what;
    }
    record.release();
}

TEST(DeviceGlyphs, CopyFlipsRowsAndAppliesTheGammaCurve)
{
    const uint8_t image[2][4] = { { 0, 32, 128, 0xEE }, { 224, 255, 64, 0xEE } }; // rows of 3, 4 bytes apart
    struct Case {
        int32_t gammaIndex;
        uint8_t expected[2][3]; // bitmap rows, lowest device row first
    };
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
        std::fill(bitmap->pixels(), bitmap->pixels() + bitmap->rowBytes() * bitmap->height(), 0x5A);
        EXPECT_EQ(copyDeviceImage(*bitmap, c.source, c.rowBytes, 0), c.accepted) << c.rowBytes;
        if (!c.accepted)
            for (size_t i = 0; i < bitmap->rowBytes() * bitmap->height(); ++i)
                EXPECT_EQ(bitmap->pixels()[i], 0) << c.rowBytes;
        GlyphBitmap::release(bitmap);
    }
}

} // namespace
} // namespace textfields::distance
