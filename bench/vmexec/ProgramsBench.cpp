// Whole programs on the interpreter against their JavaScript twins on node --jitless, in the
// same run: recursive calls (untyped, and with declared int types, which must not be slower),
// property reads and writes on a dynamic object, method calls on a class instance, a
// floating-point loop (untyped, and with declared Number and int types), string building by
// appends, indexed reads and writes of an array, and getter and setter calls with
// constructions. Each side times
// its own work inside its process (the runner's start-up and Node's are left out) and prints
// the result and the nanoseconds; the counter vs_node_jitless is the interpreter's time over
// Node's (the fastest run of each). The runner runs without a debugger (-release).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The program's output: its result, a space, then the nanoseconds its work took.
struct TimedRun {
    std::string result;
    double nanoseconds { 0 };
};

bool runTimed(const std::string& command, TimedRun& out)
{
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return false;
    std::string output;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    if (pclose(pipe) != 0)
        return false;
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    // The runner prints the entry script's own line first; the timed line is the last.
    size_t lineStart = output.rfind('\n');
    std::string line = lineStart == std::string::npos ? output : output.substr(lineStart + 1);
    size_t space = line.rfind(' ');
    if (space == std::string::npos)
        return false;
    out.result = line.substr(0, space);
    out.nanoseconds = std::strtod(line.c_str() + space + 1, nullptr);
    return out.nanoseconds > 0;
}

void programAgainstNode(benchmark::State& state, const char* name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Without the debugger the runner otherwise attaches, as a release player runs scripts.
    std::string ours
        = std::string(GLIMT_RUNNER) + " -release " GLIMT_PROGRAM_BLOCK_DIR "/vmexec_program_" + lower + ".abc bench";
    std::string node = std::string("node --jitless " GLIMT_PROGRAM_SOURCE_DIR "/") + name + ".js bench";

    double oursBest = 0;
    double nodeBest = 0;
    bool nodeRan = false;
    for (auto _ : state) {
        TimedRun oursRun;
        if (!runTimed(ours, oursRun)) {
            state.SkipWithError("the program does not run on the interpreter");
            return;
        }
        state.SetIterationTime(oursRun.nanoseconds * 1e-9);
        oursBest = oursBest > 0 ? std::min(oursBest, oursRun.nanoseconds) : oursRun.nanoseconds;
        TimedRun nodeRun;
        if (!runTimed(node, nodeRun))
            continue;
        if (nodeRun.result != oursRun.result) {
            state.SkipWithError("the interpreter and Node.js disagree on the result");
            return;
        }
        nodeBest = nodeRan ? std::min(nodeBest, nodeRun.nanoseconds) : nodeRun.nanoseconds;
        nodeRan = true;
    }
    state.counters["interpreter_ms"] = oursBest * 1e-6;
    if (!nodeRan) {
        state.SetLabel("node --jitless not available");
        return;
    }
    state.counters["node_jitless_ms"] = nodeBest * 1e-6;
    state.counters["vs_node_jitless"] = oursBest / nodeBest;
    state.SetLabel("vs_node_jitless: interpreter time / node --jitless time");
}

} // namespace

#define PROGRAM_BENCHMARK(name)                                                                                        \
    BENCHMARK_CAPTURE(programAgainstNode, name, #name)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond)
PROGRAM_BENCHMARK(Fib);
PROGRAM_BENCHMARK(FibTyped);
PROGRAM_BENCHMARK(PropertyAccess);
PROGRAM_BENCHMARK(MethodCalls);
PROGRAM_BENCHMARK(FloatLoop);
PROGRAM_BENCHMARK(FloatLoopTyped);
PROGRAM_BENCHMARK(StringAppend);
PROGRAM_BENCHMARK(ArrayIndex);
PROGRAM_BENCHMARK(AccessorCalls);
