/*
 * Makes and owns the method environments, scope chains and dispatch tables of one block. Making an
 * environment and registering it are separate steps: newMethodEnv stores it for ownership, and
 * methodEnv finds it by index after registerMethodEnv has entered it in m_methods. The raw
 * pointers handed out stay valid as the vectors grow, since growth moves the owning pointers and
 * not the objects.
 */
#include "vm/exec/loading/AbcEnv.h"

#include "gc/GCRoot.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScopeChain.h"
#include "vm/exec/execution/MethodEnvOperations.h"
#include "vm/exec/execution/ScriptEnv.h"
#include "vm/core/VTable.h"

namespace pondrak {

AbcEnv::AbcEnv(PoolObject* pool, CodeContext* codeContext)
    : m_pool(pool)
    , m_codeContext(codeContext)
    , m_methods(pool->methods.size(), nullptr)
{
}

AbcEnv::~AbcEnv() = default;

VTable* AbcEnv::adopt(std::unique_ptr<VTable> table)
{
    m_tables.push_back(std::move(table));
    return m_tables.back().get();
}

ScopeChain* AbcEnv::adopt(std::unique_ptr<ScopeChain> scope)
{
    m_scopes.push_back(std::move(scope));
    return m_scopes.back().get();
}

namespace {

template <typename Env>
std::unique_ptr<MethodEnv> makeEnv(MethodInfo* method, Toplevel* toplevel, ScopeChain* scope, CodeContext* codeContext)
{
    // With a scope, the toplevel and code context are taken from it and the ones passed in are
    // ignored.
    auto env = scope ? std::make_unique<Env>(method, toplevelOfScope(scope), codeContextOfScope(scope), scope)
                     : std::make_unique<Env>(method, toplevel, codeContext);
    installEntries(env.get());
    return env;
}

} // namespace

MethodEnv* AbcEnv::newMethodEnv(MethodInfo* method, Toplevel* toplevel, ScopeChain* scope, EnvKind kind)
{
    // The check comes before anything is made, so a fault adds no environment to the block.
    if (scope)
        checkScope(method, scope);
    switch (kind) {
    case EnvKind::Method:
        m_environments.push_back(makeEnv<MethodEnv>(method, toplevel, scope, m_codeContext));
        break;
    case EnvKind::Function:
        m_environments.push_back(makeEnv<FunctionEnv>(method, toplevel, scope, m_codeContext));
        break;
    case EnvKind::Script:
        m_environments.push_back(makeEnv<ScriptEnv>(method, toplevel, scope, m_codeContext));
        break;
    }
    return m_environments.back().get();
}

AbcEnv::ScriptLookup* AbcEnv::scriptLookups(grumel::GC* gc)
{
    if (!m_scriptLookups) {
        m_scriptLookups = std::make_unique<ScriptLookup[]>(kScriptLookupCount);
        // The root spans the whole array, so its size has to follow the entry count. Later calls
        // return the same table and ignore their gc argument.
        m_scriptLookupsRoot
            = std::make_unique<grumel::GCRoot>(gc, m_scriptLookups.get(), sizeof(ScriptLookup) * kScriptLookupCount);
    }
    return m_scriptLookups.get();
}

bool AbcEnv::registerMethodEnv(MethodEnv* env)
{
    int32_t index = env->method()->methodIndex();
    // An index has meaning within its own pool alone, so a method of another pool is turned away
    // even when its index would fit.
    if (index < 0 || env->method()->pool() != m_pool || static_cast<size_t>(index) >= m_methods.size())
        return false;
    if (m_methods[index])
        return false;
    m_methods[index] = env;
    return true;
}

} // namespace pondrak
