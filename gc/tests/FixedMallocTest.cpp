/*
 * Exercises the allocator for unmanaged memory, from the choice of a size class to the return of
 * pages to the heap. Requests up to 2016 bytes are served as items of a size class, larger ones as
 * whole pages. Most tests compare usedBytes, a class's block count or the heap's page count before
 * and after. Freed items may wait in a per-thread cache, so tests that count blocks flush it, let
 * the thread end, or use the class's locked calls directly. Others cover deferred and ignored
 * frees, lookup by interior address, concurrent use, oversized requests and sampling.
 */
#include "HeapTestSupport.h"

#include "gc/AllocationSampler.h"
#include "gc/DeferredFree.h"
#include "gc/EnterFrame.h"
#include "gc/FixedMalloc.h"

#include <cstring>
#include <thread>
#include <vector>

namespace grumel {
namespace {

using testing::HeapTest;

class FixedMallocTest : public HeapTest {
protected:
    void SetUp() override { m_heap = createHeap(smallConfig(256)); }

    FixedMalloc& fixed() { return m_heap->fixedMalloc(); }

    // Returns the bytes in use after rounding to a class or to whole pages. The other figure, the
    // bytes asked for, is expected to be 0 throughout.
    size_t usedBytes()
    {
        size_t asked = 0;
        size_t allocated = 0;
        fixed().getUsage(asked, allocated);
        EXPECT_EQ(asked, 0u);
        return allocated;
    }

