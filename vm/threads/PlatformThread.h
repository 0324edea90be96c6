#pragma once

// A worker's thread: runs a task's body on a thread of its own with a 2 MB stack, named
// "Thread-N" after a process-wide counter.

#include "vm/threads/Safepoint.h"

#include <pthread.h>
#include <string>

namespace pondrak {

class ThreadTask {
public:
    virtual void runThread() = 0;

protected:
    ~ThreadTask() = default;
};

class PlatformThread {
public:
    enum State : int32_t { NotStarted = 0, Started = 1, Finished = 2 };
    static constexpr size_t kStackSize = 0x200000;

    explicit PlatformThread(ThreadTask* task);
    // Waits while the thread runs or is joined; a thread never waits for itself.
    virtual ~PlatformThread();
    PlatformThread(const PlatformThread&) = delete;
    PlatformThread& operator=(const PlatformThread&) = delete;

    bool start();
    void join();

    const std::string& name() const { return m_name; }
    State state();
    bool isCurrent() const;
    // The PlatformThread the calling thread runs, or null.
    static PlatformThread* current();

private:
    static void* entry(void* self);
    void joinPlatformThread();

    ThreadTask* m_task;
    std::string m_name;
    pthread_t m_thread {};
    State m_state { NotStarted };
    bool m_joined { false };
    WaitNotifyMonitor m_monitor;
    int32_t m_waiters { 0 };
};

} // namespace pondrak
