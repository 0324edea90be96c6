// The isolate state machine, ids, termination requests and shutdown.

#include "vm/threads/tests/TestIsolates.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace pondrak::test {
namespace {

using S = IsolateState;

// What can happen to an isolate in the transition table. eventName indexes its names by these
// values, so the order here and there must match.
enum class Event { RequestExit, ToplevelReady, CoreGone, UncaughtError, StartFailed, Abort, SetRunning };

// Used only to label a failing row. A new event needs its name at the same position in the array,
// because the enum value is the index.
const char* eventName(Event event)
{
    static const char* const names[] = { "requestExit", "toplevelReady", "coreGone", "uncaughtError", "startFailed",
        "abort", "setRunning" };
    return names[int(event)];
}

// One row of the table: an isolate in state from meets event and must end in state to. The last
// field is true only where an exit request is expected to return Terminated; rows for other events
// carry false.
struct Transition {
    S from;
    Event event;
    S to;
    bool answered; // requestExit's answer
};

// Every state an event can meet, and where it leads; final states never change again.
const Transition kTransitions[] = {
    { S::New, Event::RequestExit, S::New, false },
    { S::CanStart, Event::RequestExit, S::Finishing, true },
    { S::Starting, Event::RequestExit, S::Finishing, true },
    { S::Running, Event::RequestExit, S::Finishing, true },
    { S::Finishing, Event::RequestExit, S::Finishing, true },
    { S::Terminated, Event::RequestExit, S::Terminated, false },
    { S::Exception, Event::RequestExit, S::Exception, false },
    { S::Starting, Event::ToplevelReady, S::Running, false },
    { S::Finishing, Event::ToplevelReady, S::Finishing, false },
    { S::Starting, Event::CoreGone, S::Terminated, false },
    { S::Running, Event::CoreGone, S::Terminated, false },
    { S::Finishing, Event::CoreGone, S::Terminated, false },
    { S::Exception, Event::CoreGone, S::Exception, false },
    { S::Failed, Event::CoreGone, S::Failed, false },
    { S::Running, Event::UncaughtError, S::Exception, false },
    { S::Terminated, Event::UncaughtError, S::Terminated, false },
    { S::CanStart, Event::StartFailed, S::Failed, false },
    { S::New, Event::Abort, S::Terminated, false },
    { S::CanStart, Event::Abort, S::Terminated, false },
    { S::Running, Event::Abort, S::Finishing, false },
    { S::Terminated, Event::SetRunning, S::Terminated, false },
};

// Each row gets its own aggregate with a single isolate, which is forced into the starting state,
// given the event and then compared with the row. No thread is spawned, so every change happens on
// the test's thread and can be checked straight after the call.
TEST(Isolate, StateMachineTransitionTable)
{
    for (const Transition& row : kTransitions) {
        SCOPED_TRACE(std::string(isolateStateName(row.from)) + " --" + eventName(row.event) + "-> "
            + isolateStateName(row.to));
        FixedHeapRef<FunctionAggregate> aggregate = FunctionAggregate::create();
        FixedHeapRef<Isolate> isolate = aggregate->newIsolate(nullptr);
        ASSERT_TRUE(isolate);
        // A fresh isolate is already in New, so only the other starting states have to be set.
        if (row.from != S::New)
            aggregate->setIsolateState(isolate.get(), row.from);
        bool answer = false;
        switch (row.event) {
        case Event::RequestExit:
            // Any answer other than Terminated counts as false. The null second argument says that
            // the request does not come from the isolate's own core.
            answer = aggregate->requestIsolateExit(isolate->id(), nullptr) == Aggregate::ExitRequest::Terminated;
            break;
        case Event::ToplevelReady:
            aggregate->markRunning(isolate.get());
            break;
        case Event::CoreGone:
            aggregate->detachCore(isolate.get());
            break;
        case Event::UncaughtError:
            // This event, like StartFailed and SetRunning, is plain setIsolateState. The rows
            // starting in Terminated therefore show that setIsolateState itself refuses to leave a
            // final state.
            aggregate->setIsolateState(isolate.get(), S::Exception);
            break;
        case Event::StartFailed:
            aggregate->setIsolateState(isolate.get(), S::Failed);
            break;
        case Event::Abort:
            aggregate->requestAbort();
            break;
        case Event::SetRunning:
            aggregate->setIsolateState(isolate.get(), S::Running);
            break;
        }
        EXPECT_EQ(aggregate->queryIsolateState(isolate.get()), row.to);
        EXPECT_EQ(answer, row.answered);
        // Each final state takes the running count down exactly once.
        EXPECT_EQ(aggregate->runningCount(), isFinalState(row.to) ? 0 : 1);
        EXPECT_EQ(isolate->hasFailed(), row.to == S::Failed);
        // Failed is final but does not count as interrupted. For CanStart with StartFailed, the
        // running count is 0 and hasFailed is true, yet isInterrupted stays false.
        bool interrupted = row.to == S::Finishing || row.to == S::Terminated || row.to == S::Exception;
        EXPECT_EQ(isolate->isInterrupted(), interrupted);
        // Rows that end in Running or Finishing still hold the running count at 1. Detaching the
        // core takes both to Terminated, as the table itself states, before the wait below.
        aggregate->detachCore(isolate.get());
        aggregate->waitForIsolates();
    }
}

TEST(Isolate, StateNamesAreIndexedByState)
{
    // Fixes the numbering of IsolateState as well as the names. The loop runs to
    // kIsolateStateCount, so a new state needs an entry here at its own index.
    const char* expected[] = { "none", "new", "canstart", "starting", "running", "finishing", "terminated", "failed",
        "aborted", "exception" };
    for (int32_t i = 0; i < kIsolateStateCount; ++i)
        EXPECT_STREQ(isolateStateName(IsolateState(i)), expected[i]);
}

// Keeps the sequence of states passed to stateChanged. The mutex lets the hook append on one
// thread while the test reads on another.
class RecordingIsolate : public FunctionIsolate {
public:
    using FunctionIsolate::FunctionIsolate;
    // Returns a copy made under the lock, so the caller can compare it without holding the lock.
    std::vector<S> seen()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_seen;
    }

protected:
    void stateChanged(S state) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_seen.push_back(state);
    }

