// A call through the native invoker (argument count check, conversion of atom arguments into
// the native argument area, result boxing), and one through the compiled invoker (the same,
// then the run-time argument layout of the compiled function's signature), each against a
// direct C++ call of the same function, timed in the same run. Reports nanoseconds per call
// for both and the ratio (invoker time / direct time).

#include "ExecBenchWorld.h"

#include "vm/core/Traits.h"
#include "vm/exec/execution/CompiledInvoker.h"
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

// The call add(40, 2) through an invoker against the direct call, boxing both results.
// Integer results box without allocating, so the loops measure the call path alone.
template <typename Invoke> void compareWithDirectCall(benchmark::State& state, Invoke invoke)
{
    constexpr int kCalls = 1000;
    Atom argv[] = { nullObjectAtom, AvmCore::intToAtom(40), AvmCore::intToAtom(2) };
    compareWithReference(
        state, kCalls,
        [&] {
            for (int i = 0; i < kCalls; i++) {
                Atom result;
                invoke(argv, result);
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

// The parameter and result types of add(a:int, b:Number):Number.
struct AddTypes {
    Traits intType { nullptr, nullptr, nullptr, BUILTIN_int };
    Traits numberType { nullptr, nullptr, nullptr, BUILTIN_number };
    Traits* parameters[2] { &intType, &numberType };
    NativeCallShape shape { nullptr, parameters, 2, 0, false, &numberType };
};

void invokerCall(benchmark::State& state)
{
    ExecWorld world;
    AddTypes types;
    NativeMethodProc entry = castProc<NativeMethodProc>(&addThunk);
    compareWithDirectCall(state, [&](Atom* argv, Atom& result) {
        invokeNativeWithAtoms(world.core, types.shape, entry, nullptr, 2, argv, result);
    });
}
BENCHMARK(invokerCall)->Unit(benchmark::kMicrosecond);

// The compiled function of add, as the block compiler declares it.
double compiledAdd(Atom, int32_t a, double b, MethodEnv*)
{
    return add(a, b);
}

void compiledInvokerCall(benchmark::State& state)
{
    ExecWorld world;
    AddTypes types;
    CompiledCallShape shape { types.shape, nullptr, Collection::None };
    CompiledMethodProc entry = castProc<CompiledMethodProc>(&compiledAdd);
    compareWithDirectCall(state,
        [&](Atom* argv, Atom& result) { invokeCompiledWithAtoms(world.core, shape, entry, nullptr, 2, argv, result); });
}
BENCHMARK(compiledInvokerCall)->Unit(benchmark::kMicrosecond);

} // namespace
