/*
 * Builds the thread layer on pthreads. Sections count their levels and register with the calling
 * thread's entry frame, so an abort can unwind them. A TSafeThread guards its flags with such a
 * section and announces its end through a separate mutex and condition, on which stop waits. Where
 * both are needed, the end mutex is taken before the section, and start takes the owner list's
 * lock while holding the thread's section; keep these orders to avoid deadlock.
 */
#include "foundation/threads/PlatformThreads.h"

#include "foundation/log/PlayerLog.h"
#include "gc/GCHeap.h"
#include "platform/PlatformTime.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sched.h>

namespace foundation {

namespace {

// Used by createMutex for every section, so a replacement affects only mutexes created after it is
// set.
PlatformCriticalSection::MutexInitializer s_mutexInitializer = pthread_mutex_init;

// The calling thread's registered entry frame, or null without a heap or a frame.
grumel::EnterFrame* currentEnterFrame()
{
    grumel::GCHeap* heap = grumel::GCHeap::instance();
    return heap ? heap->enterFrame() : nullptr;
}

// Shortens a pointer for the %x fields of the log; on a 64-bit system the upper half is dropped,
// so the value serves as a label only.
unsigned lowBits(const void* pointer)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
}

unsigned currentThreadId()
{
    return static_cast<unsigned>(pthread_self());
}

// Enters the section for a guarded block; leave with leaveSection.
void enterSection(TMutex& mutex)
{
    mutex.section.enter();
}

// The level is dropped before the unlock because the mutex guards the count; the other way round,
// another thread could enter while the count is still being changed.
void leaveSection(TMutex& mutex)
{
    mutex.section.leaveLevel();
    mutex.section.unlock();
}

// Reads a field that the section guards.
template <typename Value> Value readUnder(TMutex& mutex, const Value& field)
{
    // The value is copied while the section is held, so the caller gets a snapshot that may be
    // outdated by the time it is used.
    enterSection(mutex);
    Value value = field;
    leaveSection(mutex);
    return value;
}

// Asks for real-time scheduling of the new thread; a refusal is reported and ignored.
void requestRealTimePolicy(pthread_t thread)
{
    sched_param parameters {};
    parameters.sched_priority = sched_get_priority_max(SCHED_RR);
    // pthread functions return the error number instead of setting errno, so the result itself
    // goes to strerror.
    int result = pthread_setschedparam(thread, SCHED_RR, &parameters);
    if (result != 0)
        std::fprintf(stderr, "thread_policy_set: %s\n", std::strerror(result));
}

} // namespace

// Critical sections.

PlatformCriticalSection::PlatformCriticalSection()
{
    createMutex();
}

PlatformCriticalSection::PlatformCriticalSection(CreateLater)
{
}

PlatformCriticalSection::~PlatformCriticalSection()
{
    // leaveLevel does nothing without an entry frame, so the loop must test for one too or it
    // would never end. This only drops counts and the registration; it neither unlocks nor
    // destroys the mutex.
    while (m_count && currentEnterFrame())
        leaveLevel();
}

void PlatformCriticalSection::setMutexInitializer(MutexInitializer initializer)
{
    // Null restores the system function.
    s_mutexInitializer = initializer ? initializer : pthread_mutex_init;
}

