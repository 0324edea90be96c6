#include "foundation/memory/CodecAllocation.h"

#include "TestSupport.h"
#include "gc/AllocationSampler.h"
#include "gc/EnterFrame.h"
#include "gc/FixedMalloc.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/MemProtectScope.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace foundation {

namespace {

using grumel::FixedMalloc;

class CodecAllocationTest : public HeapTest {
protected:
    static size_t blockSize(const void* pointer) { return FixedMalloc::instance()->size(pointer); }
    static bool isPageAligned(const void* pointer) { return (reinterpret_cast<uintptr_t>(pointer) & 4095) == 0; }
    // Items of the size class of a request that are handed out.
    // Items the class has handed out and the calling thread does not keep for reuse.
    static size_t itemsInUse(size_t request)
    {
        FixedMalloc::instance()->flushThreadCache();
        grumel::LockedFixedAlloc& sizeClass = FixedMalloc::instance()->sizeClass(FixedMalloc::sizeClassIndex(request));
        size_t asked = 0;
        size_t allocated = 0;
        sizeClass.getUsage(asked, allocated);
        return allocated / sizeClass.itemSize();
    }
    static bool allBytesAre(const void* pointer, size_t count, uint8_t value)
    {
        const auto* bytes = static_cast<const uint8_t*>(pointer);
        for (size_t i = 0; i < count; ++i)
            if (bytes[i] != value)
                return false;
        return true;
    }
};

TEST_F(CodecAllocationTest, RequestsTakeTheSmallestClassOrWholePages)
{
    struct Case {
        size_t request;
        size_t blockSize;
        bool wholePages;
    };
    static const Case cases[] = {
        { 0, 8, false },
        { 1, 8, false },
        { 10, 16, false },
        { 24, 24, false },
        { 2015, 2016, false },
        { 2016, 2016, false },
        { 2017, 4096, true },
        { 4096, 4096, true },
        { 4097, 8192, true },
    };
    for (const Case& c : cases) {
        void* memory = fixedMallocShim(c.request);
        ASSERT_NE(memory, nullptr) << c.request;
        EXPECT_EQ(blockSize(memory), c.blockSize) << c.request;
        EXPECT_EQ(isPageAligned(memory), c.wholePages) << c.request;
        fixedFreeShim(memory);
    }
}

TEST_F(CodecAllocationTest, ReallocCopiesWhatTheOldBlockHolds)
{
    // The old block's neighbour holds a different pattern: a copy of more than the old
    // block holds would carry it into the new one.
    struct Case {
        size_t from;
        size_t to;
        size_t copied;
    };
    static const Case cases[] = {
        { 24, 10, 10 },
        { 10, 100, 16 },
        { 0, 8, 8 },
        { 40, 0, 1 },
        { 3000, 5000, 4096 },
        { 5000, 2016, 2016 },
    };
    for (const Case& c : cases) {
        void* old = fixedMallocShim(c.from);
        void* neighbour = fixedMallocShim(c.from);
        size_t oldSize = blockSize(old);
        std::memset(old, 0xA5, oldSize);
        std::memset(neighbour, 0x5A, blockSize(neighbour));
        void* fresh = fixedReallocShim(old, c.to);
        size_t freshSize = blockSize(fresh);
        EXPECT_TRUE(allBytesAre(fresh, c.copied, 0xA5)) << c.from << " to " << c.to;
        if (freshSize > c.copied) {
            EXPECT_NE(static_cast<uint8_t*>(fresh)[c.copied], 0xA5) << c.from << " to " << c.to;
        }
        const uint8_t* tail = static_cast<uint8_t*>(fresh) + c.copied;
        EXPECT_EQ(std::count(tail, tail + std::min<size_t>(freshSize - c.copied, 16), 0x5A), 0)
            << c.from << " to " << c.to;
        fixedFreeShim(fresh);
        fixedFreeShim(neighbour);
    }
}

TEST_F(CodecAllocationTest, ReallocOfNullOnlyAllocates)
{
    size_t before = itemsInUse(40);
    void* memory = fixedReallocShim(nullptr, 40);
    EXPECT_EQ(blockSize(memory), 40u);
    EXPECT_EQ(itemsInUse(40), before + 1);
    fixedFreeShim(memory);
    fixedFreeShim(nullptr);
}

TEST_F(CodecAllocationTest, CallocZeroFills)
{
    struct Case {
        size_t count;
        size_t size;
        size_t blockSize;
    };
    static const Case cases[] = {
        { 3, 8, 24 },
        { 0, 8, 8 },
        { 8, 0, 8 },
        { 1000, 3, 4096 },
    };
    for (const Case& c : cases) {
        // A block of the same size is dirtied and freed first, so that reused memory would show.
        void* keeper = fixedMallocShim(c.count * c.size);
        void* dirty = fixedMallocShim(c.count * c.size);
        std::memset(dirty, 0xFF, blockSize(dirty));
        fixedFreeShim(dirty);
        void* memory = fixedCallocShim(c.count, c.size);
        EXPECT_EQ(blockSize(memory), c.blockSize) << c.count << " x " << c.size;
        EXPECT_TRUE(allBytesAre(memory, c.count * c.size, 0)) << c.count << " x " << c.size;
        fixedFreeShim(memory);
        fixedFreeShim(keeper);
    }
}

TEST_F(CodecAllocationTest, FreeInsideAMemoryProtectionScopeIsDeferred)
{
    uint8_t* memory = static_cast<uint8_t*>(fixedMallocShim(64));
    std::memset(memory, 0x77, 64);
    // A second item keeps the block alive once the first is freed.
    void* keeper = fixedMallocShim(64);
    size_t items = itemsInUse(64);
    {
        grumel::MemProtectScope scope;
        fixedFreeShim(memory);
        EXPECT_TRUE(allBytesAre(memory, 64, 0x77));
        EXPECT_EQ(itemsInUse(64), items);
    }
    // Cleared when the free happens; back in its class, the item then holds the free list's link.
    EXPECT_TRUE(allBytesAre(memory, 64, 0));
    EXPECT_EQ(itemsInUse(64), items - 1);
    fixedFreeShim(keeper);
}

// Records what the collector's allocation sampler is told.
class RecordingSampler : public grumel::AllocationSampler {
public:
    void recordAllocation(const void* pointer, size_t size) override { allocations.emplace_back(pointer, size); }
    void recordDeallocation(const void* pointer, size_t size) override { deallocations.emplace_back(pointer, size); }

