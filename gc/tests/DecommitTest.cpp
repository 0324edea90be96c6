#include "HeapTestSupport.h"

#include "gc/FixedMalloc.h"
#include "gc/GCHeap.h"

#include <algorithm>
#include <climits>
#include <sstream>

namespace grumel {
namespace {

using testing::HeapTest;

constexpr size_t kPage = GCHeap::kBlockSize;
constexpr uint64_t kNone = UINT64_MAX;

TEST(Decommit, Targets)
{
    struct Case {
        size_t committed, allocated;
        uint64_t hardLimit, softLimit, initialSize;
        size_t kept;
        size_t target;
    };
    static const Case cases[] = {
        { 1000, 400, kNone, 0, 256, 0, 350 }, // free beyond a quarter of committed
        { 1000, 950, kNone, 960, 256, 0, 41 }, // over the soft limit
        { 1000, 960, kNone, 990, 256, 0, 32 }, // raised to 32: more than 32 pages are free
        { 1000, 980, kNone, 990, 256, 0, 11 }, // not raised: only 20 pages are free
        { 1000, 800, 900, 0, 0, 0, 101 }, // over the hard limit
        { 1000, 800, kNone, 0, 0, 0, 0 }, // a quarter free and no limit exceeded
        { 300, 0, kNone, 0, 256, 0, 44 }, // never below the initial size
        { 200, 0, kNone, 0, 256, 0, 0 },
        // Pages kept for the next collection's allocations are not free to give back.
        { 1000, 400, kNone, 0, 256, 200, 150 }, // spare beyond a quarter: 400 - 250
        { 1000, 400, kNone, 0, 256, 600, 0 }, // every free page is wanted again
        { 1000, 400, kNone, 0, 256, 5000, 0 }, // more kept than free
        { 1000, 700, kNone, 0, 256, 20, 32 }, // 30 over a quarter, raised to 32 from 280 spare
        { 1000, 740, kNone, 0, 256, 0, 32 }, // 10 over a quarter, raised to 32 from 260 free
        { 1000, 740, kNone, 0, 256, 20, 0 }, // nothing spare beyond a quarter
        { 1000, 100, 900, 0, 0, 900, 101 }, // the hard limit holds whatever is kept
        { 1000, 400, kNone, 800, 0, 600, 201 }, // so does the soft limit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GCHeap::decommitTargetFor(c.committed, c.allocated, c.hardLimit, c.softLimit, c.initialSize, c.kept),
            c.target)
            << c.committed << " " << c.allocated << " " << c.kept;
    }
}

TEST_F(HeapTest, DecommitWithReturningMemoryOffChangesNothing)
{
    GCHeapConfig config = smallConfig(32);
    config.returnMemory = false;
    GCHeap* heap = createHeap(config);
    heap->free(heap->alloc(500));
    size_t committed = heap->committedPages();
    heap->decommit();
    EXPECT_EQ(heap->committedPages(), committed);
    EXPECT_EQ(heap->decommittedPages(), 0u);
}

TEST_F(HeapTest, DecommittedBlocksSitOnTheLastListBySize)
{
    GCHeap* heap = createHeap(smallConfig(32));
    std::vector<char*> blocks;
    for (int i = 0; i < 6; ++i)
        blocks.push_back(static_cast<char*>(heap->alloc(40 + 10 * i)));
    // Free every other block so that freed blocks have neighbours in use and cannot merge.
    for (int i = 0; i < 6; i += 2)
        heap->free(blocks[i]);
    heap->decommit();
    EXPECT_GT(heap->decommittedPages(), 0u);
    const HeapBlock* sentinel = &heap->partition().freeLists[GCHeap::kNumFreeLists - 1];
    uint64_t previousSize = 0;
    size_t uncommitted = 0;
    for (const HeapBlock* block = sentinel->next; block != sentinel; block = block->next) {
        if (block->committed)
            continue;
        ++uncommitted;
        EXPECT_GE(block->size, previousSize);
        EXPECT_FALSE(block->dirty);
        previousSize = block->size;
    }
    EXPECT_GT(uncommitted, 0u);
    EXPECT_EQ(heap->committedPages() + heap->decommittedPages(), heap->tableEntries());
    testing::expectHeapConsistent(heap);
    // Decommitted pages come back through the block search, readable and zero.
    char* again = static_cast<char*>(heap->alloc(40));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[0], 0);
    EXPECT_EQ(again[40 * kPage - 1], 0);
}

