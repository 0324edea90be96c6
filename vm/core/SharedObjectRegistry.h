#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace grumel {
class GC;
}

namespace pondrak {

class ScriptObject;
class WeakValueHeapHashtable;

// The toplevel's registries of natives shared between workers: each maps a native (by its
// address or by a 32-bit id) to the one script object that wraps it in this toplevel, held
// weakly so that a wrapper nothing else uses is collected and made again on the next use.
// The toplevel that embeds the registry traces its two tables.
class SharedObjectRegistry {
public:
    explicit SharedObjectRegistry(grumel::GC* gc);

    // The registered wrapper when the key is present, else object, registered under the key.
    Atom findOrRegister(const void* native, ScriptObject* object);
    Atom findOrRegisterById(int32_t id, ScriptObject* object);
    // The registered wrapper, or null.
    ScriptObject* find(const void* native) const;
    ScriptObject* findById(int32_t id) const;

    WeakValueHeapHashtable* byAddress() const { return m_byAddress; }
    WeakValueHeapHashtable* byId() const { return m_byId; }

private:
    WeakValueHeapHashtable* m_byAddress;
    WeakValueHeapHashtable* m_byId;
};

} // namespace pondrak
