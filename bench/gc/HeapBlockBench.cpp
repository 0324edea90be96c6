// Block allocation and free of the page heap against malloc and free of the same sizes.

#include "BenchSupport.h"

#include <cstdlib>

namespace grumel::bench {
namespace {

constexpr int kBatch = 32;

void blockAllocFree(benchmark::State& state)
{
    GCHeap* heap = benchHeap();
    size_t pages = static_cast<size_t>(state.range(0));
    void* blocks[kBatch];
    PairTimer timer;
    for (auto _ : state) {
        timer.timeRuntime([&] {
            for (void*& block : blocks)
                block = heap->alloc(pages);
            for (void* block : blocks)
                heap->free(block);
        });
        timer.timeReference([&] {
            for (void*& block : blocks) {
                block = std::malloc(pages * GCHeap::kBlockSize);
                benchmark::DoNotOptimize(block);
            }
            for (void* block : blocks)
                std::free(block);
        });
    }
    timer.report(state, kBatch);
}

BENCHMARK(blockAllocFree)->Arg(1)->Arg(4)->Arg(64)->ArgName("pages");

} // namespace
} // namespace grumel::bench
