/*
 * Exercises the collector's small and large allocators with real requests and then reads the
 * outcome from block headers, large object headers, object bits and the page map. The fixture
 * hands a test a fresh collector already entered on this thread. Tests whose outcome depends on
 * when collections run set ownScheduleOnly first and then call makeCollector, which replaces that
 * collector by one without the heap's stress interval. Stacks are scanned conservatively, so a
 * test that needs an object to die drops its pointer and calls clearStackBelow before collecting.
 * Requests that abort run in child processes, outside the fixture.
 */
#include "CollectorFixture.h"

#include "gc/FixedMalloc.h"
#include "gc/GCLargeAlloc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace grumel::testing {
namespace {

using AllocatorTest = CollectorTest;

// The table brackets the class boundaries: a request equal to a class size stays in it and one
// byte more moves up, as 128 and 129 or 1312 and 1313 show. A request of 0 bytes still gets an
// item of 8. The last small request is 1968 bytes; 1969 goes to the large allocator.
TEST_F(AllocatorTest, RequestsUseTheSmallestClassThatFits)
{
    struct Case {
        size_t request;
        uint32_t itemSize;
    };
    static const Case cases[] = {
        { 0, 8 },
        { 1, 8 },
        { 8, 8 },
        { 9, 16 },
        { 128, 128 },
        { 129, 144 },
        { 136, 144 },
        { 144, 144 },
        { 145, 160 },
        { 1312, 1312 },
        { 1313, 1968 },
        { 1968, 1968 },
    };
    for (const Case& c : cases) {
        void* item = gc->alloc(c.request, AllocPointers);
        EXPECT_FALSE(isLargeObject(item)) << c.request;
        EXPECT_EQ(blockHeaderOf(item)->size, c.itemSize) << c.request;
    }
    EXPECT_TRUE(isLargeObject(gc->alloc(1969, AllocPointers)));
}

TEST_F(AllocatorTest, EverySizeGetsTheSmallestSufficientClass)
{
    for (size_t size = 1; size <= kLargestSmallObject; size++) {
        uint32_t itemSize = blockHeaderOf(gc->alloc(size, 0))->size;
        ASSERT_GE(itemSize, size);
        int index = 0;
        while (GCAlloc::kSizeClasses[index] != itemSize)
            index++;
        // The class below must be too small, or the item wastes space. For a size of 9 the item
        // has 16 bytes, and the class before it, 8, is less than 9. Index 0 has no class below to
        // compare.
        ASSERT_TRUE(index == 0 || GCAlloc::kSizeClasses[index - 1] < size) << size;
    }
}

// Counted objects are treated as pointer-bearing and finalizable even when the caller passes
// neither flag, so AllocRefCounted alone gives the same properties as the full combination.
TEST_F(AllocatorTest, FlagsChooseTheAllocatorKind)
{
    struct Case {
        int flags;
        bool containsPointers;
        bool rcObject;
        bool finalizable;
    };
    static const Case cases[] = {
        { 0, false, false, false },
        { AllocPointers, true, false, false },
        { AllocFinalized, false, false, true },
        { AllocPointers | AllocFinalized, true, false, true },
        { AllocRefCounted, true, true, true },
        { AllocRefCounted | AllocPointers, true, true, true },
        { AllocRefCounted | AllocFinalized, true, true, true },
        { AllocRefCounted | AllocPointers | AllocFinalized | AllocZeroed, true, true, true },
    };
    for (const Case& c : cases) {
        void* item = gc->alloc(40, c.flags);
        auto* block = static_cast<GCAlloc*>(blockHeaderOf(item)->alloc);
        EXPECT_EQ(block->containsPointers(), c.containsPointers) << c.flags;
        EXPECT_EQ(blockHeaderOf(item)->rcObject != 0, c.rcObject) << c.flags;
        EXPECT_EQ(block->isFinalized(), c.finalizable) << c.flags;
    }
    // Equal properties could still come from two separate allocators. Comparing the allocator
    // pointers shows that the redundant pointer flag does not split counted objects of one size
    // between them.
    EXPECT_EQ(blockHeaderOf(gc->alloc(40, AllocRefCounted))->alloc,
        blockHeaderOf(gc->alloc(40, AllocRefCounted | AllocPointers))->alloc);
}

// The item count is what fits in 4096 bytes after the block header. For class 0, 501 items of 8
// bytes take 4008 and leave 88 for the header, too little for another item beside it.
TEST_F(AllocatorTest, BlocksHoldTheirItemsAtTheEnd)
{
    struct Case {
        int sizeClass;
        uint32_t itemsPerBlock;
    };
    static const Case cases[] = { { 0, 501 }, { 15, 31 }, { 38, 3 }, { 39, 2 } };
    for (const Case& c : cases) {
        GCAlloc allocator(gc.get(), GCAlloc::kSizeClasses[c.sizeClass], c.sizeClass, GCAlloc::KindPlain, 0);
        EXPECT_EQ(allocator.itemsPerBlock(), c.itemsPerBlock) << c.sizeClass;
    }
    void* a = gc->alloc(1968, 0);
    void* b = gc->alloc(1968, 0);
    EXPECT_EQ(blockHeaderOf(a), blockHeaderOf(b));
    // The items end flush with the block, so slack lies between header and first item. Two items
    // of 1968 bytes take 3936, which leaves 160 bytes in front. The higher address is taken
    // because the order in which a block hands out its items does not matter here.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(std::max(a, b)) + 1968, reinterpret_cast<uintptr_t>(blockHeaderOf(a)) + 4096);
}

// An item index computed with a rounded multiplier can be off by one at particular offsets,
// typically next to an item boundary. Each offset of a block is therefore compared with true
// division, for each size class.
TEST_F(AllocatorTest, DivisionByMultiplyAndShiftIsExactInsideABlock)
{
    for (int sizeClass = 0; sizeClass < GCAlloc::kSizeClassCount; sizeClass++) {
        uint32_t size = GCAlloc::kSizeClasses[sizeClass];
        GCAlloc allocator(gc.get(), size, sizeClass, GCAlloc::KindPointers, 0);
        for (uintptr_t offset = 0; offset < 4096; offset++)
            ASSERT_EQ(allocator.itemIndex(offset), offset / size) << size << " " << offset;
    }
}

TEST_F(AllocatorTest, FreedItemsComeBackZeroed)
{
    auto* item = static_cast<uint64_t*>(gc->alloc(64, AllocPointers));
    for (int i = 0; i < 8; i++)
        item[i] = 0xdeadbeef;
    GC::freeObject(item);
    auto* again = static_cast<uint64_t*>(gc->alloc(64, AllocPointers | AllocZeroed));
    // The freed item must be the one handed out again; otherwise the zeros checked below would say
    // nothing about the words written before the free.
    EXPECT_EQ(again, item);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(again[i], 0u);
}

// A block whose items are all freed stays with its allocator, its items cleared, and serves
// the next allocations; the next sweep gives it back to the heap.
TEST_F(AllocatorTest, AnEmptiedBlockServesAgainUntilTheNextSweep)
{
    // Must be set before makeCollector, which reads it. A stress collection in the middle of the
    // test would sweep the emptied block back to the heap before its reuse is checked.
    ownScheduleOnly = true;
    makeCollector();
    std::vector<uint64_t*> items;
    auto allocateAll = [&] {
        items.clear();
        // With its header a block holds at most 62 items of 64 bytes, so 200 items spread over at
        // least four blocks and can fill some of them completely.
        for (int i = 0; i < 200; i++) {
            items.push_back(static_cast<uint64_t*>(gc->alloc(64, AllocPointers)));
            std::fill(items.back(), items.back() + 8, 0xdeadbeefu);
        }
    };
    auto freeAll = [&] {
        for (uint64_t* item : items)
            GC::freeObject(item);
        // Freed items wait on the allocator's quick list; this settles them, so that the block and
        // live byte checks see the frees. The block header is read after its items are freed,
        // which works because an emptied block stays with its allocator until a sweep.
        static_cast<GCAlloc*>(blockHeaderOf(items[0])->alloc)->coalesceQuickList();
    };
    allocateAll();
    auto* allocator = static_cast<GCAlloc*>(blockHeaderOf(items[0])->alloc);
    // A block all of whose items are ours.
    GCBlockHeader* block = nullptr;
    for (uint64_t* item : items) {
        GCBlockHeader* header = blockHeaderOf(item);
        // Counts how many of the test's items share this header. A block filled only in part by
        // them could stay in use for other objects and would not become empty when they are freed.
        if (std::count_if(items.begin(), items.end(), [&](uint64_t* other) { return blockHeaderOf(other) == header; })
            == int(allocator->itemsPerBlock()))
            block = header;
    }
    ASSERT_NE(block, nullptr);
    freeAll();
    EXPECT_EQ(gc->pageMap().kindOf(reinterpret_cast<uintptr_t>(block)), PageSmallBlock);
    EXPECT_EQ(allocator->liveBytes(), 0u);
    items.clear();
    for (int i = 0; i < 200; i++) {
        auto* item = static_cast<uint64_t*>(gc->alloc(64, AllocPointers));
        items.push_back(item);
        // The request does not pass AllocZeroed, and the items held 0xdeadbeef words before they
        // were freed, so leftovers would show here.
        if (blockHeaderOf(item) == block)
            EXPECT_TRUE(std::all_of(item, item + 8, [](uint64_t word) { return word == 0; }));
    }
    // The whole block must be handed out again, not just a few of its items.
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [&](uint64_t* item) { return blockHeaderOf(item) == block; }),
        int(allocator->itemsPerBlock()));
    freeAll();
    gc->collect(false, true);
    EXPECT_EQ(gc->pageMap().kindOf(reinterpret_cast<uintptr_t>(block)), PageUnmanaged);
}

