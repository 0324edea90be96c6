/*
 * Feeds single curves and lines to an EdgeBuilder and inspects the linked edges it produces. The
 * content version given to the builder decides how far coordinates may reach, so several cases
 * repeat one segment under versions 12 and 13. Edges come out running downward, with a direction
 * that remembers the original sense.
 */
#include "movie/display/EdgeBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace movie {
namespace {

using glimt::render::REdge;

// The builder keeps hold of the allocator and the address of head, so both are declared before it.
// Copying or moving a Built would leave its builder tied to the old object.
struct Built {
    EdgeAllocator allocator;
    REdge* head { nullptr };
    EdgeBuilder builder;

    explicit Built(int32_t version)
        : builder(version, allocator, &head)
    {
    }

    std::vector<REdge> edges() const
    {
        std::vector<REdge> out;
        // Inserting at the front reverses the link order. The results are copies, so a test can
        // keep them after head changes.
        for (REdge* edge = head; edge; edge = edge->next)
            out.insert(out.begin(), *edge);
        return out;
    }
};

foundation::CURVE curve(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1)
{
    foundation::CURVE c;
    c.set({ x0, y0 }, { cx, cy }, { x1, y1 });
    return c;
}

TEST(DisplayEdgeBuilder, CurvesAreSplitAtTheirTurnOnlyBeyondTwoUnits)
{
    struct Case {
        int32_t controlAbove;
        size_t edges;
    };
    // The curve starts at y 100 and ends at 104. A control at 98 still gives one edge; at 97 the
    // curve is cut in two.
    const Case cases[] = { { 0, 1 }, { 2, 1 }, { 3, 2 } };
    for (const Case& c : cases) {
        Built b(10);
        b.builder.addCurve(curve(0, 100, 50, 100 - c.controlAbove, 100, 104));
        std::vector<REdge> edges = b.edges();
        ASSERT_EQ(edges.size(), c.edges) << c.controlAbove;
        for (const REdge& edge : edges) {
            EXPECT_LE(edge.y1, edge.y2);
            // This holds for the unsplit case too: a control at 98 lies outside 100 to 104, yet
            // the edge's cy must fall within its own ends.
            EXPECT_GE(edge.cy, edge.y1);
            EXPECT_LE(edge.cy, edge.y2);
        }
    }
}

TEST(DisplayEdgeBuilder, LinesByVersion)
{
    struct Case {
        int32_t version;
        foundation::SPOINT from, to;
        size_t edges;
    };
    // Both ends of the tall line fit in 16 bits, but its height of 40000 does not; version 12 cuts
    // it in two.
    const Case cases[] = {
        { 10, { 0, 5 }, { 100, 5 }, 0 }, // horizontal
        { 12, { 0, -20000 }, { 0, 20000 }, 2 },
        { 13, { 0, -20000 }, { 0, 20000 }, 1 },
    };
    for (const Case& c : cases) {
        Built b(c.version);
        b.builder.addLine(c.from, c.to);
        EXPECT_EQ(b.edges().size(), c.edges) << c.version;
    }
    // Upward segments are stored downward, marked reversed.
    Built b(13);
    b.builder.addLine({ 0, 100 }, { 10, 0 });
    ASSERT_EQ(b.edges().size(), 1u);
    EXPECT_EQ(b.edges()[0].direction, -1);
    EXPECT_EQ(b.edges()[0].y1, 0);
    EXPECT_TRUE(b.edges()[0].isLine);
}

TEST(DisplayEdgeBuilder, OffRangeSegmentsOfOldContentBecomeVerticalEdges)
{
    Built b(12);
    b.builder.addLine({ 50000, 200 }, { 50000, 100 });
    std::vector<REdge> edges = b.edges();
    ASSERT_EQ(edges.size(), 1u);
    // Both x values are pulled to the same limit, which makes the edge vertical; its y range and
    // upward direction survive.
    EXPECT_EQ(edges[0].x1, 32639);
    EXPECT_EQ(edges[0].x2, 32639);
    EXPECT_EQ(edges[0].direction, -1);
    EXPECT_EQ(edges[0].y1, 100);
    // Version 13 keeps 32-bit coordinates as they are.
    Built wide(13);
    wide.builder.addLine({ 50000, 200 }, { 50000, 100 });
    EXPECT_EQ(wide.edges()[0].x1, 50000);
    // Wholly above the range: dropped.
    Built above(12);
    // Unlike an x beyond the limit, a segment with both ends above the y range leaves no edge at
    // all.
    above.builder.addLine({ 0, -40000 }, { 10, -35000 });
    EXPECT_TRUE(above.edges().empty());
}

TEST(DisplayEdgeBuilder, SplittingStopsAtSixteenLevelsAndStartsAgainForTheNext)
{
    // A curve far taller than 256 units: every piece is halved until the depth runs out, and
    // the pieces that would need more are dropped.
    Built b(10);
    b.builder.addCurve(curve(0, 0, 1 << 30, 1 << 29, 0, 1 << 30));
    size_t first = b.edges().size();
    EXPECT_EQ(b.builder.depth(), 0);
    // Unlinks the first curve's edges, so the next count covers the second curve alone. An equal
    // count shows that no depth was left over.
    b.head = nullptr;
    b.builder.addCurve(curve(0, 0, 1 << 30, 1 << 29, 0, 1 << 30));
    EXPECT_EQ(b.edges().size(), first);
    // Sixteen halvings make at most 65536 pieces; the bound allows twice that.
    EXPECT_LE(first, size_t(1) << 17);
}

TEST(DisplayEdgeBuilder, BoundsOnlyMakesNoEdges)
{
    Built b(10);
    b.builder.setMode(EdgeBuilder::boundsOnly);
    b.builder.addCurve(curve(0, 0, 100, 50, 0, 100));
    EXPECT_TRUE(b.edges().empty());
    EXPECT_EQ(b.builder.bounds().ymax, 100);
    // Both ends have x 0, so a positive xmax can only come from the bulge towards the control
    // point.
    EXPECT_GT(b.builder.bounds().xmax, 0);
    // Nearly straight curves are marked as lines.
    Built straight(10);
    // The control lies one unit off the straight line, which moves the curve's middle by half a
    // unit.
    straight.builder.addCurve(curve(0, 0, 1, 50, 0, 100));
    ASSERT_EQ(straight.edges().size(), 1u);
    EXPECT_TRUE(straight.edges()[0].isLine);
}

} // namespace
} // namespace movie
