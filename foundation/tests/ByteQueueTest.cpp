/*
 * Tests two byte queues: ChainedBuffer, which keeps its bytes in a chain of memory blocks, and
 * StreamBackedQueue, which keeps them in a ChunkedStreamStore. The buffer tests write seeded
 * patterns, read or consume them, and check the bytes together with block counts and allocation
 * sizes. One test drives the buffer with random traffic beside a std::deque and expects both to
 * agree after each step. The stream queue runs over VectorStore, an in-memory store that reports
 * its starts through a counter owned by the test.
 */
#include "foundation/containers/ChainedBuffer.h"
#include "foundation/containers/ChunkedStreamStore.h"
#include "foundation/containers/StreamBackedQueue.h"

#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace foundation {

namespace {

// The data bytes in one 64 KB block, 65524. The expected allocations are worked out from it, so
// they break if the buffer's block size changes.
constexpr uint32_t blockData = 65536 - 12;

// The bytes step by 7 modulo 256: seed 1 gives 1, 8, 15 and so on. As 7 is odd, the sequence
// repeats after 256 bytes and not sooner, so data shifted by fewer bytes than that does not
// compare equal.
std::vector<uint8_t> pattern(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// A store over a growable vector, standing in for the media streams' store.
class VectorStore : public ChunkedStreamStore {
public:
    // The counter stays with the test and must outlive the store; the test can still read it after
    // the queue has taken the store over.
    explicit VectorStore(int* starts)
        : m_starts(starts)
    {
    }
    bool start() override
    {
        ++*m_starts;
        return true;
    }
    bool setPosition(uint64_t target, Origin, uint64_t* position) override
    {
        // A target equal to the size is allowed, since that is where appending starts. A target
        // beyond it fails and leaves both positions as they were.
        if (target > m_bytes.size())
            return false;
        m_position = target;
        *position = target;
        return true;
    }
    bool read(void* destination, uint32_t count, uint32_t* readCount) override
    {
        // Reading at or near the end is no failure: the count is clipped, down to 0. The
        // subtraction cannot wrap, because m_position stays within the size.
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, m_bytes.size() - m_position));
        std::memcpy(destination, m_bytes.data() + m_position, n);
        m_position += n;
        *readCount = n;
        return true;
    }
    bool write(const void* bytes, uint32_t count) override
    {
        // Writing inside the data keeps the size and writing past the end grows it: with 50 bytes
        // held, 5 bytes at position 10 leave 50, and at position 48 they make 53.
        m_bytes.resize(std::max<uint64_t>(m_bytes.size(), m_position + count));
        std::memcpy(m_bytes.data() + m_position, bytes, count);
        m_position += count;
        return true;
    }
    bool reset() override
    {
        m_bytes.clear();
        m_position = 0;
        // Going through start() makes a reset count as another start.
        return start();
    }

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_position { 0 };
    int* m_starts;
};

} // namespace

TEST(ChainedBuffer, FirstWriteTakesOneBlock)
{
    // The total covers the blocks of other buffers too, so the test compares differences and not
    // absolute values.
    uint64_t before = ChainedBuffer::totalBlockBytes();
    ChainedBuffer buffer;
    EXPECT_TRUE(buffer.isEmpty());
    std::vector<uint8_t> bytes = pattern(10, 1);
    ASSERT_TRUE(buffer.write(bytes.data(), 10));
    EXPECT_EQ(buffer.allocated(), blockData);
    EXPECT_EQ(buffer.blockCount(), 1u);
    EXPECT_EQ(ChainedBuffer::totalBlockBytes() - before, blockData);
    EXPECT_EQ(buffer.available(), 10u);

    // 10 + 65524 reaches the end of the block, so a second block comes first.
    std::vector<uint8_t> more = pattern(blockData, 2);
    ASSERT_TRUE(buffer.write(more.data(), blockData));
    EXPECT_EQ(buffer.blockCount(), 2u);
    EXPECT_EQ(buffer.allocated(), 2 * blockData);

    // The blocks must go back now, while the buffer is still alive, and not just in its
    // destructor.
    buffer.freeAll();
    EXPECT_EQ(ChainedBuffer::totalBlockBytes(), before);
}