// The mark stack still holds the address of a queued object. Giving the item to a new owner at
// once would leave the stack pointing at an unrelated object, so the free clears the contents,
// sets BitFreePending and leaves the item in place.
TEST_F(AllocatorTest, FreeingAQueuedObjectDuringMarkingOnlyClearsIt)
{
    auto* item = static_cast<uint64_t*>(gc->alloc(64, AllocPointers));
    item[1] = 42;
    gc->startIncrementalMark();
    ASSERT_TRUE(gc->isMarking());
    // Setting the bit and pushing the item by hand puts it in the queued state without depending
    // on how far a marking slice gets.
    objectBitsOf(item) = BitQueued;
    gc->markStackPush(item);
    GC::freeObject(item);
    EXPECT_TRUE(objectBitsOf(item) & BitFreePending);
    EXPECT_EQ(item[1], 0u);
    EXPECT_EQ(gc->findObjectStart(item), item);
    // It was queued, so this collection keeps it; the next one reclaims it.
    gc->collect(false, true);
    // Looks for the value 0 at byte offset 8, which is item[1]: the word that held 42 before the
    // free.
    EXPECT_TRUE(holdsLiveObject(gc.get(), item, 8, 0));
    gc->collect(false, true);
    EXPECT_FALSE(holdsLiveObject(gc.get(), item, 8, 0));
}

