// Number.prototype.toString and toFixed through the VM: the core library's methods entered
// through their environments (the execution manager converts the atom arguments and calls
// the compiled body, which formats through the Number natives), and the prototype function
// read and called late-bound on a number, against the C library's formatting of the same
// values (snprintf with %.17g and %.2f), timed in the same run. Each benchmark reports
// nanoseconds per value for both and the ratio (VM time / C library time).

#include "bench/vmcore/CoreBenchWorld.h"
#include "bench/vmnatives/BenchNumbers.h"

#include "abc/corelib.h"
#include "gc/GCRoot.h"
#include "tests/support/EnteredCore.h"
#include "vm/core/MethodEnv.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/CoreLibrary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace pondrak;
using namespace pondrak::bench;

namespace {

// The methods benchmarked here never raise or get interrupted.
class BenchLibraryCore : public LibraryAvmCore {
public:
    using LibraryAvmCore::LibraryAvmCore;
    int32_t getDefaultAPI() override { return kLatestApiVersion; }
    void interrupt(Toplevel*, int32_t) override { std::abort(); }
    void stackOverflow(Toplevel*) override { std::abort(); }
};

struct LibraryWorld {
    LibraryWorld()
    {
        if (world.core->initBuiltinPool() || !(toplevel = world.core->initToplevel(BuiltinInitialization::None)))
            std::abort();
    }
    MethodEnv* method(uint32_t index) { return toplevel->coreClasses().methodEnv(index); }

    test::EnteredCore<BenchLibraryCore> world;
    LibraryToplevel* toplevel { nullptr };
};

std::vector<Atom> atomsOf(AvmCore* core, const std::vector<double>& values)
{
    std::vector<Atom> atoms;
    for (double value : values)
        atoms.push_back(core->doubleToAtom(value));
    return atoms;
}

// (value).GS3::toString(10) and (value).GS3::toFixed(2) entered through their environments.
void enterMethod(benchmark::State& state, uint32_t methodIndex, int32_t argument, const char* format, bool integral)
{
    LibraryWorld library;
    std::vector<double> values = makeValues(integral);
    std::vector<Atom> atoms = atomsOf(library.world.core, values);
    // The boxed numbers live outside the collector's sight but for this root.
    grumel::GCRoot root(library.world.gc.get(), atoms.data(), atoms.size() * sizeof(Atom));
    MethodEnv* env = library.method(methodIndex);
    char buffer[48];
    compareWithReference(
        state, double(values.size()),
        [&] {
            for (Atom value : atoms) {
                Atom argv[2] = { value, AvmCore::intToAtom(argument) };
                benchmark::DoNotOptimize(env->invoke(1, argv));
            }
        },
        [&] {
            for (double value : values)
                benchmark::DoNotOptimize(std::snprintf(buffer, sizeof(buffer), format, value));
        });
}

void toStringThroughEnvironment(benchmark::State& state)
{
    enterMethod(state, corelib::methodIndex_Number_GS3_toString, 10, "%.17g", state.range(0));
}
BENCHMARK(toStringThroughEnvironment)->ArgName("integral")->Arg(1)->Arg(0);

void toFixedThroughEnvironment(benchmark::State& state)
{
    enterMethod(state, corelib::methodIndex_Number_GS3_toFixed, 2, "%.2f", false);
}
BENCHMARK(toFixedThroughEnvironment);

// value.toString() and value.toFixed(2): the prototype function read late-bound through the
// toplevel, then called as a function value.
void callLateBound(benchmark::State& state, const char* name, int32_t argumentCount, const char* format)
{
    LibraryWorld library;
    AvmCore* core = library.world.core;
    std::vector<double> values = makeValues(false);
    std::vector<Atom> atoms = atomsOf(core, values);
    grumel::GCRoot root(library.world.gc.get(), atoms.data(), atoms.size() * sizeof(Atom));
    String* key = core->internConstantStringLatin1(name);
    char buffer[48];
    compareWithReference(
        state, double(values.size()),
        [&] {
            for (Atom value : atoms) {
                Atom argv[2] = { value, AvmCore::intToAtom(2) };
                Atom function = library.toplevel->getPublicProperty(value, key);
                benchmark::DoNotOptimize(library.toplevel->callFunction(function, argumentCount, argv));
            }
        },
        [&] {
            for (double value : values)
                benchmark::DoNotOptimize(std::snprintf(buffer, sizeof(buffer), format, value));
        });
}

void toStringLateBound(benchmark::State& state)
{
    callLateBound(state, "toString", 0, "%.17g");
}
BENCHMARK(toStringLateBound);

void toFixedLateBound(benchmark::State& state)
{
    callLateBound(state, "toFixed", 1, "%.2f");
}
BENCHMARK(toFixedLateBound);

} // namespace
