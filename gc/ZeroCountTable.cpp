#include "gc/ZeroCountTable.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/internal/HeapAccess.h"
#include "gc/internal/PseudoFrame.h"
#include "gc/internal/Sanitizer.h"

#include <cstring>

namespace grumel {

static constexpr int kSegmentFlags = HeapExpand | HeapZero | HeapProfile;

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
    while (m_reapPinHead) {
        RCObject** segment = m_reapPinHead;
        m_reapPinHead = reinterpret_cast<RCObject**>(segment[0]);
        freeSegmentToSpare(segment);
    }
    releaseSpareSegments();
    heapFreePages(m_gc->heap(), m_segments);
    m_segments = nullptr;
}

void ZeroCountTable::store(RCObject** slot, RCObject* object, uint32_t index)
{
    *slot = object;
    uint32_t keep = m_reaping ? 0x700000FF : 0x500000FF;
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
    while (m_reapPinHead) {
        RCObject** segment = m_reapPinHead;
        m_reapPinHead = reinterpret_cast<RCObject**>(segment[0]);
        // The objects moved to the abandoned pin list leave the table; their words must
        // not name slots of segments that are given away.
        RCObject** end = segment == m_reapPinTail ? m_reapPinTop : segment + kSlotsPerSegment;
        for (RCObject** slot = segment + 1; slot < end; slot++) {
            if (*slot)
                (*slot)->m_composite &= 0x700000FF;
        }
        freeSegmentToSpare(segment);
    }
    m_reapPinTail = m_reapPinTop = m_reapPinLimit = nullptr;
    m_reapPinCount = 0;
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

bool ZeroCountTable::addToPinList(RCObject* object)
{
    if (m_reapPinTop == m_reapPinLimit) {
        RCObject** segment = takeSegment(true);
        if (!segment)
            return false;
        segment[0] = nullptr;
        if (m_reapPinTail)
            m_reapPinTail[0] = reinterpret_cast<RCObject*>(segment);
        else
            m_reapPinHead = segment;
        m_reapPinTail = segment;
        // The link slot counts as an entry, so indices stay segment and slot.
        m_reapPinTop = segment + 1;
        m_reapPinLimit = segment + kSlotsPerSegment;
        m_reapPinCount++;
    }
    *m_reapPinTop++ = object;
    uint32_t& word = object->m_composite;
    word = (word & 0x500000FF) | (m_reapPinCount++ << kIndexShift) | kEntered;
    return true;
}

void ZeroCountTable::installPinList()
{
    while (m_segmentTop > 0) {
        RCObject** segment = m_segments[--m_segmentTop];
        m_segments[m_segmentTop] = nullptr;
        freeSegmentToSpare(segment);
    }
    if (!m_reapPinHead) {
        RCObject** segment = takeSegment(false);
        m_segments[m_segmentTop++] = segment;
        m_bottom = m_top = segment;
        m_limit = segment + kSlotsPerSegment;
        m_entryCount = 0;
        return;
    }
    RCObject** segment = m_reapPinHead;
    while (segment) {
        auto** next = reinterpret_cast<RCObject**>(segment[0]);
        segment[0] = nullptr;
        m_segments[m_segmentTop++] = segment;
        segment = next;
    }
    m_bottom = m_reapPinTail;
    m_top = m_reapPinTop;
    m_limit = m_reapPinLimit;
    m_entryCount = m_reapPinCount;
    m_reapPinHead = m_reapPinTail = m_reapPinTop = m_reapPinLimit = nullptr;
    m_reapPinCount = 0;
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
        m_reapPinHead = m_reapPinTail = m_reapPinTop = m_reapPinLimit = nullptr;
        m_reapPinCount = 0;

        uint32_t objectsReaped = 0;
        uint64_t bytesReaped = 0;
        CollectorCore* core = gc->core();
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
            if (core && core->isSamplePending())
                core->takePendingSample();
            RCObject* object = *--m_top;
            m_entryCount--;
            if (!object)
                continue;
            uint32_t& word = object->m_composite;
            if (word & kPinned) {
                if (!addToPinList(object))
                    word &= 0x700000FF;
                continue;
            }
            word &= 0x700000FF;
            gc->notifyBeforeReapObject(object);
            size_t size = isLargeObject(object) ? largeHeaderOf(object)->size : blockHeaderOf(object)->size;
            object->~RCObject();
            GC::freeObject(object);
            objectsReaped++;
            bytesReaped += size;
        }
        installPinList();
        gc->notifyAfterReap();

        if (objectsReaped && heapCollectorConfig(gc->heap()).memoryStatistics) {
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