// Interior addresses resolve to the object's start, up to the last byte of an item (47 of 48) and
// into later pages of a large object (byte 9000 is in its third page). Header bytes belong to no
// object, which the address one byte before a large object checks.
TEST_F(AllocatorTest, FindObjectStartRejectsHeadersAndForeignAddresses)
{
    char* small = static_cast<char*>(gc->alloc(48, AllocPointers));
    EXPECT_EQ(gc->findObjectStart(small + 47), small);
    EXPECT_EQ(gc->findObjectStart(blockHeaderOf(small)), nullptr);
    char* large = static_cast<char*>(gc->alloc(10000, AllocPointers));
    EXPECT_EQ(gc->findObjectStart(large + 9000), large);
    EXPECT_EQ(gc->findObjectStart(large - 1), nullptr);
    EXPECT_EQ(gc->findObjectStart(large - kLargeObjectHeaderSize), nullptr);
    int onStack = 0;
    EXPECT_EQ(gc->findObjectStart(&onStack), nullptr);
}

// A large object takes whole pages less 48 bytes: 1969 fits one page, with 4096 - 48 = 4048
// usable. One byte over 4048 needs a second page and gives 8144, and 100000 takes 25 pages, 102400
// - 48 = 102352.
TEST_F(AllocatorTest, LargeObjectsTakeWholePages)
{
    struct Case {
        size_t request;
        uint32_t usable;
    };
    static const Case cases[] = { { 1969, 4048 }, { 4048, 4048 }, { 4049, 8144 }, { 100000, 102352 } };
    for (const Case& c : cases) {
        void* object = gc->alloc(c.request, AllocPointers);
        ASSERT_TRUE(isLargeObject(object)) << c.request;
        EXPECT_EQ(largeHeaderOf(object)->size, c.usable) << c.request;
        EXPECT_EQ(gc->pageMap().kindOf(reinterpret_cast<uintptr_t>(object)), PageLargeFirst);
    }
}

