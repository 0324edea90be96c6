/*
 * Requests up to 2016 bytes are rounded to a size class and served from the calling thread's array
 * of free items; larger ones go to the heap as whole pages. An empty array is refilled, and a full
 * one half drained, under the lock of its class. The instance and the thread caches share a
 * generation number: a cache whose number differs holds pointers into blocks that are gone, and
 * threadCache empties it before use. Caches in use are linked in a list, which getUsage walks and
 * a thread leaves when it ends.
 */
#include "gc/FixedMalloc.h"

#include "gc/AllocationSampler.h"
#include "gc/DeferredFree.h"
#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace grumel {

FixedMalloc* FixedMalloc::s_instance = nullptr;

namespace {

constexpr uint32_t kClassSizes[FixedMalloc::kNumSizeClasses]
    = { 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120, 128, 136, 144, 152, 160, 168, 176, 192, 208, 224,
          232, 248, 264, 288, 304, 336, 360, 400, 448, 504, 576, 672, 800, 1008, 1344, 2016 };

// The class of a request, indexed by (size + 7) >> 3.
constexpr auto kClassIndex = [] {
    std::array<uint8_t, (FixedMalloc::kLargestClassSize + 7) / 8 + 1> table {};
    int sizeClass = 0;
    // Slot n answers for requests of n * 8 - 7 to n * 8 bytes, so its class must hold n * 8. A
    // request of 200 gives slot 25, and the first class of at least 200 is 208, index 23. The
    // search only moves forward and ends because the last slot, 252, needs 2016, the largest
    // class.
    for (size_t slot = 0; slot < table.size(); ++slot) {
        while (kClassSizes[sizeClass] < slot * 8)
            ++sizeClass;
        table[slot] = static_cast<uint8_t>(sizeClass);
    }
    return table;
}();

std::atomic<bool> s_runtimeShutdownStarted { false };

// Numbers are taken by pre-increment, so the first is 1 and the zero in a fresh thread cache
// matches no instance.
std::atomic<uint64_t> s_generations { 0 };

// Items a thread keeps per class: room for a burst of 256, so that threads that allocate and
// free in turn work without taking the class lock; a batch of half that moves at a time.
constexpr uint32_t kCachedItems = 256;
constexpr uint32_t kBatch = kCachedItems / 2;

} // namespace

// The items one thread keeps for reuse, by size class, for the instance whose generation it
// records. They read as zero, as freed items do, and the sampler has been told of their free.
// Each class keeps them in an array of its own, made on the class's first use.
struct ThreadCache {
    struct Bin {
        void** items;
        uint32_t count;
    };
    // Read by other threads for the usage, so atomic; written only by the cache's thread.
    std::atomic<const FixedMalloc*> owner;
    // Compared along with the owner, since a later instance may sit at the address of an earlier
    // one.
    std::atomic<uint64_t> generation;
    // Bytes of the cached items.
    std::atomic<size_t> bytes;
    bool registered;
    ThreadCache* next;
    ThreadCache* previous;
    Bin bins[FixedMalloc::kNumSizeClasses];

    // The bin must hold fewer than 256 items: free drains a full bin first, and refill starts from
    // an empty one.
    void push(int index, void* item, uint32_t itemSize)
    {
        Bin& bin = bins[index];
        if (!bin.items)
            bin.items = static_cast<void**>(systemAlloc(kCachedItems * sizeof(void*)));
        bin.items[bin.count++] = item;
        bytes.store(bytes.load(std::memory_order_relaxed) + itemSize, std::memory_order_relaxed);
    }
    void* pop(int index, uint32_t itemSize)
    {
        Bin& bin = bins[index];
        bytes.store(bytes.load(std::memory_order_relaxed) - itemSize, std::memory_order_relaxed);
        return bin.items[--bin.count];
    }
};

namespace {

// Constant-initialized with a trivial destructor, so that reaching it costs no guard.
thread_local ThreadCache t_cache {};
// Every thread's cache that has been used, for the usage count.
SpinLock s_cachesLock;
ThreadCache* s_caches = nullptr;

} // namespace

