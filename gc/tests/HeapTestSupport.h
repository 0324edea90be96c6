#pragma once

#include "gc/GCHeap.h"
#include "gc/MemoryStatus.h"
#include "platform/VirtualMemory.h"
#include "vm/platform/VMPI.h"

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
