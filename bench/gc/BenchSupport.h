#pragma once

#include "gc/GCHeap.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <mutex>
#include <thread>

namespace grumel::bench {

// One heap for the whole run, created on first use by whichever thread comes first.
// A thread is started and ended first: the runtime always runs several threads, and
// glibc keeps a cheaper single-threaded path until the first thread exists, so the
// reference is measured as the runtime would see it.
inline GCHeap* benchHeap()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::thread([] {}).join();
        GCHeapConfig config;
        config.initialSize = 256;
        GCHeap::enterLockInit();
        GCHeap::init(config);
    });
    return GCHeap::instance();
}

// Times the runtime's allocator and glibc on the same work in the same iteration
// and reports both and their ratio (runtime time / glibc time: below 1 is faster).
class PairTimer {
public:
    template <typename Work> void timeRuntime(Work work) { m_runtime += measure(work); }

    template <typename Work> void timeReference(Work work) { m_reference += measure(work); }

    void report(benchmark::State& state, double operationsPerIteration)
    {
        double operations = static_cast<double>(state.iterations()) * operationsPerIteration;
        state.counters["runtime_ns"] = benchmark::Counter(m_runtime / operations, benchmark::Counter::kAvgThreads);
        state.counters["glibc_ns"] = benchmark::Counter(m_reference / operations, benchmark::Counter::kAvgThreads);
        state.counters["ratio"]
            = benchmark::Counter(m_reference > 0 ? m_runtime / m_reference : 0, benchmark::Counter::kAvgThreads);
    }

private:
    template <typename Work> static double measure(Work work)
    {
        auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }

    double m_runtime { 0 };
    double m_reference { 0 };
};

} // namespace grumel::bench
