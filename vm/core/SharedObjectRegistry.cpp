/*
 * Keeps one wrapper object per shared native by looking a key up in a weak table before adding to
 * it. Both key forms, an address and an id, go through the same two helpers and differ only in the
 * table and in how the key atom is built.
 */
#include "vm/core/SharedObjectRegistry.h"

#include "vm/core/AvmCore.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/ScriptObject.h"

namespace pondrak {

namespace {

// An address as a key: its bits with the integer tag, a form no script value takes here.
Atom addressKey(const void* native)
{
    // The tag replaces the low bits, so two addresses that differ only there would share a key.
    return (reinterpret_cast<uintptr_t>(native) & ~kAtomTagMask) | kIntptrType;
}

Atom findOrRegisterIn(WeakValueHeapHashtable* table, Atom key, ScriptObject* object)
{
    Atom found = table->get(key);
    // An object tag over a null pointer is a value below 4 and counts as no entry, so the new
    // object is registered in its place.
    if (atomKind(found) == kObjectType && found >= 4)
        return found;
    table->add(key, object->toAtom());
    return object->toAtom();
}

ScriptObject* findIn(WeakValueHeapHashtable* table, Atom key)
{
    Atom found = table->get(key);
    if (atomKind(found) != kObjectType || found < 4)
        return nullptr;
    return static_cast<ScriptObject*>(atomPointer(found));
}

} // namespace

SharedObjectRegistry::SharedObjectRegistry(grumel::GC* gc)
    : m_byAddress(new (gc) WeakValueHeapHashtable(gc))
    , m_byId(new (gc) WeakValueHeapHashtable(gc))
{
}

Atom SharedObjectRegistry::findOrRegister(const void* native, ScriptObject* object)
{
    return findOrRegisterIn(m_byAddress, addressKey(native), object);
}

Atom SharedObjectRegistry::findOrRegisterById(int32_t id, ScriptObject* object)
{
    return findOrRegisterIn(m_byId, AvmCore::intToAtom(id), object);
}

ScriptObject* SharedObjectRegistry::find(const void* native) const
{
    return findIn(m_byAddress, addressKey(native));
}

ScriptObject* SharedObjectRegistry::findById(int32_t id) const
{
    return findIn(m_byId, AvmCore::intToAtom(id));
}

} // namespace pondrak
