#pragma once

#include "gc/GCHeap.h"
#include "gc/MemoryStatus.h"
#include "platform/VMPI.h"
#include "platform/VirtualMemory.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace grumel::testing {

// Collects what the heap writes through its log.
inline std::string& capturedLog()
{
    static std::string text;
    return text;
}

inline void captureLog()
{
    capturedLog().clear();
    vmpiSetLogHook([](const char* text) { capturedLog() += text; });
}

// Each test runs in its own process, so a test may create and destroy the
// process-wide heap as it likes; the fixture leaves none behind.
class HeapTest : public ::testing::Test {
protected:
    static GCHeapConfig smallConfig(uint64_t initialSize = 256)
    {
        GCHeapConfig config;
        config.initialSize = initialSize;
        return config;
    }

    GCHeap* createHeap(const GCHeapConfig& config)
    {
        GCHeap::enterLockInit();
        GCHeap::init(config);
        return GCHeap::instance();
    }

    void TearDown() override
    {
        platform::setVirtualMemoryFaultHook(nullptr);
        if (GCHeap::instance())
            GCHeap::destroy();
        vmpiSetLogHook(nullptr);
    }
};

using StatusChange = std::pair<int, int>;

// Records what it is told, under a name, into a shared journal; when asked for
// memory it may release some.
class RecordingListener : public MemoryStatusListener {
public:
    RecordingListener(int name, std::vector<std::pair<int, StatusChange>>& journal)
        : m_name(name)
        , m_journal(journal)
    {
    }

    void memoryStatusChange(MemoryStatus oldStatus, MemoryStatus newStatus) override
    {
        m_journal.push_back({ m_name, { static_cast<int>(oldStatus), static_cast<int>(newStatus) } });
        if (oldStatus == MemoryStatus::None && releaseBytes)
            GCHeap::instance()->signalExternalDeallocation(releaseBytes);
    }

    size_t releaseBytes { 0 };

private:
    int m_name;
    std::vector<std::pair<int, StatusChange>>& m_journal;
};

// Counts the blocks on a free list.
inline size_t freeListLength(const GCHeap* heap, int index)
{
    const HeapBlock* sentinel = &heap->partition().freeLists[index];
    size_t count = 0;
    for (const HeapBlock* block = sentinel->next; block != sentinel; block = block->next)
        ++count;
    return count;
}

} // namespace grumel::testing

namespace grumel::testing {

// Walks the block table and the free lists and checks that they agree with each
// other and with the heap's counters.
inline void expectHeapConsistent(const GCHeap* heap)
{
    const HeapPartition& partition = heap->partition();
    size_t inUse = 0;
    size_t freeBlocks = 0;
    size_t uncommitted = 0;
    size_t index = 0;
    while (index < partition.blocksLength) {
        uint64_t previousSize = 0;
        for (;;) {
            ASSERT_LT(index, partition.blocksLength);
            const HeapBlock& block = partition.blocks[index];
            ASSERT_EQ(block.sizePrevious, previousSize) << "entry " << index;
            if (block.size == 0) {
                ++index; // run end
                break;
            }
            ASSERT_NE(block.baseAddr, nullptr) << "entry " << index;
            for (size_t page = 1; page < block.size; ++page) {
                ASSERT_EQ(partition.blocks[index + page].baseAddr, nullptr) << "entry " << index + page;
                ASSERT_EQ(partition.blocks[index + page].size, 0u) << "entry " << index + page;
            }
            const HeapBlock& next = partition.blocks[index + block.size];
            if (next.size) {
                ASSERT_EQ(next.baseAddr, block.endAddr()) << "entry " << index;
            }
            if (block.isFree()) {
                ++freeBlocks;
                ASSERT_EQ(block.next->prev, &block);
                ASSERT_EQ(block.prev->next, &block);
                if (!block.committed) {
                    uncommitted += block.size;
                }
            } else {
                inUse += block.size;
                ASSERT_TRUE(block.committed);
            }
            ASSERT_EQ(heap->addrToBlock(block.baseAddr), &block) << "entry " << index;
            previousSize = block.size;
            index += block.size;
        }
    }
    EXPECT_EQ(inUse + heap->directlyMappedPages(), heap->allocatedPages());
    EXPECT_EQ(uncommitted, heap->decommittedPages());
    size_t listed = 0;
    for (int list = 0; list < GCHeap::kNumFreeLists; ++list) {
        const HeapBlock* sentinel = &partition.freeLists[list];
        for (const HeapBlock* block = sentinel->next; block != sentinel; block = block->next) {
            ++listed;
            ASSERT_GE(block, partition.blocks);
            ASSERT_LT(block, partition.blocks + partition.blocksLength);
            ASSERT_GT(block->size, 0u);
        }
    }
    EXPECT_EQ(listed, freeBlocks);
}

} // namespace grumel::testing
