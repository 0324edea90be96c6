#pragma once

#include "gc/CollectionPolicy.h"
#include "gc/GCAlloc.h"
#include "gc/GCBlock.h"
#include "gc/GCHashtable.h"
#include "gc/GCHooks.h"
#include "gc/GCLargeAlloc.h"
#include "gc/GCMarkStack.h"
#include "gc/GCObject.h"
#include "gc/MemoryStatus.h"
#include "gc/ZeroCountTable.h"
#include "gc/internal/CollectorPageMap.h"
#include "gc/internal/SpinLock.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace grumel {

class GCHeap;
class GCRoot;
class GCObserver;
class GCEnterScope;
class RootedMemoryRoot;

// Modes of a collector.
enum CollectorMode : uint32_t {
    CollectorDisabled = 1,
    CollectorGreedy = 2,
    CollectorIncremental = 3,
    CollectorNonIncremental = 4,
};

// Settings given to a collector at construction, in this order. Three fields are carried
// for the callers that fill them but never read.
struct CollectorSettings {
    uint32_t lowerLimit { 256 };
    uint32_t reserved { 0 };
    bool reservedFlag { true };
    bool referenceCounting { true };
    bool unusedFlag { false };
    bool minimalSlices { false };
    uint32_t mode { CollectorIncremental };
};

// The collector start-up settings kept in the player's platform globals.
struct GCInitialSettings {
    uint32_t lowerLimit { 256 };
    bool referenceCounting { true };
    bool unusedFlag { false };
    bool minimalSlices { false };
    bool incremental { true };
};
CollectorSettings collectorSettingsFrom(const GCInitialSettings& initial);

// Attaches a sampler to the collector of the thread's current entry frame when that
// collector has none; null detaches. Nothing happens without an entry frame.
void installAllocationSampler(AllocationSampler* sampler);

// One garbage collector: deferred reference counting with a zero-count table combined
// with incremental mark and sweep, over blocks taken from the process's page heap.
class GC : public MemoryStatusListener {
public:
    GC(GCHeap* heap, const CollectorSettings& settings = CollectorSettings());
    ~GC() override;
    GC(const GC&) = delete;
    GC& operator=(const GC&) = delete;

    // A release request (status None) makes the collector run a full collection.
    void memoryStatusChange(MemoryStatus oldStatus, MemoryStatus newStatus) override;

    // Allocation.
    inline void* alloc(size_t size, int flags);
    void* allocExtra(size_t size, size_t extra, int flags);
    void* allocLarge(size_t size, int flags);
    static void freeObject(void* item) { blockHeaderOf(item)->alloc->free(item); }
    void* findObjectStart(const void* address);
    void signalDependentAllocation(size_t bytes, int kind);
    void signalDependentDeallocation(size_t bytes, int kind);

    // Collection.
    void collect(bool scanStack = true, bool full = true);
    void collectionWork();
    void startIncrementalMark();
    void incrementalMarkSlice();
    void finishIncrementalMark(bool scanStack, bool full);
    void sweep();
    void finishLazySweep();
    void clearMarks();
    void pauseForCollectionIfImminent(double imminence);
    void requestFullCollection() { m_policy.fullCollectionRequested = true; }
    // Stress mode, for tests: every `interval` allocations run a full collection and a
    // zero-count reap, so that an object kept alive by nothing the collector can see dies at
    // once; 0 turns it off. A collector starts with the heap's "GLIMT_GC_STRESS".
    void setStressInterval(uint32_t interval);
    uint32_t stressInterval() const { return m_stressInterval; }

    // Marking used by exact tracers, barriers and the sampler.
    void markPointer(const void* object);
    void markAtom(uintptr_t value);
    bool markStackPush(const void* object);
    // Marks the collector's object that starts at the address; any other address (memory the
    // collector does not own, a pointer into an object) is left alone.
    void markIfManaged(const void* address);

    // Write barriers.
    static inline void writeBarrier(GC* gc, const void* container, void* slot, const void* value);
    static inline void writeBarrierRC(GC* gc, const void* container, void* slot, uintptr_t value);
    static void writeBarrierRCSlot(void* slot, uintptr_t value);
    static void writeBarrierSlot(void* slot, const void* value);
    static inline void clearRCSlot(void* slot);
    static void barrierTrapAnyAddress(GC* gc, const void* address);
    static void movePointersWithBarrier(GC* gc, void* object, size_t to, size_t from, size_t count, bool zero);
    static void reversePointersWithBarrier(GC* gc, void* object, size_t offset, size_t count);
    static inline void incrementRef(uintptr_t value);
    static inline void decrementRef(uintptr_t value);

