/*
 * Drives the heap across its soft and hard limits and checks which listeners are told, in what
 * order and with which status pair. The size is moved mainly by signalled external memory, so a
 * limit can be reached to the exact page. Three RecordingListeners write into one journal; on a
 * release request they may give memory back, which decides whether the next one is asked.
 */
#include "HeapTestSupport.h"

#include "gc/GCHeap.h"

#include <algorithm>
#include <memory>

namespace grumel {
namespace {

using testing::HeapTest;
using testing::RecordingListener;
using Journal = std::vector<std::pair<int, testing::StatusChange>>;

constexpr size_t kStatusPage = GCHeap::kBlockSize;
// Pairs hold the old and the new status as integers. { 0, 0 } is the request to release memory,
// the message on which a RecordingListener gives back its releaseBytes.
const testing::StatusChange kRelease { 0, 0 };
const testing::StatusChange kToSoftLimit { 1, 2 };
const testing::StatusChange kToNormal { 2, 1 };

class MemoryStatusTest : public HeapTest {
protected:
    // Decommit is off unless asked for, so that heap sizes move only as the tests say.
    GCHeap* createHeapWithListeners(uint64_t softLimit, uint64_t hardLimit, bool returnMemory = false)
    {
        GCHeapConfig config = smallConfig(256);
        config.returnMemory = returnMemory;
        config.heapSoftLimit = softLimit;
        config.heapLimit = hardLimit;
        GCHeap* heap = createHeap(config);
        for (int name = 1; name <= 3; ++name) {
            m_listeners.push_back(std::make_unique<RecordingListener>(name, m_journal));
            heap->addStatusListener(m_listeners.back().get());
        }
        return heap;
    }

    // Pages of external pressure that take the heap to the given size.
    static size_t pressureFor(GCHeap* heap, size_t heapPages) { return (heapPages - heap->heapSize()) * kStatusPage; }

