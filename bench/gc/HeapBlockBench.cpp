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

// A large block taken, written on every page (as a table or list being filled is) and given
// back, round after round: the heap keeps the freed mapping for the next round as malloc
// keeps its own.
void largeBlockRoundTrip(benchmark::State& state)
{
    GCHeap* heap = benchHeap();
    size_t pages = static_cast<size_t>(state.range(0));
    auto touch = [pages](void* block) {
        for (size_t page = 0; page < pages; ++page)
            static_cast<char*>(block)[page * GCHeap::kBlockSize] = 1;
        benchmark::DoNotOptimize(block);
    };
    PairTimer timer;
    for (auto _ : state) {
        timer.timeRuntime([&] {
            void* block = heap->alloc(pages, GCHeap::kExpand | GCHeap::kZero);
            touch(block);
            heap->free(block);
        });
        timer.timeReference([&] {
            void* block = std::calloc(pages, GCHeap::kBlockSize);
            touch(block);
            std::free(block);
        });
    }
    timer.report(state, 1);
}

BENCHMARK(largeBlockRoundTrip)->Arg(300)->Arg(1024)->ArgName("pages");

} // namespace
} // namespace grumel::bench
