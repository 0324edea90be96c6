#pragma once

#include "vm/core/PoolObject.h"
#include "vm/exec/CompiledAbc.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/TraitsResolver.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace pondrak::test {

// A block assembled by the build, wrapped in a descriptor of its own as the build's glue
// would make it. The digest is made up: each test block gets its own.
struct TestBlock {
    std::vector<uint8_t> bytes;
    CompiledAbcDescriptor descriptor {};
    std::vector<CompiledMethodProc> compiledMethods;

    std::array<uint8_t, 24> stub() const
    {
        std::array<uint8_t, 24> stub {};
        std::copy(std::begin(descriptor.digest), std::end(descriptor.digest), stub.begin() + 4);
        return stub;
    }
};

inline std::vector<uint8_t> readBlockFile(const std::string& name)
{
    std::ifstream in(std::string(GLIMT_VMEXEC_BLOCK_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline std::unique_ptr<TestBlock> makeTestBlock(const std::string& name, uint8_t digestTag)
{
    auto block = std::make_unique<TestBlock>();
    block->bytes = readBlockFile(name + ".abc");
    block->descriptor.digest[0] = digestTag;
    block->descriptor.digest[19] = 0x5A;
    block->descriptor.abcData = block->bytes.data();
    block->descriptor.abcLength = block->bytes.size();
    return block;
}

// Gives every method of the block a compiled entry, as a compiled-in block has for each
// method with a body.
inline void compileAllMethods(TestBlock& block, CompiledMethodProc entry, uint64_t methodCount)
{
    block.compiledMethods.assign(methodCount, entry);
    block.descriptor.compiledMethods = block.compiledMethods.data();
    block.descriptor.methodCount = methodCount;
}

// Loads a block the way a movie delivers it: a stub naming the block's digest.
inline AbcLoadResult loadThroughStub(LoaderCore& core, TestBlock& block, Domain* domain)
{
    CompiledAbcDescriptor* matchable[] = { &block.descriptor };
    setMatchableAbcDescriptors(matchable);
    std::array<uint8_t, 24> stub = block.stub();
    AbcLoadResult result = loadActionBlock(&core, stub.data(), stub.size(), domain);
    setMatchableAbcDescriptors({});
    if (result.pool && !result.fault)
        result.fault = resolveBlockTypes(result.pool);
    return result;
}

} // namespace pondrak::test