TEST_F(AllocatorTest, FreedLargeBlocksServeTheNextObjectOfTheirSize)
{
    // A collection between a free and the next request could free a block of the same size
    // later than the one freed here.
    ownScheduleOnly = true;
    makeCollector(CollectorSettings());
    struct Case {
        const char* name;
        size_t freedSize;
        int flags;
        size_t size;
        bool reused;
        bool cleared;
    };
    // Reuse goes by page count, not by request: 9000 and 8200 bytes both need 3 pages with their
    // 48 bytes of overhead, while 13000 needs 4 and cannot use the freed block. AllocUncleared is
    // not honoured for conservatively scanned memory, where stale words could pass for pointers.
    static const Case cases[] = {
        { "same pages, cleared", 9000, AllocZeroed, 9000, true, true },
        { "same pages, pointers", 9000, AllocPointers, 8200, true, true },
        { "uncleared, no pointers", 9000, AllocUncleared, 9000, true, false },
        { "uncleared, exactly traced", 9000, AllocUncleared | AllocPointers | AllocExactTrace, 9000, true, false },
        { "uncleared, scanned: cleared all the same", 9000, AllocUncleared | AllocPointers, 9000, true, true },
        { "more pages", 9000, AllocZeroed, 13000, false, true },
    };
    for (const Case& c : cases) {
        void* freed = gc->alloc(c.freedSize, 0);
        std::memset(freed, 0xAB, c.freedSize);
        GC::freeObject(freed);
        // A block waiting to be reused looks unmanaged in the page map, so a stale pointer into it
        // does not resolve to an object.
        EXPECT_EQ(gc->pageMap().kindOf(reinterpret_cast<uintptr_t>(freed)), PageUnmanaged) << c.name;
        EXPECT_EQ(gc->findObjectStart(freed), nullptr) << c.name;

        auto* object = static_cast<unsigned char*>(gc->alloc(c.size, c.flags));
        EXPECT_EQ(object == freed, c.reused) << c.name;
        EXPECT_EQ(gc->pageMap().kindOf(reinterpret_cast<uintptr_t>(object)), PageLargeFirst) << c.name;
        EXPECT_EQ(gc->findObjectStart(object + 100), object) << c.name;
        // The uncleared cases check the reuse alone and leave the contents open.
        if (c.cleared) {
            for (size_t i = 0; i < c.size; i += 8)
                ASSERT_EQ(object[i], 0) << c.name << " at " << i;
        }
        GC::freeObject(object);
    }
}

