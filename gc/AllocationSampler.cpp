#include "gc/AllocationSampler.h"

#include "gc/EnterFrame.h"
#include "gc/GCHeap.h"

#include <atomic>

namespace grumel {

namespace {

std::atomic<CollectorSamplerQuery> s_samplerQuery { nullptr };

} // namespace

void setCollectorSamplerQuery(CollectorSamplerQuery query)
{
    s_samplerQuery.store(query, std::memory_order_release);
}

AllocationSampler* currentAllocationSampler()
{
    CollectorSamplerQuery query = s_samplerQuery.load(std::memory_order_acquire);
    if (!query)
        return nullptr;
    EnterFrame* frame = EnterFrame::current();
    if (!frame || !frame->currentGC())
        return nullptr;
    return query(frame->currentGC());
}

void sampleAllocation(const void* pointer, size_t size)
{
    if (AllocationSampler* sampler = currentAllocationSampler())
        sampler->recordAllocation(pointer, size);
}

void sampleDeallocation(const void* pointer, size_t size)
{
    if (AllocationSampler* sampler = currentAllocationSampler())
        sampler->recordDeallocation(pointer, size);
}

} // namespace grumel
