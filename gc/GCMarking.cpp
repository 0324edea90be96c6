// Incremental marking and the write barriers of the collector.

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/internal/HeapAccess.h"
#include "gc/internal/PseudoFrame.h"
#include "gc/internal/Sanitizer.h"

#include <algorithm>
#include <cstring>

namespace grumel {

// A slice reads the clock once per batch of at most this many stack entries, so it can overrun its
// deadline by one batch.
static constexpr size_t kItemsBetweenClockReads = 100;

// Incremental work traces nothing depth-first: one item traced recursively can reach a
// whole subgraph and overrun its slice many times over, so slices and the start of a
// collection queue every object, and only the non-interruptible final mark recurses. A
// full collection made at once is one pause anyway and keeps the recursion.
class NoMarkRecursion {
public:
    // Holds the recursion budget by reference and puts the saved value back on destruction, so
    // every way out of the scope restores it. With fullCollection set the budget stays as it is.
    NoMarkRecursion(int32_t& budget, bool fullCollection)
        : m_budget(budget)
        , m_saved(budget)
    {
        if (!fullCollection)
            m_budget = 0;
    }
    ~NoMarkRecursion() { m_budget = m_saved; }

private:
    int32_t& m_budget;
    int32_t m_saved;
};

// Collection entry points.

void GC::collect(bool scanStack, bool full)
{
    // Refuses to nest: a collection must not begin from inside marking, sweeping or reaping, all
    // of which can run code that allocates.
    if (m_collectionDisabled || m_markDepth || m_collecting || m_zeroCountTable.isReaping())
        return;
    TelemetrySpan span(".gc.Collect", m_telemetry);
    m_zeroCountTable.reap(scanStack);
    if (m_marking) {
        // Marking already under way is completed rather than restarted, so an object that was
        // marked and died since then survives this collection.
        finishIncrementalMark(scanStack, full);
    } else {
        m_fullCollectionRunning = true;
        startIncrementalMark();
        m_fullCollectionRunning = false;
        // The start can decline, and then there are no marks to finish with.
        if (m_marking)
            finishIncrementalMark(scanStack, full);
    }
    finishLazySweep();
    m_policy.fullCollectionRequested = false;
}

void GC::collectionWork()
{
    // Reached from allocation once the budget is below zero. Each call does one step: it starts
    // marking, runs a slice or, when the allowance is used up, finishes the collection in one
    // pause.
    if (m_collectionDisabled)
        return;
    if (m_stressInterval) [[unlikely]] {
        stressStep();
        return;
    }
    TelemetrySpan span(".gc.CollectionWork", m_telemetry);
    if (!m_incremental) {
        collect(true, true);
        return;
    }
    if (m_collecting || m_zeroCountTable.isReaping() || m_markDepth)
        return;
    if (!m_marking)
        startIncrementalMark();
    else if (m_policy.allowanceExhausted())
        finishIncrementalMark(true, true);
    else
        incrementalMarkSlice();
}

// In stress mode the budget stays far below zero, so that every allocation comes here and
// is counted; frees give back too little to lift it.
static constexpr int32_t kStressBudget = INT32_MIN / 2;

void GC::setStressInterval(uint32_t interval)
{
    // Leaving stress mode, the budget it held far below zero would start a collection at the
    // next allocation and charge the whole overdraft to that collection's allowance: the
    // program gets the allowance of the last collection back, which stress mode ran at most
    // an interval ago.
    if (!interval && m_stressInterval)
        m_policy.resumeBudget(m_marking);
    m_stressInterval = interval;
    m_stressCount = 0;
    if (interval)
        m_policy.budget = kStressBudget;
}

// Counts allocations and collects on each m_stressInterval-th one: with an interval of 3 the
// counter goes 1, 2 and at 3 is reset and a collection runs.
void GC::stressStep()
{
    m_policy.budget = kStressBudget;
    // Allocations of finalizers and of the collection itself are not counted.
    if (m_collecting || m_zeroCountTable.isReaping() || m_markDepth)
        return;
    if (++m_stressCount < m_stressInterval)
        return;
    m_stressCount = 0;
    collect(true, true);
    // The sweep's finalizers release counts, which fills the table again.
    m_zeroCountTable.reap(true);
    // The collection may have left another budget behind; a budget of zero or more would let the
    // next allocations pass uncounted.
    m_policy.budget = kStressBudget;
}

// The lower the imminence, the earlier the collection: at 0.4 it runs once more than 40 percent is
// used. An argument of 0.1 is raised to 0.25, and 3 is lowered to 1.0.
void GC::pauseForCollectionIfImminent(double imminence)
{
    imminence = std::clamp(imminence, 0.25, 1.0);
    if (m_policy.usedFraction() > imminence)
        collect(true, true);
}

void GC::startIncrementalMark()
{
    if (m_marking || m_collectionDisabled || m_zeroCountTable.isReaping())
        return;
    m_policy.signal(CollectionPolicy::StartCollection);
    // Remembered so that logMarkSlice can number the slices from the start of this collection.
    m_markedAtStart = uint32_t(m_policy.phaseCount[CollectionPolicy::PhaseMark]);
    m_marking = true;
    // Blocks still unswept from the last collection are finished before any new mark is set,
    // because that sweep goes by the old marks.
    finishLazySweep();
    // A collection made at once goes straight on to its final mark, which scans every root and
    // the stack with nothing run in between: marking from the roots here too would scan them
    // twice, as a collector without incremental marking never does.
    bool incrementalStart = m_incremental && !m_fullCollectionRunning;
    if (incrementalStart) {
        TelemetrySpan span(".gc.Mark", m_telemetry);
        NoMarkRecursion noRecursion(m_markRecursionBudget, false);
        markAllRoots(false, false);
    }
    m_policy.signal(CollectionPolicy::EndStartCollection);
    if (incrementalStart)
        incrementalMarkSlice();
}

// Traces queued objects until the deadline passes or the work runs out. An empty mark stack does
// not end the collection here; only finishIncrementalMark goes on to the sweep.
void GC::incrementalMarkSlice()
{
    uint32_t milliseconds = m_minimalSlices ? 1 : m_policy.sliceMilliseconds();
    TelemetrySpan span(".gc.Mark", m_telemetry);
    PseudoFrame frame(m_core, "[mark]");

    if (m_markStack.isEmpty()) {
        // The barrier stack is drawn on only when it has grown past 8 older segments, and then a
        // segment at a time. What stays there waits for the flush of the final mark, as its
        // objects may well be written again before that.
        if (m_barrierStack.olderSegments() > 8)
            m_barrierStack.moveOneSegmentTo(m_markStack);
        if (m_markStack.isEmpty()) {
            // An empty slice is signalled too, so that the policy sees the phase begin and end.
            m_policy.signal(CollectionPolicy::StartMarkSlice);
            m_policy.signal(CollectionPolicy::EndMarkSlice);
            return;
        }
    }

    // While the depth is above zero, collect and collectionWork return at once.
    m_markDepth++;
    NoMarkRecursion noRecursion(m_markRecursionBudget, m_fullCollectionRunning);
    m_policy.signal(CollectionPolicy::StartMarkSlice);
    uint64_t start = clockTicks();
    uint64_t objectsBefore = m_policy.objectsMarked();
    uint64_t bytesBefore = m_policy.bytesMarked();
    // Multiplying before dividing keeps the fraction: 5 ms at 1,000,000 ticks a second give 5,000
    // ticks.
    uint64_t deadline = start + uint64_t(milliseconds) * clockTicksPerSecond() / 1000;
    do {
        size_t count = m_markStack.count();
        if (!count) {
            // In a do-while loop, continue goes to the condition, so the clock is still checked
            // after a segment has been moved.
            if (m_barrierStack.olderSegments() > 8 && m_barrierStack.moveOneSegmentTo(m_markStack))
                continue;
            break;
        }
        // The count is in words and a typed item takes several of them, so a batch may empty the
        // stack before its count is used up; processMarkItems checks for that itself.
        processMarkItems(std::min(count, kItemsBetweenClockReads));
        if (m_core && m_core->isSamplePending())
            m_core->takePendingSample();
    } while (clockTicks() < deadline);
    m_policy.signal(CollectionPolicy::EndMarkSlice);
    m_markDepth--;

    if (heapCollectorConfig(m_heap).memoryStatistics)
        logMarkSlice(uint32_t(m_policy.objectsMarked() - objectsBefore), m_policy.bytesMarked() - bytesBefore, start);
}

void GC::logMarkSlice(uint32_t objects, uint64_t bytes, uint64_t startTicks)
{
    double milliseconds = double(clockTicks() - startTicks) * 1000.0 / double(clockTicksPerSecond());
    uint32_t kilobytes = uint32_t(bytes >> 10);
    // Kilobytes per millisecond come close to megabytes per second: 2048 kb in 4 ms are logged as
    // 512. A slice too short to measure gets a rate of 0 instead of a division by zero.
    double rate = milliseconds > 0 ? kilobytes / milliseconds : 0;
    collectorLog("[mem] mark(%d) %d objects (%d kb %d mb/s) in %.2f millis (%.4f s)\n",
        int(m_policy.phaseCount[CollectionPolicy::PhaseMark] - m_markedAtStart), int(objects), int(kilobytes),
        int(rate), milliseconds, secondsSinceCreation());
}

void GC::finishIncrementalMark(bool scanStack, bool full)
{
    // Without a marking in progress nothing is marked, and a sweep would take every
    // object for garbage.
    if (!m_marking || m_collecting || m_zeroCountTable.isReaping())
        return;
    {
        // The span and the pseudo-frame end with this block, so that the sweep is not counted as
        // marking.
        TelemetrySpan span(".gc.Mark", m_telemetry);
        PseudoFrame frame(m_core, "[mark]");
        drainMarkStack();
        while (m_markStackOverflow) {
            // The flag is cleared before the handling, not after it, since the rescan can overflow
            // the stack again and must then cause another round.
            m_markStackOverflow = false;
            handleMarkStackOverflow();
            flushBarrierStack();
            drainMarkStack();
        }

        m_finalMarkStart = clockTicks();
        m_policy.signal(CollectionPolicy::StartFinalScan);
        flushBarrierStack();
        // Roots outside stack memory are scanned once here. Those in stack memory and the thread's
        // own stack follow in the loop and are scanned again after each overflow.
        markAllRoots(false, false);
        for (;;) {
            markAllRoots(false, true);
            // With scanStack false, a pointer held only on the machine stack or in a register
            // keeps nothing alive. The scan of the stack drains the mark stack itself; the other
            // branch has to do so explicitly.
            if (scanStack)
                scanThreadStack();
            else
                drainMarkStack();
            if (!m_markStackOverflow)
                break;
            m_markStackOverflow = false;
            handleMarkStackOverflow();
            flushBarrierStack();
        }
        // Sentinels point at slots of the mark stack and would be stale once it is cleared.
        clearRootSentinels();
        m_markStack.clear();
        m_barrierStack.clear();
    }
    m_policy.signal(CollectionPolicy::EndFinalScan);
    m_policy.signal(CollectionPolicy::StartSweep);
    sweep();
    m_policy.signal(full ? CollectionPolicy::EndSweepFull : CollectionPolicy::EndSweepPartial);
    m_zeroCountTable.releaseSpareSegments();
}

// Marking.

bool GC::pushTyped(std::initializer_list<uintptr_t> words)
{
    // A failed push loses the item but not the work: its object is already black, and the overflow
    // handling traces black objects again.
    if (m_markStack.pushItem(words.begin(), int(words.size())))
        return true;
    m_markStackOverflow = true;
    return false;
}

// The queued bit may stay only if the object really is on the stack. After a failed push it is
// taken back, or later visits would skip the object as already queued and it would never be
// traced.
void GC::pushOrOverflow(const void* object, uint8_t& bits)
{
    bits |= BitQueued;
    if (!m_markStack.push(reinterpret_cast<uintptr_t>(object))) {
        bits &= uint8_t(~BitQueued);
        m_markStackOverflow = true;
    }
}

// Unlike pushOrOverflow, this leaves the object's bits to the caller.
bool GC::markStackPush(const void* object)
{
    if (m_markStack.push(reinterpret_cast<uintptr_t>(object)))
        return true;
    m_markStackOverflow = true;
    return false;
}

// The argument must be null or the exact start of a managed object, as its header is read with no
// look at the page map; markItem is the one for words of unknown origin.
void GC::markPointer(const void* object)
{
    if (!object)
        return;
    uint8_t& bits = objectBitsOf(object);
    if (bits & (BitMarked | BitQueued))
        return;
    // An object without pointers has nothing to trace, so it turns black at once and never takes a
    // stack slot.
    if (!blockHeaderOf(object)->containsPointers) {
        bits |= BitMarked;
        size_t size = isLargeObject(object) ? largeHeaderOf(object)->size : blockHeaderOf(object)->size;
        m_policy.cycleObjectsPointerFree++;
        m_policy.cycleBytesPointerFree += uint32_t(size);
        return;
    }
    pushOrOverflow(object, bits);
}

// Decides whether an arbitrary word refers to an object and marks or queues that object. With
// interior set, an address anywhere inside an object counts; otherwise only its start does, or for
// small objects also the address 8 bytes on, in both cases with three tag bits ignored.
__attribute__((always_inline)) inline void GC::markItem(uintptr_t value, bool interior)
{
    switch (m_pageMap.kindOf(value)) {
    case PageSmallBlock: {
        auto* block = reinterpret_cast<GCBlock*>(value & kGCBlockMask);
        uintptr_t first = reinterpret_cast<uintptr_t>(block->items);
        uintptr_t candidate = interior ? value : value & ~uintptr_t(7);
        // An address within the block's own header belongs to no item.
        if (candidate < first)
            return;
        // Multiplication and shift stand in for a division by the item size. With items of 24
        // bytes, offset 56 gives index 2, whose item starts at 48; 56 is that start plus 8 and is
        // accepted. Offset 64 gives the same item but is 16 bytes in, so it counts only as an
        // interior pointer.
        uint32_t index = uint32_t(((candidate - first) * block->multiplier) >> block->shift);
        uintptr_t object = first + uintptr_t(index) * block->size;
        if (!interior && candidate != object && candidate != object + 8)
            return;
        uint8_t& bits = block->bits[(object & (kGCBlockSize - 1)) >> block->bitsShift];
        if (bits & (BitMarked | BitQueued))
            return;
        if (!block->containsPointers) {
            bits |= BitMarked;
            m_policy.cycleObjectsPointerFree++;
            m_policy.cycleBytesPointerFree += block->size;
            return;
        }
        // The budget limits depth, not the number of objects: it is lowered on the way in and
        // given back on the way out. At zero, objects are queued instead, which is what
        // NoMarkRecursion brings about.
        if (m_markRecursionBudget > 0) {
            m_markRecursionBudget--;
            traceObject(reinterpret_cast<void*>(object));
            m_markRecursionBudget++;
            return;
        }
        pushOrOverflow(reinterpret_cast<void*>(object), bits);
        return;
    }
    case PageLargeFirst:
    case PageLargeContinuation: {
        uintptr_t page = value & kGCBlockMask;
        // Without interior, only the first page can match, and there only the address right behind
        // the header. An interior address in a later page is led back page by page to the first,
        // where the header lies.
        if (!interior) {
            if (m_pageMap.kindOf(value) != PageLargeFirst || (value & ~uintptr_t(7)) != page + kLargeObjectHeaderSize)
                return;
        } else if (m_pageMap.kindOf(value) == PageLargeFirst) {
            if (value - page < kLargeObjectHeaderSize)
                return;
        } else {
            while (m_pageMap.kindOf(page) == PageLargeContinuation)
                page -= kGCBlockSize;
        }
        auto* header = reinterpret_cast<LargeObjectHeader*>(page);
        uint8_t& bits = header->objectBits;
        if (bits & (BitMarked | BitQueued))
            return;
        if (!header->containsPointers) {
            bits |= BitMarked;
            m_policy.cycleObjectsPointerFree++;
            m_policy.cycleBytesPointerFree += header->size;
            return;
        }
        // Large objects are queued whatever the recursion budget, as they are traced in pieces
        // through the mark stack.
        pushOrOverflow(reinterpret_cast<void*>(page + kLargeObjectHeaderSize), bits);
        return;
    }
    default:
        return;
    }
}

GC_NO_SANITIZE void GC::scanRange(const void* start, size_t size, int kind, const void* owner, bool interior)
{
    uintptr_t first = reinterpret_cast<uintptr_t>(start);
    // Kind 0 is the first piece of a large object, the only case in which an object is coloured
    // and counted. Later pieces come back under their item kind and must not count it twice.
    if (kind == 0) {
        uint8_t& bits = objectBitsOf(start);
        bits = uint8_t((bits & ~3) | BitMarked);
        m_policy.cycleObjectsConservative++;
        m_policy.cycleBytesConservative += uint32_t(size);
    }
    // Only kLargestSmallObject bytes are scanned per call and the rest is pushed as a range. At
    // 1968 bytes a piece, a root of 5000 bytes is scanned as 1968, 1968 and 1064. The rest is
    // pushed before the piece is scanned, so objects found in the piece lie above it and are
    // traced first, which keeps the stack low.
    if (size > kLargestSmallObject) {
        uintptr_t restStart = first + kLargestSmallObject;
        uintptr_t restSize = size - kLargestSmallObject;
        uintptr_t ownerWord = reinterpret_cast<uintptr_t>(owner) + 1;
        switch (kind) {
        case 0: {
            // While this flag is set during marking, GCLargeAlloc::free puts the release off,
            // because items on the stack still refer to the object's memory. The protector lies
            // beneath the ranges and clears the flag when it is popped, after the last of them.
            largeHeaderOf(start)->largeFlags |= LargeObjectHeader::ItemsPending;
            if (pushTyped({ ownerWord, GCMarkStack::tagFor(GCMarkStack::LargeObjectProtector) }))
                pushTyped(
                    { ownerWord, restSize + 3, restStart + 3, GCMarkStack::tagFor(GCMarkStack::LargeObjectRange) });
            break;
        }
        case GCMarkStack::LargeObjectRange:
        case GCMarkStack::RootRange:
        case GCMarkStack::StackRange:
            // The protector from the first piece is still beneath, so only the range is pushed
            // again. The low bits mark the words as typed and are masked off on the way back: a
            // size of 3032 travels as 3035.
            pushTyped({ ownerWord, restSize + 3, restStart + 3, GCMarkStack::tagFor(GCMarkStack::ItemKind(kind)) });
            break;
        }
        size = kLargestSmallObject;
    }
    uintptr_t lowest = m_pageMap.lowest();
    // One unsigned comparison tests both bounds: a value below lowest wraps round to a huge number
    // and fails. It spares most words that are not pointers the page map lookup.
    uintptr_t span = m_pageMap.highest() - lowest;
    auto* word = reinterpret_cast<const uintptr_t*>(first);
    auto* end = reinterpret_cast<const uintptr_t*>(first + (size & ~size_t(7)));
    for (; word < end; word++) {
        uintptr_t value = *word;
        if (value - lowest < span)
            markItem(value, interior);
    }
}

// Turns the object black before reading its fields, so that a cycle leading back to it stops
// there. Small objects are traced completely in this call; large ones leave items on the mark
// stack for what remains.
GC_NO_SANITIZE void GC::traceObject(void* object)
{
    GCBlockHeader* header = blockHeaderOf(object);
    // The same expression serves large objects: their header sets bitsShift to 12 and points bits
    // at a single byte, and the object's offset of 48 shifted by 12 gives index 0.
    uint8_t& bits = header->bits[(reinterpret_cast<uintptr_t>(object) & (kGCBlockSize - 1)) >> header->bitsShift];
    bool large = isLargeObject(object);
    size_t size = large ? largeHeaderOf(object)->size : header->size;
    if (!(bits & BitExactTrace)) {
        if (large) {
            scanRange(object, size, 0, object, false);
            return;
        }
        // The common case, a small object scanned whole, without the range machinery.
        bits = uint8_t((bits & ~3) | BitMarked);
        m_policy.cycleObjectsConservative++;
        m_policy.cycleBytesConservative += uint32_t(size);
        uintptr_t lowest = m_pageMap.lowest();
        uintptr_t span = m_pageMap.highest() - lowest;
        auto* word = static_cast<const uintptr_t*>(object);
        auto* end = word + size / sizeof(uintptr_t);
        for (; word < end; word++) {
            uintptr_t value = *word;
            if (value - lowest < span)
                markItem(value, false);
        }
        return;
    }
    bits = uint8_t((bits & ~3) | BitMarked);
    m_policy.cycleObjectsExact++;
    m_policy.cycleBytesExact += uint32_t(size);
    auto* traced = static_cast<GCTraceableObject*>(object);
    // gcTrace handles the part chosen by the cursor and answers true while there are more parts to
    // come.
    if (!traced->gcTrace(this, 0))
        return;
    if (large) {
        uintptr_t objectWord = reinterpret_cast<uintptr_t>(object);
        largeHeaderOf(object)->largeFlags |= LargeObjectHeader::ItemsPending;
        // Protector first, continuation above it. The continuation starts at cursor 1, stored as 1
        // * 4 + 1 = 5, since part 0 has just been traced.
        if (pushTyped({ objectWord + 1, GCMarkStack::tagFor(GCMarkStack::LargeObjectProtector) }))
            pushTyped({ 1 * 4 + 1, objectWord + 3, GCMarkStack::tagFor(GCMarkStack::ExactContinuation) });
        return;
    }
    for (size_t cursor = 1; traced->gcTrace(this, cursor); cursor++) { }
}

void GC::handleTypedItem()
{
    uintptr_t words[4];
    int count = m_markStack.popItem(words);
    uintptr_t tag = words[count - 1];
    switch (GCMarkStack::kindOfTag(tag)) {
    case GCMarkStack::ExactContinuation: {
        size_t cursor = words[0] >> 2;
        auto* object = reinterpret_cast<GCTraceableObject*>(words[1] & ~uintptr_t(3));
        // The next step is pushed before this one runs, so that objects found now lie above it.
        // Cursor 1 arrives as 5 and goes back as 9, which reads as 2.
        bool pushed = pushTyped({ (cursor + 1) * 4 + 1, words[1], tag });
        uintptr_t* slot = pushed ? m_markStack.topSlot() : nullptr;
        // Other items may lie on top of the continuation by now, so it cannot be popped and is
        // overwritten where it lies. If its push failed, there is nothing to take back.
        if (!object->gcTrace(this, cursor) && slot)
            m_markStack.killItemAt(slot, 3);
        break;
    }
    case GCMarkStack::StackRange:
    case GCMarkStack::LargeObjectRange:
    case GCMarkStack::RootRange: {
        auto* owner = reinterpret_cast<const void*>(words[0] & ~uintptr_t(3));
        size_t size = words[1] & ~uintptr_t(3);
        auto* start = reinterpret_cast<const void*>(words[2] & ~uintptr_t(3));
        auto kind = GCMarkStack::kindOfTag(tag);
        // Only the machine stack is scanned for interior pointers, as a register or local may hold
        // nothing but an address inside an object.
        scanRange(start, size, kind, owner, kind == GCMarkStack::StackRange);
        break;
    }
    case GCMarkStack::RootProtector:
        // All ranges of this root lay above its protector and are done, so the root has no items
        // left to remove.
        reinterpret_cast<GCRoot*>(words[0] & ~uintptr_t(3))->setSentinel(nullptr);
        break;
    case GCMarkStack::LargeObjectProtector:
        largeHeaderOf(reinterpret_cast<void*>(words[0] & ~uintptr_t(3)))->largeFlags
            &= uint8_t(~LargeObjectHeader::ItemsPending);
        break;
    }
}

// Marking a large graph waits mostly on memory: each object is read for the first time when
// it is traced. An object taken from the stack is prefetched and traced only after the next
// few, by when its first cache line has arrived.
static constexpr size_t kMarkPrefetchDistance = 8;

// Takes up to count entries off the stack. Typed items are handled at once, while plain objects
// pass through a ring of 8: the ninth one taken causes the first to be traced and takes its place.
void GC::processMarkItems(size_t count)
{
    uintptr_t waiting[kMarkPrefetchDistance];
    size_t held = 0;
    size_t oldest = 0;
    for (size_t i = 0; i < count && !m_markStack.isEmpty(); i++) {
        uintptr_t top = m_markStack.peek();
        if (GCMarkStack::isTyped(top)) {
            handleTypedItem();
            continue;
        }
        m_markStack.pop();
        // Words of killed items read as zero unless another dead item was set, and are skipped.
        if (!top)
            continue;
        __builtin_prefetch(reinterpret_cast<const void*>(top));
        if (held < kMarkPrefetchDistance) {
            waiting[held++] = top;
            continue;
        }
        uintptr_t due = waiting[oldest];
        waiting[oldest] = top;
        oldest = (oldest + 1) % kMarkPrefetchDistance;
        traceObject(reinterpret_cast<void*>(due));
    }
    // The objects still waiting are traced before returning: callers take an empty stack
    // for the end of marking.
    for (size_t k = 0; k < held; k++)
        traceObject(reinterpret_cast<void*>(waiting[(oldest + k) % held]));
}

void GC::drainMarkStack()
{
    m_markDepth++;
    // The loop is needed even with an unlimited count: tracing the objects held back at the end of
    // processMarkItems can push new ones.
    while (!m_markStack.isEmpty())
        processMarkItems(SIZE_MAX);
    m_markDepth--;
}

// Recovers the objects whose push failed. Each is still white but referred to by a root or a black
// object, so all of these are traced again. Draining after each keeps the stack low; if it
// overflows nonetheless, the flag is set again and the caller repeats the pass.
void GC::handleMarkStackOverflow()
{
    markAllRoots(true, false);
    m_markDepth++;
    auto retrace = [this](void* item) {
        traceObject(item);
        drainMarkStack();
    };
    for (int sizeClass = 0; sizeClass < GCAlloc::kSizeClassCount; sizeClass++) {
        for (int kind : { GCAlloc::KindRefCounted, GCAlloc::KindPointers, GCAlloc::KindPointersFinalized })
            m_allocators[kind][sizeClass]->forEachBlackItem(retrace);
    }
    for (LargeObjectHeader* header = m_largeAlloc->firstObject(); header;
         header = static_cast<LargeObjectHeader*>(header->next)) {
        // Both colour bits are compared, because a queued object is still on the stack and will be
        // traced anyway.
        if (header->containsPointers && (header->objectBits & 3) == BitMarked)
            retrace(GCLargeAlloc::objectOf(header));
    }
    m_markDepth--;
}

void GC::flushBarrierStack()
{
    if (m_barrierStack.isEmpty())
        return;
    if (m_barrierStack.moveAllTo(m_markStack))
        return;
    // No fresh segment: move what fits item by item; what does not is left to the
    // overflow handling, which rescans every black object.
    m_markStackOverflow = true;
    while (!m_barrierStack.isEmpty()) {
        uintptr_t item = m_barrierStack.pop();
        if (!item || GCMarkStack::isTyped(item))
            continue;
        // An item that does not fit loses its queued bit, or the rescan would pass it over as
        // already waiting.
        if (!m_markStack.push(item))
            objectBitsOf(reinterpret_cast<void*>(item)) &= uint8_t(~BitQueued);
    }
}

// Marks from one group of roots: with stackMemoryOnly those that cover stack memory, otherwise the
// exactly traced ones and the rest. With deep set, the stack is drained after each root. The list
// lock is held throughout, tracing included.
void GC::markAllRoots(bool deep, bool stackMemoryOnly)
{
    if (!stackMemoryOnly)
        markPointer(m_emptyWeakRef);
    SpinLockHolder locker(m_rootListLock);
    m_markDepth++;
    for (GCRoot* root = m_roots; root; root = root->m_next) {
        if (root->isExactlyTraced()) {
            if (!stackMemoryOnly) {
                for (size_t cursor = 0; root->gcTrace(this, cursor); cursor++) { }
            }
        } else {
            if (root->isStackMemory() != stackMemoryOnly || !root->object())
                continue;
            size_t size = root->isStackMemory() ? root->size() : root->storedSize();
            if (size > kLargestSmallObject) {
                // Items left from an earlier scan of this root are killed first, as the root has
                // room for one sentinel only. The new protector goes beneath the ranges that
                // scanRange pushes, and its slot is where removeRootItems later finds them.
                removeRootItems(root);
                uintptr_t words[2]
                    = { reinterpret_cast<uintptr_t>(root) + 1, GCMarkStack::tagFor(GCMarkStack::RootProtector) };
                if (m_markStack.pushItem(words, 2))
                    root->setSentinel(m_markStack.topSlot());
                else
                    m_markStackOverflow = true;
            }
            scanRange(root->object(), size, GCMarkStack::RootRange, root, false);
        }
        if (deep)
            drainMarkStack();
    }
    m_markDepth--;
}

// Takes the pending work of a root off the mark stack without disturbing the items around it. A
// root without a sentinel has none.
void GC::removeRootItems(GCRoot* root)
{
    uintptr_t* sentinel = root->sentinel();
    if (!sentinel)
        return;
    uintptr_t ownerWord = reinterpret_cast<uintptr_t>(root) + 1;
    // There may be no range above the protector, when the last piece has been taken already. The
    // owner word must be built as in scanRange, root address plus 1, or nothing matches.
    if (uintptr_t* range = m_markStack.findItemAbove(sentinel, GCMarkStack::tagFor(GCMarkStack::RootRange), ownerWord))
        m_markStack.killItemAt(range, 4);
    m_markStack.killItemAt(sentinel, 2);
    root->setSentinel(nullptr);
}

void GC::clearRootSentinels()
{
    SpinLockHolder locker(m_rootListLock);
    for (GCRoot* root = m_roots; root; root = root->m_next)
        root->setSentinel(nullptr);
}

// Runs as a callback with the stack pointer of the moment and covers everything from there up to
// the top of the thread's stack. The range goes through the mark stack, so a deep stack is scanned
// in pieces like any large range.
void GC::scanStackRange(void* stackPointer, void* argument)
{
    auto* gc = static_cast<GC*>(argument);
    uintptr_t start = reinterpret_cast<uintptr_t>(stackPointer) & ~uintptr_t(7);
    uintptr_t top = threadStackTop();
    uintptr_t size = (top - start) & ~uintptr_t(7);
    if (!gc->pushTyped({ start + 1, size + 3, start + 3, GCMarkStack::tagFor(GCMarkStack::StackRange) }))
        return;
    gc->drainMarkStack();
}

void GC::scanThreadStack()
{
    // The registers are saved on the stack first, so that a pointer held only in one of them is
    // found by the scan.
    callWithRegistersSaved(scanStackRange, this);
}

// Write barriers.

void GC::barrierTrapPush(const void* object)
{
    uint8_t& bits = objectBitsOf(object);
    // During the collection's last phase no more marking follows, so the object is simply coloured
    // black instead of queued.
    if (m_collecting) {
        bits = uint8_t((bits & ~3) | BitMarked);
        return;
    }
    uintptr_t item = reinterpret_cast<uintptr_t>(object);
    // The mark stack is the fallback when the barrier stack cannot grow. If neither takes the
    // object, its queued bit is withdrawn and the overflow handling is called for.
    if (m_barrierStack.push(item) || m_markStack.push(item))
        return;
    bits &= uint8_t(~BitQueued);
    m_markStackOverflow = true;
}

void* GC::containerOfSlot(const void* slot)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(slot);
    // Slots outside the heap, such as locals, have no container that could need tracing again.
    if (!m_pageMap.inRange(address))
        return nullptr;
    return findObjectStart(slot);
}