// A request of megabytes reaps the counted objects that died first, so that the memory they
// free (a mapping the heap keeps for the next request it fits) serves it, where a fresh
// mapping would be faulted in page by page. Smaller requests leave the table to fill.
TEST_F(AllocatorTest, AVeryLargeRequestReapsFirst)
{
    ownScheduleOnly = true;
    makeCollector();
    class Observer : public GCObserver {
    public:
        using GCObserver::GCObserver;
        void beforeReap() override { reaps++; }
        int reaps { 0 };
    };
    // Built after makeCollector, which destroys the collector that SetUp made; an observer of that
    // one would be left behind.
    Observer observer(gc.get());
    struct Case {
        size_t size;
        int reaps;
    };
    const Case cases[] = { { 64, 0 }, { 256 * 1024, 0 }, { 1 << 20, 1 }, { 8 << 20, 1 } };
    for (const Case& c : cases) {
        // The node has no references, so it enters the zero count table and gives a reap something
        // to find.
        new (gc.get()) CountedNode(1);
        // Reset after the node is made, so that only a reap started by the request below is
        // counted. The explicit reap that ends the previous round is dropped here too.
        observer.reaps = 0;
        void* object = gc->alloc(c.size, 0);
        EXPECT_EQ(observer.reaps, c.reaps) << c.size;
        GC::freeObject(object);
        gc->zeroCountTable().reap(false);
    }
}

TEST_F(AllocatorTest, RecycledLargeBlocksAreFewAndGoBackToTheHeap)
{
    // Only the collection the test asks for may free objects.
    ownScheduleOnly = true;
    makeCollector(CollectorSettings());
    GCHeap* heap = GCHeap::instance();
    std::vector<void*> objects;
    // One object more than the allocator keeps, so that freeing them overflows the kept blocks by
    // exactly one. Each takes 3 pages: 9000 + 48 bytes is more than 8192.
    for (size_t i = 0; i < GCLargeAlloc::kRecycledBlocks + 1; i++)
        objects.push_back(gc->alloc(9000, 0));
    size_t allocated = heap->allocatedPages();
    for (void* object : objects)
        GC::freeObject(object);
    // The oldest block went back to the page heap, the others wait for objects of their size.
    EXPECT_EQ(heap->allocatedPages(), allocated - 3);
    // So does a block the sweep frees once the kept ones are taken.
    for (size_t i = 0; i < GCLargeAlloc::kRecycledBlocks; i++)
        gc->alloc(9000, 0);
    // Kept blocks still count as allocated pages, so taking them into use again leaves the number
    // unchanged.
    EXPECT_EQ(heap->allocatedPages(), allocated - 3);
    gc->collect(false, true);
    EXPECT_EQ(heap->allocatedPages(), allocated - 3);

    // Blocks of more pages go back at once.
    void* large = gc->alloc(40000, 0);
    size_t withLarge = heap->allocatedPages();
    GC::freeObject(large);
    // 40000 + 48 bytes exceed 9 pages (36864), so the object had 10, and the count drops by them
    // with no collection in between.
    EXPECT_EQ(heap->allocatedPages(), withLarge - 10);
}

// Runs a request inside an entry frame in a child process and exits with 0 when the
// request aborted back to the frame.
static void exitWithAbortResult(void (*request)(GC*))
{
    // The death test does not use the fixture, so the heap is made here. The request and collector
    // go through statics because a lambda passed as a plain function pointer cannot capture.
    ensureHeap();
    static GC* s_gc;
    static void (*s_request)(GC*);
    s_gc = new GC(GCHeap::instance());
    s_request = request;
    EntryResult result = callInEnterFrame([](void*) { s_request(s_gc); }, nullptr);
    // A request that returns normally also ends the process, with status 1, so the caller can tell
    // a missing abort from the expected one.
    std::exit(result == EntryResult::Aborted ? 0 : 1);
}

