#include "vm/exec/types/VTable.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/Traits.h"
#include "vm/exec/loading/AbcEnv.h"

namespace pondrak {

VTable::VTable(Traits* traits, VTable* base, Toplevel* toplevel)
    : m_traits(traits)
    , m_base(base)
    , m_toplevel(toplevel)
{
}

VTable::~VTable() = default;

void VTable::resolve(AbcEnv* abcEnv)
{
    if (m_resolved)
        return;
    m_traits->resolve();
    auto makeEnv = [&](MethodInfo* method) {
        MethodEnv* env = abcEnv->newMethodEnv(method, m_toplevel);
        // The block keeps the first environment made for each method.
        abcEnv->registerMethodEnv(env);
        return env;
    };
    if (m_traits->init && !m_init)
        m_init = makeEnv(m_traits->init);

    uint32_t count = m_traits->methodCount();
    m_methods.assign(count, nullptr);
    Traits* baseTraits = m_base ? m_base->traits() : nullptr;
    for (uint32_t id = 0; id < count; ++id) {
        MethodInfo* method = m_traits->methodAt(id);
        if (baseTraits && id < baseTraits->methodCount() && baseTraits->methodAt(id) == method) {
            m_methods[id] = m_base->methodEnv(id);
            continue;
        }
        if (method) {
            m_methods[id] = makeEnv(method);
            ++m_ownEnvironments;
        }
    }
    if (m_base && m_base->traits()->isDictionary())
        m_traits->setDictionary();
    // Interface slots resolve on first use.
    for (ImtSlot& slot : m_imt)
        slot = ImtSlot {};
    m_resolved = true;
}

size_t VTable::memorySize() const
{
    size_t size = sizeof(VTable) + sizeof(MethodEnv*) * m_methods.size();
    if (m_instanceTable)
        size += m_instanceTable->memorySize();
    for (uint32_t id = 0; id < m_methods.size(); ++id) {
        if (!m_methods[id] || (m_base && id < m_base->methodCount() && m_base->methodEnv(id) == m_methods[id]))
            continue;
        size += sizeof(MethodEnv) + sizeof(MethodInfo);
    }
    return size;
}

} // namespace pondrak
