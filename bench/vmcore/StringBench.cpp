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
#include <random>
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
