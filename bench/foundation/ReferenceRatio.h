#pragma once

#include <benchmark/benchmark.h>
#include <chrono>

// Times a batch of our code and the same batch of a plain reference in every iteration,
// and reports how many times longer ours took as the counter "vs_reference" (below 1 is
// faster), and the wall time of one batch of ours and of the reference ("ours_ms",
// "reference_ms"). Running both in one loop keeps the machine's load the same for both sides.
template <typename Ours, typename Reference>
void compareWithReference(benchmark::State& state, Ours ours, Reference reference)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime {};
    Clock::duration referenceTime {};
    for (auto _ : state) {
        auto start = Clock::now();
        ours();
        auto middle = Clock::now();
        reference();
        auto end = Clock::now();
        oursTime += middle - start;
        referenceTime += end - middle;
    }
    double referenceTicks = static_cast<double>(referenceTime.count());
    state.counters["vs_reference"] = referenceTicks > 0 ? static_cast<double>(oursTime.count()) / referenceTicks : 0;
    double iterations = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1;
    state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(oursTime).count() / iterations;
    state.counters["reference_ms"] = std::chrono::duration<double, std::milli>(referenceTime).count() / iterations;
}
