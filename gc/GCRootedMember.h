#pragma once

#include "gc/GC.h"
#include "gc/GCRoot.h"

#include <cstdint>

namespace grumel {

// A pointer to a managed object held by a C++ object outside the collected heap that no
// root covers. It keeps its referent alive against both halves of the collector: a root
// over the pointer has the marking reach it, and for a reference-counted referent a count
// keeps it out of the zero-count reap, which looks at the stack and rooted memory only.
//
// A root needs no marking barrier (roots are scanned again when marking ends), so a store
// only moves the counts; whether the referent is counted is read from its block, so T may
// be declared without its definition. Made with a null collector it is a counted pointer
// that nothing marks.
template <typename T> class GCRootedMember {
public:
    explicit GCRootedMember(GC* gc)
        : m_root(gc, &m_value, sizeof(m_value))
    {
    }
    ~GCRootedMember() { GC::clearRCSlot(&m_value); }
    GCRootedMember(const GCRootedMember&) = delete;
    GCRootedMember& operator=(const GCRootedMember&) = delete;
    GCRootedMember& operator=(T* value)
    {
        GC::writeBarrierRCSlot(&m_value, reinterpret_cast<uintptr_t>(value));
        return *this;
    }

    T* get() const { return m_value; }
    T* operator->() const { return m_value; }
    operator T*() const { return m_value; }

private:
    T* m_value { nullptr };
    GCRoot m_root;
};

} // namespace grumel
