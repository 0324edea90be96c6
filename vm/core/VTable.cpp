/*
 * Fills dispatch tables, sizes them and looks up their entries. An entry equal to the base table's
 * at the same id counts as inherited, and both the own count and the size leave it out.
 */
#include "vm/core/VTable.h"

#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"

namespace pondrak {

VTable::VTable(Traits* traits, VTable* base, Toplevel* toplevel)
    : m_traits(traits)
    , m_base(base)
    , m_toplevel(toplevel)
{
}

VTable::~VTable() = default;

void VTable::setMethodEnv(uint32_t dispatchId, MethodEnv* env)
{
    // The index is unchecked, so resetMethodEnvs must have made room for the id.
    m_methods[dispatchId] = env;
    if (!m_base || dispatchId >= m_base->methodCount() || m_base->methodEnv(dispatchId) != env)
        ++m_ownEnvironments;
}

size_t VTable::memorySize() const
{
    size_t size = sizeof(VTable) + sizeof(MethodEnv*) * m_methods.size();
    if (m_instanceTable)
        size += m_instanceTable->memorySize();
    for (uint32_t id = 0; id < m_methods.size(); ++id) {
        // With 5 base entries, one of them replaced, and 2 new ids, 3 are added.
        if (!m_methods[id] || (m_base && id < m_base->methodCount() && m_base->methodEnv(id) == m_methods[id]))
            continue;
        size += sizeof(MethodEnv) + sizeof(MethodInfo);
    }
    return size;
}

MethodEnv* methodEnvAt(Toplevel* toplevel, VTable* vtable, uint32_t id, const char* what)
{
    MethodEnv* env = vtable ? vtable->methodEnv(id) : nullptr;
    if (!env)
        toplevel->throwNotImplementedError(what);
    return env;
}

} // namespace pondrak