int PlatformCriticalSection::createMutex()
{
    pthread_mutexattr_t attributes;
    int result = pthread_mutexattr_init(&attributes);
    if (result == 0) {
        // Recursive, so that a thread already in the section can enter again without blocking on
        // itself.
        result = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        if (result == 0)
            result = s_mutexInitializer(&m_mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    if (result != 0) {
        std::fprintf(stderr, "PlatformCriticalSection: cannot create its mutex: %s\n", std::strerror(result));
        std::abort();
    }
    // Set last: until now lock and unlock have been no-ops.
    m_valid = true;
    return 0;
}

int PlatformCriticalSection::destroyMutex()
{
    int result = 0;
    // The trial lock tests whether another thread holds the mutex. If one does, the mutex is not
    // destroyed and the result is still 0.
    if (m_valid && pthread_mutex_trylock(&m_mutex) == 0) {
        pthread_mutex_unlock(&m_mutex);
        result = pthread_mutex_destroy(&m_mutex);
    }
    // Cleared in either case, which turns later lock and unlock calls into no-ops.
    m_valid = false;
    return result;
}

void PlatformCriticalSection::lock()
{
    if (m_valid)
        pthread_mutex_lock(&m_mutex);
}

void PlatformCriticalSection::unlock()
{
    if (m_valid)
        pthread_mutex_unlock(&m_mutex);
}

void PlatformCriticalSection::enter()
{
    // The lock comes first because it guards m_count. Without a frame the mutex is held but the
    // level is not counted, as there is nothing to register with.
    lock();
    grumel::EnterFrame* frame = currentEnterFrame();
    if (!frame)
        return;
    // Only the step from 0 to 1 registers, so nested levels leave a single registration for
    // leaveLevel to remove at 0.
    if (m_count++ == 0)
        frame->addAbortUnwindObject(this);
}

void PlatformCriticalSection::leaveLevel()
{
    // A section entered without a frame has no counted level, and decrementing the unsigned zero
    // would wrap.
    if (!m_count)
        return;
    grumel::EnterFrame* frame = currentEnterFrame();
    if (!frame)
        return;
    if (--m_count == 0)
        frame->removeAbortUnwindObject(this);
}

void PlatformCriticalSection::abortUnwind()
{
    // Releases one mutex level per counted level: after three enters it runs three times, and the
    // first pass takes the count from 3 to 2. It needs the thread's entry frame to be still in
    // place, since leaveLevel counts down only with one.
    while (m_count) {
        leaveLevel();
        unlock();
    }
}

// Threads.

TSafeThread::TSafeThread(int32_t id)
    : m_id(id)
{
    pthread_mutex_init(&m_suspendMutex, nullptr);
    pthread_cond_init(&m_suspendCondition, nullptr);
    pthread_mutex_init(&m_endMutex, nullptr);
    pthread_cond_init(&m_endCondition, nullptr);
}

TSafeThread::~TSafeThread()
{
    // Must come first, because stop uses the end mutex, its condition and the section that are
    // destroyed below. A thread that was never started is not running, so stop returns at once.
    stop(2000);
    pthread_mutex_destroy(&m_suspendMutex);
    pthread_cond_destroy(&m_suspendCondition);
    pthread_mutex_destroy(&m_endMutex);
    pthread_cond_destroy(&m_endCondition);
    m_lock.section.destroyMutex();
}

void TSafeThread::start(Procedure proc, void* data, int priority, const char* name, ThreadList* owner)
{
    // Held until the end of start. The new thread takes the same section at the top of run, so it
    // cannot read its procedure or finish before the fields and flags below are set.
    enterSection(m_lock);
    playerLog(kPlayerLogLifeEvents, "Thread Start: id=%x, instance=%x\n", currentThreadId(), lowBits(this));
    m_proc = proc;
    m_data = data;
    if (owner) {
        m_owner = owner;
        owner->add(this);
    }
    // Clears the name of an earlier start when the new one is null.
    m_name[0] = '\0';
    if (name) {
        // strncpy writes no terminator when the name fills the space, so one is set by hand; names
        // are cut to 127 characters.
        std::strncpy(m_name, name, kNameLength - 1);
        m_name[kNameLength - 1] = '\0';
    }
    // A stop that has not been honoured yet keeps the thread from starting again.
    bool created = !m_stopRequested && pthread_create(&m_thread, nullptr, threadEntry, this) == 0;
    // Undoes the listing made above, so that the owner does not keep a thread that never ran.
    if (!created) {
        m_running = false;
        if (m_owner) {
            m_owner->remove(this);
            m_owner = nullptr;
        }
    } else {
        m_hasThread = true;
        if (priority == 2)
            requestRealTimePolicy(m_thread);
        // A detached thread frees its own resources and cannot be joined, which is why stop waits
        // on m_endCondition instead.
        pthread_detach(m_thread);
        m_running = true;
    }
    leaveSection(m_lock);
}

void* TSafeThread::threadEntry(void* self)
{
    TSafeThread* thread = static_cast<TSafeThread*>(self);
    // Linux accepts at most 16 bytes including the terminator and rejects longer names, so a
    // 20-character name is cut to its first 15.
    char systemName[16];
    std::strncpy(systemName, thread->m_name, sizeof systemName - 1);
    systemName[sizeof systemName - 1] = '\0';
    pthread_setname_np(pthread_self(), systemName);
    thread->run();
    return nullptr;
}

void TSafeThread::run()
{
    // FIXME: run the procedure inside a memory-protection scope bounded by this frame once
    // the collector's scopes exist, so that its frees are deferred like every other entry's.
    // Read under the lock: after a stop that timed out, start may hand this object a new
    // procedure while this run is still going.
    enterSection(m_lock);
    Procedure proc = m_proc;
    void* data = m_data;
    leaveSection(m_lock);
    grumel::callInEnterFrame(proc, data);
    // Leaves the list before the running flag is cleared, so a stop that sees the thread ended
    // knows this run's owner list has dropped it.
    if (m_owner)
        m_owner->remove(this);
    // The flags are cleared even without a heap: a thread that has ended is not running,
    // and a stop must not wait for it. A stop may free this object as soon as the end mutex is
    // let go, so nothing of it is touched after that.
    pthread_mutex_lock(&m_endMutex);
    // Clearing the stop request as well lets the object be started again.
    setRunningFlags(false, false);
    pthread_cond_broadcast(&m_endCondition);
    pthread_mutex_unlock(&m_endMutex);
}

void TSafeThread::setRunningFlags(bool running, bool stopRequested)
{
    enterSection(m_lock);
    m_running = running;
    m_stopRequested = stopRequested;
    leaveSection(m_lock);
}

bool TSafeThread::isRunning()
{
    return readUnder(m_lock, m_running);
}

bool TSafeThread::isStopRequested()
{
    return readUnder(m_lock, m_stopRequested);
}

bool TSafeThread::stop(int timeoutMs)
{
    timespec deadline {};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Added up in 64 bits and then split, so the nanoseconds stay below one second. With 800000000
    // ns on the clock, 1500 ms makes 2300000000, which is 2 s and 300000000 ns. A negative timeout
    // counts as 0.
    int64_t nanoseconds = int64_t(deadline.tv_nsec) + int64_t(timeoutMs > 0 ? timeoutMs : 0) * 1000000;
    deadline.tv_sec += time_t(nanoseconds / 1000000000);
    deadline.tv_nsec = long(nanoseconds % 1000000000);
    // An ending thread holds the end mutex from clearing its running flag to its last touch of
    // this object, and signals before it lets go: a stop that takes the mutex and finds the flag
    // cleared knows the thread is done with the object, and one that finds it set is woken.
    pthread_mutex_lock(&m_endMutex);
    enterSection(m_lock);
    // The request is made only while the thread runs; set on an ended thread, it would stay and
    // keep the next start from creating one.
    bool ended = !m_running;
    if (!ended)
        m_stopRequested = true;
    leaveSection(m_lock);
    while (!ended) {
        bool timedOut = pthread_cond_clockwait(&m_endCondition, &m_endMutex, CLOCK_MONOTONIC, &deadline) == ETIMEDOUT;
        // The flag is read again even after a timeout, so a thread that ends right at the deadline
        // still counts as ended. A wake-up without an end goes round the loop and waits for the
        // same deadline.
        ended = !isRunning();
        if (timedOut)
            break;
    }
    pthread_mutex_unlock(&m_endMutex);
    return ended;
}

void TSafeThread::cancel()
{
    if (m_hasThread)
        pthread_cancel(m_thread);
}

void TSafeThread::waitIfSuspended()
{
    // The request is tested under the mutex that the wait releases, so a resume cannot slip in
    // between the test and the wait.
    pthread_mutex_lock(&m_suspendMutex);
    if (m_suspendRequested) {
        playerLog(kPlayerLogLifeEvents, "Thread Suspended: id=%x, instance=%x\n", currentThreadId(), lowBits(this));
        pthread_cond_wait(&m_suspendCondition, &m_suspendMutex);
    }
    pthread_mutex_unlock(&m_suspendMutex);
}

void TSafeThread::markForSuspend()
{
    pthread_mutex_lock(&m_suspendMutex);
    playerLog(
        kPlayerLogLifeEvents, "Mark thread for suspending: id=%x, instance=%x\n", currentThreadId(), lowBits(this));
    playerLog(kPlayerLogLifeEvents, "TSafeThread %x: Marked for suspending\n", currentThreadId());
    // Only leaves a request; the thread goes on until it next calls waitIfSuspended.
    m_suspendRequested = 1;
    pthread_mutex_unlock(&m_suspendMutex);
}

void TSafeThread::resume()
{
    pthread_mutex_lock(&m_suspendMutex);
    // If the thread has not parked yet, this withdraws the request and the signal reaches nobody.
    m_suspendRequested = 0;
    playerLog(kPlayerLogLifeEvents, "Thread Resumed: id=%x, instance=%x\n", currentThreadId(), lowBits(this));
    pthread_cond_signal(&m_suspendCondition);
    pthread_mutex_unlock(&m_suspendMutex);
}

// Thread lists.

void ThreadList::add(TSafeThread* thread)
{
    enterSection(m_lock);
    // Once 31 threads are listed, a further one is dropped without notice. The unused last slot
    // keeps &m_threads[i + 1] in remove inside the array.
    if (m_count < kCapacity - 1)
        m_threads[m_count++] = thread;
    leaveSection(m_lock);
}

void ThreadList::remove(TSafeThread* thread)
{
    enterSection(m_lock);
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_threads[i] != thread)
            continue;
        // Closes the gap and keeps the order: removing index 1 of 4 moves two pointers down and
        // clears slot 3. Only the first match goes, and an unlisted thread changes nothing.
        std::memmove(&m_threads[i], &m_threads[i + 1], (m_count - i - 1) * sizeof(TSafeThread*));
        m_threads[--m_count] = nullptr;
        break;
    }
    leaveSection(m_lock);
}

