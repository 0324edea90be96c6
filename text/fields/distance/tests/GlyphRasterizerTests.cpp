/*
 * Compares rasterized glyph coverage with stored reference images and checks placement and stem
 * fitting against worked numbers. The usual path is a GlyphOutline with its bounds,
 * NormalizedOutline::create, then GlyphRasterizer::place, whose transform and bitmap size feed
 * rasterizeInto; the straight edge and hostile curve tests write the transform by hand instead.
 * place also fills a record from which placeCached finds the rectangle again without the outline.
 * Stem fitting is tested apart from this path, on plain segment arrays that it changes in place.
 */
#include "text/fields/distance/DistanceFieldTextRenderer.h"
#include "text/fields/distance/GlyphCache.h"
#include "text/fields/distance/GlyphRasterizer.h"
#include "text/fields/distance/tests/DistanceTestSupport.h"
#include "text/fields/distance/tests/TestFont.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace textfields::distance {
namespace {

using testing::kFreeTypeCases;
using testing::kNumpyCases;

struct OutlineDeleter {
    void operator()(NormalizedOutline* outline) const { NormalizedOutline::destroy(outline); }
};
using OutlinePointer = std::unique_ptr<NormalizedOutline, OutlineDeleter>;

// Reads five words per segment, in the order kind, x, y, control x, control y. The bounds are
// computed after the last segment has been added, so that they are ready before
// NormalizedOutline::create.
GlyphOutline outlineOf(const int32_t* words, int32_t segmentCount)
{
    GlyphOutline outline;
    for (int32_t i = 0; i < segmentCount; ++i) {
        const int32_t* w = words + 5 * i;
        outline.segments.push_back({ w[0], float(w[1]), float(w[2]), float(w[3]), float(w[4]) });
    }
    outline.computeBounds();
    return outline;
}

// The position and the centre get the same point, so a test that moves a glyph afterwards has to
// move both. Scale, angle and grid fit keep their defaults until a test sets them.
GlyphPlaceParams paramsOf(float size, float x, float y, float outside, float inside)
{
    GlyphPlaceParams p;
    p.size = size;
    p.x = p.centerX = x;
    p.y = p.centerY = y;
    p.outsideCutoff = outside;
    p.insideCutoff = inside;
    return p;
}

// Peak signal-to-noise ratio in decibels for 8-bit values. Identical images would divide by zero,
// and so would an empty one, so both return 99, which passes the floor of 55 used below.
double psnr(double squaredErrorSum, size_t count)
{
    if (squaredErrorSum == 0 || count == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (squaredErrorSum / static_cast<double>(count)));
}

TEST(GlyphRasterizer, MatchesNumpySignedDistances)
{
    // Within textfields::distance the name testing means the nested namespace of the support
    // header, not GoogleTest's ::testing.
    for (const testing::NumpyCase& c : kNumpyCases) {
        GlyphOutline outline = outlineOf(c.outline, c.segmentCount);
        OutlinePointer normalized(NormalizedOutline::create(&outline));
        ASSERT_NE(normalized, nullptr) << c.name;
        GlyphPlaceParams params = paramsOf(c.size, c.x, c.y, c.outsideCutoff, c.insideCutoff);
        params.scaleX = c.scaleX;
        params.scaleY = c.scaleY;
        params.angle = c.angle;
        params.gridFit = c.gridFit;
        GlyphRasterParams transform;
        GlyphPlacement placement;
        GlyphPlacementRecord record;
        GlyphRasterizer::place(*normalized, params, transform, placement, record, c.versionFlag);
        // These must stop the test on a mismatch: the pixel loop compares index by index, which
        // has a meaning only when both images cover the same rectangle.
        ASSERT_EQ(placement.x0, c.x0) << c.name;
        ASSERT_EQ(placement.y0, c.y0) << c.name;
        ASSERT_EQ(placement.width, c.width) << c.name;
        ASSERT_EQ(placement.height, c.height) << c.name;
        // The fill value is not zero, so a pixel that rasterizeInto failed to write would show up
        // as a difference wherever the reference is not close to 77.
        std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), 77);
        GlyphRasterizer::rasterizeInto(normalized.get(), transform, pixels.data(), c.width, c.height);
        double squared = 0;
        int32_t worst = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            int32_t difference = std::abs(int32_t(pixels[i]) - int32_t(c.coverage[i]));
            worst = std::max(worst, difference);
            squared += double(difference) * difference;
        }
        // Float rounding moves a coverage by one step at most.
        EXPECT_LE(worst, 1) << c.name;
        // 55 dB allows a mean squared error of about 0.206, so with differences of at most one
        // step, roughly one pixel in five may be off.
        EXPECT_GE(psnr(squared, pixels.size()), 55.0) << c.name;
    }
}

