// Stores and reads of legacy object variables by interned name, against a Python dict doing the same
// work in the same run (counter "vs_python_dict": our time per operation over Python's).
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace legacy;

namespace {

// Nanoseconds per dict operation measured by the Python reference, or 0 without Python.
double pythonNanosecondsPerOperation(int names, int rounds)
{
    std::string command = "python3 " GLIMT_BENCH_DICT_PY " " + std::to_string(names) + " " + std::to_string(rounds)
        + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    double nanoseconds = 0;
    long long total = 0;
    // popen succeeds even when the shell can't find python3, so a missing interpreter shows up
    // here as a failed parse and a nonzero exit status. pclose stands first in the test so that
    // the child is reaped whatever was read.
    int read = std::fscanf(pipe, "%lf %lld", &nanoseconds, &total);
    if (pclose(pipe) != 0 || read != 2)
        return 0;
    return nanoseconds;
}

void variablesByName(benchmark::State& state)
{
    const int names = static_cast<int>(state.range(0));
    CorePlayer player;
    ScriptObject* object = player.newScriptObject(0);
    // Names are interned before the clock starts, so the loop times variable access alone.
    std::vector<foundation::StringRep16*> reps;
    for (int i = 0; i < names; ++i)
        reps.push_back(player.intern(("v" + std::to_string(i)).c_str()).getStringRep());
    int64_t round = 0;
    int64_t sum = 0;
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ScriptAtom value;
        // The value changes each round and stays within 0 to 65535: round 65536 stores 0 again.
        value.initInt(round++ & 0xFFFF, &player);
        for (foundation::StringRep16* name : reps)
            object->setVariable(name, value, 0);
        // The lookup's result is dereferenced unchecked, which relies on the pass above having
        // stored every name.
        for (foundation::StringRep16* name : reps)
            sum += static_cast<int64_t>(object->lookupVariable(name)->value.getNumber());
    }
    double elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
    benchmark::DoNotOptimize(sum);
    // One store and one read per name: 64 names over 1000 iterations make 128000 operations.
    double operations = 2.0 * names * static_cast<double>(state.iterations());
    // kIsRate divides by the library's own measured time, whereas the Python ratio below uses the
    // wall-clock time in elapsed.
    state.counters["operations_per_s"] = benchmark::Counter(operations, benchmark::Counter::kIsRate);
    double python = pythonNanosecondsPerOperation(names, 2000);
    if (python > 0 && operations > 0) {
        state.counters["python_dict_ns_per_op"] = python;
        state.counters["vs_python_dict"] = elapsed / operations / python;
    }
}

} // namespace

BENCHMARK(variablesByName)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK_MAIN();
