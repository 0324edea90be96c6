#include "player/core/DoActionsManager.h"

#include <chrono>

namespace player {

void DoActionsManager::Event::signal()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_signalled = true;
    m_changed.notify_all();
}

void DoActionsManager::Event::wait()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_signalled; });
    m_signalled = false;
}

DoActionsManager::DoActionsManager(DoActionsHost& host)
    : m_host(host)
{
}

DoActionsManager::~DoActionsManager()
{
    // A thread that never started is not waited for.
    if (!m_thread.joinable())
        return;
    bool quitPosted = false;
    m_host.enter([this, &quitPosted] {
        m_host.waitRooted([this, &quitPosted] {
            post(kQuit, 0, 0);
            quitPosted = true;
            m_done.wait();
        });
    });
    // A refused entry (the heap gone into its abort state) still ends the thread: the join
    // below would otherwise wait forever.
    if (!quitPosted) {
        post(kQuit, 0, 0);
        m_done.wait();
    }
    m_thread.join();
}

void DoActionsManager::start()
{
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this] { messageLoop(); });
    m_threadId = m_thread.get_id();
}

void DoActionsManager::post(int32_t type, int32_t first, int32_t second)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.push_back({ type, first, second });
    m_posted.notify_all();
}

bool DoActionsManager::dequeue(Message* message)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_queue.empty())
        return false;
    *message = m_queue.front();
    m_queue.pop_front();
    return true;
}

DoActionsManager::Message DoActionsManager::take()
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Both sides look again at least every 2 ms, as the platform's polling loop does.
    while (m_queue.empty())
        m_posted.wait_for(lock, std::chrono::milliseconds(2));
    Message message = m_queue.front();
    m_queue.pop_front();
    return message;
}

void DoActionsManager::messageLoop()
{
    for (;;) {
        Message message = take();
        switch (message.type) {
        case kRunQueued:
            runQueuedScript();
            break;
        case kResume:
            m_reply.signal();
            break;
        case kQuit:
            m_done.signal();
            return;
        default:
            break;
        }
    }
}

void DoActionsManager::runQueuedScript()
{
    m_busy = true;
    // The main thread waits for the reply without a time limit: it is signalled on every way
    // out, also when the player goes or the heap refuses the entry.
    if (m_host.shouldDestroy()) {
        m_host.destroySafely();
        m_busy = false;
        m_reply.signal();
        return;
    }
    m_host.enter([this] {
        m_host.clearActionQueues();
        m_host.notifyDebuggerRunStarts();
        m_host.runDeferredCalls();
        m_host.setDebuggerThreadMode(false);
    });
    m_busy = false;
    m_reply.signal();
}

void DoActionsManager::runOnThreadAndWait(int32_t argument)
{
    m_host.waitRooted([this, argument] {
        post(kRunQueued, argument, 0);
        m_reply.wait();
    });
}

bool DoActionsManager::suspendForDebugger(int32_t mode)
{
    m_host.setDebuggerThreadMode(true);
    if (!m_active || !m_thread.joinable()) {
        m_host.waitInDebugger();
        if (mode == 0)
            m_host.debuggerStopEnded();
        return true;
    }
    bool result = false;
    m_host.waitRooted([&] {
        // The main thread, waiting for this run, continues; a resume for this mode ends the stop.
        m_reply.signal();
        for (;;) {
            Message message = take();
            if (message.type == kResume && message.second == mode) {
                if (mode == 0)
                    m_host.debuggerStopEnded();
                result = message.first != 0;
                return;
            }
            if (message.type == kQuit) {
                post(kQuit, 0, 0);
                result = false;
                return;
            }
        }
    });
    return result;
}

void DoActionsManager::resumeFromDebugger(int32_t first, int32_t second)
{
    if (!m_active || !m_thread.joinable()) {
        m_host.setDebuggerThreadMode(false);
        return;
    }
    m_host.waitRooted([&] {
        post(kResume, first, second);
        m_reply.wait();
    });
}

void DoActionsManager::resume()
{
    resumeFromDebugger(1, 0);
}

bool DoActionsManager::isCurrentThread() const
{
    return m_active && m_thread.joinable() && std::this_thread::get_id() == m_threadId;
}

} // namespace player
