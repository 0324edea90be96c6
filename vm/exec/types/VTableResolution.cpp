/*
 * Resolves method tables from outside the VTable class, through its accessors, and creates the
 * types and tables of typed vectors. instantiateVectorType() copies the model's instance and class
 * types under new names, gives their tables the model's scopes and initializer environments, and
 * passes both to resolveVTable(). That function has the traits resolved, then assigns an
 * environment to each method, reusing the base table's where the method is the same. The instance
 * type of a vector is remembered on its element type, so one element type leads to one vector
 * type.
 */
#include "vm/exec/types/VTableResolution.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/core/VTable.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/TraitsResolver.h"

#include <string>

namespace pondrak {

namespace {

// A copy of a type under another name: same block, base, native layout, traits, interfaces,
// initializer and class-object procedure. Owned by the block of the model.
Traits* copyTraits(Traits* model, std::string_view name, Traits* instanceTraits)
{
    // The copy carries declarations but no bindings, slots or method table; resolveTraits() builds
    // those anew. Its records point to the same MethodInfo objects as the model's. The pool owns
    // the result, and the name must outlive it, so callers pass text from keepName().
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

// The name T has inside "Vector.<T>": its qualified name, "uri::name" outside the unnamed
// package.
std::string vectorTypeName(const Traits* elementType)
{
    // A type C in the public namespace "a.b" gives "Vector.<a.b::C>", and one named int in the
    // unnamed package gives "Vector.<int>". Any namespace that is not public gets the "::" form,
    // even if its uri is empty.
    const QualifiedName& name = elementType->qualifiedName;
    std::string text = "Vector.<";
    if (!(name.ns.kind == NamespaceKind::Public && name.ns.uri.empty()))
        text.append(name.ns.uri).append("::");
    return text.append(name.name).append(">");
}

} // namespace

// Types are compared by pointer, for instance in override checks, so a second request for the same
// element must return the same object. The cache is keyed by the element type alone: once it is
// filled, the model passed in plays no part.
Traits* vectorInstanceTraits(Traits* model, Traits* elementType)
{
    if (Traits* known = elementType->vectorOfThis())
        return known;
    Traits* made = copyTraits(model, model->pool()->keepName(vectorTypeName(elementType)), nullptr);
    // The type is stored while still unresolved. A caller that needs its bindings or layout must
    // resolve it first, as resolveVTable() does.
    elementType->setVectorOfThis(made);
    return made;
}

VTable* instantiateVectorType(VTable* model, Traits* elementType)
{
    VTable* modelInstances = model ? model->instanceTable() : nullptr;
    ScopeChain* classScope = model ? model->scope() : nullptr;
    ScopeChain* instanceScope = modelInstances ? modelInstances->scope() : nullptr;
    AbcEnv* abcEnv = classScope ? classScope->abcEnv() : nullptr;
    PoolObject* pool = model ? model->traits()->pool() : nullptr;
    // Covers every null in the lookups above and also demands that both model tables are resolved.
    // Returning before any type is made means that a refused request leaves no vector type cached
    // on the element.
    if (!instanceScope || !abcEnv || !pool || !model->isResolved() || !modelInstances->isResolved())
        return nullptr;
    // Only the instance type is cached. Each call makes a new class type and two new tables, so a
    // caller that wants one class per element has to keep the result.
    Traits* instanceTraits = vectorInstanceTraits(modelInstances->traits(), elementType);
    // The class type is named after the instance type with "$" added, such as "Vector.<int>$", and
    // refers to it, so the instance type has to exist first.
    Traits* classTraits = copyTraits(
        model->traits(), pool->keepName(std::string(instanceTraits->qualifiedName.name) + "$"), instanceTraits);
    Toplevel* toplevel = model->toplevel();
    VTable* instances = abcEnv->adopt(std::make_unique<VTable>(instanceTraits, modelInstances->base(), toplevel));
    VTable* table = abcEnv->adopt(std::make_unique<VTable>(classTraits, model->base(), toplevel));
    // The scopes must be in place before resolveVTable() runs, because it passes them to the
    // environments it makes.
    table->setInstanceTable(instances);
    table->setScope(classScope);
    instances->setScope(instanceScope);
    // The initializers ran for Vector.<*>; the new type shares their environments.
    table->setInit(model->init());
    // Set before resolution, since resolveVTable() makes an initializer environment only if the
    // table has none.
    instances->setInit(modelInstances->init());
    resolveVTable(instances, abcEnv);
    resolveVTable(table, abcEnv);
    toplevel->registerVTable(instances, instanceTraits);
    toplevel->registerVTable(table, classTraits);
    return table;
}

// The base table must have been resolved by then, as its environments are shared. Repeated calls
// return at once.
void resolveVTable(VTable* table, AbcEnv* abcEnv)
{
    if (table->isResolved())
        return;
    // Supplies the method list and dispatch ids used below. If it raises a fault, the table is not
    // yet marked as resolved.
    resolveTraits(table->traits());
    PoolObject* pool = table->traits()->pool();
    PrintWriter* out = pool && pool->core() ? pool->core()->verbose(LoaderCore::kVerboseTraits) : nullptr;
    auto makeEnv = [&](MethodInfo* method) {
        // A script's initializer owns the script's global object.
        bool scriptInit = table->traits()->kind() == TraitsKind::Script && method == table->traits()->init;
        // A new environment serves this table even when another one is already registered for the
        // method. The warning is held back for methods of other blocks and those without an index.
        MethodEnv* env = abcEnv->newMethodEnv(
            method, table->toplevel(), table->scope(), scriptInit ? AbcEnv::EnvKind::Script : AbcEnv::EnvKind::Method);
        // The block keeps the first environment made for each method.
        if (!abcEnv->registerMethodEnv(env) && out && method->pool() == abcEnv->pool() && method->methodIndex() >= 0) {
            std::string name = method->buildName();
            out->writeCString("WARNING: tried to re-register global MethodEnv for ")
                .writeBytes(name.data(), name.size())
                .writeChar('\n');
        }
        return env;
    };
    if (table->traits()->init && !table->init())
        table->setInit(makeEnv(table->traits()->init));

    uint32_t count = table->traits()->methodCount();
    table->resetMethodEnvs(count);
    Traits* baseTraits = table->base() ? table->base()->traits() : nullptr;
    for (uint32_t id = 0; id < count; ++id) {
        MethodInfo* method = table->traits()->methodAt(id);
        // An unchanged method keeps the environment, and with it the scope, that the base gave it.
        // An override or a new id falls through and gets its own, made with this table's scope.
        if (baseTraits && id < baseTraits->methodCount() && baseTraits->methodAt(id) == method) {
            table->setMethodEnv(id, table->base()->methodEnv(id));
            continue;
        }
        if (method) {
            table->setMethodEnv(id, makeEnv(method));
        } else if (out) {
            // An id is empty when a type declares one accessor of a pair, because both ids are
            // reserved. This is reported in the verbose output but is no fault.
            std::string type = table->traits()->describe();
            out->writeCString("WARNING: empty disp_id ")
                .writeUint(id)
                .writeCString(" on ")
                .writeBytes(type.data(), type.size())
                .writeChar('\n');
        }
    }
    // The dictionary mark passes from base to subtype here, one level at a time, which again
    // relies on the base being resolved first.
    if (table->base() && table->base()->traits()->isDictionary())
        table->traits()->setDictionary();
    // Interface slots resolve on first use.
    for (uint32_t slot = 0; slot < kImtSlotCount; ++slot)
        table->imtSlot(slot) = ImtSlot {};
    table->setResolved();
    // Values of the type find their method environments through the toplevel. The tables of
    // a toplevel live as long as it does.
    if (table->toplevel())
        table->toplevel()->registerVTable(table, table->traits());
}

} // namespace pondrak
