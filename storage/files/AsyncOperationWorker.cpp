#include "storage/files/AsyncOperationWorker.h"

#include "foundation/files/CTFileManager.h"

#include <chrono>

namespace storage {

AsyncOperationContext::AsyncOperationContext() = default;
AsyncOperationContext::~AsyncOperationContext() = default;

foundation::CTFileManager& AsyncOperationContext::fileManager()
{
    if (!m_fileManager)
        m_fileManager = std::make_unique<foundation::CTFileManager>();
    return *m_fileManager;
}

// Shared with the posted tasks, which may run after the worker object is gone.
struct AsyncOperationWorker::State {
    AsyncPoster& poster;
    std::function<void()> onIdleStop;
    std::function<void()> beforeWait;
    int waitTimeoutMillis;
    std::mutex monitor;
    std::condition_variable condition;
    std::deque<std::unique_ptr<AsyncOperation>> queue;
    AsyncOperation* current { nullptr };
    bool stopRequested { false };
    bool idle { false };
    int32_t pendingCompletions { 0 };
    bool started { false };

    State(AsyncPoster& poster, std::function<void()> onIdleStop, int waitTimeoutMillis)
        : poster(poster)
        , onIdleStop(std::move(onIdleStop))
        , waitTimeoutMillis(waitTimeoutMillis)
    {
    }
};

AsyncOperationWorker::AsyncOperationWorker(AsyncPoster& poster, std::function<void()> onIdleStop, int waitTimeoutMillis)
    : m_state(std::make_shared<State>(poster, std::move(onIdleStop), waitTimeoutMillis))
{
}

AsyncOperationWorker::~AsyncOperationWorker()
{
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool AsyncOperationWorker::start()
{
    std::lock_guard<std::mutex> lock(m_state->monitor);
    if (m_state->started)
        return true;
    try {
        m_thread = std::thread(threadBody, m_state);
    } catch (const std::system_error&) {
        return false;
    }
    m_state->started = true;
    return true;
}

void AsyncOperationWorker::enqueue(std::unique_ptr<AsyncOperation> operation)
{
    std::lock_guard<std::mutex> lock(m_state->monitor);
    bool wasEmpty = m_state->queue.empty();
    m_state->queue.push_back(std::move(operation));
    // The thread waits only on an empty queue.
    if (wasEmpty)
        m_state->condition.notify_all();
}

bool AsyncOperationWorker::isQueueEmpty()
{
    std::lock_guard<std::mutex> lock(m_state->monitor);
    return m_state->queue.empty();
}

void AsyncOperationWorker::wake()
{
    std::lock_guard<std::mutex> lock(m_state->monitor);
    m_state->condition.notify_all();
}

void AsyncOperationWorker::setBeforeWait(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(m_state->monitor);
    m_state->beforeWait = std::move(hook);
}

bool AsyncOperationWorker::isStopRequested()
{
    std::lock_guard<std::mutex> lock(m_state->monitor);
    return m_state->stopRequested;
}

void AsyncOperationWorker::stop()
{
    std::deque<std::unique_ptr<AsyncOperation>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_state->monitor);
        if (m_state->current)
            m_state->current->detach();
        for (std::unique_ptr<AsyncOperation>& operation : m_state->queue)
            operation->detach();
        dropped.swap(m_state->queue);
        m_state->stopRequested = true;
        m_state->condition.notify_all();
    }
}

void AsyncOperationWorker::threadBody(std::shared_ptr<State> state)
{
    AsyncOperationContext context;
    std::unique_lock<std::mutex> lock(state->monitor);
    while (true) {
        if (!state->queue.empty()) {
            std::shared_ptr<AsyncOperation> operation(std::move(state->queue.front()));
            state->queue.pop_front();
            state->current = operation.get();
            state->idle = false;
            lock.unlock();
            operation->run(context);
            lock.lock();
            state->current = nullptr;
            ++state->pendingCompletions;
            // Posted under the monitor: a stop either detached the operation while it ran or
            // finds its completion already with the owner, never in between.
            state->poster.post([state, operation] {
                {
                    std::lock_guard<std::mutex> delivered(state->monitor);
                    --state->pendingCompletions;
                }
                operation->complete();
            });
            continue;
        }
        if (state->stopRequested) {
            state->idle = false;
            return;
        }
        if (state->beforeWait)
            state->beforeWait();
        if (!state->queue.empty() || state->stopRequested)
            continue;
        bool signalled = state->condition.wait_for(lock, std::chrono::milliseconds(state->waitTimeoutMillis))
            == std::cv_status::no_timeout;
        state->idle = !signalled;
        if (signalled || !state->queue.empty() || state->stopRequested || state->pendingCompletions != 0)
            continue;
        state->poster.post([state] {
            {
                std::lock_guard<std::mutex> check(state->monitor);
                if (!state->idle || !state->queue.empty() || state->stopRequested || state->pendingCompletions != 0)
                    return;
                state->stopRequested = true;
                state->condition.notify_all();
            }
            if (state->onIdleStop)
                state->onIdleStop();
        });
    }
}

} // namespace storage
