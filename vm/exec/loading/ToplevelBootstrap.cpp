#include "vm/exec/loading/ToplevelBootstrap.h"

#include "vm/core/PoolObject.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/Traits.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/VTable.h"

namespace pondrak {

ScriptEnvironments::ScriptEnvironments() = default;
ScriptEnvironments::~ScriptEnvironments() = default;
ScriptEnvironments::ScriptEnvironments(ScriptEnvironments&&) noexcept = default;
ScriptEnvironments& ScriptEnvironments::operator=(ScriptEnvironments&&) noexcept = default;
ToplevelTables::ToplevelTables() = default;
ToplevelTables::~ToplevelTables() = default;

namespace {

Traits* classTypeOf(PoolObject* pool, Traits* instanceType)
{
    for (Traits* classType : pool->classes) {
        if (classType && classType->instanceTraits() == instanceType)
            return classType;
    }
    return nullptr;
}

VTable* scriptTable(
    AbcEnv* abcEnv, Traits* script, VTable* objectInstances, Toplevel* toplevel, ScriptEnvironments& out)
{
    out.tables.push_back(std::make_unique<VTable>(script, objectInstances, toplevel));
    VTable* table = out.tables.back().get();
    // The script's methods run with its global object as their one outer scope.
    auto types = ScopeTypeChain::create(script, nullptr, {}, script, nullptr);
    out.scopes.push_back(std::make_unique<ScopeChain>(table, abcEnv, types, nullptr, nullptr));
    table->setScope(out.scopes.back().get());
    table->resolve(abcEnv);
    out.scripts.push_back(table->init());
    return table;
}

} // namespace

std::optional<AbcFault> prepareActionPool(
    AbcEnv* abcEnv, VTable* objectInstances, Toplevel* toplevel, ScriptEnvironments& out)
{
    const std::vector<Traits*>& scripts = abcEnv->pool()->scripts;
    if (scripts.empty())
        return AbcFault { abcerror::kNoEntryPoint, 0, 0, {}, {} };
    try {
        out.entryPoint = scriptTable(abcEnv, scripts.back(), objectInstances, toplevel, out)->init();
        for (size_t i = 0; i + 1 < scripts.size(); ++i)
            scriptTable(abcEnv, scripts[i], objectInstances, toplevel, out);
    } catch (const AbcFault& fault) {
        return fault;
    }
    return std::nullopt;
}

std::optional<AbcFault> bootstrapToplevel(
    LoaderCore* core, PoolObject* builtinPool, Toplevel* toplevel, ToplevelTables& out, Namespace* defaultXmlNamespace)
{
    Traits* objectType = core->objectType;
    Traits* classType = core->classType;
    Traits* objectClassType = classTypeOf(builtinPool, objectType);
    Traits* classClassType = classTypeOf(builtinPool, classType);
    if (!objectType || !classType || !objectClassType || !classClassType || builtinPool->scripts.empty())
        return AbcFault { abcerror::kNoEntryPoint, 0, 0, {}, {} };

    out.abcEnv = std::make_unique<AbcEnv>(builtinPool, nullptr);
    AbcEnv* abcEnv = out.abcEnv.get();
    Traits* script = builtinPool->scripts.back();
    out.objectInstances = std::make_unique<VTable>(objectType, nullptr, toplevel);
    out.classInstances = std::make_unique<VTable>(classType, out.objectInstances.get(), toplevel);
    out.objectClass = std::make_unique<VTable>(objectClassType, out.classInstances.get(), toplevel);
    out.objectClass->setInstanceTable(out.objectInstances.get());
    out.classClass = std::make_unique<VTable>(classClassType, out.classInstances.get(), toplevel);
    out.classClass->setInstanceTable(out.classInstances.get());
    // Each class object runs in the scope its class was made in; its instances see the class
    // object too.
    auto objectClassTypes = ScopeTypeChain::create(objectClassType, nullptr, {}, script, nullptr);
    auto objectTypes = ScopeTypeChain::create(objectType, objectClassTypes.get(), {}, objectClassType, nullptr);
    auto classClassTypes = ScopeTypeChain::create(classClassType, objectClassTypes.get(), {}, objectClassType, nullptr);
    auto classTypes = ScopeTypeChain::create(classType, classClassTypes.get(), {}, classClassType, nullptr);
    out.objectClassScope
        = std::make_unique<ScopeChain>(out.objectClass.get(), abcEnv, objectClassTypes, nullptr, defaultXmlNamespace);
    out.objectScope = std::make_unique<ScopeChain>(
        out.objectInstances.get(), abcEnv, objectTypes, out.objectClassScope.get(), defaultXmlNamespace);
    out.classClassScope = std::make_unique<ScopeChain>(
        out.classClass.get(), abcEnv, classClassTypes, out.objectClassScope.get(), defaultXmlNamespace);
    out.classScope = std::make_unique<ScopeChain>(
        out.classInstances.get(), abcEnv, classTypes, out.classClassScope.get(), defaultXmlNamespace);
    out.objectClass->setScope(out.objectClassScope.get());
    out.objectInstances->setScope(out.objectScope.get());
    out.classClass->setScope(out.classClassScope.get());
    out.classInstances->setScope(out.classScope.get());
    try {
        for (VTable* table :
            { out.objectInstances.get(), out.classInstances.get(), out.objectClass.get(), out.classClass.get() })
            table->resolve(abcEnv);
    } catch (const AbcFault& fault) {
        return fault;
    }
    // FIXME: the Object and Class class closures with their prototypes and the entry point's
    // global object, which fill the scope values, come with the script object classes.
    return prepareActionPool(out.abcEnv.get(), out.objectInstances.get(), toplevel, out.scripts);
}

} // namespace pondrak
