// The collector against glibc malloc and the Boehm-Demers-Weiser collector: small-object
// allocation, explicit frees of large objects, full-collection time per live megabyte,
// incremental slice lengths and committed memory per live byte. Each benchmark runs both
// sides in the same iteration and reports the ratios as counters.

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "platform/VMPI.h"

#include <benchmark/benchmark.h>
#include <gc/gc.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace grumel;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void ensureCollectors()
{
    static bool initialised = [] {
        GCHeap::init();
        // One marker thread, as the collector measured here marks on one thread.
        setenv("GC_MARKERS", "1", 1);
        GC_INIT();
        return true;
    }();
    (void)initialised;
}

struct Collector {
    Collector()
        : gc(GCHeap::instance())
        , scope(&gc)
    {
    }
    GC gc;
    GCEnterScope scope;
};

// The malloc side of the ring benchmarks: each step frees the ring's oldest block and
// allocates a new one in its place.
double timeMallocRing(std::vector<void*>& ring, size_t steps, size_t size)
{
    auto start = Clock::now();
    for (size_t i = 0; i < steps; i++) {
        void*& slot = ring[i % ring.size()];
        std::free(slot);
        slot = std::malloc(size);
        benchmark::DoNotOptimize(slot);
    }
    return secondsSince(start);
}

// Time per operation of the three allocators and the ratios against the collector's
// (above 1: the collector is faster than the reference).
void reportAgainstReferences(benchmark::State& state, double operations, double glimt, double boehm, double system)
{
    operations *= double(state.iterations());
    state.counters["glimt_ns"] = glimt * 1e9 / operations;
    state.counters["bdwgc_ns"] = boehm * 1e9 / operations;
    state.counters["malloc_ns"] = system * 1e9 / operations;
    state.counters["speed_vs_bdwgc"] = boehm / glimt;
    state.counters["speed_vs_malloc"] = system / glimt;
}

constexpr size_t kObjectSize = 32;
constexpr size_t kBatch = 200000;
constexpr size_t kWindow = 1024; // Objects kept alive at a time, in a ring.

// Each allocator serves kBatch requests of kObjectSize bytes; the newest kWindow
// objects stay referenced, the older ones become garbage (freed at once for malloc).
void BM_SmallObjectAllocation(benchmark::State& state)
{
    ensureCollectors();
    Collector collector;
    void** ring = static_cast<void**>(collector.gc.allocRootedMemory(kWindow * sizeof(void*)));
    static void* s_boehmRing[kWindow];
    benchmark::DoNotOptimize(s_boehmRing);
    std::vector<void*> mallocRing(kWindow, nullptr);
    double glimt = 0, boehm = 0, system = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (size_t i = 0; i < kBatch; i++)
            ring[i % kWindow] = collector.gc.alloc(kObjectSize, AllocPointers);
        glimt += secondsSince(start);

        start = Clock::now();
        for (size_t i = 0; i < kBatch; i++)
            s_boehmRing[i % kWindow] = GC_MALLOC(kObjectSize);
        benchmark::ClobberMemory();
        boehm += secondsSince(start);

        system += timeMallocRing(mallocRing, kBatch, kObjectSize);
    }
    reportAgainstReferences(state, double(kBatch), glimt, boehm, system);
    for (void* slot : mallocRing)
        std::free(slot);
    collector.gc.freeRootedMemory(ring);
}
BENCHMARK(BM_SmallObjectAllocation)->Unit(benchmark::kMillisecond);

// Large objects freed explicitly, oldest first, while range(0) of them stay alive in a ring
// (a queue of buffers): each step frees the oldest object, the one allocated longest ago,
// and allocates a new one. Against Boehm's explicit free and glibc's free of the same sizes.
void BM_LargeObjectFree(benchmark::State& state)
{
    ensureCollectors();
    Collector collector;
    constexpr size_t kLargeSize = 12000;
    constexpr size_t kSteps = 2000;
    size_t live = size_t(state.range(0));
    void** ring = static_cast<void**>(collector.gc.allocRootedMemory(live * sizeof(void*)));
    // Boehm's ring lives in its heap, uncollectable, where its marker sees the objects.
    void** boehmRing = static_cast<void**>(GC_MALLOC_UNCOLLECTABLE(live * sizeof(void*)));
    std::vector<void*> mallocRing(live);
    for (size_t i = 0; i < live; i++) {
        ring[i] = collector.gc.alloc(kLargeSize, 0);
        boehmRing[i] = GC_MALLOC_ATOMIC(kLargeSize);
        mallocRing[i] = std::malloc(kLargeSize);
    }
    double glimt = 0, boehm = 0, system = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (size_t i = 0; i < kSteps; i++) {
            void*& slot = ring[i % live];
            GC::freeObject(slot);
            slot = collector.gc.alloc(kLargeSize, 0);
        }
        glimt += secondsSince(start);

        start = Clock::now();
        for (size_t i = 0; i < kSteps; i++) {
            void*& slot = boehmRing[i % live];
            GC_FREE(slot);
            slot = GC_MALLOC_ATOMIC(kLargeSize);
        }
        benchmark::ClobberMemory();
        boehm += secondsSince(start);

        system += timeMallocRing(mallocRing, kSteps, kLargeSize);
    }
    reportAgainstReferences(state, double(kSteps), glimt, boehm, system);
    for (size_t i = 0; i < live; i++) {
        GC_FREE(boehmRing[i]);
        std::free(mallocRing[i]);
    }
    GC_FREE(boehmRing);
    collector.gc.freeRootedMemory(ring);
}
BENCHMARK(BM_LargeObjectFree)->Arg(16)->Arg(4096)->ArgName("live");

