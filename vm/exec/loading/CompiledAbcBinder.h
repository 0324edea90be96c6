#pragma once

#include "vm/core/MethodInfo.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/CompiledAbc.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace pondrak {

class Domain;
class LoaderCore;
class PoolObject;

// The API version that library blocks are parsed with.
constexpr int32_t kLibraryApiVersion = 78;

// Lives while one compiled-in block is loaded: the block's descriptor and its native
// method and class tables, indexed by method and class id.
class CompiledAbcBinder {
public:
    CompiledAbcBinder(LoaderCore* core, const char* const* versionedPackages, CompiledAbcDescriptor* descriptor,
        uint32_t nativeMethodCount, uint32_t nativeClassCount);

    void fillNativeMethods(const NativeMethodRecord* table);
    void fillNativeClasses(const NativeClassRecord* table);

    CompiledAbcDescriptor* descriptor() const { return m_descriptor; }
    const char* const* versionedPackages() const { return m_versionedPackages; }
    bool hasNativeTables() const { return m_nativeMethodCount > 0 || m_nativeClassCount > 0; }
    const NativeMethodRecord* nativeMethod(uint32_t id) const
    {
        return id < m_nativeMethods.size() ? m_nativeMethods[id] : nullptr;
    }
    const NativeClassRecord* nativeClass(uint32_t id) const
    {
        return id < m_nativeClasses.size() ? m_nativeClasses[id] : nullptr;
    }
    uint32_t nativeMethodCount() const { return m_nativeMethodCount; }

    // The compiled entry of method `id`, the invoker it is entered through and the thunk that
    // calls it through its own type (null when the block gives none); false when the method
    // has no compiled body. Methods declared to return Number get the Number invoker once the
    // core knows its Number type.
    bool lookupCompiledMethod(uint32_t id, bool returnsNumber, CompiledMethodProc& entry, CompiledInvoker& invoker,
        CompiledCallThunk& thunk) const;
    bool needsArgumentsArray(uint32_t id) const;

    // Parses the descriptor's block into `domain`.
    PoolObject* parseLibrary(Domain* domain);

private:
    LoaderCore* m_core;
    const char* const* m_versionedPackages;
    CompiledAbcDescriptor* m_descriptor;
    uint32_t m_nativeMethodCount;
    uint32_t m_nativeClassCount;
    std::vector<const NativeMethodRecord*> m_nativeMethods;
    std::vector<const NativeClassRecord*> m_nativeClasses;
};

// The outcome of a load: the pool, or the fault that stopped it.
struct AbcLoadResult {
    PoolObject* pool { nullptr };
    std::optional<AbcFault> fault;
};

// The descriptors that a movie's stub may name, in the order they are tried. The libraries
// are never among them.
void setMatchableAbcDescriptors(std::span<CompiledAbcDescriptor* const> descriptors);

// Parses a block, or the compiled-in block that a 24-byte stub names. A block is parsed once
// per core: a second request returns the first pool.
AbcLoadResult parseAbcBlock(LoaderCore* core, const uint8_t* data, size_t length, Domain* domain,
    CompiledAbcBinder* binder, int32_t apiVersion);

// A movie's bytecode block: parses it and checks that it has an entry script.
AbcLoadResult loadActionBlock(LoaderCore* core, const uint8_t* data, size_t length, Domain* domain);

// Loads, once per core, every block that the loaded non-library blocks depend on, in the
// order of their dependency lists.
std::optional<AbcFault> loadDependencies(LoaderCore* core, Domain* domain);

// Calls `load` with each descriptor that a loaded non-library block's descriptor lists as a
// dependency, over the pools as they stand when the walk starts (loading adds pools); the first
// fault ends the walk and comes back.
std::optional<AbcFault> forEachDependencyOfLoadedBlocks(
    LoaderCore* core, const std::function<std::optional<AbcFault>(CompiledAbcDescriptor*)>& load);

} // namespace pondrak
