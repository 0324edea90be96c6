#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace grumel {

class GC;

// The type words of objects that have no type of their own.
constexpr uintptr_t kStringTypeWord = 1;
constexpr uintptr_t kNamespaceTypeWord = 2;

// The allocation hooks of the sampler, attached to a collector.
class AllocationSampler {
public:
    virtual void recordAllocation(const void* pointer, size_t size) = 0;
    virtual void recordDeallocation(const void* pointer, size_t size) = 0;
    // The type of an object just made, sent by its constructor: kStringTypeWord,
    // kNamespaceTypeWord, or the address of the object's type.
    virtual void recordObjectType(const void* object, uintptr_t typeWord) { }
    // An object of a subsystem's own, made outside the script heap's typed objects, with the
    // name of its memory category (".mem.xml.element" and the like) and its size.
    virtual void recordNamedObject(const void* object, const char* name, size_t size) { }

protected:
    ~AllocationSampler() = default;
};

// How the heap finds a collector's sampler; installed by the collector, which
// owns the attachment. Without it no allocation is sampled.
using CollectorSamplerQuery = AllocationSampler* (*)(GC* collector);
void setCollectorSamplerQuery(CollectorSamplerQuery query);

// The sampler of the calling thread's current collector: null without a heap, an
// entry frame, a current collector or an attached sampler.
AllocationSampler* currentAllocationSampler();

namespace internal {
extern std::atomic<CollectorSamplerQuery> collectorSamplerQuery;
void sampleAllocationSlow(const void* pointer, size_t size);
void sampleDeallocationSlow(const void* pointer, size_t size);
void sampleAllocationInfoSlow(const void* object, uintptr_t typeWord);
} // namespace internal

// Every allocation of the heap's allocators passes here, so the common case of no
// sampler installed costs one load.
inline void sampleAllocation(const void* pointer, size_t size)
{
    if (internal::collectorSamplerQuery.load(std::memory_order_relaxed))
        internal::sampleAllocationSlow(pointer, size);
}

inline void sampleDeallocation(const void* pointer, size_t size)
{
    if (internal::collectorSamplerQuery.load(std::memory_order_relaxed))
        internal::sampleDeallocationSlow(pointer, size);
}

inline void sampleAllocationInfo(const void* object, uintptr_t typeWord)
{
    if (internal::collectorSamplerQuery.load(std::memory_order_relaxed))
        internal::sampleAllocationInfoSlow(object, typeWord);
}

inline void sampleNamedObject(const void* object, const char* name, size_t size)
{
    if (internal::collectorSamplerQuery.load(std::memory_order_relaxed)) {
        if (AllocationSampler* sampler = currentAllocationSampler())
            sampler->recordNamedObject(object, name, size);
    }
}

} // namespace grumel
