// Giving free pages back to the system, and the heap's diagnostics.

#include "gc/GCHeap.h"
#include "gc/GCLog.h"
#include "platform/VMPI.h"

#include <cstring>

namespace grumel {

namespace {

constexpr size_t kDecommitPage = GCHeap::kBlockSize;

} // namespace

size_t GCHeap::decommitTargetFor(size_t committed, size_t allocated, size_t hardLimit, size_t softLimit,
    size_t initialSize, size_t pagesKept)
{
    size_t free = committed - allocated;
    size_t spare = free > pagesKept ? free - pagesKept : 0;
    size_t target = 0;
    size_t available = free;
    if (spare * 4 > committed) {
        target = ((100 * spare - 25 * committed) / 4) / 25; // spare pages beyond a quarter of committed
        available = spare;
    } else if (allocated < hardLimit && hardLimit < committed) {
        target = committed - hardLimit + 1;
    } else if (softLimit && allocated < softLimit && softLimit < committed) {
        target = committed - softLimit + 1;
    } else {
        return 0;
    }
    // Small targets are not worth the system calls; take a useful amount when it is there.
    if (target < GCHeap::kExpansionGranule && available > GCHeap::kExpansionGranule)
        target = GCHeap::kExpansionGranule;
    if (committed - target < initialSize)
        target = committed > initialSize ? committed - initialSize : 0;
    return target;
}

void GCHeap::decommit(size_t pagesKept)
{
    if (!m_config.returnMemory)
        return;
    // Whether memory is handled is read under the lock: an allocation on another thread that
    // asks for no handling turns it off for its own locked steps only.
    m_lock.lock();
    if (!m_oomHandling) {
        m_lock.unlock();
        return;
    }
    size_t target = decommitTargetFor(committedPages(), allocatedPages(), m_config.heapLimit, m_config.heapSoftLimit,
        m_config.initialSize, pagesKept);
    // Kept mappings are free committed pages too, and the cheapest to give back: whole
    // mappings, and no table entries to merge.
    size_t released = releaseRetainedMappings(target);
    target = target > released ? target - released : 0;
    for (int index = kNumFreeLists - 1; index >= 0 && target > 0; --index) {
        if (!ensureRegionRecord(false))
            break;
        HeapBlock* sentinel = &m_partition.freeLists[index];
        HeapBlock* block = sentinel->prev;
        while (block != sentinel && target > 0) {
            if (!block->committed) {
                block = block->prev;
                continue;
            }
            removeFromList(block);
            if (block->size > target)
                addToFreeList(split(block, target));
            if (!vmpiDecommitMemory(block->baseAddr, block->size * kDecommitPage)) {
                removeBlockAfterFailedDecommit(block);
                index = kNumFreeLists; // start again from the largest list
                break;
            }
            block->committed = false;
            block->dirty = false;
            if (m_config.verbose)
                gcLog("decommitted %d page block from %p\n", static_cast<int>(block->size), block->baseAddr);
            m_partition.decommittedPages += block->size;
            target -= block->size;
            addDecommittedToFreeList(block);
            block = sentinel->prev;
        }
    }
    if (m_config.verbose)
        dumpHeapRep();
    checkForStatusReturnToNormal();
    m_lock.unlock();
}

// Merges a freshly decommitted block with its free uncommitted neighbours and files it
// with the uncommitted blocks of the largest list, ordered by size.
void GCHeap::addDecommittedToFreeList(HeapBlock* block)
{
    HeapBlock* previous = previousBlock(block);
    if (previous && previous->isFree() && !previous->committed) {
        removeFromList(previous);
        previous->size += block->size;
        clearEntry(block);
        block = previous;
    }
    HeapBlock* next = nextBlock(block);
    if (next->isFree() && !next->committed) {
        removeFromList(next);
        block->size += next->size;
        clearEntry(next);
    }
    nextBlock(block)->sizePrevious = block->size;
    HeapBlock* sentinel = &m_partition.freeLists[kNumFreeLists - 1];
    HeapBlock* before = sentinel;
    for (HeapBlock* candidate = sentinel->next; candidate != sentinel; candidate = candidate->next) {
        if (!candidate->committed && candidate->size >= block->size) {
            before = candidate;
            break;
        }
    }
    linkBefore(block, before);
}

void GCHeap::clearEntry(HeapBlock* block)
{
    std::memset(static_cast<void*>(block), 0, sizeof(HeapBlock));
}

// The system would not take the pages back: the heap forgets them and never touches
// them again. The address range is not released, since its pages may be gone already.
void GCHeap::removeBlockAfterFailedDecommit(HeapBlock* block)
{
    HeapRegion* region = addrToRegion(block->baseAddr);
    if (block->endAddr() > region->commitTop) {
        // Remove the part in this region alone; the rest stays free for a later decommit.
        HeapBlock* rest = split(block, (region->commitTop - block->baseAddr) / kDecommitPage);
        addToFreeList(rest);
    }
    if (m_config.verbose) {
        gcLog("Removing block %p %d\n", block->baseAddr, static_cast<int>(block->size));
        dumpRegions();
    }
    char* start = block->baseAddr;
    char* end = block->endAddr();
    size_t index = block - m_partition.blocks;
    size_t pages = block->size;
    if (start == region->baseAddr && end == region->commitTop) {
        freeRegion(region);
        region = nullptr;
    } else if (start == region->baseAddr) {
        region->baseAddr = end;
        region->blockId += pages;
    } else if (end == region->commitTop) {
        region->reserveTop = start;
        region->commitTop = start;
    } else {
        newRegion(end, region->reserveTop, region->commitTop, index + pages);
        region->reserveTop = start;
        region->commitTop = start;
    }
    if (region && m_config.verbose) {
        gcLog(
            "unreserved region %p - %p (commitTop: %p)\n", region->baseAddr, region->reserveTop, region->commitTop);
        dumpRegions();
    }
    removeTableEntries(index, pages);
}

// Deletes the entries of the block at `index`, keeping the runs well formed: a block
// between two others leaves a run end behind for the part before it.
void GCHeap::removeTableEntries(size_t index, size_t pages)
{
    HeapBlock* table = m_partition.blocks;
    HeapBlock* block = &table[index];
    HeapBlock* previous = previousBlock(block);
    bool nextIsRunEnd = isLastRunEnd(nextBlock(block));
    size_t first = index;
    size_t count = pages;
    if (previous && !nextIsRunEnd) {
        // The block's first entry becomes the run end of the part before it.
        uint64_t previousSize = block->sizePrevious;
        clearEntry(block);
        block->sizePrevious = previousSize;
        first = index + 1;
        count = pages - 1;
        table[index + pages].sizePrevious = 0;
    } else if (previous) {
        table[index + pages].sizePrevious = block->sizePrevious;
    } else if (!nextIsRunEnd) {
        table[index + pages].sizePrevious = 0;
    } else {
        count = pages + 1; // the whole run goes, its run end too
    }
    size_t length = m_partition.blocksLength;
    HeapBlock* removedEnd = table + first + count;
    std::memmove(static_cast<void*>(table + first), removedEnd, (length - first - count) * sizeof(HeapBlock));
    m_partition.blocksLength = length - count;
    auto rebase = [&](HeapBlock*& link) {
        if (link >= removedEnd && link < table + length)
            link -= count;
    };
    for (size_t i = 0; i < m_partition.blocksLength; ++i) {
        rebase(table[i].prev);
        rebase(table[i].next);
    }
    for (HeapBlock& sentinel : m_partition.freeLists) {
        rebase(sentinel.prev);
        rebase(sentinel.next);
    }
    rebase(m_tableBlock);
    for (HeapRegion* region = m_partition.regions; region; region = region->next) {
        if (region->blockId != kDirectMappedRegion && region->blockId >= first + count)
            region->blockId -= count;
    }
}

// Diagnostics.

namespace {

// Collects characters and writes them out at most 98 at a time.
class PageLineWriter {
public:
    void put(char character, size_t count)
    {
        while (count--) {
            m_buffer[m_used++] = character;
            if (m_used == sizeof m_buffer - 1)
                flush();
        }
    }

