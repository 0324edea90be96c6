/*
 * Keeps one class object per class id in an array that trails the table's own allocation. getClass
 * returns a filled slot or runs the resolver, whose script may itself register the class through
 * setClassIfEmpty before the resolver returns. Slots are counted references, so they are written
 * through the collector's barrier and released in the destructor.
 */
#include "vm/core/BuiltinClassTable.h"

#include "gc/GC.h"
#include "vm/core/ClassClosure.h"

#include <cstdlib>
#include <new>

namespace pondrak {

BuiltinClassTable::BuiltinClassTable(uint32_t count, MethodEnv* env, BuiltinClassResolver resolver)
    : m_count(count)
    , m_env(env)
    , m_resolver(resolver)
{
}

BuiltinClassTable* BuiltinClassTable::create(
    grumel::GC* gc, uint32_t count, MethodEnv* env, BuiltinClassResolver resolver)
{
    // The class already declares one slot, so a count of 5 adds room for 4 more and a count of 0
    // adds none instead of wrapping around.
    size_t size = sizeof(BuiltinClassTable) + sizeof(ClassClosure*) * (count > 0 ? count - 1 : 0);
    void* memory = grumel::GCTraceableObject::operator new(
        size, gc, grumel::AllocZeroed | grumel::AllocPointers | grumel::AllocFinalized | grumel::AllocExactTrace);
    return ::new (memory) BuiltinClassTable(count, env, resolver);
}

BuiltinClassTable::~BuiltinClassTable()
{
    for (uint32_t id = 0; id < m_count; ++id)
        grumel::GC::clearRCSlot(&m_classes[id]);
}

ClassClosure* BuiltinClassTable::lookup(BuiltinClassId id) const
{
    uint32_t index = uint32_t(id);
    return index < m_count ? m_classes[index] : nullptr;
}

ClassClosure* BuiltinClassTable::getClass(int32_t classId)
{
    // A negative id becomes a huge unsigned number and so fails the same range test.
    uint32_t index = uint32_t(classId);
    BuiltinClassId id = BuiltinClassId(classId);
    // Ids are constants of the VM's own code, below the core library's class count.
    if (index >= m_count)
        std::abort();
    if (ClassClosure* cls = m_classes[index])
        return cls;
    ClassClosure* cls = m_resolver(m_env, id);
    // The resolver may have filled the slot itself while the defining script ran.
    setClassIfEmpty(id, cls);
    if (!m_classes[index])
        std::abort();
    // Returns the slot and not cls: an object registered while the resolver ran stays in place.
    return m_classes[index];
}

void BuiltinClassTable::setClassIfEmpty(int32_t classId, ClassClosure* cls)
{
    uint32_t index = uint32_t(classId);
    if (index < m_count && !m_classes[index] && cls)
        grumel::GC::writeBarrierRCSlot(&m_classes[index], reinterpret_cast<uintptr_t>(cls));
}

bool BuiltinClassTable::gcTrace(grumel::GC* gc, size_t)
{
    for (uint32_t id = 0; id < m_count; ++id)
        gc->markPointer(m_classes[id]);
    return false;
}

} // namespace pondrak
