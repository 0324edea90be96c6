#pragma once

#include "movie/PlayerInterfaces.h"

#include <cstdint>

namespace player {

class CorePlayer;

// Where a movie's debugging tags reach the player: the enable-debugger tags ask the player's
// debugger session for a debugger (only a player launched for debugging has one; elsewhere the
// tags change nothing), and the enable-telemetry tag turns on the detailed metrics of the
// player's telemetry session when it streams to a profiler.
class PlayerMovieDebugSink final : public movie::DebuggerSink {
public:
    explicit PlayerMovieDebugSink(CorePlayer& player)
        : m_player(player)
    {
    }

    int debuggerDecision() const override { return m_decision; }
    void setDebuggerDecision(int decision) override { m_decision = decision; }
    bool rootMovieIsScriptVM() const override;
    void requestDebugger(const char* passwordDigest) override;
    void enableDetailedMetrics(const uint8_t* passwordDigest) override;
    void telemetryError(const char* text) override;
    bool holdsRootStart(movie::ScriptPlayer& movie) override;

private:
    CorePlayer& m_player;
    // 2 undecided; then 1 when script-VM movies may ask for the debugger, 0 for legacy ones.
    int m_decision { 2 };
};

} // namespace player
