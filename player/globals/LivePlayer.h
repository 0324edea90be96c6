#pragma once

#include <cstdint>

namespace player {

// What the process globals read of a live player: whether it is paused and how much video and
// audio it plays. A player registers itself with the globals for as long as it lives
// (CTGlobals::addPlayerInstance); the globals know it only through this face, so they stay
// below the player.
class LivePlayer {
public:
    virtual bool isPaused() const = 0;
    virtual int32_t videoActivityCount() const = 0;
    virtual int32_t audioActivityCount() const = 0;
    // The kilobytes this player holds, as another player's telemetry reports them.
    virtual uint32_t telemetryMemoryKB() const { return 0; }

protected:
    ~LivePlayer() = default;
};

} // namespace player
