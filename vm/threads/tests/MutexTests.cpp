// Mutex and Condition states between threads: recursion, arrival-order fairness, notification
// order, contention, timeouts, and termination of a worker blocked in a lock, a condition wait
// or a channel receive.

#include "vm/threads/ChannelQueue.h"
#include "vm/threads/MutexState.h"
#include "vm/threads/tests/TestIsolates.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace pondrak::test {
namespace {

// A world with an aggregate and the primordial isolate, whose workers run function bodies.
class Workers : public ::testing::Test {
protected:
    void SetUp() override
    {
        aggregate = FunctionAggregate::create();
        primordial = aggregate->newIsolate(nullptr);
    }
    // Covers tests that leave early through a failed assertion. A test that reaches its end calls
    // finishWorkers itself, because its locals, which the worker bodies capture by reference, are
    // already gone by the time TearDown runs.
    void TearDown() override { finishWorkers(); }
    // Every worker has ended and its thread is joined: the test's own objects may go.
    void finishWorkers()
    {
        // Runs its work once, as TearDown calls it again after a test has done so.
        if (m_finished)
            return;
        m_finished = true;
        aggregate->setIsolateState(primordial.get(), IsolateState::Terminated);
        aggregate->requestAbort();
        aggregate->waitForIsolates();
    }
    // Creates a worker under the primordial isolate and runs body on its thread. The body is
    // stored before the spawn because the new thread reads it. Callers may drop the returned
    // handle; the worker runs on without it.
    FixedHeapRef<Isolate> start(std::function<void(FunctionIsolate*)> body)
    {
        FixedHeapRef<Isolate> worker = aggregate->newIsolate(primordial.get());
        asFunctionIsolate(worker)->body = std::move(body);
        // An ASSERT would not compile here, since it returns without a value and this function
        // returns a handle.
        EXPECT_TRUE(aggregate->spawnIsolateThread(worker.get()));
        return worker;
    }

    FixedHeapRef<FunctionAggregate> aggregate;
    FixedHeapRef<Isolate> primordial;

private:
    bool m_finished { false };
};

FixedHeapRef<MutexState> newMutex()
{
    return FixedHeapRef<MutexState>(new MutexState);
}

// Builds up three levels of ownership on the test's thread and checks that a waiting worker gets
// the mutex only when all three are undone.
TEST_F(Workers, RecursiveLockIsFreeOnlyAfterTheLastUnlock)
{
    FixedHeapRef<MutexState> mutex = newMutex();
    ASSERT_TRUE(mutex->isInitialised());
    // Unlocking fails with false when the calling thread does not own the mutex, here because
    // nobody does.
    EXPECT_FALSE(mutex->unlock());
    ASSERT_EQ(mutex->lock(primordial.get()), WaitOutcome::Done);
    ASSERT_EQ(mutex->lock(primordial.get()), WaitOutcome::Done);
    // For the owner, tryLock adds a level like lock does, so the count goes from 2 to 3.
    EXPECT_TRUE(mutex->tryLock());
    EXPECT_EQ(mutex->recursionCount(), 3);

    std::atomic<bool> otherTry { true };
    std::atomic<bool> locked { false };
    FixedHeapRef<Isolate> worker = start([&](FunctionIsolate* isolate) {
        otherTry = mutex->tryLock();
        EXPECT_FALSE(mutex->unlock());
        mutex->lock(isolate);
        locked = true;
        mutex->unlock();
    });
    // A waiter in the queue means that the worker has passed its tryLock and its refused unlock
    // and is blocked in lock, so otherTry is final.
    ASSERT_TRUE(eventually([&] { return mutex->lockQueue().hasWaiters(); }));
    EXPECT_FALSE(otherTry.load());
    // While a worker waits in lock, no tryLock succeeds, not even the owner's.
    EXPECT_FALSE(mutex->tryLock());
    // Three unlocks match the two locks and the one successful tryLock: 3, 2, 1, 0. The tryLock
    // that failed added no level, and the worker must still be blocked after the second.
    EXPECT_TRUE(mutex->unlock());
    EXPECT_TRUE(mutex->unlock());
    EXPECT_FALSE(locked.load());
    EXPECT_TRUE(mutex->unlock());
    EXPECT_TRUE(eventually([&] { return locked.load(); }));
    finishWorkers();
}

TEST_F(Workers, LocksAreGrantedInArrivalOrder)
{
    FixedHeapRef<MutexState> mutex = newMutex();
    // Holding the mutex here makes every worker queue up, so that the order of arrival is settled
    // before the first grant.
    ASSERT_EQ(mutex->lock(primordial.get()), WaitOutcome::Done);
    std::mutex orderLock;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
        start([&, i](FunctionIsolate* isolate) {
            ASSERT_EQ(mutex->lock(isolate), WaitOutcome::Done);
            {
                std::lock_guard<std::mutex> guard(orderLock);
                order.push_back(i);
            }
            mutex->unlock();
        });
        // The next worker arrives only once this one is queued.
        ASSERT_TRUE(eventually([&] { return mutex->lockQueue().registeredCount() == i + 1; }));
    }
    // One release starts the whole chain, since each worker then passes the mutex on with its own
    // unlock.
    mutex->unlock();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> guard(orderLock);
        return order.size() == 5;
    }));
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3, 4 }));
    finishWorkers();
}

