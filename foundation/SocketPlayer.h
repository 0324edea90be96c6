#pragma once

class CorePlayer;

// What the socket classes need of the player they serve; the player core
// implements it.
class SocketPlayer {
public:
    // The player as the asynchronous operations know it.
    virtual CorePlayer* corePlayer() = 0;
    // The content (file-format) version that governs the running code.
    virtual int calcContentVersion() const = 0;
    // The lowest content version recorded for the running application.
    virtual int lowestContentVersion() const = 0;
    // True while either of the player's busy counters is positive: the network
    // pump leaves the player's connections alone then.
    virtual bool isNetworkBusy() const = 0;
    virtual bool isBeingDestroyed() const = 0;
    virtual bool isTerminating() const = 0;

protected:
    ~SocketPlayer() = default;
};

// Server sockets exist for applications whose content is all newer than version 30.
bool isServerSocketSupported(const SocketPlayer& player);
