#pragma once

// What a remote shared object needs of the connection it is bound to: a way to queue its
// messages. A server connection sends them on its stream 0; tests record them.

#include <cstdint>
#include <string>
#include <vector>

namespace player {

class SharedObjectChannel {
public:
    virtual ~SharedObjectChannel() = default;
    // The server's URL as the connection was given it; an object connects only to a connection
    // whose path is its own.
    virtual std::string sharedObjectURI() const = 0;
    // Queues a shared-object message (type 19, or 16 for objects coded in AMF3) stamped with the
    // player's time.
    virtual void sendSharedObjectMessage(uint8_t type, const std::vector<uint8_t>& payload, uint32_t time) = 0;
};

} // namespace player
