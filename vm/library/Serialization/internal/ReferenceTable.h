#pragma once

// The reference tables of the object serialisation. They live in collected hash tables that
// the reader or writer on the native stack points to, so that the collector keeps what they
// hold and nothing is left to free when a script error leaves a serialisation early.

#include "gc/GC.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/HeapHashtable.h"

#include <cstdint>

namespace pondrak::serialization {

// Values by index, in order of entry.
class ReferenceList {
public:
    explicit ReferenceList(grumel::GC* gc)
        : m_table(new (gc) HeapHashtable(gc))
    {
    }
    uint32_t count() const { return m_count; }
    uint32_t add(Atom value)
    {
        m_table->add(AvmCore::intToAtom(int32_t(m_count)), value);
        return m_count++;
    }
    void set(uint32_t index, Atom value)
    {
        if (index < m_count)
            m_table->add(AvmCore::intToAtom(int32_t(index)), value);
    }
    // The entry, or false beyond the table.
    bool at(uint32_t index, Atom& value) const
    {
        if (index >= m_count)
            return false;
        value = m_table->get(AvmCore::intToAtom(int32_t(index)));
        return true;
    }

private:
    HeapHashtable* m_table;
    uint32_t m_count { 0 };
};

// Indexes by key: each key gets the number of keys entered before it.
class ReferenceMap {
public:
    explicit ReferenceMap(grumel::GC* gc)
        : m_table(new (gc) HeapHashtable(gc))
    {
    }
    uint32_t count() const { return m_count; }
    int32_t lookup(Atom key) const
    {
        Atom index = m_table->get(key);
        return atomKind(index) == kIntptrType ? int32_t(atomGetIntptr(index)) : -1;
    }
    uint32_t add(Atom key)
    {
        m_table->add(key, AvmCore::intToAtom(int32_t(m_count)));
        return m_count++;
    }

private:
    HeapHashtable* m_table;
    uint32_t m_count { 0 };
};

} // namespace pondrak::serialization
