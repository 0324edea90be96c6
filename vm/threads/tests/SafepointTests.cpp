// runAtSafepoint with several registered threads: while the task runs, no registered thread
// runs script code, whether it is polling its interrupt word or blocked in a lock or wait.

#include "vm/threads/tests/TestIsolates.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pondrak::test {
namespace {

// A thread that runs "script code": it counts steps and polls its fake core between them.
struct ScriptThread {
    FakeCore core;
    std::atomic<int64_t> steps { 0 };
    std::atomic<bool> registered { false };
    // Must be set before run(): it has no initial value, and the new thread loads through it in
    // its first loop test.
    std::atomic<bool>* stop;
    std::thread thread;

    void run(Aggregate* aggregate)
    {
        // The lambda keeps this, so the object must stay at its address until the thread is
        // joined.
        thread = std::thread([this, aggregate] {
            AggregateSafepointScope scope(aggregate, &core.interruptWord, &core);
            // Set after the scope is built, so whoever sees true knows that the scope's
            // constructor has finished.
            registered = true;
            while (!stop->load()) {
                steps.fetch_add(1);
                core.poll();
            }
        });
    }
};

struct TaskCheck {
    std::vector<ScriptThread*> threads;
    // Goes from true to false and is never set back, so a single moving thread in any of the runs
    // fails the test.
    bool stoodStill { true };
    int runs { 0 };
};

void checkStandingStill(void* argument)
{
    auto* check = static_cast<TaskCheck*>(argument);
    ++check->runs;
    std::vector<int64_t> before;
    for (ScriptThread* thread : check->threads)
        before.push_back(thread->steps.load());
    // Gives a thread that was not stopped time to add steps between the two samples. A parked
    // script thread sits in poll(), after its increment, so its count stays equal.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (size_t i = 0; i < before.size(); ++i) {
        if (check->threads[i]->steps.load() != before[i])
            check->stoodStill = false;
    }
}

TEST(Safepoint, EveryRegisteredThreadStandsStillWhileTheTaskRuns)
{
    FixedHeapRef<FunctionAggregate> aggregate = FunctionAggregate::create();
    std::atomic<bool> stop { false };
    // Held by pointer because the vector may reallocate as it grows, while running threads and
    // check.threads keep the addresses.
    std::vector<std::unique_ptr<ScriptThread>> threads;
    TaskCheck check;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(std::make_unique<ScriptThread>());
        threads.back()->stop = &stop;
        threads.back()->run(aggregate.get());
        check.threads.push_back(threads.back().get());
    }
    // A fifth thread is blocked on a contended lock: it must not delay the task.
    pthread_mutex_t busy = PTHREAD_MUTEX_INITIALIZER;
    // Held until all three requests are done, so the fifth thread cannot get past its lock call
    // while a task runs.
    pthread_mutex_lock(&busy);
    FakeCore blockedCore;
    std::atomic<bool> blockedRegistered { false };
    std::thread blocked([&] {
        AggregateSafepointScope scope(aggregate.get(), &blockedCore.interruptWord, &blockedCore);
        blockedRegistered = true;
        lockSafepointAware(&busy);
        pthread_mutex_unlock(&busy);
    });
    for (auto& thread : threads)
        ASSERT_TRUE(eventually([&] { return thread->registered.load() && thread->steps.load() > 0; }));
    // The flag is set before the lock call, so it proves registration, not that the thread is
    // already blocked.
    ASSERT_TRUE(eventually([&] { return blockedRegistered.load(); }));

    FakeCore requesterCore;
    {
        AggregateSafepointScope scope(aggregate.get(), &requesterCore.interruptWord, &requesterCore);
        // Four script threads, the blocked one and this requester make 6.
        EXPECT_EQ(aggregate->safepointManager().registeredCount(), 6u);
        for (int i = 0; i < 3; ++i)
            aggregate->runAtSafepoint(checkStandingStill, &check);
    }
    EXPECT_EQ(check.runs, 3);
    EXPECT_TRUE(check.stoodStill);
    // Every thread runs on after the task.
    for (auto& thread : threads) {
        int64_t after = thread->steps.load();
        EXPECT_TRUE(eventually([&] { return thread->steps.load() > after; }));
    }
    // Must come before the join: the blocked thread cannot finish until it gets this mutex.
    pthread_mutex_unlock(&busy);
    blocked.join();
    stop = true;
    for (auto& thread : threads)
        thread->thread.join();
    EXPECT_EQ(aggregate->safepointManager().registeredCount(), 0u);
}

