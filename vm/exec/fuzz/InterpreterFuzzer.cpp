// Runs arbitrary function bodies on the interpreter. Each input becomes the body of `fuzzed` in a
// fixed block (InterpreterBlock.gs: classes, an interface, the runner library's compiled
// callbacks, a table of names and constants), which an engine loads, verifies on the first call
// and runs with a short script time limit and a heap limit. Whatever the body does, the engine
// must report it (a refusal, an uncaught error, a timeout, out of memory) and never crash, read
// outside its memory or trip a sanitizer.
//
// Input: byte 0 gives the maximum stack, byte 1 the local count, byte 2 the maximum scope depth,
// byte 3 the number of exception handlers (0 to 3), five bytes for each handler (from, to,
// target, type and name, each below 128), and the rest is the code.

#include "abc/runnerlib.h"
#include "abc/vmexec_fuzz_block.h"
#include "vm/core/BlockNumbers.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/embed/Embedding.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/library/CoreLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace pondrak;

// The script time limit of each run: short, so that endless loops cost little.
constexpr uint32_t kTimeLimitMillis = 100;
// The heap limit in pages (128 MiB).
constexpr const char* kHeapLimitPages = "32768";
constexpr size_t kHeaderBytes = 4;
constexpr size_t kHandlerBytes = 5;

void writeU30(std::vector<uint8_t>& out, uint32_t value)
{
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        out.push_back(byte | (value ? 0x80 : 0));
    } while (value);
}

// A method body record of the fixed block, decoded.
struct BodyRecord {
    size_t begin { 0 };
    size_t end { 0 };
    uint32_t maxStack { 0 };
    uint32_t localCount { 0 };
    uint32_t maxScopeDepth { 0 };
    std::vector<uint32_t> handlers; // Five numbers each.
    std::vector<uint8_t> code;
};

bool decodeBody(const uint8_t* block, size_t length, size_t position, BodyRecord& body)
{
    const uint8_t* p = block + position;
    const uint8_t* end = block + length;
    uint32_t initScopeDepth = 0;
    uint32_t codeLength = 0;
    uint32_t handlerCount = 0;
    uint32_t traitCount = 0;
    if (!readBoundedU30(p, end, body.maxStack) || !readBoundedU30(p, end, body.localCount) || !readBoundedU30(p, end, initScopeDepth)
        || !readBoundedU30(p, end, body.maxScopeDepth) || !readBoundedU30(p, end, codeLength) || codeLength > size_t(end - p))
        return false;
    body.code.assign(p, p + codeLength);
    p += codeLength;
    if (!readBoundedU30(p, end, handlerCount))
        return false;
    for (uint32_t i = 0; i < 5 * handlerCount; ++i) {
        uint32_t value = 0;
        if (!readBoundedU30(p, end, value))
            return false;
        body.handlers.push_back(value);
    }
    // The block's bodies declare no traits of their own.
    if (!readBoundedU30(p, end, traitCount) || traitCount != 0)
        return false;
    body.begin = position;
    body.end = size_t(p - block);
    return true;
}

// The fixed block split around the body of `fuzzed`, and the block's other bodies as seeds.
struct FixedBlock {
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
    std::vector<BodyRecord> seeds;
    bool ready { false };
};