TEST(AllocatorDeathTest, OversizedRequestsAbortToTheEntryFrame)
{
    struct Case {
        const char* name;
        void (*request)(GC*);
    };
    // The requests meet different limits. 0xFFFFFFF0 + 0x10 is exactly 2^32, one past what 32 bits
    // hold. SIZE_MAX + 2 wraps to 1, which would pass as a tiny request if the sum were not
    // checked. 0xFFFFEFD0 fits in 32 bits, but with the 48 bytes of a large object it comes to
    // 0xFFFFF000.
    static const Case cases[] = {
        { "2^32 - 1 bytes", [](GC* gc) { gc->alloc(size_t(0xFFFFFFFF), 0); } },
        { "2^32 - 7 bytes", [](GC* gc) { gc->alloc(size_t(0xFFFFFFF9), 0); } },
        { "size and extra reaching 2^32", [](GC* gc) { gc->allocExtra(size_t(0xFFFFFFF0), 0x10, 0); } },
        { "size and extra overflowing", [](GC* gc) { gc->allocExtra(SIZE_MAX, 2, 0); } },
        { "large object above the limit", [](GC* gc) { gc->alloc(size_t(0xFFFFEFD0), 0); } },
    };
    for (const Case& c : cases)
        EXPECT_EXIT(exitWithAbortResult(c.request), ::testing::ExitedWithCode(0), "") << c.name;
}

// Counts the reports for one address and ignores other allocations, such as those the collector
// makes meanwhile.
class CountingSampler : public AllocationSampler {
public:
    void recordAllocation(const void* item, size_t size) override
    {
        if (item == watched)
            allocations++;
    }
    void recordDeallocation(const void* item, size_t size) override
    {
        if (item == watched)
            releases++;
    }
    const void* watched { nullptr };
    int allocations { 0 };
    int releases { 0 };
};

TEST_F(AllocatorTest, ExplicitFreeOfALargeObjectReportsItsReleaseOnce)
{
    static CountingSampler sampler;
    // The static outlives the test, so counts from an earlier run in the same process are cleared
    // first.
    sampler = CountingSampler();
    gc->setAllocationSampler(&sampler);
    void* object = gc->alloc(20000, AllocPointers);
    // Set after the allocation, since the address is not known before; the allocation itself is
    // therefore not counted.
    sampler.watched = object;
    GC::freeObject(object);
    EXPECT_EQ(sampler.releases, 1);
    gc->setAllocationSampler(nullptr);
}

TEST_F(AllocatorTest, SweptObjectsAreReportedOnce)
{
    // Being static, the sampler keeps the watched address off the stack, where the conservative
    // scan would find it and keep the object alive.
    static CountingSampler sampler;
    sampler = CountingSampler();
    gc->setAllocationSampler(&sampler);
    for (size_t size : { size_t(40), size_t(20000) }) {
        // Small and large objects, each plain and finalized, cover four ways through the sweep;
        // none may report a release twice or leave it out.
        for (int flags : { 0, AllocPointers | AllocFinalized }) {
            // The new object may get the address watched in the previous round, so watching stops
            // until the count is reset.
            sampler.watched = nullptr;
            void* object = gc->alloc(size, flags);
            sampler.releases = 0;
            sampler.watched = object;
            object = nullptr;
            clearStackBelow();
            gc->collect(false, true);
            EXPECT_EQ(sampler.releases, 1) << size << " " << flags;
        }
    }
    gc->setAllocationSampler(nullptr);
}

// The large allocator's list from its first object, each object's back link checked.
std::vector<void*> listedLargeObjects(GCLargeAlloc* allocator)
{
    std::vector<void*> objects;
    LargeObjectHeader* previous = nullptr;
    for (LargeObjectHeader* header = allocator->firstObject(); header;
         header = static_cast<LargeObjectHeader*>(header->next)) {
        EXPECT_EQ(header->previous(), previous);
        EXPECT_TRUE(header->largeFlags & LargeObjectHeader::Listed);
        objects.push_back(GCLargeAlloc::objectOf(header));
        previous = header;
    }
    return objects;
}

