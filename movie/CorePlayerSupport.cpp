/*
 * Reads the player's jitter settings once, passes the collector's sweep and reap callbacks on to
 * the player, and answers a version question through an installed query. The player owns its
 * GCInterface, which points back to it without owning it. Legacy stack objects are pinned before a
 * reap and unpinned after it, so the two callbacks must stay paired.
 */
#include "movie/CorePlayerSupport.h"

#include "gc/SystemAlloc.h"

#include <atomic>

namespace movie {

// The derived player is already destroyed here and the legacy hooks are pure virtual in this
// class, so no sweep or reap may run by now.
CorePlayerSupport::~CorePlayerSupport()
{
    stopObservingCollector();
}

void CorePlayerSupport::readJitterSettings()
{
    if (m_jitterSettingsRead)
        return;
    JitterConfiguration& configuration = jitterConfiguration();
    m_timerJitterMicroseconds = configuration.getTimerJitter(nullptr);
    m_eventJitterMicroseconds = configuration.getEventJitter(nullptr);
    m_jitterSettingsRead = true;
}

void CorePlayerSupport::observeCollector(grumel::GC* gc)
{
    // Deletes an earlier observer first, so that observing again replaces it and the sweep count
    // restarts from 0.
    stopObservingCollector();
    m_gcInterface = new GCInterface(gc, this);
    m_sweepCount = 0;
}

void CorePlayerSupport::stopObservingCollector()
{
    delete m_gcInterface;
    m_gcInterface = nullptr;
}

GCInterface::GCInterface(grumel::GC* gc, CorePlayerSupport* player)
    : GCObserver(gc)
    , m_player(player)
{
}

void GCInterface::beforeSweep()
{
    m_player->sweepLegacyNameTable();
}

void GCInterface::afterSweep()
{
    m_player->m_sweepCount++;
}

void GCInterface::beforeReap()
{
    m_player->pinLegacyStackObjects();
}

void GCInterface::afterReap()
{
    m_player->unpinLegacyStackObjects();
}

void GCInterface::beforeReapObject(void* object)
{
    m_player->forgetReapedObject(object);
}

void* GCInterface::operator new(size_t size)
{
    return grumel::systemAlloc(size, grumel::kSystemAllocZero);
}

void GCInterface::operator delete(void* object)
{
    grumel::systemFree(object);
}

namespace {

std::atomic<ApiVersionIndexQuery> s_apiVersionIndexQuery { nullptr };

} // namespace

void setApiVersionIndexQuery(ApiVersionIndexQuery query)
{
    s_apiVersionIndexQuery.store(query, std::memory_order_release);
}

ApiVersionProbe* ApiVersionProbe::create()
{
    return new ApiVersionProbe;
}

bool ApiVersionProbe::check()
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces the query in between.
    ApiVersionIndexQuery query = s_apiVersionIndexQuery.load(std::memory_order_acquire);
    return query && query() > 48;
}

void* ApiVersionProbe::operator new(size_t size)
{
    return grumel::systemAlloc(size);
}

void ApiVersionProbe::operator delete(void* object)
{
    grumel::systemFree(object);
}

} // namespace movie
