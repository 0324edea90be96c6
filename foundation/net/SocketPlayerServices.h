#pragma once

class CorePlayer;

namespace foundation {

// What the socket classes need of the players they serve, beyond what the
// registry of asynchronous operations asks. The player core installs its
// implementation once; until then every player reads as current content that
// is never busy, and server sockets are not offered.
class SocketPlayerServices {
public:
    static void install(SocketPlayerServices* services);
    static SocketPlayerServices* installed();

    // The content (file-format) version that governs the running code.
    virtual int calcContentVersion(CorePlayer* player) = 0;
    // The lowest content version recorded for the running application.
    virtual int lowestContentVersion(CorePlayer* player) = 0;
    // True while either of the player's busy counters is positive: the network
    // pump leaves the player's connections alone then.
    virtual bool isNetworkBusy(CorePlayer* player) = 0;

protected:
    ~SocketPlayerServices() = default;
};

// Server sockets exist for applications whose content is all newer than version 30.
bool isServerSocketSupported(CorePlayer* player);

} // namespace foundation
