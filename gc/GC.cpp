/*
 * Builds and tears down a collector and serves what lies beneath its object allocators: large
 * requests, pages, bit arrays and budgets. Pages come from the heap and are entered in a page map,
 * which findObjectStart reads to turn an address into the start of its object. Dependent bytes
 * reported by callers move the policy's budget, and collection work starts once a report takes it
 * below zero. The destructor lets go of scratch segments and locks, sweeps with nothing marked,
 * and only then frees the allocators, the bit pages and the page map.
 */
#include "gc/GC.h"

#include "gc/EnterFrame.h"
#include "gc/GCEnterScope.h"
#include "gc/GCRoot.h"
#include "gc/SystemAlloc.h"
#include "gc/internal/HeapAccess.h"
#include "gc/internal/Sanitizer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(GC_SANITIZED)
// Conservative scanning needs locals on the real stack, not in the sanitizer's fake
// frames; huge requests must fail with null rather than stop the sanitizer run. The definition
// is strong: clang links its sanitizer runtime statically, with a weak default of its own
// that would otherwise be the one kept.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0:allocator_may_return_null=1";
}
#endif

namespace grumel {

CollectorSettings collectorSettingsFrom(const GCInitialSettings& initial)
{
    CollectorSettings settings;
    settings.lowerLimit = initial.lowerLimit;
    settings.referenceCounting = initial.referenceCounting;
    settings.unusedFlag = initial.unusedFlag;
    settings.minimalSlices = initial.minimalSlices;
    // Greedy and disabled modes cannot come out of here; only the incremental flag is looked at.
    settings.mode = initial.incremental ? CollectorIncremental : CollectorNonIncremental;
    return settings;
}

// Construction and destruction.

GC::GC(GCHeap* heap, const CollectorSettings& settings)
    : m_greedy(settings.mode == CollectorGreedy)
    , m_collectionDisabled(settings.mode == CollectorDisabled)
    , m_incremental(settings.mode == CollectorIncremental)
    , m_referenceCounting(settings.referenceCounting && settings.mode != CollectorDisabled)
    , m_minimalSlices(settings.minimalSlices)
    , m_policy(this, heap, settings)
    , m_creationTime(clockTicks())
    , m_heap(heap)
{
    m_markStack.init(heap);
    m_barrierStack.init(heap);
    m_zeroCountTable.setGC(this);

    for (int kind = 0; kind < GCAlloc::kKindCount; kind++) {
        for (int sizeClass = 0; sizeClass < GCAlloc::kSizeClassCount; sizeClass++) {
            void* memory = systemAlloc(sizeof(GCAlloc));
            m_allocators[kind][sizeClass]
                = new (memory) GCAlloc(this, GCAlloc::kSizeClasses[sizeClass], sizeClass, kind, 0);
        }
    }
    m_special8 = new (systemAlloc(sizeof(GCAlloc))) GCAlloc(this, 8, 0, GCAlloc::KindPlain, 1);
    m_special16 = new (systemAlloc(sizeof(GCAlloc))) GCAlloc(this, 16, 1, GCAlloc::KindPlain, 2);
    m_largeAlloc = new (systemAlloc(sizeof(GCLargeAlloc))) GCLargeAlloc(this, 0);

    // Indexed by three flag bits: 1 for pointers, 2 for finalized, 4 for reference counted. The
    // last wins over the others, so 5 gives KindRefCounted just as 4 does.
    static const int kKindForFlags[8] = {
        GCAlloc::KindPlain,
        GCAlloc::KindPointers,
        GCAlloc::KindFinalized,
        GCAlloc::KindPointersFinalized,
        GCAlloc::KindRefCounted,
        GCAlloc::KindRefCounted,
        GCAlloc::KindRefCounted,
        GCAlloc::KindRefCounted,
    };
    for (int i = 0; i < 8; i++)
        m_allocatorTable[i] = m_allocators[kKindForFlags[i]];
    int sizeClass = 0;
    // Entry i names the smallest class that holds (i + 1) * 8 bytes, so entry 2 needs 24. The
    // search only moves forward and has to meet a class of at least 1968 bytes for the last entry,
    // 245.
    for (int i = 0; i < 246; i++) {
        while (GCAlloc::kSizeClasses[sizeClass] < (i + 1) * 8)
            sizeClass++;
        m_sizeClassIndex[i] = uint8_t(sizeClass);
    }

    pushScratchSegment(kScratchSegmentSize);

    {
        // The first allocation needs the tables above and an entered collector. The object serves
        // both stacks as their dead item, and they get it before the heap learns of the collector.
        GCEnterScope scope(this);
        m_emptyWeakRef = static_cast<GCWeakRef*>(alloc(sizeof(GCWeakRef), 0));
    }
    m_markStack.setDeadItem(reinterpret_cast<uintptr_t>(m_emptyWeakRef));
    m_barrierStack.setDeadItem(reinterpret_cast<uintptr_t>(m_emptyWeakRef));
    heapAddCollector(heap, this);
    setStressInterval(heapCollectorConfig(heap).stressInterval);
}

GC::~GC()
{
    while (m_scratch) {
        ScratchSegment* segment = m_scratch;
        m_scratch = segment->previous;
        freeScratchSegment(segment);
    }
    if (m_spareScratch)
        freeScratchSegment(m_spareScratch);
    // A scope that still holds the collector lets go of it now.
    if (m_enterScope)
        m_enterScope->m_gc = m_enterScope->m_previousGC = nullptr;
    while (m_enterCount > 0)
        unlockForThread(false, nullptr);
    heapRemoveCollector(m_heap, this);
    m_destroying = true;

    // Every object is finalized and freed: clear all marks and sweep with nothing marked.
    {
        GCEnterScope scope(this);
        clearMarks();
        m_marking = true;
        sweep();
        finishLazySweep();
        m_marking = false;
    }

    for (auto& allocators : m_allocators) {
        for (GCAlloc*& allocator : allocators) {
            // The memory came from systemAlloc and placement new, so the destructor is called by
            // hand before it is given back.
            allocator->~GCAlloc();
            systemFree(allocator);
            allocator = nullptr;
        }
    }
    for (GCAlloc** special : { &m_special8, &m_special16 }) {
        (*special)->~GCAlloc();
        systemFree(*special);
        *special = nullptr;
    }
    m_largeAlloc->~GCLargeAlloc();
    systemFree(m_largeAlloc);
    m_largeAlloc = nullptr;

    while (m_bitsPages) {
        void** page = m_bitsPages;
        m_bitsPages = static_cast<void**>(*page);
        heapFreePages(m_heap, page);
    }
    m_pageMap.destroy(m_heap);
    while (m_roots) {
        GCRoot* root = m_roots;
        removeRoot(root);
    }
    while (m_observers) {
        GCObserver* observer = m_observers;
        m_observers = observer->m_next;
        // Observers may outlive the collector, so each loses its pointer and links here instead of
        // keeping ones to freed memory.
        observer->m_gc = nullptr;
        observer->m_next = observer->m_prev = nullptr;
    }
    m_reapedObjectListeners = 0;
    m_zeroCountTable.destroy();
    m_markStack.destroy();
    m_barrierStack.destroy();
    m_weakRefTable.clear();
}

void GC::memoryStatusChange(MemoryStatus oldStatus, MemoryStatus newStatus)
{
    if (newStatus != MemoryStatus::None || m_destroying)
        return;
    if (isOwnedByCurrentThread()) {
        collect(true, true);
        return;
    }
    // A collector busy on another thread is left alone.
    GCEnterScope scope(this, GCEnterScope::TryOnly);
    if (scope.gc())
        collect(true, true);
}

// A null sampler detaches the present one; a query installed earlier stays and then answers null
// for this collector.
void GC::setAllocationSampler(AllocationSampler* sampler)
{
    // The heap's allocators ask for a sampler only once one has been attached somewhere.
    if (sampler)
        setCollectorSamplerQuery([](GC* gc) { return gc->allocationSampler(); });
    m_allocationSampler = sampler;
}

void installAllocationSampler(AllocationSampler* sampler)
{
    EnterFrame* frame = EnterFrame::current();
    if (!frame || !frame->currentGC())
        return;
    GC* gc = frame->currentGC();
    // Null always detaches, but a sampler is set only where none is attached, so the first one
    // stays.
    if (!sampler || !gc->allocationSampler())
        gc->setAllocationSampler(sampler);
}

double GC::secondsSinceCreation() const
{
    return double(clockTicks() - m_creationTime) / double(clockTicksPerSecond());
}

// Allocation.

void* GC::allocLarge(size_t size, int flags)
{
    // The largest size let through, 2^32 - 8, is a multiple of 8, so rounding up never reaches
    // 2^32. A size of 2001 becomes 2008.
    if (size >= (uint64_t(1) << 32) - 7)
        abortObjectTooLarge();
    return m_largeAlloc->alloc((size + 7) & ~size_t(7), flags);
}

void* GC::allocExtra(size_t size, size_t extra, int flags)
{
    size_t total = size + extra;
    // The first test catches a sum that wrapped around size_t, the second one that no longer fits
    // 32 bits.
    if (total < size || total >= (uint64_t(1) << 32))
        abortObjectTooLarge();
    return alloc(total, flags);
}

// Takes an address anywhere inside an object, and gives null for block and large-object headers
// and for pages of other kinds. It goes by the page kind and not by the object's bits, so the item
// found may be a free one.
void* GC::findObjectStart(const void* address)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(address);
    if (!m_pageMap.inRange(value))
        return nullptr;
    switch (m_pageMap.kindOf(value)) {
    case PageSmallBlock: {
        auto* block = reinterpret_cast<GCBlock*>(value & kGCBlockMask);
        uintptr_t first = reinterpret_cast<uintptr_t>(block->items);
        if (value < first)
            return nullptr;
        // Multiplying and shifting stands in for dividing by the item size. With items of 24 bytes
        // an offset of 50 gives index 2, and the item starts at 48.
        uint32_t index = uint32_t(((value - first) * block->multiplier) >> block->shift);
        return reinterpret_cast<void*>(first + uintptr_t(index) * block->size);
    }
    case PageLargeFirst:
        if ((value & (kGCBlockSize - 1)) < kLargeObjectHeaderSize)
            return nullptr;
        return reinterpret_cast<void*>((value & kGCBlockMask) + kLargeObjectHeaderSize);
    case PageLargeContinuation: {
        uintptr_t page = value & kGCBlockMask;
        while (m_pageMap.kindOf(page) == PageLargeContinuation)
            page -= kGCBlockSize;
        return reinterpret_cast<void*>(page + kLargeObjectHeaderSize);
    }
    default:
        return nullptr;
    }
}

