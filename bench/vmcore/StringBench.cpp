// VM strings against the standard library, timed in the same run: appending one unit
// at a time (the cost per append must not grow with the length) and intern-table lookups
// against std::unordered_set<std::string>. Each benchmark reports nanoseconds per
// operation for both and the ratio (VM time / standard library time).

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

using namespace pondrak;

namespace {

// A core with the string part only, for the benchmarks.
class BenchCore : public StringCore {
public:
    explicit BenchCore(grumel::GC* gc)
        : StringCore(gc)
    {
        initStrings();
    }
    uint32_t currentCompatibilityFlags() const override { return 0; }
    String* atomToString(Atom) override { return emptyString(); }
    bool isSamplePending() const override { return false; }
    void takePendingSample() override { }
    bool pushPseudoFrame(const char*) override { return false; }
    void popPseudoFrame() override { }
    uintptr_t stackLimit() const override { return 0; }
    void setStackLimitForCurrentThread() override { }
    void restoreStackLimit(uintptr_t) override { }
};

struct World {
    World()
    {
        if (!grumel::GCHeap::instance())
            grumel::GCHeap::init();
        gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
        scope = std::make_unique<grumel::GCEnterScope>(gc.get());
        core = std::make_unique<BenchCore>(gc.get());
    }
    ~World()
    {
        core.reset();
        scope.reset();
        gc.reset();
    }
    std::unique_ptr<grumel::GC> gc;
    std::unique_ptr<grumel::GCEnterScope> scope;
    std::unique_ptr<BenchCore> core;
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void reportRatio(benchmark::State& state, double ours, double reference, double operations)
{
    double total = operations * static_cast<double>(state.iterations());
    state.counters["vm_ns"] = ours * 1e9 / total;
    state.counters["stdlib_ns"] = reference * 1e9 / total;
    state.counters["ratio"] = ours / reference;
}

// Builds a text of range(0) units by appending one unit at a time to the newest string,
// against std::string::push_back. The per-append figure at two lengths shows that the
// cost stays flat: the copying append doubles the capacity and later appends run in place.
void appendLoop(benchmark::State& state)
{
    World world;
    auto length = static_cast<int32_t>(state.range(0));
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        String* text = world.core->emptyString();
        for (int32_t i = 0; i < length; i++) {
            char unit = static_cast<char>('a' + i % 26);
            text = text->appendChars(&unit, 1, String::k8Bit);
        }
        benchmark::DoNotOptimize(text->length());
        ours += secondsSince(start);

        start = Clock::now();
        std::string plain;
        for (int32_t i = 0; i < length; i++)
            plain.push_back(static_cast<char>('a' + i % 26));
        benchmark::DoNotOptimize(plain.data());
        reference += secondsSince(start);
    }
    reportRatio(state, ours, reference, length);
}
BENCHMARK(appendLoop)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The names of a lookup benchmark: numbered names share a long prefix, which the string
// hash spreads less well than the varied identifiers of real code.
std::vector<std::string> makeNames(int32_t count, bool numbered)
{
    std::vector<std::string> names;
    std::mt19937 random(20261212);
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    std::unordered_set<std::string> seen;
    while (int32_t(names.size()) < count) {
        std::string name;
        if (numbered) {
            name = "property" + std::to_string(names.size() * 7919);
        } else {
            size_t length = 4 + random() % 11;
            for (size_t i = 0; i < length; i++)
                name.push_back(letters[random() % (sizeof(letters) - 1)]);
        }
        if (seen.insert(name).second)
            names.push_back(name);
    }
    return names;
}

// Lookups of names that are interned, by raw Latin-1 text, against finding the same
// names in an unordered set of strings.
void internLookup(benchmark::State& state)
{
    World world;
    auto count = static_cast<int32_t>(state.range(0));
    std::vector<std::string> names = makeNames(count, state.range(1));
    std::unordered_set<std::string> reference(names.begin(), names.end());
    // The interned strings stay reachable through this rooted array.
    std::vector<String*> interned(size_t(count), nullptr);
    grumel::GCRoot root(world.gc.get(), interned.data(), interned.size() * sizeof(String*));
    for (int32_t i = 0; i < count; i++)
        interned[size_t(i)] = world.core->internStringLatin1(names[size_t(i)].c_str());
    double ours = 0;
    double referenceTime = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (const std::string& name : names)
            benchmark::DoNotOptimize(world.core->internStringLatin1(name.data(), int32_t(name.size())));
        ours += secondsSince(start);

        start = Clock::now();
        for (const std::string& name : names)
            benchmark::DoNotOptimize(reference.find(name) != reference.end());
        referenceTime += secondsSince(start);
    }
    reportRatio(state, ours, referenceTime, count);
}
BENCHMARK(internLookup)
    ->ArgsProduct({ { 1000, 100000 }, { 0, 1 } })
    ->ArgNames({ "names", "numbered" })
    ->Unit(benchmark::kMicrosecond);

} // namespace
