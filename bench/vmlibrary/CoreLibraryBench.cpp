// Loading the core library built into the program: the time to parse its block and bind
// every method to its native or compiled entry, against a plain decode of the same bytes,
// and the memory the loaded library takes (the C library's count of bytes in use while it
// is loaded).

#include "abc/corelib.h"
#include "bench/foundation/ReferenceRatio.h"
#include "vm/core/PoolObject.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/TraitsResolver.h"
#include "vm/library/CoreLibrary.h"

#include <functional>
#include <malloc.h>
#include <vector>

namespace pondrak {
namespace {

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Loads and resolves the core library into a fresh loader; `loaded` sees it while it is
// loaded. Answers the pool's own count of its size.
size_t loadLibrary(const std::function<void()>& loaded = {})
{
    LoaderCore core;
    AbcLoadResult result = loadCoreLibrary(&core);
    if (result.fault || resolveBlockTypes(result.pool))
        return 0;
    if (loaded)
        loaded();
    return result.pool->memorySize();
}

// The least any reader does: every byte decoded as part of a variable-length number.
size_t decodeAll(const uint8_t* bytes, size_t length, std::vector<uint32_t>& out)
{
    out.clear();
    uint32_t value = 0;
    int shift = 0;
    for (size_t i = 0; i < length; ++i) {
        value |= uint32_t(bytes[i] & 0x7F) << shift;
        shift += 7;
        if (!(bytes[i] & 0x80) || shift >= 35) {
            out.push_back(value);
            value = 0;
            shift = 0;
        }
    }
    return out.size();
}

void BM_ParseAndBindCoreLibrary(benchmark::State& state)
{
    std::vector<uint32_t> numbers;
    const CompiledAbcDescriptor& block = corelib::descriptor;
    compareWithReference(
        state, [&] { benchmark::DoNotOptimize(loadLibrary()); },
        [&] { benchmark::DoNotOptimize(decodeAll(block.abcData, block.abcLength, numbers)); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.abcLength));
    state.counters["methods"] = corelib::methodCount;
}
BENCHMARK(BM_ParseAndBindCoreLibrary)->Unit(benchmark::kMicrosecond);

void BM_CoreLibraryMemory(benchmark::State& state)
{
    size_t blockBytes = corelib::descriptor.abcLength;
    size_t allocated = 0;
    size_t poolBytes = 0;
    for (auto _ : state) {
        size_t before = heapInUse();
        poolBytes = loadLibrary([&] { allocated = heapInUse() - before; });
    }
    state.counters["block_bytes"] = static_cast<double>(blockBytes);
    state.counters["allocated_bytes"] = static_cast<double>(allocated);
    state.counters["pool_bytes"] = static_cast<double>(poolBytes);
    state.counters["allocated_per_block_byte"] = static_cast<double>(allocated) / static_cast<double>(blockBytes);
}
BENCHMARK(BM_CoreLibraryMemory)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pondrak