// Gives a thread's cached items back when the thread ends, and forgets its cache.
struct ThreadCacheRetirement {
    ~ThreadCacheRetirement()
    {
        ThreadCache& cache = t_cache;
        FixedMalloc* instance = FixedMalloc::instance();
        // Only a cache of the current instance and generation is flushed. After a destroy its
        // pointers lead into blocks already given up, so they are just dropped with the arrays.
        if (instance && cache.owner.load(std::memory_order_relaxed) == instance
            && cache.generation.load(std::memory_order_relaxed)
                == instance->m_generation.load(std::memory_order_relaxed))
            instance->flushThreadCache();
        // The cache lies in the thread's own storage, so it must leave the list before that
        // storage goes, or getUsage would walk into it.
        s_cachesLock.lock();
        if (cache.previous)
            cache.previous->next = cache.next;
        else
            s_caches = cache.next;
        if (cache.next)
            cache.next->previous = cache.previous;
        s_cachesLock.unlock();
        cache.registered = false;
        for (ThreadCache::Bin& bin : cache.bins) {
            systemFree(bin.items);
            bin = {};
        }
    }
};

namespace {
thread_local ThreadCacheRetirement t_retirement;
} // namespace

void setRuntimeShutdownStarted(bool started)
{
    s_runtimeShutdownStarted.store(started, std::memory_order_release);
}

bool isRuntimeShutdownStarted()
{
    return s_runtimeShutdownStarted.load(std::memory_order_acquire);
}

int FixedMalloc::sizeClassIndex(size_t size)
{
    return kClassIndex[(size + 7) >> 3];
}

uint32_t FixedMalloc::sizeClassSize(int index)
{
    return kClassSizes[index];
}

size_t FixedMalloc::allocationSize(size_t size)
{
    if (size > kLargestClassSize)
        return ((size + 4095) >> 12) * GCHeap::kBlockSize;
    return kClassSizes[kClassIndex[(size + 7) >> 3]];
}

FixedMalloc::FixedMalloc(GCHeap* heap)
    : m_heap(heap)
    , m_generation(++s_generations)
{
    for (int i = 0; i < kNumSizeClasses; ++i)
        m_classes[i].init(heap, kClassSizes[i]);
    s_instance = this;
}

// The generation changes before the blocks go, so that a thread's next call finds its cache out of
// date and drops the items rather than handing them out.
void FixedMalloc::destroy()
{
    // The items in thread caches go with their blocks.
    m_generation.store(++s_generations, std::memory_order_relaxed);
    for (LockedFixedAlloc& sizeClass : m_classes) {
        sizeClass.destroy();
        sizeClass.lock().reset();
    }
    m_largePages = 0;
    m_hintStart = nullptr;
    m_hintSize = 0;
    if (s_instance == this)
        s_instance = nullptr;
}

ThreadCache& FixedMalloc::threadCache()
{
    ThreadCache& cache = t_cache;
    if (cache.owner.load(std::memory_order_relaxed) == this
        && cache.generation.load(std::memory_order_relaxed) == m_generation.load(std::memory_order_relaxed))
        [[likely]] return cache;
    return adoptThreadCache(cache);
}

