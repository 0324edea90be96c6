#pragma once

#include "gc/GCObject.h"
#include "vm/core/InlineHashtable.h"

namespace pondrak {

// A collected owner of a table without virtual access, for code that works on the table
// directly.
class InlineHashtableHolder : public grumel::GCTraceableObject {
public:
    static constexpr int32_t kDefaultCapacity = 2;

    explicit InlineHashtableHolder(grumel::GC* gc, int32_t capacity = kDefaultCapacity);
    ~InlineHashtableHolder() override;

    // Tables are zeroed, finalized and exactly traced.
    static void* operator new(size_t size, grumel::GC* gc);
    using grumel::GCFinalizedObject::operator delete;
    static void operator delete(void*, grumel::GC*) { }

    bool gcTrace(grumel::GC* gc, size_t cursor) override;

    InlineHashtable& table() { return m_table; }
    const InlineHashtable& table() const { return m_table; }

protected:
    InlineHashtable m_table;
};

// A collected map of atoms around one embedded table, held by pointer so that owners can
// swap in a variant whose keys or values do not keep their targets alive.
class HeapHashtable : public InlineHashtableHolder {
public:
    using InlineHashtableHolder::InlineHashtableHolder;

    virtual int32_t next(int32_t index);
    virtual void add(Atom key, Atom value, Toplevel* toplevel = nullptr);
    virtual Atom get(Atom key);
    virtual Atom remove(Atom key);
    virtual bool contains(Atom key);
    virtual bool hasWeakKeys() const { return false; }
    virtual bool hasWeakValues() const { return false; }
    virtual size_t bytesUsed() const;

protected:
    // Removes every pair whose key (or value) is a weak reference whose object died.
    void pruneDeadReferences(bool values);
};

// Keys do not keep their objects alive; a pair disappears once its key's object died.
class WeakKeyHeapHashtable : public HeapHashtable {
public:
    using HeapHashtable::HeapHashtable;

    int32_t next(int32_t index) override;
    void add(Atom key, Atom value, Toplevel* toplevel = nullptr) override;
    Atom get(Atom key) override;
    Atom remove(Atom key) override;
    bool contains(Atom key) override;
    bool hasWeakKeys() const override { return true; }

private:
    // The weak form a key has in the table, or 0 when the object has no weak reference
    // and therefore cannot be a key.
    Atom existingWeakKey(Atom key) const;
};

// Values do not keep their objects alive; a pair whose value died reads as absent.
class WeakValueHeapHashtable : public HeapHashtable {
public:
    using HeapHashtable::HeapHashtable;

    void add(Atom key, Atom value, Toplevel* toplevel = nullptr) override;
    Atom get(Atom key) override;
    Atom remove(Atom key) override;
    bool hasWeakValues() const override { return true; }

private:
    Atom readBack(Atom key, Atom value);
};

// The weak-reference form of an atom: undefined, booleans, integers and null stay as
// they are; anything else becomes its object's weak reference tagged as a double.
Atom makeWeakAtom(grumel::GC* gc, Atom atom);
bool isWeakRefAtom(Atom atom);

} // namespace pondrak