private:
    std::mutex m_lock;
    std::vector<S> m_seen;
};

// newIsolate gets its objects from this factory, which is what makes the static_cast to
// RecordingIsolate in the next test valid.
class RecordingAggregate : public Aggregate {
protected:
    Isolate* createIsolate(int32_t id, int32_t parentId) override { return new RecordingIsolate(id, parentId, this); }
};

// Follows one worker from creation to its removal from the aggregate, and checks the exact order
// of states it reports on the way.
TEST(Isolate, AWorkerRunsThroughItsStatesOnItsOwnThread)
{
    FixedHeapRef<Aggregate> aggregate(new RecordingAggregate);
    FixedHeapRef<Isolate> primordial = aggregate->newIsolate(nullptr);
    FixedHeapRef<Isolate> worker = aggregate->newIsolate(primordial.get());
    EXPECT_TRUE(primordial->isPrimordial());
    EXPECT_FALSE(worker->isPrimordial());
    EXPECT_EQ(worker->parentId(), primordial->id());
    // Ids are handed out in sequence, so the second isolate of an aggregate directly follows the
    // first.
    EXPECT_EQ(worker->id(), primordial->id() + 1);

    std::atomic<bool> ran { false };
    // The body captures a local by reference, so the worker has to finish before this test
    // returns; waitForIsolates sees to that. The body must also be in place before the thread is
    // spawned.
    asFunctionIsolate(worker)->body = [&](FunctionIsolate*) { ran = true; };
    ASSERT_TRUE(aggregate->spawnIsolateThread(worker.get()));
    // The primordial isolate has no thread here that could end it. Left in New, it would keep the
    // running count at 1.
    aggregate->setIsolateState(primordial.get(), S::Terminated);
    aggregate->waitForIsolates();
    EXPECT_TRUE(ran);
    auto* recording = static_cast<RecordingIsolate*>(worker.get());
    // New is absent because the initial state is not reported through stateChanged; the first
    // report is the move to CanStart.
    std::vector<S> expected = { S::CanStart, S::Starting, S::Running, S::Terminated };
    EXPECT_EQ(recording->seen(), expected);
    EXPECT_EQ(aggregate->runningCount(), 0);
    // The aggregate has dropped the finished worker from its table, although the handle held here
    // still keeps the object alive.
    EXPECT_FALSE(aggregate->findIsolate(worker->id()));
}

TEST(Isolate, AWorkerInterruptedBeforeItRunsEndsTerminatedWithoutRunning)
{
    FixedHeapRef<FunctionAggregate> aggregate = FunctionAggregate::create();
    FixedHeapRef<Isolate> worker = aggregate->newIsolate(nullptr);
    std::atomic<bool> ran { false };
    asFunctionIsolate(worker)->body = [&](FunctionIsolate*) { ran = true; };
    // Marking comes before the spawn, so the thread finds the interruption already there. Spawning
    // still succeeds; only the body is skipped, and the worker ends in Terminated rather than
    // Failed.
    worker->markInterrupted();
    ASSERT_TRUE(aggregate->spawnIsolateThread(worker.get()));
    aggregate->waitForIsolates();
    EXPECT_FALSE(ran);
    EXPECT_EQ(worker->state(), S::Terminated);
}

