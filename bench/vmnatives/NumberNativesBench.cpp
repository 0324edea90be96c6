// Number.prototype.toString (radix 10 and 16) and toFixed through the Number natives,
// against the C library's formatting of the same values (snprintf with %.17g, %llx and
// %.2f), timed in the same run. Each benchmark reports nanoseconds per value for both and
// the ratio (VM time / C library time).

#include "bench/vmcore/CoreBenchWorld.h"
#include "bench/vmnatives/BenchNumbers.h"

#include "gc/GCRoot.h"
#include "vm/core/AvmCore.h"
#include "vm/library/NativeToplevel.h"
#include "vm/library/Number/NumberNatives.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace pondrak;
using namespace pondrak::bench;

namespace {

// The formatting natives never raise for the arguments used here.
class BenchToplevel : public Toplevel {
public:
    using Toplevel::Toplevel;
    // A request for a builtin class, such as one needed to raise an error, ends the process.
    ClassClosure* builtinClass(BuiltinClassId) override { std::abort(); }
};

struct NumberWorld {
    NumberWorld()
    {
        if (!grumel::GCHeap::instance())
            grumel::GCHeap::init();
        gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
        scope = std::make_unique<grumel::GCEnterScope>(gc.get());
        core = new BenchAvmCore(gc.get());
        toplevel = std::make_unique<BenchToplevel>(core);
        number = new (gc.get()) NumberClass(toplevel.get());
        number->incrementRef();
        // The world holds its NumberClass by a raw pointer, so it takes a reference and registers
        // the member itself as a root. The root covers the member's address, so the world must
        // stay where it was built.
        numberRoot = std::make_unique<grumel::GCRoot>(gc.get(), &number, sizeof number);
    }
    // The root is removed while its collector still exists. The core is a raw pointer that has to
    // be deleted after the toplevel built on it and before the scope and the collector, which is
    // why the order is written out.
    ~NumberWorld()
    {
        numberRoot.reset();
        toplevel.reset();
        delete core;
        scope.reset();
        gc.reset();
    }
    std::unique_ptr<grumel::GC> gc;
    std::unique_ptr<grumel::GCEnterScope> scope;
    BenchAvmCore* core;
    std::unique_ptr<BenchToplevel> toplevel;
    NumberClass* number;
    std::unique_ptr<grumel::GCRoot> numberRoot;
};

void toStringRadix10(benchmark::State& state)
{
    NumberWorld world;
    std::vector<double> values = makeValues(state.range(0));
    // Enough for %.17g, which needs at most 24 characters: a sign, 17 digits, a point and an
    // exponent such as e-308.
    char buffer[32];
    // Each side formats all 1024 values per pass; the count passed here turns a pass into time per
    // value.
    compareWithReference(
        state, double(values.size()),
        [&] {
            for (double value : values)
                benchmark::DoNotOptimize(world.number->_numberToString(value, 10));
        },
        [&] {
            for (double value : values)
                benchmark::DoNotOptimize(std::snprintf(buffer, sizeof(buffer), "%.17g", value));
        });
}
// 1 selects whole numbers and 0 fractional ones, through the flag of makeValues.
BENCHMARK(toStringRadix10)->ArgName("integral")->Arg(1)->Arg(0);

void toStringRadix16(benchmark::State& state)
{
    NumberWorld world;
    // Whole numbers only, so the cast to long long for %llx loses nothing. A negative value prints
    // as 16 hexadecimal digits, which still fits the buffer.
    std::vector<double> values = makeValues(true);
    char buffer[32];
    compareWithReference(
        state, double(values.size()),
        [&] {
            for (double value : values)
                benchmark::DoNotOptimize(world.number->_numberToString(value, 16));
        },
        [&] {
            for (double value : values)
                benchmark::DoNotOptimize(std::snprintf(buffer, sizeof(buffer), "%llx", (long long)value));
        });
}
BENCHMARK(toStringRadix16);

void toFixed2(benchmark::State& state)
{
    NumberWorld world;
    // Fractional values give the rounding to two digits something to do: 512 becomes 512 / 1024 +
    // 0.1 = 0.6, printed by the C library as 0.60.
    std::vector<double> values = makeValues(false);
    char buffer[48];
    compareWithReference(
        state, double(values.size()),
        [&] {
            for (double value : values)
                benchmark::DoNotOptimize(world.number->_convert(value, 2, kFormatFixed));
        },
        [&] {
            for (double value : values)
                benchmark::DoNotOptimize(std::snprintf(buffer, sizeof(buffer), "%.2f", value));
        });
}
BENCHMARK(toFixed2);

} // namespace
