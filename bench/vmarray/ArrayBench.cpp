// Array push, indexed reads and writes, and a NUMERIC sort of 1M numbers, through the natives
// and the property operations compiled code calls, against the same work in JavaScript in the
// same run (our time / Node's time; the goal is 2 or less). The push and index loops here are
// compiled C++, so their peer is Node with its JIT (vs_node): against node --jitless they would
// weigh compiled loops against interpreted ones. The same loops run by the interpreter are
// the ArrayIndex program of the interpreter's benchmarks, against node --jitless. The sort is
// a native on both sides, against node --jitless (vs_node_jitless).

#include "gc/EnterFrame.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "vm/core/ApiVersions.h"
#include "vm/core/AvmCore.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreLibrary.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace pondrak;

constexpr uint32_t kCount = 1000000;

class BenchCore : public LibraryAvmCore {
public:
    using LibraryAvmCore::LibraryAvmCore;
    int32_t getDefaultAPI() override { return kLatestApiVersion; }
    void interrupt(Toplevel*, int32_t) override { std::abort(); }
    void stackOverflow(Toplevel*) override { std::abort(); }
};

// A core with the core library and a toplevel, entered as the player enters one.
struct World {
    World()
    {
        if (!grumel::GCHeap::instance())
            grumel::GCHeap::init();
        entry = std::make_unique<grumel::EnterFrame>();
        gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
        scope = std::make_unique<grumel::GCEnterScope>(gc.get());
        entry->setCurrentGC(gc.get());
        core = std::make_unique<BenchCore>(gc.get(), 0);
        if (core->initBuiltinPool())
            return;
        toplevel = core->initToplevel(BuiltinInitialization::None);
        if (toplevel)
            arrayClass = static_cast<ArrayClass*>(toplevel->builtinClass(BuiltinClassId::Array));
    }
    ~World()
    {
        core.reset();
        scope.reset();
        gc.reset();
        entry.reset();
    }
    std::unique_ptr<grumel::EnterFrame> entry;
    std::unique_ptr<grumel::GC> gc;
    std::unique_ptr<grumel::GCEnterScope> scope;
    std::unique_ptr<BenchCore> core;
    LibraryToplevel* toplevel { nullptr };
    ArrayClass* arrayClass { nullptr };
};

// The Node.js side: its check value and the nanoseconds its work took, the fastest of three
// runs; false without Node.js.
enum class NodeMode { Jitless, Jit };

bool runNode(const char* kind, NodeMode mode, long long& check, double& nanoseconds)
{
    bool ran = false;
    for (int run = 0; run < 3; ++run) {
        std::string command = std::string(mode == NodeMode::Jit ? "node " : "node --jitless ")
            + GLIMT_BENCH_ARRAY_JS " " + kind + " "
            + std::to_string(kCount) + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return ran;
        long long value = 0;
        long long elapsed = 0;
        bool read = std::fscanf(pipe, "%lld %lld", &value, &elapsed) == 2;
        if (pclose(pipe) != 0 || !read)
            return ran;
        check = value;
        nanoseconds = ran ? std::min(nanoseconds, double(elapsed)) : double(elapsed);
        ran = true;
    }
    return ran;
}

ArrayObject* numbers(World& world)
{
    ArrayObject* array = world.arrayClass->newArray();
    uint32_t x = 12345;
    for (uint32_t i = 0; i < kCount; i++) {
        x = x * 1103515245u + 12345u;
        array->append(AvmCore::intToAtom(int32_t(x % 1000000)));
    }
    return array;
}

// Runs work once per iteration (it answers the check value and times its own part), then
// Node.js, and reports the ratio.
template <typename Work> void compareWithNode(benchmark::State& state, const char* kind, NodeMode mode, Work work)
{
    World world;
    if (!world.arrayClass) {
        state.SkipWithError("the core library does not load");
        return;
    }
    long long check = 0;
    double ours = 0;
    for (auto _ : state) {
        double nanoseconds = 0;
        check = work(world, nanoseconds);
        ours += nanoseconds;
        state.SetIterationTime(nanoseconds / 1e9);
        // Each run's arrays are garbage afterwards.
        world.gc->collect();
    }
    ours /= double(state.iterations());
    long long nodeCheck = 0;
    double node = 0;
    if (!runNode(kind, mode, nodeCheck, node)) {
        state.SetLabel("node not available");
        return;
    }
    if (nodeCheck != check)
        state.SkipWithError("the natives and Node.js disagree on the result");
    bool jit = mode == NodeMode::Jit;
    state.counters[jit ? "node_ms" : "node_jitless_ms"] = node / 1e6;
    state.counters[jit ? "vs_node" : "vs_node_jitless"] = ours / node;
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void BM_ArrayPush(benchmark::State& state)
{
    compareWithNode(state, "push", NodeMode::Jit, [](World& world, double& nanoseconds) {
        auto start = std::chrono::steady_clock::now();
        ArrayObject* array = world.arrayClass->newArray();
        for (uint32_t i = 0; i < kCount; i++) {
            Atom value = AvmCore::intToAtom(int32_t(i));
            array->push(&value, 1);
        }
        nanoseconds = since(start);
        return (long long)array->get_length();
    });
}

void BM_ArrayIndex(benchmark::State& state)
{
    compareWithNode(state, "index", NodeMode::Jit, [](World& world, double& nanoseconds) {
        ArrayObject* array = numbers(world);
        ScriptObject* object = array;
        AvmCore* core = world.core.get();
        auto start = std::chrono::steady_clock::now();
        // As compiled code does for a[i] = a[i] + 1: the virtual indexed operations.
        for (uint32_t i = 0; i < kCount; i++)
            object->setUintProperty(i, core->doubleToAtom(core->atomToNumber(object->getUintProperty(i)) + 1));
        long long check = 0;
        for (uint32_t i = 0; i < kCount; i++)
            check = (check + (long long)core->atomToNumber(object->getUintProperty(i))) % 1000003;
        nanoseconds = since(start);
        return check;
    });
}

void BM_ArraySortNumeric(benchmark::State& state)
{
    compareWithNode(state, "sort", NodeMode::Jitless, [](World& world, double& nanoseconds) {
        ArrayObject* array = numbers(world);
        Atom options = AvmCore::intToAtom(16);
        ArrayObject* args = world.arrayClass->newArrayOf(&options, 1);
        auto start = std::chrono::steady_clock::now();
        world.arrayClass->_sort(array->toAtom(), args);
        nanoseconds = since(start);
        AvmCore* core = world.core.get();
        return (long long)(core->atomToNumber(array->getUintProperty(0))
            + core->atomToNumber(array->getUintProperty(kCount - 1)));
    });
}

} // namespace

BENCHMARK(BM_ArrayPush)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ArrayIndex)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ArraySortNumeric)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