    std::vector<std::pair<const void*, size_t>> allocations;
    std::vector<std::pair<const void*, size_t>> deallocations;
};

TEST_F(CodecAllocationTest, TheAllocationSamplerSeesCodecBlocks)
{
    struct Run {
        grumel::GC* collector;
        RecordingSampler sampler;
        void* blocks[2];
    };
    grumel::GC gc(grumel::GCHeap::instance());
    Run run { &gc, {}, {} };
    auto entered = grumel::callInEnterFrame(
        [](void* data) {
            Run& run = *static_cast<Run*>(data);
            grumel::GCEnterScope scope(run.collector);
            grumel::EnterFrame::current()->setCurrentGC(run.collector);
            run.collector->setAllocationSampler(&run.sampler);
            run.blocks[0] = fixedMallocShim(100);
            run.blocks[1] = fixedCallocShim(1, 5000);
            fixedFreeShim(run.blocks[0]);
            fixedFreeShim(run.blocks[1]);
            run.collector->setAllocationSampler(nullptr);
            grumel::EnterFrame::current()->setCurrentGC(nullptr);
        },
        &run);
    ASSERT_EQ(entered, grumel::EntryResult::Completed);
    using Record = std::pair<const void*, size_t>;
    EXPECT_EQ(run.sampler.allocations, (std::vector<Record> { { run.blocks[0], 104 }, { run.blocks[1], 8192 } }));
    EXPECT_EQ(run.sampler.deallocations, (std::vector<Record> { { run.blocks[0], 104 }, { run.blocks[1], 8192 } }));
}

TEST_F(CodecAllocationTest, CryptographyEntryPointsShareTheShims)
{
    auto* key = static_cast<uint8_t*>(cryptoCalloc(4, 8));
    EXPECT_EQ(blockSize(key), 32u);
    EXPECT_TRUE(allBytesAre(key, 32, 0));
    std::memset(key, 0x3C, 32);
    key = static_cast<uint8_t*>(cryptoRealloc(key, 200));
    EXPECT_EQ(blockSize(key), 208u);
    EXPECT_TRUE(allBytesAre(key, 32, 0x3C));
    cryptoFree(key);
    void* scratch = cryptoMalloc(0);
    EXPECT_EQ(blockSize(scratch), 8u);
    cryptoFree(scratch);
    cryptoFree(nullptr);
}

TEST_F(CodecAllocationTest, CodecThreadsAllocateSideBySide)
{
    // The codec runs on audio and stream threads at once; every block stays its owner's.
    std::atomic<int> damaged { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &damaged] {
            std::vector<uint8_t*> blocks;
            for (int round = 0; round < 2000; ++round) {
                size_t size = 1 + (round * 37 + t * 11) % 300;
                auto* block = static_cast<uint8_t*>(round % 3 ? fixedMallocShim(size) : fixedCallocShim(1, size));
                std::memset(block, t + 1, size);
                blocks.push_back(block);
                if (blocks.size() > 16) {
                    uint8_t* oldest = blocks.front();
                    blocks.erase(blocks.begin());
                    if (oldest[0] != t + 1)
                        ++damaged;
                    fixedFreeShim(oldest);
                }
            }
            for (uint8_t* block : blocks)
                fixedFreeShim(block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(damaged.load(), 0);
}

TEST_F(CodecAllocationTest, OverflowingCallocStopsAsTooLarge)
{
    vmpiSetLogHook(logToStandardError);
    EXPECT_DEATH(fixedCallocShim(SIZE_MAX / 2, 3), "too-large");
    vmpiSetLogHook(nullptr);
}

} // namespace

} // namespace foundation
