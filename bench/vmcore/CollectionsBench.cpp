// The VM's hash tables and lists against the standard containers, timed in the same
// run: table insertion and lookup against std::unordered_map over the same atoms, list
// appends and indexed reads against std::vector. Each benchmark reports nanoseconds per
// operation for both and the ratio (VM time / standard library time).

#include "CoreBenchWorld.h"

#include "gc/GCRoot.h"
#include "vm/core/AtomValueList.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/ListImpl.h"

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace pondrak;
using namespace pondrak::bench;

namespace {

// The keys of the table benchmarks: interned names (the keys of dynamic properties),
// kept alive by a rooted list, and integers, both in a shuffled order.
struct TableKeys {
    TableKeys(World& world, int64_t count)
        : names(world.gc.get(), 0)
        , namesRoot(world.gc.get(), &names, sizeof(names))
    {
        std::mt19937 random(7);
        for (int64_t i = 0; i < count; i++) {
            std::string text = "property" + std::to_string(random() % 1000000) + "_" + std::to_string(i);
            Atom atom = world.core->internStringLatin1(text.c_str())->toAtom();
            names.add(atom);
            nameKeys.push_back(atom);
            integerKeys.push_back(Atom(int64_t(random() % 100000000) << 3) | kIntptrType);
        }
        std::sort(integerKeys.begin(), integerKeys.end());
        integerKeys.erase(std::unique(integerKeys.begin(), integerKeys.end()), integerKeys.end());
        std::shuffle(integerKeys.begin(), integerKeys.end(), random);
    }
    const std::vector<Atom>& of(int64_t kind) const { return kind ? integerKeys : nameKeys; }

    AtomValueList names;
    grumel::GCRoot namesRoot;
    std::vector<Atom> nameKeys;
    std::vector<Atom> integerKeys;
};

// A table outside the collector, rooted while it lives.
struct RootedTable {
    explicit RootedTable(grumel::GC* gc)
        : root(gc, &table, sizeof(table))
    {
        table.initialize(gc, 2);
    }
    ~RootedTable() { table.destroy(); }
    InlineHashtable table;
    grumel::GCRoot root;
};

Atom integerAtom(int64_t value)
{
    return Atom(value << 3) | kIntptrType;
}

// Inserting range(0) pairs into an empty table, then dropping it; range(1) is 0 for name
// keys and 1 for integers. The values are integers; name keys hold a counted reference,
// which the table takes on insertion and gives back when it is destroyed.
void BM_HashtableInsert(benchmark::State& state)
{
    World world;
    TableKeys keys(world, state.range(0));
    const std::vector<Atom>& list = keys.of(state.range(1));
    compareWithReference(
        state, double(list.size()),
        [&] {
            RootedTable rooted(world.gc.get());
            for (Atom key : list)
                rooted.table.add(key, kIntptrType);
            benchmark::DoNotOptimize(rooted.table.size());
        },
        [&] {
            std::unordered_map<Atom, Atom> map;
            for (Atom key : list)
                map[key] = kIntptrType;
            benchmark::DoNotOptimize(map.size());
        });
}
BENCHMARK(BM_HashtableInsert)->ArgsProduct({ { 16, 1024, 65536 }, { 0, 1 } });

// Looking up range(0) present keys and as many absent ones, shuffled together.
void BM_HashtableLookup(benchmark::State& state)
{
    World world;
    TableKeys keys(world, state.range(0) * 2);
    const std::vector<Atom>& all = keys.of(state.range(1));
    size_t half = all.size() / 2;
    std::vector<Atom> probes(all.begin(), all.begin() + 2 * half);
    std::shuffle(probes.begin(), probes.end(), std::mt19937(3));

    RootedTable rooted(world.gc.get());
    std::unordered_map<Atom, Atom> map;
    for (size_t i = 0; i < half; i++) {
        rooted.table.add(all[i], all[i]);
        map[all[i]] = all[i];
    }
    compareWithReference(
        state, double(probes.size()),
        [&] {
            Atom found = 0;
            for (Atom key : probes)
                found += rooted.table.get(key);
            benchmark::DoNotOptimize(found);
        },
        [&] {
            Atom found = 0;
            for (Atom key : probes) {
                auto it = map.find(key);
                found += it == map.end() ? undefinedAtom : it->second;
            }
            benchmark::DoNotOptimize(found);
        });
}
BENCHMARK(BM_HashtableLookup)->ArgsProduct({ { 16, 1024, 65536 }, { 0, 1 } });

// Appending range(0) integers to a list and a vector. With range(1) 0 both start empty
// and every growth step of the list (by at least a half) takes a new block from the
// non-collected allocator; with 1 both are made with room for every entry, which leaves
// the cost of the append itself.
void BM_ListAppend(benchmark::State& state)
{
    World world;
    int32_t count = int32_t(state.range(0));
    bool presized = state.range(1);
    compareWithReference(
        state, count,
        [&] {
            DataList<int32_t> list(world.gc.get(), presized ? uint32_t(count) : 0);
            for (int32_t i = 0; i < count; i++)
                list.add(i);
            benchmark::DoNotOptimize(list.entries());
        },
        [&] {
            std::vector<int32_t> vector;
            if (presized)
                vector.reserve(size_t(count));
            for (int32_t i = 0; i < count; i++)
                vector.push_back(i);
            benchmark::DoNotOptimize(vector.data());
        });
}
BENCHMARK(BM_ListAppend)->ArgsProduct({ { 16, 1024, 65536 }, { 0, 1 } });

// Appending range(0) integer atoms to an atom list, whose blocks are collected objects: a list
// of 16 stays in small blocks, 1,024 passes into whole pages, 65,536 grows through large ones.
void BM_AtomListAppend(benchmark::State& state)
{
    World world;
    int32_t count = int32_t(state.range(0));
    compareWithReference(
        state, count,
        [&] {
            AtomValueList list(world.gc.get(), 0);
            grumel::GCRoot root(world.gc.get(), &list, sizeof(list));
            for (int32_t i = 0; i < count; i++)
                list.add(integerAtom(i));
            benchmark::DoNotOptimize(list.entries());
        },
        [&] {
            std::vector<Atom> vector;
            for (int32_t i = 0; i < count; i++)
                vector.push_back(integerAtom(i));
            benchmark::DoNotOptimize(vector.data());
        });
}
BENCHMARK(BM_AtomListAppend)->Arg(16)->Arg(1024)->Arg(65536);

// Reading every entry of a list of range(0) integers by index, each read checking the
// length against its cookie copy and the index against the length.
void BM_ListIndex(benchmark::State& state)
{
    World world;
    uint32_t count = uint32_t(state.range(0));
    DataList<int32_t> list(world.gc.get(), 0);
    std::vector<int32_t> vector;
    for (uint32_t i = 0; i < count; i++) {
        list.add(int32_t(i * 3));
        vector.push_back(int32_t(i * 3));
    }
    compareWithReference(
        state, count,
        [&] {
            int64_t sum = 0;
            for (uint32_t i = 0; i < count; i++)
                sum += list.get(i);
            benchmark::DoNotOptimize(sum);
        },
        [&] {
            int64_t sum = 0;
            for (uint32_t i = 0; i < count; i++)
                sum += vector[i];
            benchmark::DoNotOptimize(sum);
        });
}
BENCHMARK(BM_ListIndex)->Arg(1024)->Arg(65536);

} // namespace
