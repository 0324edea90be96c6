#pragma once

#include "legacy/runtime/XMLSocket.h"
#include "player/security/SecurityForward.h"

#include <memory>
#include <string>

namespace player {

class PlayerAvmCore;

// The player's sockets as the legacy XMLSocket uses them, for the code of one legacy movie (its
// security context): the sandbox's check of the host, the hosts a player that disables sockets still
// reaches, the socket policy's permission for "xmlsocket://" + host + ":" + port, then a TCP
// connection of the player (`foundation::SocketConnection`), whose news the player's network pump
// brings to the legacy socket on the player's thread.
class LegacyXMLSocketTransport final : public legacy::XMLSocketTransport {
public:
    LegacyXMLSocketTransport(PlayerAvmCore& core, SecurityContext& movie);

    std::string movieHost() const override;
    bool mayReach(const std::string& host) const override;
    std::unique_ptr<legacy::XMLSocketChannel> open(const std::string& host, int32_t port,
        legacy::XMLSocketEvents& events) override;

    class Channel;

private:
    PlayerAvmCore& m_core;
    SecurityContext& m_movie;
};

} // namespace player