    // Roots, rooted memory and scratch memory.
    void addRoot(GCRoot* root);
    void removeRoot(GCRoot* root);
    void* allocRootedMemory(size_t size);
    // Rooted memory that its owner uses as a stack: scanned and pinned from its start up to
    // *top only, a pointer into the block that the owner moves without calling the collector
    // (what lies above it was released). Freed with freeRootedMemory.
    void* allocRootedStack(size_t size, char* const* top);
    void freeRootedMemory(void* memory);
    struct ScratchMark {
        GC* gc;
        char* top;
    };
    // Last-in first-out memory scanned as the stack is (the interpreter's frames among it).
    // The quick paths are inline: a call that fits its segment takes a few instructions.
    inline void* scratchAlloc(size_t size, ScratchMark& mark);
    inline void scratchReleaseTo(const ScratchMark& mark);
    void callWithStackRooted(void (*function)(void* data), void* data);

    // Weak references.
    GCWeakRef* getWeakRef(const void* object);
    void clearWeakRef(const void* object, bool allowShrink);
    GCWeakRef* emptyWeakRef() const { return m_emptyWeakRef; }

    // Thread ownership (enter scopes).
    bool lockForThread(GCEnterScope* scope, bool runPendingWork, bool tryOnly);
    void unlockForThread(bool runPendingWork, GC* previousGC);
    void abandonCollection();
    int enterCount() const { return m_enterCount; }
    GCEnterScope* enterScope() const { return m_enterScope; }
    bool isOwnedByCurrentThread() const { return m_enterCount > 0 && m_lock.isHeldByCurrentThread(); }

    // State and figures.
    bool isMarking() const { return m_marking; }
    bool isCollecting() const { return m_collecting; }
    bool isPresweepRunning() const { return m_presweepRunning; }
    bool isDestroying() const { return m_destroying; }
    bool isIncremental() const { return m_incremental; }
    bool isGreedy() const { return m_greedy; }
    bool isCollectionDisabled() const { return m_collectionDisabled; }
    bool usesReferenceCounting() const { return m_referenceCounting; }
    bool markStackOverflowed() const { return m_markStackOverflow; }
    uint32_t collectionCount() const { return m_collectionCount; }
    uint8_t epoch() const { return m_epoch; }
    CollectionPolicy& policy() { return m_policy; }
    ZeroCountTable& zeroCountTable() { return m_zeroCountTable; }
    CollectorPageMap& pageMap() { return m_pageMap; }
    GCHeap* heap() const { return m_heap; }
    uint64_t allocatedBytes() const;
    uint64_t totalAllocatedBytes() const;
    uint64_t dependentBytes(int kind) const { return m_dependentBytes[kind]; }

    // Attachments.
    void setCore(CollectorCore* core) { m_core = core; }
    CollectorCore* core() const { return m_core; }
    void setTelemetry(TelemetrySink* sink) { m_telemetry = sink; }
    TelemetrySink* telemetry() const { return m_telemetry; }
    void setAllocationSampler(AllocationSampler* sampler);
    AllocationSampler* allocationSampler() const { return m_allocationSampler; }
    void reportAllocation(const void* item, size_t size)
    {
        if (m_allocationSampler)
            m_allocationSampler->recordAllocation(item, size);
    }
    void reportDeallocation(const void* item, size_t size)
    {
        if (m_allocationSampler)
            m_allocationSampler->recordDeallocation(item, size);
    }

    // Limits the segments of both mark stacks, so that overflow handling can be exercised.
    void limitMarkStacks(int segments);

private:
    friend class GCAlloc;
    friend class GCLargeAlloc;
    friend class GCRoot;
    friend class GCObserver;
    friend class GCWeakRef;
    friend class ZeroCountTable;
    friend class RCObject;
    friend class CollectionPolicy;
    friend void callStackRootedThunk(void*, void*);

