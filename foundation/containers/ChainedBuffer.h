#pragma once

#include "foundation/containers/ByteQueue.h"

#include <cstdint>

namespace foundation {

// A byte queue over a chain of large blocks (multiples of 64 KB). Blocks the read position
// has passed move to the end of the chain for reuse, so a buffer in steady use allocates
// nothing. Offsets count from the start of the first block's data.
class ChainedBuffer final : public ByteQueue {
public:
    // Data bytes of every block that exists, across all buffers.
    static uint64_t totalBlockBytes();

    ChainedBuffer() = default;
    ~ChainedBuffer() override { freeAll(); }

    ChainedBuffer(const ChainedBuffer&) = delete;
    ChainedBuffer& operator=(const ChainedBuffer&) = delete;

    bool write(const void* bytes, uint32_t count) override;
    bool consume(uint32_t count) override;
    bool isEmpty() const override { return m_readOffset == m_writeOffset; }
    uint32_t available() const override { return m_writeOffset - m_readOffset; }
    void setLimit(int64_t limit) override;
    uint64_t totalWritten() const override { return 0; }
    uint32_t read(void* destination, uint32_t count, bool peek) override;
    // Empties the queue, releasing the blocks of a buffer that grew beyond 8192 bytes.
    void reset() override;
    void seek(uint64_t) override { }
    uint64_t readPosition() const override { return 0; }

    void freeAll();

    // The bytes of the first block after the read position: what can be handed on without
    // copying.
    uint32_t contiguousAvailable() const;
    const uint8_t* readPointer() const;
    uint32_t allocated() const { return m_allocated; }
    uint32_t blockCount() const;

private:
    struct Block;

    bool grow(uint32_t count);
    // Moves every block that lies wholly before the read position to the end of the chain.
    void recyclePassedBlocks();
    // The block holding offset, and the offset within it.
    Block* blockAt(uint32_t offset, uint32_t& offsetInBlock) const;

    Block* m_head { nullptr };
    Block* m_tail { nullptr };
    uint32_t m_allocated { 0 };
    int32_t m_limit { -1 };
    uint32_t m_readOffset { 0 };
    uint32_t m_writeOffset { 0 };
};

} // namespace foundation