TEST_F(AllocatorTest, ExplicitFreesUnlinkLargeObjectsAnywhereInTheList)
{
    ownScheduleOnly = true;
    makeCollector(CollectorSettings());
    struct Case {
        const char* name;
        // The length of this list also sets how many objects the case allocates.
        std::vector<size_t> freeOrder; // indexes in allocation order
    };
    const Case cases[] = {
        { "newest first", { 5, 4, 3, 2, 1, 0 } },
        { "oldest first", { 0, 1, 2, 3, 4, 5 } },
        { "middle outwards", { 2, 3, 1, 4, 0, 5 } },
        { "every other", { 1, 3, 5, 0, 2, 4 } },
    };
    for (const Case& c : cases) {
        // Sizes above and below the recycling limit: both kinds of release unlink.
        std::vector<void*> objects;
        // Odd indexes take 3 pages and are kept for reuse when freed; even ones take 13 and go
        // straight back to the heap.
        for (size_t i = 0; i < c.freeOrder.size(); i++)
            objects.push_back(gc->alloc(i % 2 ? 9000 : 50000, AllocPointers));
        auto* allocator = static_cast<GCLargeAlloc*>(largeHeaderOf(objects[0])->alloc);
        std::vector<void*> expected = listedLargeObjects(allocator);
        for (size_t index : c.freeOrder) {
            GC::freeObject(objects[index]);
            expected.erase(std::find(expected.begin(), expected.end(), objects[index]));
            // The comparison covers order as well as membership, so an unlink that drops or
            // reorders neighbours shows after the very free that caused it.
            EXPECT_EQ(listedLargeObjects(allocator), expected) << c.name << ", freed " << index;
        }
    }
}

TEST_F(AllocatorTest, SweptLargeObjectListKeepsItsLinksBothWays)
{
    ownScheduleOnly = true;
    makeCollector(CollectorSettings());
    void** roots = static_cast<void**>(gc->allocRootedMemory(3 * sizeof(void*)));
    std::vector<void*> kept;
    for (size_t i = 0; i < 9; i++) {
        void* object = gc->alloc(20000, AllocPointers);
        // Keeps objects 1, 4 and 7 in roots 0, 1 and 2. Each survivor has two dead neighbours on
        // either side, so the sweep has to rejoin links across the gaps.
        if (i % 3 == 1) {
            roots[i / 3] = object;
            kept.push_back(object);
        }
    }
    clearStackBelow();
    gc->collect(false, true);
    auto* allocator = static_cast<GCLargeAlloc*>(largeHeaderOf(roots[0])->alloc);
    std::vector<void*> listed = listedLargeObjects(allocator);
    // Asks only that the survivors are listed. A stale word on the stack may keep one of the
    // others alive too, and that would be no error.
    for (void* object : kept)
        EXPECT_NE(std::find(listed.begin(), listed.end(), object), listed.end());
    // A survivor in the middle of the list unlinks as any other.
    GC::freeObject(roots[1]);
    listed.erase(std::find(listed.begin(), listed.end(), roots[1]));
    EXPECT_EQ(listedLargeObjects(allocator), listed);
    gc->freeRootedMemory(roots);
}

// As with a small item, the mark stack still refers to the object. Its pages must stay mapped as a
// large object until the collection is done with that entry.
TEST_F(AllocatorTest, ExplicitFreeOfAQueuedLargeObjectDuringMarkingKeepsItsPages)
{
    void* object = gc->alloc(9000, AllocPointers);
    gc->startIncrementalMark();
    largeHeaderOf(object)->objectBits |= BitQueued;
    gc->markStackPush(object);
    GC::freeObject(object);
    EXPECT_TRUE(largeHeaderOf(object)->objectBits & BitFreePending);
    EXPECT_EQ(gc->pageMap().kindOf(reinterpret_cast<uintptr_t>(object)), PageLargeFirst);
    gc->collect(false, true);
}