TEST(GlyphRasterizer, CoverageAroundAStraightEdge)
{
    // A large square whose bottom edge lies on sample row 10 after placement: samples on the
    // edge, 0.6 inside and 0.6 outside.
    GlyphOutline square;
    square.segments = { { SegmentMove, 0, 0, 0, 0 }, { SegmentLine, 1000, 0, 0, 0 }, { SegmentLine, 1000, 1000, 0, 0 },
        { SegmentLine, 0, 1000, 0, 0 }, { SegmentLine, 0, 0, 0, 0 } };
    square.computeBounds();
    OutlinePointer normalized(NormalizedOutline::create(&square));
    GlyphRasterParams t;
    t.insideCutoff = 0.5f;
    t.outsideCutoff = -0.56f;
    // Normalised units to pixels: the square spans 20 + 40 / 1.4 * (0.2 / 1.4 ...): set the map
    // directly so that the square's corner lands on (5, 10) and its side is 20 pixels.
    float s = normalized->scale;
    // A font coordinate v becomes v * scale + offset in normalised units. The side of 1000 units
    // therefore measures 1000 * s * xx = 20 pixels, and subtracting xx * offsetX puts coordinate 0
    // on column 5.
    t.xx = t.yy = 20.0f / (1000 * s);
    t.tx = 5 - t.xx * normalized->offsetX;
    struct Case {
        const char* what;
        float edgeRow; // where the bottom edge falls
        uint8_t coverage; // of the sample at row 10, column 15
    };
    // Coverage runs linearly from 0 at the outside cutoff to 255 at the inside cutoff, and the
    // fraction is cut off. On the edge this gives 0.56 / 1.06 * 255 = 134.7, so 134; at 0.25
    // inside, 0.81 / 1.06 * 255 = 194.9, so 194. Distances of 0.6 lie beyond either cutoff and
    // clamp.
    const Case cases[] = {
        { "on the edge", 10, 134 },
        { "0.6 inside", 9.4f, 255 },
        { "0.6 outside", 10.6f, 0 },
        { "0.25 inside", 9.75f, 194 },
    };
    for (const Case& c : cases) {
        t.ty = c.edgeRow - t.yy * normalized->offsetY;
        std::vector<uint8_t> pixels(40 * 40);
        GlyphRasterizer::rasterizeInto(normalized.get(), t, pixels.data(), 40, 40);
        // Column 15 is 10 pixels from both vertical sides, which span 5 to 25, so the bottom edge
        // alone decides the distance.
        EXPECT_EQ(pixels[10 * 40 + 15], c.coverage) << c.what;
    }
}

TEST(GlyphRasterizer, EmptyOutlinesAndBadRecordsStayClear)
{
    GlyphOutline empty;
    OutlinePointer normalized(NormalizedOutline::create(&empty));
    ASSERT_NE(normalized, nullptr);
    // An outline without segments still gives a valid record, of size 80, whereas a null outline
    // gives null.
    EXPECT_EQ(normalized->totalSize, 80);
    GlyphPlaceParams params = paramsOf(20, 3, -4, -0.56f, 0.5f);
    GlyphRasterParams transform;
    GlyphPlacement placement;
    GlyphPlacementRecord record;
    GlyphRasterizer::place(*normalized, params, transform, placement, record, true);
    // Filled with 9, so that the zeros checked below must have been written by rasterizeInto.
    std::vector<uint8_t> pixels(static_cast<size_t>(placement.width) * placement.height, 9);
    GlyphRasterizer::rasterizeInto(normalized.get(), transform, pixels.data(), placement.width, placement.height);
    for (uint8_t p : pixels)
        EXPECT_EQ(p, 0);

    // A record without the magic leaves the pixels clear.
    GlyphOutline square;
    square.segments = { { SegmentMove, 0, 0, 0, 0 }, { SegmentLine, 10, 0, 0, 0 }, { SegmentLine, 10, 10, 0, 0 } };
    square.computeBounds();
    OutlinePointer broken(NormalizedOutline::create(&square));
    broken->magic = 0;
    GlyphRasterizer::place(*broken, params, transform, placement, record, true);
    pixels.assign(static_cast<size_t>(placement.width) * placement.height, 9);
    GlyphRasterizer::rasterizeInto(broken.get(), transform, pixels.data(), placement.width, placement.height);
    for (uint8_t p : pixels)
        EXPECT_EQ(p, 0);
    EXPECT_EQ(NormalizedOutline::create(nullptr), nullptr);
}

