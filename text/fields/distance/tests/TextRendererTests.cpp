#include "text/fields/distance/DistanceFieldContext.h"
#include "text/fields/distance/DistanceFieldTextRenderer.h"
#include "text/fields/distance/GlyphCache.h"
#include "text/fields/distance/tests/DistanceTestSupport.h"
#include "text/fields/distance/tests/TestFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace textfields::distance {
namespace {

using testing::kBlendCases;

using testing::kDejaVuSansPath;
using testing::TestFont;
// Twips to device pixels at one pixel per point.
constexpr float kPixelPerTwip = 1.0f / 20.0f;

TEST(DistanceFieldTextRenderer, WholePixelMovesShareABitmapAndPhasesDoNot)
{
    TestFont font(kDejaVuSansPath);
    GLIMT_REQUIRE_TEST_FONT(font, kDejaVuSansPath);
    DistanceFieldContext context;
    DistanceFieldTextRenderer renderer(context, kPixelPerTwip, 0, 0, kPixelPerTwip, 0, 0);
    EXPECT_FLOAT_EQ(renderer.scaleX(), 1);
    EXPECT_FLOAT_EQ(renderer.angle(), 0);
    DistanceTextSettings pixelFit;
    pixelFit.gridFit = 1;
    DeviceGlyph h = font.glyph('H');

    GlyphRecord first, moved, phase;
    ASSERT_TRUE(renderer.drawGlyph(h, 0xFF000000, 400, 10.3f * 20, 30 * 20, pixelFit, first));
    // Pixel fitting of engine glyphs upright: x to eighths, y to whole pixels.
    EXPECT_FLOAT_EQ(first.x, 10.25f);
    EXPECT_FLOAT_EQ(first.y, -30);
    EXPECT_GT(first.xMax - first.xMin, 10);
    EXPECT_GT(first.yMax - first.yMin, 10);
    ASSERT_TRUE(renderer.drawGlyph(h, 0xFF000000, 400, 13.3f * 20, 30 * 20, pixelFit, moved));
    EXPECT_EQ(moved.bitmap, first.bitmap);
    EXPECT_EQ(moved.xMin, first.xMin + 3);
    EXPECT_EQ(moved.yMin, first.yMin);
    ASSERT_TRUE(renderer.drawGlyph(h, 0xFF000000, 400, 10.55f * 20, 30 * 20, pixelFit, phase));
    EXPECT_NE(phase.bitmap, first.bitmap);
    EXPECT_EQ(first.bitmap->refCount(), 3); // the cache's and two records'
    EXPECT_EQ(context.bitmapCache()->entryCount(), 2);
    EXPECT_EQ(context.outlineCache()->entryCount(), 1);
    for (GlyphRecord* r : { &first, &moved, &phase })
        r->release();

    // A space has no outline to draw.
    GlyphRecord space;
    EXPECT_FALSE(renderer.drawGlyph(font.glyph(' '), 0xFF000000, 400, 0, 0, pixelFit, space));
    EXPECT_EQ(space.bitmap, nullptr);
}

TEST(DistanceFieldTextRenderer, BitmapsOfAThousandPixelsOrMoreAreNotMade)
{
    TestFont font(kDejaVuSansPath);
    GLIMT_REQUIRE_TEST_FONT(font, kDejaVuSansPath);
    DistanceFieldContext context;
    DistanceFieldTextRenderer renderer(context, kPixelPerTwip, 0, 0, kPixelPerTwip, 0, 0);
    DistanceTextSettings settings;
    struct Case {
        int32_t heightTwips;
        bool drawn;
    };
    // The bitmap holds the glyph's unit square: 1.4 times the glyph's larger side.
    const Case cases[] = { { 200, true }, { 4000, true }, { 40000, false } };
    for (const Case& c : cases) {
        GlyphRecord record;
        EXPECT_EQ(renderer.drawGlyph(font.glyph('W'), 0xFF000000, c.heightTwips, 0, 0, settings, record), c.drawn) << c.heightTwips;
        if (record.bitmap) {
            EXPECT_LT(record.xMax - record.xMin, 1024);
            EXPECT_LT(record.yMax - record.yMin, 1024);
        }
        record.release();
    }
}

TEST(DistanceFieldTextRenderer, NearlyUnrotatedPixelFittedTextDrawsUnrotated)
{
    TestFont font(kDejaVuSansPath);
    GLIMT_REQUIRE_TEST_FONT(font, kDejaVuSansPath);
    struct Case {
        float angle;
        int32_t gridFit;
        bool cached;
    };
    const Case cases[] = { { 0.0005f, 1, true }, { 0.0005f, 0, false }, { 0.3f, 1, false }, { 0, 0, true } };
    for (const Case& c : cases) {
        DistanceFieldContext context;
        float cs = std::cos(-c.angle) * kPixelPerTwip, sn = std::sin(-c.angle) * kPixelPerTwip;
        DistanceFieldTextRenderer renderer(context, cs, sn, -sn, cs, 0, 0);
        DistanceTextSettings settings;
        settings.gridFit = c.gridFit;
        GlyphRecord record;
        ASSERT_TRUE(renderer.drawGlyph(font.glyph('e'), 0xFF000000, 300, 100, 200, settings, record)) << c.angle;
        EXPECT_EQ(context.bitmapCache()->entryCount() == 1, c.cached) << c.angle << " " << c.gridFit;
        record.release();
    }
}

// Device-space coverage of a record: (x, y) -> coverage for every pixel of its bitmap.
std::map<std::pair<int32_t, int32_t>, int32_t> deviceCoverage(const GlyphRecord& record)
{
    std::map<std::pair<int32_t, int32_t>, int32_t> out;
    for (int32_t y = record.yMin; y < record.yMax; ++y) {
        const uint8_t* row = record.bitmap->pixels() + static_cast<size_t>(record.yMax - 1 - y) * record.bitmap->rowBytes();
        for (int32_t x = record.xMin; x < record.xMax; ++x) {
            if (row[x - record.xMin])
                out[{ x, y }] = row[x - record.xMin];
        }
    }
    return out;
}

// Han and Hiragana glyphs with pixel fitting from content version 10 are drawn as if their
// origin were on a whole pixel, with their stems fitted; other scripts and older content keep
// the quarter-pixel phase and their outline as it is.
TEST(DistanceFieldTextRenderer, IdeographsFitTheirStemsFromVersion10)
{
    // A font of bars made by data/make_ideograph_font.py.
    TestFont font("data/ideograph.ttf");
    GLIMT_REQUIRE_TEST_FONT(font, "data/ideograph.ttf");
    struct Case {
        uint32_t character;
        int32_t version;
        bool fitted;
    };
    const Case cases[] = { { 0x4E09, 10, true }, { 0x3057, 10, true }, { 0x4E09, 9, false }, { 'A', 10, false } };
    for (const Case& c : cases) {
        DistanceFieldContext context;
        DistanceFieldTextRenderer renderer(context, kPixelPerTwip, 0, 0, kPixelPerTwip, 0, 0);
        DistanceTextSettings settings;
        settings.gridFit = 1;
        settings.contentVersion = c.version;
        GlyphRecord whole, quarter;
        ASSERT_TRUE(renderer.drawGlyph(font.glyph(c.character), 0xFF000000, 280, 200, 400, settings, whole)) << c.character;
        ASSERT_TRUE(renderer.drawGlyph(font.glyph(c.character), 0xFF000000, 280, 205, 400, settings, quarter)) << c.character;
        EXPECT_FLOAT_EQ(quarter.x, 10.25f);
        EXPECT_EQ(deviceCoverage(whole) == deviceCoverage(quarter), c.fitted) << std::hex << c.character << std::dec << " v" << c.version;
        whole.release();
        quarter.release();
    }
    // The same Han glyph at the same place is drawn otherwise once its stems are fitted.
    std::map<std::pair<int32_t, int32_t>, int32_t> images[2];
    for (int32_t version : { 9, 10 }) {
        DistanceFieldContext context;
        DistanceFieldTextRenderer renderer(context, kPixelPerTwip, 0, 0, kPixelPerTwip, 0, 0);
        DistanceTextSettings settings;
        settings.contentVersion = version;
        GlyphRecord record;
        ASSERT_TRUE(renderer.drawGlyph(font.glyph(0x4E09), 0xFF000000, 280, 200, 400, settings, record));
        images[version - 9] = deviceCoverage(record);
        record.release();
    }
    EXPECT_NE(images[0], images[1]);
}

TEST(DistanceFieldTextRenderer, GreyFillMatchesNumpyBlending)
{
    for (const auto& c : kBlendCases) {
        uint32_t blended = blendCoverage(c.under, c.color, c.coverage);
        for (int shift = 0; shift < 32; shift += 8) {
            int32_t ours = (blended >> shift) & 0xFF;
            int32_t reference = (c.expected >> shift) & 0xFF;
            EXPECT_LE(std::abs(ours - reference), 1) << std::hex << c.under << " " << c.color << " " << std::dec << c.coverage;
        }
    }
}

TEST(DistanceFieldTextRenderer, FillPlacesRowsUpwardsAndClips)
{
    GlyphBitmap* bitmap = GlyphBitmap::create(false, 2, 3, 0);
    ASSERT_NE(bitmap, nullptr);
    // Row 0 is the lowest row of the device rectangle.
    const uint8_t rows[3][2] = { { 255, 0 }, { 0, 255 }, { 255, 255 } };
    for (int r = 0; r < 3; ++r)
        std::copy(rows[r], rows[r] + 2, bitmap->pixels() + r * 2);
    GlyphRecord record;
    record.bitmap = bitmap;
    bitmap->addReference();
    record.xMin = 5;
    record.xMax = 7;
    record.yMin = 10;
    record.yMax = 13;
    record.color = 0xFF0000FF;
    struct Case {
        const char* what;
        int32_t clip[4];
        std::vector<std::pair<int32_t, int32_t>> painted; // device x, y
    };
    const Case cases[] = {
        { "unclipped", { 0, 0, 0, 0 }, { { 5, 12 }, { 6, 11 }, { 5, 10 }, { 6, 10 } } },
        { "clipped to one column", { 6, 0, 7, 100 }, { { 6, 11 }, { 6, 10 } } },
        { "clipped away", { 0, 0, 5, 100 }, {} },
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels(8 * 16, 0);
        // Pixel (0, 0) of the canvas stands for device (1, 2).
        fillGlyph(record, pixels.data(), 8, 16, 8, 1, 2, c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        size_t paintedCount = 0;
        for (uint32_t p : pixels)
            paintedCount += p != 0;
        EXPECT_EQ(paintedCount, c.painted.size()) << c.what;
        for (auto [x, y] : c.painted)
            EXPECT_EQ(pixels[static_cast<size_t>(y - 2) * 8 + static_cast<size_t>(x - 1)], 0xFF0000FFu) << c.what << " " << x << "," << y;
    }
    record.release();
}

} // namespace
} // namespace textfields::distance