void GC::signalDependentAllocation(size_t bytes, int kind)
{
    if (kind == 0 || kind == 1)
        m_dependentBytes[kind] += bytes;
    m_policy.dependentAllocation(bytes);
    // The difference is made in 64 bits and held at INT32_MIN, so that it still fits the 32-bit
    // budget. A budget of 100 and a report of 300 leave -200, which starts collection work at
    // once.
    int64_t budget = int64_t(m_policy.budget) - int64_t(bytes);
    m_policy.budget = budget < INT32_MIN ? INT32_MIN : int32_t(budget);
    if (m_policy.budget < 0)
        collectionWork();
}

void GC::signalDependentDeallocation(size_t bytes, int kind)
{
    if (kind == 0 || kind == 1)
        m_dependentBytes[kind] -= bytes;
    m_policy.dependentDeallocation(bytes);
    int64_t budget = int64_t(m_policy.budget) + int64_t(bytes);
    m_policy.budget = budget > INT32_MAX ? INT32_MAX : int32_t(budget);
}

// The counts each allocator keeps as it allocates, frees and sweeps. A walk over every block
// and quick list gives the same number at a cost that grows with the heap; in stress mode,
// where speed does not matter, every answer is checked against it.
uint64_t GC::allocatedBytes() const
{
    uint64_t bytes = totalAllocatedBytes();
    if (m_stressInterval) {
        // The large total is taken from the same count on both sides, so the comparison tests the
        // small-object allocators.
        uint64_t walked = m_largeAlloc->totalBytes() + m_special8->liveBytes() + m_special16->liveBytes();
        for (const auto& allocators : m_allocators) {
            for (GCAlloc* allocator : allocators)
                walked += allocator->liveBytes();
        }
        if (walked != bytes) {
            std::fprintf(stderr, "collector: %llu bytes counted as allocated, %llu found in the blocks\n",
                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(walked));
            std::abort();
        }
    }
    return bytes;
}

