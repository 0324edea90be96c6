#include "gc/GCAlloc.h"

#include "gc/GC.h"
#include "gc/internal/HeapAccess.h"

#include <cstring>

namespace grumel {

const uint16_t GCAlloc::kSizeClasses[kSizeClassCount] = {
    8,
    16,
    24,
    32,
    40,
    48,
    56,
    64,
    72,
    80,
    88,
    96,
    104,
    112,
    120,
    128,
    144,
    160,
    168,
    176,
    184,
    192,
    200,
    216,
    224,
    240,
    256,
    280,
    296,
    328,
    352,
    392,
    432,
    488,
    560,
    656,
    784,
    984,
    1312,
    1968,
};

static constexpr size_t kBlockItemSpace = 4008;
static constexpr size_t kBlockHeaderSize = 88;

static uint32_t floorLog2(uint32_t value)
{
    uint32_t result = 0;
    while (value >>= 1)
        result++;
    return result;
}

GCAlloc::GCAlloc(GC* gc, uint32_t itemSize, int sizeClass, int kind, uint8_t blockKind)
    : m_gc(gc)
    , m_itemSize(itemSize)
    , m_itemsPerBlock(uint32_t(kBlockItemSpace / itemSize))
    , m_bitsShift(floorLog2(itemSize))
    , m_bitsBytes(int32_t(kGCBlockSize >> floorLog2(itemSize)))
    , m_sizeClass(sizeClass)
    , m_blockKind(blockKind)
    , m_containsPointers(kind == KindPointers || kind == KindPointersFinalized || kind == KindRefCounted)
    , m_rcObject(kind == KindRefCounted)
    , m_finalized(kind == KindPointersFinalized || kind == KindRefCounted || kind == KindFinalized)
{
    m_inlineBits = m_containsPointers && kBlockItemSpace - m_itemsPerBlock * itemSize >= size_t(m_bitsBytes);
    // The largest shift whose multiplier stays within 13 bits makes the index exact for
    // every offset inside a block.
    uint32_t shift = 0;
    while ((((uint64_t(1) << (shift + 1)) / itemSize) + 1) <= 8191)
        shift++;
    m_shift = uint16_t(shift);
    m_multiplier = uint16_t(((uint64_t(1) << shift) / itemSize) + 1);
}

GCAlloc::~GCAlloc()
{
    coalesceQuickList();
    while (m_firstBlock) {
        GCBlock* block = m_firstBlock;
        unlinkBlock(block);
        if (block->flags & GCBlock::NeedsSweeping)
            removeFromNeedsSweeping(block);
        if (!m_inlineBits)
            m_gc->freeBits(block->bits, m_sizeClass);
        m_gc->freeBlock(block, 1);
    }
}

uint64_t GCAlloc::liveBytes() const
{
    uint64_t freeItems = 0;
    for (GCBlockHeader* block = m_firstBlock; block; block = block->next)
        freeItems += uint16_t(static_cast<GCBlock*>(block)->numFree);
    for (void* item = m_quickList; item; item = *static_cast<void**>(item))
        freeItems++;
    return (uint64_t(blockCount()) * m_itemsPerBlock - freeItems) * m_itemSize;
}

size_t GCAlloc::blockCount() const
{
    size_t count = 0;
    for (GCBlockHeader* block = m_firstBlock; block; block = block->next)
        count++;
    return count;
}

void GCAlloc::reportRelease(void* item)
{
    m_gc->reportDeallocation(item, m_itemSize);
}

// Block lists.

void GCAlloc::unlinkFree(GCBlock* block)
{
    if (block->prevFree) {
        if (block->prevFree->nextFree != block)
            abortInconsistentState("broken free-block list");
        block->prevFree->nextFree = block->nextFree;
    } else if (m_firstFreeBlock == block) {
        m_firstFreeBlock = block->nextFree;
    } else {
        return; // Not in the list.
    }
    if (block->nextFree) {
        if (block->nextFree->prevFree != block)
            abortInconsistentState("broken free-block list");
        block->nextFree->prevFree = block->prevFree;
    }
    block->prevFree = block->nextFree = nullptr;
}

void GCAlloc::linkFreeAtHead(GCBlock* block)
{
    block->prevFree = nullptr;
    block->nextFree = m_firstFreeBlock;
    if (m_firstFreeBlock)
        m_firstFreeBlock->prevFree = block;
    m_firstFreeBlock = block;
}

void GCAlloc::unlinkBlock(GCBlock* block)
{
    auto* next = static_cast<GCBlock*>(block->next);
    if (block->prev)
        block->prev->next = next;
    else
        m_firstBlock = next;
    if (next)
        next->prev = block->prev;
    else
        m_lastBlock = block->prev;
    block->next = nullptr;
    block->prev = nullptr;
    unlinkFree(block);
}

// The needs-sweeping list reuses the free-list links: a block is never on both.
void GCAlloc::addToNeedsSweeping(GCBlock* block)
{
    if (block->flags & GCBlock::NeedsSweeping)
        return;
    unlinkFree(block);
    block->flags |= GCBlock::NeedsSweeping;
    block->prevFree = nullptr;
    block->nextFree = m_needsSweeping;
    if (m_needsSweeping)
        m_needsSweeping->prevFree = block;
    m_needsSweeping = block;
}

void GCAlloc::removeFromNeedsSweeping(GCBlock* block)
{
    if (block->prevFree)
        block->prevFree->nextFree = block->nextFree;
    else
        m_needsSweeping = block->nextFree;
    if (block->nextFree)
        block->nextFree->prevFree = block->prevFree;
    block->prevFree = block->nextFree = nullptr;
    block->flags &= uint8_t(~GCBlock::NeedsSweeping);
}

// Allocation.

GCBlock* GCAlloc::createBlock(bool mayFail)
{
    uint8_t* bits = nullptr;
    if (!m_inlineBits)
        bits = m_gc->allocBits(m_bitsBytes, m_sizeClass);
    auto* block = static_cast<GCBlock*>(m_gc->allocBlock(1, PageSmallBlock, true, mayFail));
    if (!block) {
        if (bits)
            m_gc->freeBits(bits, m_sizeClass);
        return nullptr;
    }
    block->kind = m_blockKind;
    block->bitsShift = uint8_t(m_bitsShift);
    block->containsPointers = m_containsPointers;
    block->rcObject = m_rcObject;
    block->size = m_itemSize;
    block->gc = m_gc;
    block->alloc = this;
    block->flags = 0;
    uint8_t epoch = m_gc->m_epoch;
    block->epoch = (m_gc->m_collecting && m_sweepStarted) ? epoch : uint8_t(epoch ^ 1);
    block->multiplier = m_multiplier;
    block->shift = m_shift;
    block->bits = m_inlineBits ? reinterpret_cast<uint8_t*>(block) + kBlockHeaderSize : bits;
    block->items = reinterpret_cast<char*>(block) + kGCBlockSize - size_t(m_itemSize) * m_itemsPerBlock;

    block->next = nullptr;
    block->prev = m_lastBlock;
    if (m_lastBlock)
        m_lastBlock->next = block;
    else
        m_firstBlock = block;
    m_lastBlock = block;
    linkFreeAtHead(block);

    // Thread the items in address order; the memory is zero, so only links are written.
    char* item = block->items;
    for (uint32_t i = 0; i + 1 < m_itemsPerBlock; i++, item += m_itemSize)
        *reinterpret_cast<void**>(item) = item + m_itemSize;
    block->firstFree = block->items;
    block->numFree = int16_t(m_itemsPerBlock);
    if (m_gc->m_allocationSampler) {
        for (char* p = block->items; p < reinterpret_cast<char*>(block) + kGCBlockSize; p += m_itemSize)
            reportRelease(p);
    }
    std::memset(block->bits, BitFreeListMarker, size_t(m_bitsBytes));
    return block;
}

void GCAlloc::fillQuickList(GCBlock* block)
{
    if (m_quickListBudget < block->numFree) {
        m_gc->obtainQuickListBudget(uint64_t(m_itemSize) * m_itemsPerBlock);
        m_quickListBudget += int32_t(m_itemsPerBlock);
        m_quickListBudgetObtained += int32_t(m_itemsPerBlock);
    }
    m_quickList = block->firstFree;
    m_quickListBudget -= block->numFree;
    block->numFree = 0;
    block->firstFree = nullptr;
    unlinkFree(block);
}

void* GCAlloc::allocSlow(int flags)
{
    GC* gc = m_gc;
    while (!m_firstFreeBlock) {
        if (m_needsSweeping && !gc->m_collecting) {
            // A block the sweep empties serves this allocation as it is: its items are
            // zeroed and threaded already, where a new block would be taken from the heap,
            // zeroed and threaded again.
            lazySweepBlock(m_needsSweeping, EmptyBlock::Keep);
            continue;
        }
        if (!createBlock(flags & AllocMayFail))
            return nullptr;
    }
    GCBlock* block = m_firstFreeBlock;
    fillQuickList(block);

    void* item = m_quickList;
    m_totalAllocatedBytes += m_itemSize;
    m_quickList = *static_cast<void**>(item);
    *static_cast<void**>(item) = nullptr;
    uint8_t& bits = objectBitsOf(item);
    bits = uint8_t(flags & (BitFinalizable | BitExactTrace));
    gc->reportAllocation(item, m_itemSize);
    m_quickListBudget++;

    if (gc->m_collecting || gc->m_greedy) {
        // An object allocated from a block the running sweep has not reached yet must
        // survive that sweep.
        if (gc->m_collecting && block->epoch != gc->m_epoch)
            bits |= BitMarked;
        // Quick lists are never used during a sweep or in greedy mode.
        coalesceQuickList();
    }
    return item;
}

void GCAlloc::returnToBlock(GCBlock* block, void* item)
{
    *static_cast<void**>(item) = block->firstFree;
    block->firstFree = item;
    if (block->numFree++ == 0 && !(block->flags & GCBlock::NeedsSweeping))
        linkFreeAtHead(block);
}

void GCAlloc::coalesceQuickList()
{
    while (m_quickList) {
        void* item = m_quickList;
        m_quickList = *static_cast<void**>(item);
        returnToBlock(reinterpret_cast<GCBlock*>(reinterpret_cast<uintptr_t>(item) & kGCBlockMask), item);
    }
    if (m_quickListBudgetObtained > int32_t(m_itemsPerBlock)) {
        m_gc->returnQuickListBudget(uint64_t(m_quickListBudgetObtained - m_itemsPerBlock) * m_itemSize);
        m_quickListBudgetObtained = int32_t(m_itemsPerBlock);
    }
    m_quickListBudget = m_quickListBudgetObtained;
    // Blocks whose items are all free again stay on the free list until the next sweep
    // releases them: their items are cleared and threaded already, and a program that has
    // just freed many objects (a reap of a large graph) is about to make as many again,
    // which would otherwise take each block back from the heap, clear and thread it anew.
}

void GCAlloc::releaseBlock(GCBlock* block)
{
    unlinkBlock(block);
    if (!m_inlineBits)
        m_gc->freeBits(block->bits, m_sizeClass);
    m_gc->freeBlock(block, 1);
}

void GCAlloc::free(void* item)
{
    GC* gc = m_gc;
    uint8_t& bits = objectBitsOf(item);
    if (gc->m_marking && (gc->m_collecting || (bits & BitQueued))) {
        gc->freeNotNow(item);
        return;
    }
    reportRelease(item);
    bool hadWeakRef = bits & BitHasWeakRef;
    bits = BitFreeListMarker | BitFreePending;
    m_totalAllocatedBytes -= m_itemSize;
    auto* block = reinterpret_cast<GCBlock*>(reinterpret_cast<uintptr_t>(item) & kGCBlockMask);

    if (block->flags) {
        if (hadWeakRef)
            gc->clearWeakRef(item, false);
        std::memset(item, 0, m_itemSize);
        if (block->flags & GCBlock::NeedsSweeping) {
            returnToBlock(block, item);
            lazySweepBlock(block);
            return;
        }
        if (gc->m_zeroCountTable.isReaping()) {
            returnToBlock(block, item);
            return;
        }
        *static_cast<void**>(item) = m_quickList;
        m_quickList = item;
        m_quickListBudget--;
        return;
    }

    std::memset(item, 0, m_itemSize);
    gc->m_policy.budget += int32_t(m_itemSize);
    if (gc->m_zeroCountTable.isReaping()) {
        // A reap may free a whole dropped graph, far more than the quick lists' budget:
        // on a quick list each item would be touched again, out of the cache, when the
        // budget runs out and the lists merge into their blocks. It goes there at once.
        returnToBlock(block, item);
        return;
    }
    *static_cast<void**>(item) = m_quickList;
    m_quickList = item;
    if (m_quickListBudget-- <= 1) {
        gc->obtainQuickListBudget(uint64_t(m_itemSize) * m_itemsPerBlock);
        m_quickListBudget += int32_t(m_itemsPerBlock);
        m_quickListBudgetObtained += int32_t(m_itemsPerBlock);
    }
}

void GCAlloc::freeReaped(void* item)
{
    GC* gc = m_gc;
    uint8_t& bits = objectBitsOf(item);
    auto* block = reinterpret_cast<GCBlock*>(reinterpret_cast<uintptr_t>(item) & kGCBlockMask);
    // What the reap frees is mostly plain: an item the marking may still hold, one of a flagged
    // block (an item with a weak reference flags its block) or one the sampler must hear of
    // takes the general free.
    if ((gc->m_marking && (gc->m_collecting || (bits & BitQueued))) || block->flags || gc->m_allocationSampler)
        [[unlikely]] {
        free(item);
        return;
    }
    bits = BitFreeListMarker | BitFreePending;
    m_totalAllocatedBytes -= m_itemSize;
    gc->m_policy.budget += int32_t(m_itemSize);
    // Straight to its block, as free does during a reap; cleared last, behind the link (the
    // clearing is then the call the function ends with).
    returnToBlock(block, item);
    std::memset(static_cast<char*>(item) + sizeof(void*), 0, m_itemSize - sizeof(void*));
}

// Sweeping.

uint32_t GCAlloc::sweepItems(GCBlock* block)
{
    uint32_t freed = 0;
    char* item = block->items;
    for (uint32_t i = 0; i < m_itemsPerBlock; i++, item += m_itemSize) {
        uint8_t& bits = block->bits[(reinterpret_cast<uintptr_t>(item) & (kGCBlockSize - 1)) >> m_bitsShift];
        int mark = bits & 3;
        if (mark == 3)
            continue;
        if (mark) {
            bits &= uint8_t(~3);
            continue;
        }
        reportRelease(item);
        bits = BitFreeListMarker;
        // Word by word: items are small, and a call of memset for each one costs more than
        // the stores. The first word takes the free-list link.
        auto* words = reinterpret_cast<uintptr_t*>(item);
        for (uint32_t w = 1; w < m_itemSize / sizeof(uintptr_t); w++)
            words[w] = 0;
        *reinterpret_cast<void**>(item) = block->firstFree;
        block->firstFree = item;
        block->numFree++;
        freed++;
    }
    return freed;
}

bool GCAlloc::lazySweepBlock(GCBlock* block, EmptyBlock empty)
{
    removeFromNeedsSweeping(block);
    uint32_t freed = sweepItems(block);
    m_totalAllocatedBytes -= uint64_t(freed) * m_itemSize;
    if (uint32_t(block->numFree) == m_itemsPerBlock && empty == EmptyBlock::Release) {
        releaseBlock(block);
        return true;
    }
    if (block->numFree > 0)
        linkFreeAtHead(block);
    return false;
}

void GCAlloc::finishLazySweep()
{
    while (m_needsSweeping)
        lazySweepBlock(m_needsSweeping);
}

void GCAlloc::clearBlockMarks(GCBlock* block)
{
    char* item = block->items;
    for (uint32_t i = 0; i < m_itemsPerBlock; i++, item += m_itemSize) {
        uint8_t& bits = block->bits[(reinterpret_cast<uintptr_t>(item) & (kGCBlockSize - 1)) >> m_bitsShift];
        if ((bits & 3) != 3)
            bits &= uint8_t(~3);
    }
}

void GCAlloc::clearMarks()
{
    coalesceQuickList();
    finishLazySweep();
    for (GCBlock* block = m_firstBlock; block; block = static_cast<GCBlock*>(block->next))
        clearBlockMarks(block);
}

void GCAlloc::sweepFinalizedBlock(GCBlock* block)
{
    bool wasFree = block->prevFree || m_firstFreeBlock == block;
    if (wasFree)
        unlinkFree(block);
    uint32_t live = 0;
    uint32_t dead = 0;
    char* item = block->items;
    for (uint32_t i = 0; i < m_itemsPerBlock; i++, item += m_itemSize) {
        uint8_t& bits = block->bits[(reinterpret_cast<uintptr_t>(item) & (kGCBlockSize - 1)) >> m_bitsShift];
        int mark = bits & 3;
        if (mark == 3)
            continue;
        if (mark) {
            live++;
            continue;
        }
        dead++;
        if (bits & BitFinalizable) {
            bits &= uint8_t(~BitFinalizable);
            if (*reinterpret_cast<void**>(item))
                reinterpret_cast<GCFinalizedObject*>(item)->~GCFinalizedObject();
        }
    }
    block->epoch = m_gc->m_epoch;
    if (!live) {
        unlinkBlock(block);
        m_gc->queueBlockToFree(block);
        return;
    }
    if (!dead) {
        clearBlockMarks(block);
        if (wasFree)
            linkFreeAtHead(block);
        return;
    }
    addToNeedsSweeping(block);
}

void GCAlloc::sweepLazyBlock(GCBlock* block)
{
    bool anyLive = false;
    char* item = block->items;
    for (uint32_t i = 0; i < m_itemsPerBlock && !anyLive; i++, item += m_itemSize) {
        int mark = block->bits[(reinterpret_cast<uintptr_t>(item) & (kGCBlockSize - 1)) >> m_bitsShift] & 3;
        anyLive = mark == 1 || mark == 2;
    }
    block->epoch = m_gc->m_epoch;
    if (!anyLive) {
        unlinkBlock(block);
        m_gc->queueBlockToFree(block);
        return;
    }
    addToNeedsSweeping(block);
}

void GCAlloc::sweep()
{
    m_sweepStarted = true;
    // Blocks that finalizers add meanwhile hold only new objects: the walk ends at the
    // block that was last when it began.
    GCBlock* last = m_lastBlock;
    GCBlock* block = m_firstBlock;
    while (block) {
        auto* next = static_cast<GCBlock*>(block->next);
        if (m_finalized)
            sweepFinalizedBlock(block);
        else
            sweepLazyBlock(block);
        if (block == last)
            break;
        block = next;
    }
}

uint32_t GCAlloc::countUnmarkedItems(const GCBlock* block) const
{
    uint32_t count = 0;
    const char* item = block->items;
    for (uint32_t i = 0; i < m_itemsPerBlock; i++, item += m_itemSize)
        count += (block->bits[(reinterpret_cast<uintptr_t>(item) & (kGCBlockSize - 1)) >> m_bitsShift] & 3) == 0;
    return count;
}

void GCAlloc::releaseBlockAfterSweep(GCBlock* block)
{
    // A block found wholly dead goes back to the heap, which zeroes it when it is taken
    // again: its items need no sweep of their own, only a count, unless the allocation
    // sampler is told of each release.
    uint32_t freed = m_gc->m_allocationSampler ? sweepItems(block) : countUnmarkedItems(block);
    m_totalAllocatedBytes -= uint64_t(freed) * m_itemSize;
    if (!m_inlineBits)
        m_gc->freeBits(block->bits, m_sizeClass);
    m_gc->freeBlock(block, 1);
}

} // namespace grumel
