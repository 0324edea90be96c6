// The page heap's block table, free lists, regions and growth.

#include "gc/GCHeap.h"

#include "gc/GCLog.h"
#include "gc/SystemAlloc.h"
#include "platform/VMPI.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace grumel {

namespace {

constexpr size_t kPage = GCHeap::kBlockSize;

// Exact multiples of the granule stay as they are, and 0 stays 0.
size_t roundUpToGranule(size_t pages)
{
    return (pages + GCHeap::kExpansionGranule - 1) / GCHeap::kExpansionGranule * GCHeap::kExpansionGranule;
}

} // namespace

// Sizes 1 to 16 map to indexes 0 to 15, sizes 17 to 127 share lists by eighths, and larger ones go
// to the last list. Size 17 gives 17 / 8 + 13 = 15, the list of size 16, and 24 gives 16. The
// index never falls as the size grows, so a search may start at the request's own list and go
// upwards. The size must not be 0, which would give -1.
int GCHeap::freeListIndex(size_t pages)
{
    if (pages <= 16)
        return static_cast<int>(pages) - 1;
    if (pages < 128)
        return static_cast<int>(pages / 8) + 13;
    return kNumFreeLists - 1;
}

// The pages to skip from an address to reach a page number that is a multiple of the alignment.
// Page 13 with alignment 8 gives (8 - 5) % 8 = 3, which leads to page 16; the outer remainder
// turns a full 8 into 0 for an address that is aligned already.
size_t GCHeap::alignmentGap(const void* address, size_t alignment)
{
    size_t pageNumber = reinterpret_cast<uintptr_t>(address) / kPage;
    return (alignment - pageNumber % alignment) % alignment;
}

size_t GCHeap::heapSize() const
{
    return committedPages() + m_externalPressure / kPage;
}

size_t GCHeap::committedPages() const
{
    // Direct and retained mappings have no entries in the block table and are added apart.
    // Decommitted pages keep their entries, so they are taken off again.
    return m_partition.blocksLength + m_partition.directlyMappedPages + m_retainedPages - m_partition.decommittedPages;
}

GCHeap::PageFigures GCHeap::pageFigures()
{
    // A caller that already holds the lock (the heap's own reporting) reads the figures as they are.
    bool held = m_lock.isHeldByCurrentThread();
    if (!held)
        m_lock.lock();
    PageFigures figures { committedPages(), allocatedPages() };
    if (!held)
        m_lock.unlock();
    return figures;
}

size_t GCHeap::reservedBytes() const
{
    size_t total = 0;
    // A retained mapping has given up its region record, so it is not in this sum, although
    // committedPages() counts it.
    for (HeapRegion* region = m_partition.regions; region; region = region->next)
        total += region->reserveTop - region->baseAddr;
    return total;
}

void GCHeap::updatePeak()
{
    size_t bytes = committedPages() * kPage;
    if (bytes > m_peakHeapBytes)
        m_peakHeapBytes = bytes;
}

// Allocation.

void* GCHeap::alloc(size_t pages, int flags, size_t alignment)
{
    if (pages == 0)
        return nullptr;
    if (alignment == 0 || (alignment & (alignment - 1)))
        abortInconsistentState("block alignment is not a power of two");
    // Sizes this large would overflow the byte and limit arithmetic below.
    if (pages > kMaxBlockPages || alignment > kMaxBlockPages) {
        if (flags & kCanFail)
            return nullptr;
        abortObjectTooLarge();
    }
    // The lock covers the search, the page counts and the limit checks. m_oomHandling is shared
    // state: it is switched off for this one request and must be restored on both ways out before
    // the lock is released.
    m_lock.lock();
    bool savedOOMHandling = m_oomHandling;
    if (flags & kNoOOMHandling)
        m_oomHandling = false;
    bool dirty = false;
    void* address = allocBlock(pages, flags, alignment, dirty);
    if (!address) {
        m_oomHandling = savedOOMHandling;
        m_lock.unlock();
        return nullptr;
    }
    // Counted here for table blocks and direct mappings alike; freeBlock() and freeDirectMapping()
    // take the pages off again.
    m_partition.allocatedPages += pages;
    if (m_oomHandling)
        checkForSoftLimitExceeded();
    m_oomHandling = savedOOMHandling;
    // A caller that can do without the memory does not push the heap past its limits. The
    // size is read under the lock: another thread growing or shrinking the heap changes its
    // parts one by one, and a sum read between them may be far from either size.
    bool refused = (flags & kCanFail) && isPastLimitsForOptionalMemory();
    m_lock.unlock();
    // The block is given back through free(), which takes the lock itself and lowers
    // allocatedPages.
    if (refused) {
        free(address);
        return nullptr;
    }

    // The heap's pages read as zero whatever the flags: freed blocks are cleared as they are
    // freed, a kept mapping (the only dirty memory) here, outside the lock. Clearing pages
    // that were touched a moment ago costs far less than the system's mapping, faulting in
    // and unmapping of fresh ones.
    if (dirty)
        std::memset(address, 0, pages * kPage);
    return address;
}