// The same graph for both collectors: a complete binary tree of 32-byte nodes
// (two children and two words of data).
struct TreeNode {
    TreeNode* left;
    TreeNode* right;
    uint64_t data[2];
};

template <typename Allocate> TreeNode* buildTree(int depth, Allocate& allocate)
{
    auto* node = static_cast<TreeNode*>(allocate());
    node->data[0] = uint64_t(depth);
    if (depth > 0) {
        node->left = buildTree(depth - 1, allocate);
        node->right = buildTree(depth - 1, allocate);
    }
    return node;
}

constexpr int kTreeDepth = 19; // 2^20 - 1 nodes, 32 MB.
constexpr double kTreeMegabytes = double((1 << (kTreeDepth + 1)) - 1) * sizeof(TreeNode) / 1048576.0;

TreeNode* s_boehmTree;

void BM_FullCollectionPerLiveMegabyte(benchmark::State& state)
{
    ensureCollectors();
    Collector collector;
    TreeNode* rootSlot[1] = { nullptr };
    GCRoot root(&collector.gc, rootSlot, sizeof(rootSlot));
    auto allocateGlimt = [&] { return collector.gc.alloc(sizeof(TreeNode), AllocPointers | AllocZeroed); };
    rootSlot[0] = buildTree(kTreeDepth, allocateGlimt);
    auto allocateBoehm = [] { return GC_MALLOC(sizeof(TreeNode)); };
    s_boehmTree = buildTree(kTreeDepth, allocateBoehm);
    collector.gc.collect(false, true);
    GC_gcollect();

    double glimt = 0, boehm = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        collector.gc.collect(false, true);
        glimt += secondsSince(start);
        start = Clock::now();
        GC_gcollect();
        boehm += secondsSince(start);
    }
    double collections = double(state.iterations());
    state.counters["live_mb"] = kTreeMegabytes;
    state.counters["glimt_ms_per_mb"] = glimt * 1e3 / collections / kTreeMegabytes;
    state.counters["bdwgc_ms_per_mb"] = boehm * 1e3 / collections / kTreeMegabytes;
    // Above 1: the collector marks a live megabyte faster than the reference.
    state.counters["speed_vs_bdwgc"] = boehm / glimt;

    // Committed memory per live byte after the collections: the whole page heap (blocks,
    // bit arrays, tables and the heap's own free committed pages) against the tree.
    double live = kTreeMegabytes * 1048576.0;
    state.counters["glimt_committed_per_live"] = double(GCHeap::instance()->committedPages()) * 4096.0 / live;
    state.counters["glimt_blocks_per_live"] = double(collector.gc.policy().blocksOwned) * 4096.0 / live;
    state.counters["bdwgc_heap_per_live"] = double(GC_get_heap_size()) / live;
    s_boehmTree = nullptr;
    rootSlot[0] = nullptr;
}
BENCHMARK(BM_FullCollectionPerLiveMegabyte)->Unit(benchmark::kMillisecond)->Iterations(5);

// A program that keeps a large graph alive while it allocates, so that collections run
// incrementally; the policy keeps the longest mark slice it saw.
void BM_LongestIncrementalSlice(benchmark::State& state)
{
    ensureCollectors();
    double longestMilliseconds = 0;
    double longestStartMilliseconds = 0;
    double longestFinalMilliseconds = 0;
    double targetMilliseconds = 0;
    uint64_t slices = 0;
    for (auto _ : state) {
        Collector collector;
        TreeNode* rootSlot[1] = { nullptr };
        GCRoot root(&collector.gc, rootSlot, sizeof(rootSlot));
        auto allocate = [&] { return collector.gc.alloc(sizeof(TreeNode), AllocPointers | AllocZeroed); };
        rootSlot[0] = buildTree(18, allocate);
        void** ring = static_cast<void**>(collector.gc.allocRootedMemory(kWindow * sizeof(void*)));
        for (size_t i = 0; i < 20 * kBatch; i++) {
            // Replace subtrees now and then so that the live graph keeps changing.
            ring[i % kWindow] = collector.gc.alloc(kObjectSize, AllocPointers);
            if (i % 4096 == 0) {
                TreeNode* subtree = buildTree(6, allocate);
                GC::writeBarrier(&collector.gc, rootSlot[0], &rootSlot[0]->left, subtree);
            }
        }
        CollectionPolicy& policy = collector.gc.policy();
        double ticksPerMillisecond = double(vmpiTicksPerSecond()) / 1000.0;
        longestMilliseconds = std::max(
            longestMilliseconds, double(policy.phaseMaximum[CollectionPolicy::PhaseMark]) / ticksPerMillisecond);
        longestStartMilliseconds = std::max(
            longestStartMilliseconds, double(policy.phaseMaximum[CollectionPolicy::PhaseStart]) / ticksPerMillisecond);
        longestFinalMilliseconds = std::max(longestFinalMilliseconds,
            double(policy.phaseMaximum[CollectionPolicy::PhaseFinalScan]) / ticksPerMillisecond);
        targetMilliseconds = policy.R * 1000.0;
        slices += policy.phaseCount[CollectionPolicy::PhaseMark];
        collector.gc.freeRootedMemory(ring);
    }
    state.counters["slices"] = double(slices);
    state.counters["longest_slice_ms"] = longestMilliseconds;
    state.counters["target_slice_ms"] = targetMilliseconds;
    // The start of a collection (roots) and the final mark are pauses of their own.
    state.counters["longest_start_ms"] = longestStartMilliseconds;
    state.counters["longest_final_mark_ms"] = longestFinalMilliseconds;
    // At most 2: no slice longer than twice the target.
    state.counters["longest_vs_target"] = longestMilliseconds / targetMilliseconds;
}
BENCHMARK(BM_LongestIncrementalSlice)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
