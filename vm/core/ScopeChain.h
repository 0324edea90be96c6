#pragma once

#include "vm/core/Atom.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace grumel {
class GCRoot;
}

namespace pondrak {

class AbcEnv;
class Namespace;
class Traits;
class VTable;

// The static shape of a scope chain: the types of its entries, outermost first, and the
// traits of the code that owns it. An entry may be a with-scope (searched dynamically).
// Chains are immutable and shared; two chains are equal when their contents are.
class ScopeTypeChain {
public:
    struct Entry {
        Traits* traits;
        bool isWith;
        bool operator==(const Entry&) const = default;
    };

    // size = the outer chain's size + captured entries (+ 1 with `append`); `extra` adds one
    // trailing entry beyond the size.
    static std::shared_ptr<const ScopeTypeChain> create(
        Traits* owner, const ScopeTypeChain* outer, const std::vector<Entry>& captured, Traits* append, Traits* extra);
    // From a null-terminated list: the last entry is the extra one.
    static std::shared_ptr<const ScopeTypeChain> createFromList(Traits* owner, Traits* const* list);
    // The same chain owned by other traits (this chain itself when the owner is unchanged).
    std::shared_ptr<const ScopeTypeChain> withOwner(
        Traits* owner, const std::shared_ptr<const ScopeTypeChain>& self) const;

    int32_t size() const { return m_size; }
    int32_t fullSize() const { return static_cast<int32_t>(m_entries.size()); }
    Traits* owner() const { return m_owner; }
    const Entry& entry(int32_t index) const { return m_entries[static_cast<size_t>(index)]; }

    static bool equals(const ScopeTypeChain* a, const ScopeTypeChain* b);

private:
    Traits* m_owner { nullptr };
    int32_t m_size { 0 };
    std::vector<Entry> m_entries;
};

// The scope chain a method environment runs under: its dispatch table, its block
// environment, its static shape and the scope objects themselves.
class ScopeChain {
public:
    ScopeChain(VTable* vtable, AbcEnv* abcEnv, std::shared_ptr<const ScopeTypeChain> scopeTypes,
        const ScopeChain* outer, Namespace* defaultXmlNamespace);
    ~ScopeChain();
    ScopeChain(const ScopeChain&) = delete;
    ScopeChain& operator=(const ScopeChain&) = delete;

    VTable* vtable() const { return m_vtable; }
    AbcEnv* abcEnv() const { return m_abcEnv; }
    const ScopeTypeChain* scopeTypes() const { return m_scopeTypes.get(); }
    Namespace* defaultXmlNamespace() const { return m_defaultXmlNamespace; }
    int32_t size() const { return static_cast<int32_t>(m_values.size()); }
    Atom value(int32_t index) const { return m_values[static_cast<size_t>(index)]; }
    void setValue(int32_t index, Atom value);
    // The values, outermost first.
    const Atom* values() const { return m_values.data(); }

private:
    VTable* m_vtable;
    AbcEnv* m_abcEnv;
    std::shared_ptr<const ScopeTypeChain> m_scopeTypes;
    Namespace* m_defaultXmlNamespace;
    // The chain lives outside the collected heap: the root has the marking reach its scope
    // objects, and each value holds a count, as the zero-count reap sees no root.
    std::vector<Atom> m_values;
    grumel::GCRoot* m_root { nullptr };

    void rootValues();
};

} // namespace pondrak