    void flush()
    {
        if (!m_used)
            return;
        m_buffer[m_used] = '\0';
        gcLog("%s", m_buffer);
        m_used = 0;
    }

private:
    char m_buffer[99];
    size_t m_used { 0 };
};

} // namespace

size_t GCHeap::dumpRegions()
{
    size_t count = 0;
    for (HeapRegion* region = m_partition.regions; region; region = region->next)
        ++count;
    HeapRegion** sorted = static_cast<HeapRegion**>(vmpiAlloc(count * sizeof(HeapRegion*) + 1));
    if (!sorted)
        return 0;
    size_t used = 0;
    for (HeapRegion* region = m_partition.regions; region; region = region->next) {
        size_t position = used++;
        while (position > 0 && sorted[position - 1]->baseAddr > region->baseAddr) {
            sorted[position] = sorted[position - 1];
            --position;
        }
        sorted[position] = region;
    }
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        HeapRegion* region = sorted[i];
        size_t reserved = region->reserveTop - region->baseAddr;
        total += reserved;
        gcLog("%p -  %p/%p [%llu]\n", region->baseAddr, region->commitTop, region->reserveTop,
            static_cast<unsigned long long>(reserved));
        PageLineWriter line;
        char* page = region->baseAddr;
        if (region->blockId == kDirectMappedRegion) {
            line.put('1', (region->commitTop - page) / kDecommitPage);
        } else {
            while (page < region->commitTop) {
                HeapBlock* block = blockContaining(page);
                char* runEnd = block ? block->endAddr() : page + kDecommitPage;
                if (runEnd > region->commitTop)
                    runEnd = region->commitTop;
                char state = !block ? '-' : !block->isFree() ? '1' : block->committed ? '0' : '-';
                line.put(state, (runEnd - page) / kDecommitPage);
                page = runEnd;
            }
        }
        line.put('-', (region->reserveTop - region->commitTop) / kDecommitPage);
        line.flush();
        gcLog("\n");
    }
    vmpiFree(sorted);
    gcLog("%llu bytes reserved\n", static_cast<unsigned long long>(total));
    return total;
}