TEST_F(AllocatorTest, SurvivingLargeObjectsLoseTheirMarks)
{
    void** root = static_cast<void**>(gc->allocRootedMemory(sizeof(void*)));
    *root = gc->alloc(30000, AllocPointers);
    gc->collect(false, true);
    // Neither of the low two bits may be left over; the next collection starts from unmarked
    // objects and would otherwise take this one for already handled.
    EXPECT_EQ(largeHeaderOf(*root)->objectBits & 3, 0);
    EXPECT_TRUE(holdsLiveObject(gc.get(), *root, 0, 0));
    gc->freeRootedMemory(root);
}

TEST_F(AllocatorTest, AllocationDuringTheSweepFromAnUnsweptBlockSurvives)
{
    // A finalizer of a small class allocates from a larger class, which the sweep
    // reaches later; the new object must not be taken for garbage.
    static void* s_allocated;
    static GC* s_gc;
    class Allocating : public GCFinalizedObject {
    public:
        ~Allocating() override
        {
            // 1500 bytes fall in the class of 1968, well above that of the finalized object
            // itself.
            s_allocated = s_gc->alloc(1500, AllocPointers);
            static_cast<uint64_t*>(s_allocated)[0] = 77;
        }
    };
    s_gc = gc.get();
    s_allocated = nullptr;
    (void)gc->alloc(1500, AllocPointers); // A block of the larger class exists and needs sweeping.
    new (gc.get()) Allocating();
    clearStackBelow();
    gc->collect(false, true);
    ASSERT_NE(s_allocated, nullptr);
    // The value 77 shows that the memory was neither cleared nor handed out again after the
    // finalizer wrote it.
    EXPECT_TRUE(holdsLiveObject(gc.get(), s_allocated, 0, 77));
}

TEST_F(AllocatorTest, MayFailRequestsStillSucceedWhenMemoryIsThere)
{
    EXPECT_NE(gc->alloc(64, AllocMayFail), nullptr);
    EXPECT_NE(gc->alloc(64000, AllocMayFail), nullptr);
}

} // namespace
} // namespace grumel::testing

namespace grumel::testing {
namespace {

// Carries the collector and samplers into the entry frame's callback through its void pointer, and
// brings back the sampler seen after each of the three installs.
struct InstallData {
    GC* gc;
    AllocationSampler* first;
    AllocationSampler* second;
    AllocationSampler* attached[3];
};

TEST_F(AllocatorTest, InstallingASamplerAttachesItToTheCurrentCollectorOnce)
{
    class NullSampler : public AllocationSampler {
    public:
        void recordAllocation(const void*, size_t) override { allocations++; }
        void recordDeallocation(const void*, size_t) override { }
        int allocations { 0 };
    };
    NullSampler first, second;
    // The fixture's scope is left first, because the callback enters the same collector with a
    // scope of its own inside the entry frame.
    scope.reset();
    InstallData data { gc.get(), &first, &second, {} };
    EntryResult result = callInEnterFrame(
        [](void* argument) {
            auto* data = static_cast<InstallData*>(argument);
            GCEnterScope scope(data->gc);
            installAllocationSampler(data->first);
            data->attached[0] = data->gc->allocationSampler();
            installAllocationSampler(data->second);
            data->attached[1] = data->gc->allocationSampler();
            // The heap's own allocators report to the current collector's sampler.
            fixedFree(fixedMalloc(24));
            // The samplers are locals of the test, so they are detached before they go out of
            // scope.
            installAllocationSampler(nullptr);
            data->attached[2] = data->gc->allocationSampler();
        },
        &data);
    EXPECT_EQ(result, EntryResult::Completed);
    EXPECT_EQ(data.attached[0], &first);
    // Installing a second sampler while one is attached leaves the first in place; only the
    // install of null detaches it.
    EXPECT_EQ(data.attached[1], &first);
    EXPECT_EQ(data.attached[2], nullptr);
    EXPECT_GE(first.allocations, 1);
}

} // namespace
} // namespace grumel::testing