void ThreadList::markAllForSuspend()
{
    // The list stays locked throughout, so a thread that ends meanwhile blocks in remove until its
    // pointer is no longer used here.
    enterSection(m_lock);
    for (uint32_t i = 0; i < m_count; ++i)
        m_threads[i]->markForSuspend();
    leaveSection(m_lock);
}

void ThreadList::resumeAll()
{
    enterSection(m_lock);
    for (uint32_t i = 0; i < m_count; ++i)
        m_threads[i]->resume();
    leaveSection(m_lock);
}

uint32_t ThreadList::count()
{
    return readUnder(m_lock, m_count);
}

bool ThreadList::contains(TSafeThread* thread)
{
    enterSection(m_lock);
    bool found = false;
    for (uint32_t i = 0; i < m_count && !found; ++i)
        found = m_threads[i] == thread;
    leaveSection(m_lock);
    return found;
}

// Events and conditions.

PlatformEvent::PlatformEvent(void* owner)
    : m_owner(owner)
{
    pthread_cond_init(&m_condition, nullptr);
    pthread_mutex_init(&m_mutex, nullptr);
}

PlatformEvent::~PlatformEvent()
{
    pthread_cond_destroy(&m_condition);
    pthread_mutex_destroy(&m_mutex);
}

void PlatformEvent::signal()
{
    pthread_mutex_lock(&m_mutex);
    // The flag keeps a signal that arrives before the wait; two signals with no wait between them
    // still release only one.
    m_signaled = true;
    pthread_mutex_unlock(&m_mutex);
    pthread_cond_signal(&m_condition);
}

