#include "render/software/EdgeBuilder.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace glimt::render