TEST_F(Workers, EightWorkersContendForOneMutex)
{
    FixedHeapRef<MutexState> mutex = newMutex();
    // Deliberately not atomic: only the mutex keeps the increments from being lost. The expected
    // total is 8 * 2000 = 16000.
    int64_t counter = 0;
    constexpr int kWorkers = 8;
    constexpr int kRounds = 2000;
    std::atomic<int> done { 0 };
    // The workers start their rounds together: one spawned after another, each could otherwise
    // finish before the next begins, and the lock would never be contended.
    std::atomic<int> arrived { 0 };
    for (int i = 0; i < kWorkers; ++i) {
        start([&](FunctionIsolate* isolate) {
            ++arrived;
            // A worker that does not see the others arrive in time returns without adding to done,
            // so the test fails at the wait for done.
            if (!eventually([&] { return arrived.load() == kWorkers; }))
                return;
            for (int round = 0; round < kRounds; ++round) {
                mutex->lock(isolate);
                // The second level makes each round depend on recursion too: the first unlock must
                // not let another worker in.
                mutex->lock(isolate);
                ++counter;
                mutex->unlock();
                mutex->unlock();
            }
            ++done;
        });
    }
    ASSERT_TRUE(eventually([&] { return done.load() == kWorkers; }));
    // Taking the mutex before reading counter orders the read after the last worker's unlock.
    ASSERT_EQ(mutex->lock(primordial.get()), WaitOutcome::Done);
    EXPECT_EQ(counter, int64_t(kWorkers) * kRounds);
    mutex->unlock();
    finishWorkers();
}

