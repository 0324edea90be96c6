// Late-bound property access through the toplevel (binding lookup by name in the receiver's
// type, then the slot, the method environment or the dynamic table) against the direct C++
// access of a field, timed in the same run. Reports nanoseconds per access for both sides and
// the ratio (late-bound time / direct time) of each path.

#include "ExecBenchWorld.h"

#include "abc/vmexec_bench_binding.h"
#include "vm/core/Multiname.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/TraitsResolver.h"
#include "vm/core/VTable.h"
#include "vm/exec/types/VTableResolution.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace pondrak;
using namespace pondrak::bench;

namespace {

// The benchmark block loaded into a core, with the dispatch tables of its classes.
struct BindingWorld {
    BindingWorld()
        : toplevel(world.core)
    {
        // Set before the block is loaded and its tables are resolved; the destructor clears it, so
        // the thread keeps no pointer to a member that is gone.
        AvmCore::setThreadToplevel(&toplevel);
        CompiledAbcBinder binder(&loader, nullptr, &blank, 0, 0);
        const CompiledAbcDescriptor& block = vmexec_bench_binding::descriptor;
        AbcLoadResult result
            = parseAbcBlock(&loader, block.abcData, block.abcLength, loader.builtinDomain(), &binder, 0);
        // The types are resolved only when parsing reported no fault, and a true answer from that
        // step counts as failure too.
        if (result.fault || resolveBlockTypes(result.pool))
            std::abort();
        pool = result.pool;
        abcEnv = std::make_unique<AbcEnv>(pool, nullptr);
        // A base class must come before its subclasses in this list: tables.at throws when the
        // base's table has not been stored yet.
        for (Traits* t : pool->instances) {
            VTable* base = t->base() ? tables.at(t->base()).get() : nullptr;
            auto table = std::make_unique<VTable>(t, base, &toplevel);
            auto types = ScopeTypeChain::create(t, nullptr, {}, nullptr, nullptr);
            // The scope chain and the table point at each other through raw pointers, so both are
            // kept for the life of this world. The scope is set before the table is resolved.
            // Moving the unique_ptr into the map afterwards leaves the table at its address.
            scopes.push_back(std::make_unique<ScopeChain>(table.get(), abcEnv.get(), types, nullptr, nullptr));
            table->setScope(scopes.back().get());
            resolveVTable(table.get(), abcEnv.get());
            tables[t] = std::move(table);
        }
    }
    ~BindingWorld() { AvmCore::setThreadToplevel(nullptr); }

    // Creates an instance of the first class with this name, ignoring its namespace; an unknown
    // name aborts. The object is built in place in memory from the collector, with room for the
    // whole BenchObject.
    Atom make(const char* className)
    {
        for (Traits* t : pool->instances) {
            if (t->qualifiedName.name == className) {
                void* memory = ScriptObject::allocInstance(world.gc.get(), t, sizeof(BenchObject));
                return (new (memory) BenchObject(t))->toAtom();
            }
        }
        std::abort();
    }
    Multiname name(const char* text)
    {
        return Multiname(world.core->publicNamespace(), world.core->internStringLatin1(text));
    }

