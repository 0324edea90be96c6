#include "player/library/net/ReceivedBytes.h"

#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <cstring>

namespace player {

using pondrak::bytes::ByteFault;
using pondrak::bytes::ByteStore;

ByteFault appendReceivedBytes(ByteStore& store, const uint8_t* bytes, uint32_t count)
{
    uint32_t position = store.position();
    if (position == store.length()) {
        store.setLength(0);
        position = 0;
    } else if (position > (1u << 20) && position > store.length() / 2) {
        // Compacting only past a megabyte read keeps a reader that lags a little from moving
        // its bytes on every arrival.
        uint32_t kept = store.length() - position;
        std::memmove(store.data(), store.data() + position, kept);
        store.setLength(kept);
        position = 0;
    }
    store.setPosition(store.length());
    ByteFault fault = store.write(bytes, count);
    store.setPosition(position);
    return fault;
}

void ReceivedBytesShare::follow(const ByteStore* store)
{
    m_share.set(store ? store->length() : 0);
}

} // namespace player
