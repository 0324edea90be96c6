#pragma once

#include <cstdint>

namespace foundation {

// A queue of bytes: written at one end, read or consumed at the other. Network code
// buffers its outgoing and incoming data in these. Queues do not lock.
class ByteQueue {
public:
    virtual ~ByteQueue() = default;

    // False when the bytes cannot be queued; nothing is then written.
    virtual bool write(const void* bytes, uint32_t count) = 0;
    // Drops count bytes from the front; false, changing nothing, when fewer are queued.
    virtual bool consume(uint32_t count) = 0;
    virtual bool isEmpty() const = 0;
    virtual uint32_t available() const = 0;
    // Caps growth; 0 removes the cap.
    virtual void setLimit(int64_t limit) = 0;
    virtual uint64_t totalWritten() const = 0;
    // Copies up to count bytes from the front; unless peek is set they leave the queue.
    // Returns the number of bytes copied.
    virtual uint32_t read(void* destination, uint32_t count, bool peek) = 0;
    virtual void reset() = 0;
    virtual void seek(uint64_t position) = 0;
    virtual uint64_t readPosition() const = 0;
};

} // namespace foundation