void PlatformEvent::reset()
{
    pthread_mutex_lock(&m_mutex);
    m_signaled = false;
    pthread_mutex_unlock(&m_mutex);
}

bool PlatformEvent::wait(unsigned timeoutMs)
{
    pthread_mutex_lock(&m_mutex);
    if (timeoutMs == kWaitForever) {
        // The loop absorbs spurious wake-ups; clearing the flag afterwards consumes the signal.
        while (!m_signaled)
            pthread_cond_wait(&m_condition, &m_mutex);
        m_signaled = false;
        pthread_mutex_unlock(&m_mutex);
        return false;
    }
    // pthread_cond_timedwait takes an absolute time, on the realtime clock for a condition with
    // default attributes. The fraction of the seconds becomes nanoseconds: a deadline ending in .5
    // s gives 500000000.
    double deadline = platform::currentTimeMillis() + timeoutMs;
    timespec absolute {};
    absolute.tv_sec = static_cast<time_t>(deadline / 1000);
    absolute.tv_nsec = static_cast<long>((deadline / 1000 - std::floor(deadline / 1000)) * 1e9);
    int result = 0;
    while (result == 0 && !m_signaled)
        result = pthread_cond_timedwait(&m_condition, &m_mutex, &absolute);
    bool timedOut = result == ETIMEDOUT;
    // A timeout leaves the flag as it is, so a signal that comes in at the deadline is kept for
    // the next wait.
    if (!timedOut)
        m_signaled = false;
    pthread_mutex_unlock(&m_mutex);
    return timedOut;
}

