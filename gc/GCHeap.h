#pragma once

#include "gc/FixedMalloc.h"
#include "gc/GCHeapConfig.h"
#include "gc/HeapPointerList.h"
#include "gc/MemoryStatus.h"
#include "gc/SpinLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace grumel {

class DeferredFreeList;
class EnterFrame;
class GC;
class GCHeap;

// One entry of the block table per page. The entry of a block's first page
// describes the block; the entries of its other pages are empty (all zero).
struct HeapBlock {
    char* baseAddr;
    uint64_t size; // pages; 0 in empty and run-end entries
    uint64_t sizePrevious; // size of the block just before in the same run; 0 for a run's first
    HeapBlock* prev; // free-list links, both null while the block is in use
    HeapBlock* next;
    bool committed;
    bool dirty; // the pages may hold non-zero bytes

    bool isFree() const { return next != nullptr; }
    char* endAddr() const { return baseAddr + size * 4096; }
};

// One record per reservation of address space.
struct HeapRegion {
    HeapRegion* next; // the list holds the most recent region first
    char* baseAddr;
    char* reserveTop;
    char* commitTop; // pages above it are reserved only and have no table entries
    uint64_t blockId; // table index of the first page; kDirectMappedRegion for a directly mapped block
};

// The heap's one partition: its regions, block table and free lists.
struct HeapPartition {
    static constexpr int kNumFreeLists = 30;

    GCHeap* heap;
    int32_t index;
    HeapRegion* freeRegionRecords;
    HeapRegion* nextRegionRecord; // null when the current record page is used up
    HeapRegion* regions;
    HeapBlock* blocks;
    size_t blocksLength;
    size_t decommittedPages;
    size_t regionRecordPages;
    HeapBlock freeLists[kNumFreeLists]; // sentinels of circular lists
    size_t directlyMappedPages;
    size_t allocatedPages;
};

// The process-wide page heap: whole 4 KB blocks for every allocator of the
// garbage-collected heap. It reserves address space in regions, commits and
// decommits pages inside them, enforces a hard and a soft limit, tells its
// memory-status listeners of changes and aborts to the thread's entry frame
// when memory runs out.
class GCHeap {
public:
    enum AllocFlags : int {
        kExpand = 1,
        kZero = 2,
        kProfile = 4, // accepted and without effect
        kCanFail = 8,
        kNoOOMHandling = 0x10, // no status notifications nor release requests during the call
    };
    static constexpr size_t kBlockSize = 4096;
    static constexpr int kNumFreeLists = HeapPartition::kNumFreeLists;
    static constexpr uint64_t kDirectMappedRegion = 0xffffffff;
    static constexpr size_t kExpansionGranule = 32; // pages
    static constexpr size_t kDefaultReservation = 4096; // pages
    static constexpr size_t kDirectMappingThreshold = 256; // pages
    static constexpr size_t kSplitThreshold = 32; // pages
    static constexpr size_t kMaxBlockPages = size_t(1) << 32; // 16 TB, far beyond any address space we get
    // Freed direct mappings stay mapped, at most so many and so many pages together, for the
    // next large request they fit: tables and lists that grow and are dropped round after
    // round would otherwise have the system map, fault in and unmap the same sizes each time.
    static constexpr size_t kRetainedMappings = 4;
    static constexpr size_t kRetainedPagesLimit = 4096; // 16 MB

    // Creates the process's heap; aborts with out of memory when the initial
    // expansion fails.
    static void init(const GCHeapConfig& config = GCHeapConfig());
    // Destroys the heap and returns the bytes leaked in FixedMalloc.
    static size_t destroy();
    // The heap, or null when none exists.
    static GCHeap* instance() { return s_instance.load(std::memory_order_acquire); }

    // Blocks of whole pages. `alignment` is in pages, a power of two.
    void* alloc(size_t pages, int flags = kExpand, size_t alignment = 1);
    void free(void* address);
    // The page count of the in-use block at the address; 0 when there is none.
    size_t size(const void* address);

    // The caller holds the heap lock.
    bool expandHeap(size_t pages, int& error);
    // Gives free committed pages back to the system. A collector that has just swept passes
    // the pages it expects to allocate before its next collection: giving those back would
    // only have the system fault them in again, page by page, a moment later.
    void decommit(size_t pagesKept = 0);

    HeapBlock* addrToBlock(const void* address) const;
    HeapBlock* blockContaining(const void* address) const;
    HeapRegion* addrToRegion(const void* address) const;