// Queues three workers on a condition one at a time, then wakes the first two singly and the last
// through notifyAll.
TEST_F(Workers, ConditionNotifyWakesWaitersInArrivalOrder)
{
    FixedHeapRef<MutexState> mutex = newMutex();
    FixedHeapRef<ConditionState> condition(new ConditionState(mutex.get()));
    std::mutex orderLock;
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        start([&, i](FunctionIsolate* isolate) {
            mutex->lock(isolate);
            // Locked twice on purpose. The wait has to release both levels, or neither the next
            // worker nor the notifying thread could take the mutex.
            mutex->lock(isolate);
            bool timedOut = true;
            ASSERT_EQ(condition->wait(-1, isolate, timedOut), WaitOutcome::Done);
            EXPECT_FALSE(timedOut);
            // The recursion count comes back with the lock.
            EXPECT_EQ(mutex->recursionCount(), 2);
            {
                std::lock_guard<std::mutex> guard(orderLock);
                order.push_back(i);
            }
            mutex->unlock();
            mutex->unlock();
        });
        ASSERT_TRUE(eventually([&] { return condition->waiters().registeredCount() == i + 1; }));
    }
    auto woken = [&] {
        std::lock_guard<std::mutex> guard(orderLock);
        return order.size();
    };
    // The first pass wakes worker 0 and the second worker 1. The notified worker needs the mutex
    // back before it can leave wait, so the unlock has to come before the check.
    for (size_t n = 1; n <= 2; ++n) {
        mutex->lock(primordial.get());
        condition->notify();
        mutex->unlock();
        ASSERT_TRUE(eventually([&] { return woken() == n; }));
    }
    mutex->lock(primordial.get());
    condition->notifyAll();
    mutex->unlock();
    ASSERT_TRUE(eventually([&] { return woken() == 3; }));
    // Read without orderLock, because all three workers have added their number by now and nothing
    // else writes to the vector.
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));
    finishWorkers();
}

TEST_F(Workers, ConditionTimeouts)
{
    FixedHeapRef<MutexState> mutex = newMutex();
    FixedHeapRef<ConditionState> condition(new ConditionState(mutex.get()));
    mutex->lock(primordial.get());
    bool timedOut = false;
    // A zero timeout makes one zero-length wait and reports the timeout.
    EXPECT_EQ(condition->wait(0, primordial.get(), timedOut), WaitOutcome::Done);
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(condition->wait(5, primordial.get(), timedOut), WaitOutcome::Done);
    EXPECT_TRUE(timedOut);
    // A wait that times out still takes the mutex back before it returns, with the one level it
    // had, so a single unlock frees it.
    EXPECT_TRUE(mutex->isOwnedByCurrentThread());
    EXPECT_TRUE(mutex->unlock());
    finishWorkers();
}

// Terminating a worker blocked in each kind of wait: the wait reports the interruption at once.
TEST_F(Workers, TerminationWakesABlockedWorkerWithTheInterruption)
{
    FixedHeapRef<MutexState> mutex = newMutex();
    FixedHeapRef<ConditionState> condition(new ConditionState(mutex.get()));
    FixedHeapRef<MutexState> busy = newMutex();
    // Held by the test's thread through all three rounds, so the worker that tries to lock it can
    // only leave by interruption.
    ASSERT_EQ(busy->lock(primordial.get()), WaitOutcome::Done);
    WaitQueue channelLock;
    ChannelQueue channel;

    enum Kind { Lock, ConditionWait, Receive };
    for (Kind kind : { Lock, ConditionWait, Receive }) {
        SCOPED_TRACE(kind);
        std::atomic<int> outcome { -1 };
        std::atomic<bool> heldAfter { true };
        FixedHeapRef<Isolate> worker = start([&](FunctionIsolate* isolate) {
            WaitOutcome result = WaitOutcome::Done;
            if (kind == Lock) {
                result = busy->lock(isolate);
            } else if (kind == ConditionWait) {
                mutex->lock(isolate);
                bool timedOut;
                result = condition->wait(-1, isolate, timedOut);
                // Interrupted after the release: the mutex stays released.
                heldAfter = mutex->isOwnedByCurrentThread();
            } else {
                WaiterNode node;
                WaitScope scope(node, channelLock, isolate);
                // Nothing is ever pushed to this channel, so the loop ends only through the
                // interruption flag.
                while (channel.isEmpty() && !scope.interrupted())
                    scope.wait(-1);
                result = scope.interrupted() ? WaitOutcome::Interrupted : WaitOutcome::Done;
            }
            outcome = int(result);
        });
        // Picks the queue on which this kind of worker blocks. hasWaiters is used rather than
        // registeredCount, which also includes nodes that are only about to wait.
        WaitQueue& queue = kind == Lock ? busy->lockQueue() : kind == ConditionWait ? condition->waiters() : channelLock;
        ASSERT_TRUE(eventually([&] { return queue.hasWaiters(); }));
        EXPECT_EQ(aggregate->requestIsolateExit(worker->id(), primordial.get()), Aggregate::ExitRequest::Terminated);
        // The body stores outcome last, so after this it no longer touches the locals of this
        // round, which the next round creates anew.
        ASSERT_TRUE(eventually([&] { return outcome.load() != -1; }));
        EXPECT_EQ(outcome.load(), int(WaitOutcome::Interrupted));
        EXPECT_TRUE(eventually([&] { return worker->state() == IsolateState::Terminated; }));
        if (kind == ConditionWait) {
            EXPECT_FALSE(heldAfter.load());
            // The test's thread can take the mutex only if the terminated worker left it free; the
            // unlock restores that for the end of the test.
            EXPECT_TRUE(mutex->tryLock());
            EXPECT_TRUE(mutex->unlock());
        }
    }
    EXPECT_TRUE(busy->unlock());
    finishWorkers();
}

