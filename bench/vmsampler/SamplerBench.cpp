// The slowdown of a program with the sampler on (stack samples every millisecond, every
// allocation and free recorded) against the same program with no sampler attached, as the
// ratio of their times; the goal is under 1.2. Both engines run the program in turn within
// each iteration, so that a loaded machine slows both alike.

#include "abc/bench_sampled.h"
#include "abc/runnerlib.h"
#include "vm/embed/Embedding.h"
#include "vm/exec/debugger/Sampler.h"
#include "vm/exec/execution/ExecutionManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace pondrak;

namespace {

Sampler* s_sampler;

void attachSampler(AvmCore* core)
{
    s_sampler = new Sampler(core);
    s_sampler->setSampleAllocations(true);
    s_sampler->startSampling();
}

struct Program {
    std::unique_ptr<embed::Engine> engine;
    embed::ProgramId id { 0 };

    bool start()
    {
        embed::Report report;
        embed::EngineOptions options;
        options.scriptTimeLimitMillis = 0;
        engine = embed::Engine::create(options, { GLIMT_LIBRARY_BLOCK(runnerlib) }, report);
        if (!engine)
            return false;
        const CompiledAbcDescriptor& block = bench_sampled::descriptor;
        return engine->load(block.abcData, block.abcLength, id).completed()
            && engine->runEntryScript(id).completed();
    }

    // Seconds of one run of main.
    double run()
    {
        auto start = std::chrono::steady_clock::now();
        bool done = engine->callFunction(id, "glimt.programs", "main").completed();
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return done ? elapsed.count() : -1;
    }
};

void samplerSlowdown(benchmark::State& state)
{
    Program plain;
    Program sampled;
    ExecutionManager::setCoreHook(&attachSampler);
    bool started = sampled.start();
    ExecutionManager::setCoreHook(nullptr);
    if (!started || !plain.start() || !s_sampler) {
        state.SkipWithError("the program does not start");
        return;
    }
    double plainSeconds = 0;
    double sampledSeconds = 0;
    for (auto _ : state) {
        double off = plain.run();
        double on = sampled.run();
        if (off < 0 || on < 0) {
            state.SkipWithError("the program failed");
            break;
        }
        plainSeconds += off;
        sampledSeconds += on;
        state.SetIterationTime(on);
        // The buffer starts again each run, as a profiler that reads and clears it would.
        s_sampler->clearSamples();
    }
    state.counters["off_ms"] = benchmark::Counter(plainSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["on_ms"] = benchmark::Counter(sampledSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = plainSeconds > 0 ? sampledSeconds / plainSeconds : 0;
    sampled.engine.reset();
    delete s_sampler;
    s_sampler = nullptr;
}
BENCHMARK(samplerSlowdown)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
