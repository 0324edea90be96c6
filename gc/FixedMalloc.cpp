#include "gc/FixedMalloc.h"

#include "gc/AllocationSampler.h"
#include "gc/DeferredFree.h"
#include "gc/GCHeap.h"

#include <array>
#include <atomic>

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
    for (size_t slot = 0; slot < table.size(); ++slot) {
        while (kClassSizes[sizeClass] < slot * 8)
            ++sizeClass;
        table[slot] = static_cast<uint8_t>(sizeClass);
    }
    return table;
}();

std::atomic<bool> s_runtimeShutdownStarted { false };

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

FixedMalloc::FixedMalloc(GCHeap* heap)
    : m_heap(heap)
{
    for (int i = 0; i < kNumSizeClasses; ++i)
        m_classes[i].init(heap, kClassSizes[i]);
    s_instance = this;
}

void FixedMalloc::destroy()
{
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

void* FixedMalloc::alloc(size_t size, int flags)
{
    if (size > kLargestClassSize)
        return largeAlloc(size, flags);
    return m_classes[kClassIndex[(size + 7) >> 3]].lockedAlloc(flags);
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
    if ((reinterpret_cast<uintptr_t>(pointer) & (FixedAlloc::kBlockSize - 1)) == 0) {
        largeFree(pointer);
        return;
    }
    static_cast<LockedFixedAlloc*>(FixedAlloc::allocatorOf(pointer))->lockedFree(pointer);
}

void* FixedMalloc::largeAlloc(size_t size, int flags)
{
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
