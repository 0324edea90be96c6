// A call through the native invoker (argument count check, conversion of atom arguments into
// the native argument area, result boxing) against a direct C++ call of the same function,
// timed in the same run. Reports nanoseconds per call for both and the ratio (invoker time /
// direct time).

#include "ExecBenchWorld.h"

#include "vm/core/Traits.h"
#include "vm/exec/execution/NativeInvoker.h"

#include <benchmark/benchmark.h>

using namespace pondrak;
using namespace pondrak::bench;

namespace {

// noipa: the direct side must really call, not fold the pure function out of its loop.
[[gnu::noipa]] double add(int32_t a, double b)
{
    return a + b;
}

// The generated thunk of add(a:int, b:Number):Number.
double addThunk(MethodEnv*, int32_t, Atom* args)
{
    return add(native::argInt(args, 1), native::argDouble(args, 2));
}

void invokerCall(benchmark::State& state)
{
    ExecWorld world;
    AvmCore* core = world.core;
    Traits intType(nullptr, nullptr, nullptr, BUILTIN_int);
    Traits numberType(nullptr, nullptr, nullptr, BUILTIN_number);
    Traits* types[] = { &intType, &numberType };
    NativeCallShape shape { nullptr, types, 2, 0, false, &numberType };
    NativeMethodProc entry = castProc<NativeMethodProc>(&addThunk);
    constexpr int kCalls = 1000;
    // Integer results box without allocating, so the loop measures the call path alone.
    Atom argv[] = { nullObjectAtom, AvmCore::intToAtom(40), AvmCore::intToAtom(2) };
    compareWithReference(
        state, kCalls,
        [&] {
            for (int i = 0; i < kCalls; i++) {
                Atom result;
                invokeNativeWithAtoms(core, shape, entry, nullptr, 2, argv, result);
                benchmark::DoNotOptimize(result);
            }
        },
        [&] {
            for (int i = 0; i < kCalls; i++) {
                Atom result = AvmCore::intToAtom(int32_t(add(40, 2.0)));
                benchmark::DoNotOptimize(result);
            }
        });
}
BENCHMARK(invokerCall)->Unit(benchmark::kMicrosecond);

} // namespace
