#pragma once

#include "legacy/runtime/NetConnection.h"
#include "player/security/SecurityForward.h"

#include <string>

namespace player {

class PlayerAvmCore;

// The player's side of the legacy engine's net connections, for the code of one legacy movie:
// connect URLs are completed against the movie's URL and a server is reached only when the
// player's security layer lets the movie load from it; peer-to-peer connections go through the
// relay the player's configuration names.
class LegacyNetConnectionHost final : public legacy::NetConnectionHost {
public:
    LegacyNetConnectionHost(PlayerAvmCore& core, SecurityContext& movie);

    std::string movieURL() const override;
    bool mayConnect(const std::string& url) override;
    // The player's "RTMFPTURNProxy" setting.
    std::string peerRelayHost() override;

private:
    PlayerAvmCore& m_core;
    SecurityContext& m_movie;
};

} // namespace player
