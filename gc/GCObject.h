#pragma once

#include "gc/GCBlock.h"

#include <cstddef>
#include <cstdint>

namespace grumel {

class GC;

// A plain managed object: no header of its own; all the collector knows of it lives in
// its block.
class GCObject {
public:
    static void* operator new(size_t size, GC* gc, int flags = AllocPointers);
    static void operator delete(void* item);
    // Reached only when a constructor fails: the memory stays with the collector, which
    // reclaims it like any unreferenced object.
    static void operator delete(void*, GC*, int) { }
};

// A managed object destroyed through its virtual destructor when found dead.
class GCFinalizedObject {
public:
    virtual ~GCFinalizedObject() = default;

    static void* operator new(size_t size, GC* gc, int flags = AllocPointers | AllocFinalized);
    static void operator delete(void* item);
    static void operator delete(void*, GC*, int) { }
};

// A finalized object that marks its references itself (allocated with AllocExactTrace).
// gcTrace is called with cursors 0, 1, 2, ... while it answers true.
class GCTraceableObject : public GCFinalizedObject {
public:
    virtual bool gcTrace(GC* gc, size_t cursor) { return false; }
};

// The reference-counted managed object: begins life with a count of zero and entered in
// its collector's zero-count table, so that an object never referenced is reclaimed by
// the next reap.
class RCObject : public GCTraceableObject {
public:
    RCObject();
    ~RCObject() override;

    static void* operator new(
        size_t size, GC* gc, int flags = AllocZeroed | AllocPointers | AllocFinalized | AllocRefCounted);
    using GCFinalizedObject::operator delete;

    uint32_t composite() const { return m_composite; }
    uint32_t refCount() const { return (m_composite & 0xFF) - 1; }
    bool isSticky() const { return m_composite & (1u << 30); }
    bool isInZeroCountTable() const { return m_composite & (1u << 31); }
    bool isPinned() const { return m_composite & (1u << 29); }

    inline void incrementRef();
    inline void decrementRef();

    // The count word of any reference-counted object, read without its class.
    static uint32_t& compositeOf(void* object) { return static_cast<RCObject*>(object)->m_composite; }

private:
    friend class ZeroCountTable;
    void enterZeroCountTable();

    uint32_t m_composite;
};

// Refers to a managed object without keeping it alive; cleared when the referent dies.
class GCWeakRef {
public:
    void* get() const;
    // The referent slot, for the collector.
    void*& referent() { return m_referent; }

private:
    void* m_referent;
};
static_assert(sizeof(GCWeakRef) == 8, "a weak reference is one word");

} // namespace grumel
