// Feeds arbitrary bytes to the block parser and, as a method body, to the verifier. Neither may
// crash, read outside its input or trip a sanitizer; faults must come back as errors.
//
// Input: the whole input is parsed as a block; when it loads, each of its bodies is verified. For the verifier, byte 0
// picks a method of the test block (its signature and flags), bytes 1 to 3 give the maximum stack, local count and
// maximum scope depth, and the rest is the body (header, code, handler table).

#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/exec/CompiledAbc.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/tests/VerifierTestEnvironment.h"
#include "vm/exec/types/TraitsResolver.h"
#include "vm/exec/verifier/PoolVerifierEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace pondrak::test {
namespace {

#include "vm/exec/tests/data/verifier/VerifierCases.inc"

// The body's maximum stack, local count and scope depths are each below 128.
bool hasSmallFrame(PoolObject* pool, uint32_t bodyPosition)
{
    const uint8_t* p = pool->abcStart() + bodyPosition;
    const uint8_t* end = pool->abcStart() + pool->abcLength();
    for (int figure = 0; figure < 4; ++figure, ++p) {
        if (p >= end || (*p & 0x80))
            return false;
    }
    return true;
}

void parseBlock(const uint8_t* data, size_t size)
{
    // Descriptors outlive the cores that record pools in them.
    CompiledAbcDescriptor descriptor {};
    LoaderCore core;
    CompiledAbcBinder binder(&core, nullptr, &descriptor, 0, 0);
    AbcLoadResult result = parseAbcBlock(&core, data, size, core.builtinDomain(), &binder, 0);
    if (!result.pool || result.fault || resolveBlockTypes(result.pool))
        return;
    // Every body of a block that loads is verified too, inside its first script's scope.
    PoolObject* pool = result.pool;
    uintptr_t outer[1] = { pool->scripts.empty() ? 0 : reinterpret_cast<uintptr_t>(pool->scripts[0]) };
    ScopeChainStore scopes;
    NullCodeWriter writer;
    for (const auto& method : pool->methods) {
        if (!method || !method->hasBody() || !method->declarer() || !outer[0])
            continue;
        // The frame limit lets a body ask for states of gigabytes; keep the run within memory.
        if (!hasSmallFrame(pool, method->bodyPosition))
            continue;
        VerifierScopeChain scope { 1, 1, method->declarer(), outer };
        verifyLoadedMethod(method.get(), &scope, scopes, &writer);
    }
}

void verifyBody(const uint8_t* data, size_t size)
{
    if (size < 4)
        return;
    VerifierCaseMethod method = kCaseMethods[data[0] % std::size(kCaseMethods)];
    method.flags = (method.flags & ~0x47u) | (data[0] & 0x47u);
    method.maxStack = data[1] & 0x1F;
    method.localCount = data[2] & 0x0F;
    method.maxScopeDepth = data[3] & 0x0F;
    // A buffer of exactly the body's length, so that any read past it is caught.
    std::unique_ptr<uint8_t[]> body(new uint8_t[size - 4 ? size - 4 : 1]);
    std::copy(data + 4, data + size, body.get());
    method.body = body.get();
    method.bodySize = size - 4;
    TestTypeModel model;
    NullCodeWriter writer;
    verifyCaseBody(model, kCasePool, kCaseMultinames, kCaseMethods, method, &writer);
}

// Writes the bodies of the test block as a starting corpus into the given folder.
void writeSeeds(const char* folder)
{
    for (size_t i = 0; i < std::size(kCaseMethods); ++i) {
        const VerifierCaseMethod& method = kCaseMethods[i];
        std::vector<uint8_t> seed = { static_cast<uint8_t>(i), static_cast<uint8_t>(method.maxStack),
            static_cast<uint8_t>(method.localCount), static_cast<uint8_t>(method.maxScopeDepth) };
        seed.insert(seed.end(), method.body, method.body + method.bodySize);
        std::string path = std::string(folder) + "/" + method.name;
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.data(), 1, seed.size(), f);
            std::fclose(f);
        }
    }
}

} // namespace
} // namespace pondrak::test

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("GLIMT_FUZZ_WRITE_SEEDS"))
        pondrak::test::writeSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pondrak::test::parseBlock(data, size);
    pondrak::test::verifyBody(data, size);
    return 0;
}