TEST(Isolate, TerminationRequests)
{
    FixedHeapRef<FunctionAggregate> aggregate = FunctionAggregate::create();
    FixedHeapRef<Isolate> primordial = aggregate->newIsolate(nullptr);
    FixedHeapRef<Isolate> unstarted = aggregate->newIsolate(primordial.get());
    // Never started: refused, and it stays new.
    EXPECT_EQ(aggregate->requestIsolateExit(unstarted->id(), nullptr), Aggregate::ExitRequest::Refused);
    EXPECT_EQ(aggregate->queryIsolateState(unstarted.get()), S::New);
    // Only two isolates exist in this aggregate so far, so the id is unknown, and it gets the same
    // answer as an unstarted worker.
    EXPECT_EQ(aggregate->requestIsolateExit(9999, nullptr), Aggregate::ExitRequest::Refused);

    // A worker that terminates itself is told to raise the termination error on its own thread.
    FixedHeapRef<Isolate> self = aggregate->newIsolate(primordial.get());
    // Holds the answer as an int so that -1 can mean that the worker has not asked yet.
    std::atomic<int> answer { -1 };
    asFunctionIsolate(self)->body = [&](FunctionIsolate* isolate) {
        // Passing the worker's own core is what identifies the request as coming from itself; the
        // requests from the test's thread pass null instead.
        answer = int(isolate->aggregate()->requestIsolateExit(isolate->id(), &isolate->fakeCore));
    };
    ASSERT_TRUE(aggregate->spawnIsolateThread(self.get()));
    ASSERT_TRUE(eventually([&] { return answer.load() != -1; }));
    EXPECT_EQ(answer.load(), int(Aggregate::ExitRequest::TerminateSelf));

    // A running worker polling its core's word gets the external interrupt.
    FixedHeapRef<Isolate> busy = aggregate->newIsolate(primordial.get());
    std::atomic<bool> sawInterrupt { false };
    asFunctionIsolate(busy)->body = [&](FunctionIsolate* isolate) {
        // The worker spins until poll reports an interrupt. The word is read after that, so
        // polling must leave its value in place.
        while (!isolate->fakeCore.poll()) { }
        sawInterrupt = loadInterruptWord(&isolate->fakeCore.interruptWord) == kInterruptExternal;
    };
    ASSERT_TRUE(aggregate->spawnIsolateThread(busy.get()));
    // An exit request also succeeds in CanStart and Starting, but there the body might never run
    // and sawInterrupt would stay false. Waiting for Running makes sure the interrupt meets the
    // polling loop.
    ASSERT_TRUE(eventually([&] { return aggregate->queryIsolateState(busy.get()) == S::Running; }));
    EXPECT_EQ(aggregate->requestIsolateExit(busy->id(), nullptr), Aggregate::ExitRequest::Terminated);
    // Removed from the table at once; its parent link to it is gone.
    EXPECT_FALSE(aggregate->findIsolate(busy->id()));
    // The primordial isolate and the unstarted worker are still New and have no thread to end
    // them. The abort takes both to Terminated, so that the wait can finish.
    aggregate->requestAbort();
    aggregate->waitForIsolates();
    EXPECT_TRUE(sawInterrupt);
    EXPECT_EQ(busy->state(), S::Terminated);
}

// Shutdown meets two kinds of worker here: one that never got a thread and three that spin until
// their core is interrupted.
TEST(Isolate, ShutdownEndsUnstartedWorkersAndInterruptsRunningOnes)
{
    FixedHeapRef<FunctionAggregate> aggregate = FunctionAggregate::create();
    FixedHeapRef<Isolate> primordial = aggregate->newIsolate(nullptr);
    FixedHeapRef<Isolate> unstarted = aggregate->newIsolate(primordial.get());
    std::vector<FixedHeapRef<Isolate>> running;
    for (int i = 0; i < 3; ++i) {
        FixedHeapRef<Isolate> worker = aggregate->newIsolate(primordial.get());
        asFunctionIsolate(worker)->body = [](FunctionIsolate* isolate) {
            while (!isolate->fakeCore.poll()) { }
        };
        ASSERT_TRUE(aggregate->spawnIsolateThread(worker.get()));
        running.push_back(worker);
    }
    for (auto& worker : running)
        ASSERT_TRUE(eventually([&] { return aggregate->queryIsolateState(worker.get()) == S::Running; }));
    aggregate->setIsolateState(primordial.get(), S::Terminated);
    aggregate->requestAbort();
    // An unstarted worker is ended inside requestAbort itself, so this holds before any wait. The
    // running ones only have to be Terminated after waitForIsolates, since they finish on their
    // own threads.
    EXPECT_EQ(unstarted->state(), S::Terminated);
    // Once the abort was requested, the aggregate hands out no more isolates and returns an empty
    // handle.
    EXPECT_FALSE(aggregate->newIsolate(nullptr));
    aggregate->waitForIsolates();
    EXPECT_EQ(aggregate->runningCount(), 0);
    for (auto& worker : running)
        EXPECT_EQ(worker->state(), S::Terminated);
}

