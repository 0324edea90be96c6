#pragma once

// The constants of a block as the core's own values: strings interned, namespaces
// canonicalised, multiname constants decoded into the core's multinames.

#include "gc/GCRoot.h"
#include "vm/core/Atom.h"
#include "vm/core/Multiname.h"
#include "vm/core/PoolObject.h"

#include <cstdint>
#include <memory>

namespace pondrak {

class AvmCore;
class Namespace;
class NamespaceSet;
class String;

// The constants of one pool as the core's values, each made once, on first use, and kept
// while the pool lives: interned strings, one namespace per namespace constant (private ones
// included, so two uses of a private constant are the same namespace), one set per
// namespace-set constant, and the multiname of each multiname constant. Names made once keep
// the binding caches, which key on the addresses of a name's parts, hitting. Double constants
// are boxed once each, for the same reason an interned string is: the cell never changes. The tables are a
// root of the collector; private namespaces, which no intern table counts, carry a count of
// the tables' own.
class PoolNames final : public PoolObject::DerivedConstants {
public:
    // The pool's tables for the core, made on first use.
    static PoolNames* of(AvmCore* core, PoolObject* pool)
    {
        auto* names = static_cast<PoolNames*>(pool->derivedConstants.get());
        return names && names->m_core == core ? names : forAnotherCore(core, pool);
    }

    // String constant `index`; 0 gives the empty string.
    String* string(uint32_t index)
    {
        String* string = m_strings[index];
        return string ? string : makeString(index);
    }
    // Namespace constant `index`; 0 gives null (any namespace).
    Namespace* namespaceAt(uint32_t index)
    {
        Namespace* ns = m_namespaces[index];
        return ns || index == 0 ? ns : makeNamespace(index);
    }
    // Double constant `index` as an atom, boxed once: a pushdouble of the same constant
    // reads the same cell instead of allocating a new one each time it runs.
    Atom doubleAtom(uint32_t index)
    {
        Atom atom = m_doubles[index];
        return atom ? atom : makeDouble(index);
    }
    // Multiname constant `index` (above 0), as poolMultiname describes it.
    const Multiname& multiname(uint32_t index)
    {
        if (m_multinameMade[index])
            return m_multinames[index];
        return makeMultiname(index);
    }

private:
    PoolNames(AvmCore* core, PoolObject* pool);
    static PoolNames* forAnotherCore(AvmCore* core, PoolObject* pool);

    String* makeString(uint32_t index);
    Atom makeDouble(uint32_t index);
    Namespace* makeNamespace(uint32_t index);
    NamespaceSet* namespaceSet(uint32_t index);
    const Multiname& makeMultiname(uint32_t index);

    AvmCore* m_core;
    PoolObject* m_pool;
    // One allocation for every table, so that one root covers them.
    std::unique_ptr<uintptr_t[]> m_words;
    Atom* m_doubles;
    String** m_strings;
    Namespace** m_namespaces;
    NamespaceSet** m_sets;
    Multiname* m_multinames;
    std::unique_ptr<bool[]> m_multinameMade;
    grumel::GCRoot m_root;
    // The tables of the next core that runs the pool; each stays while the pool does, as
    // frames may still read their names.
    std::unique_ptr<PoolNames> m_next;
};

// Namespace constant `index`; 0 gives null (any namespace).
Namespace* poolNamespace(AvmCore* core, PoolObject* pool, uint32_t index);

// Multiname constant `index` (above 0) with the flags of its kind: a name index 0 gives the
// any name, a namespace index 0 the any namespace; a type name gives its generic base with
// the type-name flag and the parameter's multiname index as its next index.
void poolMultiname(AvmCore* core, PoolObject* pool, uint32_t index, Multiname& out);

// Whether multiname constant `index` takes its name at run time but not its namespace: the
// form of element accesses, which have paths of their own for index and object keys.
inline bool hasRuntimeNameOnly(const PoolObject* pool, uint32_t index)
{
    uint8_t kind = pool->multinames[index].kind;
    return kind == constkind::kMultinameL || kind == constkind::kMultinameLA;
}

} // namespace pondrak
