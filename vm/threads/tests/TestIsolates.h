#pragma once

// Isolates for the thread layer's tests: a fake core is an interrupt word pair that the
// worker's body polls, as script code polls its core's word at every interrupt check.

#include "vm/threads/Isolate.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace pondrak::test {

struct FakeCore {
    volatile int32_t interruptWord { 0 };
    volatile int32_t pendingWord { 0 };

    // An interrupt check: a safepoint request parks the thread; true when another interrupt
    // (termination, timeout) is pending.
    bool poll()
    {
        int32_t word = loadInterruptWord(&interruptWord);
        if (word == kInterruptSafepoint) {
            int32_t expected = kInterruptSafepoint;
            __atomic_compare_exchange_n(&interruptWord, &expected, __atomic_load_n(&pendingWord, __ATOMIC_SEQ_CST),
                false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
            __atomic_store_n(&pendingWord, 0, __ATOMIC_SEQ_CST);
            SafepointManager::waitAtSafepoint();
            word = loadInterruptWord(&interruptWord);
        }
        return word != kInterruptNone && word != kInterruptSafepoint;
    }
};

// A worker whose body is a function, run with its fake core bound and registered for safepoints.
class FunctionIsolate : public Isolate {
public:
    using Isolate::Isolate;
    std::function<void(FunctionIsolate*)> body;
    FakeCore fakeCore;

protected:
    void runWorker() override
    {
        aggregate()->bindCore(this, &fakeCore, &fakeCore.interruptWord, &fakeCore.pendingWord);
        AggregateSafepointScope safepoints(aggregate(), &fakeCore.interruptWord, &fakeCore);
        aggregate()->markRunning(this);
        if (body)
            body(this);
    }
};

class FunctionAggregate : public Aggregate {
public:
    static FixedHeapRef<FunctionAggregate> create() { return FixedHeapRef<FunctionAggregate>(new FunctionAggregate); }

protected:
    Isolate* createIsolate(int32_t id, int32_t parentId) override { return new FunctionIsolate(id, parentId, this); }
};

inline FunctionIsolate* asFunctionIsolate(const FixedHeapRef<Isolate>& isolate)
{
    return static_cast<FunctionIsolate*>(isolate.get());
}

// Polls until the condition holds; false after about ten seconds.
template <typename Condition> bool eventually(Condition condition)
{
    for (int i = 0; i < 10000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

} // namespace pondrak::test
