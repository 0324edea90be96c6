#include "gc/GCLargeAlloc.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/internal/HeapAccess.h"

#include <algorithm>
#include <cstring>

namespace grumel {

GCLargeAlloc::GCLargeAlloc(GC* gc, int partition)
    : m_gc(gc)
    , m_partition(partition)
{
}

GCLargeAlloc::~GCLargeAlloc()
{
    while (m_first) {
        LargeObjectHeader* header = m_first;
        m_first = static_cast<LargeObjectHeader*>(header->next);
        m_gc->freeBlock(header, pagesFor(header->size));
    }
    // Recycled blocks are the collector's no more: only the page heap holds them.
    for (size_t i = 0; i < m_recycledCount; ++i)
        heapFreePages(m_gc->heap(), m_recycled[i].block);
}

void GCLargeAlloc::releaseBlock(LargeObjectHeader* header)
{
    size_t pages = pagesFor(header->size);
    if (pages > kRecycledPagesAtMost) {
        m_gc->freeBlock(header, pages);
        return;
    }
    if (m_recycledCount == kRecycledBlocks) {
        heapFreePages(m_gc->heap(), m_recycled[0].block);
        std::copy(m_recycled + 1, m_recycled + m_recycledCount, m_recycled);
        --m_recycledCount;
    }
    // The pages leave the collector (no pointer finds an object there any more) but stay
    // taken from the page heap.
    m_gc->disownBlock(header, pages);
    m_recycled[m_recycledCount++] = { header, pages };
}

void* GCLargeAlloc::takeRecycled(size_t pages, bool zero)
{
    for (size_t i = m_recycledCount; i-- > 0;) {
        if (m_recycled[i].pages != pages)
            continue;
        void* block = m_recycled[i].block;
        std::copy(m_recycled + i + 1, m_recycled + m_recycledCount, m_recycled + i);
        --m_recycledCount;
        if (zero)
            std::memset(block, 0, pages * kGCBlockSize);
        m_gc->adoptBlock(block, pages, PageLargeFirst);
        return block;
    }
    return nullptr;
}

void* GCLargeAlloc::alloc(size_t size, int flags)
{
    if (size > kLargestRequest)
        abortObjectTooLarge();
    size_t pages = (size + kLargeObjectHeaderSize + kGCBlockSize - 1) / kGCBlockSize;
    size_t usable = pages * kGCBlockSize - kLargeObjectHeaderSize;

    GC* gc = m_gc;
    // A request this large takes memory of its own from the system, faulted in page by page
    // as it is first written, unless a mapping freed a moment ago waits for it. Counted
    // objects that died since the last reap (the last result of the same work, as often as
    // not) are reaped first, so that the memory they free is that mapping.
    if (pages >= GCHeap::kDirectMappingThreshold && !gc->m_collecting)
        gc->m_zeroCountTable.reap(true);

    int64_t budget = int64_t(gc->m_policy.budget) - int64_t(usable);
    gc->m_policy.budget = budget < INT32_MIN ? INT32_MIN : int32_t(budget);
    if (gc->m_policy.budget < 0)
        gc->collectionWork();

    bool uncleared = (flags & AllocUncleared) && (!(flags & AllocPointers) || (flags & AllocExactTrace));
    bool zero = !uncleared && (flags & (AllocZeroed | AllocPointers));
    void* block = takeRecycled(pages, zero);
    if (!block)
        block = gc->allocBlock(pages, PageLargeFirst, zero, flags & AllocMayFail);
    auto* header = static_cast<LargeObjectHeader*>(block);
    if (!header)
        return nullptr;
    header->kind = 0;
    header->bitsShift = 12;
    header->containsPointers = (flags & AllocPointers) ? 1 : 0;
    header->rcObject = (flags & AllocRefCounted) ? 1 : 0;
    header->size = uint32_t(usable);
    header->gc = gc;
    header->alloc = this;
    header->bits = &header->objectBits;
    link(header);

    header->objectBits = uint8_t(flags & (BitFinalizable | BitExactTrace));
    // The running collection must not take a new object for garbage.
    if (gc->m_collecting && !m_sweeping)
        header->objectBits |= BitMarked;
    void* object = objectOf(header);
    gc->reportAllocation(object, usable);
    m_totalBytes += usable;
    return object;
}

void GCLargeAlloc::free(void* item)
{
    GC* gc = m_gc;
    LargeObjectHeader* header = largeHeaderOf(item);
    if (gc->m_marking
        && (gc->m_collecting || (header->objectBits & BitQueued)
            || (header->largeFlags & LargeObjectHeader::ItemsPending))) {
        gc->freeNotNow(item);
        return;
    }
    size_t usable = header->size;
    int64_t budget = int64_t(gc->m_policy.budget) + int64_t(usable);
    gc->m_policy.budget = budget > INT32_MAX ? INT32_MAX : int32_t(budget);
    // The release is reported once, here; the sweep reports the objects it reclaims.
    gc->reportDeallocation(item, usable);
    if (header->objectBits & BitHasWeakRef)
        gc->clearWeakRef(item, false);
    header->objectBits |= BitFreePending;
    if (!(header->largeFlags & LargeObjectHeader::Listed))
        return;
    unlink(header);
    m_totalBytes -= usable;
    releaseBlock(header);
}

void GCLargeAlloc::link(LargeObjectHeader* header)
{
    header->next = m_first;
    header->setPrevious(nullptr);
    header->largeFlags = LargeObjectHeader::Listed;
    if (m_first)
        m_first->setPrevious(header);
    m_first = header;
}

void GCLargeAlloc::unlink(LargeObjectHeader* header)
{
    auto* next = static_cast<LargeObjectHeader*>(header->next);
    LargeObjectHeader* previous = header->previous();
    if (previous)
        previous->next = next;
    else
        m_first = next;
    if (next)
        next->setPrevious(previous);
    header->next = nullptr;
    header->largeFlags &= uint8_t(~LargeObjectHeader::Listed);
}

void GCLargeAlloc::clearMarks()
{
    for (LargeObjectHeader* header = m_first; header; header = static_cast<LargeObjectHeader*>(header->next))
        header->objectBits &= uint8_t(~(BitMarked | BitQueued));
}

void GCLargeAlloc::finalize()
{
    // Walk a detached list, so that objects allocated by destructors meanwhile are
    // neither visited nor taken for garbage.
    m_sweeping = true;
    LargeObjectHeader* pending = m_first;
    m_first = nullptr;
    LargeObjectHeader* survivors = nullptr;
    LargeObjectHeader* lastSurvivor = nullptr;
    while (LargeObjectHeader* header = pending) {
        pending = static_cast<LargeObjectHeader*>(header->next);
        if (header->objectBits & BitMarked) {
            header->objectBits &= uint8_t(~(BitMarked | BitQueued));
            header->next = nullptr;
            header->setPrevious(lastSurvivor);
            if (lastSurvivor)
                lastSurvivor->next = header;
            else
                survivors = header;
            lastSurvivor = header;
            continue;
        }
        header->largeFlags &= uint8_t(~LargeObjectHeader::Listed);
        void* object = objectOf(header);
        if (header->objectBits & BitFinalizable) {
            header->objectBits &= uint8_t(~BitFinalizable);
            if (*static_cast<void**>(object))
                static_cast<GCFinalizedObject*>(object)->~GCFinalizedObject();
        }
        m_gc->reportDeallocation(object, header->size);
        m_totalBytes -= header->size;
        m_gc->queueLargeObjectToFree(header);
    }
    // Objects allocated by destructors meanwhile follow the survivors.
    if (lastSurvivor) {
        lastSurvivor->next = m_first;
        if (m_first)
            m_first->setPrevious(lastSurvivor);
        m_first = survivors;
    }
    m_sweeping = false;
}

} // namespace grumel
