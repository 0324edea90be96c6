/*
 * Sets up and tears down the loading state of one core: its domains, its parsed pools and the void
 * and null types, which belong to no pool. The constructor puts void in the builtin domain, while
 * adoptPool and newDomain keep ownership here and hand out plain pointers. Pools made from a
 * descriptor are also noted in that descriptor under the core's identity, so a later load can find
 * them. Those records are shared between cores, and the functions here that touch them hold one
 * process-wide lock.
 */
#include "vm/exec/loading/LoaderCore.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/exec/CompiledAbc.h"
#include "vm/exec/types/TraitsResolver.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace pondrak {

namespace {

// Guards the pool records of every descriptor (see recordedPool).
std::mutex& descriptorRecordsLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

LoaderCore::LoaderCore()
{
    m_builtinDomain = newDomain(nullptr);
    // The void type is no class of any block; every block sees it in the builtin domain.
    m_voidType = std::make_unique<Traits>(nullptr, nullptr, TraitsKind::Instance, 0, 0);
    m_voidType->qualifiedName = { "void", {} };
    m_voidType->isFinal = true;
    m_voidType->setBuiltinType(BUILTIN_void);
    m_builtinDomain->namedTraits[m_voidType->qualifiedName] = m_voidType.get();
    // The type of null has no name a script could write; it exists for the type tests.
    m_nullType = std::make_unique<Traits>(nullptr, nullptr, TraitsKind::Instance, 0, 0);
    m_nullType->qualifiedName = { "null", {} };
    m_nullType->isFinal = true;
    m_nullType->setBuiltinType(BUILTIN_null);
}

// The body runs before the members are destroyed, so the records naming this core's pools are gone
// before m_ownedPools frees the pools themselves.
LoaderCore::~LoaderCore()
{
    // The descriptors are static records that outlive the core: drop this core's entries.
    std::lock_guard<std::mutex> guard(descriptorRecordsLock());
    for (CompiledAbcDescriptor* d : m_recordedDescriptors) {
        // remove_if keeps the order of the entries of other cores, which recordedPool relies on to
        // find the newest one.
        LoadedPool* end = std::remove_if(
            d->loadedPoolsBegin, d->loadedPoolsEnd, [&](const LoadedPool& p) { return p.core == identity(); });
        d->loadedPoolsEnd = end;
        if (d->loadedPoolsBegin == d->loadedPoolsEnd) {
            std::free(d->loadedPoolsBegin);
            d->loadedPoolsBegin = d->loadedPoolsEnd = d->loadedPoolsCapacity = nullptr;
        }
    }
}

Domain* LoaderCore::newDomain(Domain* parent)
{
    m_domains.push_back(std::make_unique<Domain>(parent));
    return m_domains.back().get();
}

// The pool lives as long as the core; `pools` holds a plain pointer to it in the order of
// adoption.
PoolObject* LoaderCore::adoptPool(std::unique_ptr<PoolObject> pool)
{
    m_ownedPools.push_back(std::move(pool));
    pools.push_back(m_ownedPools.back().get());
    return pools.back();
}

PoolObject* LoaderCore::loadedPool(const CompiledAbcDescriptor* descriptor)
{
    return recordedPool(descriptor, identity());
}

PoolObject* LoaderCore::recordedPool(const CompiledAbcDescriptor* descriptor, const AvmCore* identity)
{
    std::lock_guard<std::mutex> guard(descriptorRecordsLock());
    // Walks back from the end, so that the newest of several records for one core wins.
    for (const LoadedPool* entry = descriptor->loadedPoolsEnd; entry != descriptor->loadedPoolsBegin;) {
        --entry;
        if (entry->core == identity && entry->pool)
            return entry->pool;
    }
    return nullptr;
}

void LoaderCore::recordLoadedPool(CompiledAbcDescriptor* d, PoolObject* pool)
{
    std::lock_guard<std::mutex> guard(descriptorRecordsLock());
    if (d->loadedPoolsEnd == d->loadedPoolsCapacity) {
        size_t count = static_cast<size_t>(d->loadedPoolsEnd - d->loadedPoolsBegin);
        // Capacity goes from 0 to 4, then 8, 16 and so on. realloc on the initial null pointer
        // acts as malloc, and it may move the block, so all three pointers are set again from
        // `count`, taken before the call.
        size_t capacity = count ? count * 2 : 4;
        auto* grown = static_cast<LoadedPool*>(std::realloc(d->loadedPoolsBegin, capacity * sizeof(LoadedPool)));
        if (!grown)
            std::abort();
        d->loadedPoolsBegin = grown;
        d->loadedPoolsEnd = grown + count;
        d->loadedPoolsCapacity = grown + capacity;
    }
    *d->loadedPoolsEnd++ = { pool, identity() };
    // A descriptor is listed once however many pools it records, since the destructor drops all of
    // this core's entries in one pass.
    if (std::find(m_recordedDescriptors.begin(), m_recordedDescriptors.end(), d) == m_recordedDescriptors.end())
        m_recordedDescriptors.push_back(d);
}

} // namespace pondrak
