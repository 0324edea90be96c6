#include "render/software/EdgeBuilder.h"
#include "render/software/Stroker.h"
#include "render/software/tests/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numbers>
#include <random>

using namespace glimt::render;
using glimt::render::testing::RasterFixture;

namespace {

constexpr double kPi = std::numbers::pi;

// Strokes a polyline given in device pixels and gives the painted area in pixels.
double strokedArea(const std::vector<foundation::SPOINT>& points, int32_t widthPixels, uint16_t flags, uint16_t miterLimit,
    int32_t factor = 4, int32_t size = 40)
{
    RasterFixture fixture(size, size, factor);
    RColor fill;
    fill.setSolid(nullptr, 255, 255, 255, 255);
    EdgeBuilder builder(&fill, kNonZero);
    Stroker stroker(builder, flags, miterLimit, factor);
    stroker.begin(widthPixels * factor, &fill);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        foundation::CURVE segment;
        segment.setLine(
            { points[i].x * factor, points[i].y * factor }, { points[i + 1].x * factor, points[i + 1].y * factor });
        stroker.addSegment(segment);
    }
    stroker.end();
    fixture.raster.addEdges(builder.list(&fill));
    fixture.raster.paint();
    return fixture.coveredArea();
}

} // namespace

TEST(RasterStroker, CapsAndJoinsCoverTheirAreas)
{
    const std::vector<foundation::SPOINT> straight = { { 4, 8 }, { 28, 8 } };
    const std::vector<foundation::SPOINT> corner = { { 4, 4 }, { 24, 4 }, { 24, 24 } };
    constexpr uint16_t noCaps = Stroker::kStartCapNone | Stroker::kEndCapNone;
    struct Case {
        const char* name;
        const std::vector<foundation::SPOINT>* path;
        uint16_t flags;
        uint16_t miterLimit;
        double area;
    };
    // Width 4: a straight 24-pixel line covers 96; an L of two 20-pixel arms 156 before
    // the outer corner (2 x 2) is filled by the join.
    const Case cases[] = {
        { "no caps", &straight, noCaps, 0, 96 },
        { "square caps", &straight, Stroker::kStartCapSquare | Stroker::kEndCapSquare, 0, 96 + 16 },
        { "round caps", &straight, 0, 0, 96 + 4 * kPi },
        { "no join", &corner, noCaps | Stroker::kJoinNone, 0, 156 },
        { "bevel join", &corner, noCaps | Stroker::kJoinBevel, 0, 158 },
        { "round join", &corner, noCaps | Stroker::kJoinRound, 0, 156 + kPi },
        { "miter join", &corner, noCaps | Stroker::kJoinMiter, 512, 160 },
        { "miter cut to a bevel", &corner, noCaps | Stroker::kJoinMiter, 256, 158 },
        { "round everything", &corner, 0, 0, 156 + kPi + 4 * kPi },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(strokedArea(*c.path, 4, c.flags, c.miterLimit), c.area, 1.0) << c.name;
    // A limit between the two cuts the tip part way.
    double partial = strokedArea(corner, 4, noCaps | Stroker::kJoinMiter, 307);
    EXPECT_GT(partial, 158.3);
    EXPECT_LT(partial, 159.9);
}

TEST(RasterStroker, ClosedPathJoinsItsStartAndHasNoCaps)
{
    const std::vector<foundation::SPOINT> square = { { 8, 8 }, { 28, 8 }, { 28, 28 }, { 8, 28 }, { 8, 8 } };
    // Outer 24 x 24 less inner 16 x 16 = 320 with mitred corners; bevels cut 4 x 2 off.
    EXPECT_NEAR(strokedArea(square, 4, Stroker::kJoinMiter, 1024), 320, 1.0);
    EXPECT_NEAR(strokedArea(square, 4, Stroker::kJoinBevel, 0), 312, 1.0);
}

TEST(RasterStroker, WidthsAndHinting)
{
    RColor fill;
    EdgeBuilder builder(&fill, kNonZero);
    Stroker zero(builder, 0, 0, 4);
    zero.begin(0, &fill);
    EXPECT_EQ(zero.width(), 4);
    Stroker hinted(builder, Stroker::kPixelHinting, 0, 4);
    hinted.begin(6, &fill);
    EXPECT_EQ(hinted.width(), 4);
    // A hairline at factor 1 still paints one pixel wide.
    double area = strokedArea({ { 2, 5 }, { 30, 9 } }, 0, 0, 0, 1);
    EXPECT_NEAR(area, 29, 3);
}

TEST(RasterStroker, DegenerateAndHugePathsFinish)
{
    // Every point the same: nothing.
    EXPECT_EQ(strokedArea({ { 5, 5 }, { 5, 5 }, { 5, 5 } }, 3, 0, 0), 0.0);
    // Far outside the canvas, and at the limits of the coordinates.
    EXPECT_EQ(strokedArea({ { -100000, -100000 }, { -90000, -100000 } }, 3, 0, 0), 0.0);
    RasterFixture fixture(64, 64, 4);
    RColor fill;
    fill.setSolid(nullptr, 0, 0, 0, 255);
    EdgeBuilder builder(&fill, kNonZero);
    Stroker stroker(builder, Stroker::kJoinMiter, 0xFFFF, 4);
    stroker.begin(0x7FFFFFFF, &fill);
    foundation::CURVE extreme;
    extreme.setLine({ INT32_MIN, INT32_MIN }, { INT32_MAX, INT32_MAX });
    stroker.addSegment(extreme);
    extreme.setLine({ INT32_MAX, INT32_MAX }, { INT32_MIN, 0 });
    stroker.addSegment(extreme);
    stroker.end();
    fixture.raster.addEdges(builder.list(&fill));
    fixture.raster.paint();

    // 100,000 vertices of a random walk.
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> step(-40, 40);
    RasterFixture big(256, 256, 4);
    EdgeBuilder many(&fill, kNonZero);
    Stroker walker(many, Stroker::kJoinBevel, 0, 4);
    walker.begin(8, &fill);
    foundation::SPOINT at { 512, 512 };
    for (int i = 0; i < 100000; ++i) {
        foundation::SPOINT next { std::clamp(at.x + step(random), 0, 1023), std::clamp(at.y + step(random), 0, 1023) };
        foundation::CURVE segment;
        segment.setLine(at, next);
        walker.addSegment(segment);
        at = next;
    }
    walker.end();
    EXPECT_GT(many.edgeCount(), 100000u);
    big.raster.addEdges(many.list(&fill));
    big.raster.paint();
    EXPECT_EQ(big.pixel(128, 128) >> 24, 255u);
}

TEST(RasterStroker, CurvedStrokeCoversItsBand)
{
    // A quarter circle approximated by one quadratic, stroked 4 wide: about arc length x 4.
    RasterFixture fixture(40, 40, 4);
    RColor fill;
    fill.setSolid(nullptr, 255, 255, 255, 255);
    EdgeBuilder builder(&fill, kNonZero);
    Stroker stroker(builder, Stroker::kStartCapNone | Stroker::kEndCapNone, 0, 4);
    stroker.begin(16, &fill);
    foundation::CURVE arc;
    arc.set({ 4 * 4, 30 * 4 }, { 4 * 4, 4 * 4 }, { 30 * 4, 4 * 4 });
    stroker.addSegment(arc);
    stroker.end();
    fixture.raster.addEdges(builder.list(&fill));
    fixture.raster.paint();
    double area = fixture.coveredArea();
    // The quadratic's length: numeric integration of |B'(t)|.
    double length = 0;
    for (int i = 0; i < 1000; ++i) {
        double t = (i + 0.5) / 1000;
        double dx = 2 * (1 - t) * 0 + 2 * t * 26, dy = 2 * (1 - t) * -26 + 2 * t * 0;
        length += std::hypot(dx, dy) / 1000;
    }
    EXPECT_NEAR(area, length * 4, length * 4 * 0.03);
}

// A stroker keeps the arcs of its round joins by width and by where their ends lie from the
// corner: strokes one after another, of other widths and turns and about other corners,
// give the edges a stroker made afresh for each gives, bit for bit.
TEST(RasterStroker, KeptJoinArcsGiveTheEdgesOfAFreshStroker)
{
    struct Stroke {
        int32_t width;
        std::vector<foundation::SPOINT> points;
    };
    const Stroke strokes[] = {
        { 4, { { 10, 10 }, { 50, 10 }, { 50, 50 }, { 10, 50 }, { 10, 10 } } },
        { 6, { { 10, 10 }, { 50, 10 }, { 50, 50 } } },
        { 4, { { 110, 30 }, { 150, 30 }, { 150, 70 }, { 110, 70 }, { 110, 30 } } },
        { 4, { { 10, 10 }, { 50, 10 }, { 10, 50 } } },
        { 5, { { 13, 11 }, { 57, 19 }, { 21, 60 }, { 70, 71 } } },
        { 4, { { 50, 50 }, { 50, 10 }, { 10, 10 } } },
        { 5, { { 113, 111 }, { 157, 119 }, { 121, 160 }, { 170, 171 } } },
        { 6, { { 60, 60 }, { 100, 60 }, { 100, 100 } } },
    };
    auto edgesOf = [](EdgeBuilder& builder, RColor& fill) {
        std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int8_t>> out;
        for (const REdge* e = builder.list(&fill).edges; e; e = e->next)
            out.emplace_back(e->x1, e->y1, e->cx, e->cy, e->x2, e->y2, e->direction);
        return out;
    };
    auto stroke = [](Stroker& stroker, RColor& fill, const Stroke& s) {
        stroker.begin(s.width * 4, &fill);
        for (size_t i = 0; i + 1 < s.points.size(); ++i) {
            foundation::CURVE segment;
            segment.setLine({ s.points[i].x * 4, s.points[i].y * 4 }, { s.points[i + 1].x * 4, s.points[i + 1].y * 4 });
            stroker.addSegment(segment);
        }
        stroker.end();
    };
    for (uint16_t flags : { uint16_t(0), uint16_t(Stroker::kPixelHinting) }) {
        RColor fill;
        fill.setSolid(nullptr, 255, 255, 255, 255);
        EdgeBuilder kept(&fill, kNonZero);
        Stroker reused(kept, flags, 0, 4);
        for (const Stroke& s : strokes) {
            kept.clear();
            stroke(reused, fill, s);
            EdgeBuilder fresh(&fill, kNonZero);
            Stroker alone(fresh, flags, 0, 4);
            stroke(alone, fill, s);
            ASSERT_GT(fresh.edgeCount(), 0u);
            EXPECT_EQ(edgesOf(kept, fill), edgesOf(fresh, fill)) << "width " << s.width << " flags " << flags;
        }
    }
}

// A closed rectangle along the axes with round joins is outlined as one ring around a hole:
// the pixels are those of its sides and joins stroked piece by piece, at the widths whose
// lines are centred, turning either way, about odd and even corners and down to sides
// barely longer than twice the width, and those too short to leave a hole.
TEST(RasterStroker, ClosedRectanglesPaintAsTheirSidesAndJoins)
{
    struct Rectangle {
        int32_t left, top, right, bottom; // sub-pixels
    };
    const Rectangle rectangles[] = {
        { 20, 20, 100, 80 },
        { 21, 23, 97, 95 },
        { 30, 31, 55, 33 + 24 },
        { 30, 31, 30 + 25, 31 + 25 },
        { 40, 40, 40 + 26, 40 + 9 },
        { 41, 42, 41 + 17, 42 + 16 },
        { 41, 42, 41 + 8, 42 + 8 },
        { 43, 44, 43 + 13, 44 + 40 },
    };
    auto paint = [](int32_t factor, int32_t width, const std::vector<foundation::SPOINT>& points, bool whole) {
        RasterFixture fixture(40, 40, factor);
        RColor fill;
        fill.setSolid(nullptr, 30, 60, 200, 255);
        EdgeBuilder builder(&fill, kNonZero);
        Stroker stroker(builder, 0, 0, factor);
        stroker.setWholeRectangles(whole);
        stroker.begin(width, &fill);
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            foundation::CURVE segment;
            segment.setLine(points[i], points[i + 1]);
            stroker.addSegment(segment);
        }
        stroker.end();
        fixture.raster.addEdges(builder.list(&fill));
        fixture.raster.paint();
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                pixels.push_back(fixture.pixel(x, y));
        return std::make_pair(pixels, builder.edgeCount());
    };
    bool someFewer = false;
    for (int32_t factor : { 2, 4 }) {
        for (int32_t pixels : { 1, 2, 3 }) {
            int32_t width = pixels * factor;
            for (const Rectangle& r : rectangles) {
                for (bool clockwise : { true, false }) {
                    std::vector<foundation::SPOINT> path = { { r.left, r.top }, { r.right, r.top },
                        { r.right, r.bottom }, { r.left, r.bottom } };
                    if (!clockwise)
                        std::reverse(path.begin(), path.end());
                    path.push_back(path[0]);
                    auto [ring, ringEdges] = paint(factor, width, path, true);
                    auto [pieces, pieceEdges] = paint(factor, width, path, false);
                    EXPECT_EQ(ring, pieces) << "factor " << factor << ", width " << width << ", " << r.left << ","
                                            << r.top << " to " << r.right << "," << r.bottom
                                            << (clockwise ? " clockwise" : " anticlockwise");
                    someFewer |= ringEdges < pieceEdges;
                }
            }
        }
    }
    EXPECT_TRUE(someFewer);
}