TEST(ChainedBuffer, ReadingPastTheHeadRecyclesIt)
{
    ChainedBuffer buffer;
    std::vector<uint8_t> bytes = pattern(blockData + 100, 3);
    ASSERT_TRUE(buffer.write(bytes.data(), blockData - 10));
    // The first write stopped 10 bytes short of the block's end, so these 110 bytes need a second
    // block: 65514 + 110 = 65624.
    ASSERT_TRUE(buffer.write(bytes.data() + blockData - 10, 110));
    ASSERT_EQ(buffer.blockCount(), 2u);

    // 65564 bytes take in the whole first block and 40 bytes of the second, which leaves 65624 -
    // 65564 = 60.
    std::vector<uint8_t> out(blockData + 40);
    EXPECT_EQ(buffer.read(out.data(), static_cast<uint32_t>(out.size()), false), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin()));
    // The head went to the tail; the offsets dropped by one block's data.
    EXPECT_EQ(buffer.blockCount(), 2u);
    EXPECT_EQ(buffer.available(), 60u);
    EXPECT_EQ(buffer.allocated(), 2 * blockData);
    EXPECT_EQ(buffer.contiguousAvailable(), 60u);
    EXPECT_EQ(buffer.readPointer()[0], bytes[blockData + 40]);

    // Writing on fills the recycled block without allocating.
    uint64_t total = ChainedBuffer::totalBlockBytes();
    std::vector<uint8_t> next = pattern(blockData, 9);
    // The write offset is 100 after the drop, so this write ends at 100 + 65424 = 65524, within
    // the two blocks already held.
    ASSERT_TRUE(buffer.write(next.data(), blockData - 100));
    EXPECT_EQ(ChainedBuffer::totalBlockBytes(), total);
    EXPECT_EQ(buffer.blockCount(), 2u);
    std::vector<uint8_t> rest(60 + blockData - 100);
    EXPECT_EQ(buffer.read(rest.data(), static_cast<uint32_t>(rest.size()), false), rest.size());
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 60, bytes.begin() + blockData + 40));
    EXPECT_TRUE(std::equal(rest.begin() + 60, rest.end(), next.begin()));
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(ChainedBuffer, PeekConsumeAndReset)
{
    ChainedBuffer buffer;
    std::vector<uint8_t> bytes = pattern(100, 5);
    buffer.write(bytes.data(), 100);
    uint8_t peeked[10];
    EXPECT_EQ(buffer.read(peeked, 10, true), 10u);
    EXPECT_EQ(buffer.available(), 100u);
    // A null destination reads nothing and takes nothing out; the count of 100 below would show a
    // loss.
    EXPECT_EQ(buffer.read(nullptr, 10, false), 0u);

    // Consuming more than is queued is refused as a whole, not clipped as a read is.
    EXPECT_FALSE(buffer.consume(101));
    EXPECT_EQ(buffer.available(), 100u);
    EXPECT_TRUE(buffer.consume(30));
    uint8_t next;
    buffer.read(&next, 1, false);
    EXPECT_EQ(next, bytes[30]);
    // Reading more than is queued gives only what is there.
    std::vector<uint8_t> all(500);
    // 100 bytes less the 30 consumed and the 1 read leave 69. As a peek, this keeps them queued
    // for the consume below.
    EXPECT_EQ(buffer.read(all.data(), 500, true), 69u);

    // Consuming exactly what is queued resets the buffer; its blocks go.
    EXPECT_TRUE(buffer.consume(69));
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(buffer.blockCount(), 0u);
    EXPECT_EQ(buffer.allocated(), 0u);
}

TEST(ChainedBuffer, LimitCapsDoubling)
{
    std::vector<uint8_t> bytes = pattern(blockData, 1);
    // Brings a buffer to two blocks and then forces a third allocation. 65523 + 1 reaches the end
    // of the first block exactly, which already calls for a second one.
    auto fill = [&](ChainedBuffer& buffer) {
        buffer.write(bytes.data(), blockData - 1);
        buffer.write(bytes.data(), 1);
        // This holds with and without a limit, since doubling 65524 bytes adds just one block of
        // that size.
        EXPECT_EQ(buffer.allocated(), 2 * blockData);
        buffer.write(bytes.data(), blockData);
    };
    // Without a limit the growth doubles the allocation, here with one 128 KB block.
    ChainedBuffer doubling;
    fill(doubling);
    // Doubling 131048 asks for as much again; a 128 KB block offers 131060, so the total is
    // 262108.
    EXPECT_EQ(doubling.allocated(), 2 * blockData + 131072 - 12);
    EXPECT_EQ(doubling.blockCount(), 3u);
    // With a limit it grows only by what the write needs.
    ChainedBuffer capped;
    // The limit does not refuse data: the buffer holds far more than 100 bytes afterwards. It
    // turns off the doubling.
    capped.setLimit(100);
    fill(capped);
    EXPECT_EQ(capped.allocated(), 3 * blockData);
}

