#pragma once

// Dictionary: a dynamic object whose properties may be keyed by objects, compared by
// identity. All its dynamic properties live in one collected HeapHashtable that the traits'
// dictionary flag puts in the table slot; object keys go to that table directly, other keys
// take the dynamic-property path of every object into the same table. With weak keys the table
// is the weak-key variant: an entry lives as long as its key object is reachable elsewhere.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>

namespace pondrak {

class HeapHashtable;
class VTable;

class DictionaryClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    // Marks the instance type as keyed by object before any instance exists.
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class DictionaryObject : public PlainObject {
public:
    using PlainObject::PlainObject;
    // A new table (room for 2), weak-keyed when asked, in place of any earlier one.
    void init(bool weakKeys);
    // The table, a strong one made on first use.
    HeapHashtable* getTable();
    bool hasWeakKeys();

    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    // Enumeration walks the table: the weak-key table skips (and drops) entries whose key
    // object was collected; a key read back is its object, or undefined once collected.
    int32_t nextNameIndex(int32_t index) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;

private:
    // A key that is neither an object nor a number with a fraction, as the name every
    // dynamic object would give it: a String (which the table keeps as an integer when it is
    // an index).
    Atom nameOf(Atom key);
};

} // namespace pondrak