    GCHeap* m_heap { nullptr };
};

// Classes fill 4032 bytes of a 4096-byte page: 504 items of 8, three of 1344 or two of 2016. A
// request of 1009 no longer fits four to a page, since 4 x 1008 is 4032, and so moves up to 1344.
// Zero bytes still get the smallest class.
TEST(FixedMallocClasses, SmallestClassThatFits)
{
    struct Case {
        size_t request;
        uint32_t classSize;
    };
    static const Case cases[] = {
        { 0, 8 },
        { 1, 8 },
        { 8, 8 },
        { 9, 16 },
        { 176, 176 },
        { 177, 192 },
        { 225, 232 },
        { 1009, 1344 },
        { 2015, 2016 },
        { 2016, 2016 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixedMalloc::sizeClassSize(FixedMalloc::sizeClassIndex(c.request)), c.classSize) << c.request;
}

TEST_F(FixedMallocTest, ClassesAndWholePages)
{
    void* largest = fixed().alloc(2016);
    // One byte over the largest class, so it takes a whole page, starts on a page boundary and
    // counts as 4096 bytes.
    void* page = fixed().alloc(2017);
    EXPECT_EQ(fixed().size(largest), 2016u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % GCHeap::kBlockSize, 0u);
    EXPECT_EQ(fixed().size(page), 4096u);
    EXPECT_EQ(fixed().largePages(), 1u);
    EXPECT_EQ(fixed().sizeClass(FixedMalloc::sizeClassIndex(2016)).itemsPerBlock(), 2u);
    EXPECT_EQ(fixed().sizeClass(FixedMalloc::sizeClassIndex(8)).itemsPerBlock(), 504u);
    EXPECT_EQ(usedBytes(), 2016u + 4096u);
    fixed().free(largest);
    fixed().free(page);
    EXPECT_EQ(fixed().largePages(), 0u);
    EXPECT_EQ(usedBytes(), 0u);
    fixed().free(nullptr);
}

// The size an allocation will get, told before it is made, is the size the allocator then
// records for it, in every class and for whole pages, freed blocks reused among them.
TEST_F(FixedMallocTest, TheSizeToldAheadIsTheSizeGot)
{
    // Sits on both sides of the boundaries: 2016 is the last class and 2017 the first whole page,
    // 4097 takes two pages, 12289 four and 100000 twenty-five. The second round can reuse what the
    // first one freed.
    const size_t requests[] = { 1, 8, 9, 177, 1009, 2016, 2017, 4096, 4097, 12289, 100000 };
    for (int round = 0; round < 2; round++) {
        std::vector<void*> made;
        for (size_t request : requests) {
            void* item = fixed().alloc(request);
            made.push_back(item);
            EXPECT_EQ(fixed().size(item), FixedMalloc::allocationSize(request)) << request << " " << round;
        }
        for (void* item : made)
            fixed().free(item);
    }
}

TEST_F(FixedMallocTest, BlockGoesBackWhenItsLastItemIsFreed)
{
    size_t allocated = m_heap->allocatedPages();
    // The locked calls work on the class directly, without the thread's cache, so a block goes
    // back as soon as its last item is freed.
    LockedFixedAlloc& sizeClass = fixed().sizeClass(FixedMalloc::sizeClassIndex(1344));
    void* first = sizeClass.lockedAlloc();
    void* second = sizeClass.lockedAlloc();
    void* third = sizeClass.lockedAlloc();
    void* fourth = sizeClass.lockedAlloc(); // three items per block: a second block
    EXPECT_EQ(sizeClass.numBlocks(), 2u);
    EXPECT_EQ(m_heap->allocatedPages(), allocated + 2);
    sizeClass.lockedFree(fourth);
    EXPECT_EQ(sizeClass.numBlocks(), 1u);
    EXPECT_EQ(m_heap->allocatedPages(), allocated + 1);
    sizeClass.lockedFree(first);
    sizeClass.lockedFree(second);
    sizeClass.lockedFree(third);
    EXPECT_EQ(sizeClass.numBlocks(), 0u);
    EXPECT_EQ(m_heap->allocatedPages(), allocated);
}

TEST_F(FixedMallocTest, FreedItemsWaitInTheThreadsCacheUntilFlushed)
{
    LockedFixedAlloc& sizeClass = fixed().sizeClass(FixedMalloc::sizeClassIndex(1344));
    // Starts from an empty cache, so that the page count read next is the one the final flush must
    // restore.
    fixed().flushThreadCache();
    size_t allocated = m_heap->allocatedPages();
    void* item = fixed().alloc(1344);
    EXPECT_GE(sizeClass.numBlocks(), 1u);
    fixed().free(item);
    // The item is free for the usage, and the thread's next allocation of its class takes it.
    EXPECT_EQ(usedBytes(), 0u);
    EXPECT_EQ(fixed().alloc(1344), item);
    fixed().free(item);
    // The freed item still keeps its block until the cache is flushed; only then do the block and
    // its page go back.
    fixed().flushThreadCache();
    EXPECT_EQ(sizeClass.numBlocks(), 0u);
    EXPECT_EQ(m_heap->allocatedPages(), allocated);
}

TEST_F(FixedMallocTest, AThreadGivesItsCachedItemsBackWhenItEnds)
{
    fixed().flushThreadCache();
    size_t allocated = m_heap->allocatedPages();
    std::thread worker([] {
        FixedMalloc* allocator = FixedMalloc::instance();
        std::vector<void*> items;
        // At 63 items to a block, 300 items need at least five blocks, and all must be gone once
        // the thread has ended.
        for (int i = 0; i < 300; ++i)
            items.push_back(allocator->alloc(64));
        for (void* item : items)
            allocator->free(item);
    });
    // join returns after the thread's exit cleanup has run, so the cached items are already back
    // when the counts are read.
    worker.join();
    EXPECT_EQ(usedBytes(), 0u);
    EXPECT_EQ(fixed().sizeClass(FixedMalloc::sizeClassIndex(64)).numBlocks(), 0u);
    EXPECT_EQ(m_heap->allocatedPages(), allocated);
}

TEST_F(FixedMallocTest, ReusedItemsReadAsZero)
{
    char* item = static_cast<char*>(fixed().alloc(100));
    char* keep = static_cast<char*>(fixed().alloc(100)); // keeps the block alive
    std::memset(item, 0x5A, 100);
    fixed().free(item);
    char* again = static_cast<char*>(fixed().alloc(100));
    // The zero check means something only if the same item comes back.
    EXPECT_EQ(again, item);
    // Reads 104 bytes, the request of 100 rounded up to a multiple of 8, so the padding is checked
    // as well.
    for (int i = 0; i < 104; ++i)
        ASSERT_EQ(again[i], 0) << i;
    fixed().free(again);
    fixed().free(keep);
}

// Only notes the pointers and frees nothing; the test has to free them itself.
class RecordingDeferredFrees : public DeferredFreeList {
public:
    void deferFree(void* pointer) override { pointers.push_back(pointer); }
    std::vector<void*> pointers;
};

TEST_F(FixedMallocTest, FreesInsideAProtectionScopeAreDeferred)
{
    void* item = fixed().alloc(40);
    RecordingDeferredFrees deferred;
    m_heap->setMemProtectRecord(&deferred);
    fixed().free(item);
    EXPECT_EQ(usedBytes(), 40u);
    // The record is removed before the real free, which would otherwise be deferred again. It also
    // lives on this stack, so the heap must not keep it past the test.
    m_heap->setMemProtectRecord(nullptr);
    ASSERT_EQ(deferred.pointers.size(), 1u);
    fixed().free(deferred.pointers[0]);
    EXPECT_EQ(usedBytes(), 0u);
}

TEST_F(FixedMallocTest, FreesAfterShutdownStartedAreIgnored)
{
    void* item = fixed().alloc(40);
    setRuntimeShutdownStarted(true);
    fixed().free(item);
    // Has to be reset, because frees are ignored while the flag is set. The item is still in use
    // afterwards and is freed properly below.
    setRuntimeShutdownStarted(false);
    EXPECT_EQ(usedBytes(), 40u);
    fixed().free(item);
}

TEST_F(FixedMallocTest, FindAllocationOfItemsAndPages)
{
    char* item = static_cast<char*>(fixed().alloc(50));
    char* page = static_cast<char*>(fixed().alloc(9000));
    void* start = nullptr;
    size_t size = 0;
    // An address inside the item finds its start and its class size, 56 for a request of 50.
    ASSERT_TRUE(fixed().findAllocation(item + 17, start, size));
    EXPECT_EQ(start, item);
    EXPECT_EQ(size, 56u);
    // Offset 8500 lies in the third of the three pages that 9000 bytes take, so the lookup has to
    // find its way back to the first.
    ASSERT_TRUE(fixed().findAllocation(page + 8500, start, size));
    EXPECT_EQ(start, page);
    EXPECT_EQ(size, 3 * 4096u);
    int onStack = 0;
    EXPECT_FALSE(fixed().findAllocation(&onStack, start, size));
    fixed().free(item);
    fixed().free(page);
}

// Looks up its own extent while it is being built, as a self-registering root does.
struct SelfLocating {
    // The initializers of the members below run before this body, so they don't overwrite what the
    // lookup stores.
    SelfLocating() { found = FixedMalloc::instance()->findAllocation(&payload[200], start, size); }
    char payload[300];
    bool found { false };
    void* start { nullptr };
    size_t size { 0 };
};

TEST_F(FixedMallocTest, ObjectUnderConstructionFindsItsWholeAllocation)
{
    SelfLocating* object = constructWithHint<SelfLocating>();
    EXPECT_TRUE(object->found);
    EXPECT_EQ(object->start, object);
    // The lookup made during construction reports the exact size of the object as its extent.
    EXPECT_EQ(object->size, sizeof(SelfLocating));
    // The hint outlives construction here, so it is dropped before the memory it describes is
    // freed.
    fixed().clearHint(object);
    fixed().free(object);
}

TEST_F(FixedMallocTest, ThreadsAllocateAndFreeTogether)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            FixedMalloc* allocator = FixedMalloc::instance();
            std::vector<unsigned char*> items;
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < 200; ++i) {
                    // Spreads sizes over 1 to 3000, so both classes and whole pages are used:
                    // thread 0 at i = 100 asks for 1 + 3700 % 3000 = 701 bytes.
                    size_t size = 1 + (i * 37 + t * 11) % 3000;
                    auto* item = static_cast<unsigned char*>(allocator->alloc(size));
                    // Each thread writes its own value, so an item handed to two threads at once
                    // can show up in the check before the free.
                    std::memset(item, t + 1, size);
                    items.push_back(item);
                }
                for (unsigned char* item : items) {
                    ASSERT_EQ(item[0], t + 1);
                    allocator->free(item);
                }
                items.clear();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(usedBytes(), 0u);
}

TEST_F(FixedMallocTest, TooLargeRequestAborts)
{
    testing::captureLog();
    // Asks for 8 GiB; the cast comes first because the shift would overflow an int. The call runs
    // in a bracket so that the abort has a frame to return to.
    EXPECT_EQ(callInEnterFrame([](void*) { FixedMalloc::instance()->alloc(size_t(1) << 33); }, nullptr),
        EntryResult::Aborted);
    EXPECT_NE(testing::capturedLog().find("Implementation limit exceeded: attempting to allocate too-large object\n"),
        std::string::npos);
}

class RecordingSampler : public AllocationSampler {
public:
    void recordAllocation(const void* pointer, size_t size) override { events.push_back({ pointer, size, true }); }
    void recordDeallocation(const void* pointer, size_t size) override { events.push_back({ pointer, size, false }); }
    struct Event {
        const void* pointer;
        size_t size;
        bool allocation;
    };
    std::vector<Event> events;
};

RecordingSampler s_sampler;
// An invented address, compared but never dereferenced here. It and the sampler are at namespace
// scope so that the lambdas below can use them without captures.
GC* const kSampledCollector = reinterpret_cast<GC*>(0x2000);

TEST_F(FixedMallocTest, AllocationsOfTheCurrentCollectorAreSampled)
{
    s_sampler.events.clear();
    setCollectorSamplerQuery(
        [](GC* collector) -> AllocationSampler* { return collector == kSampledCollector ? &s_sampler : nullptr; });
    fixed().free(fixed().alloc(30)); // no entry frame: not sampled
    EXPECT_TRUE(s_sampler.events.empty());
    callInEnterFrame(
        [](void*) {
            EnterFrame::current()->setCurrentGC(kSampledCollector);
            FixedMalloc* allocator = FixedMalloc::instance();
            allocator->free(allocator->alloc(30));
            allocator->free(allocator->alloc(5000));
            // Clears the invented collector before the frame is left.
            EnterFrame::current()->setCurrentGC(nullptr);
        },
        nullptr);
    // The query is shared by the whole process, so it is removed before later tests allocate.
    setCollectorSamplerQuery(nullptr);
    ASSERT_EQ(s_sampler.events.size(), 4u);
    EXPECT_TRUE(s_sampler.events[0].allocation);
    // Sizes are reported after rounding: 30 bytes as 32, and 5000 as two pages. Each allocation is
    // followed by the event of its own free.
    EXPECT_EQ(s_sampler.events[0].size, 32u);
    EXPECT_FALSE(s_sampler.events[1].allocation);
    EXPECT_EQ(s_sampler.events[1].pointer, s_sampler.events[0].pointer);
    EXPECT_EQ(s_sampler.events[2].size, 2 * GCHeap::kBlockSize);
    EXPECT_EQ(s_sampler.events[3].size, 2 * GCHeap::kBlockSize);
}

// Uses an allocator of one fixed size on its own. Byte 47 is the last of a 48-byte item, so it
// must still count as owned and lead back to the item's start.
TEST_F(FixedMallocTest, PlainFixedAllocOwnsItsItems)
{
    FixedAlloc allocator(m_heap, 48);
    void* item = allocator.alloc(FixedAlloc::kZero);
    EXPECT_TRUE(allocator.owns(static_cast<char*>(item) + 47));
    EXPECT_EQ(FixedAlloc::itemStart(static_cast<char*>(item) + 47), item);
    EXPECT_FALSE(allocator.owns(&allocator));
    size_t asked = 0;
    size_t allocated = 0;
    allocator.getUsage(asked, allocated);
    EXPECT_EQ(allocated, 48u);
    // Needs only the item, not its allocator. No thread cache is involved, so the emptied block
    // goes back at once.
    FixedAlloc::freeItem(item);
    EXPECT_EQ(allocator.numBlocks(), 0u);
}

} // namespace
} // namespace grumel