TEST_F(HeapTest, CommittedBlocksDoNotMergeWithUncommittedNeighbours)
{
    GCHeap* heap = createHeap(smallConfig(256));
    heap->config().initialSize = 0;
    char* first = static_cast<char*>(heap->alloc(40));
    char* second = static_cast<char*>(heap->alloc(40));
    char* guard = static_cast<char*>(heap->alloc(1));
    heap->free(first);
    heap->decommit(); // takes the front of the free tail behind the guard
    const HeapBlock* tail = heap->addrToBlock(guard + kPage);
    ASSERT_TRUE(tail->isFree());
    ASSERT_FALSE(tail->committed);
    uint64_t tailSize = tail->size;

    heap->free(guard);
    const HeapBlock* freedGuard = heap->addrToBlock(guard);
    EXPECT_EQ(freedGuard->size, 1u);
    EXPECT_TRUE(freedGuard->committed);
    EXPECT_EQ(heap->addrToBlock(guard + kPage)->size, tailSize);

    heap->free(second); // merges with both committed neighbours
    const HeapBlock* merged = heap->addrToBlock(first);
    EXPECT_EQ(merged->size, 81u);
    EXPECT_TRUE(merged->committed);
    EXPECT_EQ(heap->addrToBlock(guard + kPage)->size, tailSize);
    testing::expectHeapConsistent(heap);
}

TEST_F(HeapTest, HeapRepresentationOfOneRegion)
{
    GCHeap* heap = createHeap(smallConfig(32));
    testing::captureLog();
    heap->dumpHeapRep();
    std::istringstream lines(testing::capturedLog());
    std::vector<std::string> text;
    for (std::string line; std::getline(lines, line);)
        text.push_back(line);
    ASSERT_EQ(text.size(), 8u);
    EXPECT_EQ(text[0], "Heap representation format: ");
    EXPECT_EQ(text[1], "region base address - commitTop/reserveTop");
    EXPECT_EQ(text[2], "[0 == free, 1 == committed, - = uncommitted]*");
    EXPECT_EQ(text[3], "PARTITION 0");
    const HeapRegion* region = heap->partition().regions;
    char regionLine[200];
    std::snprintf(regionLine, sizeof regionLine, "%p -  %p/%p [16777216]", region->baseAddr, region->commitTop,
        region->reserveTop);
    EXPECT_EQ(text[4], regionLine);
    ASSERT_EQ(text[5].size(), 4096u);
    EXPECT_EQ(text[5].substr(0, 32), "11" + std::string(30, '0')); // the table and the record page
    EXPECT_EQ(text[5].substr(32), std::string(4064, '-'));
    EXPECT_EQ(text[6], "16777216 bytes reserved");
    EXPECT_EQ(text[7], "Total heap reservation: 16777216 bytes");
}

TEST_F(HeapTest, UnfreedBlocksAreReportedAtDestruction)
{
    GCHeapConfig config = smallConfig(32);
    config.verbose = true;
    GCHeap* heap = createHeap(config);
    char* kept = static_cast<char*>(heap->alloc(3));
    void* item = heap->fixedMalloc().alloc(24);
    ASSERT_NE(item, nullptr);
    testing::captureLog();
    EXPECT_EQ(GCHeap::destroy(), 24u);
    const std::string& log = testing::capturedLog();
    char expected[100];
    std::snprintf(expected, sizeof expected, "[0] Block 0x%lx not freed\n",
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(kept)));
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_NE(log.find("Leaked 24 bytes in FixedMalloc slice 0\n"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '['), 1); // only the block left in use
}

TEST_F(HeapTest, NoReportWhenEverythingWasFreed)
{
    GCHeapConfig config = smallConfig(32);
    config.verbose = true;
    GCHeap* heap = createHeap(config);
    heap->free(heap->alloc(3));
    heap->fixedMalloc().free(heap->fixedMalloc().alloc(100));
    testing::captureLog();
    EXPECT_EQ(GCHeap::destroy(), 0u);
    EXPECT_EQ(testing::capturedLog().find("not freed"), std::string::npos);
}

