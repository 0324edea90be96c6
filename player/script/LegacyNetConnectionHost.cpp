/*
 * Answers a legacy net connection's questions from the movie's security context and the player
 * core, both held by reference and so needed for as long as this host lives.
 */
#include "player/script/LegacyNetConnectionHost.h"

#include "player/core/CorePlayer.h"
#include "player/globals/CTGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"

namespace player {

LegacyNetConnectionHost::LegacyNetConnectionHost(PlayerAvmCore& core, SecurityContext& movie)
    : m_core(core)
    , m_movie(movie)
{
}

std::string LegacyNetConnectionHost::movieURL() const
{
    return m_movie.url();
}

bool LegacyNetConnectionHost::mayConnect(const std::string& url)
{
    // The URL is judged as data, and any result but kAccessAllowed counts as a refusal.
    return m_core.security().checkLoadURL(m_movie, url, neturl::AccessKind::Data) == kAccessAllowed;
}

std::string LegacyNetConnectionHost::peerRelayHost()
{
    return m_core.corePlayer().globals().configuration().turnProxy;
}

} // namespace player
