#pragma once

// One worker thread that runs queued operations one at a time, first in first out, and hands
// each finished operation back to the thread that owns the scripts through a poster (the
// player's message queue; a fake queue in tests). It stops after a wait of waitTimeout without
// work, never while a completion it posted is undelivered.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace foundation {
class CTFileManager;
}

namespace storage {

// What an operation run on the worker may use: a file manager of the worker's own, made on
// first use, so that its last error belongs to the worker thread.
class AsyncOperationContext {
public:
    AsyncOperationContext();
    ~AsyncOperationContext();
    foundation::CTFileManager& fileManager();

private:
    std::unique_ptr<foundation::CTFileManager> m_fileManager;
};

class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    // On the worker thread.
    virtual void run(AsyncOperationContext& context) = 0;
    // On the owner's thread, when the worker hands the operation back.
    virtual void complete() { }
    // On the owner's thread: the worker stops and nothing of the operation may be reported.
    virtual void detach() { }
};

// Carries a task to the owner's thread, which runs it later in posting order. A task that is
// dropped unrun (its owner went) must still be destroyed.
class AsyncPoster {
public:
    virtual void post(std::function<void()> task) = 0;

protected:
    ~AsyncPoster() = default;
};

class AsyncOperationWorker {
public:
    static constexpr int kWaitTimeoutMillis = 10000;

    // onIdleStop runs on the owner's thread once the worker stopped for want of work, so that
    // the owner may let it go and make a new one for the next operation.
    AsyncOperationWorker(AsyncPoster& poster, std::function<void()> onIdleStop, int waitTimeoutMillis = kWaitTimeoutMillis);
    // Stops the worker and waits for its thread.
    ~AsyncOperationWorker();

    AsyncOperationWorker(const AsyncOperationWorker&) = delete;
    AsyncOperationWorker& operator=(const AsyncOperationWorker&) = delete;

    // False when the thread could not be started.
    bool start();
    void enqueue(std::unique_ptr<AsyncOperation> operation);
    bool isQueueEmpty();
    // Wakes the thread, so that it runs its before-wait hook again on an empty queue.
    void wake();
    // Runs on the worker thread, under the worker's lock, each time the queue is empty and
    // the thread is about to wait: a chance to finish work requested from outside the queue
    // (a cancel) after every operation queued before it. Set before start.
    void setBeforeWait(std::function<void()> hook);
    // Detaches the running and the queued operations (the queued ones are dropped) and asks
    // the thread to leave; does not wait for the running operation.
    void stop();
    bool isStopRequested();

private:
    struct State;
    static void threadBody(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace storage
