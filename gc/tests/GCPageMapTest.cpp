/*
 * Checks how a page map records a kind for each 4096-byte page and when it grows from a single
 * leaf to a full table. Tests write kinds through setKind, read them back with kindOf, and compare
 * the heap's allocatedPages before and after to see which nodes were built. The map takes its
 * nodes from the heap, so the fixture creates the heap first and destroys the map before it.
 */
#include "HeapTestSupport.h"

#include "gc/GCPageMap.h"

namespace grumel {
namespace {

using testing::HeapTest;

constexpr uintptr_t kChunk = uintptr_t(1) << GCPageMap::kChunkShift;
constexpr uintptr_t kBase = 0x1000000000; // chunk-aligned

const void* at(uintptr_t address)
{
    return reinterpret_cast<const void*>(address);
}

class GCPageMapTest : public HeapTest {
protected:
    void SetUp() override { m_heap = createHeap(smallConfig(256)); }
    void TearDown() override
    {
        m_map.destroy(m_heap);
        HeapTest::TearDown();
    }

    GCHeap* m_heap { nullptr };
    GCPageMap m_map;
};

TEST_F(GCPageMapTest, OneChunkNeedsOneLeafOnly)
{
    size_t allocated = m_heap->allocatedPages();
    m_map.setKind(m_heap, at(kBase + 0x5000), 1, GCPageMap::kSmallObjectBlock);
    m_map.setKind(m_heap, at(kBase + 0x10000), 3, GCPageMap::kLargeObjectContinuation);
    // Writes over the first of the three continuation pages, so a later setKind must replace the
    // earlier kind: 0x10000 becomes the start while 0x11000 and 0x12000 stay continuations.
    m_map.setKind(m_heap, at(kBase + 0x10000), 1, GCPageMap::kLargeObjectStart);
    EXPECT_TRUE(m_map.isDeferred());
    EXPECT_EQ(m_heap->allocatedPages(), allocated + 2); // the leaf alone
    struct Case {
        uintptr_t address;
        GCPageMap::PageKind kind;
    };
    static const Case cases[] = {
        { kBase + 0x5000, GCPageMap::kSmallObjectBlock },
        { kBase + 0x5fff, GCPageMap::kSmallObjectBlock },
        { kBase + 0x6000, GCPageMap::kUnmanaged },
        { kBase + 0x10000, GCPageMap::kLargeObjectStart },
        { kBase + 0x11000, GCPageMap::kLargeObjectContinuation },
        { kBase + 0x12000, GCPageMap::kLargeObjectContinuation },
        { kBase + 0x13000, GCPageMap::kUnmanaged },
        { kBase - 0x1000, GCPageMap::kUnmanaged },
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_map.kindOf(at(c.address)), c.kind) << std::hex << c.address;
    m_map.clearKind(at(kBase + 0x10000), 3);
    EXPECT_EQ(m_map.kindOf(at(kBase + 0x11000)), GCPageMap::kUnmanaged);
    EXPECT_EQ(m_map.kindOf(at(kBase + 0x5000)), GCPageMap::kSmallObjectBlock);
}

TEST_F(GCPageMapTest, SecondChunkBuildsTheTableAndKeepsEarlierBits)
{
    m_map.setKind(m_heap, at(kBase + 0x5000), 1, GCPageMap::kSmallObjectBlock);
    size_t allocated = m_heap->allocatedPages();
    m_map.setKind(m_heap, at(kBase + 3 * kChunk), 1, GCPageMap::kLargeObjectStart);
    EXPECT_FALSE(m_map.isDeferred());
    // A second- and a third-level node and one more leaf; the first leaf keeps its place.
    EXPECT_EQ(m_heap->allocatedPages(), allocated + 1 + 1 + 2);
    EXPECT_EQ(m_map.kindOf(at(kBase + 0x5000)), GCPageMap::kSmallObjectBlock);
    EXPECT_EQ(m_map.kindOf(at(kBase + 3 * kChunk)), GCPageMap::kLargeObjectStart);
    EXPECT_NE(m_map.leafFor(at(kBase)), nullptr);
    EXPECT_EQ(m_map.leafFor(at(kBase + 5 * kChunk)), nullptr);
}

TEST_F(GCPageMapTest, BlockEndingAtAChunkBoundaryEndsDeferredMode)
{
    // Two pages from kChunk - 0x2000 end exactly at kBase + kChunk, so no page of the block lies
    // in the second chunk. The recorded upper bound still goes one page past that end, to kBase +
    // kChunk + 0x1000, which does lie there.
    m_map.setKind(m_heap, at(kBase + kChunk - 0x2000), 2, GCPageMap::kSmallObjectBlock);
    EXPECT_FALSE(m_map.isDeferred());
    EXPECT_EQ(m_map.kindOf(at(kBase + kChunk - 0x1000)), GCPageMap::kSmallObjectBlock);
    EXPECT_EQ(m_map.highestAddress(), kBase + kChunk + 0x1000);
}

TEST_F(GCPageMapTest, ClearingWithoutALeafDoesNothing)
{
    // The map is still empty here. The later call clears in a chunk that has no leaf although the
    // table exists by then.
    m_map.clearKind(at(kBase), 4);
    m_map.setKind(m_heap, at(kBase), 1, GCPageMap::kSmallObjectBlock);
    m_map.setKind(m_heap, at(kBase + 2 * kChunk), 1, GCPageMap::kSmallObjectBlock);
    m_map.clearKind(at(kBase + 7 * kChunk), 4);
    EXPECT_EQ(m_map.kindOf(at(kBase)), GCPageMap::kSmallObjectBlock);
}

} // namespace
} // namespace grumel
