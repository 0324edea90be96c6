// A script exception thrown three calls deep and caught by type through the core's
// exception frames and the handler search of compiled code, against a C++ exception over the
// same calls, timed in the same run: once over plain calls that link their method frames, once
// over compiled methods entered through the compiled invoker. Reports nanoseconds per throw for
// both and the ratio (VM time / C++ time).

#include "ExecBenchWorld.h"

#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/CompiledInvoker.h"
#include "vm/exec/execution/ExceptionHandling.h"

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <memory>
#include <stdexcept>

using namespace pondrak;
using namespace pondrak::bench;

namespace {

// Each call links a method frame, as compiled code does; the innermost throws, which is
// the only way out of the recursion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
[[gnu::noinline]] void scriptCall(AvmCore* core, int depth, Atom thrown)
{
    MethodFrame frame;
    frame.next = core->currentMethodFrame();
    core->setCurrentMethodFrame(&frame);
    if (depth == 0)
        aotThrowValue(&frame, thrown);
    scriptCall(core, depth - 1, thrown);
    core->setCurrentMethodFrame(frame.next);
}
#pragma GCC diagnostic pop

// The same chain of compiled methods descend(depth:int):int, each entered through the
// compiled invoker.
struct InvokerChain {
    AvmCore* core;
    CompiledCallShape shape;
    Atom thrown;
};
InvokerChain* s_chain = nullptr;

int32_t compiledDescend(Atom receiver, int32_t depth, MethodEnv*);

void invokeDescend(Atom receiver, int32_t depth)
{
    Atom argv[] = { receiver, AvmCore::intToAtom(depth) };
    Atom result;
    invokeCompiledWithAtoms(
        s_chain->core, s_chain->shape, castProc<CompiledMethodProc>(&compiledDescend), nullptr, 1, argv, result);
}

int32_t compiledDescend(Atom receiver, int32_t depth, MethodEnv*)
{
    AvmCore* core = s_chain->core;
    MethodFrame frame;
    frame.next = core->currentMethodFrame();
    core->setCurrentMethodFrame(&frame);
    if (depth == 0)
        aotThrowValue(&frame, s_chain->thrown);
    invokeDescend(receiver, depth - 1);
    core->setCurrentMethodFrame(frame.next);
    return depth;
}

void scriptChain(AvmCore* core, Atom thrown)
{
    scriptCall(core, 3, thrown);
}

void invokerChain(AvmCore*, Atom)
{
    invokeDescend(nullObjectAtom, 3);
}

// One handler over try region 0: from 0, to 1, no catch variable, type index 1.
const uint8_t kHandlerTable[] = { 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1 };

// A compiled method with one try region around the call.
[[gnu::noinline]] Atom catchScript(AvmCore* core, Traits* const* types, Atom thrown, void (*chain)(AvmCore*, Atom))
{
    volatile int32_t position = -1;
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::ScriptHandlers);
    Atom caught = undefinedAtom;
    if (setjmp(frame.jumpBuffer) == 0) {
        position = 0;
        chain(core, thrown);
    } else {
        aotFindExceptionHandler(nullptr, &frame, position, 1, kHandlerTable, types, &caught);
    }
    frame.endTry();
    return caught;
}

struct CppError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[gnu::noinline]] void cppCall(int depth)
{
    if (depth == 0)
        throw CppError("thrown");
    cppCall(depth - 1);
    benchmark::ClobberMemory();
}

// Throws kThrows times through chain and through the C++ calls.
void compareThrows(benchmark::State& state, void (*chain)(AvmCore*, Atom))
{
    ExecWorld world;
    AvmCore* core = world.core;
    Traits errorType(core->internStringLatin1("Error"), core->publicNamespace(), nullptr, BUILTIN_none);
    Traits* handlerTypes[] = { &errorType };
    Atom thrown = (new (world.gc.get()) BenchObject(&errorType))->toAtom();
    Traits intType(nullptr, nullptr, nullptr, BUILTIN_int);
    Traits* parameters[] = { &intType };
    InvokerChain invokers { core, { { nullptr, parameters, 1, 0, false, &intType }, nullptr, Collection::None },
        thrown };
    s_chain = &invokers;
    constexpr int kThrows = 1000;
    compareWithReference(
        state, kThrows,
        [&] {
            for (int i = 0; i < kThrows; i++)
                benchmark::DoNotOptimize(catchScript(core, handlerTypes, thrown, chain));
        },
        [&] {
            for (int i = 0; i < kThrows; i++) {
                try {
                    cppCall(3);
                } catch (const CppError& error) {
                    benchmark::DoNotOptimize(&error);
                }
            }
        });
    s_chain = nullptr;
}

void throwAndCatch(benchmark::State& state)
{
    compareThrows(state, scriptChain);
}
BENCHMARK(throwAndCatch)->Unit(benchmark::kMicrosecond);

void throwThroughInvokers(benchmark::State& state)
{
    compareThrows(state, invokerChain);
}
BENCHMARK(throwThroughInvokers)->Unit(benchmark::kMicrosecond);

} // namespace