    // Blocks and bit arrays.
    void* allocBlock(size_t pages, int kind, bool zero, bool mayFail);
    void freeBlock(void* block, size_t pages);
    // The collector's side of taking and giving back a block that stays with the page heap
    // meanwhile (a recycled large block): its pages' kinds and the policy's figures.
    void adoptBlock(void* block, size_t pages, int kind);
    void disownBlock(void* block, size_t pages);
    uint8_t* allocBits(int bytes, int sizeClass);
    void freeBits(uint8_t* bits, int sizeClass);
    void obtainQuickListBudget(uint64_t bytes);
    void returnQuickListBudget(uint64_t bytes) { m_quickListBudget += bytes; }
    void freeNotNow(void* item);
    void coalesceAllQuickLists();
    void queueBlockToFree(GCBlock* block)
    {
        block->next = m_blocksToFree;
        m_blocksToFree = block;
    }
    void queueLargeObjectToFree(LargeObjectHeader* header)
    {
        header->next = m_largeObjectsToFree;
        m_largeObjectsToFree = header;
    }

    // Marking.
    void markItem(uintptr_t value, bool interior);
    void traceObject(void* object);
    void scanRange(const void* start, size_t size, int kind, const void* owner, bool interior);
    void drainMarkStack();
    void processMarkItems(size_t count);
    void handleTypedItem();
    void handleMarkStackOverflow();
    void flushBarrierStack();
    void markAllRoots(bool deep, bool stackMemoryOnly);
    void stressStep();
    void scanThreadStack();
    static void scanStackRange(void* stackPointer, void* argument);
    void pushOrOverflow(const void* object, uint8_t& bits);
    bool pushTyped(std::initializer_list<uintptr_t> words);
    void removeRootItems(GCRoot* root);
    void clearRootSentinels();
    void markWeakRefsAndClearDead();
    void logMarkSlice(uint32_t objects, uint64_t bytes, uint64_t startTicks);

    // Barriers.
    inline void greyIfBlack(const void* container);
    void barrierTrapPush(const void* object);
    void* containerOfSlot(const void* slot);

    // Sweeping.
    void sweepAllocators();
    size_t releaseSweptBlocks();
    size_t releaseLargeObjectsToFree();

    // Observers and rooted memory.
    void notifyBeforeSweep();
    void notifyAfterSweep();
    void notifyBeforeReap();
    void notifyAfterReap();
    void notifyBeforeReapObject(void* object);
    void pinRootedMemory();
    void pushScratchSegment(size_t size);
    void* scratchAllocInNewSegment(size_t size, ScratchMark& mark);
    void scratchReleaseSegments(const ScratchMark& mark);
    void linkRootedMemory(RootedMemoryRoot* root);
    void unlinkRootedMemory(RootedMemoryRoot* root);
    void runPendingWork();
    double secondsSinceCreation() const;

    // Mode flags.
    bool m_greedy;
    bool m_collectionDisabled;
    bool m_incremental;
    bool m_referenceCounting;
    bool m_zeroCountFlag { false };
    bool m_minimalSlices;
    uint32_t m_stressInterval { 0 };
    uint32_t m_stressCount { 0 };

    GCRoot* m_rootedMemory { nullptr };
    CollectionPolicy m_policy;
    uint64_t m_creationTime;
    uint32_t m_markedAtStart { 0 };
    uint32_t m_collectionCount { 0 };
    uint64_t m_finalMarkStart { 0 };
    GCWeakRef* m_emptyWeakRef { nullptr };
    uint64_t m_dependentBytes[2] {};
    TelemetrySink* m_telemetry { nullptr };

    // The holder of the lock is the owner thread.
    OwnedSpinLock m_lock;
    uintptr_t m_savedStackLimit { 0 };

    struct FreeBits {
        FreeBits* next;
    };
    FreeBits* m_bitArrayFreeLists[GCAlloc::kSizeClassCount] {};
    uint8_t* m_currentBitsPage { nullptr };
    size_t m_currentBitsUsed { 0 };
    void** m_bitsPages { nullptr };

    GCHashtable m_weakRefTable;

    bool m_destroying { false };
    bool m_marking { false };
    bool m_collecting { false };
    bool m_presweepRunning { false };
    int32_t m_markDepth { 0 };
    GCEnterScope* m_enterScope { nullptr };
    int32_t m_enterCount { 0 };

    GCMarkStack m_markStack;
    GCMarkStack m_barrierStack;
    bool m_markStackOverflow { false };
    bool m_fullCollectionRunning { false };
    static constexpr int32_t kMarkRecursionDepth = 20;
    int32_t m_markRecursionBudget { kMarkRecursionDepth };