bool GCHeap::isPastLimitsForOptionalMemory() const
{
    size_t size = heapSize();
    return m_status == MemoryStatus::SoftLimit || isOverSoftLimit(size) || size > m_config.heapLimit;
}

// Each attempt searches the free lists and then, with kExpand, grows the heap. Between the two
// attempts requestMemoryRelease() is called, so the second one sees whatever came back. After that
// a request with kCanFail gets null and any other aborts. The dirty result tells alloc() whether
// the pages still need clearing.
void* GCHeap::allocBlock(size_t pages, int flags, size_t alignment, bool& dirty)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (HeapBlock* block = findFreeBlock(pages, alignment)) {
            dirty = block->dirty;
            return block->baseAddr;
        }
        void* grown = nullptr;
        if ((flags & kExpand) && tryToGrow(pages, alignment, grown, dirty))
            return grown;
        if (attempt == 0)
            requestMemoryRelease(pages);
    }
    if (!(flags & kCanFail))
        abortOutOfMemory();
    return nullptr;
}

bool GCHeap::tryToGrow(size_t pages, size_t alignment, void*& result, bool& dirty)
{
    // No limit check is needed here: heapSize() counts the retained pages already, and taking a
    // mapping just moves them to another counter.
    if (pages >= kDirectMappingThreshold) {
        if (char* kept = takeRetainedMapping(pages, alignment)) {
            result = kept;
            dirty = true;
            return true;
        }
    }
    size_t need = pages + heapSize();
    if (need > m_config.heapLimit || (m_config.heapSoftLimit && need > m_config.heapSoftLimit)) {
        // Kept mappings go before anyone is asked for memory.
        releaseRetainedMappings(SIZE_MAX);
        need = pages + heapSize();
    }
    // Passing either limit asks for memory, but the hard limit alone refuses the growth. The need
    // is worked out again after each release, since heapSize() may have dropped.
    if (need > m_config.heapLimit || (m_config.heapSoftLimit && need > m_config.heapSoftLimit)) {
        requestMemoryRelease(pages);
        need = pages + heapSize();
    }
    if (need > m_config.heapLimit)
        return false;
    if (pages >= kDirectMappingThreshold) {
        result = allocDirectMapping(pages, alignment);
        dirty = false;
        return result;
    }
    // Room for the alignment gap too, so that the new memory can serve the request.
    int error = 0;
    // For 10 pages aligned to 8 this asks for 17: the gap is at most 7, so 10 always remain behind
    // it. The result of the expansion is not looked at, because the search that follows decides
    // whether the request can be met.
    expandHeap(pages + alignment - 1, error);
    HeapBlock* block = findFreeBlock(pages, alignment);
    if (!block)
        return false;
    dirty = block->dirty;
    result = block->baseAddr;
    return true;
}

// Takes the first committed block that holds the request and its gap. The size is tested because a
// list may mix sizes: a request for 20 pages starts in the list that holds 16 to 23. An
// uncommitted candidate is only remembered on the way and used when no committed block fits, as it
// costs a system call. It is committed after the walk, since that relinks the lists.
HeapBlock* GCHeap::findFreeBlock(size_t pages, size_t alignment)
{
    HeapBlock* candidate = nullptr;
    for (int index = freeListIndex(pages); index < kNumFreeLists; ++index) {
        HeapBlock* sentinel = &m_partition.freeLists[index];
        for (HeapBlock* block = sentinel->next; block != sentinel; block = block->next) {
            if (block->committed) {
                if (block->size >= pages + alignmentGap(block->baseAddr, alignment))
                    return takeFromFreeBlock(block, pages, alignment);
            } else if (!candidate) {
                candidate = findCommitCandidate(block, pages, alignment);
            }
        }
    }
    if (!candidate)
        return nullptr;
    HeapBlock* committed = commitCandidateRun(candidate, pages, alignment);
    return committed ? takeFromFreeBlock(committed, pages, alignment) : nullptr;
}

// The first block of a run of adjacent free blocks, around an uncommitted one,
// that covers the request and its alignment gap; null when there is none.
HeapBlock* GCHeap::findCommitCandidate(HeapBlock* block, size_t pages, size_t alignment)
{
    // Grows the run backwards first, then forwards, until it is large enough. For 20 pages with
    // alignment 1, an uncommitted block of 16 with free neighbours of 3 before and 10 after
    // becomes a run of 29 that starts at the block of 3. The gap is computed anew each time,
    // because it depends on where the run starts.
    HeapBlock* start = block;
    size_t total = block->size;
    while (total < pages + alignmentGap(start->baseAddr, alignment)) {
        HeapBlock* previous = previousBlock(start);
        if (!previous || !previous->isFree())
            break;
        start = previous;
        total += previous->size;
    }
    for (HeapBlock* next = nextBlock(block); total < pages + alignmentGap(start->baseAddr, alignment);
         next = nextBlock(next)) {
        if (isLastRunEnd(next) || !next->isFree())
            return nullptr;
        total += next->size;
    }
    return start;
}

