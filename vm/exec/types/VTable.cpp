#include "vm/exec/types/VTable.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/Traits.h"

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
    resolveTraits(m_traits);
    PoolObject* pool = m_traits->pool();
    PrintWriter* out = pool && pool->core() ? pool->core()->verbose(LoaderCore::kVerboseTraits) : nullptr;
    auto makeEnv = [&](MethodInfo* method) {
        // A script's initializer owns the script's global object.
        bool scriptInit = m_traits->kind() == TraitsKind::Script && method == m_traits->init;
        MethodEnv* env = abcEnv->newMethodEnv(
            method, m_toplevel, m_scope, scriptInit ? AbcEnv::EnvKind::Script : AbcEnv::EnvKind::Method);
        // The block keeps the first environment made for each method.
        if (!abcEnv->registerMethodEnv(env) && out && method->pool() == abcEnv->pool() && method->methodIndex() >= 0) {
            std::string name = method->buildName();
            out->writeCString("WARNING: tried to re-register global MethodEnv for ")
                .writeBytes(name.data(), name.size())
                .writeChar('\n');
        }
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
        } else if (out) {
            std::string type = m_traits->describe();
            out->writeCString("WARNING: empty disp_id ")
                .writeUint(id)
                .writeCString(" on ")
                .writeBytes(type.data(), type.size())
                .writeChar('\n');
        }
    }
    if (m_base && m_base->traits()->isDictionary())
        m_traits->setDictionary();
    // Interface slots resolve on first use.
    for (ImtSlot& slot : m_imt)
        slot = ImtSlot {};
    m_resolved = true;
    // Values of the type find their method environments through the toplevel. The tables of
    // a toplevel live as long as it does.
    if (m_toplevel)
        m_toplevel->registerVTable(this, m_traits);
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