uint64_t GC::totalAllocatedBytes() const
{
    uint64_t bytes = m_largeAlloc->totalBytes();
    for (const auto& allocators : m_allocators) {
        for (GCAlloc* allocator : allocators)
            bytes += allocator->totalAllocatedBytes();
    }
    return bytes + m_special8->totalAllocatedBytes() + m_special16->totalAllocatedBytes();
}

// Blocks, bit arrays and quick-list budget.

void* GC::allocBlock(size_t pages, int kind, bool zero, bool mayFail)
{
    int flags = HeapExpand;
    if (zero)
        flags |= HeapZero;
    if (mayFail)
        flags |= HeapCanFail;
    void* block = heapAllocPages(m_heap, pages, flags);
    if (!block)
        return nullptr;
    adoptBlock(block, pages, kind);
    return block;
}

void GC::adoptBlock(void* block, size_t pages, int kind)
{
    // A large object of 3 pages gets one first page and two continuation pages, which is what lets
    // findObjectStart walk back to its header. In other blocks the pages share one kind.
    if (kind == PageLargeFirst) {
        m_pageMap.setKind(m_heap, block, 1, PageLargeFirst);
        if (pages > 1)
            m_pageMap.setKind(m_heap, static_cast<char*>(block) + kGCBlockSize, pages - 1, PageLargeContinuation);
    } else {
        m_pageMap.setKind(m_heap, block, pages, kind);
    }
    m_policy.blocksAdded(pages);
    m_pagesTakenInCycle += pages;
}

void GC::freeBlock(void* block, size_t pages)
{
    // The map entry goes first, since the heap may hand the pages out again as soon as it has
    // them.
    disownBlock(block, pages);
    heapFreePages(m_heap, block);
}