    // Diagnostics through gcLog.
    void dumpHeapRep();
    void reportUnfreedBlocks();

    // Memory status and listeners.
    MemoryStatus memoryStatus() const { return m_status; }
    void addStatusListener(MemoryStatusListener*);
    void removeStatusListener(MemoryStatusListener*);
    void addGC(GC*);
    void removeGC(GC*);
    const HeapPointerList& collectors() const { return m_collectors; }
    // The caller holds the heap lock.
    void requestMemoryRelease(size_t pages);
    void changeMemoryStatus(MemoryStatus);
    void signalExternalAllocation(size_t bytes);
    void signalExternalDeallocation(size_t bytes);
    void signalExternalFreeMemory(size_t bytes);

    // systemAlloc's failure path: asks the listeners for memory once, aborts on a later attempt.
    void handleMallocFailure(size_t size, int attempt);

    // Out-of-memory abort and entry frames.
    [[noreturn]] void abortOutOfMemory();
    [[noreturn]] static void abortObjectTooLarge();
    [[noreturn]] static void abortInconsistentState(const char* text);
    static bool isEntryRefused();
    static void enterLockInit();
    static void enterLockReset();
    static SpinLock& enterLock() { return s_enterLock; }
    EnterFrame* enterFrame() const;
    uint32_t entryCount() const { return m_entryCount; }
    // The process globals keep the heap alive past an abort while they exist. Engines and
    // players on several threads take and give back their holds at once: the count is atomic.
    void preventDestruction() { m_destructionPrevention.fetch_add(1, std::memory_order_relaxed); }
    void allowDestruction() { m_destructionPrevention.fetch_sub(1, std::memory_order_relaxed); }

    // The calling thread's memory-protection record (its deferred frees), or null.
    DeferredFreeList* memProtectRecord() const
    {
        // Most frees happen with no scope open anywhere; they skip the thread-local read.
        return m_memProtectRecords.load(std::memory_order_relaxed) ? threadMemProtectRecord() : nullptr;
    }
    void setMemProtectRecord(DeferredFreeList*);

    // Figures, in pages unless stated.
    size_t heapSize() const; // the size every limit is measured against
    size_t committedPages() const;
    size_t freeCommittedPages() const { return committedPages() - allocatedPages(); }
    size_t allocatedPages() const { return m_partition.allocatedPages; }
    size_t tableEntries() const { return m_partition.blocksLength; }
    size_t decommittedPages() const { return m_partition.decommittedPages; }
    size_t directlyMappedPages() const { return m_partition.directlyMappedPages; }
    // Pages of freed direct mappings kept for reuse: committed, not allocated.
    size_t retainedPages() const { return m_retainedPages; }
    size_t externalPressureBytes() const { return m_externalPressure; }
    size_t peakHeapBytes() const { return m_peakHeapBytes; }
    size_t reservedBytes() const;
    const HeapPartition& partition() const { return m_partition; }
    // The committed and allocated pages read together under the heap's lock, for readers on
    // any thread (System.totalMemory, telemetry): the parts of the committed sum change one by
    // one while another thread grows, decommits or frees, and a sum read between them can be
    // far from either value. The figures above are for the heap's own code, under its lock.
    struct PageFigures {
        size_t committed;
        size_t allocated;
    };
    PageFigures pageFigures();

    GCHeapConfig& config() { return m_config; }
    OwnedSpinLock& lock() { return m_lock; }
    FixedMalloc& fixedMalloc() { return m_fixedMalloc; }
    bool isOOMHandlingOn() const { return m_oomHandling; }

    // The pages a decommit gives back for these figures (pages). Free pages count beyond a
    // quarter of the committed ones only past the pages kept for coming allocations; the
    // limits are kept whatever is expected.
    static size_t decommitTargetFor(size_t committed, size_t allocated, size_t hardLimit, size_t softLimit,
        size_t initialSize, size_t pagesKept = 0);

    // The free list that holds blocks of so many pages.
    static int freeListIndex(size_t pages);
    // Pages to skip from the block's first page to one aligned to `alignment` pages.
    static size_t alignmentGap(const void* address, size_t alignment);

private:
    explicit GCHeap(const GCHeapConfig&);
    ~GCHeap();

