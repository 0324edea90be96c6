/*
 * Passes the collector's requests on to the page heap, the thread's entry frame and the platform
 * layer. Most functions forward a single call; the others copy the heap's settings into the
 * collector's own struct, format log text, or choose where per-thread state lives depending on
 * whether an entry frame exists.
 */
#include "gc/internal/HeapAccess.h"

#include "gc/EnterFrame.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "platform/VMPI.h"

#include <cstdarg>
#include <cstdio>

namespace grumel {

GCHeap* processHeap()
{
    return GCHeap::instance();
}

void* heapAllocPages(GCHeap* heap, size_t pages, int flags)
{
    // The flag values are the heap's own.
    return heap->alloc(pages, flags);
}

void heapFreePages(GCHeap* heap, void* pages)
{
    heap->free(pages);
}

size_t heapPagesInUse(GCHeap* heap)
{
    // Other threads' collectors take and give back pages meanwhile: the figure is read under
    // the heap's lock.
    return heap->pageFigures().allocated;
}

void heapDecommit(GCHeap* heap, size_t pagesKept)
{
    heap->decommit(pagesKept);
}

void heapAddCollector(GCHeap* heap, GC* gc)
{
    heap->addGC(gc);
    heap->addStatusListener(gc);
}

void heapRemoveCollector(GCHeap* heap, GC* gc)
{
    // Undoes heapAddCollector in reverse order, so the collector stops listening before the heap
    // drops it.
    heap->removeStatusListener(gc);
    heap->removeGC(gc);
}

CollectorHeapConfig heapCollectorConfig(GCHeap* heap)
{
    // The result is a copy: a caller that holds on to it won't see later changes to the heap's
    // settings.
    const GCHeapConfig& config = heap->config();
    CollectorHeapConfig result;
    result.memoryStatistics = config.gcstats;
    result.eagerSweeping = config.eagerSweeping;
    for (int i = 0; i < 7; i++) {
        result.loadFactors[i] = config.loadFactors[i];
        result.loadThresholds[i] = config.loadThresholds[i];
    }
    result.loadCeiling = config.loadCeiling;
    result.collectionWorkFraction = config.gcWorkFraction;
    result.stressInterval = config.gcStressInterval;
    return result;
}

void abortObjectTooLarge()
{
    GCHeap::abortObjectTooLarge();
}

void abortOutOfMemory()
{
    GCHeap::instance()->abortOutOfMemory();
}

void abortInconsistentState(const char* text)
{
    GCHeap::abortInconsistentState(text);
}

// Threads without an entry frame (tools, tests) keep their current collector here.
static thread_local GC* t_currentCollector;

GC* threadCurrentCollector()
{
    // An entry frame takes precedence: a collector set without one is hidden while a frame is
    // current and shows again once there is none.
    if (EnterFrame* frame = EnterFrame::current())
        return frame->currentGC();
    return t_currentCollector;
}

void setThreadCurrentCollector(GC* gc)
{
    if (EnterFrame* frame = EnterFrame::current())
        frame->setCurrentGC(gc);
    else
        t_currentCollector = gc;
}

void registerAbortUnwind(AbortUnwindObject* object)
{
    // Without an entry frame the object is not registered at all.
    if (EnterFrame* frame = EnterFrame::current())
        frame->addAbortUnwindObject(object);
}

void unregisterAbortUnwind(AbortUnwindObject* object)
{
    // Asks the object for its frame instead of taking the thread's current one, which may differ
    // by now.
    if (EnterFrame* frame = object->enterFrame())
        frame->removeAbortUnwindObject(object);
}

uintptr_t threadStackTop()
{
    return reinterpret_cast<uintptr_t>(vmpiStackTop());
}

// function receives the stack pointer first, then argument. The zero count table scans from that
// pointer up to threadStackTop, so pointers held in registers must be on the stack by then.
void callWithRegistersSaved(void (*function)(void*, void*), void* argument)
{
    vmpiCallWithRegistersSaved(function, argument);
}

uint64_t clockTicks()
{
    return vmpiTicks();
}

uint64_t clockTicksPerSecond()
{
    return vmpiTicksPerSecond();
}

void collectorLog(const char* format, ...)
{
    // Text beyond 4095 characters is cut off; the last byte holds the terminator.
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    vmpiLog(buffer);
}

} // namespace grumel