// A termination wake-up for one isolate does not end another's wait, and a notification that
// comes later still reaches it.
TEST_F(Workers, AForeignTerminationWakeUpIsAbsorbed)
{
    WaitQueue queue;
    std::atomic<int> survivorResult { -1 };
    std::atomic<bool> flag { false };
    FixedHeapRef<Isolate> survivor = start([&](FunctionIsolate* isolate) {
        WaiterNode node;
        WaitScope scope(node, queue, isolate);
        // The loop tests its own condition again after each wake-up, so being woken is not enough
        // to end it.
        while (!flag.load() && !scope.interrupted())
            scope.wait(-1);
        survivorResult = scope.interrupted() ? 1 : 0;
    });
    FixedHeapRef<Isolate> victim = start([&](FunctionIsolate* isolate) {
        WaiterNode node;
        WaitScope scope(node, queue, isolate);
        while (!scope.interrupted())
            scope.wait(-1);
    });
    ASSERT_TRUE(eventually([&] { return queue.registeredCount() == 2; }));
    aggregate->requestIsolateExit(victim->id(), primordial.get());
    ASSERT_TRUE(eventually([&] { return victim->state() == IsolateState::Terminated; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Had the victim's termination marked this scope as interrupted too, the survivor would have
    // stored 1 during the pause.
    EXPECT_EQ(survivorResult.load(), -1);
    // Set before the notification: a survivor woken first could still read false and go back to
    // waiting with no further wake-up to come.
    flag = true;
    queue.notifyAll();
    ASSERT_TRUE(eventually([&] { return survivorResult.load() != -1; }));
    EXPECT_EQ(survivorResult.load(), 0);
    finishWorkers();
}

TEST(ChannelQueue, GrowsBySixteenAndKeepsOrder)
{
    // Carries its number so that the order can be checked after the ring has grown.
    struct Numbered : TransferRecord {
        explicit Numbered(int n) : n(n) { }
        int n;
    };
    ChannelQueue queue;
    TransferRecord* record;
    // An empty queue reports false, and record holds nothing to use.
    EXPECT_FALSE(queue.pop(record));
    for (int i = 0; i < 5; ++i)
        queue.push(new Numbered(-1));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(queue.pop(record));
        // Popping hands the record over to the caller, who has to delete it.
        delete record;
    }
    // The ring now starts mid-buffer; the seventeenth push grows it.
    for (int i = 0; i < 17; ++i) {
        ASSERT_TRUE(queue.push(new Numbered(i)));
        EXPECT_EQ(queue.capacity(), i < 16 ? 16 : 32);
    }
    EXPECT_EQ(queue.count(), 17);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(queue.pop(record));
        EXPECT_EQ(static_cast<Numbered*>(record)->n, i);
        delete record;
    }
    // 17 records were pushed and 10 taken out. Those left over stay queued on purpose, so that the
    // destructor has something to free.
    EXPECT_EQ(queue.count(), 7);
    // The destructor frees the records still queued.
}

} // namespace
} // namespace pondrak::test
