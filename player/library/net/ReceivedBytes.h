#pragma once

#include "foundation/net/NetworkBuffers.h"

#include <cstdint>

namespace pondrak::bytes {
class ByteStore;
enum class ByteFault : uint8_t;
}

namespace player {

// Puts bytes that arrived after the unread bytes of a reader's store, the read position kept.
// What was read goes first, so that a reader that keeps up keeps the store small however much
// comes. A fault when the store cannot hold them.
pondrak::bytes::ByteFault appendReceivedBytes(pondrak::bytes::ByteStore& store, const uint8_t* bytes, uint32_t count);

// The bytes a network object's reader holds (a URL stream's load, a socket's input) as network
// buffer memory: the owner tells it the store after every change of its length.
class ReceivedBytesShare {
public:
    void follow(const pondrak::bytes::ByteStore* store);

private:
    foundation::NetworkBufferShare m_share;
};

} // namespace player