TEST(GlyphRasterizer, PlacementRulesAndCachedPlacement)
{
    GlyphOutline square;
    square.segments = { { SegmentMove, 0, 0, 0, 0 }, { SegmentLine, 700, 0, 0, 0 }, { SegmentLine, 700, 700, 0, 0 },
        { SegmentLine, 0, 700, 0, 0 } };
    square.computeBounds();
    OutlinePointer normalized(NormalizedOutline::create(&square));
    struct Case {
        const char* what;
        float x, y;
        int32_t gridFit;
        float angle;
        bool versionFlag;
    };
    const Case cases[] = {
        { "plain", 10.3f, -20.7f, 0, 0, true },
        { "corners", 10.3f, -20.7f, 0, 0, false },
        { "pixel fit", 4.9f, -1.2f, 1, 0, true },
        { "subpixel fit", 4.9f, -1.2f, 2, 0, true },
        { "stem fit", 4.9f, -1.2f, 3, 0, true },
        { "rotated", 4.9f, -1.2f, 0, 0.7f, true },
    };
    for (const Case& c : cases) {
        GlyphPlaceParams params = paramsOf(24, c.x, c.y, -0.56f, 0.5f);
        params.gridFit = c.gridFit;
        params.angle = c.angle;
        GlyphRasterParams transform;
        GlyphPlacement placement;
        GlyphPlacementRecord record;
        GlyphRasterizer::place(*normalized, params, transform, placement, record, c.versionFlag);
        // Modes 1 and 2 alone report a fitted placement; mode 3, the stem fit, does not.
        EXPECT_EQ(placement.fitted, c.gridFit == 1 || c.gridFit == 2) << c.what;
        EXPECT_EQ(transform.gridFit, c.angle == 0 ? c.gridFit : 0) << c.what;
        // The unit square lies inside the bitmap.
        for (float u : { 0.0f, 1.0f }) {
            for (float v : { 0.0f, 1.0f }) {
                float bx = transform.xx * u + transform.xy * v + transform.tx;
                float by = transform.yx * u + transform.yy * v + transform.ty;
                EXPECT_GE(bx, -0.5f) << c.what;
                EXPECT_LE(bx, placement.width + 0.5f) << c.what;
                EXPECT_GE(by, -0.5f) << c.what;
                EXPECT_LE(by, placement.height + 0.5f) << c.what;
            }
        }
        // Placing the bitmap again at the same position gives the same rectangle, and a whole
        // pixel further gives the rectangle a pixel further.
        GlyphPlacement again;
        GlyphRasterizer::placeCached(params, record, again, c.versionFlag);
        EXPECT_EQ(again.x0, placement.x0) << c.what;
        EXPECT_EQ(again.y0, placement.y0) << c.what;
        // A whole-pixel step keeps the fraction of the position, so any rounding falls the same
        // way and x0 moves by exactly 3. The record is reused unchanged from the first placement.
        params.x += 3;
        params.centerX += 3;
        GlyphRasterizer::placeCached(params, record, again, c.versionFlag);
        EXPECT_EQ(again.x0, placement.x0 + 3) << c.what;
    }

    // Subpixel fitting widens the bitmap by up to a pixel and rounds with a sixth-pixel bias.
    GlyphPlaceParams plain = paramsOf(24, 4.2f, 0, -0.56f, 0.5f);
    GlyphPlaceParams subpixel = plain;
    subpixel.gridFit = 2;
    GlyphRasterParams transform;
    GlyphPlacement a, b;
    GlyphPlacementRecord record;
    GlyphRasterizer::place(*normalized, plain, transform, a, record, false);
    // Both placements share the position and the false flag, so the difference between a and b
    // comes from the grid fit alone.
    GlyphRasterizer::place(*normalized, subpixel, transform, b, record, false);
    EXPECT_GE(b.width, a.width);
    EXPECT_LE(b.width, a.width + 1);
    EXPECT_LE(b.x0, a.x0);

    // A zero scale under rotation, or a position beyond any drawable range, places nothing.
    GlyphPlaceParams degenerate = paramsOf(24, 1, 1, -0.56f, 0.5f);
    degenerate.angle = 0.5f;
    degenerate.scaleX = 0;
    GlyphRasterizer::place(*normalized, degenerate, transform, a, record, true);
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.height, 0);
    // 3.0e9 exceeds the int32_t maximum of 2147483647, so a pixel coordinate made from it would
    // not fit x0.
    GlyphPlaceParams far = paramsOf(24, 3.0e9f, 1, -0.56f, 0.5f);
    GlyphRasterizer::place(*normalized, far, transform, a, record, true);
    EXPECT_EQ(a.width, 0);
    // Ordered comparisons with NaN are false, so a size of NaN passes any check that only rejects
    // values above or below a limit.
    GlyphPlaceParams notANumber = paramsOf(std::nanf(""), 1, 1, -0.56f, 0.5f);
    GlyphRasterizer::place(*normalized, notANumber, transform, a, record, true);
    EXPECT_EQ(a.width, 0);
}