bool PlatformCondition::init(PlatformCondition* condition)
{
    return pthread_cond_init(&condition->condition, nullptr) == 0;
}

void PlatformCondition::destroy(PlatformCondition* condition)
{
    pthread_cond_destroy(&condition->condition);
}

bool PlatformCondition::wait(PlatformCondition* condition, PlatformCriticalSection* section, unsigned timeoutMs)
{
    if (timeoutMs == 0xffffffffu) {
        // The wait gives up one level of the recursive mutex, so the caller should hold the
        // section exactly once or no other thread can get in to signal. Waits may also wake
        // spuriously and return true, so callers must test their own condition again.
        pthread_cond_wait(&condition->condition, section->mutex());
        return true;
    }
    // A relative wait, measured on the monotonic clock.
    timespec deadline {};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000;
    // The nanoseconds must stay below one second or the wait is refused. 700000000 plus 500 ms
    // gives 1200000000, which carries to 1 s and 200000000 ns; both parts are under a second, so
    // one carry is enough.
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    return pthread_cond_clockwait(&condition->condition, section->mutex(), CLOCK_MONOTONIC, &deadline) != ETIMEDOUT;
}

void PlatformCondition::signal(PlatformCondition* condition)
{
    pthread_cond_signal(&condition->condition);
}

void PlatformCondition::broadcast(PlatformCondition* condition)
{
    pthread_cond_broadcast(&condition->condition);
}

// Sleeps, yields and atomics.

void sleepMilliseconds(int milliseconds)
{
    // 2500 ms becomes 2 s and 500000000 ns. The remaining time is not asked for, so a signal
    // handler can cut the sleep short; a negative value is rejected by nanosleep and returns at
    // once.
    timespec pause { milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000 };
    nanosleep(&pause, nullptr);
}

void yieldThread()
{
    sched_yield();
}

int32_t atomicIncrement32(int32_t* value)
{
    // Returns the value after the change, as the decrement does, so of several threads counting
    // down to 0 exactly one gets the 0.
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

int32_t atomicDecrement32(int32_t* value)
{
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

} // namespace foundation
