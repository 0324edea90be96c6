#pragma once

// The player's background worker pool as the band workers a filter over bitmap data spreads
// its rows over (BitmapData.applyFilter): each band is a filter task of the pool.

#include "bitmap/VideoFrames.h"
#include "legacy/runtime/BitmapDataImpl.h"
#include "player/globals/BackgroundWork.h"
#include "render/software/RenderNode.h"

#include <functional>

namespace player {

class CorePlayer;

class FilterBandWorkers final : public glimt::bitmap::BandWorkers {
public:
    // The pool is borrowed; null or disabled (DisableMulticoreRenderer), it lends no worker
    // and every band runs on the calling thread.
    explicit FilterBandWorkers(BackgroundWorkManager* pool)
        : m_pool(pool)
    {
    }
    // Bands still out are waited for: their records live here.
    ~FilterBandWorkers() override { waitAll(); }
    FilterBandWorkers(const FilterBandWorkers&) = delete;
    FilterBandWorkers& operator=(const FilterBandWorkers&) = delete;

    // Reserves up to maximum idle workers (at most 15, the pool's last one included, as the
    // filters' band split does).
    int acquire(int maximum) override;
    // Hands the band to reserved worker `worker`; a band for no reserved worker runs here.
    void run(int worker, std::function<void()> band) override;
    // Waits for every reserved worker in turn and gives it back to the pool.
    void waitAll() override;

    // How many bands ran on the pool's workers since this was made.
    int bandsHandedOut() const { return m_bandsHandedOut; }

private:
    static constexpr int kMaxFilterWorkers = 15;
    static void runBand(void* band);

    BackgroundWorkManager* m_pool;
    BackgroundWorker* m_reserved[kMaxFilterWorkers] {};
    std::function<void()> m_bands[kMaxFilterWorkers];
    int m_reservedCount { 0 };
    int m_bandsHandedOut { 0 };
};

// Runs one filter over bitmap data with the routes of the pool (borrowed, may be null): its idle
// workers counted for the blur's choice of route and lent as bands to the other filters. Every
// worker is given back before this returns; the count of bands handed out is returned.
int runFilterOverPool(BackgroundWorkManager* pool, int32_t contentVersion,
    const std::function<void(const glimt::render::FilterRouteContext&)>& run);

// The player's pool lent to the legacy engine's BitmapData.applyFilter.
class LegacyFilterBands final : public legacy::FilterBandHost {
public:
    // The player is borrowed; its pool and content version are asked on each run.
    explicit LegacyFilterBands(CorePlayer& player)
        : m_player(player)
    {
    }
    void runFilter(const std::function<void(const glimt::render::FilterRouteContext&)>& run) override;
    // How many bands ran on the pool's workers since this was made.
    int bandsLent() const { return m_bandsLent; }

private:
    CorePlayer& m_player;
    int m_bandsLent { 0 };
};

} // namespace player
