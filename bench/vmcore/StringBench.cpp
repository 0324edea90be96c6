// VM strings against the standard library, timed in the same run: appending one unit
// at a time (the cost per append must not grow with the length) and intern-table lookups
// against std::unordered_set<std::string>. Each benchmark reports nanoseconds per
// operation for both and the ratio (VM time / standard library time).

#include "CoreBenchWorld.h"

#include "gc/GCRoot.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

using namespace pondrak;
using namespace pondrak::bench;

namespace {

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

// Lookups of names that are interned, by raw Latin-1 text, against finding the same
// names in an unordered set of strings.
void internLookup(benchmark::State& state)
{
    World world;
    auto count = static_cast<int32_t>(state.range(0));
    std::vector<std::string> names;
    std::unordered_set<std::string> reference;
    // The interned strings stay reachable through this rooted array.
    std::vector<String*> interned(size_t(count), nullptr);
    grumel::GCRoot root(world.gc.get(), interned.data(), interned.size() * sizeof(String*));
    char buffer[32];
    for (int32_t i = 0; i < count; i++) {
        std::snprintf(buffer, sizeof(buffer), "property%d", i * 7919);
        names.emplace_back(buffer);
        interned[size_t(i)] = world.core->internStringLatin1(buffer);
        reference.insert(names.back());
    }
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
BENCHMARK(internLookup)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
