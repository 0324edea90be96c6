/*
 * Turns compiled-in and stub-named ABC blocks into pools and loads the blocks they depend on.
 * Loading goes through parseAbcBlock, which checks the version word, then either parses real
 * bytecode with a binder's descriptor or matches a stub's digest and calls itself with the block
 * found. The core records each parsed pool under its descriptor, and that record is what keeps a
 * block from being parsed twice and ends dependency cycles. The binder hands the reader the native
 * and compiled method tables, so they must be filled before parsing starts.
 */
#include "vm/exec/loading/CompiledAbcBinder.h"

#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/exec/loading/AbcReader.h"
#include "vm/exec/loading/LoaderCore.h"

#include <cstring>
#include <vector>

namespace pondrak {

namespace {

std::vector<CompiledAbcDescriptor*>& matchableDescriptors()
{
    // Built on the first call, so the list exists even when it is used during static
    // initialization.
    static std::vector<CompiledAbcDescriptor*> descriptors;
    return descriptors;
}

constexpr size_t kStubLength = 24;

} // namespace

// Both tables get at least one null entry, so a count of 0 still gives a one-element vector.
// hasNativeTables therefore tests the counts, not the vector sizes.
CompiledAbcBinder::CompiledAbcBinder(LoaderCore* core, const char* const* versionedPackages,
    CompiledAbcDescriptor* descriptor, uint32_t nativeMethodCount, uint32_t nativeClassCount)
    : m_core(core)
    , m_versionedPackages(versionedPackages)
    , m_descriptor(descriptor)
    , m_nativeMethodCount(nativeMethodCount)
    , m_nativeClassCount(nativeClassCount)
    , m_nativeMethods(std::max<uint32_t>(nativeMethodCount, 1), nullptr)
    , m_nativeClasses(std::max<uint32_t>(nativeClassCount, 1), nullptr)
{
}

void CompiledAbcBinder::fillNativeMethods(const NativeMethodRecord* table)
{
    // The table carries no length: a record with id -1 ends it and must be present. Any other
    // negative id turns into a huge unsigned number (-2 becomes 4294967294) and fails the bounds
    // test below.
    for (; table->methodId != -1; ++table) {
        // A record beyond the declared count is a fault of the generated tables; it is left out
        // rather than written past the end.
        if (static_cast<uint32_t>(table->methodId) < m_nativeMethods.size())
            m_nativeMethods[static_cast<uint32_t>(table->methodId)] = table;
    }
}

void CompiledAbcBinder::fillNativeClasses(const NativeClassRecord* table)
{
    for (; table->classId != -1; ++table) {
        if (static_cast<uint32_t>(table->classId) < m_nativeClasses.size())
            m_nativeClasses[static_cast<uint32_t>(table->classId)] = table;
    }
}

bool CompiledAbcBinder::lookupCompiledMethod(uint32_t id, bool returnsNumber, CompiledMethodProc& entry,
    CompiledInvoker& invoker, CompiledCallThunk& thunk) const
{
    // The outputs are cleared first, so a false return leaves no stale entry, invoker or thunk
    // with the caller.
    entry = nullptr;
    invoker = CompiledInvoker::None;
    thunk = nullptr;
    if (!m_descriptor || id >= static_cast<uint32_t>(m_descriptor->methodCount) || !m_descriptor->compiledMethods
        || !m_descriptor->compiledMethods[id])
        return false;
    entry = m_descriptor->compiledMethods[id];
    if (m_descriptor->compiledThunks)
        thunk = m_descriptor->compiledThunks[id];
    invoker = returnsNumber ? CompiledInvoker::Number : CompiledInvoker::Generic;
    return true;
}

bool CompiledAbcBinder::needsArgumentsArray(uint32_t id) const
{
    return m_descriptor && id < static_cast<uint32_t>(m_descriptor->methodCount) && m_descriptor->argumentsFlags
        && m_descriptor->argumentsFlags[id] > 0;
}

// Parse faults come back from parseAbcBlock as values; here they are rethrown, so a returned pool
// means success. The descriptor is read without a check and must not be null.
PoolObject* CompiledAbcBinder::parseLibrary(Domain* domain)
{
    AbcLoadResult result
        = parseAbcBlock(m_core, m_descriptor->abcData, m_descriptor->abcLength, domain, this, kLibraryApiVersion);
    if (result.fault)
        throw *result.fault;
    return result.pool;
}

void setMatchableAbcDescriptors(std::span<CompiledAbcDescriptor* const> descriptors)
{
    // Replaces the whole earlier list. Only the pointers are copied, so the descriptors must
    // outlive every later stub lookup.
    matchableDescriptors().assign(descriptors.begin(), descriptors.end());
}

AbcLoadResult parseAbcBlock(
    LoaderCore* core, const uint8_t* data, size_t length, Domain* domain, CompiledAbcBinder* binder, int32_t apiVersion)
{
    AbcLoadResult result;
    int32_t versionError = AbcReader::checkVersion(data, length);
    if (versionError) {
        // The version word takes four bytes, so a shorter block reports 0 instead of being read
        // past its end.
        uint32_t version = length >= 4 ? AbcReader::versionWord(data) : 0;
        // Only the unknown-version fault carries the version, split into major and minor:
        // 0x002E0010 would give 46 and 16.
        result.fault = AbcFault { versionError, versionError == kInvalidMagicError ? int64_t(version >> 16) : 0,
            versionError == kInvalidMagicError ? int64_t(version & 0xFFFF) : 0, {}, {}, {} };
        return result;
    }
    uint32_t version = AbcReader::versionWord(data);
    if (PrintWriter* out = core->verbose(LoaderCore::kVerboseParse))
        out->writeCString("major=")
            .writeUint(version >> 16)
            .writeCString(" minor=")
            .writeUint(version & 0xFFFF)
            .writeChar('\n');

    if (version != kAbcVersionStub && binder && binder->descriptor()) {
        // The record is keyed by descriptor alone, so a repeated request gets the first pool back
        // even if it names another domain or API version.
        if (PoolObject* pool = core->loadedPool(binder->descriptor())) {
            result.pool = pool;
            return result;
        }
        try {
            AbcReader reader(core, data, length, domain, binder);
            PoolObject* pool = reader.parse(apiVersion);
            // Reached only when parse did not throw, so a faulted block is neither recorded nor
            // counted.
            core->recordLoadedPool(binder->descriptor(), pool);
            // Gives the pool a contiguous range of core-wide method numbers. With 100 methods
            // counted so far and 30 in this pool, the pool starts at 100 and the next one at 130.
            // The start must be taken before the count grows.
            pool->firstMethodNumber = core->methodCount;
            core->methodCount += static_cast<int32_t>(pool->methods.size());
            result.pool = pool;
        } catch (const AbcFault& fault) {
            result.fault = fault;
        }
        return result;
    }

    // Only a caller without a binder may use a stub. The recursive call below passes one, so a
    // descriptor whose own data is a stub ends in the corrupt fault instead of recursing again.
    if (version == kAbcVersionStub && !binder && length == kStubLength) {
        for (CompiledAbcDescriptor* descriptor : matchableDescriptors()) {
            if (std::memcmp(data + 4, descriptor->digest, sizeof descriptor->digest) != 0)
                continue;
            // Lives on the stack just for the nested parse, and has no native tables.
            CompiledAbcBinder stubBinder(core, nullptr, descriptor, 0, 0);
            return parseAbcBlock(core, descriptor->abcData, descriptor->abcLength, domain, &stubBinder, apiVersion);
        }
    }
    // A stub that names no compiled-in block, or bytecode that nothing compiled.
    result.fault = AbcFault { kCorruptAbcError, 0, 0, {}, {}, {} };
    return result;
}

AbcLoadResult loadActionBlock(LoaderCore* core, const uint8_t* data, size_t length, Domain* domain)
{
    AbcLoadResult result = parseAbcBlock(core, data, length, domain, nullptr, 0);
    // A block without scripts has nothing to run, so the pool is withheld and the result holds
    // only the fault.
    if (result.pool && result.pool->scripts.empty()) {
        result.pool = nullptr;
        result.fault = AbcFault { kNoEntryPointError, 0, 0, {}, {}, {} };
    }
    return result;
}

namespace {

std::optional<AbcFault> loadDependency(LoaderCore* core, Domain* domain, CompiledAbcDescriptor* descriptor)
{
    // A block is recorded before its own dependencies are visited. If A lists B and B lists A, the
    // second visit to A stops here.
    if (core->loadedPool(descriptor))
        return std::nullopt;
    CompiledAbcBinder binder(core, nullptr, descriptor, 0, 0);
    AbcLoadResult result = parseAbcBlock(core, descriptor->abcData, descriptor->abcLength, domain, &binder, 0);
    if (result.fault)
        return result.fault;
    if (result.pool->scripts.empty())
        return AbcFault { kNoEntryPointError, 0, 0, {}, {}, {} };
    // Depth first: each dependency's own list is finished before the next sibling starts, and the
    // first fault unwinds the whole recursion.
    for (uint64_t i = 0; i < descriptor->dependencyCount; ++i) {
        if (auto fault = loadDependency(core, domain, descriptor->dependencies[i]))
            return fault;
    }
    return std::nullopt;
}

} // namespace

std::optional<AbcFault> forEachDependencyOfLoadedBlocks(
    LoaderCore* core, const std::function<std::optional<AbcFault>(CompiledAbcDescriptor*)>& load)
{
    // Loading adds pools, so walk a copy of the list as it stands.
    std::vector<PoolObject*> pools = core->pools;
    for (PoolObject* pool : pools) {
        // Pools without a descriptor have no dependency list to follow.
        if (pool->isBuiltin() || !pool->descriptor)
            continue;
        for (uint64_t i = 0; i < pool->descriptor->dependencyCount; ++i) {
            if (auto fault = load(pool->descriptor->dependencies[i]))
                return fault;
        }
    }
    return std::nullopt;
}

std::optional<AbcFault> loadDependencies(LoaderCore* core, Domain* domain)
{
    // Pools added during the walk are not in the copied list; loadDependency follows their
    // dependencies itself.
    return forEachDependencyOfLoadedBlocks(
        core, [&](CompiledAbcDescriptor* descriptor) { return loadDependency(core, domain, descriptor); });
}

} // namespace pondrak
