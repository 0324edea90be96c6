/*
 * Routes allocation events from the heap to the sampler of the calling thread's current collector.
 * The inline hooks test the installed query with a relaxed load, and only when it is set do the
 * slow functions here look up the sampler and forward the event.
 */
#include "gc/AllocationSampler.h"

#include "gc/EnterFrame.h"
#include "gc/GCHeap.h"

#include <atomic>

namespace grumel {

std::atomic<CollectorSamplerQuery> internal::collectorSamplerQuery { nullptr };

void setCollectorSamplerQuery(CollectorSamplerQuery query)
{
    internal::collectorSamplerQuery.store(query, std::memory_order_release);
}

AllocationSampler* currentAllocationSampler()
{
    CollectorSamplerQuery query = internal::collectorSamplerQuery.load(std::memory_order_acquire);
    // The query is loaded afresh here, so it may have been cleared since the hook's relaxed test.
    if (!query)
        return nullptr;
    EnterFrame* frame = EnterFrame::current();
    if (!frame || !frame->currentGC())
        return nullptr;
    return query(frame->currentGC());
}

void internal::sampleAllocationSlow(const void* pointer, size_t size)
{
    if (AllocationSampler* sampler = currentAllocationSampler())
        sampler->recordAllocation(pointer, size);
}

void internal::sampleDeallocationSlow(const void* pointer, size_t size)
{
    if (AllocationSampler* sampler = currentAllocationSampler())
        sampler->recordDeallocation(pointer, size);
}

void internal::sampleAllocationInfoSlow(const void* object, uintptr_t typeWord)
{
    if (AllocationSampler* sampler = currentAllocationSampler())
        sampler->recordObjectType(object, typeWord);
}

} // namespace grumel
