/*
 * Queues bytes in a linked chain of heap blocks that grows at the tail and is read from the head.
 * write() gets room from grow() and, like read(), finds its starting block with blockAt(). read()
 * and consume() advance the read offset, after which recyclePassedBlocks() moves finished blocks
 * to the tail and lowers both offsets by their size. Once a block exists, the write offset stays
 * below m_allocated, so both offsets fall inside the chain.
 */
#include "foundation/containers/ChainedBuffer.h"

#include "gc/SystemAlloc.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace foundation {

namespace {

constexpr uint32_t blockGranule = 65536;
// A block starts with the next link and the data size, then its data.
constexpr uint32_t headerSize = 12;
constexpr uint32_t smallestTarget = 8192;

// Changed by grow() and freeAll() of every buffer; relaxed order is enough because the counter
// guards no other data.
std::atomic<uint64_t> blockBytes { 0 };

} // namespace

// The header is packed to 12 bytes, so its fields are read and written as bytes.
struct ChainedBuffer::Block {
    Block* next() const
    {
        Block* link;
        std::memcpy(&link, bytes(), sizeof(link));
        return link;
    }
    void setNext(Block* link) { std::memcpy(bytes(), &link, sizeof(link)); }
    uint32_t size() const
    {
        uint32_t size;
        std::memcpy(&size, bytes() + sizeof(Block*), sizeof(size));
        return size;
    }
    void setSize(uint32_t size) { std::memcpy(bytes() + sizeof(Block*), &size, sizeof(size)); }
    uint8_t* data() { return bytes() + headerSize; }
    const uint8_t* data() const { return bytes() + headerSize; }

private:
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }
};

// Ties the layout to 8-byte pointers: the link fills bytes 0 to 7, the size bytes 8 to 11, and the
// data starts at byte 12.
static_assert(sizeof(void*) + sizeof(uint32_t) == headerSize);

uint64_t ChainedBuffer::totalBlockBytes()
{
    return blockBytes.load(std::memory_order_relaxed);
}

void ChainedBuffer::setLimit(int64_t limit)
{
    // Zero and negative limits become -1, which grow() takes as no limit; larger values stop at
    // INT32_MAX.
    m_limit = limit ? static_cast<int32_t>(std::clamp<int64_t>(limit, -1, INT32_MAX)) : -1;
}

bool ChainedBuffer::grow(uint32_t count)
{
    uint64_t target = std::max<uint64_t>(static_cast<uint64_t>(m_allocated) + count, smallestTarget);
    uint64_t doubled = 2 * static_cast<uint64_t>(m_allocated);
    // The limit trims only the doubling; a target needed to fit count is used even when it lies
    // above the limit.
    if (m_limit >= 0)
        doubled = std::min<uint64_t>(doubled, static_cast<uint64_t>(m_limit));
    target = std::max(target, doubled);
    // Offsets are 32-bit: a buffer never holds 4 GB.
    if (target > 0xFFFFFFFFull - blockGranule)
        return false;
    while (m_allocated < target) {
        // Rounds data plus header up to whole granules. A first small write has target 8192, and
        // 8192 + 12 rounds up to 65536, leaving 65524 data bytes. One block covers the target, so
        // a failed allocation leaves the chain as it was.
        uint64_t bytes = (target - m_allocated + headerSize + blockGranule - 1) / blockGranule * blockGranule;
        auto* block = static_cast<Block*>(grumel::systemAlloc(static_cast<size_t>(bytes), grumel::kSystemAllocCanFail));
        if (!block)
            return false;
        uint32_t size = static_cast<uint32_t>(bytes - headerSize);
        block->setNext(nullptr);
        block->setSize(size);
        if (m_tail)
            m_tail->setNext(block);
        else
            m_head = block;
        m_tail = block;
        m_allocated += size;
        blockBytes.fetch_add(size, std::memory_order_relaxed);
    }
    return true;
}

ChainedBuffer::Block* ChainedBuffer::blockAt(uint32_t offset, uint32_t& offsetInBlock) const
{
    Block* block = m_head;
    while (block && offset >= block->size()) {
        offset -= block->size();
        block = block->next();
    }
    offsetInBlock = offset;
    return block;
}