void GC::writeBarrierSlot(void* slot, const void* value)
{
    // Storing null cannot hide an object from marking, so it needs no barrier. For other values it
    // is the container that is queued again, not the value.
    if (value) {
        GC* gc = collectorOf(value);
        if (gc->m_marking) {
            if (void* container = gc->containerOfSlot(slot))
                gc->greyIfBlack(container);
        }
    }
    *static_cast<const void**>(slot) = value;
}

// The three low bits of the word are a tag. A value below 8 carries no address, as 5 & ~7 is 0,
// and is neither counted nor given a barrier.
void GC::writeBarrierRCSlot(void* slot, uintptr_t value)
{
    if (value >= 8) {
        GC* gc = collectorOf(reinterpret_cast<void*>(value & ~uintptr_t(7)));
        if (gc->m_marking) {
            if (void* container = gc->containerOfSlot(slot))
                gc->greyIfBlack(container);
        }
    }
    uintptr_t old = *static_cast<uintptr_t*>(slot);
    if (old >= 8)
        decrementRef(old);
    *static_cast<uintptr_t*>(slot) = value;
    if (value >= 8)
        incrementRef(value);
}

// For writers that know the address but not the value written: during marking the object around
// the address is queued again if black, whatever is stored.
void GC::barrierTrapAnyAddress(GC* gc, const void* address)
{
    if (!gc->m_marking)
        return;
    if (void* object = gc->containerOfSlot(address))
        gc->greyIfBlack(object);
}

