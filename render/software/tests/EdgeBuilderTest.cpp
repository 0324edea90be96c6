#include "render/software/EdgeBuilder.h"
#include "render/software/tests/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace glimt::render {
namespace {

// Edges live in blocks that grow from 16 to 4096: however many a builder holds, its list
// gives them back in the order they were added, and an edge never moves once stored (the
// raster keeps pointers to it).
TEST(EdgeBuilder, EdgesKeepTheirOrderAndPlaceAcrossBlocks)
{
    const size_t counts[] = { 0, 1, 16, 17, 48, 49, 8176, 8177, 8176 + 4096, 8176 + 4096 + 1, 20000 };
    for (size_t count : counts) {
        RColor fill {};
        EdgeBuilder builder(&fill, 0);
        std::vector<REdge*> placed;
        for (size_t i = 0; i < count; ++i) {
            int32_t x = int32_t(i);
            ASSERT_TRUE(builder.addLine({ x, 0 }, { x, 10 })) << count;
        }
        EXPECT_EQ(builder.edgeCount(), count);
        EEdgeList list = builder.list(&fill);
        size_t seen = 0;
        for (REdge* edge = list.edges; edge; edge = edge->next) {
            ASSERT_EQ(edge->x1, int32_t(seen)) << "count " << count;
            placed.push_back(edge);
            ++seen;
        }
        EXPECT_EQ(seen, count);
        // More edges leave the first ones where they were.
        for (size_t i = 0; i < 100; ++i)
            builder.addLine({ -1, 0 }, { -1, 10 });
        for (size_t i = 0; i < placed.size(); ++i)
            ASSERT_EQ(placed[i]->x1, int32_t(i)) << "count " << count;
        builder.clear();
        EXPECT_EQ(builder.edgeCount(), 0u);
        EXPECT_EQ(builder.list(&fill).edges, nullptr);
    }
}

struct Span {
    int32_t x, y1, y2; // y1 > y2 runs upward
    int fill; // 0 or 1
};

// An opaque fill listed before a translucent one.
struct TwoFills {
    TwoFills()
    {
        fills[0].setSolid(nullptr, 200, 40, 40, 255);
        fills[1].setSolid(nullptr, 40, 40, 200, 128);
        fills[0].next = &fills[1];
    }
    RColor fills[2] {};
};

std::vector<uint32_t> painted(EdgeBuilder& builder, RColor* fills)
{
    testing::RasterFixture fixture(24, 12, 4);
    fixture.raster.addEdges(builder.list(fills));
    fixture.raster.paint();
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 24; ++x)
            pixels.push_back(fixture.pixel(x, y));
    return pixels;
}

// Vertical lines of one fill along one column are made again as the fewest edges winding as
// they did: opposed spans cancel, continued ones join, a winding past 1 and other fills,
// columns, slopes and curves are left as they were, and edges before the first named are
// not touched. Whatever is merged paints the very pixels of the edges as given.
TEST(EdgeBuilder, VerticalLinesOfAColumnMergeIntoTheFewestWindingAsTheyDid)
{
    struct Case {
        const char* name;
        std::vector<Span> spans;
        size_t edgesAfter;
    };
    const Case cases[] = {
        { "opposed spans overlap", { { 20, 0, 32, 0 }, { 20, 16, 0, 0 }, { 60, 32, 0, 0 } }, 2 },
        { "opposed spans cancel", { { 20, 4, 20, 0 }, { 20, 20, 4, 0 }, { 40, 0, 40, 0 }, { 80, 40, 0, 0 } }, 2 },
        { "opposed spans overlap, the longer upward", { { 20, 32, 0, 0 }, { 20, 0, 16, 0 }, { 60, 0, 32, 0 } }, 2 },
        { "continued spans join", { { 20, 0, 16, 0 }, { 20, 16, 40, 0 }, { 60, 40, 0, 0 } }, 2 },
        { "continued upward spans join", { { 20, 40, 16, 0 }, { 20, 16, 0, 0 }, { 60, 0, 40, 0 } }, 2 },
        { "a span inside an opposed one", { { 20, 0, 40, 0 }, { 20, 24, 8, 0 }, { 60, 40, 0, 0 } }, 3 },
        { "a stroke's side and its joins", { { 21, 2, 18, 0 }, { 21, 10, 2, 0 }, { 21, 18, 26, 0 }, { 62, 26, 2, 0 } }, 2 },
        { "winding 2 is left", { { 20, 0, 40, 0 }, { 20, 8, 32, 0 }, { 60, 40, 0, 0 }, { 70, 40, 0, 0 } }, 4 },
        { "other fills are left", { { 20, 0, 32, 0 }, { 20, 16, 0, 1 }, { 60, 32, 0, 0 }, { 60, 0, 16, 1 } }, 4 },
        { "other columns are left", { { 20, 0, 32, 0 }, { 21, 16, 0, 0 }, { 60, 32, 0, 0 } }, 3 },
    };
    for (const Case& c : cases) {
        for (size_t before : { size_t(0), size_t(3), size_t(30) }) {
            TwoFills two;
            RColor* fills = two.fills;
            EdgeBuilder merged(&fills[0], kNonZero), given(&fills[0], kNonZero);
            for (EdgeBuilder* builder : { &merged, &given }) {
                // Edges made before the first merged one (a slope and a curve among them)
                // close the area on the left; 30 of them put the merged ones across blocks.
                for (size_t i = 0; i < before; ++i) {
                    builder->setFill(&fills[0]);
                    int32_t x = 4 + int32_t(i % 3);
                    if (i % 3 == 1)
                        builder->addLine({ x, 40 }, { x + 2, 0 });
                    else if (i % 3 == 2)
                        builder->addCurve({ x, 40 }, { x - 3, 20 }, { x, 0 });
                    else
                        builder->addLine({ x, 40 }, { x, 0 });
                }
                for (const Span& span : c.spans) {
                    builder->setFill(&fills[span.fill]);
                    builder->addLine({ span.x, span.y1 }, { span.x, span.y2 });
                }
            }
            size_t total = merged.edgeCount();
            merged.mergeVerticalLines(before);
            EXPECT_EQ(merged.edgeCount(), before + c.edgesAfter) << c.name << ", " << before << " before";
            EXPECT_EQ(given.edgeCount(), total);
            EXPECT_EQ(painted(merged, &fills[0]), painted(given, &fills[0])) << c.name << ", " << before << " before";
            // The edges before are those that were made, in their order.
            EEdgeList list = merged.list(&fills[0]), original = given.list(&fills[0]);
            const REdge* a = list.edges;
            const REdge* b = original.edges;
            for (size_t i = 0; i < before; ++i, a = a->next, b = b->next) {
                ASSERT_TRUE(a && b);
                EXPECT_EQ(std::tie(a->x1, a->y1, a->cx, a->cy, a->x2, a->y2, a->direction),
                    std::tie(b->x1, b->y1, b->cx, b->cy, b->x2, b->y2, b->direction))
                    << c.name;
            }
        }
    }
}