// Merges the run that starts at `start` into one block and commits it whole.
// Null when the system refuses the memory: the run goes back uncommitted.
HeapBlock* GCHeap::commitCandidateRun(HeapBlock* start, size_t pages, size_t alignment)
{
    // findCommitCandidate() has already checked that enough free blocks follow, so the merging
    // loop takes its neighbours without testing them.
    size_t need = pages + alignmentGap(start->baseAddr, alignment);
    removeFromList(start);
    size_t committedInRun = start->committed ? start->size : 0;
    bool dirty = start->committed && start->dirty;
    // Only the needed part of a large uncommitted block is committed; the rest returns to the
    // lists still uncommitted.
    if (!start->committed && start->size > need && start->size > kSplitThreshold)
        addToFreeList(split(start, need), false);
    while (start->size < need) {
        HeapBlock* next = nextBlock(start);
        removeFromList(next);
        size_t total = start->size + next->size;
        // The same for the last neighbour. With 19 pages gathered of 20 needed and an uncommitted
        // block of 10 next, one page is taken and 9 go back, provided that the total of 29 is
        // above the split threshold. A committed neighbour is joined whole, and
        // takeFromFreeBlock() returns its tail later.
        if (!next->committed && total > need && total > kSplitThreshold)
            addToFreeList(split(next, need - start->size), false);
        if (next->committed) {
            committedInRun += next->size;
            dirty = dirty || next->dirty;
        }
        start->size += next->size;
        clearEntry(next);
        // The entry behind the merged block must learn the new size, or previousBlock() would land
        // inside the block.
        nextBlock(start)->sizePrevious = start->size;
    }
    size_t uncommittedInRun = start->size - committedInRun;
    if (!vmpiCommitMemory(start->baseAddr, start->size * kPage)) {
        // The committed parts may have been lost with the failed mapping: treat the whole
        // run as uncommitted so that nothing ever reads it before a successful commit.
        m_partition.decommittedPages += committedInRun;
        vmpiDecommitMemory(start->baseAddr, start->size * kPage);
        start->committed = false;
        start->dirty = false;
        if (m_config.verbose)
            gcLog("failed to recommit %d pages\n", static_cast<int>(start->size));
        addToFreeList(start, false);
        return nullptr;
    }
    m_partition.decommittedPages -= uncommittedInRun;
    start->committed = true;
    // One dirty committed part makes the whole run dirty, since a block has a single flag and its
    // user must be told to clear it.
    start->dirty = dirty;
    if (m_config.verbose) {
        gcLog("recommitted %d pages\n", static_cast<int>(start->size));
        dumpRegions();
    }
    return start;
}

HeapBlock* GCHeap::takeFromFreeBlock(HeapBlock* block, size_t pages, size_t alignment)
{
    // A block that comes from commitCandidateRun() is off the lists already, one found by the
    // search is not.
    if (block->isFree())
        removeFromList(block);
    // Ten pages at page 5, asked for 4 aligned to 4, have a gap of 3: pages 5 to 7 go back to the
    // lists, 8 to 11 are taken and 12 to 14 go back as well. The aligned part is unlinked when the
    // front is returned, so merging cannot join the two again.
    if (size_t gap = alignmentGap(block->baseAddr, alignment)) {
        HeapBlock* aligned = split(block, gap);
        addToFreeList(block);
        block = aligned;
    }
    if (block->size > pages)
        addToFreeList(split(block, pages));
    return block;
}

// Cuts the block after `pages` pages and returns the part behind, unlinked.
HeapBlock* GCHeap::split(HeapBlock* block, size_t pages)
{
    // The table has one entry per page, so the entry of the rest lies `pages` entries further.
    // Cutting a 10-page block at entry 40 after 3 pages gives entry 43 a size of 7 and a
    // sizePrevious of 3, and entry 50 a sizePrevious of 7. The cut must leave at least one page on
    // each side.
    HeapBlock* rest = block + pages;
    rest->baseAddr = block->baseAddr + pages * kPage;
    rest->size = block->size - pages;
    rest->sizePrevious = pages;
    rest->prev = nullptr;
    rest->next = nullptr;
    rest->committed = block->committed;
    rest->dirty = block->dirty;
    block->size = pages;
    nextBlock(rest)->sizePrevious = rest->size;
    return rest;
}

