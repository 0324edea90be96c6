#include "foundation/net/NetworkBuffers.h"

#include <atomic>

namespace foundation {

namespace {

// Shares come and go on many threads; only the sums are read, so no order is needed between
// the counters and anything else.
std::atomic<uint64_t> streamBufferBytes { 0 };
std::atomic<uint64_t> messageBufferBytes { 0 };

std::atomic<uint64_t>& counterOf(NetworkBufferKind kind)
{
    return kind == NetworkBufferKind::Message ? messageBufferBytes : streamBufferBytes;
}

} // namespace

uint64_t networkBufferBytes()
{
    return streamBufferBytes.load(std::memory_order_relaxed);
}

uint64_t netMessageBufferBytes()
{
    return messageBufferBytes.load(std::memory_order_relaxed);
}

void addNetworkBufferBytes(NetworkBufferKind kind, int64_t change)
{
    // Unsigned wrap-around makes a negative change a subtraction.
    counterOf(kind).fetch_add(static_cast<uint64_t>(change), std::memory_order_relaxed);
}

void NetworkBufferShare::set(uint64_t bytes)
{
    if (bytes == m_bytes)
        return;
    addNetworkBufferBytes(m_kind, static_cast<int64_t>(bytes - m_bytes));
    m_bytes = bytes;
}

} // namespace foundation