// A line carrying on the edge stored before it, both moving the same whole number of
// sub-columns a row, lengthens that edge; a fractional or other step, a gap, another fill or
// direction, or a curve keeps its own edge. What is joined paints the pixels of the pieces.
TEST(EdgeBuilder, LinesCarryingOnTheLastWithAWholeStepJoinIt)
{
    struct Piece {
        foundation::SPOINT from, to;
        int fill;
        bool curve;
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        size_t edgesAfter;
    };
    // Each case's pieces are followed by a line closing the area on the right.
    const Case cases[] = {
        { "a step of one", { { { 20, 0 }, { 24, 4 } }, { { 24, 4 }, { 30, 10 } } }, 1 },
        { "upward, a step of two", { { { 40, 12 }, { 36, 10 } }, { { 36, 10 }, { 30, 7 } } }, 1 },
        { "upward, a step of one and a half", { { { 40, 12 }, { 37, 10 } }, { { 37, 10 }, { 31, 6 } } }, 2 },
        { "upward, a step of one", { { { 40, 12 }, { 36, 8 } }, { { 36, 8 }, { 30, 2 } } }, 1 },
        { "down a column", { { { 20, 0 }, { 20, 9 } }, { { 20, 9 }, { 20, 30 } }, { { 20, 30 }, { 20, 40 } } }, 1 },
        { "a half step", { { { 20, 0 }, { 22, 4 } }, { { 22, 4 }, { 24, 8 } } }, 2 },
        { "other steps", { { { 20, 0 }, { 24, 4 } }, { { 24, 4 }, { 32, 8 } } }, 2 },
        { "a gap", { { { 20, 0 }, { 24, 4 } }, { { 25, 5 }, { 30, 10 } } }, 2 },
        { "another fill", { { { 20, 0 }, { 24, 4 } }, { { 24, 4 }, { 30, 10 }, 1 } }, 2 },
        { "turning back up", { { { 20, 0 }, { 24, 4 } }, { { 24, 4 }, { 28, 0 } } }, 2 },
        { "a curve", { { { 20, 0 }, { 24, 8 } }, { { 24, 8 }, { 20, 24 }, 0, true } }, 2 },
    };
    for (const Case& c : cases) {
        TwoFills two;
        RColor* fills = two.fills;
        EdgeBuilder joined(&fills[0], kNonZero), given(&fills[0], kNonZero);
        for (EdgeBuilder* builder : { &joined, &given }) {
            builder->setFill(&fills[0]);
            builder->addLine({ 4, 0 }, { 4, 40 });
            for (const Piece& piece : c.pieces) {
                builder->setFill(&fills[piece.fill]);
                if (piece.curve)
                    builder->addCurve(piece.from, { piece.from.x + 12, (piece.from.y + piece.to.y) / 2 }, piece.to);
                else
                    builder->addLine(piece.from, piece.to);
            }
            builder->setFill(&fills[0]);
            builder->addLine({ 80, 40 }, { 80, 0 });
        }
        // From the first piece on: the closing line carries on nothing.
        joined.joinLines(1);
        EXPECT_EQ(joined.edgeCount(), c.edgesAfter + 2) << c.name;
        EXPECT_EQ(painted(joined, &fills[0]), painted(given, &fills[0])) << c.name;
    }
}

} // namespace
} // namespace glimt::render
