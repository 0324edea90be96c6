// A script exception thrown three calls deep and caught by type through the core's
// exception frames, against a C++ exception over the same calls, timed in the same run.
// Reports nanoseconds per throw for both and the ratio (VM time / C++ time).

#include "CoreBenchWorld.h"

#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Traits.h"

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <memory>
#include <stdexcept>

using namespace pondrak;
using namespace pondrak::bench;

namespace {

// Times 1000 throws through the core's exception frames against 1000 C++ throws over an equally
// deep recursion. On the VM side catchScript opens a try frame and saves a jump point, scriptCall
// recurses and throws, and control lands back in catchScript, which tests the type. throwAndCatch
// builds the collector, core and thrown object once, outside the timed loops, and hands both sides
// to compareWithReference.
class BenchAvmCore : public AvmCore {
public:
    explicit BenchAvmCore(grumel::GC* gc)
        : AvmCore(gc, 0)
    {
    }
    int32_t getDefaultAPI() override { return kLatestApiVersion; }
    void interrupt(Toplevel*, int32_t) override { throwAtom(undefinedAtom); }
    void stackOverflow(Toplevel*) override { throwAtom(undefinedAtom); }
};

class BenchObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    Atom defaultValue() override { return undefinedAtom; }
    String* toString() override { return nullptr; }
};

// Each call links a method frame, as compiled code does; the innermost throws.
[[gnu::noinline]] void scriptCall(AvmCore* core, int depth, Atom thrown)
{
    MethodFrame frame;
    frame.next = core->currentMethodFrame();
    core->setCurrentMethodFrame(&frame);
    // From depth 3 the calls run 3, 2, 1, 0, so four frames are linked before the throw. The
    // recursion has no other end, so throwAtom must not return.
    if (depth == 0)
        core->throwAtom(thrown);
    scriptCall(core, depth - 1, thrown);
    core->setCurrentMethodFrame(frame.next);
}

[[gnu::noinline]] Atom catchScript(AvmCore* core, Traits* type, Atom thrown)
{
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::ScriptHandlers);
    // setjmp has to be called here, not in a helper that returns, because the jump buffer is valid
    // only while its calling function is active.
    if (setjmp(frame.jumpBuffer) == 0) {
        scriptCall(core, 3, thrown);
        frame.endTry();
        return undefinedAtom;
    }
    frame.beginCatch();
    Exception* exception = core->pendingException();
    // A value of another type is passed on to the next outer frame.
    if (!core->isOfType(exception->atom, type))
        core->throwException(exception);
    return exception->atom;
}

struct CppError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[gnu::noinline]] void cppCall(int depth)
{
    if (depth == 0)
        throw CppError("thrown");
    cppCall(depth - 1);
    // Work after the recursive call keeps it from becoming a tail call, so each depth has a real
    // frame to unwind.
    benchmark::ClobberMemory();
}

void throwAndCatch(benchmark::State& state)
{
    if (!grumel::GCHeap::instance())
        grumel::GCHeap::init();
    auto gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
    auto scope = std::make_unique<grumel::GCEnterScope>(gc.get());
    auto* core = new BenchAvmCore(gc.get());
    Traits errorType(core->internStringLatin1("Error"), core->publicNamespace(), nullptr, BUILTIN_none);
    Atom thrown = (new (gc.get()) BenchObject(&errorType))->toAtom();
    // A pass of 2 ms is reported as 2000 ns per throw.
    constexpr int kThrows = 1000;
    compareWithReference(
        state, kThrows,
        [&] {
            for (int i = 0; i < kThrows; i++)
                benchmark::DoNotOptimize(catchScript(core, &errorType, thrown));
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
    // Teardown reverses construction, since core and scope both depend on the collector.
    delete core;
    scope.reset();
    gc.reset();
}
BENCHMARK(throwAndCatch)->Unit(benchmark::kMicrosecond);

} // namespace
