// The legacy Array natives (push, splice, join, concat) over 100,000 elements, against the same Python
// list operation in the same run (counter "vs_python_list": our time per round over Python's).
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/ArrayNatives.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace legacy;

namespace {

constexpr int kElements = 100000;

// Nanoseconds per round of the Python reference, or 0 without Python.
double pythonNanosecondsPerRound(const char* operation, int rounds)
{
    std::string command = std::string("python3 " GLIMT_BENCH_LIST_PY " ") + operation + " " + std::to_string(kElements)
        + " " + std::to_string(rounds) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    double nanoseconds = 0;
    int read = std::fscanf(pipe, "%lf", &nanoseconds);
    if (pclose(pipe) != 0 || read != 1)
        return 0;
    return nanoseconds;
}

ScriptAtom callArray(CorePlayer& player, ScriptObject* array, int64_t method, std::vector<ScriptAtom>& args)
{
    ScriptAtom self;
    self.initObject(array);
    NativeCallInfo call { &player, nullptr, static_cast<int32_t>(args.size()), args.data(), false, ScriptAtom(), self,
        method, 0, nullptr };
    arrayNative(call);
    return call.result;
}

// An array the rounds share, counted as a script variable holding it would count it, so that the
// reaps between rounds leave it.
ScriptObject* numbers(CorePlayer& player, int begin, int end)
{
    ScriptObject* array = player.newScriptArray(0);
    array->addRef();
    for (int i = begin; i < end; ++i) {
        ScriptAtom value;
        value.initInt(i, &player);
        array->pushElement(value, 0);
    }
    return array;
}

// One untimed round first, on both sides: the player interns each index name once, the first time an
// index is used, and what compares is the steady state of a running player. Each round ends at the
// player's safe point, as a frame's script does: what the round made and let go of is freed there.
template <typename Round>
void measure(benchmark::State& state, CorePlayer& player, const char* operation, Round round)
{
    round();
    player.reapZeroCount();
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        round();
        player.reapZeroCount();
    }
    double elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
    double rounds = static_cast<double>(state.iterations());
    // As many Python rounds as ours: a handful of short rounds would leave the ratio to the noise of a
    // loaded machine.
    double python = pythonNanosecondsPerRound(operation, std::max(5, static_cast<int>(state.iterations())));
    if (python > 0 && rounds > 0) {
        state.counters["python_list_ns_per_round"] = python;
        state.counters["vs_python_list"] = elapsed / rounds / python;
    }
}

void arrayPush(benchmark::State& state)
{
    CorePlayer player;
    measure(state, player, "push", [&] {
        ScriptObject* array = player.newScriptArray(0);
        std::vector<ScriptAtom> args(1);
        for (int i = 0; i < kElements; ++i) {
            args[0].initInt(i, &player);
            callArray(player, array, kArrayPush, args);
        }
    });
}

void arraySplice(benchmark::State& state)
{
    CorePlayer player;
    ScriptObject* array = numbers(player, 0, kElements);
    std::vector<ScriptAtom> removal(2);
    removal[0].initInt(kElements / 2, &player);
    removal[1].initInt(100, &player);
    std::vector<ScriptAtom> insertion(102);
    insertion[0].initInt(kElements / 2, &player);
    insertion[1].initInt(0, &player);
    for (int i = 2; i < 102; ++i)
        insertion[static_cast<size_t>(i)].initInt(i, &player);
    measure(state, player, "splice", [&] {
        callArray(player, array, kArraySplice, removal);
        callArray(player, array, kArraySplice, insertion);
    });
}

void arrayJoin(benchmark::State& state)
{
    CorePlayer player;
    ScriptObject* array = numbers(player, 0, kElements);
    std::vector<ScriptAtom> separator(1);
    separator[0].initString(&player, ",", 10);
    measure(state, player, "join", [&] { benchmark::DoNotOptimize(callArray(player, array, kArrayJoin, separator)); });
}

void arrayConcat(benchmark::State& state)
{
    CorePlayer player;
    ScriptObject* first = numbers(player, 0, kElements / 2);
    std::vector<ScriptAtom> second(1);
    second[0].initObject(numbers(player, kElements / 2, kElements));
    measure(state, player, "concat", [&] { benchmark::DoNotOptimize(callArray(player, first, kArrayConcat, second)); });
}

} // namespace

BENCHMARK(arrayPush)->Unit(benchmark::kMillisecond);
BENCHMARK(arraySplice)->Unit(benchmark::kMillisecond);
BENCHMARK(arrayJoin)->Unit(benchmark::kMillisecond);
BENCHMARK(arrayConcat)->Unit(benchmark::kMillisecond);
