/*
 * Sorts each key into one of two routes over the object's hash table. Objects and boxed numbers go
 * to the table as they are, while other keys become Strings and pass to PlainObject. Get, set,
 * delete and has split keys by the same test, so what one of them stores the others find.
 * Enumeration works on table indices, which nextNameIndex hands out and nextName and nextValue
 * read.
 */
#include "vm/library/Dictionary/DictionaryNatives.h"

#include "gc/GC.h"
#include "gc/GCBlock.h"
#include "gc/GCObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/String.h"
#include "vm/core/ScriptValueObject.h"
#include "vm/core/Traits.h"
#include "vm/library/Serialization/NativeInstance.h"

namespace pondrak {

namespace {

HeapHashtable** tableSlot(ScriptObject* object)
{
    return reinterpret_cast<HeapHashtable**>(reinterpret_cast<char*>(object) + object->traits()->tableOffset());
}

// Keys that go to the table itself: objects, and numbers that are no integers, which the
// weak-key table must hold in its own weak form.
bool isTableKey(Atom name)
{
    // For example 1.5 goes to the table, while the integer 5 goes on as the name "5". The bare tag
    // kDoubleType has no box behind it and takes the name route.
    return isObjectAtom(name) || (atomKind(name) == kDoubleType && name != kDoubleType);
}

void storeTable(ScriptObject* object, HeapHashtable* table)
{
    // The barrier tells the collector of the new pointer; a plain store could go unnoticed while
    // it is marking.
    grumel::GC* gc = grumel::collectorOf(object);
    grumel::GC::writeBarrier(gc, object, tableSlot(object), table);
}

} // namespace

ClassClosure* DictionaryClass::createClassClosure(VTable* cvtable)
{
    ClassClosure* made = newClassOfNativeInstances<DictionaryClass, DictionaryObject>(cvtable);
    if (Traits* instances = made->instanceTraits())
        instances->setDictionary();
    return made;
}

void DictionaryObject::init(bool weakKeys)
{
    grumel::GC* gc = grumel::collectorOf(this);
    HeapHashtable* table = weakKeys ? new (gc) WeakKeyHeapHashtable(gc) : new (gc) HeapHashtable(gc);
    storeTable(this, table);
}

HeapHashtable* DictionaryObject::getTable()
{
    HeapHashtable* table = *tableSlot(this);
    // The slot is still null if init has not run. A dictionary meant to have weak keys needs init
    // first, since this table is strong.
    if (!table) {
        grumel::GC* gc = grumel::collectorOf(this);
        table = new (gc) HeapHashtable(gc);
        storeTable(this, table);
    }
    return table;
}

bool DictionaryObject::hasWeakKeys()
{
    return getTable()->hasWeakKeys();
}

Atom DictionaryObject::getAtomProperty(Atom name)
{
    if (isTableKey(name))
        return getTable()->get(name);
    return PlainObject::getAtomProperty(nameOf(name));
}

void DictionaryObject::setAtomProperty(Atom name, Atom value)
{
    if (isTableKey(name)) {
        getTable()->add(name, value);
        return;
    }
    PlainObject::setAtomProperty(nameOf(name), value);
}

bool DictionaryObject::deleteAtomProperty(Atom name)
{
    if (isTableKey(name)) {
        // The outcome of remove is not looked at, so an absent key answers true as well.
        getTable()->remove(name);
        return true;
    }
    return PlainObject::deleteAtomProperty(nameOf(name));
}

bool DictionaryObject::hasAtomProperty(Atom name)
{
    if (isTableKey(name))
        return getTable()->contains(name);
    return PlainObject::hasAtomProperty(nameOf(name));
}

Atom DictionaryObject::nameOf(Atom key)
{
    // The null String has the String tag but no String behind it, so it is converted like any
    // other value.
    if (atomKind(key) == kStringType && key != nullStringAtom)
        return key;
    return core()->internString(core()->atomToString(key))->toAtom();
}

int32_t DictionaryObject::nextNameIndex(int32_t index)
{
    return getTable()->next(index);
}

Atom DictionaryObject::nextName(int32_t index)
{
    HeapHashtable* table = getTable();
    Atom key = table->table().keyAt(index);
    // Strong tables, and entries of a weak table not held by weak reference, give the stored key
    // unchanged.
    if (!table->hasWeakKeys() || !isWeakRefAtom(key))
        return key;
    void* target = static_cast<grumel::GCWeakRef*>(atomPointer(key))->get();
    if (!target)
        return undefinedAtom;
    // The weak reference yields a bare address without its atom tag, so the block header decides
    // which tag to put back.
    if (grumel::blockHeaderOf(target)->rcObject)
        return static_cast<ScriptValueObject*>(static_cast<grumel::RCObject*>(target))->toAtom();
    // Numbers are held by weak reference to their box, which counts nothing.
    return reinterpret_cast<Atom>(target) | kDoubleType;
}

Atom DictionaryObject::nextValue(int32_t index)
{
    return getTable()->table().valueAt(index);
}

} // namespace pondrak
