/*
 * Drives a player from two repeating run-loop timers: the play timer runs whole frame ticks, the
 * network timer only services pending network operations. Both callbacks check that the player is
 * still alive before they enter its bracket, and the first one to find it gone kills both timers.
 * The stage view and the hooks are optional and are tested for null at each use.
 */
#include "host_ios/runtime/CTPlayerTimerGlue.h"

#include "foundation/net/SocketConnection.h"
#include "host_ios/runtime/PlayerEntryBracket.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"

namespace runtime {

CTPlayerTimerGlue::CTPlayerTimerGlue(player::CorePlayer* player, RunLoopTimers& timers)
    : m_player(player)
    , m_timers(timers)
{
}

CTPlayerTimerGlue::~CTPlayerTimerGlue()
{
    stopPlayTimer();
    stopNetworkTimer();
}

bool CTPlayerTimerGlue::startNetworkTimer()
{
    m_doNetworkTimer = m_timers.scheduleRepeating(0.01, [this] { doNetwork(); });
    return true;
}

void CTPlayerTimerGlue::stopNetworkTimer()
{
    m_timers.invalidate(m_doNetworkTimer);
    m_doNetworkTimer = 0;
}

bool CTPlayerTimerGlue::startPlayTimerWithMilliseconds(int32_t milliseconds)
{
    m_timers.invalidate(m_doPlayTimer);
    // The floating-point divisor keeps the fraction: 40 ms becomes 0.04 s, where integer division
    // would give 0.
    m_doPlayTimer = m_timers.scheduleRepeating(milliseconds / 1000.0, [this] { doPlay(); });
    return true;
}

void CTPlayerTimerGlue::stopPlayTimer()
{
    m_timers.invalidate(m_doPlayTimer);
    m_doPlayTimer = 0;
}

void CTPlayerTimerGlue::killTimers()
{
    // Nothing here resets this flag, so a timer started after this point still fires but its
    // callbacks return at once.
    m_didKillTimers = true;
    stopNetworkTimer();
    stopPlayTimer();
}

bool CTPlayerTimerGlue::isPlayerGone()
{
    // A player destroyed by a bracket (heap abort, GPU out of memory) takes its timers with it.
    if (m_player && player::CTGlobals::isPlayerInstanceAlive(m_player))
        return false;
    killTimers();
    return true;
}

void CTPlayerTimerGlue::doPlay()
{
    if (m_didKillTimers || isPlayerGone())
        return;
    player::CorePlayer* player = m_player;
    PlayerEntryBracket(player, [this, player] {
        if (m_hooks)
            m_hooks->checkProximityState();
        player->doPlay(true);
        // The tick may have destroyed its player: nothing touches a dead one.
        if (!player::CTGlobals::isPlayerInstanceAlive(player))
            return;
        // Without a stage view the flag stays false, so a view set later still gets its report on
        // the next tick. The flag is set before the call, so a tick nested in didLoad cannot
        // report twice.
        if (!m_firstFrameReported && m_stageView) {
            m_firstFrameReported = true;
            m_stageView->didLoad();
        }
        foundation::serviceNetworkOperations(player->asyncHandle());
        if (m_hooks && m_hooks->soundOutputFailed())
            m_hooks->pumpSoundOutput();
        if (m_stageView)
            m_stageView->tickDone(*player);
    });
}

void CTPlayerTimerGlue::doNetwork()
{
    if (!m_doNetworkTimer || m_didKillTimers || isPlayerGone())
        return;
    player::CorePlayer* player = m_player;
    PlayerEntryBracket(player, [player] { foundation::serviceNetworkOperations(player->asyncHandle()); });
}

} // namespace runtime
