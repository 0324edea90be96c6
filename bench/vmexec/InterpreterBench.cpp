// Instructions per second of the interpreter on an integer loop, against the same loop in
// JavaScript run by node --jitless in the same run.

#include "ExecBenchWorld.h"

#include "bench/PeerProcess.h"

#include "abc/vmexec_bench_loop.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/interpreter/Interpreter.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/LoaderCore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace pondrak;

// Interprets the method mixLoop from the embedded block once per benchmark iteration, then hands
// the same turn count to a separate node process and compares the two results and times. The
// interpreter's wall time is taken before the first node run, so starting processes does not count
// against it. Both instruction rates rest on the same assumed instruction count, so they can be
// compared with each other. A differing result marks the benchmark as failed.
constexpr int64_t kTurns = 1000000;
// Not measured at run time: it has to match the bytecode that one turn of mixLoop executes, or
// both rates shift. One call counts as 1,000,000 * 13 = 13,000,000 instructions.
constexpr int64_t kInstructionsPerTurn = 13;

// An interrupt or a stack overflow ends the process, so neither can pass unnoticed as a timing.
class BenchAvmCore : public AvmCore {
public:
    explicit BenchAvmCore(grumel::GC* gc)
        : AvmCore(gc, 0)
    {
    }
    int32_t getDefaultAPI() override { return 0; }
    void interrupt(Toplevel*, int32_t) override { std::abort(); }
    void stackOverflow(Toplevel*) override { std::abort(); }
};

// The loop in JavaScript: its result and the nanoseconds it took, or false without Node.js.
bool runNode(int64_t turns, std::string& result, double& nanoseconds)
{
    std::optional<std::string> output
        = glimt::bench::peerOutputLine("node --jitless " GLIMT_BENCH_LOOP_JS " " + std::to_string(turns));
    char text[64] = {};
    long long elapsed = 0;
    // Both fields must parse: "42 1500" gives the result 42 and 1500 ns. The width 63 leaves room
    // for the terminator in text, and the output parameters stay untouched on failure.
    if (!output || std::sscanf(output->c_str(), "%63s %lld", text, &elapsed) != 2)
        return false;
    result = text;
    nanoseconds = double(elapsed);
    return true;
}

void interpretedLoop(benchmark::State& state)
{
    // The heap is shared by the whole process, and the benchmark library may enter this function
    // several times while it settles the iteration count.
    if (!grumel::GCHeap::instance())
        grumel::GCHeap::init();
    auto gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
    auto scope = std::make_unique<grumel::GCEnterScope>(gc.get());
    auto core = std::make_unique<BenchAvmCore>(gc.get());
    bench::AbortingToplevel toplevel(core.get());

    LoaderCore loader;
    CompiledAbcDescriptor blank {};
    // The binder gets a zeroed descriptor; only the bytes and their length come from the block's
    // own.
    CompiledAbcBinder binder(&loader, nullptr, &blank, 0, 0);
    const CompiledAbcDescriptor& block = vmexec_bench_loop::descriptor;
    AbcLoadResult loaded = parseAbcBlock(&loader, block.abcData, block.abcLength, loader.builtinDomain(), &binder, 0);
    if (loaded.fault) {
        state.SkipWithError("the benchmark block does not load");
        return;
    }
    MethodInfo* method = nullptr;
    for (auto& candidate : loaded.pool->methods) {
        if (loaded.pool->stringAt(candidate->nameIndex) == "mixLoop") {
            method = candidate.get();
            break;
        }
    }
    MethodEnv call(method, &toplevel, nullptr);

    Atom result = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The receiver comes first and is not part of the argument count of 1. The turn count is
        // tagged by hand: the number shifted left by three bits, with the type in the low bits.
        Atom argv[] = { nullObjectAtom, (Atom(kTurns) << 3) | kIntptrType };
        result = interpretMethod(core.get(), &call, 1, argv);
        benchmark::DoNotOptimize(result);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double instructions = double(kTurns * kInstructionsPerTurn) * double(state.iterations());
    state.counters["instructions_per_s"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);

    // The fastest of a few runs of Node.js, whose start-up the loop's own timing leaves out.
    std::string nodeResult;
    double nodeNanoseconds = 0;
    bool nodeRan = false;
    for (int run = 0; run < 3; ++run) {
        double nanoseconds = 0;
        if (!runNode(kTurns, nodeResult, nanoseconds))
            break;
        // A failure in a later run keeps the best time of the runs before it.
        nodeNanoseconds = nodeRan ? std::min(nodeNanoseconds, nanoseconds) : nanoseconds;
        nodeRan = true;
    }
    if (!nodeRan) {
        state.SetLabel("node --jitless not available");
    } else {
        // The loop's sum may come back as an integer or a double atom: compare its number.
        if (nodeResult != std::to_string(static_cast<int64_t>(core->atomToNumber(result))))
            state.SkipWithError(("the interpreter and Node.js disagree on the result: "
                + std::to_string(core->atomToNumber(result)) + " against " + nodeResult)
                                    .c_str());
        // With 2 s over 10 iterations this is 200,000,000 ns per run; against 100,000,000 ns in
        // Node.js the ratio is 2, so higher means a slower interpreter.
        double oursPerRun = seconds * 1e9 / double(state.iterations());
        state.counters["node_jitless_instructions_per_s"]
            = double(kTurns * kInstructionsPerTurn) * 1e9 / nodeNanoseconds;
        state.counters["vs_node_jitless"] = oursPerRun / nodeNanoseconds;
        state.SetLabel("vs_node_jitless: interpreter time / node --jitless time");
    }
    core.reset();
    scope.reset();
    gc.reset();
}

} // namespace

BENCHMARK(interpretedLoop)->Unit(benchmark::kMillisecond);