// Links the cache on the thread's first use, then sets the counts to zero while the arrays stay
// for reuse. Old items are dropped, not released, because their blocks no longer belong to the
// classes.
ThreadCache& FixedMalloc::adoptThreadCache(ThreadCache& cache)
{
    if (!cache.registered) {
        // Reaching the retirement makes it, so that the thread's end runs it.
        (void)&t_retirement;
        s_cachesLock.lock();
        cache.next = s_caches;
        cache.previous = nullptr;
        if (s_caches)
            s_caches->previous = &cache;
        s_caches = &cache;
        s_cachesLock.unlock();
        cache.registered = true;
    }
    // Items of an earlier instance went back to the heap with its blocks.
    for (ThreadCache::Bin& bin : cache.bins)
        bin.count = 0;
    cache.bytes.store(0, std::memory_order_relaxed);
    cache.owner.store(this, std::memory_order_relaxed);
    cache.generation.store(m_generation.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return cache;
}

// Puts up to 128 items into an empty bin and answers whether it got at least one. If the class
// runs out after 5, the allocation goes on with those.
bool FixedMalloc::refill(ThreadCache& cache, int index, int flags)
{
    LockedFixedAlloc& sizeClass = m_classes[index];
    sizeClass.lock().lock();
    // The caller's kCanFail decides how the first item fails. Its kZero is dropped, since items in
    // the cache read as zero whatever the caller asked.
    for (uint32_t i = 0; i < kBatch; ++i) {
        // Only the first item may fail softly; the rest are a bonus.
        void* item = sizeClass.alloc(i == 0 ? flags & ~kZero : kCanFail);
        if (!item)
            break;
        cache.push(index, item, sizeClass.itemSize());
    }
    sizeClass.lock().unlock();
    return cache.bins[index].count;
}

void FixedMalloc::drain(ThreadCache& cache, int index, uint32_t count)
{
    LockedFixedAlloc& sizeClass = m_classes[index];
    sizeClass.lock().lock();
    for (uint32_t i = 0; i < count && cache.bins[index].count; ++i)
        FixedAlloc::releaseItem(cache.pop(index, sizeClass.itemSize()));
    sizeClass.lock().unlock();
}

void FixedMalloc::flushThreadCache()
{
    ThreadCache& cache = threadCache();
    for (int index = 0; index < kNumSizeClasses; ++index) {
        if (cache.bins[index].count)
            drain(cache, index, cache.bins[index].count);
    }
}

// Small requests come back zeroed with or without kZero; for large ones the flag is passed on. A
// request of 100 bytes takes index 12 and gets 104.
void* FixedMalloc::alloc(size_t size, int flags)
{
    if (size > kLargestClassSize)
        return largeAlloc(size, flags);
    int index = kClassIndex[(size + 7) >> 3];
    ThreadCache& cache = threadCache();
    if (!cache.bins[index].count && !refill(cache, index, flags))
        return nullptr;
    uint32_t itemSize = kClassSizes[index];
    // Cached items read as zero already, as the class's own items do.
    void* item = cache.pop(index, itemSize);
    sampleAllocation(item, itemSize);
    return item;
}

void FixedMalloc::free(void* pointer)
{
    if (!pointer)
        return;
    if (DeferredFreeList* deferred = m_heap->memProtectRecord()) {
        deferred->deferFree(pointer);
        return;
    }
    if (isRuntimeShutdownStarted())
        return;
    // Tells the two kinds of allocation apart by address alone: the code counts on an item of a
    // size class never starting at a block boundary.
    if ((reinterpret_cast<uintptr_t>(pointer) & (FixedAlloc::kBlockSize - 1)) == 0) {
        largeFree(pointer);
        return;
    }
    auto* sizeClass = static_cast<LockedFixedAlloc*>(FixedAlloc::allocatorOf(pointer));
    int index = int(sizeClass - m_classes);
    // An allocator outside m_classes has no bin here, so its item goes straight back to it.
    if (index < 0 || index >= kNumSizeClasses) {
        sizeClass->lockedFree(pointer);
        return;
    }
    uint32_t itemSize = sizeClass->itemSize();
    sampleDeallocation(pointer, itemSize);
    // The whole item is wiped, not just the bytes asked for, because alloc hands out cached items
    // as zero without clearing them.
    std::memset(pointer, 0, itemSize);
    ThreadCache& cache = threadCache();
    // A bin with 256 items gives up 128 and holds 129 after the push, so neither a run of frees
    // nor one of allocations meets the lock again at once.
    if (cache.bins[index].count == kCachedItems)
        drain(cache, index, kBatch);
    cache.push(index, pointer, itemSize);
}

void* FixedMalloc::largeAlloc(size_t size, int flags)
{
    // Such a request aborts even with kCanFail. The limit keeps the rounded size within 32 bits.
    if (size > 0xffffffffu - 4096)
        GCHeap::abortObjectTooLarge();
    size_t pages = (size + 4095) >> 12;
    int heapFlags
        = GCHeap::kExpand | ((flags & kZero) ? GCHeap::kZero : 0) | ((flags & kCanFail) ? GCHeap::kCanFail : 0);
    void* memory = m_heap->alloc(pages, heapFlags);
    if (!memory)
        return nullptr;
    sampleAllocation(memory, pages * GCHeap::kBlockSize);
    m_largeLock.lock();
    m_largePages += pages;
    m_largeLock.unlock();
    return memory;
}

void FixedMalloc::largeFree(void* pointer)
{
    // The page count has to be read while the heap still knows the allocation, so before the free
    // at the end.
    size_t pages = m_heap->size(pointer);
    m_largeLock.lock();
    m_largePages -= pages;
    m_largeLock.unlock();
    sampleDeallocation(pointer, pages * GCHeap::kBlockSize);
    m_heap->free(pointer);
}

size_t FixedMalloc::largeSize(const void* pointer) const
{
    return m_heap->size(pointer) * GCHeap::kBlockSize;
}

size_t FixedMalloc::size(const void* pointer) const
{
    if ((reinterpret_cast<uintptr_t>(pointer) & (FixedAlloc::kBlockSize - 1)) == 0)
        return largeSize(pointer);
    return FixedAlloc::allocatorOf(pointer)->itemSize();
}

// Asks the hint, then the size classes, then the heap, letting go of one lock before taking the
// next. From the hint the size is the one asked for, elsewhere the usable one. On false, start and
// size are left untouched.
bool FixedMalloc::findAllocation(const void* address, void*& start, size_t& size)
{
    const char* byte = static_cast<const char*>(address);
    m_hintLock.lock();
    const char* hint = static_cast<const char*>(m_hintStart);
    if (hint && byte >= hint && byte < hint + m_hintSize) {
        start = const_cast<char*>(hint);
        size = m_hintSize;
        m_hintLock.unlock();
        return true;
    }
    m_hintLock.unlock();
    for (LockedFixedAlloc& sizeClass : m_classes) {
        sizeClass.lock().lock();
        bool owned = sizeClass.owns(address);
        sizeClass.lock().unlock();
        if (owned) {
            start = FixedAlloc::itemStart(address);
            size = sizeClass.itemSize();
            return true;
        }
    }
    m_heap->lock().lock();
    HeapBlock* block = m_heap->blockContaining(address);
    void* blockStart = block && !block->isFree() ? block->baseAddr : nullptr;
    HeapRegion* region = block ? nullptr : m_heap->addrToRegion(address);
    // An address without a block can still lie in a directly mapped region, which is one
    // allocation from its base; at or above commitTop it does not count.
    if (region && region->blockId == GCHeap::kDirectMappedRegion && byte < region->commitTop)
        blockStart = region->baseAddr;
    m_heap->lock().unlock();
    if (!blockStart)
        return false;
    start = blockStart;
    size = largeSize(blockStart);
    return true;
}

void FixedMalloc::getUsage(size_t& askedBytes, size_t& allocatedBytes)
{
    askedBytes = 0;
    allocatedBytes = 0;
    for (LockedFixedAlloc& sizeClass : m_classes) {
        size_t asked = 0;
        size_t allocated = 0;
        sizeClass.getUsage(asked, allocated);
        allocatedBytes += allocated;
    }
    // Items in thread caches are free.
    uint64_t generation = m_generation.load(std::memory_order_relaxed);
    s_cachesLock.lock();
    for (ThreadCache* cache = s_caches; cache; cache = cache->next) {
        // The classes count cached items as allocated, so their bytes come off here. Caches of
        // another generation are passed over, because their items are not in these counts.
        if (cache->owner.load(std::memory_order_relaxed) == this
            && cache->generation.load(std::memory_order_relaxed) == generation)
            allocatedBytes -= cache->bytes.load(std::memory_order_relaxed);
    }
    s_cachesLock.unlock();
    m_largeLock.lock();
    allocatedBytes += m_largePages * GCHeap::kBlockSize;
    m_largeLock.unlock();
}

void* FixedMalloc::allocWithHint(size_t size)
{
    void* memory = alloc(size, kZero);
    m_hintLock.lock();
    m_hintStart = memory;
    m_hintSize = size;
    m_hintLock.unlock();
    return memory;
}

void FixedMalloc::clearHint(const void* pointer)
{
    m_hintLock.lock();
    // Another thread may have set a hint of its own since; that one is kept.
    if (m_hintStart == pointer) {
        m_hintStart = nullptr;
        m_hintSize = 0;
    }
    m_hintLock.unlock();
}

void* fixedMalloc(size_t size)
{
    return FixedMalloc::instance()->alloc(size, 0);
}

void fixedFree(void* pointer)
{
    FixedMalloc::instance()->free(pointer);
}

} // namespace grumel
