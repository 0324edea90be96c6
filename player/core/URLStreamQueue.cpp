/*
 * Holds the ids of opened URL streams until the next frame step, then starts them in the order
 * they were queued. enqueue stores an id, or cancels its operation at once when the source refuses
 * loads, which the registry source does while the player quits or terminates. process looks each
 * id up again, so an operation that has gone in the meantime is skipped. The registry source also
 * opens streams, answering -1 without an opener or a registry.
 */
#include "player/core/URLStreamQueue.h"

#include "foundation/net/NetworkASync.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTelemetry.h"

#include <utility>

namespace player {

void URLStreamQueue::enqueue(int64_t asyncId)
{
    if (m_source.refusesLoads()) {
        m_source.cancel(asyncId);
        return;
    }
    m_ids.push_back(asyncId);
}

void URLStreamQueue::process(bool flush)
{
    // An unavailable source leaves the ids queued for a later call, even on a flush.
    if (m_ids.empty() || !m_source.available())
        return;
    m_source.purgeFinished();
    // A stream that starts may open another: that one waits for the next frame.
    std::vector<int64_t> taken = std::exchange(m_ids, {});
    // A flush discards the taken ids: no stream is started or cancelled here.
    if (flush)
        return;
    for (int64_t id : taken) {
        StartableURLStream* stream = m_source.findStream(id);
        if (!stream)
            continue;
        m_source.reportRequestStart(stream->url(), id);
        stream->start();
    }
}

void RegistryURLStreamSource::reportRequestStart(const std::string& url, int64_t asyncId)
{
    PlayerTelemetry* telemetry = m_player.telemetry();
    if (!telemetry || !telemetry->isActive())
        return;
    telemetry->writeMarker(".network.request.time");
    telemetry->writeTextMetric(".network.requesturl", url);
    telemetry->writeUintMetric(".network.request.id", uint32_t(asyncId));
}

void RegistryURLStreamSource::purgeFinished()
{
    m_registry->purge(m_player.asyncHandle());
}

StartableURLStream* RegistryURLStreamSource::findStream(int64_t asyncId)
{
    foundation::NetworkASync* operation = m_registry->findById(asyncId);
    if (!operation)
        return nullptr;
    // Null also when the operation's stream is not a startable one; process skips it.
    return dynamic_cast<StartableURLStream*>(operation->getStream());
}

void RegistryURLStreamSource::cancel(int64_t asyncId)
{
    if (foundation::NetworkASync* operation = m_registry->findById(asyncId))
        operation->cancel();
}

int64_t RegistryURLStreamSource::openSendOnly(const URLSendRequest& request)
{
    if (!m_opener || !m_registry)
        return -1;
    return m_opener->openSendOnly(m_player, request);
}

int64_t RegistryURLStreamSource::openRead(const URLReadRequest& request, URLReadSink& sink)
{
    if (!m_opener || !m_registry)
        return -1;
    return m_opener->openRead(m_player, request, sink);
}

bool RegistryURLStreamSource::refusesLoads() const
{
    return m_player.isQuitting() || m_player.isTerminating();
}

} // namespace player