void GC::disownBlock(void* block, size_t pages)
{
    m_pageMap.clearKind(block, pages);
    m_policy.blocksRemoved(pages);
}

uint8_t* GC::allocBits(int bytes, int sizeClass)
{
    // An array from the free list has only its link cleared; the rest comes back as it was when
    // freed. So code that counts on zero bits must clear the array before freeBits.
    if (FreeBits* bits = m_bitArrayFreeLists[sizeClass]) {
        m_bitArrayFreeLists[sizeClass] = bits->next;
        std::memset(bits, 0, sizeof(FreeBits));
        return reinterpret_cast<uint8_t*>(bits);
    }
    // An array of 4 bytes takes 8, as a freed one has to hold the link of the free list.
    size_t request = bytes == 4 ? 8 : size_t(bytes);
    for (;;) {
        if (!m_currentBitsPage) {
            auto** page = static_cast<void**>(heapAllocPages(m_heap, 1, HeapExpand | HeapZero));
            *page = m_bitsPages;
            m_bitsPages = page;
            m_currentBitsPage = reinterpret_cast<uint8_t*>(page);
            m_currentBitsUsed = sizeof(void*);
        }
        size_t rest = kGCBlockSize - m_currentBitsUsed;
        if (rest >= request) {
            uint8_t* bits = m_currentBitsPage + m_currentBitsUsed;
            m_currentBitsUsed += request;
            if (rest == request)
                m_currentBitsPage = nullptr;
            return bits;
        }
        // Give the rest of the page to the first class whose arrays fit into it.
        if (rest >= 8) {
            // With 24 bytes left and a request for 32, the 24 go as one array to the first class
            // that needs no more than that, and the next turn of the loop takes a new page.
            for (int c = 0; c < GCAlloc::kSizeClassCount; c++) {
                size_t classBytes = kGCBlockSize >> m_allocators[GCAlloc::KindPlain][c]->bitsShiftValue();
                classBytes = classBytes == 4 ? 8 : classBytes;
                if (classBytes <= rest) {
                    freeBits(m_currentBitsPage + m_currentBitsUsed, c);
                    break;
                }
            }
        }
        m_currentBitsPage = nullptr;
    }
}

void GC::freeBits(uint8_t* bits, int sizeClass)
{
    auto* free = reinterpret_cast<FreeBits*>(bits);
    free->next = m_bitArrayFreeLists[sizeClass];
    m_bitArrayFreeLists[sizeClass] = free;
}

// Coalesces quick lists until the budget exceeds the request, for at most two full rounds. The
// cursor takes the kinds of one size class before the next class, and is kept between calls, so
// the work goes around the allocators.
void GC::obtainQuickListBudget(uint64_t bytes)
{
    static constexpr uint32_t kAllocatorCount = GCAlloc::kKindCount * GCAlloc::kSizeClassCount;
    for (uint32_t visited = 0; bytes >= m_quickListBudget && visited < 2 * kAllocatorCount; visited++) {
        uint32_t cursor = m_quickListCursor;
        m_allocators[cursor % GCAlloc::kKindCount][cursor / GCAlloc::kKindCount]->coalesceQuickList();
        m_quickListCursor = (cursor + 1) % kAllocatorCount;
    }
    // If two rounds were not enough, the budget is set to zero rather than below it. With 100
    // left, a request of 30 leaves 70.
    m_quickListBudget = bytes >= m_quickListBudget ? 0 : m_quickListBudget - bytes;
}

void GC::coalesceAllQuickLists()
{
    for (auto& allocators : m_allocators) {
        for (GCAlloc* allocator : allocators)
            allocator->coalesceQuickList();
    }
    m_special8->coalesceQuickList();
    m_special16->coalesceQuickList();
}

// The item stays in its block, marked as pending, and is wiped past its start so that what it held
// no longer leads to other objects. The bits must be read before BitFinalizable is cleared, as
// they decide whether the first word or only the first byte is kept.
void GC::freeNotNow(void* item)
{
    uint8_t& bits = objectBitsOf(item);
    size_t size = isLargeObject(item) ? largeHeaderOf(item)->size : blockHeaderOf(item)->size;
    if (bits & (BitFinalizable | BitExactTrace))
        std::memset(static_cast<char*>(item) + sizeof(void*), 0, size - sizeof(void*));
    else
        std::memset(static_cast<char*>(item) + 1, 0, size - 1);
    bits = uint8_t((bits & ~BitFinalizable) | BitFreePending);
    if (bits & BitHasWeakRef)
        clearWeakRef(item, false);
}

void GC::limitMarkStacks(int segments)
{
    // The limit holds for each stack on its own, so the two together may use twice as many
    // segments.
    m_markStack.setSegmentLimit(segments);
    m_barrierStack.setSegmentLimit(segments);
}

} // namespace grumel