bool ChainedBuffer::write(const void* bytes, uint32_t count)
{
    if (!count)
        return true;
    if (static_cast<uint64_t>(m_writeOffset) + count > 0xFFFFFFFFull)
        return false;
    // An exact fit grows too, which keeps the write offset strictly below m_allocated.
    if (m_writeOffset + count >= m_allocated && !grow(count))
        return false;
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    uint32_t offsetInBlock;
    Block* block = blockAt(m_writeOffset, offsetInBlock);
    // Only the first block is entered part way. With 65524-byte blocks, 100 bytes written at
    // offset 65500 put 24 in one block and 76 in the next.
    for (uint32_t left = count; left; block = block->next(), offsetInBlock = 0) {
        uint32_t chunk = std::min(left, block->size() - offsetInBlock);
        std::memcpy(block->data() + offsetInBlock, source, chunk);
        source += chunk;
        left -= chunk;
    }
    m_writeOffset += count;
    return true;
}

uint32_t ChainedBuffer::read(void* destination, uint32_t count, bool peek)
{
    // Never past what was written, whatever the caller asks for.
    count = std::min(count, available());
    if (!destination || !count)
        return 0;
    uint8_t* target = static_cast<uint8_t*>(destination);
    uint32_t offsetInBlock;
    Block* block = blockAt(m_readOffset, offsetInBlock);
    for (uint32_t left = count; left; block = block->next(), offsetInBlock = 0) {
        uint32_t chunk = std::min(left, block->size() - offsetInBlock);
        std::memcpy(target, block->data() + offsetInBlock, chunk);
        target += chunk;
        left -= chunk;
    }
    if (!peek) {
        // Unlike consume(), a read that empties the queue does not go through reset(), so its
        // blocks stay allocated.
        m_readOffset += count;
        recyclePassedBlocks();
    }
    return count;
}

bool ChainedBuffer::consume(uint32_t count)
{
    if (count > available())
        return false;
    if (count == available()) {
        reset();
        return true;
    }
    m_readOffset += count;
    recyclePassedBlocks();
    return true;
}

void ChainedBuffer::recyclePassedBlocks()
{
    // With two 65524-byte blocks, a read offset of 70000 and a write offset of 80000, the first
    // block goes to the tail and the offsets become 4476 and 14476.
    while (m_head && m_readOffset >= m_head->size()) {
        Block* passed = m_head;
        uint32_t size = passed->size();
        m_head = passed->next();
        if (!m_head) {
            // The only block: it becomes the head again.
            m_head = passed;
        } else {
            // The old link must be cleared, or the chain would close into a ring.
            passed->setNext(nullptr);
            m_tail->setNext(passed);
            m_tail = passed;
        }
        m_readOffset -= size;
        m_writeOffset -= size;
    }
}

void ChainedBuffer::reset()
{
    m_readOffset = 0;
    m_writeOffset = 0;
    // The smallest block holds 65524 bytes, so a buffer with any block passes this test, and
    // pointers from readPointer() end here.
    if (m_allocated > smallestTarget)
        freeAll();
}

void ChainedBuffer::freeAll()
{
    for (Block* block = m_head; block;) {
        Block* next = block->next();
        blockBytes.fetch_sub(block->size(), std::memory_order_relaxed);
        grumel::systemFree(block);
        block = next;
    }
    m_head = m_tail = nullptr;
    m_allocated = 0;
    m_readOffset = 0;
    m_writeOffset = 0;
}

uint32_t ChainedBuffer::contiguousAvailable() const
{
    if (!m_head)
        return 0;
    // Bytes in later blocks are not counted, so the result can be less than available().
    return std::min(available(), m_head->size() - m_readOffset);
}

const uint8_t* ChainedBuffer::readPointer() const
{
    return m_head ? m_head->data() + m_readOffset : nullptr;
}

uint32_t ChainedBuffer::blockCount() const
{
    uint32_t count = 0;
    for (Block* block = m_head; block; block = block->next())
        ++count;
    return count;
}

} // namespace foundation
