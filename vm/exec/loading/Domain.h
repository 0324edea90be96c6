#pragma once

#include "vm/core/QualifiedName.h"
#include "vm/exec/execution/DomainMemory.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pondrak {

class MethodInfo;
class PoolObject;
class Traits;

// The value of a lookup that found different definitions through different namespaces.
inline Traits* const kAmbiguousTraits = reinterpret_cast<Traits*>(~uintptr_t(0));
inline MethodInfo* const kAmbiguousScript = reinterpret_cast<MethodInfo*>(~uintptr_t(0));

// A namespace of definitions shared by the blocks loaded into it, chained to a parent.
// Definitions of a base domain hide those of a child.
class Domain {
public:
    explicit Domain(Domain* parent);

    Domain* parent() const { return m_chain.size() > 1 ? m_chain[1] : nullptr; }
    // This domain first, then its ancestors; the last entry is the root.
    const std::vector<Domain*>& chain() const { return m_chain; }

    std::unordered_map<QualifiedName, Traits*, QualifiedNameHash> namedTraits;
    std::unordered_map<QualifiedName, Traits*, QualifiedNameHash> namedTraitsCache;
    std::unordered_map<QualifiedName, MethodInfo*, QualifiedNameHash> namedScripts;
    std::unordered_map<QualifiedName, MethodInfo*, QualifiedNameHash> namedScriptsCache;

private:
    std::vector<Domain*> m_chain;
};

class AbcEnv;
class MethodEnv;
class Toplevel;

// A domain's instance for one toplevel: which script environment runs each script
// initializer of the domain, chained to the parent domain's instance.
class DomainEnv {
public:
    DomainEnv(Domain* domain, DomainEnv* parent, Toplevel* toplevel);

    Domain* domain() const { return m_domain; }
    // This environment first, then its ancestors.
    const std::vector<DomainEnv*>& chain() const { return m_chain; }
    // The environment's toplevel, or the first one found up the chain.
    Toplevel* toplevel() const;

    std::unordered_map<MethodInfo*, MethodEnv*> scriptEnvs;
    // The memory the domain-memory instructions of this environment's code address.
    DomainMemory memory;

private:
    Domain* m_domain;
    Toplevel* m_toplevel;
    std::vector<DomainEnv*> m_chain;
};

enum class LookupCaching : uint8_t { None, Cache };

// Answers which type or script a name denotes, seen from a block.
class DomainMgr {
public:
    void addNamedTraits(PoolObject* pool, const QualifiedName& name, Traits* traits);
    void addPoolTraits(PoolObject* pool, const QualifiedName& name, Traits* traits);
    MethodInfo* addNamedScript(PoolObject* pool, const QualifiedName& name, MethodInfo* script);

    Traits* findTraitsInDomains(Domain* domain, const QualifiedName& name, LookupCaching caching);
    Traits* findTraits(PoolObject* pool, const QualifiedName& name, LookupCaching caching);
    // Every namespace of the name is tried; different answers are ambiguous.
    Traits* findTraitsByNamespaces(
        PoolObject* pool, std::string_view name, const std::vector<NamespaceKey>& namespaces);
    MethodInfo* findScriptInDomains(Domain* domain, const QualifiedName& name, LookupCaching caching);
    MethodInfo* findScript(PoolObject* pool, const QualifiedName& name, LookupCaching caching);

    // The script environment that runs a script initializer in a domain environment: its own
    // map, else the first environment up the chain whose domain is the initializer's block's
    // (the answer is remembered here).
    MethodEnv* scriptEnvForMethod(DomainEnv* domainEnv, MethodInfo* scriptInit);
    // The script environment that defines a name, seen from a block environment.
    MethodEnv* findScriptEnv(AbcEnv* abcEnv, const QualifiedName& name);
    // Enters the new script environments of a block whose initializers define names of the
    // block or its domain.
    void registerScriptEnvs(AbcEnv* abcEnv, const std::vector<MethodEnv*>& scriptEnvs);
};

// Whether a namespace is seen by every block of a domain (public, package-internal and the
// others with a URI) or stays in its block (private namespaces).
bool isDomainWide(const NamespaceKey& ns);

} // namespace pondrak