    // Blocks and free lists (the caller holds the lock).
    void* allocBlock(size_t pages, int flags, size_t alignment, bool& dirty);
    HeapBlock* findFreeBlock(size_t pages, size_t alignment);
    HeapBlock* findCommitCandidate(HeapBlock* start, size_t pages, size_t alignment);
    HeapBlock* commitCandidateRun(HeapBlock* first, size_t pages, size_t alignment);
    HeapBlock* takeFromFreeBlock(HeapBlock*, size_t pages, size_t alignment);
    HeapBlock* split(HeapBlock*, size_t pages);
    void addToFreeList(HeapBlock*, bool merge = true);
    void addDecommittedToFreeList(HeapBlock*);
    void linkBefore(HeapBlock*, HeapBlock* before);
    static void clearEntry(HeapBlock*);
    void removeFromList(HeapBlock*);
    void freeBlock(HeapBlock*);
    HeapBlock* nextBlock(HeapBlock* block) const { return block + block->size; }
    HeapBlock* previousBlock(HeapBlock* block) const
    {
        return block->sizePrevious ? block - block->sizePrevious : nullptr;
    }
    bool isLastRunEnd(HeapBlock* block) const { return block->size == 0; }
    void* allocDirectMapping(size_t pages, size_t alignment);
    void freeDirectMapping(HeapRegion*, void* address);
    // A kept mapping of at least `pages` pages and not much more, aligned, cut to `pages`;
    // null when none fits.
    char* takeRetainedMapping(size_t pages, size_t alignment);
    // Gives kept mappings back to the system, the oldest first, until at least `pages`
    // pages went; returns the pages given back.
    size_t releaseRetainedMappings(size_t pages);
    bool tryToGrow(size_t pages, size_t alignment, void*& result, bool& dirty);
    bool expandHeapInternal(size_t pages, int& error);
    size_t tablePagesFor(size_t entries) const;
    void moveTable(HeapBlock* newTable, size_t newCapacityEntries);
    void updatePeak();

    // Region records.
    bool haveRegionRecordRoom() const;
    bool ensureRegionRecord(bool mayExpand);
    HeapRegion* newRegion(char* base, char* reserveTop, char* commitTop, uint64_t blockId);
    void freeRegion(HeapRegion*);
    void addRecordPage(char* page);

    // Decommit.
    void removeBlockAfterFailedDecommit(HeapBlock*);
    void removeTableEntries(size_t index, size_t pages);
    // Writes the region dump; returns the bytes reserved (0 when it could not be written).
    size_t dumpRegions();
    bool isRegionRecordPage(const HeapBlock*) const;

    // Limits and status (the caller holds the lock).
    void checkForSoftLimitExceeded();
    void checkForStatusReturnToNormal();
    bool isOverSoftLimit(size_t heapPages) const;
    bool isPastLimitsForOptionalMemory() const;

    void releaseAllRegions();
    DeferredFreeList* threadMemProtectRecord() const;
    void destroyUnderEnterLock();
    void addToList(HeapPointerList&, void* item);
    template <typename Visit, typename Done> size_t visitStatusListeners(Visit, Done);

    GCHeapConfig m_config;
    HeapPartition m_partition {};
    HeapBlock* m_tableBlock { nullptr }; // the in-use block holding the table
    struct RetainedMapping {
        char* base;
        size_t pages;
    };
    RetainedMapping m_retained[kRetainedMappings] {}; // the oldest first
    size_t m_retainedCount { 0 };
    size_t m_retainedPages { 0 };
    size_t m_peakHeapBytes { 0 };
    bool m_expandedOnce { false };
    OwnedSpinLock m_lock;
    MemoryStatus m_status { MemoryStatus::Normal };
    MemoryStatus m_statusBeforeAbort { MemoryStatus::Normal };
    size_t m_externalPressure { 0 };
    bool m_oomHandling { true };
    bool m_statusNotificationBeingSent { false };
    bool m_abortStatusNotificationSent { false };
    HeapPointerList m_collectors;
    HeapPointerList m_statusListeners;
    size_t m_statusListenerCursor { 0 };
    uintptr_t m_enterFrameKey { 0 };
    bool m_enterFrameKeyCreated { false };
    uintptr_t m_memProtectKey { 0 };
    bool m_memProtectKeyCreated { false };
    std::atomic<uint32_t> m_memProtectRecords { 0 }; // threads with a record installed
    uint32_t m_entryCount { 0 };
    std::atomic<uint32_t> m_destructionPrevention { 0 };
    FixedMalloc m_fixedMalloc;

    friend class EnterFrame;
    // Read without the entry lock by threads that ask whether a heap exists, while another
    // thread may be destroying it.
    static std::atomic<GCHeap*> s_instance;
    static SpinLock s_enterLock;
    static bool s_enterLockInitialized;
    static size_t s_leakedBytes;
};

} // namespace grumel