TEST(Isolate, ShutdownCanLeaveTheCallersSafepointRegistration)
{
    FixedHeapRef<FunctionAggregate> aggregate = FunctionAggregate::create();
    FixedHeapRef<Isolate> primordial = aggregate->newIsolate(nullptr);
    FakeCore core;
    {
        // Registers the test's own thread at the safepoint manager, as a thread running isolate
        // code would be when it asks for shutdown.
        AggregateSafepointScope scope(aggregate.get(), &core.interruptWord, &core);
        EXPECT_EQ(aggregate->safepointManager().registeredCount(), 1u);
        aggregate->requestAbortAndLeaveSafepoints();
        EXPECT_EQ(aggregate->safepointManager().registeredCount(), 0u);
        EXPECT_EQ(SafepointManager::currentSlot(), nullptr);
        EXPECT_EQ(primordial->state(), S::Terminated);
    }
    // The scope's destructor ran after the registration had already been given up, so it must
    // accept that and leave the thread without a slot.
    EXPECT_EQ(SafepointManager::currentSlot(), nullptr);
    aggregate->waitForIsolates();
}

TEST(Isolate, IdsWrapOnceAndSkipLiveOnes)
{
    IsolateRegistry registry;
    EXPECT_EQ(registry.allocateId([](int32_t) { return false; }), 1);
    EXPECT_EQ(registry.allocateId([](int32_t) { return false; }), 2);
    registry.setNextIdForTesting(INT32_MAX - 1);
    EXPECT_EQ(registry.allocateId([](int32_t) { return false; }), INT32_MAX - 1);
    EXPECT_FALSE(registry.isWrapped());
    // Ids 1 to 3 are live: the first free one after the wrap is 4.
    auto live = [](int32_t id) { return id <= 3; };
    // INT32_MAX is not live by this predicate, yet it is not handed out: INT32_MAX - 1 is the last
    // id before the wrap.
    EXPECT_EQ(registry.allocateId(live), 4);
    EXPECT_TRUE(registry.isWrapped());
    // The search goes on after the last id given, so 4 is not returned again even though the
    // predicate does not report it as live.
    EXPECT_EQ(registry.allocateId(live), 5);
}

TEST(Isolate, SharedPropertiesReplaceAndRemove)
{
    // Counts the records that currently exist, which shows when the isolate frees one it was
    // given.
    struct Counted : TransferRecord {
        explicit Counted(int& live) : live(live) { ++live; }
        ~Counted() override { --live; }
        int& live;
    };
    int live = 0;
    FixedHeapRef<FunctionAggregate> aggregate = FunctionAggregate::create();
    FixedHeapRef<Isolate> isolate = aggregate->newIsolate(nullptr);
    isolate->setSharedProperty("key", new Counted(live));
    isolate->setSharedProperty("key", new Counted(live));
    // Setting a key that is already present destroys the earlier record: two were created, one is
    // left.
    EXPECT_EQ(live, 1);
    bool found = false;
    isolate->withSharedProperty("key", [&](TransferRecord* record) { found = record != nullptr; });
    EXPECT_TRUE(found);
    isolate->setSharedProperty("key", nullptr);
    EXPECT_EQ(live, 0);
    // The callback also runs for a missing key, with a null record. If it were skipped, found
    // would keep its true from the lookup above.
    isolate->withSharedProperty("key", [&](TransferRecord* record) { found = record != nullptr; });
    EXPECT_FALSE(found);
    isolate->setSharedProperty("other", new Counted(live));
    // Stopping the isolate frees the properties it still holds, without waiting for the object
    // itself to go.
    isolate->stop();
    EXPECT_EQ(live, 0);
    aggregate->requestAbort();
    aggregate->waitForIsolates();
}

TEST(PlatformThread, NamesCountUpAndJoinsAreSafe)
{
    struct Nothing : ThreadTask {
        void runThread() override { }
    } task;
    PlatformThread first(&task);
    PlatformThread second(&task);
    // The number depends on how many threads were named before this test, so only the step from
    // the first name to the second is checked. The prefix "Thread-" is 7 characters long.
    int a = std::stoi(first.name().substr(7));
    EXPECT_EQ(first.name().substr(0, 7), "Thread-");
    EXPECT_EQ(second.name(), "Thread-" + std::to_string(a + 1));
    // Never started: joining and destroying do not wait.
    first.join();
    ASSERT_TRUE(second.start());
    // A thread object can be started only once; a further start returns false.
    EXPECT_FALSE(second.start());
    second.join();
    // The first join already waited for the thread, so a repeated one returns at once.
    second.join();
    EXPECT_EQ(second.state(), PlatformThread::Finished);
}

} // namespace
} // namespace pondrak::test
