// One event dispatched to 1,000 listeners, and 10,000 pixel writes and reads from a script
// loop, against the same loops in JavaScript run by node --jitless in the same run, as ratios.

#include "bench/SandboxPlayer.h"
#include "platform/FileSystem.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/CreatePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/core/PlayerPlatform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace api::display {
namespace {

// Passed to the script as its round count. The script must report 1000 * 100 = 100,000 as its
// first number, or nodeTimes() rejects the run.
constexpr int kNodeRounds = 100;

// A negative time means not measured. The benchmarks test for it before they divide, and then set
// a label instead of a ratio.
struct NodeTimes {
    double nanosecondsPerEmit { -1 };
    double nanosecondsPerPixelLoop { -1 };
};

// The JavaScript loops, best of three runs; negative times without Node.js.
NodeTimes nodeTimes()
{
    std::string command = "node --jitless " GLIMT_APIDISPLAY_BENCH_JS " " + std::to_string(kNodeRounds) + " 2>/dev/null";
    NodeTimes best;
    // The minimum is kept for each time separately, so the two results may come from different
    // runs. A failure in any run discards the earlier ones too and returns the -1 defaults.
    for (int run = 0; run < 3; ++run) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return {};
        long long count = 0, emit = 0, loop = 0, last = 0;
        bool read = std::fscanf(pipe, "%lld %lld %lld %lld", &count, &emit, &loop, &last) == 4;
        // pclose() stands first so that the child is reaped even when its output could not be
        // parsed.
        if (pclose(pipe) != 0 || !read || count != 1000LL * kNodeRounds)
            return {};
        if (best.nanosecondsPerEmit < 0 || emit < best.nanosecondsPerEmit)
            best.nanosecondsPerEmit = double(emit);
        if (best.nanosecondsPerPixelLoop < 0 || loop < best.nanosecondsPerPixelLoop)
            best.nanosecondsPerPixelLoop = double(loop);
    }
    return best;
}

// A player with its script core and the benchmark program, in an empty sandbox.
struct BenchPlayer {
    BenchPlayer()
    {
        std::ifstream in(GLIMT_APIDISPLAY_BENCH_BLOCK, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // The order matters: loadBlock() fills in block, which runEntryScript() and every later
        // call() use. The null test on core comes first because the script core may not have been
        // made.
        ready = core && core->loadBlock(bytes.data(), bytes.size(), block).completed()
            && core->runEntryScript(block).completed();
    }
    // Dereferences core without a test, so check ready first.
    bool call(const char* function) { return core->callFunction(block, "", function).completed(); }

    // The member order is a rule. The platform must be built before the sandbox and destroyed
    // after it, and player and core copy pointers that the sandbox's constructor sets.
    benchsupport::SteppingPlatform platform;
    benchsupport::SandboxPlayer sandbox { "apidisplay-bench", platform, benchsupport::SandboxPlayer::ScriptCore::Made };
    player::CorePlayer* player { sandbox.player };
    player::PlayerAvmCore* core { sandbox.core };
    size_t block { 0 };
    bool ready { false };
};

// Wall time of the whole loop divided by its iterations: 0.5 s over 2,000 iterations gives 250
// microseconds.
template <typename Work> double microsecondsPerIteration(benchmark::State& state, Work work)
{
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        work();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds * 1e6 / double(state.iterations());
}

void dispatchToThousandListeners(benchmark::State& state)
{
    BenchPlayer bench;
    // The listeners are added once, before the timed loop, so only the dispatch is measured.
    if (!bench.ready || !bench.call("listenThousand")) {
        state.SkipWithError("the benchmark program does not load");
        return;
    }
    double microseconds = microsecondsPerIteration(state, [&] { bench.call("dispatchOnce"); });
    state.counters["us_per_dispatch"] = microseconds;
    // Node.js runs after the timed loop, so the child process does not compete with it.
    NodeTimes node = nodeTimes();
    if (node.nanosecondsPerEmit < 0) {
        state.SetLabel("node --jitless not available");
        return;
    }
    state.counters["node_us_per_emit"] = node.nanosecondsPerEmit / 1000;
    // Both sides in microseconds: 50 against 25,000 ns is 50 / 25 = 2, twice Node's time.
    state.counters["ratio_to_node"] = microseconds / (node.nanosecondsPerEmit / 1000);
}
BENCHMARK(dispatchToThousandListeners)->Unit(benchmark::kMicrosecond);

void pixelWritesAndReads(benchmark::State& state)
{
    BenchPlayer bench;
    if (!bench.ready) {
        state.SkipWithError("the benchmark program does not load");
        return;
    }
    double microseconds = microsecondsPerIteration(state, [&] { bench.call("pixelLoop"); });
    // One call handles 10,000 pairs, so 2,000 microseconds give 10000 / 0.002 = 5,000,000 pairs a
    // second.
    state.counters["pixel_pairs_per_second"] = 10000 / (microseconds / 1e6);
    NodeTimes node = nodeTimes();
    if (node.nanosecondsPerPixelLoop < 0) {
        state.SetLabel("node --jitless not available");
        return;
    }
    state.counters["node_pixel_pairs_per_second"] = 10000 / (node.nanosecondsPerPixelLoop / 1e9);
    // A ratio of times, not of the rates above, so a value over 1 means slower than Node here too.
    state.counters["ratio_to_node"] = microseconds / (node.nanosecondsPerPixelLoop / 1000);
}
BENCHMARK(pixelWritesAndReads)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace api::display

BENCHMARK_MAIN();