FixedBlock& fixedBlock()
{
    static FixedBlock block = [] {
        FixedBlock made;
        const uint8_t* bytes = fuzzblock::descriptor.abcData;
        size_t length = size_t(fuzzblock::descriptor.abcLength);
        // The loader tells where each body lies; the descriptor outlives the loader.
        static CompiledAbcDescriptor blank {};
        // The block's classes extend the core library's Object.
        LoaderCore loader;
        loadCoreLibrary(&loader);
        CompiledAbcBinder binder(&loader, nullptr, &blank, 0, 0);
        Domain* domain = loader.newDomain(loader.builtinDomain());
        AbcLoadResult loaded = parseAbcBlock(&loader, bytes, length, domain, &binder, 0);
        if (!loaded.pool) {
            std::fprintf(stderr, "the fixed block does not parse: error %d\n", loaded.fault ? int(loaded.fault->errorId) : 0);
            return made;
        }
        for (size_t i = 0; i < loaded.pool->methods.size(); ++i) {
            const auto& method = loaded.pool->methods[i];
            BodyRecord body;
            if (!method || !method->hasBody() || !decodeBody(bytes, length, method->bodyPosition, body))
                continue;
            if (i != fuzzblock::methodIndex_glimt_programs_fuzzed) {
                made.seeds.push_back(std::move(body));
                continue;
            }
            made.before.assign(bytes, bytes + body.begin);
            made.after.assign(bytes + body.end, bytes + length);
            made.ready = true;
        }
        return made;
    }();
    return block;
}

// The block with the input as the body of `fuzzed`; false for an input too short to be one.
bool makeBlock(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    if (size < kHeaderBytes)
        return false;
    uint32_t handlerCount = data[3] % 4;
    size_t codeStart = kHeaderBytes + kHandlerBytes * handlerCount;
    if (size < codeStart)
        return false;
    FixedBlock& block = fixedBlock();
    out = block.before;
    writeU30(out, data[0] & 0x1F);
    writeU30(out, 1 + (data[1] & 0x0F));
    writeU30(out, 0);
    writeU30(out, data[2] & 0x0F);
    writeU30(out, uint32_t(size - codeStart));
    out.insert(out.end(), data + codeStart, data + size);
    writeU30(out, handlerCount);
    for (size_t i = kHeaderBytes; i < codeStart; ++i)
        writeU30(out, data[i] & 0x7F);
    writeU30(out, 0);
    out.insert(out.end(), block.after.begin(), block.after.end());
    return true;
}

void runInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes;
    if (!fixedBlock().ready || !makeBlock(data, size, bytes))
        return;
    embed::EngineOptions options;
    options.scriptTimeLimitMillis = kTimeLimitMillis;
    embed::Report report;
    std::unique_ptr<embed::Engine> engine
        = embed::Engine::create(options, { GLIMT_LIBRARY_BLOCK(runnerlib) }, report);
    if (!engine)
        return;
    embed::ProgramId program = 0;
    if (!engine->load(bytes.data(), bytes.size(), program).completed())
        return;
    if (!engine->runEntryScript(program).completed())
        return;
    engine->callFunction(program, "glimt.programs", "fuzzed");
}

// Writes the block's other bodies in the input format into the folder, as a starting corpus.
void writeSeeds(const char* folder)
{
    int number = 0;
    for (const BodyRecord& body : fixedBlock().seeds) {
        size_t handlerCount = body.handlers.size() / 5;
        if (handlerCount > 3 || body.maxStack > 0x1F || body.localCount < 1 || body.localCount > 16
            || body.maxScopeDepth > 0x0F)
            continue;
        std::vector<uint8_t> seed = { uint8_t(body.maxStack), uint8_t(body.localCount - 1),
            uint8_t(body.maxScopeDepth), uint8_t(handlerCount) };
        for (uint32_t value : body.handlers)
            seed.push_back(uint8_t(value & 0x7F));
        seed.insert(seed.end(), body.code.begin(), body.code.end());
        std::string path = std::string(folder) + "/body" + std::to_string(number++);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.data(), 1, seed.size(), f);
            std::fclose(f);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Inputs that allocate without end meet the heap's limit soon.
    setenv("GRUMEL_HEAP_LIMIT", kHeapLimitPages, 0);
    // What the bodies print is of no interest and would only slow the run.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    // A harness whose block does not split would run nothing at all.
    if (!fixedBlock().ready) {
        std::fprintf(stderr, "the body of fuzzed is not found in the fixed block\n");
        std::abort();
    }
    if (const char* folder = std::getenv("GLIMT_FUZZ_WRITE_SEEDS"))
        writeSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    runInput(data, size);
    return 0;
}
