/*
 * Drives a heap into running out of memory inside callInEnterFrame and checks what is left
 * afterwards: the entry's result, the unwind objects, the listener's journal and the heap itself.
 * AbortTest supplies a heap limited to 300 pages with a listener attached, and an AbortRun carries
 * the resources and the request size into the callback and its findings back out. The resources
 * belong to the test body, outside the bracket, so they can still be read once the abort has cut
 * the callback short. Other tests work on bare EnterFrame objects, or on the heap's limits and its
 * list of collectors.
 */
#include "HeapTestSupport.h"

#include "gc/EnterFrame.h"
#include "gc/GCHeap.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace grumel {
namespace {

using testing::HeapTest;
using testing::RecordingListener;
using Journal = std::vector<std::pair<int, testing::StatusChange>>;

// A stand-in for a lock held across an entry: released by the abort.
class HeldResource : public AbortUnwindObject {
public:
    explicit HeldResource(bool removesItself = true)
        : m_removesItself(removesItself)
    {
    }

    // Must run inside a bracket, because it uses the thread's current frame without testing it for
    // null.
    void acquire()
    {
        held = true;
        EnterFrame::current()->addAbortUnwindObject(this);
    }

    void abortUnwind() override
    {
        ++unwinds;
        held = false;
        // With removesItself false the object stays registered after its call, so tests can mix
        // objects that leave the frame during the unwind with ones that don't.
        if (m_removesItself && enterFrame())
            enterFrame()->removeAbortUnwindObject(this);
    }

    bool held { false };
    int unwinds { 0 };

private:
    bool m_removesItself;
};

// holdResourcesAndOverflow acquires all three resources, so none may be null there;
// overflowInNestedBracket touches only the first two and accepts a null third.
struct AbortRun {
    HeldResource* resources[3];
    size_t pages;
    bool reachedAfterAbort;
    EnterFrame* innerFrame;
};

// Runs inside the bracket: no object with a destructor lives here.
void holdResourcesAndOverflow(void* data)
{
    AbortRun* run = static_cast<AbortRun*>(data);
    for (HeldResource* resource : run->resources)
        resource->acquire();
    // The tests ask for 280 pages, more than the 256 the heap starts with, and expect the 300-page
    // limit to turn the request into an abort. The next line therefore runs only if the allocation
    // returned.
    GCHeap::instance()->alloc(run->pages);
    run->reachedAfterAbort = true;
}

class AbortTest : public HeapTest {
protected:
    // The limit is read from the environment while the heap is created, so the variable is set
    // just before and removed straight after; otherwise heaps created by later tests would inherit
    // it.
    GCHeap* createLimitedHeap()
    {
        ::setenv("GRUMEL_HEAP_LIMIT", "300", 1);
        GCHeap* heap = createHeap(smallConfig(256));
        ::unsetenv("GRUMEL_HEAP_LIMIT");
        // Attached after creation, so the journal holds nothing from the building of the heap.
        heap->addStatusListener(&m_listener);
        return heap;
    }

    // The listener was asked for memory before the abort and heard of the abort once, last.
    void expectAbortHeardOnce()
    {
        // Guards the back() below. A failed ASSERT here returns from this helper only, and the
        // calling test goes on.
        ASSERT_FALSE(m_journal.empty());
        EXPECT_EQ(m_journal.back(), std::make_pair(1, testing::StatusChange { 1, 3 }));
        for (size_t i = 0; i + 1 < m_journal.size(); ++i)
            EXPECT_EQ(m_journal[i].second, testing::StatusChange(0, 0)) << i;
    }