TEST(Safepoint, ARequesterAloneRunsAtOnceAndNestedSlotsCountAsStopped)
{
    SafepointManager manager;
    FakeCore core;
    SafepointSlot outer;
    outer.interruptWord = &core.interruptWord;
    outer.ownerId = &core;
    manager.enter(&outer);
    SafepointSlot inner;
    inner.interruptWord = &core.interruptWord;
    inner.ownerId = &core;
    // A second slot on the same thread marks the outer one AtSafepoint. No other thread uses this
    // manager, so nobody else could bring a running outer slot to a stop.
    manager.enter(&inner);
    EXPECT_EQ(outer.state.load(), SafepointSlot::AtSafepoint);
    EXPECT_EQ(SafepointManager::currentSlot(), &inner);
    int runs = 0;
    manager.runAtSafepoint([](void* runs) { ++*static_cast<int*>(runs); }, &runs);
    EXPECT_EQ(runs, 1);
    // A requester never interrupts its own core.
    EXPECT_EQ(loadInterruptWord(&core.interruptWord), kInterruptNone);
    // Slots leave in reverse order: dropping the inner one makes the outer one current and Running
    // again, and dropping the outer one leaves no current slot.
    manager.leave(&inner);
    EXPECT_EQ(outer.state.load(), SafepointSlot::Running);
    EXPECT_EQ(SafepointManager::currentSlot(), &outer);
    manager.leave(&outer);
    EXPECT_EQ(SafepointManager::currentSlot(), nullptr);
}

TEST(Safepoint, AnotherPendingRequestMakesTheRequesterWaitAndRetry)
{
    FixedHeapRef<FunctionAggregate> aggregate = FunctionAggregate::create();
    FakeCore core;
    std::atomic<bool> registered { false };
    std::atomic<bool> stop { false };
    std::atomic<bool> handledExternal { false };
    // The word holds the external interrupt: the thread handles it at its next check, and
    // only then can the safepoint request be swapped in.
    __atomic_store_n(&core.interruptWord, kInterruptExternal, __ATOMIC_SEQ_CST);
    // Keeps the worker from clearing the word for about 20 ms, so that the request below can meet
    // the external interrupt still in place.
    std::atomic<bool> go { false };
    std::thread worker([&] {
        AggregateSafepointScope scope(aggregate.get(), &core.interruptWord, &core);
        registered = true;
        while (!go.load()) { }
        while (!stop.load()) {
            // Reset on every pass because a failed exchange overwrites it with the word found.
            // Left at kInterruptNone, it would match an idle word next time and set
            // handledExternal wrongly.
            int32_t expected = kInterruptExternal;
            if (__atomic_compare_exchange_n(&core.interruptWord, &expected, kInterruptNone, false, __ATOMIC_SEQ_CST,
                    __ATOMIC_SEQ_CST))
                handledExternal = true;
            // Parks the worker once the safepoint request is in the word; the exchange above
            // leaves such a request untouched.
            core.poll();
        }
    });
    ASSERT_TRUE(eventually([&] { return registered.load(); }));
    // A separate thread has to set go, since this one is about to block in runAtSafepoint until
    // the worker stops.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        go = true;
    });
    int runs = 0;
    aggregate->runAtSafepoint([](void* runs) { ++*static_cast<int*>(runs); }, &runs);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(handledExternal.load());
    stop = true;
    releaser.join();
    worker.join();
}

} // namespace
} // namespace pondrak::test
