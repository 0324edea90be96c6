#pragma once

// The clock the chunk reader and writer time the handshake and acknowledgements with: the
// connection's time in milliseconds.

#include <cstdint>

namespace netconn {

class ConnectionClock {
public:
    virtual ~ConnectionClock() = default;
    virtual int32_t getTime() = 0;
};

} // namespace netconn
