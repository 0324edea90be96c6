/*
 * Passes a movie's debugging requests on to the player's debugger session or telemetry connection.
 * Both are looked up again on each call and may be absent; the request is then dropped, or
 * answered with false.
 */
#include "player/core/PlayerMovieDebugSink.h"

#include "debug/telemetry/Telemetry.h"
#include "movie/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerDebuggerSession.h"
#include "player/core/PlayerTelemetrySession.h"

namespace player {

bool PlayerMovieDebugSink::rootMovieIsScriptVM() const
{
    // The first timeline counts as the root; without a timeline, or without a movie on it, the
    // answer is false.
    const std::vector<movie::ScriptThread*>& timelines = m_player.timelines();
    return !timelines.empty() && timelines.front()->movie() && timelines.front()->movie()->isScriptVM();
}

void PlayerMovieDebugSink::requestDebugger(const char* passwordDigest)
{
    if (PlayerDebuggerSession* session = m_player.debuggerSession())
        session->requestDebugger(passwordDigest ? passwordDigest : "");
}

bool PlayerMovieDebugSink::holdsRootStart(movie::ScriptPlayer& movie)
{
    PlayerDebuggerSession* session = m_player.debuggerSession();
    return session && session->holdsRootStart(movie);
}

void PlayerMovieDebugSink::enableDetailedMetrics(const uint8_t* passwordDigest)
{
    PlayerTelemetryConnection* telemetry = m_player.telemetryConnection();
    // Metrics start only on a session that is already active; a request that comes earlier is not
    // kept for later.
    if (telemetry && telemetry->player && telemetry->session && telemetry->session->isActive())
        telemetry->player->startDetailedMetrics(passwordDigest);
}

void PlayerMovieDebugSink::telemetryError(const char* text)
{
    PlayerTelemetryConnection* telemetry = m_player.telemetryConnection();
    if (telemetry && telemetry->session && text)
        telemetry->session->writeStringMetric(".tlm.detailedMetrics.error", text);
}

} // namespace player