void GCHeap::removeFromList(HeapBlock* block)
{
    block->prev->next = block->next;
    block->next->prev = block->prev;
    // Null links are what tells a block in use from a free one, so they must not be left behind.
    block->prev = nullptr;
    block->next = nullptr;
}

void GCHeap::addToFreeList(HeapBlock* block, bool merge)
{
    // Only committed neighbours are joined, so that one flag describes all the pages of a block.
    // The dirty flags are combined: a single dirty part means that the whole block is cleared when
    // it is handed out.
    if (merge && block->committed) {
        HeapBlock* previous = previousBlock(block);
        if (previous && previous->isFree() && previous->committed) {
            removeFromList(previous);
            previous->size += block->size;
            previous->dirty = previous->dirty || block->dirty;
            clearEntry(block);
            block = previous;
        }
        HeapBlock* next = nextBlock(block);
        if (next->isFree() && next->committed) {
            removeFromList(next);
            block->size += next->size;
            block->dirty = block->dirty || next->dirty;
            clearEntry(next);
        }
    }
    // Needed without a merge too, since the caller may have cut or resized the block.
    nextBlock(block)->sizePrevious = block->size;

    // The list is chosen after merging, from the final size. Below 16 pages a list holds a single
    // size, so the block simply goes to the end; a block larger than all the others of a sorted
    // list ends up there too.
    HeapBlock* sentinel = &m_partition.freeLists[freeListIndex(block->size)];
    HeapBlock* before = sentinel;
    if (block->size >= 16) {
        // Lists of 16 pages and more are kept sorted by size: the first fit is the best fit.
        for (HeapBlock* candidate = sentinel->next; candidate != sentinel; candidate = candidate->next) {
            if (candidate->size >= block->size) {
                before = candidate;
                break;
            }
        }
    }
    linkBefore(block, before);
}

void GCHeap::linkBefore(HeapBlock* block, HeapBlock* before)
{
    block->next = before;
    block->prev = before->prev;
    before->prev->next = block;
    before->prev = block;
}

void GCHeap::free(void* address)
{
    m_lock.lock();
    HeapBlock* block = addrToBlock(address);
    if (!block) {
        HeapRegion* region = addrToRegion(address);
        // A direct mapping has no table entry, so addrToBlock() gives null for it. It is freed by
        // its base address alone.
        if (region && region->blockId == kDirectMappedRegion && address == region->baseAddr) {
            freeDirectMapping(region, address);
            m_lock.unlock();
            return;
        }
    }
    // Turns away addresses outside the heap, null among them, pages inside a block, blocks already
    // free and the end entry of a run, which has size 0. The heap is left unchanged.
    if (!block || block->baseAddr != address || block->isFree() || block->size == 0) {
        m_lock.unlock();
        gcLog("GCHeap::free: %p is not a block in use, ignored\n", address);
        return;
    }
    freeBlock(block);
    m_lock.unlock();
}

void GCHeap::freeBlock(HeapBlock* block)
{
    // The block is cleared, counted and marked before it is linked: addToFreeList() may merge it
    // into the block before it and wipe its entry, and it combines the dirty flags as it finds
    // them.
    std::memset(block->baseAddr, 0, block->size * kPage);
    m_partition.allocatedPages -= block->size;
    // The pages hold zeros now: a request for zeroed pages that takes them again need not
    // clear them a second time.
    block->dirty = false;
    addToFreeList(block);
}

size_t GCHeap::size(const void* address)
{
    m_lock.lock();
    size_t pages = 0;
    if (HeapBlock* block = addrToBlock(address)) {
        if (!block->isFree())
            pages = block->size;
    } else if (HeapRegion* region = addrToRegion(address)) {
        // An address inside a direct mapping gives the pages from there to the end. Free blocks
        // and addresses outside the heap give 0.
        if (region->blockId == kDirectMappedRegion && address < region->commitTop)
            pages = (region->commitTop - static_cast<const char*>(address)) / kPage;
    }
    m_lock.unlock();
    return pages;
}

// Direct mappings of large requests.

void* GCHeap::allocDirectMapping(size_t pages, size_t alignment)
{
    // The record is secured before anything is mapped, because finding room for one can itself
    // expand the heap or fail.
    if (!ensureRegionRecord(true))
        return nullptr;
    size_t length = pages * kPage;
    size_t reserved = length;
    char* base = static_cast<char*>(vmpiReserveMemory(nullptr, reserved, heapAddressHint()));
    if (!base)
        return nullptr;
    char* start = base;
    if (alignmentGap(base, alignment)) {
        vmpiReleaseMemory(base, reserved);
        // For 300 pages aligned to 8 this reserves 307. If the base falls on page 5, the gap is 3:
        // three pages are released in front and the remaining four behind.
        reserved = (pages + alignment - 1) * kPage;
        base = static_cast<char*>(vmpiReserveMemory(nullptr, reserved, heapAddressHint()));
        if (!base)
            return nullptr;
        // Keep only the aligned part of the larger reservation.
        start = base + alignmentGap(base, alignment) * kPage;
        if (start > base)
            vmpiReleaseMemory(base, start - base);
        if (base + reserved > start + length)
            vmpiReleaseMemory(start + length, base + reserved - (start + length));
    }
    if (!vmpiCommitMemory(start, length)) {
        vmpiReleaseMemory(start, length);
        return nullptr;
    }
    // The region is committed to its very end, which lets freeDirectMapping() recognise a mapping
    // it can keep.
    newRegion(start, start + length, start + length, kDirectMappedRegion);
    m_partition.directlyMappedPages += pages;
    updatePeak();
    return start;
}