TEST(GlyphRasterizer, HostileCurvesAreBounded)
{
    // A control point far away asks for a capped number of pieces, and the samples stay finite.
    GlyphOutline spike;
    spike.segments = { { SegmentMove, 0, 0, 0, 0 }, { SegmentCurve, 10, 0, 5, 3.0e7f }, { SegmentLine, 0, 0, 0, 0 } };
    // The bounds are written by hand rather than computed, so they stay at 10 by 10 while the
    // control point lies at 3.0e7.
    spike.bounds[0] = 0;
    spike.bounds[1] = 0;
    spike.bounds[2] = 10;
    spike.bounds[3] = 10;
    OutlinePointer normalized(NormalizedOutline::create(&spike));
    GlyphRasterParams t;
    t.xx = t.yy = 30;
    t.insideCutoff = 0.5f;
    t.outsideCutoff = -0.5f;
    std::vector<uint8_t> pixels(32 * 32);
    GlyphRasterizer::rasterizeInto(normalized.get(), t, pixels.data(), 32, 32);
    // No pixel value is compared; the criterion is that rasterizeInto returns.
    SUCCEED();
}

TEST(GlyphRasterizer, AgreesWithFreeTypeSignedDistanceFields)
{
    testing::TestFont font(testing::kDejaVuSansPath);
    GLIMT_REQUIRE_TEST_FONT(font, testing::kDejaVuSansPath);
    for (const testing::FreeTypeCase& c : kFreeTypeCases) {
        GlyphOutline outline;
        ASSERT_TRUE(outlineFromFontEngine(font.scaler, font.glyph(c.character).glyphIndex, c.character, 1024, false, outline));
        OutlinePointer normalized(NormalizedOutline::create(&outline));
        GlyphPlaceParams params = paramsOf(float(c.pixelSize), 0, 0, c.outsideCutoff, c.insideCutoff);
        GlyphRasterParams transform;
        GlyphPlacement placement;
        GlyphPlacementRecord record;
        GlyphRasterizer::place(*normalized, params, transform, placement, record, true);
        std::vector<uint8_t> ours(static_cast<size_t>(placement.width) * placement.height);
        GlyphRasterizer::rasterizeInto(normalized.get(), transform, ours.data(), placement.width, placement.height);
        // Compare over both images in the frame of the pen (y up), pixel centres aligned.
        auto oursAt = [&](int32_t x, int32_t y) -> int32_t {
            // Row 0 of our bitmap is the lowest, at y0. Positions outside read as 0, so ink that
            // only one of the two images has counts as an error.
            int32_t i = x - placement.x0, j = y - placement.y0;
            if (i < 0 || j < 0 || i >= placement.width || j >= placement.height)
                return 0;
            return ours[static_cast<size_t>(j) * placement.width + static_cast<size_t>(i)];
        };
        auto theirsAt = [&](int32_t x, int32_t y) -> int32_t {
            // The reference stores its top row first: with top = 10, y = 9 is row 0 and y = 8 is
            // row 1.
            int32_t column = x - c.left, row = c.top - 1 - y;
            if (column < 0 || row < 0 || column >= c.width || row >= c.rows)
                return 0;
            return c.coverage[static_cast<size_t>(row) * c.width + static_cast<size_t>(column)];
        };
        // The union of both rectangles, not the overlap, so that ink outside the other image is
        // compared too.
        int32_t xFrom = std::min(placement.x0, c.left), xTo = std::max(placement.x0 + placement.width, c.left + c.width);
        int32_t yFrom = std::min(placement.y0, c.top - c.rows), yTo = std::max(placement.y0 + placement.height, c.top);
        double squared = 0;
        size_t count = 0;
        int32_t ink = 0;
        for (int32_t y = yFrom; y < yTo; ++y) {
            for (int32_t x = xFrom; x < xTo; ++x, ++count) {
                int32_t difference = oursAt(x, y) - theirsAt(x, y);
                squared += double(difference) * difference;
                ink += oursAt(x, y) > 0;
            }
        }
        // Guards against a blank result, since two blank images would score 99.
        EXPECT_GT(ink, c.pixelSize) << char(c.character);
        EXPECT_GE(psnr(squared, count), c.psnrFloor) << char(c.character) << " at " << c.pixelSize;
    }
}

