#include "bench/foundation/ReferenceRatio.h"
#include "foundation/containers/HashTable.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// Building a pointer-keyed table and looking every key up, against std::unordered_map.

namespace {

constexpr size_t entries = 4096;

void hashTableInsertAndLookup(benchmark::State& state)
{
    std::vector<const void*> keys(entries);
    for (size_t i = 0; i < entries; ++i)
        keys[i] = reinterpret_cast<const void*>((i * 2654435761u) << 4);
    compareWithReference(
        state,
        [&] {
            // An odd bucket count, as the player chooses: aligned pointers would crowd the
            // buckets of a power-of-two table.
            foundation::HashTable table(15);
            for (const void* key : keys)
                table.insert(key, const_cast<void*>(key));
            uintptr_t sum = 0;
            for (const void* key : keys) {
                void* value = nullptr;
                table.lookup(key, &value);
                sum += reinterpret_cast<uintptr_t>(value);
            }
            benchmark::DoNotOptimize(sum);
        },
        [&] {
            std::unordered_map<const void*, void*> table(16);
            for (const void* key : keys)
                table[key] = const_cast<void*>(key);
            uintptr_t sum = 0;
            for (const void* key : keys)
                sum += reinterpret_cast<uintptr_t>(table.find(key)->second);
            benchmark::DoNotOptimize(sum);
        });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
}
BENCHMARK(hashTableInsertAndLookup);

} // namespace