void GCHeap::freeDirectMapping(HeapRegion* region, void* address)
{
    size_t pages = (region->commitTop - static_cast<char*>(address)) / kPage;
    m_partition.allocatedPages -= pages;
    m_partition.directlyMappedPages -= pages;
    char* base = region->baseAddr;
    size_t reserved = region->reserveTop - region->baseAddr;
    // The record can be reused from here on, so the base and the sizes were read from it before.
    // With the record gone, freeing the same address again finds no region and is ignored.
    freeRegion(region);
    // A mapping that is committed whole is kept as it is, not cleared: it is cleared when it
    // is taken again, and a mapping given back goes to the system, which hands out zeroed
    // pages should it map them again.
    bool keep = base == address && reserved == pages * kPage && pages <= kRetainedPagesLimit;
    if (!keep) {
        vmpiReleaseMemory(base, reserved);
        return;
    }
    // New mappings are added at the end and released from the front, so the oldest go first.
    // Asking for one page drops one whole mapping.
    if (m_retainedCount == kRetainedMappings)
        releaseRetainedMappings(1);
    // The mapping alone fits the limit, as tested above, so releasing the excess always makes
    // enough room.
    if (m_retainedPages + pages > kRetainedPagesLimit)
        releaseRetainedMappings(m_retainedPages + pages - kRetainedPagesLimit);
    m_retained[m_retainedCount++] = { base, pages };
    m_retainedPages += pages;
}

char* GCHeap::takeRetainedMapping(size_t pages, size_t alignment)
{
    // The closest fit that wastes at most a quarter of the request: the rest is unmapped.
    size_t best = kRetainedMappings;
    for (size_t i = 0; i < m_retainedCount; ++i) {
        const RetainedMapping& kept = m_retained[i];
        // A request for 200 pages accepts mappings of 200 to 250. The first test keeps the
        // unsigned subtraction from wrapping. The base must be aligned already, as nothing is cut
        // off in front.
        if (kept.pages < pages || kept.pages - pages > pages / 4 || alignmentGap(kept.base, alignment))
            continue;
        if (best == kRetainedMappings || kept.pages < m_retained[best].pages)
            best = i;
    }
    // The record is secured while the mapping is still in the array, so a failure leaves it there.
    if (best == kRetainedMappings || !ensureRegionRecord(true))
        return nullptr;
    RetainedMapping kept = m_retained[best];
    // Closing the gap by shifting keeps the array in order of age, which releaseRetainedMappings()
    // relies on.
    std::copy(m_retained + best + 1, m_retained + m_retainedCount, m_retained + best);
    --m_retainedCount;
    m_retainedPages -= kept.pages;
    if (kept.pages > pages)
        vmpiReleaseMemory(kept.base + pages * kPage, (kept.pages - pages) * kPage);
    newRegion(kept.base, kept.base + pages * kPage, kept.base + pages * kPage, kDirectMappedRegion);
    m_partition.directlyMappedPages += pages;
    return kept.base;
}

// Releases whole mappings, oldest first, until at least the given number of pages is gone, so it
// may release more; SIZE_MAX empties the array. Returns the pages released.
size_t GCHeap::releaseRetainedMappings(size_t pages)
{
    size_t released = 0;
    size_t count = 0;
    while (count < m_retainedCount && released < pages) {
        vmpiReleaseMemory(m_retained[count].base, m_retained[count].pages * kPage);
        released += m_retained[count].pages;
        ++count;
    }
    std::copy(m_retained + count, m_retained + m_retainedCount, m_retained);
    m_retainedCount -= count;
    m_retainedPages -= released;
    return released;
}

// Lookups.

HeapRegion* GCHeap::addrToRegion(const void* address) const
{
    const char* byte = static_cast<const char*>(address);
    for (HeapRegion* region = m_partition.regions; region; region = region->next) {
        // The test goes up to the reserved end, so an address that is not committed yet also finds
        // its region. Callers that need usable memory compare with commitTop.
        if (byte >= region->baseAddr && byte < region->reserveTop)
            return region;
    }
    return nullptr;
}

