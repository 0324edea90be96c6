/*
 * Resolves qualified names to traits and scripts through chains of domains, and scripts to their
 * environments at run time. Each domain and pool holds definition tables plus caches of earlier
 * hits, and DomainMgr's lookups fill those caches only when asked to. Registration probes with the
 * same lookups without caching, so the first definition of a name stays in force. Script
 * environments have to be registered before findScriptEnv can return them.
 */
#include "vm/exec/loading/Domain.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/exec/loading/AbcEnv.h"

#include <unordered_set>

namespace pondrak {

Domain::Domain(Domain* parent)
{
    // The chain is flattened at construction: itself first, then the parent's chain. For C inside
    // B inside A it is C, B, A, so index 0 is the domain itself and the last entry is the root.
    m_chain.push_back(this);
    if (parent)
        m_chain.insert(m_chain.end(), parent->m_chain.begin(), parent->m_chain.end());
}

DomainEnv::DomainEnv(Domain* domain, DomainEnv* parent, Toplevel* toplevel)
    : memory(this)
    , m_domain(domain)
    , m_toplevel(toplevel)
{
    m_chain.push_back(this);
    if (parent)
        m_chain.insert(m_chain.end(), parent->m_chain.begin(), parent->m_chain.end());
}

Toplevel* DomainEnv::toplevel() const
{
    // The nearest environment that has a toplevel wins, so a child without one uses its
    // ancestor's.
    for (DomainEnv* env : m_chain) {
        if (env->m_toplevel)
            return env->m_toplevel;
    }
    return nullptr;
}

// Private names fail this test, and addNamedScript then keeps them in the pool's own table instead
// of the domain's.
bool isDomainWide(const NamespaceKey& ns)
{
    return ns.kind != NamespaceKind::Private;
}

namespace {

template <typename Value, typename Table> Value lookupTable(Table& table, const QualifiedName& name)
{
    auto it = table.find(name);
    // A stored null reads the same as a missing name.
    return it == table.end() ? nullptr : it->second;
}

// The search through a chain of domains: caches first, then the definitions from the root
// down, so that a base domain's definition hides a child's.
template <typename Value, typename CacheOf, typename TableOf>
Value searchDomains(Domain* domain, const QualifiedName& name, LookupCaching caching, CacheOf cacheOf, TableOf tableOf)
{
    const std::vector<Domain*>& chain = domain->chain();
    // Caches are read even with LookupCaching::None; that setting only stops writes.
    for (size_t i = 0; i < chain.size(); ++i) {
        if (Value hit = lookupTable<Value>(cacheOf(chain[i]), name)) {
            // Copies an ancestor's hit into the starting domain's cache, so the next search ends
            // at the first table.
            if (i > 0 && caching == LookupCaching::Cache)
                cacheOf(chain[0])[name] = hit;
            return hit;
        }
    }
    // Counts an unsigned index down to and including 0: a chain of three visits 2, 1, 0.
    for (size_t i = chain.size(); i-- > 0;) {
        if (Value hit = lookupTable<Value>(tableOf(chain[i]), name)) {
            if (caching == LookupCaching::Cache) {
                // The hit is also valid for the domain that defines it, because every domain above
                // it was searched first and missed. At i = 0 that is the starting domain, which
                // the next line covers.
                if (i > 0)
                    cacheOf(chain[i])[name] = hit;
                cacheOf(chain[0])[name] = hit;
            }
            return hit;
        }
    }
    // Misses are not cached, so a definition added later can still be found.
    return nullptr;
}

} // namespace

Traits* DomainMgr::findTraitsInDomains(Domain* domain, const QualifiedName& name, LookupCaching caching)
{
    return searchDomains<Traits*>(
        domain, name, caching, [](Domain * d) -> auto& { return d->namedTraitsCache; },
        [](Domain * d) -> auto& { return d->namedTraits; });
}

MethodInfo* DomainMgr::findScriptInDomains(Domain* domain, const QualifiedName& name, LookupCaching caching)
{
    return searchDomains<MethodInfo*>(
        domain, name, caching, [](Domain * d) -> auto& { return d->namedScriptsCache; },
        [](Domain * d) -> auto& { return d->namedScripts; });
}

Traits* DomainMgr::findTraits(PoolObject* pool, const QualifiedName& name, LookupCaching caching)
{
    if (Traits* hit = lookupTable<Traits*>(pool->namedTraitsCache, name))
        return hit;
    Traits* found = findTraitsInDomains(pool->domain, name, caching);
    // The pool's own table comes last, so a definition in the domain chain hides one of the same
    // name in the pool.
    if (!found)
        found = lookupTable<Traits*>(pool->namedTraits, name);
    if (found && caching == LookupCaching::Cache)
        pool->namedTraitsCache[name] = found;
    return found;
}

MethodInfo* DomainMgr::findScript(PoolObject* pool, const QualifiedName& name, LookupCaching caching)
{
    if (MethodInfo* hit = lookupTable<MethodInfo*>(pool->namedScriptsCache, name))
        return hit;
    MethodInfo* found = findScriptInDomains(pool->domain, name, caching);
    if (!found)
        found = lookupTable<MethodInfo*>(pool->namedScripts, name);
    if (found && caching == LookupCaching::Cache)
        pool->namedScriptsCache[name] = found;
    return found;
}

Traits* DomainMgr::findTraitsByNamespaces(
    PoolObject* pool, std::string_view name, const std::vector<NamespaceKey>& namespaces)
{
    if (name.empty() || namespaces.empty())
        return nullptr;
    Traits* result = nullptr;
    for (const NamespaceKey& ns : namespaces) {
        Traits* found = findTraits(pool, { name, ns }, LookupCaching::Cache);
        if (!found)
            continue;
        // Two namespaces that lead to the same traits are no conflict; only two different traits
        // are. kAmbiguousTraits is a marker, so callers must compare against it before using the
        // result as a type.
        if (result && result != found)
            return kAmbiguousTraits;
        result = found;
    }
    return result;
}

void DomainMgr::addNamedTraits(PoolObject* pool, const QualifiedName& name, Traits* traits)
{
    // If the name is already visible anywhere in the chain, the new traits are dropped without
    // notice.
    if (!findTraitsInDomains(pool->domain, name, LookupCaching::None))
        pool->domain->namedTraits[name] = traits;
}

void DomainMgr::addPoolTraits(PoolObject* pool, const QualifiedName& name, Traits* traits)
{
    // Searches the pool as well as the domain chain, so a name known in either place is left as it
    // is.
    if (!findTraits(pool, name, LookupCaching::None))
        pool->namedTraits[name] = traits;
}

// Returns the script that holds the name afterwards, so a result other than the argument tells the
// caller that an earlier script won.
MethodInfo* DomainMgr::addNamedScript(PoolObject* pool, const QualifiedName& name, MethodInfo* script)
{
    if (isDomainWide(name.ns)) {
        if (MethodInfo* found = findScriptInDomains(pool->domain, name, LookupCaching::None))
            return found;
        pool->domain->namedScripts[name] = script;
        return script;
    }
    if (MethodInfo* found = findScript(pool, name, LookupCaching::None))
        return found;
    pool->namedScripts[name] = script;
    return script;
}

MethodEnv* DomainMgr::scriptEnvForMethod(DomainEnv* domainEnv, MethodInfo* scriptInit)
{
    if (auto it = domainEnv->scriptEnvs.find(scriptInit); it != domainEnv->scriptEnvs.end())
        return it->second;
    const std::vector<DomainEnv*>& chain = domainEnv->chain();
    // Starts at 1 because entry 0 is this environment, whose table was just searched.
    for (size_t i = 1; i < chain.size(); ++i) {
        // Only the environment of the domain that the script's pool belongs to is consulted. If it
        // has no entry yet, the answer is null and nothing is stored, so a later call can succeed.
        if (chain[i]->domain() != scriptInit->pool()->domain)
            continue;
        auto it = chain[i]->scriptEnvs.find(scriptInit);
        if (it == chain[i]->scriptEnvs.end())
            return nullptr;
        // Kept locally so that the next request skips the walk.
        domainEnv->scriptEnvs[scriptInit] = it->second;
        return it->second;
    }
    return nullptr;
}

MethodEnv* DomainMgr::findScriptEnv(AbcEnv* abcEnv, const QualifiedName& name)
{
    MethodInfo* script = findScript(abcEnv->pool(), name, LookupCaching::Cache);
    if (!script || !abcEnv->domainEnv())
        return nullptr;
    return scriptEnvForMethod(abcEnv->domainEnv(), script);
}

void DomainMgr::registerScriptEnvs(AbcEnv* abcEnv, const std::vector<MethodEnv*>& scriptEnvs)
{
    // The name tables are keyed by name, while the test below is by method. The set turns them
    // around, and a script listed under several names goes in once.
    std::unordered_set<MethodInfo*> named;
    for (const auto& [name, script] : abcEnv->pool()->namedScripts)
        named.insert(script);
    for (const auto& [name, script] : abcEnv->pool()->domain->namedScripts)
        named.insert(script);
    for (MethodEnv* env : scriptEnvs) {
        // Null entries and scripts that hold no name are passed over. A script that lost all its
        // names to earlier definitions therefore gets no entry here.
        if (env && named.count(env->method()))
            abcEnv->domainEnv()->scriptEnvs[env->method()] = env;
    }
}

} // namespace pondrak