// Moving pointers within an object matters only for large ones. These are traced in pieces, and a
// pointer could go from a part not yet scanned into one already done; a small object is traced in
// a single step.
static void greyLargePointerObject(GC* gc, void* object)
{
    if (!gc->isMarking() || !isLargeObject(object) || !largeHeaderOf(object)->containsPointers)
        return;
    GC::barrierTrapAnyAddress(gc, object);
}

// Offsets are in bytes, count is in pointers. With zero set, the vacated bytes are cleared: moving
// 3 pointers from 16 to 0 fills bytes 0 to 23 and clears 24 to 39, while moving them from 0 to 16
// clears 0 to 15.
void GC::movePointersWithBarrier(GC* gc, void* object, size_t to, size_t from, size_t count, bool zero)
{
    if (to == from || count == 0)
        return;
    greyLargePointerObject(gc, object);
    char* base = static_cast<char*>(object);
    std::memmove(base + to, base + from, count * sizeof(void*));
    if (!zero)
        return;
    if (from > to)
        std::memset(base + to + count * sizeof(void*), 0, from - to);
    else
        std::memset(base + from, 0, to - from);
}

void GC::reversePointersWithBarrier(GC* gc, void* object, size_t offset, size_t count)
{
    if (!object || count < 2)
        return;
    greyLargePointerObject(gc, object);
    auto* words = reinterpret_cast<uintptr_t*>(static_cast<char*>(object) + offset);
    std::reverse(words, words + count);
}

// Accepts any address: one that is not the start of an object, by the rules of markItem, is
// ignored.
void GC::markIfManaged(const void* address)
{
    markItem(reinterpret_cast<uintptr_t>(address), false);
}

} // namespace grumel
