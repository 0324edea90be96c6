// A script exception thrown three calls deep and caught by type through the core's
// exception frames and the handler search of compiled code, against a C++ exception over the same calls, timed in the
// same run. Reports nanoseconds per throw for both and the ratio (VM time / C++ time).

#include "ExecBenchWorld.h"

#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/ExceptionHandling.h"

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <memory>
#include <stdexcept>

using namespace pondrak;
using namespace pondrak::bench;

namespace {

// Each call links a method frame, as compiled code does; the innermost throws.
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

// One handler over try region 0: from 0, to 1, no catch variable, type index 1.
const uint8_t kHandlerTable[] = { 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1 };

// A compiled method with one try region around the call.
[[gnu::noinline]] Atom catchScript(AvmCore* core, Traits* const* types, Atom thrown)
{
    volatile int32_t position = -1;
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::ScriptHandlers);
    Atom caught = undefinedAtom;
    if (setjmp(frame.jumpBuffer) == 0) {
        position = 0;
        scriptCall(core, 3, thrown);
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

void throwAndCatch(benchmark::State& state)
{
    ExecWorld world;
    AvmCore* core = world.core;
    Traits errorType(core->internStringLatin1("Error"), core->publicNamespace(), nullptr, BUILTIN_none);
    Traits* handlerTypes[] = { &errorType };
    Atom thrown = (new (world.gc.get()) BenchObject(&errorType))->toAtom();
    constexpr int kThrows = 1000;
    compareWithReference(
        state, kThrows,
        [&] {
            for (int i = 0; i < kThrows; i++)
                benchmark::DoNotOptimize(catchScript(core, handlerTypes, thrown));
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
}
BENCHMARK(throwAndCatch)->Unit(benchmark::kMicrosecond);

} // namespace
