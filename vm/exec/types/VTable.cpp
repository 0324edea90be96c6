/*
 * Builds the run-time method tables of types. resolve() first has the type's traits resolved, then
 * fills one MethodEnv per dispatch id, sharing the base table's environment wherever the method is
 * unchanged. instantiateVectorType() derives a class table and an instance table from an already
 * resolved model and sends both through resolve(). A table's scope has to be set before it is
 * resolved, because new environments receive it.
 */
#include "vm/exec/types/VTable.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/ScopeChain.h"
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

namespace {

// A copy of a type under another name: same block, base, native layout, traits, interfaces,
// initializer and class-object procedure. Owned by the block of the model.
Traits* copyTraits(Traits* model, std::string_view name, Traits* instanceTraits)
{
    // No result of resolution is copied, so the new type has to be resolved itself. The trait
    // records are copied but still point to the model's MethodInfo objects. The name is a view,
    // which is why callers pass text kept by the pool.
    PoolObject* pool = model->pool();
    auto copy = std::make_unique<Traits>(
        pool, model->base(), model->kind(), model->nativeSize(), model->nativeSlotOffset());
    copy->qualifiedName = { name, model->qualifiedName.ns };
    copy->protectedNamespaceKey = model->protectedNamespaceKey;
    copy->hasProtectedNamespace = model->hasProtectedNamespace;
    copy->setProtectedNamespace(model->protectedNamespace());
    copy->isFinal = model->isFinal;
    copy->interfaces = model->interfaces;
    copy->traits = model->traits;
    copy->init = model->init;
    copy->createClassClosure = model->createClassClosure;
    copy->addFlags(model->flags());
    copy->setBuiltinType(model->builtinType());
    copy->setInstanceTraits(instanceTraits);
    return pool->newTraits(std::move(copy));
}

} // namespace

VTable* VTable::instantiateVectorType(VTable* model, const std::string& name)
{
    VTable* modelInstances = model ? model->instanceTable() : nullptr;
    ScopeChain* classScope = model ? model->scope() : nullptr;
    ScopeChain* instanceScope = modelInstances ? modelInstances->scope() : nullptr;
    AbcEnv* abcEnv = classScope ? classScope->abcEnv() : nullptr;
    PoolObject* pool = model ? model->traits()->pool() : nullptr;
    // Each lookup above tolerates a null before it, so this one test covers the whole chain. It
    // comes before anything is created, so a null result leaves nothing behind.
    if (!instanceScope || !abcEnv || !pool || !model->isResolved() || !modelInstances->isResolved())
        return nullptr;
    // The instance type comes first because the class type takes a pointer to it.
    Traits* instanceTraits = copyTraits(modelInstances->traits(), pool->keepName(name), nullptr);
    Traits* classTraits = copyTraits(model->traits(), pool->keepName(name + "$"), instanceTraits);
    Toplevel* toplevel = model->toplevel();
    // The tables get the base of the model, not the model itself, so the new type stands beside it
    // and does not inherit from it. The AbcEnv takes ownership; the pointers returned stay usable
    // after the move.
    VTable* instances = abcEnv->adopt(std::make_unique<VTable>(instanceTraits, modelInstances->base(), toplevel));
    VTable* table = abcEnv->adopt(std::make_unique<VTable>(classTraits, model->base(), toplevel));
    table->setInstanceTable(instances);
    table->setScope(classScope);
    instances->setScope(instanceScope);
    // The initializers ran for Vector.<*>; the new type shares their environments.
    table->m_init = model->m_init;
    // Has to precede resolve(), which makes a new environment for the initializer only when m_init
    // is still null.
    instances->m_init = modelInstances->m_init;
    instances->resolve(abcEnv);
    table->resolve(abcEnv);
    toplevel->registerVTable(instances, instanceTraits);
    toplevel->registerVTable(table, classTraits);
    return table;
}

void VTable::resolve(AbcEnv* abcEnv)
{
    if (m_resolved)
        return;
    // Must come first: the method count, the methods and the initializer read below belong to the
    // resolved traits. A fault raised here leaves the table unresolved.
    resolveTraits(m_traits);
    PoolObject* pool = m_traits->pool();
    PrintWriter* out = pool && pool->core() ? pool->core()->verbose(LoaderCore::kVerboseTraits) : nullptr;
    auto makeEnv = [&](MethodInfo* method) {
        // A script's initializer owns the script's global object.
        bool scriptInit = m_traits->kind() == TraitsKind::Script && method == m_traits->init;
        // The environment is used by this table even if registration is refused. The warning is
        // limited to methods of the AbcEnv's own block that have an index.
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
        // With base methods A, B and own methods A, C, D, id 0 shares the base's environment while
        // ids 1 and 2 get new ones. The base table must be resolved before this one, as its
        // environments are read here. An id that is empty in both passes without a warning.
        if (baseTraits && id < baseTraits->methodCount() && baseTraits->methodAt(id) == method) {
            m_methods[id] = m_base->methodEnv(id);
            continue;
        }
        if (method) {
            m_methods[id] = makeEnv(method);
            // Counts the environments made for dispatch ids; the initializer's is not included.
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

// Counts an environment where it was made: one shared with the base at the same id is left to the
// base's own total. The instance table is included, the base table is not.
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
