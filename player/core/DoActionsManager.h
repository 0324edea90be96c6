#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace player {

// What the action thread asks of the player, the legacy engine and the debugger.
class DoActionsHost {
public:
    virtual ~DoActionsHost() = default;
    virtual bool shouldDestroy() { return false; }
    virtual void destroySafely() { }
    // Runs body inside the player's entry bracket; false when the entry was refused or unwound.
    virtual bool enter(const std::function<void()>& body)
    {
        body();
        return true;
    }
    // Waits with the thread's registers visible to the collector.
    virtual void waitRooted(const std::function<void()>& wait) { wait(); }
    virtual void clearActionQueues() { }
    // The debugger is told the queued run starts when it is not in its first state.
    virtual void notifyDebuggerRunStarts() { }
    virtual void runDeferredCalls() { }
    // The player's suspended state (the script time limit paused while on).
    virtual void setDebuggerThreadMode(bool on) { (void)on; }
    // Serves the debugger on this thread while the player is suspended and a debugger is connected.
    virtual void waitInDebugger() { }
    virtual void debuggerStopEnded() { }
};

// Runs the player's queued script actions on a thread of its own while a debugger is attached,
// so that the main thread can serve the debugger while a script stops. Exactly one of the two
// threads runs script at a time: each hand-over signals the reply event or posts a message and
// then waits. Inactive (or without its thread), everything runs on the calling thread.
class DoActionsManager {
public:
    enum MessageType : int32_t { kRunQueued = 1026, kResume = 1027, kQuit = 1028 };
    struct Message {
        int32_t type;
        int32_t first;
        int32_t second;
    };

    explicit DoActionsManager(DoActionsHost& host);
    ~DoActionsManager();
    DoActionsManager(const DoActionsManager&) = delete;
    DoActionsManager& operator=(const DoActionsManager&) = delete;

    // Starts the action thread (only the debugging player does).
    void start();
    bool isRunning() const { return m_thread.joinable(); }

    void post(int32_t type, int32_t first, int32_t second);
    bool dequeue(Message* message);

    // Main thread: hands the queued actions to the action thread and waits for the hand-back.
    void runOnThreadAndWait(int32_t argument);
    // The thread where a script must stop (mode 0 a breakpoint or step, 2 a navigation for the
    // main thread): answers the resume's result.
    bool suspendForDebugger(int32_t mode);
    void resumeFromDebugger(int32_t first, int32_t second);
    void resume();
    bool isCurrentThread() const;
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    bool isBusy() const { return m_busy; }

private:
    class Event {
    public:
        void signal();
        void wait();

    private:
        std::mutex m_lock;
        std::condition_variable m_changed;
        bool m_signalled { false };
    };

    void messageLoop();
    void runQueuedScript();
    // Takes the next message, waiting for one.
    Message take();

    DoActionsHost& m_host;
    std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<Message> m_queue;
    std::atomic<bool> m_busy { false };
    std::atomic<bool> m_active { true };
    std::thread m_thread;
    std::thread::id m_threadId;
    Event m_done;
    Event m_reply;
};

} // namespace player