HeapBlock* GCHeap::addrToBlock(const void* address) const
{
    HeapRegion* region = addrToRegion(address);
    if (!region || region->blockId == kDirectMappedRegion || static_cast<const char*>(address) >= region->commitTop)
        return nullptr;
    size_t page = (static_cast<const char*>(address) - region->baseAddr) / kPage;
    // blockId is the table index of the region's first page: in a region with blockId 100, an
    // address in the fifth page gives entry 104. That entry may lie inside a block, where baseAddr
    // is null; blockContaining() walks back from it to the block's first entry.
    return &m_partition.blocks[region->blockId + page];
}

HeapBlock* GCHeap::blockContaining(const void* address) const
{
    HeapBlock* block = addrToBlock(address);
    if (!block)
        return nullptr;
    while (!block->baseAddr && block > m_partition.blocks)
        --block;
    return block->baseAddr ? block : nullptr;
}

// Region records.

bool GCHeap::haveRegionRecordRoom() const
{
    return m_partition.freeRegionRecords || m_partition.nextRegionRecord;
}

void GCHeap::addRecordPage(char* page)
{
    m_partition.nextRegionRecord = reinterpret_cast<HeapRegion*>(page);
}

bool GCHeap::ensureRegionRecord(bool mayExpand)
{
    if (haveRegionRecordRoom())
        return true;
    if (HeapBlock* block = findFreeBlock(1, 1)) {
        // The page is taken from the lists without alloc(), so it is counted as allocated here.
        m_partition.allocatedPages += 1;
        m_partition.regionRecordPages += 1;
        addRecordPage(block->baseAddr);
        return true;
    }
    if (!mayExpand)
        return false;
    int error = 0;
    // With no room for a record, the expansion sets a record page aside itself. The test for room,
    // not the returned value, therefore gives the answer.
    expandHeapInternal(1, error);
    return haveRegionRecordRoom();
}

// Takes a recycled record first, then the next unused one of the record page. The caller must have
// made sure that there is room. New regions go to the head of the list, so the newest comes first,
// which the expansion uses to find the region to extend.
HeapRegion* GCHeap::newRegion(char* base, char* reserveTop, char* commitTop, uint64_t blockId)
{
    HeapRegion* region = m_partition.freeRegionRecords;
    if (region) {
        m_partition.freeRegionRecords = region->next;
    } else {
        region = m_partition.nextRegionRecord;
        char* pageEnd = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(region) & ~(kPage - 1)) + kPage);
        HeapRegion* following = region + 1;
        // When another whole record does not fit in the page, the pointer becomes null, and the
        // next request for room sees that a new page is needed.
        m_partition.nextRegionRecord = reinterpret_cast<char*>(following + 1) <= pageEnd ? following : nullptr;
    }
    region->baseAddr = base;
    region->reserveTop = reserveTop;
    region->commitTop = commitTop;
    region->blockId = blockId;
    region->next = m_partition.regions;
    m_partition.regions = region;
    return region;
}

void GCHeap::freeRegion(HeapRegion* region)
{
    HeapRegion** link = &m_partition.regions;
    while (*link && *link != region)
        link = &(*link)->next;
    if (*link)
        *link = region->next;
    region->next = m_partition.freeRegionRecords;
    m_partition.freeRegionRecords = region;
}

// Expansion.

bool GCHeap::expandHeap(size_t pages, int& error)
{
    bool expanded = expandHeapInternal(pages, error);
    updatePeak();
    return expanded;
}

size_t GCHeap::tablePagesFor(size_t entries) const
{
    return (entries * sizeof(HeapBlock) + kPage - 1) / kPage;
}

void GCHeap::moveTable(HeapBlock* newTable, size_t length)
{
    HeapBlock* oldTable = m_partition.blocks;
    // The first table has no predecessor: there is nothing to copy, and the old pointer is null.
    if (length)
        std::memcpy(static_cast<void*>(newTable), oldTable, length * sizeof(HeapBlock));
    // The links of the free lists point into the table and must follow it. Links to the list heads
    // lie outside the old table's range and stay as they are.
    auto rebase = [&](HeapBlock*& link) {
        if (link >= oldTable && link < oldTable + length)
            link = newTable + (link - oldTable);
    };
    for (size_t i = 0; i < length; ++i) {
        rebase(newTable[i].prev);
        rebase(newTable[i].next);
    }
    for (HeapBlock& sentinel : m_partition.freeLists) {
        rebase(sentinel.prev);
        rebase(sentinel.next);
    }
    if (m_tableBlock)
        m_tableBlock = newTable + (m_tableBlock - oldTable);
    m_partition.blocks = newTable;
}