    // Declared before the listener, which writes into it: members are destroyed in reverse order,
    // so the journal outlives its writer.
    Journal m_journal;
    RecordingListener m_listener { 1, m_journal };
};

TEST_F(AbortTest, OutOfMemoryUnwindsToEntryFrame)
{
    GCHeap* heap = createLimitedHeap();
    ASSERT_EQ(heap->config().heapLimit, 300u);
    HeldResource first;
    // Stays registered after its unwind call, between two objects that remove themselves.
    HeldResource second(false);
    HeldResource third;
    AbortRun run { { &first, &second, &third }, 280, false, nullptr };
    testing::captureLog();

    EXPECT_EQ(callInEnterFrame(holdResourcesAndOverflow, &run), EntryResult::Aborted);

    EXPECT_FALSE(run.reachedAfterAbort);
    for (HeldResource* resource : run.resources) {
        EXPECT_FALSE(resource->held);
        EXPECT_EQ(resource->unwinds, 1);
    }
    EXPECT_NE(testing::capturedLog().find("error: out of memory\n"), std::string::npos);
    // Leaving the frame told the listeners and destroyed the aborted heap.
    expectAbortHeardOnce();
    EXPECT_EQ(GCHeap::instance(), nullptr);
    EXPECT_TRUE(GCHeap::isEntryRefused());
}

// Neither store to reachedAfterAbort may happen: the abort skips the rest of the inner callback,
// the return of the inner callInEnterFrame and the rest of this function. That is why the inner
// result is not looked at.
void overflowInNestedBracket(void* data)
{
    AbortRun* run = static_cast<AbortRun*>(data);
    run->resources[0]->acquire();
    callInEnterFrame(
        [](void* data) {
            AbortRun* run = static_cast<AbortRun*>(data);
            run->innerFrame = EnterFrame::current();
            run->resources[1]->acquire();
            GCHeap::instance()->alloc(run->pages);
            run->reachedAfterAbort = true;
        },
        data);
    run->reachedAfterAbort = true;
}

TEST_F(AbortTest, NestedBracketsLandInTheOuterFrame)
{
    createLimitedHeap();
    HeldResource outer;
    HeldResource inner;
    AbortRun run { { &outer, &inner, nullptr }, 280, false, nullptr };
    EXPECT_EQ(callInEnterFrame(overflowInNestedBracket, &run), EntryResult::Aborted);
    EXPECT_FALSE(run.reachedAfterAbort);
    EXPECT_NE(run.innerFrame, nullptr); // the thread's frame inside the inner bracket is still the outer one
    EXPECT_EQ(outer.unwinds, 1);
    EXPECT_EQ(inner.unwinds, 1);
}

// An object belongs to the first frame that registers it. Adding it again, to the same frame or to
// another, changes nothing, and removal through a frame that does not own it has no effect either.
TEST(EnterFrame, RegistrationIsOncePerObjectAndPerFrame)
{
    EnterFrame first;
    EnterFrame second;
    HeldResource resource;
    first.addAbortUnwindObject(&resource);
    first.addAbortUnwindObject(&resource);
    second.addAbortUnwindObject(&resource);
    EXPECT_EQ(resource.enterFrame(), &first);
    second.removeAbortUnwindObject(&resource);
    EXPECT_EQ(resource.enterFrame(), &first);
    first.unwindAbortObjects();
    EXPECT_EQ(resource.unwinds, 1);
    // The object took itself out during its call, which leaves the frame empty.
    EXPECT_FALSE(first.hasAbortUnwindObjects());
    first.addAbortUnwindObject(nullptr);
    EXPECT_FALSE(first.hasAbortUnwindObjects());
}

// An object that removes itself while the frame is going through its objects must not make it skip
// or repeat a neighbour.
TEST(EnterFrame, UnwindCallsEachObjectOnce)
{
    EnterFrame frame;
    HeldResource removing;
    HeldResource staying(false);
    HeldResource last;
    frame.addAbortUnwindObject(&last);
    frame.addAbortUnwindObject(&staying);
    frame.addAbortUnwindObject(&removing);
    frame.unwindAbortObjects();
    EXPECT_EQ(removing.unwinds, 1);
    EXPECT_EQ(staying.unwinds, 1);
    EXPECT_EQ(last.unwinds, 1);
}

// Needs a process without a heap at this point. It uses no fixture and creates none, so a heap
// left behind by an earlier test would make it fail.
TEST(EnterFrame, NoHeapRefusesEntry)
{
    EXPECT_TRUE(GCHeap::isEntryRefused());
    EXPECT_EQ(callInEnterFrame([](void*) { FAIL() << "ran without a heap"; }, nullptr), EntryResult::Refused);
    EnterFrame frame;
    EXPECT_EQ(frame.heap(), nullptr);
}

// Steps of the two-thread test: 0 at the start, 1 once the worker is inside its bracket, 2 once
// the main thread has finished its checks after the abort.
std::atomic<int> s_stage { 0 };
// Starts as true, the failing value, so a worker that never reports cannot pass the test.
std::atomic<bool> s_refusedInside { true };

void waitInsideUntilAborted(void*)
{
    s_stage = 1;
    while (s_stage.load() < 2)
        std::this_thread::yield();
    // Asked after the abort by a thread still inside its frame, which is expected not to count as
    // refused.
    s_refusedInside = GCHeap::isEntryRefused();
}

TEST_F(AbortTest, HeapOutlivesTheAbortUntilTheLastFrameLeaves)
{
    createLimitedHeap();
    s_stage = 0;
    s_refusedInside = true;
    std::thread inside([] { callInEnterFrame(waitInsideUntilAborted, nullptr); });
    // The worker must be inside before the abort. Otherwise this thread would be the last to
    // leave, and the heap would be gone before the checks below.
    while (s_stage.load() < 1)
        std::this_thread::yield();
    HeldResource resource;
    AbortRun run { { &resource, nullptr, nullptr }, 280, false, nullptr };
    // The callback acquires all three entries, so one object fills them; repeated registration
    // counts once.
    run.resources[1] = &resource;
    run.resources[2] = &resource;
    EXPECT_EQ(callInEnterFrame(holdResourcesAndOverflow, &run), EntryResult::Aborted);
    EXPECT_NE(GCHeap::instance(), nullptr);
    EXPECT_EQ(GCHeap::instance()->entryCount(), 1u);
    EXPECT_TRUE(GCHeap::isEntryRefused()); // this thread is outside now
    EXPECT_EQ(callInEnterFrame([](void*) { FAIL() << "entered an aborted heap"; }, nullptr), EntryResult::Refused);

    // Lets the worker leave as the last frame, which destroys the heap. The join comes before the
    // checks, so that the worker's result and the journal are complete when read.
    s_stage = 2;
    inside.join();
    EXPECT_FALSE(s_refusedInside.load());
    EXPECT_EQ(GCHeap::instance(), nullptr);
    expectAbortHeardOnce();
}

TEST_F(AbortTest, DestructionPreventionKeepsTheAbortedHeap)
{
    GCHeap* heap = createLimitedHeap();
    heap->preventDestruction();
    HeldResource resource;
    AbortRun run { { &resource, nullptr, nullptr }, 280, false, nullptr };
    run.resources[1] = run.resources[2] = &resource;
    EXPECT_EQ(callInEnterFrame(holdResourcesAndOverflow, &run), EntryResult::Aborted);
    EXPECT_EQ(GCHeap::instance(), heap);
    EXPECT_EQ(heap->memoryStatus(), MemoryStatus::Abort);
    // Lifts the hold taken above, so the heap is not kept beyond this test.
    heap->allowDestruction();
}

// The statement runs in a child process, so the heap made there and the exit leave the test
// process alone. The empty pattern accepts any error output.
TEST_F(HeapTest, OutOfMemoryExitCodeEndsTheProcess)
{
    GCHeapConfig config = smallConfig(256);
    config.heapLimit = 300;
    config.oomExitCode = 128;
    EXPECT_EXIT(
        {
            createHeap(config);
            callInEnterFrame([](void*) { GCHeap::instance()->alloc(280); }, nullptr);
        },
        ::testing::ExitedWithCode(128), "");
}

// A limit below the initial pages leaves the heap empty rather than ending the process: the
// first allocation past the limit is an out-of-memory abort inside its entry, as any other.
TEST_F(HeapTest, InitialHeapAboveTheLimitRunsOutOfMemoryInsideTheEntry)
{
    GCHeapConfig config = smallConfig(256);
    config.heapLimit = 100;
    // Capturing starts before creation, because the first expected message is written while the
    // heap is being made.
    testing::captureLog();
    createHeap(config);
    ASSERT_NE(GCHeap::instance(), nullptr);
    EXPECT_NE(testing::capturedLog().find("failed to create initial heap"), std::string::npos);
    EXPECT_EQ(callInEnterFrame([](void*) { GCHeap::instance()->alloc(200); }, nullptr), EntryResult::Aborted);
    EXPECT_NE(testing::capturedLog().find("error: out of memory\n"), std::string::npos);
}

TEST_F(HeapTest, RemovingTheCurrentCollectorClearsItFromTheFrame)
{
    GCHeap* heap = createHeap(smallConfig(256));
    EXPECT_EQ(callInEnterFrame(
                  [](void*) {
                      // An invented address that serves only as an identity; the test relies on
                      // the three calls below not looking inside the collector.
                      GC* collector = reinterpret_cast<GC*>(0x1000);
                      GCHeap::instance()->addGC(collector);
                      EnterFrame::current()->setCurrentGC(collector);
                      GCHeap::instance()->removeGC(collector);
                      EXPECT_EQ(EnterFrame::current()->currentGC(), nullptr);
                  },
                  nullptr),
        EntryResult::Completed);
    EXPECT_EQ(heap->collectors().count(), 0u);
}

} // namespace
} // namespace grumel
