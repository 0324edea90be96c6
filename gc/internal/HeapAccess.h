#pragma once

#include <cstddef>
#include <cstdint>

// What the collector needs of the page heap, the thread's entry frame and the VM
// platform layer, gathered in one place.

namespace grumel {

class AbortUnwindObject;
class GC;
class GCHeap;

enum HeapAllocFlags : int {
    HeapExpand = 0x01,
    HeapZero = 0x02,
    HeapProfile = 0x04,
    HeapCanFail = 0x08,
    HeapNoOutOfMemoryHandling = 0x10,
};

GCHeap* processHeap();
void* heapAllocPages(GCHeap* heap, size_t pages, int flags);
void heapFreePages(GCHeap* heap, void* pages);
size_t heapPagesInUse(GCHeap* heap);
void heapDecommit(GCHeap* heap, size_t pagesKept);
void heapAddCollector(GCHeap* heap, GC* gc);
void heapRemoveCollector(GCHeap* heap, GC* gc);

// Heap configuration read by the collectors.
struct CollectorHeapConfig {
    bool memoryStatistics { false };
    bool eagerSweeping { false };
    double loadFactors[7] { 2.5, 2.0, 1.75, 1.5, 1.25, 1.2, 1.125 };
    double loadThresholds[7] { 10, 25, 50, 75, 150, 300, 1.7976931348623157e308 };
    double loadCeiling { 1.15 };
    double collectionWorkFraction { 0.25 };
    uint32_t stressInterval { 0 };
};
CollectorHeapConfig heapCollectorConfig(GCHeap* heap);

[[noreturn]] void abortObjectTooLarge();
[[noreturn]] void abortOutOfMemory();
[[noreturn]] void abortInconsistentState(const char* text);

// The collector the calling thread currently works in, kept in its entry frame.
GC* threadCurrentCollector();
void setThreadCurrentCollector(GC* gc);

// Objects an out-of-memory abort must release, registered with the thread's entry frame.
void registerAbortUnwind(AbortUnwindObject* object);
void unregisterAbortUnwind(AbortUnwindObject* object);

// Platform services: the thread's stack base, register spilling, the tick clock, log
// output.
uintptr_t threadStackTop();
void callWithRegistersSaved(void (*function)(void* stackPointer, void* argument), void* argument);
uint64_t clockTicks();
uint64_t clockTicksPerSecond();
void collectorLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace grumel
