#include "gc/ZeroCountTable.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/internal/HeapAccess.h"
#include "gc/internal/PseudoFrame.h"
#include "gc/internal/Sanitizer.h"

#include <cstring>

namespace grumel {

static constexpr int kSegmentFlags = HeapExpand | HeapZero | HeapProfile;
// How many entries ahead of the one being reaped the reap fetches an object into the cache.
static constexpr ptrdiff_t kReapPrefetchDistance = 6;

void ZeroCountTable::setGC(GC* gc)
{
    m_gc = gc;
    m_segments = static_cast<RCObject***>(heapAllocPages(gc->heap(), 4, kSegmentFlags));
    std::memset(m_segments, 0, kSegmentTableSize * sizeof(RCObject**));
    auto** segment = static_cast<RCObject**>(heapAllocPages(gc->heap(), 1, kSegmentFlags));
    m_segments[0] = segment;
    m_segmentTop = 1;
    m_bottom = m_top = segment;
    m_limit = segment + kSlotsPerSegment;
    m_entryCount = 0;
    m_growthBudget = 0;
    // Without reference counting every addition takes the slow path and is refused.
    if (!gc->usesReferenceCounting())
        m_limit = m_top;
}

RCObject** ZeroCountTable::takeSegment(bool mayFail)
{
    if (m_spare) {
        RCObject** segment = m_spare;
        m_spare = reinterpret_cast<RCObject**>(segment[0]);
        segment[0] = nullptr;
        return segment;
    }
    int flags = kSegmentFlags;
    if (mayFail)
        flags |= HeapCanFail | HeapNoOutOfMemoryHandling;
    return static_cast<RCObject**>(heapAllocPages(m_gc->heap(), 1, flags));
}

void ZeroCountTable::freeSegmentToSpare(RCObject** segment)
{
    std::memset(segment, 0, kSlotsPerSegment * sizeof(RCObject*));
    segment[0] = reinterpret_cast<RCObject*>(m_spare);
    m_spare = segment;
}

void ZeroCountTable::releaseSpareSegments()
{
    while (m_spare) {
        RCObject** segment = m_spare;
        m_spare = reinterpret_cast<RCObject**>(segment[0]);
        heapFreePages(m_gc->heap(), segment);
    }
}

void ZeroCountTable::destroy()
{
    if (!m_segments)
        return;
    while (m_segmentTop > 0) {
        RCObject** segment = m_segments[--m_segmentTop];
        m_segments[m_segmentTop] = nullptr;
        freeSegmentToSpare(segment);
    }
    releaseKeptEntries();
    releaseSpareSegments();
    heapFreePages(m_gc->heap(), m_segments);
    m_segments = nullptr;
}

void ZeroCountTable::store(RCObject** slot, RCObject* object, uint32_t index)
{
    *slot = object;
    uint32_t keep = m_reaping ? kLeavingMask : kEnteringMask;
    uint32_t& word = object->m_composite;
    word = (word & keep) | (index << kIndexShift) | kEntered;
}

bool ZeroCountTable::grow()
{
    RCObject** segment = takeSegment(true);
    if (!segment)
        return false;
    m_segments[m_segmentTop++] = segment;
    if (m_growthBudget)
        m_growthBudget--;
    if (m_pinning) {
        m_pinBottom = m_pinTop = segment;
        m_pinLimit = segment + kSlotsPerSegment;
    } else {
        m_bottom = m_top = segment;
        m_limit = segment + kSlotsPerSegment;
    }
    return true;
}

void ZeroCountTable::add(RCObject* object)
{
    for (;;) {
        if (!m_gc->usesReferenceCounting())
            return;
        if (m_gc->isCollecting()) {
            // The running sweep reclaims unmarked objects itself.
            if (m_gc->m_zeroCountFlag || !(objectBitsOf(object) & BitMarked))
                return;
        }
        if (m_pinning) {
            if (m_pinTop < m_pinLimit) {
                store(m_pinTop++, object, m_pinEntryCount++);
                return;
            }
        } else if (m_top < m_limit) {
            store(m_top++, object, m_entryCount++);
            return;
        }
        if (!m_reaping) {
            if (m_growthBudget && mayGrow()) {
                if (!grow())
                    return;
                continue;
            }
            reap(true);
            m_growthBudget = CollectionPolicy::zeroCountGrowthBudget();
            if (m_pinning ? m_pinTop < m_pinLimit : m_top < m_limit)
                continue;
        }
        if (!mayGrow() || !grow())
            return;
    }
}

void ZeroCountTable::startPinning()
{
    m_pinBottom = m_bottom;
    m_pinTop = m_top;
    m_pinLimit = m_limit;
    m_pinEntryCount = m_entryCount;
    m_top = m_limit;
    m_pinning = true;
}

void ZeroCountTable::endPinning()
{
    if (!m_pinning)
        return;
    m_bottom = m_pinBottom;
    m_top = m_pinTop;
    m_limit = m_pinLimit;
    m_entryCount = m_pinEntryCount;
    m_pinning = false;
    if (!m_gc->usesReferenceCounting())
        m_limit = m_top;
}

void ZeroCountTable::reset()
{
    endPinning();
    // The objects a reap cut short was keeping leave the table.
    releaseKeptEntries();
    m_reaping = false;
}

GC_NO_SANITIZE void ZeroCountTable::pinRange(const void* start, size_t length)
{
    if (length < 8)
        return;
    CollectorPageMap& pageMap = m_gc->pageMap();
    auto* word = static_cast<const uintptr_t*>(start);
    auto* end = word + length / 8;
    for (; word < end; word++) {
        uintptr_t candidate = *word & ~uintptr_t(7);
        if (!pageMap.inRange(candidate))
            continue;
        void* object = m_gc->findObjectStart(reinterpret_cast<void*>(candidate));
        if (!object || !blockHeaderOf(object)->rcObject)
            continue;
        uint32_t& composite = RCObject::compositeOf(object);
        if (composite)
            composite |= kPinned;
    }
}

void ZeroCountTable::pinStackRange(void* stackPointer, void* argument)
{
    auto* table = static_cast<ZeroCountTable*>(argument);
    uintptr_t start = reinterpret_cast<uintptr_t>(stackPointer) & ~uintptr_t(7);
    table->pinRange(reinterpret_cast<void*>(start), threadStackTop() - start);
}

void ZeroCountTable::pinStack()
{
    callWithRegistersSaved(pinStackRange, this);
}

// Keeps an object the reap reaches while the stack or rooted memory points at it. Its word
// names its slot in the kept entries, so that a count a later destructor of the reap takes of
// it clears that slot; it stays pinned, so that it is kept again should its count drop back
// to zero meanwhile.
bool ZeroCountTable::keep(RCObject* object)
{
    if (m_keptTop == m_keptLimit) {
        if (m_segmentTop + m_keptSegments >= kSegmentTableSize)
            return false;
        RCObject** segment = takeSegment(true);
        if (!segment)
            return false;
        m_segments[kSegmentTableSize - 1 - m_keptSegments++] = segment;
        m_keptTop = segment;
        m_keptLimit = segment + kSlotsPerSegment;
    }
    *m_keptTop++ = object;
    uint32_t& word = object->m_composite;
    word = (word & kLeavingMask) | (m_keptCount++ << kIndexShift) | kEntered | kFlagKept;
    return true;
}

// Makes the kept entries the table, at the same indices, once the reap has emptied it.
void ZeroCountTable::installKeptEntries()
{
    if (!m_keptSegments)
        return;
    while (m_segmentTop > 0) {
        RCObject** segment = m_segments[--m_segmentTop];
        m_segments[m_segmentTop] = nullptr;
        freeSegmentToSpare(segment);
    }
    for (uint32_t i = 0; i < m_keptSegments; i++) {
        RCObject**& kept = m_segments[kSegmentTableSize - 1 - i];
        m_segments[m_segmentTop++] = kept;
        kept = nullptr;
    }
    for (uint32_t index = 0; index < m_keptCount; index++) {
        if (RCObject* object = slotAt(index))
            object->m_composite &= ~(kFlagKept | kPinned);
    }
    m_bottom = m_segments[m_segmentTop - 1];
    m_top = m_keptTop;
    m_limit = m_keptLimit;
    m_entryCount = m_keptCount;
    m_keptTop = m_keptLimit = nullptr;
    m_keptCount = 0;
    m_keptSegments = 0;
}

// Gives up the kept entries of a reap that did not finish: their objects leave the table.
void ZeroCountTable::releaseKeptEntries()
{
    for (uint32_t index = 0; index < m_keptCount; index++) {
        if (RCObject* object = keptSlotAt(index))
            object->m_composite &= kLeavingMask;
    }
    while (m_keptSegments) {
        RCObject**& segment = m_segments[kSegmentTableSize - m_keptSegments--];
        freeSegmentToSpare(segment);
        segment = nullptr;
    }
    m_keptTop = m_keptLimit = nullptr;
    m_keptCount = 0;
}

void ZeroCountTable::reap(bool scanStack)
{
    GC* gc = m_gc;
    if (gc->isCollecting() || m_reaping || m_entryCount == 0)
        return;
    m_reaping = true;
    TelemetrySpan span(".gc.Reap", gc->telemetry());
    gc->policy().signal(CollectionPolicy::StartReap);
    uint64_t startTicks = clockTicks();
    size_t pagesBefore = heapPagesInUse(gc->heap());
    {
        PseudoFrame frame(gc->core(), "[reap]");
        if (scanStack)
            pinStack();
        gc->pinRootedMemory();
        gc->notifyBeforeReap();

        uint32_t objectsReaped = 0;
        uint64_t bytesReaped = 0;
        CollectorCore* core = gc->core();
        // The bytes reaped are only reported with the memory statistics; the observers are
        // asked about each object only while one of them may listen (the others are found out
        // at the first object they are told of).
        bool statistics = heapCollectorConfig(gc->heap()).memoryStatistics;
        for (;;) {
            if (m_top == m_bottom) {
                if (m_segmentTop <= 1)
                    break;
                RCObject** segment = m_segments[--m_segmentTop];
                m_segments[m_segmentTop] = nullptr;
                freeSegmentToSpare(segment);
                m_bottom = m_segments[m_segmentTop - 1];
                m_top = m_limit = m_bottom + kSlotsPerSegment;
                continue;
            }
            // An emptied slot (its object's count rose after it entered) is passed at once.
            RCObject* object = *--m_top;
            m_entryCount--;
            if (!object)
                continue;
            if (core && core->isSamplePending())
                core->takePendingSample();
            // A large reap (a whole graph dropped at once) meets objects the cache no longer
            // holds: the one a few entries on is fetched while this one is destroyed.
            if (m_top - m_bottom > kReapPrefetchDistance - 1)
                __builtin_prefetch(m_top[-kReapPrefetchDistance], 1);
            uint32_t& word = object->m_composite;
            if (word & kPinned) {
                if (!keep(object))
                    word &= kLeavingMask;
                continue;
            }
            word &= kLeavingMask;
            if (gc->m_reapedObjectListeners)
                gc->notifyBeforeReapObject(object);
            if (statistics)
                bytesReaped += isLargeObject(object) ? largeHeaderOf(object)->size : blockHeaderOf(object)->size;
            object->~RCObject();
            if (isLargeObject(object)) [[unlikely]]
                GC::freeObject(object);
            else
                static_cast<GCAlloc*>(blockHeaderOf(object)->alloc)->freeReaped(object);
            objectsReaped++;
        }
        installKeptEntries();
        gc->notifyAfterReap();

        if (objectsReaped && statistics) {
            size_t pagesAfter = heapPagesInUse(gc->heap());
            uint32_t pages = pagesBefore > pagesAfter ? uint32_t(pagesBefore - pagesAfter) : 0;
            double milliseconds = double(clockTicks() - startTicks) * 1000.0 / double(clockTicksPerSecond());
            collectorLog("[mem] DRC reaped %u objects (%u kb) freeing %u pages (%u kb) in %.2f millis (%.4f s)\n",
                objectsReaped, uint32_t(bytesReaped / 1024), pages, pages * 4, milliseconds,
                gc->secondsSinceCreation());
        }
    }
    m_reaping = false;
    gc->policy().signal(CollectionPolicy::EndReap);
}

} // namespace grumel
