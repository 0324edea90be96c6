#pragma once

#include "foundation/containers/ByteQueue.h"

#include <cstdint>
#include <memory>

namespace foundation {

class ChunkedStreamStore;

// A byte queue over a chunked stream store, for loads that may read their data again:
// everything written stays in the store, and the read position can be moved back.
class StreamBackedQueue final : public ByteQueue {
public:
    // Takes the store and starts it.
    explicit StreamBackedQueue(std::unique_ptr<ChunkedStreamStore> store);
    ~StreamBackedQueue() override;

    bool write(const void* bytes, uint32_t count) override;
    bool consume(uint32_t count) override;
    // True when every written byte has been read.
    bool isEmpty() const override { return m_readPosition >= m_total; }
    uint32_t available() const override { return static_cast<uint32_t>(m_total - m_readPosition); }
    // Kept for the interface; the store is not capped.
    void setLimit(int64_t limit) override { m_limit = limit ? limit : -1; }
    uint64_t totalWritten() const override { return m_total; }
    uint32_t read(void* destination, uint32_t count, bool peek) override;
    void reset() override;
    // Moves the read position; a position past the written bytes is ignored.
    void seek(uint64_t position) override;
    uint64_t readPosition() const override { return m_readPosition; }

private:
    uint64_t m_readPosition { 0 };
    uint64_t m_total { 0 };
    int64_t m_limit { -1 };
    std::unique_ptr<ChunkedStreamStore> m_store;
};

} // namespace foundation
