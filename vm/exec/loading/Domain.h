#pragma once

#include "vm/core/QualifiedName.h"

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
};

// Whether a namespace is seen by every block of a domain (public, package-internal and the
// others with a URI) or stays in its block (private namespaces).
bool isDomainWide(const NamespaceKey& ns);

} // namespace pondrak
