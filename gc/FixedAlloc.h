#pragma once

#include "gc/AllocationSampler.h"
#include "gc/SpinLock.h"

#include <cstddef>
#include <cstdint>

namespace grumel {

class FixedAlloc;
class GCHeap;

// The header at the start of each 4 KB block of a fixed-size allocator; items
// start 64 bytes into the block.
struct FixedBlock {
    void* firstFree; // items freed back
    char* nextItem; // next never-used item; null once the block has been used up
    FixedBlock* next;
    FixedBlock* prev;
    uint16_t numAlloc;
    uint16_t size;
    FixedBlock* nextFree;
    FixedBlock* prevFree;
    FixedAlloc* alloc;
};

// Items of one fixed size from whole heap pages, never scanned nor collected.
class FixedAlloc {
public:
    enum AllocFlags : int {
        kZero = 1,
        kCanFail = 2,
    };
    static constexpr size_t kBlockSize = 4096;
    static constexpr size_t kBlockHeaderSize = 64;

    FixedAlloc() = default;
    FixedAlloc(GCHeap* heap, uint32_t itemSize, int32_t partition = 0);
    FixedAlloc(const FixedAlloc&) = delete;
    FixedAlloc& operator=(const FixedAlloc&) = delete;
    ~FixedAlloc();

    void init(GCHeap* heap, uint32_t itemSize, int32_t partition = 0);
    // Returns every block to the heap.
    void destroy();

    // For a locked allocator the caller holds its lock.
    void* alloc(int flags = 0);
    // Frees an item of any fixed-size allocator; for a locked one the caller holds its lock.
    static void freeItem(void* item);
    // Takes back an item that reads as zero and whose free the sampler has been told of
    // already (a thread cache's item); for a locked allocator the caller holds its lock.
    static void releaseItem(void* item);

    bool owns(const void* address) const;
    // The start of the item that holds the address, or null.
    static void* itemStart(const void* address);
    static FixedAlloc* allocatorOf(const void* item) { return blockOf(item)->alloc; }

    // Asked bytes are not tracked and always 0.
    void getUsage(size_t& askedBytes, size_t& allocatedBytes) const;

    uint32_t itemSize() const { return m_itemSize; }
    uint32_t itemsPerBlock() const { return m_itemsPerBlock; }
    uint64_t numBlocks() const { return m_numBlocks; }

protected:
    static FixedBlock* blockOf(const void* item)
    {
        return reinterpret_cast<FixedBlock*>(reinterpret_cast<uintptr_t>(item) & ~(kBlockSize - 1));
    }

    // Set by a locked allocator: the lock is released around every call into the heap.
    SpinLock* m_lock { nullptr };

private:
    FixedBlock* createBlock(int flags);
    void freeBlock(FixedBlock*);
    void unlinkFromFreeList(FixedBlock*);

    GCHeap* m_heap { nullptr };
    int32_t m_partition { 0 };
    uint32_t m_itemsPerBlock { 0 };
    uint32_t m_itemSize { 0 };
    FixedBlock* m_firstBlock { nullptr };
    FixedBlock* m_lastBlock { nullptr };
    FixedBlock* m_firstFreeBlock { nullptr };
    uint64_t m_numBlocks { 0 };
};

// A fixed-size allocator used under its own spin lock. Each sits on cache lines of
// its own, so that threads working in neighbouring size classes do not contend.
class alignas(64) LockedFixedAlloc : public FixedAlloc {
public:
    LockedFixedAlloc() { m_lock = &m_ownLock; }
    LockedFixedAlloc(GCHeap* heap, uint32_t itemSize, int32_t partition = 0)
        : FixedAlloc(heap, itemSize, partition)
    {
        m_lock = &m_ownLock;
    }

    SpinLock& lock() { return m_ownLock; }

    void* lockedAlloc(int flags = 0)
    {
        m_ownLock.lock();
        void* item = alloc(flags);
        m_ownLock.unlock();
        // The sampler is told outside the lock: it may allocate itself.
        if (item)
            sampleAllocation(item, itemSize());
        return item;
    }

    void lockedFree(void* item)
    {
        m_ownLock.lock();
        freeItem(item);
        m_ownLock.unlock();
    }

private:
    SpinLock m_ownLock;
};

} // namespace grumel