    // The listeners refer to the journal and the heap is handed plain pointers to the listeners.
    // Both live in the fixture, which outlasts the heap destroyed in TearDown.
    Journal m_journal;
    std::vector<std::unique_ptr<RecordingListener>> m_listeners;
};

TEST_F(MemoryStatusTest, SoftLimitCrossedAndLeftWithExternalPressure)
{
    GCHeap* heap = createHeapWithListeners(1000, UINT64_MAX);
    // pressureFor returns bytes: from 256 pages to 1000 it gives 744 pages' worth. The target must
    // not be below the present size, as the subtraction is unsigned.
    heap->signalExternalAllocation(pressureFor(heap, 1000));
    EXPECT_TRUE(m_journal.empty()); // at the limit is not past it
    heap->signalExternalAllocation(kStatusPage);
    // All three are first asked for memory. Only when none gives any back does the status change
    // and a second round announce it.
    Journal expected { { 1, kRelease }, { 2, kRelease }, { 3, kRelease }, { 1, kToSoftLimit }, { 2, kToSoftLimit },
        { 3, kToSoftLimit } };
    EXPECT_EQ(m_journal, expected);
    EXPECT_EQ(heap->memoryStatus(), MemoryStatus::SoftLimit);

    m_journal.clear();
    heap->signalExternalDeallocation(kStatusPage);
    expected = { { 1, kToNormal }, { 2, kToNormal }, { 3, kToNormal } };
    EXPECT_EQ(m_journal, expected);
    EXPECT_EQ(heap->memoryStatus(), MemoryStatus::Normal);
}

TEST_F(MemoryStatusTest, SoftLimitLeftThroughDecommit)
{
    GCHeap* heap = createHeapWithListeners(1000, UINT64_MAX, true);
    std::vector<void*> blocks;
    while (heap->memoryStatus() == MemoryStatus::Normal)
        blocks.push_back(heap->alloc(100));
    EXPECT_EQ(m_journal.back().second, kToSoftLimit);
    for (void* block : blocks)
        heap->free(block);
    // Cleared after the frees, so that the messages checked below come from decommit alone.
    m_journal.clear();
    heap->decommit();
    EXPECT_LE(heap->heapSize(), 1000u);
    // Every listener hears of it once, starting wherever the rotating cursor stands.
    std::sort(m_journal.begin(), m_journal.end());
    Journal expected { { 1, kToNormal }, { 2, kToNormal }, { 3, kToNormal } };
    EXPECT_EQ(m_journal, expected);
}

TEST_F(MemoryStatusTest, ListenerThatGivesBackEnoughEndsTheRequest)
{
    GCHeap* heap = createHeapWithListeners(1000, UINT64_MAX);
    heap->signalExternalAllocation(pressureFor(heap, 1000));
    m_listeners[0]->releaseBytes = 10 * kStatusPage;
    heap->signalExternalAllocation(5 * kStatusPage);
    // The heap goes from 1000 to 1005 pages, and the first listener's 10 pages bring it to 995.
    // That is under the limit, so the other two are not asked and no status change is announced.
    Journal expected { { 1, kRelease } };
    EXPECT_EQ(m_journal, expected);
    EXPECT_EQ(heap->memoryStatus(), MemoryStatus::Normal);
}

TEST_F(MemoryStatusTest, HardLimitAsksForTheExcessAndATenth)
{
    GCHeap* heap = createHeapWithListeners(0, 2000);
    heap->signalExternalAllocation(pressureFor(heap, 2000));
    EXPECT_TRUE(m_journal.empty());
    // At 2100 pages the listeners are asked for 100 + 200 pages: 300 given back is not yet more than that.
    m_listeners[0]->releaseBytes = 300 * kStatusPage;
    m_listeners[1]->releaseBytes = 1 * kStatusPage;
    heap->signalExternalAllocation(100 * kStatusPage);
    Journal expected { { 1, kRelease }, { 2, kRelease } };
    EXPECT_EQ(m_journal, expected);
    // 2100 less the 300 and 1 pages given back. The 301st page satisfies the request, so the third
    // listener hears nothing.
    EXPECT_EQ(heap->heapSize(), 1799u);
    EXPECT_EQ(heap->memoryStatus(), MemoryStatus::Normal);
}

TEST_F(MemoryStatusTest, SuccessiveRequestsStartWithTheNextListener)
{
    GCHeap* heap = createHeapWithListeners(0, UINT64_MAX);
    // Gives the four releases of 10 pages below some external memory to be taken from.
    heap->signalExternalAllocation(100 * kStatusPage);
    for (auto& listener : m_listeners)
        listener->releaseBytes = 10 * kStatusPage;
    heap->signalExternalFreeMemory(5 * kStatusPage);
    heap->signalExternalFreeMemory(5 * kStatusPage);
    heap->signalExternalFreeMemory(5 * kStatusPage);
    heap->signalExternalFreeMemory(5 * kStatusPage);
    // Each request for 5 pages is met by the first listener asked, so the journal shows where each
    // one started; the fourth wraps round to listener 1.
    Journal expected { { 1, kRelease }, { 2, kRelease }, { 3, kRelease }, { 1, kRelease } };
    EXPECT_EQ(m_journal, expected);
}

TEST_F(MemoryStatusTest, NoReleaseRequestAtTheSoftLimit)
{
    GCHeap* heap = createHeapWithListeners(300, UINT64_MAX);
    heap->signalExternalAllocation(pressureFor(heap, 400));
    ASSERT_EQ(heap->memoryStatus(), MemoryStatus::SoftLimit);
    m_journal.clear();
    // The heap stands at 400 pages, past its limit of 300, and in that state the request is not
    // passed on to the listeners.
    heap->signalExternalFreeMemory(0xffffffff);
    EXPECT_TRUE(m_journal.empty());
}

class SelfRemovingListener : public MemoryStatusListener {
public:
    void memoryStatusChange(MemoryStatus, MemoryStatus) override
    {
        ++calls;
        GCHeap::instance()->removeStatusListener(this);
    }
    int calls { 0 };
};

TEST_F(MemoryStatusTest, ListenerMayRemoveItselfDuringANotification)
{
    GCHeap* heap = createHeapWithListeners(300, UINT64_MAX);
    // Lives on the test's own stack, so it has to be off the heap's list before the test body
    // ends; its first call sees to that.
    SelfRemovingListener leaving;
    heap->addStatusListener(&leaving);
    heap->signalExternalAllocation(pressureFor(heap, 400));
    // The one call is the release request. By the time the soft limit is announced the listener is
    // gone, and the other three are neither skipped nor told twice.
    EXPECT_EQ(leaving.calls, 1);
    Journal expected { { 1, kRelease }, { 2, kRelease }, { 3, kRelease }, { 1, kToSoftLimit }, { 2, kToSoftLimit },
        { 3, kToSoftLimit } };
    EXPECT_EQ(m_journal, expected);
    m_journal.clear();
    // Brings the heap from 400 to 200 pages, back under the limit, which the remaining three hear
    // of.
    heap->signalExternalDeallocation(200 * kStatusPage);
    EXPECT_EQ(m_journal.size(), 3u);
    EXPECT_EQ(leaving.calls, 1);
}

} // namespace
} // namespace grumel
