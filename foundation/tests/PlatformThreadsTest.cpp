/*
 * Tests the locks, threads, events, conditions and atomic counters that the player builds on
 * pthreads. Locks entered inside a GC enter frame are registered with that frame, so an
 * out-of-memory abort can release them; outside a frame they act as plain recursive locks. Thread
 * tests run workerLoop on a TSafeThread and steer it through the atomic fields of a Worker, which
 * both sides share. Stopping and suspending are cooperative: they take effect when the procedure
 * checks for them, so tests wait for a loop count or a log line before they go on.
 */
#include "foundation/threads/PlatformThreads.h"

#include "TestSupport.h"
#include "foundation/log/PlayerLog.h"
#include "gc/EnterFrame.h"
#include "gc/GCHeap.h"
#include "platform/PlatformTime.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace foundation {

namespace {

using grumel::callInEnterFrame;
using grumel::EntryResult;
using grumel::GCHeap;

// True when another thread can take the section's mutex right now.
bool isFreeForOthers(PlatformCriticalSection& section)
{
    bool free = false;
    // A separate thread is needed because the mutex is recursive: trylock from the thread that
    // holds it would succeed. The join also makes sure that the result is written before it is
    // read.
    std::thread([&] {
        free = pthread_mutex_trylock(section.mutex()) == 0;
        if (free)
            pthread_mutex_unlock(section.mutex());
    }).join();
    return free;
}

TEST(PlatformCriticalSection, LocksWithoutHeapOrFrame)
{
    PlatformCriticalSection section;
    section.enter();
    section.enter();
    // The count covers levels registered with an enter frame. There is none here, so it stays 0
    // although the mutex is held twice.
    EXPECT_EQ(section.count(), 0u);
    EXPECT_FALSE(isFreeForOthers(section));
    // Leaving takes two steps per enter: leaveLevel updates the bookkeeping and unlock releases
    // one level of the mutex. After the first pair one of the two levels remains, so other threads
    // are still shut out.
    section.leaveLevel();
    section.unlock();
    EXPECT_FALSE(isFreeForOthers(section));
    section.leaveLevel();
    section.unlock();
    EXPECT_TRUE(isFreeForOthers(section));
    section.destroyMutex();
}

TEST_F(HeapFixture, NestedEntersRegisterOnce)
{
    createHeap();
    // Static, because a lambda passed as a plain function pointer cannot capture a local.
    static PlatformCriticalSection section;
    EXPECT_EQ(callInEnterFrame(
                  [](void*) {
                      grumel::EnterFrame* frame = grumel::EnterFrame::current();
                      section.enter();
                      section.enter();
                      section.enter();
                      EXPECT_EQ(section.count(), 3u);
                      EXPECT_EQ(section.enterFrame(), frame);
                      section.leaveLevel();
                      section.unlock();
                      section.leaveLevel();
                      section.unlock();
                      // The section stays registered with its frame until the last of the three
                      // levels is left.
                      EXPECT_EQ(section.enterFrame(), frame);
                      section.leaveLevel();
                      section.unlock();
                      EXPECT_EQ(section.enterFrame(), nullptr);
                      EXPECT_FALSE(frame->hasAbortUnwindObjects());
                  },
                  nullptr),
        EntryResult::Completed);
    EXPECT_EQ(section.count(), 0u);
}

TEST_F(HeapFixture, OutOfMemoryReleasesEveryLevelOfEveryHeldLock)
{
    createHeapWithLimit("300");
    static PlatformCriticalSection first;
    static PlatformCriticalSection second;
    EXPECT_EQ(callInEnterFrame(
                  [](void*) {
                      first.enter();
                      first.enter();
                      first.enter();
                      second.enter();
                      // Does not fit under the heap limit, so the frame is aborted here and the
                      // code that would leave the sections is never reached.
                      GCHeap::instance()->alloc(280);
                  },
                  nullptr),
        EntryResult::Aborted);
    EXPECT_EQ(first.count(), 0u);
    EXPECT_EQ(second.count(), 0u);
    // The zero counts alone would not show this: the mutex was locked three times and needs as
    // many unlocks before another thread can take it.
    EXPECT_TRUE(isFreeForOthers(first));
    EXPECT_TRUE(isFreeForOthers(second));
    EXPECT_EQ(GCHeap::instance(), nullptr);
}

// Handed to the worker thread. The flag is set after the oversized allocation, so it stays false
// if the abort really left the procedure.
struct OverflowingWorker {
    PlatformCriticalSection* section;
    std::atomic<bool> reachedAfterAbort { false };
};

TEST_F(HeapFixture, WorkerThatRunsOutOfMemoryEndsAndReleasesItsLocks)
{
    createHeapWithLimit("300");
    PlatformCriticalSection section;
    OverflowingWorker worker { &section };
    TSafeThread thread(112);
    thread.start(
        [](void* data) {
            auto* worker = static_cast<OverflowingWorker*>(data);
            worker->section->enter();
            worker->section->enter();
            GCHeap::instance()->alloc(280);
            worker->reachedAfterAbort = true;
        },
        &worker, 0, "NetStreamDataFeeder", nullptr);
    EXPECT_TRUE(thread.stop(5000));
    EXPECT_FALSE(worker.reachedAfterAbort);
    EXPECT_EQ(section.count(), 0u);
    EXPECT_TRUE(isFreeForOthers(section));
    EXPECT_EQ(GCHeap::instance(), nullptr); // its frame was the last one
    section.destroyMutex();
}

TEST(PlatformCriticalSection, FailedMutexCreationIsFatal)
{
    // The death test runs its statement in a child process, so the failing initializer does not
    // stay installed for later tests.
    EXPECT_DEATH(
        {
            PlatformCriticalSection::setMutexInitializer(
                [](pthread_mutex_t*, const pthread_mutexattr_t*) { return ENOMEM; });
            PlatformCriticalSection section;
        },
        "cannot create its mutex");
}

TEST(PlatformCriticalSection, DeferredCreation)
{
    // No mutex exists until createMutex is called, and destroyMutex returns the section to that
    // state. Both answer 0 on success.
    PlatformCriticalSection section(PlatformCriticalSection::CreateLater::Yes);
    EXPECT_FALSE(section.isValid());
    EXPECT_EQ(section.createMutex(), 0);
    EXPECT_TRUE(section.isValid());
    section.enter();
    EXPECT_FALSE(isFreeForOthers(section));
    section.leaveLevel();
    section.unlock();
    EXPECT_EQ(section.destroyMutex(), 0);
    EXPECT_FALSE(section.isValid());
}

// Threads.

std::mutex s_logMutex;
// Filled by the log sink on worker threads while the test thread searches it, hence the mutex
// around both.
std::vector<std::string> s_log;

void recordLog(int category, const char* text)
{
    std::lock_guard<std::mutex> guard(s_logMutex);
    s_log.push_back(std::to_string(category) + ":" + text);
}

bool logContains(const std::string& prefix)
{
    std::lock_guard<std::mutex> guard(s_logMutex);
    for (const std::string& line : s_log) {
        // Matches the start of a line, since the thread id that follows differs from run to run.
        if (line.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

// Shared between a test and its thread, so the fields that change while it runs are atomic. finish
// ends the loop in any case, while ignoreStop makes the thread deaf to stop requests. A policy of
// -1 means that the thread has not reported yet.
struct Worker {
    TSafeThread* thread;
    std::atomic<int> loops { 0 };
    std::atomic<bool> ignoreStop { false };
    std::atomic<bool> finish { false };
    std::atomic<int> policy { -1 };
};

void workerLoop(void* data)
{
    Worker* worker = static_cast<Worker*>(data);
    sched_param parameters;
    int policy = 0;
    pthread_getschedparam(pthread_self(), &policy, &parameters);
    worker->policy = policy;
    while (!worker->finish && (worker->ignoreStop || !worker->thread->isStopRequested())) {
        // This is the safe point where a suspended thread parks. The loop is counted after it, so
        // the count stands still while the thread is parked.
        worker->thread->waitIfSuspended();
        ++worker->loops;
        sleepMilliseconds(1);
    }
}

TEST_F(HeapFixture, ThreadRunsUntilStopped)
{
    createHeap();
    setPlayerLogSink(recordLog);
    TSafeThread thread(97);
    Worker worker { &thread };
    ThreadList list;
    thread.start(workerLoop, &worker, 0, "BackgroundThread", &list);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_STREQ(thread.name(), "BackgroundThread");
    EXPECT_TRUE(list.contains(&thread));
    // Waits until the procedure has demonstrably run, so the stop below meets a thread in the
    // middle of its loop.
    while (worker.loops < 3)
        sleepMilliseconds(1);
    EXPECT_TRUE(thread.stop(5000));
    EXPECT_FALSE(thread.isRunning());
    // A stop that was honoured also clears its request.
    EXPECT_FALSE(thread.isStopRequested());
    EXPECT_FALSE(list.contains(&thread));
    EXPECT_TRUE(logContains("2:Thread Start: id="));
    setPlayerLogSink(nullptr);
}

TEST(TSafeThread, StopOfAThreadThatNeverStarted)
{
    TSafeThread thread(0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(thread.stop(20000));
    // Nothing to wait for: the stop must not sit out its timeout (the margin leaves room for the
    // stalls of a loaded machine).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(HeapFixture, StopGivesUpAfterItsTimeout)
{
    createHeap();
    TSafeThread thread(98);
    Worker worker { &thread };
    worker.ignoreStop = true;
    thread.start(workerLoop, &worker, 0, "Stubborn", nullptr);
    // The timeout counts on the player's millisecond timer, so the wait is measured on it: a
    // finer clock can see up to a millisecond less when the polls land between its ticks.
    int32_t start = platform::platformGetTimer();
    EXPECT_FALSE(thread.stop(60));
    EXPECT_GE(platform::platformGetTimer() - start, 60);
    EXPECT_TRUE(thread.isStopRequested());

    // A stop not yet honoured keeps the thread from starting again.
    TSafeThread* same = &thread;
    // The call is refused, and isRunning() answers false even though the first procedure is still
    // looping, because finish has not been set yet.
    same->start(workerLoop, &worker, 0, "Stubborn", nullptr);
    EXPECT_FALSE(same->isRunning());
    worker.finish = true;
    // The request is cleared when the old thread ends. Waiting for that keeps thread and worker,
    // both locals, alive for as long as they are in use.
    while (thread.isStopRequested())
        sleepMilliseconds(1);
}

TEST_F(HeapFixture, ThreadMayBeFreedAsSoonAsItsStopReturns)
{
    createHeap();
    // The owner frees the thread object once stop says it ended: the ending thread must not
    // touch it after that (the address sanitizer reports a use after free). Threads that end
    // by themselves race the stop; threads that wait for the stop are woken by it.
    for (bool waitsForStop : { false, true }) {
        for (int round = 0; round < 20; ++round) {
            auto thread = std::make_unique<TSafeThread>(120 + round);
            Worker worker { thread.get() };
            // In the first pass finish is set before the start, so the procedure ends by itself;
            // in the second it loops until the stop arrives.
            worker.finish = !waitsForStop;
            thread->start(workerLoop, &worker, 0, "Brief", nullptr);
            EXPECT_TRUE(thread->stop(5000)) << round;
            EXPECT_FALSE(thread->isRunning());
            thread.reset();
        }
    }
}

TEST(TSafeThread, EndedThreadIsNotRunningEvenWithoutAHeap)
{
    TSafeThread thread(99);
    Worker worker { &thread };
    // Without a name and a list the start must still work; both are optional.
    thread.start(workerLoop, &worker, 0, nullptr, nullptr);
    EXPECT_TRUE(thread.stop(2000)); // the entry was refused, so the procedure never ran
    EXPECT_EQ(worker.loops, 0);
}

TEST_F(HeapFixture, FullListStillRunsTheThread)
{
    createHeap();
    ThreadList list;
    std::vector<std::unique_ptr<TSafeThread>> idle;
    // 31 entries fill the list, so the thread started below finds no room. It must run all the
    // same, just without being listed.
    for (int i = 0; i < 31; ++i) {
        idle.push_back(std::make_unique<TSafeThread>(100 + i));
        list.add(idle.back().get());
    }
    EXPECT_EQ(list.count(), 31u);
    TSafeThread thread(131);
    Worker worker { &thread };
    thread.start(workerLoop, &worker, 1, "ShaderJobManager", &list);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_FALSE(list.contains(&thread));
    EXPECT_EQ(list.count(), 31u);
    EXPECT_TRUE(thread.stop(5000));
    for (auto& entry : idle)
        list.remove(entry.get());
    EXPECT_EQ(list.count(), 0u);
}

TEST_F(HeapFixture, RealTimePolicyGoesToTheNewThread)
{
    createHeap();
    // Remembers the caller's own policy to show that asking for real time affects the new thread
    // and not the one that starts it.
    int creatorPolicy = -1;
    sched_param parameters;
    pthread_getschedparam(pthread_self(), &creatorPolicy, &parameters);
    TSafeThread thread(112);
    Worker worker { &thread };
    thread.start(workerLoop, &worker, 2, "ServerSocket", nullptr);
    // The thread records its policy as its first step, so any value from 0 up means that it can be
    // compared.
    while (worker.policy < 0)
        sleepMilliseconds(1);
    int policyAfter = -1;
    pthread_getschedparam(pthread_self(), &policyAfter, &parameters);
    EXPECT_EQ(policyAfter, creatorPolicy);
    // Without the privilege the request is refused and the thread keeps the normal policy.
    EXPECT_TRUE(worker.policy == SCHED_RR || worker.policy == SCHED_OTHER) << worker.policy;
    EXPECT_TRUE(thread.stop(5000));
}

TEST_F(HeapFixture, SuspendParksAtTheNextSafePoint)
{
    createHeap();
    setPlayerLogSink(recordLog);
    TSafeThread thread(97);
    Worker worker { &thread };
    ThreadList list;
    thread.start(workerLoop, &worker, 0, "FileReference", &list);
    while (worker.loops < 1)
        sleepMilliseconds(1);
    list.markAllForSuspend();
    // Marking only asks for the suspension. The log line shows that the thread has really parked,
    // and from then on its count can be trusted to stand still.
    while (!logContains("2:Thread Suspended: id="))
        sleepMilliseconds(1);
    int parkedAt = worker.loops;
    // A running worker sleeps about 1 ms per loop, so 20 ms would be enough to show up in the
    // count.
    sleepMilliseconds(20);
    EXPECT_EQ(worker.loops, parkedAt);
    list.resumeAll();
    while (worker.loops == parkedAt)
        sleepMilliseconds(1);
    EXPECT_TRUE(logContains("2:Thread Resumed: id="));
    EXPECT_TRUE(thread.stop(5000));
    setPlayerLogSink(nullptr);
}

TEST_F(HeapFixture, ResumeBeforeTheSafePointDoesNotPark)
{
    createHeap();
    TSafeThread thread(97);
    // The mark is withdrawn before the thread reaches its first safe point. If it stuck, the
    // thread would park there and the loop count below would never reach 5.
    thread.markForSuspend();
    thread.resume();
    Worker worker { &thread };
    thread.start(workerLoop, &worker, 0, "NetConnection", nullptr);
    while (worker.loops < 5)
        sleepMilliseconds(1);
    EXPECT_TRUE(thread.stop(5000));
}

// Events and conditions.

TEST(PlatformEvent, AutoResetAndTimeout)
{
    PlatformEvent event(nullptr);
    event.signal();
    event.signal(); // signals do not accumulate
    // wait returns true when it timed out and false when the event was signalled. It also consumes
    // the signal, so the two signals above satisfy this wait but not the next one.
    EXPECT_FALSE(event.wait(PlatformEvent::kWaitForever));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(event.wait(50));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(49));
    event.signal();
    EXPECT_FALSE(event.wait(50));
    event.signal();
    // Discards the pending signal, so the wait that follows runs into its timeout.
    event.reset();
    EXPECT_TRUE(event.wait(1));
}

TEST(PlatformEvent, SignalFromAnotherThread)
{
    PlatformEvent event(&event);
    EXPECT_EQ(event.owner(), &event);
    std::thread signaller([&] {
        // The delay makes it likely that the main thread is already waiting. The test holds in
        // either order, because a signal sent early is kept.
        sleepMilliseconds(10);
        event.signal();
    });
    EXPECT_FALSE(event.wait(10000));
    signaller.join();
}

TEST(PlatformCondition, WaitWithAndWithoutLimit)
{
    PlatformCriticalSection section;
    PlatformCondition condition;
    ASSERT_TRUE(PlatformCondition::init(&condition));
    section.enter();
    // The section must be held by the caller. Unlike PlatformEvent, a condition answers false when
    // the time runs out.
    EXPECT_FALSE(PlatformCondition::wait(&condition, &section, 20));
    std::atomic<bool> ready { false };
    std::thread signaller([&] {
        // Blocks until the main thread's wait releases the section, so the signal cannot be sent
        // before someone is waiting for it.
        section.enter();
        ready = true;
        PlatformCondition::signal(&condition);
        section.leaveLevel();
        section.unlock();
    });
    bool result = true;
    // Checks the flag again after each wake-up, since a condition may wake without a signal. The
    // largest unsigned value means no time limit.
    while (!ready)
        result = PlatformCondition::wait(&condition, &section, 0xffffffffu);
    EXPECT_TRUE(result);
    section.leaveLevel();
    section.unlock();
    signaller.join();
    // Nobody is waiting any more; a broadcast without waiters has no effect.
    PlatformCondition::broadcast(&condition);
    PlatformCondition::destroy(&condition);
}

TEST(PlatformAtomics, CountAcrossThreads)
{
    int32_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&counter] {
            // Two increments and one decrement add 1 per pass, so 4 threads with 10000 passes give
            // 40000. Updates that were not atomic could get lost and leave a different total.
            for (int i = 0; i < 10000; ++i) {
                atomicIncrement32(&counter);
                atomicIncrement32(&counter);
                atomicDecrement32(&counter);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 40000);
    // The function returns the value after the change, not the one before it.
    EXPECT_EQ(atomicDecrement32(&counter), 39999);
    yieldThread();
}

} // namespace

} // namespace foundation
