#pragma once

#include "gc/FixedAlloc.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace grumel {

class GCHeap;

struct ThreadCache;

// The non-collected general allocator of the heap: 41 fixed-size classes up to
// 2016 bytes and whole pages above. Its memory is never scanned; owners free it
// explicitly. The heap owns the one instance.
//
// Each thread keeps freed items of every class for its own next allocations, up to 256 of
// them per class, and takes new ones from a class in batches: the class's lock is taken
// once per batch rather than once per item. A block goes back to the heap once its items
// have left the thread caches too; usage counts cached items as free.
class FixedMalloc {
public:
    static constexpr int kZero = FixedAlloc::kZero;
    static constexpr int kCanFail = FixedAlloc::kCanFail;
    static constexpr int kNumSizeClasses = 41;
    static constexpr size_t kLargestClassSize = 2016;

    explicit FixedMalloc(GCHeap* heap);
    FixedMalloc(const FixedMalloc&) = delete;
    FixedMalloc& operator=(const FixedMalloc&) = delete;
    void destroy();

    // The heap's instance, or null when no heap exists.
    static FixedMalloc* instance() { return s_instance; }

    void* alloc(size_t size, int flags = 0);
    void free(void* pointer);

    // Gives the items the calling thread keeps for reuse back to their classes, so that
    // blocks whose items are all free return to the heap. A thread does it when it ends.
    void flushThreadCache();

    void* largeAlloc(size_t size, int flags);
    void largeFree(void* pointer);
    size_t largeSize(const void* pointer) const;

    // The usable size of an allocation made here.
    size_t size(const void* pointer) const;
    // The usable size an allocation of so many bytes gets, known without one: its size
    // class's, or whole pages above the largest class.
    static size_t allocationSize(size_t size);

    // The allocation that holds the address.
    bool findAllocation(const void* address, void*& start, size_t& size);

    // Asked bytes are not tracked and always 0.
    void getUsage(size_t& askedBytes, size_t& allocatedBytes);

    // Allocates zeroed memory for an object whose constructor looks up its own
    // extent (a root registering itself); see constructWithHint.
    void* allocWithHint(size_t size);
    void clearHint(const void* pointer);

    // The size class serving a request of so many bytes (at most kLargestClassSize).
    static int sizeClassIndex(size_t size);
    static uint32_t sizeClassSize(int index);
    LockedFixedAlloc& sizeClass(int index) { return m_classes[index]; }
    uint64_t largePages() const { return m_largePages; }

private:
    friend struct ThreadCacheRetirement;

    // The calling thread's cache, emptied first when it held items of an earlier instance.
    ThreadCache& threadCache();
    ThreadCache& adoptThreadCache(ThreadCache& cache);
    bool refill(ThreadCache& cache, int index, int flags);
    void drain(ThreadCache& cache, int index, uint32_t count);

    GCHeap* m_heap;
    // Tells the caches of this instance from those of an earlier one: every instance and
    // every destroy takes a new number.
    std::atomic<uint64_t> m_generation { 0 };
    int32_t m_partition { 0 };
    LockedFixedAlloc m_classes[kNumSizeClasses];
    SpinLock m_hintLock;
    const void* m_hintStart { nullptr };
    size_t m_hintSize { 0 };
    SpinLock m_largeLock;
    uint64_t m_largePages { 0 };

    static FixedMalloc* s_instance;
};

// Plain entry points on the heap's instance.
void* fixedMalloc(size_t size);
void fixedFree(void* pointer);

// Builds an object that registers itself in its constructor: the allocation is
// named as the hint while the constructor runs, so that FixedMalloc::findAllocation
// answers the whole allocation before the object is complete.
template <typename T, typename... Arguments> T* constructWithHint(Arguments&&... arguments)
{
    FixedMalloc* allocator = FixedMalloc::instance();
    void* memory = allocator->allocWithHint(sizeof(T));
    T* object;
    try {
        object = new (memory) T(std::forward<Arguments>(arguments)...);
    } catch (...) {
        allocator->clearHint(memory);
        allocator->free(memory);
        throw;
    }
    return object;
}

// The runtime host announces its shutdown; from then on FixedMalloc ignores frees
// and leaves the memory to the process exit.
void setRuntimeShutdownStarted(bool started);
bool isRuntimeShutdownStarted();

} // namespace grumel
