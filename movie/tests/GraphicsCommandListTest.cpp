/*
 * Checks the drawing command list from recording to replay: conversion of cubics to quadratics,
 * clamping of arguments, bounds, buffer growth, closing of fills and copying. The reference cubics
 * come from an included table, and approximate() runs the splitter on them with an identity
 * matrix, so tolerances and distances are in the units of the control points. The replay test
 * plays lists into a sink that keeps the curves it is handed. The cubic cases are shared and
 * constant, while each test builds its own lists.
 */
#include "movie/GraphicsCommandList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace movie {
namespace {

// One reference cubic: its integer controls, the bounds the list must report exactly, and 33
// points on the curve. The last sample has to be the curve's end, because the last quadratic's
// anchor is compared with it.
struct CubicCase {
    SPOINT controls[4];
    SRECT bounds;
    FloatPoint samples[33];
};

// Order matters here: CubicSplitDepths takes the entry at index 2 for its split counts, and
// failure messages name a cubic by its index.
const CubicCase cubicCases[] = {
#include "movie/tests/CubicReference.inc"
};

MATRIX identity()
{
    MATRIX m;
    m.setIdentity();
    return m;
}

// With fixedDepth at -1 the tolerance decides where to split; zero or more sets the number of
// halvings. Each pair is a control and an end anchor. The start is not stored: it is the anchor of
// the pair before, or the cubic's first control for the first pair.
std::vector<std::pair<FloatPoint, FloatPoint>> approximate(const CubicCase& c, double tolerance, int fixedDepth = -1)
{
    FloatPoint points[4];
    for (int i = 0; i < 4; i++)
        points[i] = { float(c.controls[i].x), float(c.controls[i].y) };
    std::vector<std::pair<FloatPoint, FloatPoint>> quads;
    GraphicsCommandList::approximateCubic(points, identity(), tolerance, fixedDepth,
        [&](FloatPoint control, FloatPoint anchor) { quads.push_back({ control, anchor }); });
    return quads;
}

TEST(GraphicsCommandList, CubicBoundsMatchTheExactCurve)
{
    // The loop takes a reference because the message gets the index from the element's address; a
    // copy would make that subtraction meaningless.
    for (const CubicCase& c : cubicCases) {
        FloatPoint points[4];
        for (int i = 0; i < 4; i++)
            points[i] = { float(c.controls[i].x), float(c.controls[i].y) };
        EXPECT_EQ(GraphicsCommandList::cubicBounds(points), c.bounds) << "cubic " << &c - cubicCases;
    }
}

TEST(GraphicsCommandList, QuadraticsStayCloseToTheCubic)
{
    for (double tolerance : { 1.0, 4.0 }) {
        for (const CubicCase& c : cubicCases) {
            auto quads = approximate(c, tolerance);
            ASSERT_GE(quads.size(), 1u);
            // Five halvings at most, so 2^5 = 32 quadratics.
            ASSERT_LE(quads.size(), 32u);
            // Sample the chain of quadratics densely.
            std::vector<FloatPoint> chain;
            FloatPoint start = { float(c.controls[0].x), float(c.controls[0].y) };
            for (auto& [control, anchor] : quads) {
                // Both ends are included, so each quadratic gives 65 points and a joint is sampled
                // twice, which does no harm to a nearest-point search.
                for (int i = 0; i <= 64; i++) {
                    double t = i / 64.0, u = 1 - t;
                    chain.push_back({ float(u * u * start.x + 2 * u * t * control.x + t * t * anchor.x),
                        float(u * u * start.y + 2 * u * t * control.y + t * t * anchor.y) });
                }
                start = anchor;
            }
            EXPECT_EQ(start.x, c.samples[32].x);
            double worst = 0;
            // The distance is measured from each reference sample to its nearest chain point, and
            // the worst of these is kept, so the quadratics need not share the cubic's parameter.
            for (const FloatPoint& sample : c.samples) {
                double best = 1e300;
                for (const FloatPoint& p : chain)
                    best = std::min(best, std::hypot(double(p.x) - sample.x, double(p.y) - sample.y));
                worst = std::max(worst, best);
            }
            // The split stops once the quadratic's point at one third lies within 2 × tolerance
            // of the cubic's control; the curves then stay within a few tolerances, unless the
            // depth limit stopped the split first.
            double limit = quads.size() == 32 ? 40.0 : 4 * tolerance + 2;
            // Tolerance 1 allows 6 units and tolerance 4 allows 18. A chain of 32 gets 40, as the
            // depth limit may have ended it.
            EXPECT_LE(worst, limit) << "cubic " << &c - cubicCases << " tolerance " << tolerance << " quads " << quads.size();
        }
    }
}

TEST(GraphicsCommandList, CubicSplitDepths)
{
    // Controls at one third and two thirds of the chord: one quadratic.
    CubicCase straight = { { { 0, 0 }, { 100, 0 }, { 200, 0 }, { 300, 0 } }, {}, {} };
    EXPECT_EQ(approximate(straight, 0.01).size(), 1u);
    // A fixed depth splits exactly that often; tolerance 0 splits to the depth limit.
    const CubicCase& loop = cubicCases[2];
    EXPECT_EQ(approximate(loop, 1000.0, 0).size(), 1u);
    // The fixed depth wins over the tolerance: three halvings give 2^3 = 8, where tolerance 0
    // alone goes on to 32.
    EXPECT_EQ(approximate(loop, 0.0, 3).size(), 8u);
    EXPECT_EQ(approximate(loop, 0.0).size(), 32u);
}

TEST(GraphicsCommandList, AppendClampsAndBounds)
{
    GraphicsCommandList list(nullptr, 10);
    list.lineStyle(300, 0x123456, false, 0, 0, 150);
    list.lineStyle(-1, 0x123456, false, 0x20, 1, -5);
    std::vector<LineStyleCommand> styles;
    list.forEach([&](const CommandHead& head) {
        if (head.type == DrawingCommand::LineStyle) {
            LineStyleCommand command;
            // The head is the start of a longer record, so copying from its address brings the
            // whole command. This holds only after the type check, since another type need not
            // have this layout.
            memcpy(&command, &head, sizeof(command));
            styles.push_back(command);
        }
    });
    ASSERT_EQ(styles.size(), 2u);
    // Thickness stops at 255 and is stored in twips: 255 × 20 = 5100. Alpha stops at 100 and is
    // stored as 100 × 255 = 25500.
    EXPECT_EQ(styles[0].thickness, 5100);
    EXPECT_EQ(styles[0].alpha, 25500);
    EXPECT_EQ(styles[0].miterLimit, 0);
    // Negative arguments become 0 and do not wrap round to large values.
    EXPECT_EQ(styles[1].thickness, 0);
    EXPECT_EQ(styles[1].alpha, 0);
    EXPECT_EQ(styles[1].miterLimit, 256);
    // The list keeps the largest limit of its styles, here the 256 of the second over the 0 of the
    // first.
    EXPECT_EQ(list.maxMiter(), 256);
    EXPECT_TRUE(list.exactBoundsPending());

    // More than 16 colours records nothing.
    int32_t ratios[17] = {};
    int32_t alphas[17] = {};
    uint32_t colors[17] = {};
    EXPECT_FALSE(list.beginGradient(1, 17, ratios, alphas, colors, identity(), 0, false));
    // Ratios end at 255. Two colours are an accepted count, so only the ratio can cause this
    // refusal.
    ratios[0] = 256;
    EXPECT_FALSE(list.beginGradient(1, 2, ratios, alphas, colors, identity(), 0, false));
    // Still just the two line styles: a refused gradient leaves no partial command behind.
    EXPECT_EQ(list.count(), 2);

    GraphicsCommandList lines(nullptr, 10);
    lines.lineStyle(2, 0, false, 0, 0, 100);
    lines.moveTo(0, 0);
    lines.lineTo(1000, 0);
    lines.curveTo(1000, 1000, 0, 1000);
    EXPECT_EQ(lines.edgeBounds(), (SRECT { 0, 1000, 0, 1000 }));
    // Version 8 and later: grown by half the 40-twip line.
    EXPECT_EQ(lines.bounds(), (SRECT { -20, 1020, -20, 1020 }));
    EXPECT_EQ(lines.pen(), (SPOINT { 0, 1000 }));

    // Version 7: the edge bounds are the stroke bounds, grown by the whole width.
    GraphicsCommandList old(nullptr, 7);
    old.lineStyle(2, 0, false, 0, 0, 100);
    old.lineTo(1000, 0);
    // The pen starts at the origin without a moveTo. The line from 0 to 1000 grows by 40 on every
    // side, giving -40 to 1040 across and -40 to 40 down.
    EXPECT_EQ(old.bounds(), (SRECT { -40, 1040, -40, 40 }));
    EXPECT_EQ(old.edgeBounds(), old.bounds());
}

TEST(GraphicsCommandList, BufferGrowsByHalves)
{
    GraphicsCommandList list;
    list.moveTo(0, 0);
    EXPECT_EQ(list.capacityWords(), 280u);
    for (int i = 0; i < 100; i++)
        list.lineTo(i, i);
    // One growth by half: 280 + 140 = 420 words, which hold all 101 commands.
    EXPECT_EQ(list.capacityWords(), 420u);
    EXPECT_EQ(list.count(), 101);
}

// Keeps copies of the curves, so that they can be read after replay has returned.
class RecordingSink final : public DrawingReplaySink {
public:
    void fillCurve(const CURVE& curve, const CommandHead*) override { fills.push_back(curve); }
    void beginStroke(const LineStyleCommand&, const CommandHead*, int32_t width) override { widths.push_back(width); }
    void strokeCurve(const CURVE& curve) override { strokes.push_back(curve); }
    void endStroke() override { }
    std::vector<CURVE> fills;
    std::vector<CURVE> strokes;
    std::vector<int32_t> widths;
};

TEST(GraphicsCommandList, ReplayClosesFills)
{
    // Three sides and an end fill: the fourth side closes the square.
    GraphicsCommandList square;
    square.beginFill(0xFF0000, false, 100);
    square.moveTo(0, 0);
    square.lineTo(100, 0);
    square.lineTo(100, 100);
    square.lineTo(0, 100);
    square.endFill();
    RecordingSink sink;
    square.replay(identity(), sink);
    ASSERT_EQ(sink.fills.size(), 4u);
    EXPECT_EQ(sink.fills[3].anchor1, (SPOINT { 0, 100 }));
    EXPECT_EQ(sink.fills[3].anchor2, (SPOINT { 0, 0 }));
    EXPECT_TRUE(sink.strokes.empty());

    // With a line active the closing edge is stroked too.
    GraphicsCommandList stroked;
    stroked.lineStyle(1, 0, false, 0, 0, 100);
    stroked.beginFill(0xFF0000, false, 100);
    stroked.lineTo(100, 0);
    stroked.lineTo(100, 100);
    stroked.endFill();
    RecordingSink strokedSink;
    stroked.replay(identity(), strokedSink);
    // Two drawn sides and the closing one, from (100, 100) back to the pen's start at the origin.
    EXPECT_EQ(strokedSink.fills.size(), 3u);
    EXPECT_EQ(strokedSink.strokes.size(), 3u);

    // A fill with noFill set ends the fill and starts none; noLine ends the line.
    GraphicsCommandList ended;
    ended.beginFill(0xFF0000, false, 100);
    ended.lineStyle(1, 0, false, 0, 0, 100);
    ended.lineTo(100, 0);
    ended.beginFill(0, true, 100);
    // The fill has to end before the line does: its closing edge is then still stroked. The lineTo
    // that follows has neither fill nor line and yields no curve.
    ended.lineStyle(0, 0, true, 0, 0, 100);
    ended.lineTo(100, 100);
    RecordingSink endedSink;
    ended.replay(identity(), endedSink);
    EXPECT_EQ(endedSink.strokes.size(), 2u); // the first line and the closing line of the fill
    EXPECT_EQ(endedSink.fills.size(), 2u);

    // A cubic replays as quadratics; the bounds walk sees them.
    GraphicsCommandList cubic;
    cubic.beginFill(0xFF, false, 100);
    cubic.cubicCurveTo(0, 400, 400, 400, 400, 0);
    cubic.endFill();
    RecordingSink cubicSink;
    cubic.replay(identity(), cubicSink);
    EXPECT_GE(cubicSink.fills.size(), 2u);
    SRECT bounds = cubic.computeBounds(identity());
    // The curve peaks at three quarters of its control height, 0.75 × 400 = 300. The walk over
    // quadratics may miss that by a little, while the edge bounds below are exact.
    EXPECT_NEAR(bounds.ymax, 300, 2);
    EXPECT_EQ(cubic.edgeBounds(), (SRECT { 0, 400, 0, 300 }));
}

TEST(GraphicsCommandList, CopyDuplicatesOwnedData)
{
    // Counts references, starting with the test's own. The list makes it 2 and the copy 3;
    // deleting the list and clearing the copy bring it back to 1.
    struct Link final : BitmapDataLink {
        void retain() override { count++; }
        void release() override { count--; }
        int count { 1 };
    } link;
    int32_t ratios[2] = { 0, 255 };
    int32_t alphas[2] = { 100, 50 };
    uint32_t colors[2] = { 0xFF0000, 0x0000FF };
    auto* list = new GraphicsCommandList;
    ASSERT_TRUE(list->beginGradient(1, 2, ratios, alphas, colors, identity(), 0, false));
    list->beginBitmap(&link, identity(), true, false, false);
    list->moveTo(5, 5);
    list->lineTo(50, 50);
    EXPECT_EQ(link.count, 2);
    GraphicsCommandList* copy = list->copy(nullptr);
    EXPECT_EQ(link.count, 3);
    EXPECT_EQ(copy->count(), list->count());
    EXPECT_EQ(copy->bounds(), list->bounds());
    // The original goes first, so what is read from the copy afterwards cannot come from the
    // original's storage.
    delete list;
    EXPECT_EQ(link.count, 2);
    std::vector<DrawingCommand> types;
    copy->forEach([&](const CommandHead& head) { types.push_back(head.type); });
    EXPECT_EQ(types, (std::vector<DrawingCommand> { DrawingCommand::GradientFill, DrawingCommand::BitmapFill,
        DrawingCommand::MoveTo, DrawingCommand::LineTo }));
    copy->clear();
    // Clearing drops the bitmap reference at once, before the copy is destroyed.
    EXPECT_EQ(link.count, 1);
    EXPECT_EQ(copy->count(), 0);
    EXPECT_TRUE(copy->bounds().isEmpty());
    delete copy;
}

} // namespace
} // namespace movie
