#pragma once

// What the VM core benchmarks share: a collector entered for the benchmark with a core
// that has the string part only, and the reporting of a VM time against a standard
// library time measured in the same run.

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace pondrak::bench {

class BenchCore : public StringCore {
public:
    explicit BenchCore(grumel::GC* gc)
        : StringCore(gc)
    {
        initStrings();
    }
    uint32_t currentCompatibilityFlags() const override { return 0; }
    String* atomToString(Atom) override { return emptyString(); }
    void takePendingSample() override { }
    bool pushPseudoFrame(const char*) override { return false; }
    void popPseudoFrame() override { }
    uintptr_t stackLimit() const override { return 0; }
    void setStackLimitForCurrentThread() override { }
    void restoreStackLimit(uintptr_t) override { }
};

// A whole core for benchmarks that need conversions and namespaces; it never expects an
// interrupt or a stack overflow.
class BenchAvmCore : public AvmCore {
public:
    explicit BenchAvmCore(grumel::GC* gc)
        : AvmCore(gc, 0)
    {
    }
    int32_t getDefaultAPI() override { return kLatestApiVersion; }
    void interrupt(Toplevel*, int32_t) override { std::abort(); }
    void stackOverflow(Toplevel*) override { std::abort(); }
};

struct World {
    World()
    {
        if (!grumel::GCHeap::instance())
            grumel::GCHeap::init();
        gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
        scope = std::make_unique<grumel::GCEnterScope>(gc.get());
        core = std::make_unique<BenchCore>(gc.get());
    }
    ~World()
    {
        core.reset();
        scope.reset();
        gc.reset();
    }
    std::unique_ptr<grumel::GC> gc;
    std::unique_ptr<grumel::GCEnterScope> scope;
    std::unique_ptr<BenchCore> core;
};

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Nanoseconds per operation of both sides and the ratio (VM time / standard library time).
inline void reportRatio(benchmark::State& state, double ours, double reference, double operations)
{
    double total = operations * static_cast<double>(state.iterations());
    state.counters["vm_ns"] = ours * 1e9 / total;
    state.counters["stdlib_ns"] = reference * 1e9 / total;
    state.counters["ratio"] = ours / reference;
}

// Runs the VM side and the reference side once per iteration and reports the ratio.
template <typename Ours, typename Reference>
void compareWithReference(benchmark::State& state, double operations, Ours ours, Reference reference)
{
    double oursTime = 0;
    double referenceTime = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        ours();
        oursTime += secondsSince(start);
        start = Clock::now();
        reference();
        referenceTime += secondsSince(start);
    }
    reportRatio(state, oursTime, referenceTime, operations);
}

} // namespace pondrak::bench