// Stem fitting works on outlines already in bitmap pixels (y up).
std::vector<OutlineSegment> bars(std::initializer_list<std::array<float, 2>> spans, float x0 = 2, float x1 = 12)
{
    // Each span becomes a closed rectangle of five segments: points 0, 1 and 4 lie on span[0],
    // points 2 and 3 on span[1]. The default x range makes a bar 10 pixels long.
    std::vector<OutlineSegment> segments;
    for (const auto& span : spans) {
        segments.push_back({ SegmentMove, x0, span[0], 0, 0 });
        segments.push_back({ SegmentLine, x1, span[0], 0, 0 });
        segments.push_back({ SegmentLine, x1, span[1], 0, 0 });
        segments.push_back({ SegmentLine, x0, span[1], 0, 0 });
        segments.push_back({ SegmentLine, x0, span[0], 0, 0 });
    }
    return segments;
}

TEST(StemFitting, BarsMoveOntoPixelsAndThinBarsWiden)
{
    struct Case {
        const char* what;
        std::vector<std::array<float, 2>> spans;
        float pixelsPerUnit;
        std::vector<std::array<float, 2>> fitted;
    };
    // In the rows that move, the lower edge goes to a half: 5.2 and 5.7 both become 5.5. Thin bars
    // widen to 0.5 pixel at 10 pixels per unit and to 1 at 30 or 40. Fitted alone, the pushed pair
    // would become 5.5 to 6.5 and 6.5 to 7.5 and touch, so the lower bar drops a pixel. The merged
    // pair is only 0.1 apart and ends on the same pixel.
    const Case cases[] = {
        { "a 1.3 pixel bar keeps its thickness", { { 5.2f, 6.5f } }, 30, { { 5.5f, 6.8f } } },
        { "a 0.3 pixel bar at small sizes", { { 5.2f, 5.5f } }, 10, { { 5.5f, 6.0f } } },
        { "a 0.3 pixel bar at large sizes", { { 5.2f, 5.5f } }, 40, { { 5.5f, 6.5f } } },
        { "a bar in the upper half of its pixel", { { 5.7f, 6.7f } }, 30, { { 5.5f, 6.5f } } },
        { "adjacent stems pushed apart", { { 5.2f, 6.0f }, { 6.3f, 7.0f } }, 30, { { 4.5f, 5.5f }, { 6.5f, 7.5f } } },
        { "adjacent stems merged", { { 5.6f, 6.2f }, { 6.3f, 7.0f } }, 30, { { 5.5f, 6.5f }, { 5.5f, 6.5f } } },
        { "a bar wider than any stem stays", { { 5.2f, 10.2f } }, 30, { { 5.2f, 10.2f } } },
    };
    for (const Case& c : cases) {
        std::vector<std::array<float, 2>> spans(c.spans.begin(), c.spans.end());
        std::vector<OutlineSegment> segments;
        for (const auto& span : spans) {
            std::vector<OutlineSegment> one = bars({ span });
            segments.insert(segments.end(), one.begin(), one.end());
        }
        // All bars go in with one call, because the push and merge rows depend on the fit seeing
        // both neighbours.
        ASSERT_TRUE(GlyphRasterizer::fitIdeographicStems(segments.data(), int32_t(segments.size()), c.pixelsPerUnit)) << c.what;
        for (size_t k = 0; k < spans.size(); ++k) {
            const OutlineSegment* bar = segments.data() + 5 * k;
            EXPECT_NEAR(bar[0].y, c.fitted[k][0], 1e-4) << c.what;
            EXPECT_NEAR(bar[1].y, c.fitted[k][0], 1e-4) << c.what;
            EXPECT_NEAR(bar[2].y, c.fitted[k][1], 1e-4) << c.what;
            EXPECT_NEAR(bar[3].y, c.fitted[k][1], 1e-4) << c.what;
            EXPECT_NEAR(bar[4].y, c.fitted[k][0], 1e-4) << c.what; // the closing point follows the first
            // No vertical stem: x keeps its coordinates.
            EXPECT_FLOAT_EQ(bar[0].x, 2) << c.what;
            EXPECT_FLOAT_EQ(bar[1].x, 12) << c.what;
        }
    }
}