    // The order of the members matters: toplevel is constructed from world.core, and destruction
    // runs in reverse, so the scopes, tables and environment go before the toplevel and the core
    // they were built with.
    ExecWorld world;
    AbortingToplevel toplevel;
    LoaderCore loader;
    CompiledAbcDescriptor blank {};
    PoolObject* pool { nullptr };
    std::unique_ptr<AbcEnv> abcEnv;
    std::map<Traits*, std::unique_ptr<VTable>> tables;
    std::vector<std::unique_ptr<ScopeChain>> scopes;
};

// The direct side: a C++ object whose field is read and written through a pointer the
// compiler cannot see through.
struct Plain {
    Atom x;
};

// Must stay a real call, or the direct side of the method path would shrink to nothing. The unused
// pointer stands in for the receiver.
[[gnu::noipa]] Atom directEcho(Plain*, Atom a)
{
    return a;
}

constexpr int kAccesses = 1000;

// One path's timings: the late-bound side and the direct side, accumulated over the run.
struct PathTimes {
    // Also the prefix of the counter names, so "slot" gives slot_vm_ns, slot_direct_ns and
    // slot_ratio.
    const char* path;
    double late { 0 };
    double direct { 0 };
};

template <typename Body> double timed(Body body)
{
    Clock::time_point start = Clock::now();
    body();
    return secondsSince(start);
}

// One access is one pass of a timed loop: a write and a read together, or one call. With 500
// iterations the total is 500,000, so 0.01 s late-bound is 20 ns, 0.001 s direct is 2 ns, and the
// ratio is 10.
void report(benchmark::State& state, const PathTimes& times)
{
    double total = double(kAccesses) * double(state.iterations());
    std::string path(times.path);
    state.counters[path + "_vm_ns"] = times.late * 1e9 / total;
    state.counters[path + "_direct_ns"] = times.direct * 1e9 / total;
    state.counters[path + "_ratio"] = times.late / times.direct;
}

void lateBoundProperties(benchmark::State& state)
{
    BindingWorld world;
    Toplevel& toplevel = world.toplevel;
    Atom point = world.make("Point");
    Atom bag = world.make("Bag");
    Multiname x = world.name("x");
    Multiname echo = world.name("echo");
    Multiname extra = world.name("extra");
    VTable* pointTable = toplevel.vtableOf(point);
    VTable* bagTable = toplevel.vtableOf(bag);
    // Looked up once, outside the timing, and passed to every callProperty below; the property
    // paths pass only the name and the table.
    Binding echoBinding = toplevel.getBindingForCall(pointTable->traits(), echo);
    Plain plain { AvmCore::intToAtom(0) };
    Plain* field = &plain;
    // Lets the pointer escape, so the compiler can no longer assume that it refers to the local
    // plain.
    benchmark::DoNotOptimize(field);
    Atom value = AvmCore::intToAtom(7);
    // Adds the property before the timing starts, so the timed writes update an existing entry
    // rather than create it.
    toplevel.setProperty(bag, extra, value, bagTable);

    auto directGetSet = [&] {
        for (int i = 0; i < kAccesses; i++) {
            field->x = value;
            benchmark::DoNotOptimize(field->x);
            // Makes the compiler treat memory as read and written here, so the store is not merged
            // across passes.
            benchmark::ClobberMemory();
        }
    };
    auto slotGetSet = [&] {
        for (int i = 0; i < kAccesses; i++) {
            toplevel.setProperty(point, x, value, pointTable);
            benchmark::DoNotOptimize(toplevel.getProperty(point, x, pointTable));
        }
    };
    auto dynamicGetSet = [&] {
        for (int i = 0; i < kAccesses; i++) {
            toplevel.setProperty(bag, extra, value, bagTable);
            benchmark::DoNotOptimize(toplevel.getProperty(bag, extra, bagTable));
        }
    };
    auto methodCall = [&] {
        for (int i = 0; i < kAccesses; i++) {
            // The receiver takes the first place and is left out of the argument count of 1.
            Atom argv[2] = { point, value };
            benchmark::DoNotOptimize(toplevel.callProperty(point, echo, 1, argv, pointTable, echoBinding));
        }
    };
    auto directCall = [&] {
        for (int i = 0; i < kAccesses; i++)
            benchmark::DoNotOptimize(directEcho(field, value));
    };
    PathTimes slot { "slot" };
    PathTimes dynamic { "dynamic" };
    PathTimes method { "method" };
    // Each late-bound loop is followed at once by its direct counterpart, so a drift in machine
    // speed affects both alike. The direct get and set is timed anew for the slot and the dynamic
    // path. The benchmark's own time covers all six loops together; the figures for a single path
    // are in the counters.
    for (auto _ : state) {
        slot.late += timed(slotGetSet);
        slot.direct += timed(directGetSet);
        dynamic.late += timed(dynamicGetSet);
        dynamic.direct += timed(directGetSet);
        method.late += timed(methodCall);
        method.direct += timed(directCall);
    }
    report(state, slot);
    report(state, dynamic);
    report(state, method);
}
BENCHMARK(lateBoundProperties)->Unit(benchmark::kMicrosecond);

} // namespace