TEST(ChainedBuffer, MatchesAPlainQueueUnderRandomTraffic)
{
    // The fixed seed repeats the same traffic on each run, so a failing step number can be
    // reproduced.
    std::mt19937 generator(11);
    ChainedBuffer buffer;
    std::deque<uint8_t> reference;
    // Runs on across writes and wraps at 256, so a lost or repeated byte puts the later ones out
    // of step.
    uint8_t counter = 0;
    for (int step = 0; step < 3000; ++step) {
        uint32_t size = std::uniform_int_distribution<uint32_t>(0, 40000)(generator);
        switch (generator() % 3) {
        case 0: {
            std::vector<uint8_t> bytes(size);
            for (uint8_t& b : bytes)
                b = counter++;
            ASSERT_TRUE(buffer.write(bytes.data(), size));
            reference.insert(reference.end(), bytes.begin(), bytes.end());
            break;
        }
        case 1: {
            std::vector<uint8_t> out(size);
            uint32_t got = buffer.read(out.data(), size, generator() % 4 == 0);
            ASSERT_EQ(got, std::min<size_t>(size, reference.size()));
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + got, reference.begin())) << step;
            // Whether the read was a peek is seen from the sizes: after a peek they still agree
            // and the reference keeps its bytes, after a real read they differ and the same bytes
            // are erased.
            if (buffer.available() != reference.size())
                reference.erase(reference.begin(), reference.begin() + got);
            break;
        }
        default: {
            bool consumed = buffer.consume(size);
            ASSERT_EQ(consumed, size <= reference.size());
            if (consumed)
                reference.erase(reference.begin(), reference.begin() + size);
            break;
        }
        }
        ASSERT_EQ(buffer.available(), reference.size()) << step;
        // The contiguous run stops at a block's end, so it may be shorter than what is queued.
        ASSERT_LE(buffer.contiguousAvailable(), buffer.available());
    }
}

TEST(StreamBackedQueue, ReadsWrittenBytesAndReportsEmpty)
{
    // Declared before the queue, so it is destroyed after the store that points to it.
    int starts = 0;
    StreamBackedQueue queue(std::make_unique<VectorStore>(&starts));
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(queue.isEmpty());
    std::vector<uint8_t> bytes = pattern(50, 4);
    ASSERT_TRUE(queue.write(bytes.data(), 50));
    EXPECT_TRUE(queue.write(nullptr, 0));
    EXPECT_FALSE(queue.isEmpty());
    EXPECT_EQ(queue.available(), 50u);
    EXPECT_EQ(queue.totalWritten(), 50u);

    uint8_t out[20];
    EXPECT_EQ(queue.read(out, 20, true), 20u);
    EXPECT_EQ(queue.readPosition(), 0u);
    EXPECT_EQ(queue.read(out, 20, false), 20u);
    EXPECT_EQ(out[19], bytes[19]);
    EXPECT_EQ(queue.readPosition(), 20u);
    // Unlike ChainedBuffer, this queue clips an oversized consume: the 30 bytes left go and the
    // call succeeds.
    EXPECT_TRUE(queue.consume(1000));
    EXPECT_EQ(queue.readPosition(), 50u);
    EXPECT_TRUE(queue.isEmpty());

    // The data stays: a load can go back and read it again.
    queue.seek(10);
    EXPECT_FALSE(queue.isEmpty());
    queue.seek(51);
    // Seeking to 51 lies past the 50 bytes written, so it is ignored and the position stays at 10.
    EXPECT_EQ(queue.readPosition(), 10u);
    EXPECT_EQ(queue.read(out, 5, false), 5u);
    EXPECT_EQ(out[0], bytes[10]);

    queue.reset();
    // The queue's reset reaches the store's reset, which starts it a second time.
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.totalWritten(), 0u);
}

} // namespace foundation