bool GCHeap::expandHeapInternal(size_t askPages, int& error)
{
    size_t pages = roundUpToGranule(askPages);
    bool needRecordPage = !haveRegionRecordRoom();
    size_t oldLength = m_partition.blocksLength;
    // One for the entry that ends a run and one for a record page, if that is needed. In the page
    // sums below, the first also leaves at least one page for the free block at the end.
    size_t extra = 1 + (needRecordPage ? 1 : 0);
    size_t capacity = m_tableBlock ? m_tableBlock->size * kPage / sizeof(HeapBlock) : 0;
    bool tableMoves = false;
    size_t tablePages = 0;
    if (!m_expandedOnce && m_config.initialSize) {
        // The first table comes out of the initial expansion itself.
        tableMoves = true;
        tablePages = tablePagesFor(oldLength + extra + pages);
        if (tablePages + extra > pages)
            pages = roundUpToGranule(tablePages + extra + 1);
    } else if (capacity < oldLength + extra + pages) {
        // The table at least doubles when it moves: growing it by what this expansion needs
        // alone would copy the whole table again every few expansions.
        tableMoves = true;
        size_t currentPages = m_tableBlock ? m_tableBlock->size : 0;
        tablePages = std::max(tablePagesFor(oldLength + extra + pages), 2 * currentPages);
        // The table also has to describe the pages it occupies itself, so its size and the size of
        // the expansion are raised in turn until the table covers both.
        for (;;) {
            pages = roundUpToGranule(askPages + tablePages + extra);
            size_t needed = tablePagesFor(oldLength + extra + pages);
            if (needed <= tablePages)
                break;
            tablePages = needed;
        }
    }
    // Tested with the pages for the table included, and before anything has been changed. Each
    // failing step below sets a different error number.
    if (pages + heapSize() > m_config.heapLimit) {
        error = 7;
        return false;
    }

    size_t length = pages * kPage;
    char* newMemory = nullptr;
    char* reservation = nullptr;
    size_t reservationSize = 0;
    char* reservationCommitTop = nullptr;
    size_t pagesBeforeReservation = 0; // new pages that lie in the old region

    // The most recent region of the table, when the table's last run ends at its committed top.
    HeapRegion* last = m_partition.regions;
    // Direct mappings have no table entries, so they cannot be extended. The first other region in
    // the list is the newest of its kind.
    while (last && last->blockId == kDirectMappedRegion)
        last = last->next;
    if (last && oldLength) {
        HeapBlock* runEnd = &m_partition.blocks[oldLength - 1];
        HeapBlock* lastBlock = runEnd - runEnd->sizePrevious;
        // Pages committed at this region's top can continue the table's last run only if that run
        // ends exactly there; otherwise the region is not extended.
        if (!runEnd->sizePrevious || lastBlock->endAddr() != last->commitTop)
            last = nullptr;
    }
    if (last && static_cast<size_t>(last->reserveTop - last->commitTop) >= length) {
        if (!vmpiCommitMemory(last->commitTop, length)) {
            error = 3;
            return false;
        }
        newMemory = last->commitTop;
        last->commitTop += length;
    } else if (last) {
        size_t remaining = (last->reserveTop - last->commitTop) / kPage;
        // Above zero, because the branch before took the case where the rest of the region is
        // enough.
        size_t missing = pages - remaining;
        // A small expansion first tries to reserve more than it needs, which leaves room for later
        // growth in place. If that fails, just the missing pages are reserved.
        if (pages < kDefaultReservation) {
            reservationSize = kDefaultReservation * kPage;
            reservation = static_cast<char*>(vmpiReserveMemory(last->reserveTop, reservationSize));
        }
        if (!reservation) {
            reservationSize = missing * kPage;
            reservation = static_cast<char*>(vmpiReserveMemory(last->reserveTop, reservationSize));
        }
        if (reservation) {
            if (remaining && !vmpiCommitMemory(last->commitTop, remaining * kPage)) {
                vmpiReleaseMemory(reservation, reservationSize);
                error = 4;
                return false;
            }
            if (!vmpiCommitMemory(reservation, missing * kPage)) {
                // commitTop has not moved yet, so the old region must be put back to match it.
                if (remaining)
                    vmpiDecommitMemory(last->commitTop, remaining * kPage);
                vmpiReleaseMemory(reservation, reservationSize);
                error = 5;
                return false;
            }
            newMemory = last->commitTop;
            last->commitTop = last->reserveTop;
            reservationCommitTop = reservation + missing * kPage;
            // The new region's first page is not the first new page. With 128 new pages, 40 of
            // them in the old region, and firstIndex 500, the new region gets blockId 540.
            pagesBeforeReservation = remaining;
        }
    }
    // Neither way of extending the last region worked, so the memory may lie anywhere and usually
    // starts a new run.
    if (!newMemory) {
        reservationSize = pages < kDefaultReservation ? kDefaultReservation * kPage : length;
        reservation = static_cast<char*>(vmpiReserveMemory(nullptr, reservationSize, heapAddressHint()));
        if (!reservation && pages < kDefaultReservation) {
            reservationSize = length;
            reservation = static_cast<char*>(vmpiReserveMemory(nullptr, reservationSize, heapAddressHint()));
        }
        if (!reservation) {
            error = 1;
            return false;
        }
        if (!vmpiCommitMemory(reservation, length)) {
            vmpiReleaseMemory(reservation, reservationSize);
            error = 6;
            return false;
        }
        newMemory = reservation;
        reservationCommitTop = reservation + length;
    }

    // New pages that begin where the table's last block ends continue its run.
    bool contiguous = false;
    if (oldLength) {
        HeapBlock* runEnd = &m_partition.blocks[oldLength - 1];
        // The end entry gives the size of the block before it, which leads to that block and its
        // end address.
        contiguous = runEnd->sizePrevious && (runEnd - runEnd->sizePrevious)->endAddr() == newMemory;
    }
    HeapBlock* oldTableBlock = nullptr;
    if (tableMoves) {
        HeapBlock* oldTable = m_partition.blocks;
        // The table moves to the front of the new memory before the new entries are written, as
        // the old one has no room for them. m_tableBlock now points into the new table but still
        // describes the old table's pages.
        moveTable(reinterpret_cast<HeapBlock*>(newMemory), oldLength);
        if (m_tableBlock && oldTable)
            oldTableBlock = m_tableBlock;
    }
    // A continued run reuses its old end entry for its first new page. With 129 entries and 64 new
    // pages, the block starts at entry 128 and the table ends up with 193 entries; a separate run
    // starts at 129 and makes it 194.
    size_t firstIndex = contiguous ? oldLength - 1 : oldLength;
    HeapBlock* block = &m_partition.blocks[firstIndex];
    // Keeping this value lets the new block merge with a free block before it. Zero marks the
    // start of a run.
    uint64_t sizePrevious = contiguous ? block->sizePrevious : 0;
    std::memset(static_cast<void*>(block), 0, (pages + 1) * sizeof(HeapBlock));
    block->baseAddr = newMemory;
    block->size = pages;
    block->sizePrevious = sizePrevious;
    block->committed = true;
    block->dirty = false;
    block[pages].sizePrevious = pages;
    m_partition.blocksLength = firstIndex + pages + 1;

    if (tableMoves) {
        // The table's pages are cut off first, since moveTable() has already put the table at
        // newMemory. The table's block stays unlinked and so counts as in use.
        HeapBlock* rest = split(block, tablePages);
        m_partition.allocatedPages += tablePages;
        m_tableBlock = block;
        block = rest;
    }
    if (needRecordPage) {
        HeapBlock* rest = split(block, 1);
        m_partition.allocatedPages += 1;
        m_partition.regionRecordPages += 1;
        addRecordPage(block->baseAddr);
        block = rest;
    }
    addToFreeList(block);
    // Left until now because freeBlock() clears the old table's pages and links them, which needs
    // the new table complete and m_tableBlock already replaced.
    if (oldTableBlock)
        freeBlock(oldTableBlock);

    // Growth inside an existing region needs no record. Otherwise there is room for one, since a
    // record page was set aside above if none was left.
    if (reservation) {
        newRegion(
            reservation, reservation + reservationSize, reservationCommitTop, firstIndex + pagesBeforeReservation);
        if (m_config.verbose)
            gcLog("reserved new region, %p - %p %s\n", reservation, reservation + reservationSize,
                contiguous ? "contiguous" : "non-contiguous");
    }
    m_expandedOnce = true;
    if (m_config.verbose) {
        gcLog("heap expanded by %d pages\n", static_cast<int>(pages));
        dumpRegions();
    }
    return true;
}

void GCHeap::releaseAllRegions()
{
    // Retained mappings have no region records, so the loop over the regions would miss them.
    releaseRetainedMappings(SIZE_MAX);
    // The region records live in heap pages, so the list is copied before anything is released.
    size_t count = 0;
    for (HeapRegion* region = m_partition.regions; region; region = region->next)
        ++count;
    struct Range {
        char* base;
        size_t length;
    };
    // The extra byte keeps the request above zero when there are no regions.
    Range* ranges = static_cast<Range*>(vmpiAlloc(count * sizeof(Range) + 1));
    if (!ranges) {
        m_partition.regions = nullptr;
        return;
    }
    size_t index = 0;
    for (HeapRegion* region = m_partition.regions; region; region = region->next)
        ranges[index++] = { region->baseAddr, static_cast<size_t>(region->reserveTop - region->baseAddr) };
    m_partition.regions = nullptr;
    for (size_t i = 0; i < count; ++i)
        vmpiReleaseMemory(ranges[i].base, ranges[i].length);
    vmpiFree(ranges);
}

} // namespace grumel
