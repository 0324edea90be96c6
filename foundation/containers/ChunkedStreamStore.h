#pragma once

#include <cstdint>

namespace foundation {

// The chunked in-memory byte store of the media streams, as the byte queues use it. The
// media streams implement it; a queue owns the store it is given and deletes it.
class ChunkedStreamStore {
public:
    enum class Origin { Start = 1 };

    virtual ~ChunkedStreamStore() = default;

    virtual bool start() = 0;
    // Positions the store; position receives where it now stands.
    virtual bool setPosition(uint64_t target, Origin origin, uint64_t* position) = 0;
    virtual bool read(void* destination, uint32_t count, uint32_t* readCount) = 0;
    virtual bool write(const void* bytes, uint32_t count) = 0;
    // Drops the current link and starts again; the result is that of start().
    virtual bool reset() = 0;
};

} // namespace foundation
