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

void* GCFinalizedObject::operator new(size_t size, GC* gc, int flags)
{
    return gc->alloc(size, flags | AllocFinalized);
}

void GCFinalizedObject::operator delete(void* item)
{
    if (item)
        GC::freeObject(item);
}

void* RCObject::operator new(size_t size, GC* gc, int flags)
{
    return gc->alloc(size, flags | AllocRefCounted | AllocFinalized | AllocPointers);
}

RCObject::RCObject()
    : m_composite(1)
{
    enterZeroCountTable();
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
