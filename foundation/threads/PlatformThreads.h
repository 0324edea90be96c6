#pragma once

// The player's thread layer: the recursive lock every native subsystem uses,
// named worker threads with a cooperative stop and suspend protocol, an
// auto-reset event, a condition used with a critical section, sleeps and
// atomic counters.

#include "gc/EnterFrame.h"

#include <cstdint>
#include <pthread.h>

namespace foundation {

// A recursive lock. While held on a thread that has a heap entry frame it is
// registered with that frame (once, for its outermost level), so that an
// out-of-memory abort releases every level the thread held.
class PlatformCriticalSection : public grumel::AbortUnwindObject {
public:
    PlatformCriticalSection();
    // For owners built before the process is ready: the mutex is created later
    // by createMutex, and the section neither locks nor unlocks until then.
    enum class CreateLater { Yes };
    explicit PlatformCriticalSection(CreateLater);
    ~PlatformCriticalSection() override;

    // 0 or the system error; a failure stops the process, since a lock that does
    // not lock would let every caller into its guarded block at once.
    int createMutex();
    int destroyMutex();

    void enter();
    // Drops one counted level without unlocking.
    void leaveLevel();
    virtual void lock();
    virtual void unlock();
    void abortUnwind() override;

    uint32_t count() const { return m_count; }
    bool isValid() const { return m_valid; }
    pthread_mutex_t* mutex() { return &m_mutex; }

    // A test hook standing in for the system's mutex initialisation.
    using MutexInitializer = int (*)(pthread_mutex_t*, const pthread_mutexattr_t*);
    static void setMutexInitializer(MutexInitializer);

private:
    uint32_t m_count { 0 };
    pthread_mutex_t m_mutex;
    bool m_valid { false };
};

// The lock record that classes embed.
struct TMutex {
    PlatformCriticalSection section;
};

class ThreadList;

// A named worker thread. Its procedure runs inside an entry frame of its own
// and polls isStopRequested to end; other threads may ask it to stop, park it
// at its next safe point and resume it.
class TSafeThread {
public:
    using Procedure = void (*)(void* data);
    static constexpr int kNameLength = 128;

    explicit TSafeThread(int32_t id);
    ~TSafeThread();
    TSafeThread(const TSafeThread&) = delete;
    TSafeThread& operator=(const TSafeThread&) = delete;

    // Priority 0, 1 or 2 (real-time scheduling for the new thread); name and owner may be null.
    // Callers learn the outcome from isRunning.
    void start(Procedure, void* data, int priority, const char* name, ThreadList* owner);
    // True when the thread is not (or no longer) running; false when the timeout passed first.
    bool stop(int timeoutMs);
    void cancel();
    bool isRunning();
    bool isStopRequested();

    // Called by the thread itself where it may be parked.
    void waitIfSuspended();
    void markForSuspend();
    void resume();

    int32_t id() const { return m_id; }
    const char* name() const { return m_name; }

private:
    static void* threadEntry(void* self);
    void run();
    void setRunningFlags(bool running, bool stopRequested);

    int32_t m_id;
    char m_name[kNameLength] {};
    bool m_stopRequested { false };
    TMutex m_lock;
    bool m_running { false };
    Procedure m_proc { nullptr };
    void* m_data { nullptr };
    pthread_t m_thread {};
    bool m_hasThread { false };
    pthread_mutex_t m_suspendMutex;
    pthread_cond_t m_suspendCondition;
    int32_t m_suspendRequested { 0 };
    // Signalled when the procedure has returned, so that a stop ends as soon as the thread does.
    pthread_mutex_t m_endMutex;
    pthread_cond_t m_endCondition;
    ThreadList* m_owner { nullptr };
};

// The threads of a player: at most 31 are listed.
class ThreadList {
public:
    static constexpr uint32_t kCapacity = 32;

    void add(TSafeThread*);
    void remove(TSafeThread*);
    void markAllForSuspend();
    void resumeAll();
    uint32_t count();
    bool contains(TSafeThread*);

private:
    TSafeThread* m_threads[kCapacity] {};
    uint32_t m_count { 0 };
    TMutex m_lock;
};

// An auto-reset event: a signal releases one wait; signals do not accumulate.
class PlatformEvent {
public:
    explicit PlatformEvent(void* owner);
    ~PlatformEvent();
    PlatformEvent(const PlatformEvent&) = delete;
    PlatformEvent& operator=(const PlatformEvent&) = delete;

    static constexpr unsigned kWaitForever = 0xffffffffu;

    void signal();
    // True when the wait timed out.
    bool wait(unsigned timeoutMs);
    // Under the event's mutex: a signal from another thread is either cleared or seen, never torn.
    void reset();
    void* owner() const { return m_owner; }

private:
    void* m_owner;
    pthread_cond_t m_condition;
    pthread_mutex_t m_mutex;
    bool m_signaled { false };
};

// A bare condition variable, always waited on with the mutex of a held critical section.
struct PlatformCondition {
    pthread_cond_t condition;

    static bool init(PlatformCondition*);
    static void destroy(PlatformCondition*);
    // -1 waits without limit and returns true; otherwise false only on a timeout.
    static bool wait(PlatformCondition*, PlatformCriticalSection*, unsigned timeoutMs);
    static void signal(PlatformCondition*);
    static void broadcast(PlatformCondition*);
};

void sleepMilliseconds(int milliseconds);
void yieldThread();
int32_t atomicIncrement32(int32_t* value);
int32_t atomicDecrement32(int32_t* value);

} // namespace foundation