void GCHeap::dumpHeapRep()
{
    gcLog("Heap representation format: \n");
    gcLog("region base address - commitTop/reserveTop\n");
    gcLog("[0 == free, 1 == committed, - = uncommitted]*\n");
    gcLog("PARTITION %d\n", 0);
    size_t total = dumpRegions();
    gcLog("Total heap reservation: %llu bytes\n", static_cast<unsigned long long>(total));
}

bool GCHeap::isRegionRecordPage(const HeapBlock* block) const
{
    auto inBlock = [block](const void* record) { return record >= block->baseAddr && record < block->endAddr(); };
    if (m_partition.nextRegionRecord && inBlock(m_partition.nextRegionRecord))
        return true;
    for (HeapRegion* region = m_partition.regions; region; region = region->next) {
        if (inBlock(region))
            return true;
    }
    for (HeapRegion* record = m_partition.freeRegionRecords; record; record = record->next) {
        if (inBlock(record))
            return true;
    }
    return false;
}

void GCHeap::reportUnfreedBlocks()
{
    size_t ownPages = (m_tableBlock ? m_tableBlock->size : 0) + m_partition.regionRecordPages;
    if (m_partition.allocatedPages == ownPages || m_status == MemoryStatus::Abort || !m_partition.blocksLength)
        return;
    if (!m_config.verbose)
        return;
    for (size_t i = 0; i < m_partition.blocksLength; ++i) {
        HeapBlock* block = &m_partition.blocks[i];
        if (!block->size || block->isFree() || block == m_tableBlock || isRegionRecordPage(block))
            continue;
        gcLog("[%d] Block 0x%lx not freed\n", 0,
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block->baseAddr)));
    }
}

} // namespace grumel
