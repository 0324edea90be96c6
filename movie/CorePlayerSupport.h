#pragma once

#include "foundation/memory/ChunkPool.h"
#include "gc/GCRoot.h"
#include "movie/PlayerSurfaceCacheItem.h"

#include <cstddef>
#include <cstdint>

namespace grumel {
class GC;
}

namespace movie {

// The timing-jitter values of the player's platform globals: the configured
// "TimerJitterMicroseconds" and "EventJitterMicroseconds" (at most 1000, 0 when not set),
// with the exemptions of a domain when one is given. The player's globals implement it.
class JitterConfiguration {
public:
    virtual uint32_t getTimerJitter(const char* domain) = 0;
    virtual uint32_t getEventJitter(const char* domain) = 0;

protected:
    ~JitterConfiguration() = default;
};

class GCInterface;

// What the player core keeps beside its own work: the default bodies of a few of its
// virtual operations, its timing jitter read once, its observer of the collector's sweeps
// and reaps, and the software renderer's chunk pools. The player derives from it and
// answers the legacy engine's collector hooks and its scratch-surface state.
class CorePlayerSupport : public ScratchSurfaceOwner {
public:
    CorePlayerSupport() = default;
    virtual ~CorePlayerSupport();
    CorePlayerSupport(const CorePlayerSupport&) = delete;
    CorePlayerSupport& operator=(const CorePlayerSupport&) = delete;

    // The base player has no GL context; the device player makes and drops one.
    virtual void destroyGLContext() { }
    virtual bool createGLContext() { return false; }
    virtual void setExecuteInBackground(bool executeInBackground) { m_executeInBackground = executeInBackground; }
    virtual bool getExecuteInBackground() { return m_executeInBackground; }

    // Reads both jitter values from the platform globals, for no domain, the first time
    // only: later changes of the configuration do not reach a player that has read them.
    void readJitterSettings();
    uint32_t eventJitterMicroseconds() const { return m_eventJitterMicroseconds; }
    uint32_t timerJitterMicroseconds() const { return m_timerJitterMicroseconds; }

    // Starts observing the player's collector. The player stops before it destroys the
    // collector, whose last sweep would otherwise reach a player that is going away.
    void observeCollector(grumel::GC* gc);
    void stopObservingCollector();
    GCInterface* gcInterface() const { return m_gcInterface; }
    // Sweeps completed since the player started observing its collector.
    uint32_t sweepCount() const { return m_sweepCount; }

    // The legacy engine's part in sweeps and reaps.
    virtual void sweepLegacyNameTable() = 0;
    virtual void pinLegacyStackObjects() = 0;
    virtual void unpinLegacyStackObjects() = 0;
    virtual void forgetReapedObject(void* object) = 0;

    // The renderer's pools of a pool set for a setting (0 to 15).
    foundation::ChunkPoolSet& getChunkPools(int setIndex, int32_t setting) { return m_chunkPools.get(setIndex, setting); }
    void freeChunkPools() { m_chunkPools.freeAll(); }

protected:
    virtual JitterConfiguration& jitterConfiguration() = 0;

private:
    friend class GCInterface;

    bool m_executeInBackground { false };
    bool m_jitterSettingsRead { false };
    uint32_t m_eventJitterMicroseconds { 0 };
    uint32_t m_timerJitterMicroseconds { 0 };
    GCInterface* m_gcInterface { nullptr };
    uint32_t m_sweepCount { 0 };
    foundation::ChunkPoolSets m_chunkPools;
};

// The player's observer of its collector: the legacy engine drops dead names before each
// sweep and pins what its operand stacks hold across each reap.
class GCInterface : public grumel::GCObserver {
public:
    GCInterface(grumel::GC* gc, CorePlayerSupport* player);

    void beforeSweep() override;
    void afterSweep() override;
    void beforeReap() override;
    void afterReap() override;
    void beforeReapObject(void* object) override;

    // Lives in zero-filled memory of the runtime allocator.
    static void* operator new(size_t size);
    static void operator delete(void* object);

private:
    CorePlayerSupport* m_player;
};

// Whether the content loaded by the runtime host's player uses the newer API versions:
// its API version index is above 48. What the answer switches is its user's choice.
class ApiVersionProbe {
public:
    // Made by the platform's component factory.
    static ApiVersionProbe* create();

    virtual ~ApiVersionProbe() = default;
    virtual bool check();

    static void* operator new(size_t size);
    static void operator delete(void* object);
};

// How the probe reaches the runtime host's player: the host installs a query of the API
// version index that its player keeps for its loaded content. Without one there is no
// loaded content and the probe answers false.
using ApiVersionIndexQuery = int32_t (*)();
void setApiVersionIndexQuery(ApiVersionIndexQuery query);

} // namespace movie
