// Parsing and binding a block: time against a plain decode of the same bytes, and the memory
// that the loaded blocks take (the C library's count of bytes in use while they are loaded).

#include "bench/foundation/ReferenceRatio.h"
#include "vm/core/PoolObject.h"
#include "vm/exec/CompiledAbc.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/TraitsResolver.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <string>
#include <vector>

namespace pondrak {
namespace {

std::vector<uint8_t> readBlock(const char* name)
{
    std::ifstream in(std::string(GLIMT_VMEXEC_BLOCK_DIR) + "/" + name, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

struct BenchBlock {
    std::vector<uint8_t> bytes;
    CompiledAbcDescriptor descriptor {};
    std::vector<CompiledMethodProc> compiled;
};

void compiledMethod()
{
}

// A block as the build makes it: every method compiled.
BenchBlock makeBlock(const char* name)
{
    BenchBlock block;
    block.bytes = readBlock(name);
    block.descriptor.abcData = block.bytes.data();
    block.descriptor.abcLength = block.bytes.size();
    block.compiled.assign(block.bytes.size(), compiledMethod);
    block.descriptor.compiledMethods = block.compiled.data();
    block.descriptor.methodCount = block.compiled.size();
    return block;
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Loads and resolves the base block and the dispatch block into a fresh core; `loaded` sees
// the core while the blocks are loaded.
size_t loadBoth(BenchBlock& base, BenchBlock& dispatch, const std::function<void()>& loaded = {})
{
    LoaderCore core;
    size_t poolBytes = 0;
    for (BenchBlock* block : { &base, &dispatch }) {
        CompiledAbcBinder binder(&core, nullptr, &block->descriptor, 0, 0);
        PoolObject* pool = binder.parseLibrary(core.builtinDomain());
        resolveBlockTypes(pool);
        poolBytes += pool->memorySize();
    }
    if (loaded)
        loaded();
    return poolBytes;
}

// The least any reader does: every byte decoded as part of a variable-length number.
size_t decodeAll(const std::vector<uint8_t>& bytes, std::vector<uint32_t>& out)
{
    out.clear();
    uint32_t value = 0;
    int shift = 0;
    for (uint8_t byte : bytes) {
        value |= uint32_t(byte & 0x7F) << shift;
        shift += 7;
        if (!(byte & 0x80) || shift >= 35) {
            out.push_back(value);
            value = 0;
            shift = 0;
        }
    }
    return out.size();
}

void BM_ParseAndBindBlocks(benchmark::State& state)
{
    BenchBlock base = makeBlock("Base.abc");
    BenchBlock dispatch = makeBlock("Dispatch.abc");
    std::vector<uint32_t> numbers;
    compareWithReference(
        state, [&] { benchmark::DoNotOptimize(loadBoth(base, dispatch)); },
        [&] {
            benchmark::DoNotOptimize(decodeAll(base.bytes, numbers));
            benchmark::DoNotOptimize(decodeAll(dispatch.bytes, numbers));
        });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (base.bytes.size() + dispatch.bytes.size())));
}
BENCHMARK(BM_ParseAndBindBlocks);

void BM_LoadedBlockMemory(benchmark::State& state)
{
    BenchBlock base = makeBlock("Base.abc");
    BenchBlock dispatch = makeBlock("Dispatch.abc");
    size_t blockBytes = base.bytes.size() + dispatch.bytes.size();
    size_t allocated = 0;
    size_t poolBytes = 0;
    for (auto _ : state) {
        size_t before = heapInUse();
        poolBytes = loadBoth(base, dispatch, [&] { allocated = heapInUse() - before; });
    }
    state.counters["block_bytes"] = static_cast<double>(blockBytes);
    state.counters["allocated_bytes"] = static_cast<double>(allocated);
    state.counters["pool_bytes"] = static_cast<double>(poolBytes);
    state.counters["allocated_per_block_byte"] = static_cast<double>(allocated) / static_cast<double>(blockBytes);
}
BENCHMARK(BM_LoadedBlockMemory);

} // namespace
} // namespace pondrak
