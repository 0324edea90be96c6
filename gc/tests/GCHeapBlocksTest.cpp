/*
 * Drives the page-level heap through its public calls and checks the results against its page
 * counters, block table, regions and free lists. Requests below the direct mapping threshold are
 * cut from committed runs that the table describes, while larger ones get a region of their own,
 * which the heap may retain for reuse when freed. Most tests build a heap from a small config,
 * change it with alloc, free and decommit, then call expectHeapConsistent to check the whole
 * structure. Later tests make commits fail, outgrow the table and the first reservation, and run
 * several threads against one heap.
 */
#include "HeapTestSupport.h"

#include "gc/EnterFrame.h"
#include "gc/GCHeap.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace grumel {
namespace {

using testing::HeapTest;

constexpr size_t kBlockPage = GCHeap::kBlockSize;

// Sizes 1 to 16 have a list each, at index pages - 1. From there a list covers eight sizes: 23
// gives 15 + (23 - 16) / 8 = 15, and 24 gives 16. Everything from 128 pages up shares the last
// list, 29. The cases sit on both sides of these borders, where an off-by-one error would show.
TEST(GCHeapFreeLists, IndexOfEachSize)
{
    struct Case {
        size_t pages;
        int index;
    };
    static const Case cases[] = {
        { 1, 0 },
        { 15, 14 },
        { 16, 15 },
        { 23, 15 },
        { 24, 16 },
        { 120, 28 },
        { 127, 28 },
        { 128, 29 },
        { 5000, 29 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GCHeap::freeListIndex(c.pages), c.index) << c.pages;
}

// The gap is the number of pages to skip to reach the next aligned page, counted in pages and not
// bytes. Address 0x11000 is page 17, so an alignment of 16 leaves 15 pages to skip up to page 32.
// An aligned address and an alignment of 1 both give 0.
TEST(GCHeapFreeLists, AlignmentGap)
{
    struct Case {
        uintptr_t address;
        size_t alignment;
        size_t gap;
    };
    static const Case cases[] = {
        { 0x10000, 16, 0 },
        { 0x11000, 16, 15 },
        { 0x1f000, 16, 1 },
        { 0x13000, 4, 1 },
        { 0x13000, 1, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GCHeap::alignmentGap(reinterpret_cast<void*>(c.address), c.alignment), c.gap) << c.address;
}

TEST_F(HeapTest, FirstPageComesAfterTheTableAndRecordPage)
{
    GCHeap* heap = createHeap(smallConfig(256));
    const HeapRegion* region = heap->partition().regions;
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->next, nullptr);
    // Address space is reserved well beyond what is committed: 16 MiB against 256 pages here.
    // Later growth can therefore commit more of the same region without moving anything.
    EXPECT_EQ(region->reserveTop - region->baseAddr, 16 * 1024 * 1024);
    EXPECT_EQ(region->commitTop - region->baseAddr, 256 * static_cast<long>(kBlockPage));

    // The block table lives at the very start of the region it describes, and its first entry
    // describes the table's own pages. That is why a new heap already counts tablePages + 1 pages
    // as allocated, and why the first page handed out lies right behind them.
    const HeapBlock* table = &heap->partition().blocks[0];
    EXPECT_EQ(reinterpret_cast<char*>(heap->partition().blocks), region->baseAddr);
    size_t tablePages = table->size;
    EXPECT_EQ(heap->allocatedPages(), tablePages + 1);

    char* page = static_cast<char*>(heap->alloc(1));
    EXPECT_EQ(page, region->baseAddr + (tablePages + 1) * kBlockPage);
    EXPECT_EQ(heap->addrToRegion(page), region);
    testing::expectHeapConsistent(heap);
    heap->free(page);
    testing::expectHeapConsistent(heap);
}

TEST_F(HeapTest, EmptyListsExpandByOneGranule)
{
    GCHeap* heap = createHeap(smallConfig(256));
    size_t freePages = heap->committedPages() - heap->allocatedPages() - 1; // the run end is no page
    // Takes the whole remaining run in one block, so the free lists are empty and the next request
    // has to grow the heap. One page is asked for, but the heap grows by 32.
    void* everything = heap->alloc(freePages);
    ASSERT_NE(everything, nullptr);
    size_t before = heap->heapSize();
    void* page = heap->alloc(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(heap->heapSize(), before + 32);
    testing::expectHeapConsistent(heap);
    heap->free(page);
    heap->free(everything);
    testing::expectHeapConsistent(heap);
}

// A request of 300 pages is over the direct mapping threshold, so the block table plays no part:
// addrToBlock finds nothing, the number of table entries stays the same, and the size has to come
// from the region instead.
TEST_F(HeapTest, LargeRequestGetsARegionOfItsOwn)
{
    GCHeap* heap = createHeap(smallConfig(256));
    size_t entries = heap->tableEntries();
    char* block = static_cast<char*>(heap->alloc(300));
    ASSERT_NE(block, nullptr);
    const HeapRegion* region = heap->addrToRegion(block);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->blockId, GCHeap::kDirectMappedRegion);
    EXPECT_EQ(heap->directlyMappedPages(), 300u);
    EXPECT_EQ(heap->size(block), 300u);
    EXPECT_EQ(heap->addrToBlock(block), nullptr);
    // Writing the last byte shows that the mapping is committed to its full length.
    block[300 * kBlockPage - 1] = 1;

    testing::expectHeapConsistent(heap);
    heap->free(block + kBlockPage); // not the start: ignored
    EXPECT_EQ(heap->directlyMappedPages(), 300u);
    heap->free(block);
    EXPECT_EQ(heap->addrToRegion(block), nullptr);
    EXPECT_EQ(heap->directlyMappedPages(), 0u);
    EXPECT_EQ(heap->tableEntries(), entries);
    testing::expectHeapConsistent(heap);
}

// Each case frees one direct mapping and then asks for another size. The kept mapping may serve
// the request if it is large enough, the request is itself above the threshold, and little is
// wasted: 300 for 260 leaves 40 spare pages and is taken, 400 for 300 leaves 100 and is not.
TEST_F(HeapTest, FreedDirectMappingServesTheNextFittingRequestCleared)
{
    struct Case {
        size_t freed;
        size_t asked;
        bool reused;
    };
    static const Case cases[] = {
        { 300, 300, true },
        { 300, 250, false }, // below the direct mapping threshold
        { 300, 260, true }, // the rest of the mapping is given back
        { 300, 200, false },
        { 300, 301, false },
        { 400, 300, false }, // more than a quarter would be wasted
    };
    for (const Case& c : cases) {
        GCHeap* heap = createHeap(smallConfig(256));
        char* first = static_cast<char*>(heap->alloc(c.freed));
        ASSERT_NE(first, nullptr);
        // Dirties every page, so that zeros read after reuse prove that the heap cleared the
        // memory.
        std::memset(first, 0xAB, c.freed * kBlockPage);
        heap->free(first);
        EXPECT_EQ(heap->retainedPages(), c.freed) << c.freed;
        // A retained mapping is no longer a block, so its size is 0, yet its pages still count as
        // committed. The next check adds them to the table's entries for that reason.
        EXPECT_EQ(heap->size(first), 0u);
        EXPECT_EQ(heap->committedPages(), heap->tableEntries() + c.freed - heap->decommittedPages());

        char* again = static_cast<char*>(heap->alloc(c.asked));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again == first, c.reused) << c.freed << " then " << c.asked;
        // Reuse empties the retained set even when the request was smaller: of 300 pages serving
        // 260, the other 40 are released and not kept as a smaller mapping.
        EXPECT_EQ(heap->retainedPages(), c.reused ? 0u : c.freed);
        EXPECT_EQ(heap->size(again), c.asked);
        // Reads one byte in 64, which touches every page many times without the cost of a full
        // scan.
        for (size_t i = 0; i < c.asked * kBlockPage; i += 64)
            ASSERT_EQ(again[i], 0) << i;
        testing::expectHeapConsistent(heap);
        heap->free(again);
        // The next case needs a heap with nothing retained, or a mapping left over from this one
        // could serve its request.
        GCHeap::destroy();
    }
}

// Two bounds apply to what is kept: the number of mappings and their total pages. Both are
// checked, together with the choice of the closest fit.
TEST_F(HeapTest, RetainedMappingsStayWithinTheirBounds)
{
    GCHeap* heap = createHeap(smallConfig(256));
    std::vector<void*> mappings;
    // Gives each mapping a different size, 300 to 305 pages, so that the retained total tells
    // which ones were kept. Two more are freed than may be retained, so 300 and 301 drop out.
    for (size_t i = 0; i < GCHeap::kRetainedMappings + 2; ++i)
        mappings.push_back(heap->alloc(300 + i));
    for (void* mapping : mappings)
        heap->free(mapping);
    // The oldest went back to the system; a request takes the closest fit.
    EXPECT_EQ(heap->retainedPages(), 302u + 303u + 304u + 305u);
    // The smallest kept mapping, 302 pages, is the closest fit for 300. Its two spare pages are
    // released, so the total falls by the full 302.
    EXPECT_EQ(heap->alloc(300), mappings[2]);
    EXPECT_EQ(heap->retainedPages(), 303u + 304u + 305u);

    // The three mappings still kept hold 912 pages. Adding the limit less 400 would pass the limit
    // by 512, so at least two of the old ones must go to make room. The next allocation shows that
    // the newest one stayed.
    void* large = heap->alloc(GCHeap::kRetainedPagesLimit - 400);
    heap->free(large);
    EXPECT_LE(heap->retainedPages(), GCHeap::kRetainedPagesLimit);
    EXPECT_EQ(heap->alloc(GCHeap::kRetainedPagesLimit - 400), large);

    void* huge = heap->alloc(GCHeap::kRetainedPagesLimit + 1);
    size_t retained = heap->retainedPages();
    heap->free(huge);
    EXPECT_EQ(heap->retainedPages(), retained); // too large to keep
}

TEST_F(HeapTest, DecommitGivesRetainedMappingsBack)
{
    GCHeap* heap = createHeap(smallConfig(256));
    heap->free(heap->alloc(300));
    ASSERT_EQ(heap->retainedPages(), 300u);
    size_t committed = heap->committedPages();
    heap->decommit();
    EXPECT_EQ(heap->retainedPages(), 0u);
    // The drop may exceed 300, because decommit can also give back free pages inside the ordinary
    // region.
    EXPECT_LE(heap->committedPages(), committed - 300);
    testing::expectHeapConsistent(heap);
}

// Retained pages count towards the heap limit. With 256 pages committed at the start and 300
// retained, 500 more would make 1056, over the limit of 1000; once the mapping is released the sum
// is 756. The kept mapping is too small to serve the request itself.
TEST_F(HeapTest, RetainedMappingsGoBeforeTheLimitRefusesGrowth)
{
    GCHeapConfig config = smallConfig(256);
    config.heapLimit = 1000;
    GCHeap* heap = createHeap(config);
    heap->free(heap->alloc(300));
    ASSERT_EQ(heap->retainedPages(), 300u);
    // 500 more pages fit under the limit only once the kept 300 are gone.
    void* block = heap->alloc(500, GCHeap::kExpand | GCHeap::kCanFail);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(heap->retainedPages(), 0u);
    heap->free(block);
}

// An aligned block may start some pages into a free run. The skipped pages in front must go back
// to the lists, so the allocated count rises by exactly 3 whatever the alignment.
TEST_F(HeapTest, AlignedAllocationReturnsSkippedPagesToTheLists)
{
    GCHeap* heap = createHeap(smallConfig(256));
    size_t allocated = heap->allocatedPages();
    for (size_t alignment : { 2, 16, 64 }) {
        void* block = heap->alloc(3, GCHeap::kExpand, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (alignment * kBlockPage), 0u) << alignment;
        EXPECT_EQ(heap->allocatedPages(), allocated + 3);
        heap->free(block);
        EXPECT_EQ(heap->allocatedPages(), allocated);
    }
    // Everything merged back into one free block.
    EXPECT_EQ(testing::freeListLength(heap, GCHeap::freeListIndex(heap->freeCommittedPages() - 1)), 1u);
}

// Callers may rely on fresh blocks being zero. The address check comes before the scan because
// zeros would prove nothing about clearing if the heap had handed out other pages.
TEST_F(HeapTest, FreedMemoryReadsAsZeroAgain)
{
    GCHeap* heap = createHeap(smallConfig(256));
    char* block = static_cast<char*>(heap->alloc(4));
    std::memset(block, 0xAB, 4 * kBlockPage);
    heap->free(block);
    char* again = static_cast<char*>(heap->alloc(4));
    ASSERT_EQ(again, block);
    for (size_t i = 0; i < 4 * kBlockPage; ++i)
        ASSERT_EQ(again[i], 0) << i;
    heap->free(again);
}

TEST_F(HeapTest, AdjacentFreedBlocksMerge)
{
    GCHeap* heap = createHeap(smallConfig(256));
    char* first = static_cast<char*>(heap->alloc(2));
    char* second = static_cast<char*>(heap->alloc(2));
    // The guard keeps the free space behind it apart. Without it the two freed blocks would also
    // merge with the rest of the run, and the size would not be 4.
    char* guard = static_cast<char*>(heap->alloc(1));
    ASSERT_EQ(second, first + 2 * kBlockPage);
    ASSERT_EQ(guard, second + 2 * kBlockPage);
    heap->free(first);
    heap->free(second);
    const HeapBlock* merged = heap->addrToBlock(first);
    EXPECT_TRUE(merged->isFree());
    EXPECT_EQ(merged->size, 4u);
    // The lists are circular with the head as an end marker, so a next pointer that leads to the
    // head means this is the last block of its list. A merged block of 4 pages belongs in list 3.
    EXPECT_EQ(merged->next, &heap->partition().freeLists[3]);
    EXPECT_EQ(heap->addrToBlock(second)->size, 0u); // absorbed entries are cleared
    // An address inside the absorbed half must still resolve to the head of the merged block,
    // although its own table entry has been cleared.
    EXPECT_EQ(heap->blockContaining(second + 100), merged);
    heap->free(guard);
}

TEST_F(HeapTest, FreeOfAnUnknownAddressIsIgnored)
{
    GCHeap* heap = createHeap(smallConfig(256));
    testing::captureLog();
    char* block = static_cast<char*>(heap->alloc(2));
    size_t allocated = heap->allocatedPages();
    int local = 0;
    // Two kinds of wrong address are tried: one outside the heap altogether, and one inside a
    // block but not at its start. Neither may change the allocated count.
    heap->free(&local);
    heap->free(block + kBlockPage);
    EXPECT_EQ(heap->allocatedPages(), allocated);
    EXPECT_NE(testing::capturedLog().find("is not a block in use"), std::string::npos);
    heap->free(block);
}

// The request cannot fit in what is left of the 256 pages, and growing for it would pass 280: the
// two blocks alone make 280 before the table and record pages are counted. With kCanFail the
// result is null and a SoftLimit status, with no pages taken.
TEST_F(HeapTest, CanFailAllocationDoesNotPassTheSoftLimit)
{
    GCHeapConfig config = smallConfig(256);
    config.heapSoftLimit = 280;
    GCHeap* heap = createHeap(config);
    void* most = heap->alloc(240);
    ASSERT_NE(most, nullptr);
    size_t allocated = heap->allocatedPages();
    EXPECT_EQ(heap->alloc(40, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    EXPECT_EQ(heap->memoryStatus(), MemoryStatus::SoftLimit);
    EXPECT_EQ(heap->allocatedPages(), allocated);
    heap->free(most);
}

// Fails every commit while installed.
bool failCommits(platform::VirtualMemoryOperation operation, void*, size_t)
{
    // Other operations still go through, so a test sees the effect of a refused commit alone.
    return operation == platform::VirtualMemoryOperation::Commit;
}

// Decommitted pages stay in the table as free blocks and must be committed again before use. If
// that commit fails, the allocation must return null and leave the block as it was, so that the
// same request succeeds later.
TEST_F(HeapTest, FailedRecommitFailsTheAllocation)
{
    GCHeap* heap = createHeap(smallConfig(32));
    void* block = heap->alloc(200);
    ASSERT_NE(block, nullptr);
    heap->free(block);
    heap->decommit();
    size_t decommitted = heap->decommittedPages();
    // More than 150 decommitted pages are needed for the next request to depend on a recommit;
    // otherwise the hook might never come into play.
    ASSERT_GT(decommitted, 150u);

    platform::setVirtualMemoryFaultHook(failCommits);
    EXPECT_EQ(heap->alloc(150, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    // An unchanged count shows that the failed attempt did not mark pages as committed.
    EXPECT_EQ(heap->decommittedPages(), decommitted);

    platform::setVirtualMemoryFaultHook(nullptr);
    char* again = static_cast<char*>(heap->alloc(150, GCHeap::kExpand | GCHeap::kCanFail));
    ASSERT_NE(again, nullptr);
    again[0] = 1;
    again[150 * kBlockPage - 1] = 1; // the pages are really there
    heap->free(again);
}

// Leaves out kCanFail, so a failed commit has to abort instead of returning null. It runs inside
// an enter frame, which gives the abort a place to return to, and finds the heap through
// instance() because its argument is unused.
void allocateWhileCommitsFail(void*)
{
    GCHeap::instance()->alloc(150);
}

TEST_F(HeapTest, FailedRecommitWithoutCanFailAborts)
{
    GCHeap* heap = createHeap(smallConfig(32));
    heap->free(heap->alloc(200));
    // Gives the freed pages back, so that the allocation in the frame has to commit them again and
    // meets the hook.
    heap->decommit();
    platform::setVirtualMemoryFaultHook(failCommits);
    testing::captureLog();
    EXPECT_EQ(callInEnterFrame(allocateWhileCommitsFail, nullptr), EntryResult::Aborted);
    EXPECT_NE(testing::capturedLog().find("error: out of memory\n"), std::string::npos);
    EXPECT_EQ(GCHeap::instance(), nullptr); // the last frame to leave destroyed the aborted heap
}

// The table of a 32-page heap has little room, and 40 blocks of 100 pages need 4000 entries, so it
// must move to a larger place. Blocks handed out earlier must keep their addresses and still be
// found through the new table.
TEST_F(HeapTest, TableMovesWhenItRunsOutOfRoom)
{
    GCHeap* heap = createHeap(smallConfig(32));
    HeapBlock* firstTable = heap->partition().blocks;
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i)
        blocks.push_back(heap->alloc(100));
    EXPECT_NE(heap->partition().blocks, firstTable);
    for (void* block : blocks) {
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(heap->size(block), 100u);
        // Fills every block completely, so that an overlap with the moved table would damage it
        // and show up in the consistency check below.
        std::memset(block, 1, 100 * kBlockPage);
    }
    testing::expectHeapConsistent(heap);
    for (void* block : blocks)
        heap->free(block);
    testing::expectHeapConsistent(heap);
    // Freed blocks merged into runs that the block search finds again.
    void* big = heap->alloc(200);
    EXPECT_NE(heap->addrToBlock(big), nullptr);
    heap->free(big);
}

// The first reservation of 16 MiB holds 4096 pages, and 24 blocks of 250 make 6000, so a second
// region has to be added. Each block stays below the direct mapping threshold, which keeps all of
// them in the table.
TEST_F(HeapTest, GrowthPastTheFirstReservation)
{
    GCHeap* heap = createHeap(smallConfig(256));
    std::vector<char*> blocks;
    for (int i = 0; i < 24; ++i) {
        char* block = static_cast<char*>(heap->alloc(250));
        ASSERT_NE(block, nullptr);
        block[0] = 1;
        block[250 * kBlockPage - 1] = 1;
        blocks.push_back(block);
    }
    EXPECT_GT(heap->reservedBytes(), size_t(16) << 20);
    EXPECT_NE(heap->partition().regions->next, nullptr);
    testing::expectHeapConsistent(heap);
    // Freeing every other block leaves free runs between blocks in use, and decommit then has to
    // release them without touching their neighbours. Freeing the rest makes committed blocks meet
    // decommitted ones.
    for (size_t i = 0; i < blocks.size(); i += 2)
        heap->free(blocks[i]);
    testing::expectHeapConsistent(heap);
    heap->decommit();
    testing::expectHeapConsistent(heap);
    for (size_t i = 1; i < blocks.size(); i += 2)
        heap->free(blocks[i]);
    heap->decommit();
    testing::expectHeapConsistent(heap);
    char* again = static_cast<char*>(heap->alloc(1000 / 4));
    ASSERT_NE(again, nullptr);
    again[250 * kBlockPage - 1] = 1;
    testing::expectHeapConsistent(heap);
}

TEST_F(HeapTest, AbsurdSizesFailWithoutOverflowing)
{
    GCHeap* heap = createHeap(smallConfig(256));
    size_t allocated = heap->allocatedPages();
    // SIZE_MAX / 2 pages cannot be expressed in bytes, and an alignment of 2^62 pages wraps to 0
    // when multiplied by a block size of 4096. Both have to be rejected before such a product is
    // used.
    EXPECT_EQ(heap->alloc(SIZE_MAX / 2, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    EXPECT_EQ(heap->alloc(1, GCHeap::kExpand | GCHeap::kCanFail, size_t(1) << 62), nullptr);
    EXPECT_EQ(heap->alloc(0), nullptr);
    EXPECT_EQ(heap->allocatedPages(), allocated);
    testing::captureLog();
    // The page count is chosen so that its byte size wraps to something small: with 64-bit sizes
    // and blocks of 4096 bytes, 2^52 + 1 pages come out as 4096 bytes. An unchecked multiplication
    // would take this for a single page.
    EXPECT_EQ(callInEnterFrame([](void*) { GCHeap::instance()->alloc(SIZE_MAX / GCHeap::kBlockSize + 2); }, nullptr),
        EntryResult::Aborted);
    EXPECT_NE(testing::capturedLog().find("Implementation limit exceeded"), std::string::npos);
}

TEST_F(HeapTest, ThreadsAllocateAndFreeBlocksTogether)
{
    GCHeap* heap = createHeap(smallConfig(256));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([heap, t] {
            std::vector<std::pair<unsigned char*, size_t>> blocks;
            for (int round = 0; round < 50; ++round) {
                for (int i = 0; i < 20; ++i) {
                    // Yields 1 to 40 pages, shifted by thread and round, so that the threads keep
                    // splitting and merging blocks of different sizes. Every third request also
                    // asks for an alignment of 4 pages.
                    size_t pages = 1 + (i * 7 + t * 3 + round) % 40;
                    auto* block = static_cast<unsigned char*>(heap->alloc(pages, GCHeap::kExpand, i % 3 ? 1 : 4));
                    ASSERT_NE(block, nullptr);
                    // Marks both ends of the block with the thread's own number. If two threads
                    // were given overlapping blocks, one would be likely to find the other's mark
                    // before freeing.
                    block[0] = static_cast<unsigned char>(t + 1);
                    block[pages * kBlockPage - 1] = static_cast<unsigned char>(t + 1);
                    blocks.push_back({ block, pages });
                }
                for (auto [block, pages] : blocks) {
                    ASSERT_EQ(block[0], t + 1);
                    ASSERT_EQ(block[pages * kBlockPage - 1], t + 1);
                    heap->free(block);
                }
                // The blocks are freed by now; keeping them in the list would free them again in
                // the next round.
                blocks.clear();
                if (round % 10 == 0)
                    heap->decommit();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    testing::expectHeapConsistent(heap);
}

// What another thread does to the heap while a test reads or takes blocks: maps large blocks,
// grows the heap, frees both and gives pages back, again and again.
void growMapFreeAndDecommit(GCHeap* heap)
{
    for (int round = 0; round < 200; ++round) {
        // The first size is at or above the threshold and gets its own mapping, while the second,
        // three granules and a little more, grows the ordinary region. The small variation changes
        // which free or retained space fits.
        void* mapped = heap->alloc(GCHeap::kDirectMappingThreshold + size_t(round % 5));
        void* grown = heap->alloc(GCHeap::kExpansionGranule * 3 + size_t(round % 7));
        heap->free(mapped);
        heap->free(grown);
        // Giving pages back every fourth round makes later rounds map and commit anew instead of
        // reusing what was just freed.
        if (round % 4 == 0)
            heap->decommit();
    }
}

// Blocks a caller can do without are refused only past the heap's limits, whatever another
// thread does meanwhile: here one thread grows the heap (new regions, mappings of their own)
// and gives it back, while others take optional blocks far below the limit, none refused.
TEST_F(HeapTest, OptionalBlocksAreNotRefusedWhileAnotherThreadGrowsTheHeap)
{
    GCHeapConfig config = smallConfig(64);
    config.heapLimit = size_t(1) << 20;
    GCHeap* heap = createHeap(config);
    std::atomic<bool> growing { true };
    std::thread grower([heap, &growing] {
        growMapFreeAndDecommit(heap);
        growing = false;
    });
    std::atomic<int> refused { 0 };
    std::vector<std::thread> takers;
    for (int t = 0; t < 2; ++t) {
        takers.emplace_back([heap, t, &growing, &refused] {
            std::vector<void*> blocks;
            // Runs as long as the heap is being changed, but at least 20 rounds, so that a grower
            // that finishes early does not leave the takers without work.
            for (int round = 0; growing.load() || round < 20; ++round) {
                for (int i = 0; i < 8; ++i) {
                    // With kCanFail a refusal comes back as null and can be counted; without it
                    // the heap would abort.
                    void* block = heap->alloc(1 + size_t(i + t) % 6, GCHeap::kExpand | GCHeap::kCanFail);
                    if (block)
                        blocks.push_back(block);
                    else
                        ++refused;
                }
                for (void* block : blocks)
                    heap->free(block);
                blocks.clear();
            }
        });
    }
    grower.join();
    for (std::thread& taker : takers)
        taker.join();
    EXPECT_EQ(refused.load(), 0);
    testing::expectHeapConsistent(heap);
}

// System.totalMemory, freeMemory and telemetry read the page figures on their own threads while
// the heap changes: each reading is a state the heap was in (no sum torn between its parts, no
// free figure wrapped below zero). Each reading ends in a release step of the reading thread, as a
// real reader's work between readings has: ThreadSanitizer checks a thread's access to a word in
// full only the first time within one such step, so a loop of bare readings would have only its
// first reading checked against the changer's writes, and a reading made without the heap's lock
// would mostly pass unreported.
TEST_F(HeapTest, PageFiguresReadOnAnotherThreadAreConsistent)
{
    GCHeap* heap = createHeap(smallConfig(64));
    std::atomic<bool> changing { true };
    std::thread changer([heap, &changing] {
        growMapFreeAndDecommit(heap);
        changing = false;
    });
    std::atomic<size_t> readings { 0 };
    size_t largest = 0;
    while (changing.load() || readings.load(std::memory_order_relaxed) < 20) {
        GCHeap::PageFigures pages = heap->pageFigures();
        // Both figures come from one pageFigures call. Read separately they could belong to
        // different moments, and the allocated count could then appear larger than the committed
        // one.
        ASSERT_GE(pages.committed, pages.allocated) << "reading " << readings.load(std::memory_order_relaxed);
        largest = std::max(largest, pages.committed);
        readings.fetch_add(1, std::memory_order_release);
    }
    changer.join();
    // A sum torn between its parts can wrap to an enormous figure; the heap here stays below a few thousand pages.
    EXPECT_LT(largest, size_t(1) << 20);
    testing::expectHeapConsistent(heap);
}

// Mappings of their own count towards the peak, so 400 pages raise it by at least that much.
// Freeing the block must not lower it again.
TEST_F(HeapTest, PeakOnlyGrows)
{
    GCHeap* heap = createHeap(smallConfig(256));
    size_t initialPeak = heap->peakHeapBytes();
    void* block = heap->alloc(400);
    size_t peak = heap->peakHeapBytes();
    EXPECT_GE(peak, initialPeak + 400 * kBlockPage);
    heap->free(block);
    EXPECT_EQ(heap->peakHeapBytes(), peak);
}

} // namespace
} // namespace grumel
