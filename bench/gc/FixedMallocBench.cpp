// FixedMalloc allocation and free per size class against malloc and free of the same
// sizes, on one thread and on four.

#include "BenchSupport.h"

#include "gc/FixedMalloc.h"

#include <cstdlib>

namespace grumel::bench {
namespace {

constexpr int kBatch = 256;

void fixedMallocAllocFree(benchmark::State& state)
{
    FixedMalloc& fixed = benchHeap()->fixedMalloc();
    size_t size = FixedMalloc::sizeClassSize(static_cast<int>(state.range(0)));
    state.SetLabel(std::to_string(size) + " bytes");
    void* items[kBatch];
    PairTimer timer;
    for (auto _ : state) {
        timer.timeRuntime([&] {
            for (void*& item : items)
                item = fixed.alloc(size);
            for (void* item : items)
                fixed.free(item);
        });
        timer.timeReference([&] {
            for (void*& item : items) {
                item = std::malloc(size);
                benchmark::DoNotOptimize(item);
            }
            for (void* item : items)
                std::free(item);
        });
    }
    timer.report(state, kBatch);
}

BENCHMARK(fixedMallocAllocFree)->DenseRange(0, FixedMalloc::kNumSizeClasses - 1)->ArgName("class")->Threads(1);
BENCHMARK(fixedMallocAllocFree)->DenseRange(0, FixedMalloc::kNumSizeClasses - 1)->ArgName("class")->Threads(4);

} // namespace
} // namespace grumel::bench
