#pragma once

#include <cstdint>

namespace foundation {

// The process-wide counters of network memory, read by the telemetry's memory figures:
// bytes held in the buffers of network streams (URL streams, sockets, the output of
// connections) and bytes held in the message buffers of net connections. Each buffer keeps
// its share of one counter up to date as it grows and shrinks; a change is one relaxed
// atomic add, never work per byte.
enum class NetworkBufferKind : uint8_t { Stream, Message };

uint64_t networkBufferBytes();
uint64_t netMessageBufferBytes();

// Adds a signed change to a counter, for buffers filled on one thread and emptied on another.
void addNetworkBufferBytes(NetworkBufferKind kind, int64_t change);

// One buffer's share of a counter: set to what the buffer holds after each change; the share
// goes back when the buffer goes. Used by one thread at a time, as its buffer is.
class NetworkBufferShare {
public:
    explicit NetworkBufferShare(NetworkBufferKind kind = NetworkBufferKind::Stream)
        : m_kind(kind)
    {
    }
    ~NetworkBufferShare() { set(0); }
    NetworkBufferShare(const NetworkBufferShare&) = delete;
    NetworkBufferShare& operator=(const NetworkBufferShare&) = delete;

    void set(uint64_t bytes);
    uint64_t bytes() const { return m_bytes; }

private:
    NetworkBufferKind m_kind;
    uint64_t m_bytes { 0 };
};

} // namespace foundation
