// Sweeping, finalization and clearing of marks.

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/internal/HeapAccess.h"
#include "gc/internal/PseudoFrame.h"

#include <algorithm>
#include <cstdint>

namespace grumel {

// Runs the end of a collection: observers first, then whatever they resurrected is marked, then
// the allocators are swept, the emptied blocks released and surplus pages decommitted.
void GC::sweep()
{
    bool statistics = heapCollectorConfig(m_heap).memoryStatistics;
    if (statistics)
        collectorLog("[mem] sweep-start\n");
    TelemetrySpan span(".gc.Sweep", m_telemetry);

    coalesceAllQuickLists();
    // From here until the flag drops, getWeakRef() gives the shared empty reference for unmarked
    // objects.
    m_collecting = true;
    m_zeroCountTable.startPinning();
    size_t pagesReleased = 0;
    {
        PseudoFrame frame(m_core, "[sweep]");
        m_collectionCount++;
        size_t pagesInUseBefore = heapPagesInUse(m_heap);

        m_presweepRunning = true;
        notifyBeforeSweep();
        m_presweepRunning = false;
        // Observers may resurrect objects through weak references.
        drainMarkStack();
        // The flag is cleared before the overflow is handled, because that marking can overflow
        // the stack again; the loop ends only after a pass that does not.
        while (m_markStackOverflow) {
            m_markStackOverflow = false;
            handleMarkStackOverflow();
            drainMarkStack();
        }

        sweepAllocators();
        pagesReleased = releaseSweptBlocks();
        if (heapCollectorConfig(m_heap).eagerSweeping)
            finishLazySweep();
        // The pages the program will allocate before the next collection stay committed: as
        // many as this cycle took from the heap (blocks freed explicitly during the cycle
        // come back before the sweep, so the sweep's own release does not show them) or
        // freed, and at least what the policy allows.
        double allowance = m_policy.allowanceFor(double(totalAllocatedBytes()) + double(m_policy.dependentBytes));
        size_t pagesInUseNow = heapPagesInUse(m_heap);
        size_t pagesFreed = pagesInUseBefore > pagesInUseNow ? pagesInUseBefore - pagesInUseNow : 0;
        size_t pagesKept = std::max(pagesFreed, m_pagesTakenInCycle);
        m_pagesTakenInCycle = 0;
        // With 300 pages freed, 500 taken in the cycle and an allowance of 819200 bytes, or 200
        // pages, 500 pages are kept. The clamp keeps a negative or huge allowance from reaching
        // the conversion to size_t, where it would be undefined.
        heapDecommit(m_heap, std::max(pagesKept, size_t(std::clamp(allowance / 4096.0, 0.0, double(SIZE_MAX / 2)))));
        size_t pagesInUseAfter = heapPagesInUse(m_heap);
        if (pagesInUseBefore > pagesInUseAfter)
            pagesReleased += pagesInUseBefore - pagesInUseAfter;
    }
    // The state is back to idle before the observers hear of the end, so a weak reference they ask
    // for is a real one again.
    m_marking = false;
    m_collecting = false;
    m_zeroCountTable.endPinning();
    notifyAfterSweep();

    if (statistics) {
        double milliseconds = double(clockTicks() - m_finalMarkStart) * 1000.0 / double(clockTicksPerSecond());
        // Pages count as 4 kb, so 25 pages print as 100 kb; the mask keeps the product within an
        // int.
        collectorLog("[mem] sweep(%d) reclaimed %d whole pages (%d kb) in %.2f millis (%.4f s)\n",
            int(m_collectionCount), int(pagesReleased), int((pagesReleased & 0xFFFFF) * 4), milliseconds,
            secondsSinceCreation());
    }
}

// Settles the weak references once marking is final. A marked object marks its reference, which
// therefore survives even if nothing else holds it; an unmarked object has its reference emptied
// and its entry removed.
void GC::markWeakRefsAndClearDead()
{
    bool removed = false;
    for (uint32_t slot = 0; slot < m_weakRefTable.capacity(); slot++) {
        GCHashtable::Entry& entry = m_weakRefTable.entryAt(slot);
        if (!GCHashtable::isLiveKey(entry.key))
            continue;
        auto* weakRef = static_cast<GCWeakRef*>(const_cast<void*>(entry.value));
        if (objectBitsOf(entry.key) & BitMarked) {
            objectBitsOf(weakRef) |= BitMarked;
            continue;
        }
        objectBitsOf(entry.key) &= uint8_t(~BitHasWeakRef);
        weakRef->referent() = nullptr;
        // Shrinking is held back during the walk, since a rehash would move entries under the slot
        // index. It is done once at the end if anything was removed.
        m_weakRefTable.remove(entry.key, false);
        removed = true;
    }
    if (removed && m_weakRefTable.wantsShrink())
        m_weakRefTable.rehash(true);
}

void GC::sweepAllocators()
{
    // This must come before any allocator is swept: it writes to the reference objects, which may
    // themselves be unmarked and reclaimed below.
    markWeakRefsAndClearDead();
    static const int kSweepOrder[GCAlloc::kKindCount] = {
        GCAlloc::KindRefCounted,
        GCAlloc::KindPointers,
        GCAlloc::KindPointersFinalized,
        GCAlloc::KindPlain,
        GCAlloc::KindFinalized,
    };
    for (int sizeClass = 0; sizeClass < GCAlloc::kSizeClassCount; sizeClass++) {
        for (int kind : kSweepOrder)
            m_allocators[kind][sizeClass]->sweep();
        // A pending sample is taken between size classes, so it need not wait for the whole sweep.
        if (m_core && m_core->isSamplePending())
            m_core->takePendingSample();
    }
    m_special8->sweep();
    m_special16->sweep();
    m_largeAlloc->finalize();

    // The epoch alternates between two values and flips only after all allocators have been swept.
    // The started flags are then lowered for the next sweep.
    m_epoch ^= 1;
    for (auto& allocators : m_allocators) {
        for (GCAlloc* allocator : allocators)
            allocator->setSweepStarted(false);
    }
    m_special8->setSweepStarted(false);
    m_special16->setSweepStarted(false);
}

size_t GC::releaseSweptBlocks()
{
    size_t pages = 0;
    while (GCBlock* block = m_blocksToFree) {
        // The head moves on before the block is released, because the link to the next one lies
        // inside the block. Both queues end up empty, so a second call returns 0.
        m_blocksToFree = static_cast<GCBlock*>(block->next);
        static_cast<GCAlloc*>(block->alloc)->releaseBlockAfterSweep(block);
        pages++;
    }
    while (LargeObjectHeader* header = m_largeObjectsToFree) {
        m_largeObjectsToFree = static_cast<LargeObjectHeader*>(header->next);
        // The page count comes from the header and must be read before the release; a small block
        // counts as one page.
        pages += GCLargeAlloc::pagesFor(header->size);
        m_largeAlloc->releaseBlock(header);
    }
    return pages;
}

// Large objects have no part here, as sweepAllocators() finalizes them at once.
void GC::finishLazySweep()
{
    TelemetrySpan span(".gc.Sweep", m_telemetry);
    for (auto& allocators : m_allocators) {
        for (GCAlloc* allocator : allocators)
            allocator->finishLazySweep();
    }
    m_special8->finishLazySweep();
    m_special16->finishLazySweep();
}

void GC::clearMarks()
{
    // Sentinels, both stacks and the marks go together, since a leftover item would belong to a
    // marking whose marks are gone.
    clearRootSentinels();
    m_markStack.clear();
    m_barrierStack.clear();
    for (auto& allocators : m_allocators) {
        for (GCAlloc* allocator : allocators)
            allocator->clearMarks();
    }
    m_special8->clearMarks();
    m_special16->clearMarks();
    m_largeAlloc->clearMarks();
    m_markStackOverflow = false;
}

void GC::abandonCollection()
{
    m_policy.abandonEvent();
    m_zeroCountTable.reset();
    // An abort skips the scopes that restore these.
    m_fullCollectionRunning = false;
    m_presweepRunning = false;
    m_markRecursionBudget = kMarkRecursionDepth;
    // What is reset above can be out of place even when no marking or sweep is under way; the rest
    // matters only if one was interrupted.
    if (!m_marking && !m_collecting)
        return;
    // Blocks the sweep already reached keep their epoch; the ones queued for release
    // still hold their items and are released now.
    releaseSweptBlocks();
    clearMarks();
    m_marking = false;
    m_collecting = false;
    m_markStackOverflow = false;
    m_markDepth = 0;
}

// Observers.

void GC::notifyBeforeSweep()
{
    // The next link is read after the callback, so an observer must not destroy itself in it. One
    // created during the walk goes to the head and is not told this time.
    for (GCObserver* observer = m_observers; observer; observer = observer->m_next)
        observer->beforeSweep();
}

void GC::notifyAfterSweep()
{
    for (GCObserver* observer = m_observers; observer; observer = observer->m_next)
        observer->afterSweep();
}

void GC::notifyBeforeReap()
{
    for (GCObserver* observer = m_observers; observer; observer = observer->m_next)
        observer->beforeReap();
}

void GC::notifyAfterReap()
{
    for (GCObserver* observer = m_observers; observer; observer = observer->m_next)
        observer->afterReap();
}

void GC::notifyBeforeReapObject(void* object)
{
    for (GCObserver* observer = m_observers; observer; observer = observer->m_next) {
        if (!observer->m_ignoresReapedObjects)
            observer->beforeReapObject(object);
    }
}

// This default is how an observer drops out: if its class does not override it, the first reaped
// object reaches this body, which silences the observer and lowers the listener count. An override
// that calls it gets no further objects.
void GCObserver::beforeReapObject(void*)
{
    if (m_ignoresReapedObjects || !m_gc)
        return;
    m_ignoresReapedObjects = true;
    m_gc->m_reapedObjectListeners--;
}

GCObserver::GCObserver(GC* gc)
    : m_gc(gc)
{
    if (!gc)
        return;
    m_next = gc->m_observers;
    if (m_next)
        m_next->m_prev = this;
    gc->m_observers = this;
    // Each observer counts as a listener at first, since only a call can show whether
    // beforeReapObject() is overridden.
    gc->m_reapedObjectListeners++;
}

GCObserver::~GCObserver()
{
    if (!m_gc)
        return;
    if (m_prev)
        m_prev->m_next = m_next;
    else
        m_gc->m_observers = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    // An observer that dropped out has already been subtracted and must not be subtracted twice.
    if (!m_ignoresReapedObjects)
        m_gc->m_reapedObjectListeners--;
    m_gc = nullptr;
}

} // namespace grumel