    uint8_t m_sizeClassIndex[246];
    GCAlloc** m_allocatorTable[8];
    CollectorCore* m_core { nullptr };
    CollectorPageMap m_pageMap;

    GCAlloc* m_allocators[GCAlloc::kKindCount][GCAlloc::kSizeClassCount] {};
    GCAlloc* m_special8 { nullptr };
    GCAlloc* m_special16 { nullptr };
    GCLargeAlloc* m_largeAlloc { nullptr };

    GCHeap* m_heap;
    uint8_t m_epoch { 1 };
    GCBlock* m_blocksToFree { nullptr };
    LargeObjectHeader* m_largeObjectsToFree { nullptr };
    // Pages taken from the heap since the last sweep: what the program allocates in one
    // cycle, explicit frees included, which the next cycle will take again.
    size_t m_pagesTakenInCycle { 0 };
    uint64_t m_quickListBudget { 1966080 };
    uint32_t m_quickListCursor { 0 };

    SpinLock m_rootListLock;
    GCRoot* m_roots { nullptr };
    GCObserver* m_observers { nullptr };
    // The observers that may listen to each reaped object: none, and a reap asks no one.
    uint32_t m_reapedObjectListeners { 0 };

    ZeroCountTable m_zeroCountTable;

    // The scratch area grows by segments of at least this size; each is scanned up to the
    // area's top only, so a large one costs the collector nothing while little of it is used.
    static constexpr size_t kScratchSegmentSize = 32 * 1024;
    struct ScratchSegment {
        char* start;
        char* end;
        ScratchSegment* previous;
    };
    ScratchSegment* m_scratch { nullptr };
    char* m_scratchTop { nullptr };
    // The last segment released, kept for the next growth: a call chain that goes back and
    // forth across a segment's end (the interpreter's frames) takes no allocation each time.
    // It is scanned as empty while it waits.
    ScratchSegment* m_spareScratch { nullptr };
    void freeScratchSegment(ScratchSegment* segment);

    AllocationSampler* m_allocationSampler { nullptr };
};

[[gnu::always_inline]] inline void* GC::scratchAlloc(size_t size, ScratchMark& mark)
{
    // Segments end on a multiple of 8 from their start, so a size that fits fits rounded up.
    if (m_scratch && size <= size_t(m_scratch->end - m_scratchTop)) [[likely]] {
        mark = { this, m_scratchTop };
        void* memory = m_scratchTop;
        m_scratchTop += (size + 7) & ~size_t(7);
        return memory;
    }
    return scratchAllocInNewSegment(size, mark);
}

[[gnu::always_inline]] inline void GC::scratchReleaseTo(const ScratchMark& mark)
{
    // The quick path reads the mark before it releases anything: the mark may lie in the
    // memory released.
    if (m_scratch && mark.top >= m_scratch->start && mark.top <= m_scratch->end) [[likely]] {
        m_scratchTop = mark.top;
        return;
    }
    scratchReleaseSegments(mark);
}

// Allocates one managed object of a size and flags.
inline void* GC::alloc(size_t size, int flags)
{
    if (m_core && m_core->isSamplePending()) [[unlikely]]
        m_core->takePendingSample();
    if (size <= kLargestSmallObject) [[likely]] {
        size_t index = size ? (size - 1) >> 3 : 0;
        return m_allocatorTable[(flags & 0x0e) >> 1][m_sizeClassIndex[index]]->alloc(flags);
    }
    return allocLarge(size, flags);
}

inline void* GCAlloc::alloc(int flags)
{
    GC* gc = m_gc;
    if ((gc->m_policy.budget -= int32_t(m_itemSize)) < 0) [[unlikely]]
        gc->collectionWork();
    void* item = m_quickList;
    if (!item) [[unlikely]]
        return allocSlow(flags);
    m_totalAllocatedBytes += m_itemSize;
    m_quickList = *static_cast<void**>(item);
    *static_cast<void**>(item) = nullptr;
    objectBitsOf(item) = uint8_t(flags & (BitFinalizable | BitExactTrace));
    gc->reportAllocation(item, m_itemSize);
    m_quickListBudget++;
    return item;
}

