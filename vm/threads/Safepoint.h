#pragma once

// Stop-the-world support for isolates on several threads. A thread that runs script code
// registers a SafepointSlot with its aggregate's SafepointManager; runAtSafepoint then runs a
// task once every other registered thread stands at a safepoint: blocked in a safepoint-aware
// lock or wait, parked by the safepoint interrupt (value 3 of its core's interrupt word), or
// inside an inner registration.

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace pondrak {

// The interrupt word values a core polls.
enum InterruptWord : int32_t {
    kInterruptNone = 0,
    kInterruptScriptTimeout = 1,
    kInterruptExternal = 2,
    kInterruptSafepoint = 3,
};

// Raises an interrupt on a core's word from any thread; while the word holds the safepoint
// request the reason goes to the pending word instead, so that parking does not swallow it.
void raiseInterrupt(volatile int32_t* word, volatile int32_t* pending, int32_t reason);
int32_t loadInterruptWord(const volatile int32_t* word);

// A recursive mutex with a condition. Locks and waits are safepoint-aware.
class WaitNotifyMonitor {
public:
    WaitNotifyMonitor();
    virtual ~WaitNotifyMonitor();
    WaitNotifyMonitor(const WaitNotifyMonitor&) = delete;
    WaitNotifyMonitor& operator=(const WaitNotifyMonitor&) = delete;

    void lock();
    void unlock();
    // With the mutex held once.
    void wait();
    // True when the time ran out; 0 makes one zero-length wait.
    bool timedWait(int64_t milliseconds);
    void signal();
    void broadcast();

    pthread_mutex_t* mutex() { return &m_mutex; }
    pthread_cond_t* condition() { return &m_condition; }

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_condition;
};

class MonitorLocker {
public:
    explicit MonitorLocker(WaitNotifyMonitor& monitor) : m_monitor(monitor) { m_monitor.lock(); }
    ~MonitorLocker() { m_monitor.unlock(); }
    MonitorLocker(const MonitorLocker&) = delete;
    MonitorLocker& operator=(const MonitorLocker&) = delete;

private:
    WaitNotifyMonitor& m_monitor;
};

class SafepointManager;

// One registration of a thread (per nesting level), embedded in the scope that registers it.
struct SafepointSlot {
    enum State : int32_t { Running = 0, AtSafepoint = 1 };

    std::atomic<int32_t> state { Running };
    void* savedRegisters { nullptr };
    SafepointSlot* outer { nullptr };
    SafepointSlot* previous { nullptr };
    SafepointSlot* next { nullptr };
    SafepointManager* manager { nullptr };
    volatile int32_t* interruptWord { nullptr };
    const void* ownerId { nullptr };
};

class SafepointManager {
public:
    using Task = void (*)(void* argument);

    SafepointManager();
    ~SafepointManager();
    SafepointManager(const SafepointManager&) = delete;
    SafepointManager& operator=(const SafepointManager&) = delete;

    // Registers the calling thread; a slot it already has counts as at a safepoint until leave.
    void enter(SafepointSlot* slot);
    void leave(SafepointSlot* slot);
    // Runs the task while every other registered thread stands at a safepoint.
    void runAtSafepoint(Task task, void* argument);

    // The calling thread's current slot, or null.
    static SafepointSlot* currentSlot();
    // What a thread does when its core finds the safepoint request in its interrupt word:
    // stands at a safepoint until the running task has finished.
    static void waitAtSafepoint();

    WaitNotifyMonitor& monitor() { return m_monitor; }
    int32_t processors() const { return m_processors; }
    size_t registeredCount();

private:
    SafepointSlot* m_head { nullptr };
    WaitNotifyMonitor m_monitor;
    std::atomic<bool> m_hasRequester { false };
    pthread_t m_requester {};
    int32_t m_processors;
};

// Locks a mutex; when it is busy and the thread runs registered script code, the thread
// stands at a safepoint while it blocks.
void lockSafepointAware(pthread_mutex_t* mutex);
// Waits on a condition with its mutex held, at a safepoint when the thread is registered.
void waitSafepointAware(pthread_cond_t* condition, pthread_mutex_t* mutex);
// The same with a relative timeout; true when the time ran out.
bool timedWaitSafepointAware(pthread_cond_t* condition, pthread_mutex_t* mutex, int64_t milliseconds);

} // namespace pondrak
