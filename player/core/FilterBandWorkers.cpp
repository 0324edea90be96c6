#include "player/core/FilterBandWorkers.h"

#include "player/core/CorePlayer.h"
#include "player/globals/CTGlobals.h"

#include <algorithm>
#include <utility>

namespace player {

int FilterBandWorkers::acquire(int maximum)
{
    // Workers of an earlier split not yet waited for are given back first.
    waitAll();
    if (!m_pool || m_pool->isDisabled())
        return 0;
    int32_t wanted = std::clamp(maximum, 0, kMaxFilterWorkers);
    m_reservedCount = m_pool->reserveIdleWorkers(wanted, m_reserved, true);
    return m_reservedCount;
}

void FilterBandWorkers::run(int worker, std::function<void()> band)
{
    if (worker < 0 || worker >= m_reservedCount || !m_reserved[worker]) {
        band();
        return;
    }
    m_bands[worker] = std::move(band);
    ++m_bandsHandedOut;
    m_reserved[worker]->startCall(BackgroundTaskType::FilterOperation, &FilterBandWorkers::runBand, &m_bands[worker]);
}

void FilterBandWorkers::waitAll()
{
    for (int i = 0; i < m_reservedCount; ++i) {
        // A reserved worker given no band returns at once and is free again.
        m_reserved[i]->waitForCompletion();
        m_reserved[i] = nullptr;
        m_bands[i] = nullptr;
    }
    m_reservedCount = 0;
}

void FilterBandWorkers::runBand(void* band)
{
    (*static_cast<std::function<void()>*>(band))();
}

int runFilterOverPool(BackgroundWorkManager* pool, int32_t contentVersion,
    const std::function<void(const glimt::render::FilterRouteContext&)>& run)
{
    glimt::render::FilterRouteContext routes;
    routes.contentVersion = contentVersion;
    if (pool) {
        routes.multiCore = !pool->isDisabled();
        routes.idleWorkers = pool->reserveIdleWorkers(15, nullptr, true);
    }
    FilterBandWorkers bands(pool);
    routes.workers = &bands;
    run(routes);
    bands.waitAll();
    return bands.bandsHandedOut();
}

void LegacyFilterBands::runFilter(const std::function<void(const glimt::render::FilterRouteContext&)>& run)
{
    m_bandsLent += runFilterOverPool(m_player.globals().backgroundWork(), m_player.contentVersion(), run);
}

} // namespace player