TEST(StemFitting, DiagonalPointsFollowAndFailuresLeaveTheOutline)
{
    // A bar with a peak: the peak is no edge point; it moves with its fitted neighbours.
    std::vector<OutlineSegment> peaked = { { SegmentMove, 2, 5.2f, 0, 0 }, { SegmentLine, 12, 5.2f, 0, 0 },
        { SegmentLine, 12, 6.5f, 0, 0 }, { SegmentLine, 9, 6.5f, 0, 0 }, { SegmentLine, 7, 9.0f, 0, 0 },
        { SegmentLine, 5, 6.5f, 0, 0 }, { SegmentLine, 2, 6.5f, 0, 0 }, { SegmentLine, 2, 5.2f, 0, 0 } };
    // The bar moves from 5.2 to 5.5 and from 6.5 to 6.8, a shift of 0.3. The peak at 9.0 gets the
    // same shift from its neighbours, points 3 and 5, and ends at 9.3.
    ASSERT_TRUE(GlyphRasterizer::fitIdeographicStems(peaked.data(), int32_t(peaked.size()), 30));
    EXPECT_NEAR(peaked[1].y, 5.5f, 1e-4);
    EXPECT_NEAR(peaked[3].y, 6.8f, 1e-4);
    EXPECT_NEAR(peaked[5].y, 6.8f, 1e-4);
    EXPECT_NEAR(peaked[4].y, 9.3f, 1e-4);
    EXPECT_FLOAT_EQ(peaked[4].x, 7);

    struct Case {
        const char* what;
        std::vector<OutlineSegment> segments;
    };
    // In the last two rows a valid point precedes the bad one. It must come back unchanged as
    // well, so a failed fit may not leave a partly moved outline.
    const Case failures[] = {
        { "no points", {} },
        { "a line before any move", { { SegmentLine, 1, 1, 0, 0 }, { SegmentMove, 2, 2, 0, 0 } } },
        { "a curve before any move", { { SegmentCurve, 1, 1, 3, 3 } } },
        { "a point that is not a number", { { SegmentMove, 1, 1, 0, 0 }, { SegmentLine, std::nanf(""), 2, 0, 0 } } },
        { "a control point far outside", { { SegmentMove, 1, 1, 0, 0 }, { SegmentCurve, 4, 2, 1.0e9f, 0 } } },
    };
    for (const Case& c : failures) {
        // The fit writes into the array it is given, so it gets a copy and the case keeps the
        // original for the comparison.
        std::vector<OutlineSegment> copy = c.segments;
        EXPECT_FALSE(GlyphRasterizer::fitIdeographicStems(copy.data(), int32_t(copy.size()), 30)) << c.what;
        // Compared as bytes: a coordinate that is not a number stays the same bits.
        for (size_t i = 0; i < copy.size(); ++i)
            EXPECT_EQ(std::memcmp(&copy[i], &c.segments[i], sizeof(OutlineSegment)), 0) << c.what;
    }
}

} // namespace
} // namespace textfields::distance
