#pragma once

#include "vm/exec/AbcFault.h"
#include "vm/exec/loading/Domain.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pondrak {

class AvmCore;
class PrintWriter;
class PoolObject;
class Traits;
struct CompiledAbcDescriptor;

// The state of one core that loading reads and changes: the builtin domain, the pools parsed
// so far, the core's Object and Class types, the running method count and the settings the
// parser asks about. The engine core object keeps one.
class LoaderCore {
public:
    LoaderCore();
    ~LoaderCore();
    LoaderCore(const LoaderCore&) = delete;
    LoaderCore& operator=(const LoaderCore&) = delete;

    // The identity under which a descriptor records the pools made for this core.
    AvmCore* identity() { return reinterpret_cast<AvmCore*>(this); }

    Domain* builtinDomain() const { return m_builtinDomain; }
    Domain* newDomain(Domain* parent);
    DomainMgr& domainMgr() { return m_domainMgr; }

    Traits* objectType { nullptr };
    Traits* classType { nullptr };
    Traits* numberType { nullptr };
    Traits* functionType { nullptr };
    Traits* voidType() const { return m_voidType.get(); }
    Traits* nullType() const { return m_nullType.get(); }
    int32_t methodCount { 0 };
    bool verifyOnly { false };
    bool keepsMethodNames { true };
    // Diagnostics: the console, and the kinds of verbose output that are on.
    static constexpr uint32_t kVerboseParse = 0x40000000;
    static constexpr uint32_t kVerboseTraits = 0x04000000;
    PrintWriter* console { nullptr };
    uint32_t verboseFlags { 0 };
    // The console when verbose output of `kind` is on, else null.
    PrintWriter* verbose(uint32_t kind) const { return (verboseFlags & kind) ? console : nullptr; }

    // On-stack replacement: methods take the threshold their ExecPolicy metadata gives.
    bool osrEnabled { false };
    std::vector<PoolObject*> pools;

    PoolObject* adoptPool(std::unique_ptr<PoolObject> pool);
    // The pool this core made from a descriptor, or null.
    PoolObject* loadedPool(const CompiledAbcDescriptor* descriptor);
    void recordLoadedPool(CompiledAbcDescriptor* descriptor, PoolObject* pool);
    // The pool the descriptor recorded last for the core of that identity, or null. A
    // descriptor is a static record every core of the process reads and changes, each on its
    // own thread (a worker's core loads and drops its pools while the main core runs): its
    // records are read and written under one process-wide lock.
    static PoolObject* recordedPool(const CompiledAbcDescriptor* descriptor, const AvmCore* identity);

private:
    std::vector<std::unique_ptr<Domain>> m_domains;
    std::vector<std::unique_ptr<PoolObject>> m_ownedPools;
    std::vector<CompiledAbcDescriptor*> m_recordedDescriptors;
    Domain* m_builtinDomain;
    std::unique_ptr<Traits> m_voidType;
    std::unique_ptr<Traits> m_nullType;
    DomainMgr m_domainMgr;
};

} // namespace pondrak
