/*
 * Hands out items of one size from 4 KB blocks taken from the heap. Each block is on the list of
 * all blocks, and also on the free list while it has room, so alloc just looks at the first free
 * block. Masking an item's address yields its block header, which names the owning allocator; that
 * is how the static functions work from a bare pointer. A block goes back to the heap when its
 * last item is freed.
 */
#include "gc/FixedAlloc.h"

#include "gc/AllocationSampler.h"
#include "gc/GCHeap.h"

#include <cstdlib>
#include <cstring>

namespace grumel {

FixedAlloc::FixedAlloc(GCHeap* heap, uint32_t itemSize, int32_t partition)
{
    init(heap, itemSize, partition);
}

FixedAlloc::~FixedAlloc()
{
    destroy();
}

void FixedAlloc::init(GCHeap* heap, uint32_t itemSize, int32_t partition)
{
    m_heap = heap;
    m_partition = partition;
    m_itemSize = itemSize;
    // For 48-byte items this is 4032 / 48 = 84. An item must be large enough to hold a pointer,
    // because a freed one stores the free-list link in its first word.
    m_itemsPerBlock = static_cast<uint32_t>((kBlockSize - kBlockHeaderSize) / itemSize);
    m_firstBlock = nullptr;
    m_lastBlock = nullptr;
    m_firstFreeBlock = nullptr;
    m_numBlocks = 0;
}

void FixedAlloc::destroy()
{
    FixedBlock* block = m_firstBlock;
    m_firstBlock = nullptr;
    m_lastBlock = nullptr;
    m_firstFreeBlock = nullptr;
    m_numBlocks = 0;
    while (block) {
        // The link lies inside the block, so it is read before the block is given back.
        FixedBlock* next = block->next;
        m_heap->free(block);
        block = next;
    }
}

FixedBlock* FixedAlloc::createBlock(int flags)
{
    int heapFlags = GCHeap::kExpand | ((flags & kCanFail) ? GCHeap::kCanFail : 0);
    ++m_numBlocks;
    // Other threads may change the lists while the lock is released, so the new block is linked in
    // only after it is retaken.
    if (m_lock)
        m_lock->unlock();
    void* page = m_heap->alloc(1, heapFlags);
    if (m_lock)
        m_lock->lock();
    if (!page) {
        --m_numBlocks;
        return nullptr;
    }
    FixedBlock* block = static_cast<FixedBlock*>(page);
    block->firstFree = nullptr;
    block->nextItem = static_cast<char*>(page) + kBlockHeaderSize;
    block->numAlloc = 0;
    block->size = static_cast<uint16_t>(m_itemSize);
    block->alloc = this;
    block->next = nullptr;
    block->prev = m_lastBlock;
    if (m_lastBlock)
        m_lastBlock->next = block;
    else
        m_firstBlock = block;
    m_lastBlock = block;
    block->prevFree = nullptr;
    block->nextFree = m_firstFreeBlock;
    if (m_firstFreeBlock)
        m_firstFreeBlock->prevFree = block;
    m_firstFreeBlock = block;
    return block;
}

void* FixedAlloc::alloc(int flags)
{
    if (!m_firstFreeBlock && !createBlock(flags)) {
        if (flags & kCanFail)
            return nullptr;
        // The heap aborts on its own before it lets a block request fail.
        GCHeap::abortInconsistentState("Failed to abort");
    }
    FixedBlock* block = m_firstFreeBlock;
    ++block->numAlloc;
    // Freed items are reused before untouched space. Taking one clears its link word, the only
    // part that freeing left nonzero.
    void* item = block->firstFree;
    if (item) {
        block->firstFree = *static_cast<void**>(item);
        *static_cast<void**>(item) = nullptr;
    } else {
        item = block->nextItem;
        // With no freed items left, numAlloc equals the number of slots handed out so far, so the
        // pointer turns null exactly at the last slot, the 84th for 48-byte items.
        block->nextItem = block->numAlloc == m_itemsPerBlock ? nullptr : block->nextItem + m_itemSize;
    }
    if (block->numAlloc == m_itemsPerBlock)
        unlinkFromFreeList(block);
    if (flags & kZero)
        std::memset(item, 0, m_itemSize);
    // A locked allocator skips this, since its caller still holds the lock; lockedAlloc reports
    // the item after unlocking.
    if (!m_lock)
        sampleAllocation(item, m_itemSize);
    return item;
}

void FixedAlloc::unlinkFromFreeList(FixedBlock* block)
{
    // A neighbour that does not point back means the lists are damaged: stop at once.
    if ((block->nextFree && block->nextFree->prevFree != block)
        || (block->prevFree && block->prevFree->nextFree != block))
        std::abort();
    if (block->prevFree)
        block->prevFree->nextFree = block->nextFree;
    else if (m_firstFreeBlock == block)
        m_firstFreeBlock = block->nextFree;
    if (block->nextFree)
        block->nextFree->prevFree = block->prevFree;
    block->nextFree = nullptr;
    block->prevFree = nullptr;
}

void FixedAlloc::freeItem(void* item)
{
    FixedAlloc* allocator = blockOf(item)->alloc;
    sampleDeallocation(item, allocator->m_itemSize);
    // Wiping the item meets releaseItem's condition that it reads as zero.
    std::memset(item, 0, allocator->m_itemSize);
    releaseItem(item);
}

void FixedAlloc::releaseItem(void* item)
{
    FixedBlock* block = blockOf(item);
    FixedAlloc* allocator = block->alloc;
    *static_cast<void**>(item) = block->firstFree;
    block->firstFree = item;
    // A full block is on no free list, so its first freed item puts it back. The test must come
    // before the decrement, which would hide that the block was full.
    if (block->numAlloc == allocator->m_itemsPerBlock) {
        block->prevFree = nullptr;
        block->nextFree = allocator->m_firstFreeBlock;
        if (allocator->m_firstFreeBlock)
            allocator->m_firstFreeBlock->prevFree = block;
        allocator->m_firstFreeBlock = block;
    }
    if (--block->numAlloc == 0)
        allocator->freeBlock(block);
}

void FixedAlloc::freeBlock(FixedBlock* block)
{
    // The block leaves both lists before the lock is released, so no other thread can allocate
    // from it while it is being returned.
    unlinkFromFreeList(block);
    if (block->prev)
        block->prev->next = block->next;
    else
        m_firstBlock = block->next;
    if (block->next)
        block->next->prev = block->prev;
    else
        m_lastBlock = block->prev;
    --m_numBlocks;
    if (m_lock)
        m_lock->unlock();
    m_heap->free(block);
    if (m_lock)
        m_lock->lock();
}

bool FixedAlloc::owns(const void* address) const
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const char* byte = static_cast<const char*>(address);
    for (FixedBlock* block = m_firstBlock; block; block = block->next) {
        const char* first = reinterpret_cast<const char*>(block) + kBlockHeaderSize;
        // The header and any leftover tail are excluded: 100-byte items fill 4000 of 4032 bytes,
        // and the last 32 belong to no item. Freed slots still count as owned.
        if (byte >= first && byte < first + size_t(m_itemsPerBlock) * m_itemSize)
            return true;
    }
    return false;
}

void* FixedAlloc::itemStart(const void* address)
{
    // The address must lie in a block of some fixed-size allocator, because the header found by
    // masking is trusted. With 48-byte items, offset 170 in the block gives (170 - 64) / 48 = 2,
    // so the item starts at offset 160.
    FixedBlock* block = blockOf(address);
    const char* byte = static_cast<const char*>(address);
    const char* first = reinterpret_cast<const char*>(block) + kBlockHeaderSize;
    FixedAlloc* allocator = block->alloc;
    if (byte < first)
        return nullptr;
    size_t index = (byte - first) / allocator->m_itemSize;
    if (index >= allocator->m_itemsPerBlock)
        return nullptr;
    return const_cast<char*>(first + index * allocator->m_itemSize);
}

void FixedAlloc::getUsage(size_t& askedBytes, size_t& allocatedBytes) const
{
    askedBytes = 0;
    allocatedBytes = 0;
    // Counts only items in use, not whole pages: 10 live items of 48 bytes add 480.
    for (FixedBlock* block = m_firstBlock; block; block = block->next)
        allocatedBytes += size_t(block->size) * block->numAlloc;
}

} // namespace grumel