// Reference counting of the count word, for objects of reference-counted blocks only.
inline void GC::incrementRef(uintptr_t value)
{
    void* object = reinterpret_cast<void*>(value & ~uintptr_t(7));
    if (!blockHeaderOf(object)->rcObject)
        return;
    uint32_t& word = RCObject::compositeOf(object);
    if (word == 0 || (word & ZeroCountTable::kSticky))
        return;
    word++;
    if ((word & 0xFF) == 0xFF) {
        word |= ZeroCountTable::kSticky;
        return;
    }
    if (word & ZeroCountTable::kEntered) {
        collectorOf(object)->m_zeroCountTable.clearSlot(word);
        word &= ZeroCountTable::kLeavingMask;
    }
}

inline void GC::decrementRef(uintptr_t value)
{
    void* object = reinterpret_cast<void*>(value & ~uintptr_t(7));
    if (!blockHeaderOf(object)->rcObject)
        return;
    uint32_t& word = RCObject::compositeOf(object);
    if (word == 0 || (word & ZeroCountTable::kSticky) || (word & 0xFF) == 1)
        return;
    word--;
    if ((word & 0xFF) != 1)
        return;
    ZeroCountTable& table = collectorOf(object)->m_zeroCountTable;
    if (!table.tryAddFast(static_cast<RCObject*>(object), word))
        table.add(static_cast<RCObject*>(object));
}

inline void RCObject::incrementRef()
{
    GC::incrementRef(reinterpret_cast<uintptr_t>(this));
}

inline void RCObject::decrementRef()
{
    GC::decrementRef(reinterpret_cast<uintptr_t>(this));
}

// Tags 1, 2, 3, 4 and 7 carry a pointer; integers and booleans (5, 6) and empty slots (0)
// carry none. A pointer already marked or queued, as most are when a tracer meets them
// again, is passed over here without a call.
inline void GC::markAtom(uintptr_t value)
{
    if (!((0x9Eu >> (value & 7)) & 1))
        return;
    const void* object = reinterpret_cast<const void*>(value & ~uintptr_t(7));
    if (!object || (objectBitsOf(object) & (BitMarked | BitQueued)))
        return;
    markPointer(object);
}

inline void GC::greyIfBlack(const void* container)
{
    uint8_t& bits = objectBitsOf(container);
    if (!(bits & BitMarked))
        return;
    bits ^= BitMarked | BitQueued;
    barrierTrapPush(container);
}

inline void GC::writeBarrier(GC* gc, const void* container, void* slot, const void* value)
{
    if (gc->m_marking) [[unlikely]]
        gc->greyIfBlack(container);
    *static_cast<const void**>(slot) = value;
}

inline void GC::writeBarrierRC(GC* gc, const void* container, void* slot, uintptr_t value)
{
    if (gc->m_marking) [[unlikely]]
        gc->greyIfBlack(container);
    uintptr_t old = *static_cast<uintptr_t*>(slot);
    if (old >= 8)
        decrementRef(old);
    *static_cast<uintptr_t*>(slot) = value;
    if (value >= 8)
        incrementRef(value);
}

inline void GC::clearRCSlot(void* slot)
{
    uintptr_t old = *static_cast<uintptr_t*>(slot);
    if (old >= 8)
        decrementRef(old);
    *static_cast<uintptr_t*>(slot) = 0;
}

// A pointer member of a managed object, written only through a barrier: a counted one
// for reference-counted targets, a plain marking barrier otherwise.
template <typename T> class GCMember {
public:
    static constexpr bool kCounted = std::is_base_of_v<RCObject, T>;

    GCMember() = default;
    explicit GCMember(T* value) { set(value); }
    ~GCMember()
    {
        if constexpr (kCounted)
            GC::clearRCSlot(&m_value);
        else
            m_value = nullptr;
    }
    GCMember(const GCMember&) = delete;
    GCMember& operator=(const GCMember& other)
    {
        set(other.m_value);
        return *this;
    }
    GCMember& operator=(T* value)
    {
        set(value);
        return *this;
    }

    void set(T* value)
    {
        if constexpr (kCounted)
            GC::writeBarrierRCSlot(&m_value, reinterpret_cast<uintptr_t>(value));
        else
            GC::writeBarrierSlot(&m_value, value);
    }
    T* get() const { return m_value; }
    T* operator->() const { return m_value; }
    operator T*() const { return m_value; }

private:
    T* m_value { nullptr };
};

} // namespace grumel
