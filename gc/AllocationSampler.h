#pragma once

#include <atomic>
#include <cstddef>

namespace grumel {

class GC;

// The allocation hooks of the sampler, attached to a collector.
class AllocationSampler {
public:
    virtual void recordAllocation(const void* pointer, size_t size) = 0;
    virtual void recordDeallocation(const void* pointer, size_t size) = 0;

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

} // namespace grumel