// Each heap gives back the thread keys it made: more heaps than the system has keys are made
// and destroyed in turn, each with its keys (a heap without them ends the process).
TEST_F(HeapTest, HeapsMadeAndDestroyedInTurnEachHaveTheirThreadKeys)
{
    for (int heaps = 0; heaps < PTHREAD_KEYS_MAX + 8; ++heaps) {
        ASSERT_NE(createHeap(smallConfig(0)), nullptr) << heaps;
        GCHeap::destroy();
    }
}

char* s_refusedBlock = nullptr;

bool refuseOneDecommit(platform::VirtualMemoryOperation operation, void* address, size_t)
{
    return operation == platform::VirtualMemoryOperation::Decommit && address == s_refusedBlock;
}

TEST_F(HeapTest, BlockThatCannotBeDecommittedLeavesTheHeap)
{
    GCHeap* heap = createHeap(smallConfig(256));
    heap->config().initialSize = 0; // let decommit go below the first expansion
    char* before = static_cast<char*>(heap->alloc(4));
    char* middle = static_cast<char*>(heap->alloc(150));
    char* after = static_cast<char*>(heap->alloc(4));
    ASSERT_EQ(middle, before + 4 * kPage);
    ASSERT_EQ(after, middle + 150 * kPage);
    heap->free(middle);
    size_t entries = heap->tableEntries();
    const HeapRegion* region = heap->addrToRegion(middle);
    char* regionEnd = region->reserveTop;

    s_refusedBlock = middle;
    platform::setVirtualMemoryFaultHook(refuseOneDecommit);
    testing::captureLog();
    heap->decommit();
    platform::setVirtualMemoryFaultHook(nullptr);

    // The block's pages are forgotten: the region is cut in two around them, and the block
    // leaves a run end behind for the part before it.
    EXPECT_EQ(heap->addrToRegion(middle), nullptr);
    EXPECT_EQ(heap->addrToRegion(middle + 150 * kPage - 1), nullptr);
    HeapRegion* front = heap->addrToRegion(before);
    HeapRegion* back = heap->addrToRegion(after);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(front, back);
    EXPECT_EQ(front->reserveTop, middle);
    EXPECT_EQ(back->baseAddr, after);
    EXPECT_EQ(back->reserveTop, regionEnd);
    EXPECT_EQ(heap->tableEntries(), entries - 149);
    EXPECT_GT(heap->decommittedPages(), 0u); // the decommit went on after the failure

    testing::expectHeapConsistent(heap);

    // Both remaining parts still work.
    EXPECT_EQ(heap->addrToBlock(before)->baseAddr, before);
    EXPECT_EQ(heap->addrToBlock(after)->baseAddr, after);
    EXPECT_EQ(heap->size(after), 4u);
    heap->free(before);
    heap->free(after);
    char* again = static_cast<char*>(heap->alloc(8));
    ASSERT_NE(again, nullptr);
    again[8 * kPage - 1] = 1;
    heap->free(again);
    testing::expectHeapConsistent(heap);
    heap->dumpHeapRep();
}

TEST_F(HeapTest, VerbosePageMessages)
{
    testing::captureLog();
    GCHeapConfig config = smallConfig(32);
    config.verbose = true;
    GCHeap* heap = createHeap(config);
    const std::string& log = testing::capturedLog();
    EXPECT_NE(log.find("reserved new region, "), std::string::npos);
    EXPECT_NE(log.find(" non-contiguous\n"), std::string::npos);
    EXPECT_NE(log.find("heap expanded by 32 pages\n"), std::string::npos);

    void* block = heap->alloc(200);
    heap->free(block);
    testing::capturedLog().clear();
    heap->decommit();
    EXPECT_NE(log.find(" page block from "), std::string::npos) << log.substr(0, 300);
    EXPECT_NE(log.find("Heap representation format: \n"), std::string::npos);

    testing::capturedLog().clear();
    heap->free(heap->alloc(200));
    EXPECT_NE(log.find("recommitted "), std::string::npos) << log.substr(0, 300);
}

} // namespace
} // namespace grumel
