#include "player/core/PlayerURLStreamSource.h"

#include "foundation/net/NetworkASync.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTelemetry.h"

namespace player {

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
