#include "gc/GCObject.h"

#include "gc/GC.h"

namespace grumel {

void* GCObject::operator new(size_t size, GC* gc, int flags)
{
    return gc->alloc(size, flags);
}

void GCObject::operator delete(void* item)
{
    if (item)
        GC::freeObject(item);
}

void GCObject::operator delete(void* item, GC*, int)
{
    GC::freeObject(item);
}

void* GCFinalizedObject::operator new(size_t size, GC* gc, int flags)
{
    return gc->alloc(size, flags | AllocFinalized);
}

void GCFinalizedObject::operator delete(void* item)
{
    if (item)
        GC::freeObject(item);
}

void GCFinalizedObject::operator delete(void* item, GC*, int)
{
    GC::freeObject(item);
}

void* RCObject::operator new(size_t size, GC* gc, int flags)
{
    return gc->alloc(size, flags | AllocRefCounted | AllocFinalized | AllocPointers);
}

void RCObject::operator delete(void* item)
{
    if (item)
        GC::freeObject(item);
}

void RCObject::operator delete(void* item, GC*, int)
{
    GC::freeObject(item);
}

RCObject::RCObject()
{
    // The word is made in a local: the entry's store could otherwise be the word's for all the
    // optimiser knows, and a count of zero keeps no bit of either mask a new entry applies.
    ZeroCountTable& table = collectorOf(this)->m_zeroCountTable;
    uint32_t word = 1;
    if (table.tryAddFast(this, word)) [[likely]] {
        m_composite = word;
        return;
    }
    m_composite = 1;
    table.add(this);
}

void RCObject::enterZeroCountTable()
{
    ZeroCountTable& table = collectorOf(this)->m_zeroCountTable;
    if (!table.tryAddFast(this, m_composite))
        table.add(this);
}

RCObject::~RCObject()
{
    if (m_composite & ZeroCountTable::kEntered)
        collectorOf(this)->m_zeroCountTable.clearSlot(m_composite);
    m_composite = 0;
}

} // namespace grumel
