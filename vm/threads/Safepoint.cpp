/*
 * Lets one thread run a task while the other registered threads stand still. Each thread marks its
 * slot AtSafepoint around blocking calls without taking the manager's monitor, but a registered
 * slot goes back to Running only under that monitor. runAtSafepoint holds the monitor from its
 * last check of the slots to the end of the task, so a thread once seen at a safepoint stays
 * there. Monitors, locks and waits in this code all go through the same slot switch.
 */
#include "vm/threads/Safepoint.h"

#include "platform/VMPI.h"

#include <cerrno>
#include <ctime>
#include <sched.h>
#include <unistd.h>

namespace pondrak {

namespace {

thread_local SafepointSlot* t_currentSlot = nullptr;

// Splits the timeout so that tv_nsec stays below one second. For 2500 ms at tv_nsec 700000000 the
// sum is 1200000000, so tv_sec grows by 2 + 1 and tv_nsec becomes 200000000.
timespec deadlineAfter(int64_t milliseconds)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t nanoseconds = now.tv_nsec + (milliseconds % 1000) * 1000000;
    now.tv_sec += time_t(milliseconds / 1000 + nanoseconds / 1000000000);
    now.tv_nsec = long(nanoseconds % 1000000000);
    return now;
}

// Back from a safepoint: the state returns to running under the manager's monitor, so that a
// thread whose lock or wait ends while a task runs stays parked until the task is done.
void leaveSafepoint(SafepointSlot* slot)
{
    // The caller may already hold this very mutex, as after a wait on the manager's own monitor;
    // it is recursive, so the second lock succeeds. A thread parked here keeps the mutex its block
    // has just acquired, so a task must not wait for such a mutex.
    WaitNotifyMonitor& monitor = slot->manager->monitor();
    pthread_mutex_lock(monitor.mutex());
    slot->state.store(SafepointSlot::Running, std::memory_order_seq_cst);
    pthread_cond_broadcast(monitor.condition());
    pthread_mutex_unlock(monitor.mutex());
}

// Runs block with the thread's registers spilled and its slot at a safepoint.
template <typename Block> void blockAtSafepoint(SafepointSlot* slot, Block& block)
{
    struct Call {
        SafepointSlot* slot;
        Block* block;
    } call { slot, &block };
    vmpiCallWithRegistersSaved(
        [](void* stackPointer, void* argument) {
            auto* call = static_cast<Call*>(argument);
            // Stored before the state changes, so a requester that sees AtSafepoint also sees the
            // stack pointer. It describes a live frame only until the block returns.
            call->slot->savedRegisters = stackPointer;
            std::atomic_thread_fence(std::memory_order_seq_cst);
            call->slot->state.store(SafepointSlot::AtSafepoint, std::memory_order_seq_cst);
            (*call->block)();
        },
        &call);
    leaveSafepoint(slot);
}

// The slot through which the calling thread blocks at a safepoint, or null to block plainly.
SafepointSlot* runningSlot()
{
    // A slot already at a safepoint yields null, so a nested blocking call cannot set it back to
    // Running too early. The relaxed load is enough because only the slot's own thread writes its
    // state.
    SafepointSlot* slot = t_currentSlot;
    if (!slot || !slot->manager || slot->state.load(std::memory_order_relaxed) != SafepointSlot::Running)
        return nullptr;
    return slot;
}

} // namespace

void raiseInterrupt(volatile int32_t* word, volatile int32_t* pending, int32_t reason)
{
    int32_t current = __atomic_load_n(word, __ATOMIC_SEQ_CST);
    for (;;) {
        // If the word is 3 and the reason is 1, the word stays 3 and pending becomes 1. Otherwise
        // the reason replaces what is there, even an earlier reason. A failed exchange reloads
        // current, so a safepoint request that arrives in between is noticed on the next pass.
        if (current == kInterruptSafepoint) {
            __atomic_store_n(pending, reason, __ATOMIC_SEQ_CST);
            return;
        }
        if (__atomic_compare_exchange_n(word, &current, reason, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            return;
    }
}

int32_t loadInterruptWord(const volatile int32_t* word)
{
    return __atomic_load_n(word, __ATOMIC_SEQ_CST);
}

WaitNotifyMonitor::WaitNotifyMonitor()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    pthread_condattr_t conditionAttributes;
    pthread_condattr_init(&conditionAttributes);
    // Must be the clock deadlineAfter reads, since timed waits pass absolute times.
    pthread_condattr_setclock(&conditionAttributes, CLOCK_MONOTONIC);
    pthread_cond_init(&m_condition, &conditionAttributes);
    pthread_condattr_destroy(&conditionAttributes);
}

WaitNotifyMonitor::~WaitNotifyMonitor()
{
    pthread_cond_destroy(&m_condition);
    pthread_mutex_destroy(&m_mutex);
}

void WaitNotifyMonitor::lock()
{
    lockSafepointAware(&m_mutex);
}

void WaitNotifyMonitor::unlock()
{
    pthread_mutex_unlock(&m_mutex);
}

void WaitNotifyMonitor::wait()
{
    waitSafepointAware(&m_condition, &m_mutex);
}

bool WaitNotifyMonitor::timedWait(int64_t milliseconds)
{
    return timedWaitSafepointAware(&m_condition, &m_mutex, milliseconds);
}

void WaitNotifyMonitor::signal()
{
    pthread_cond_signal(&m_condition);
}

void WaitNotifyMonitor::broadcast()
{
    pthread_cond_broadcast(&m_condition);
}

void lockSafepointAware(pthread_mutex_t* mutex)
{
    // A free mutex is taken without touching the slot or the manager's monitor. Only a busy one
    // makes the thread stand at a safepoint, which also keeps two competing requesters from
    // waiting for each other.
    if (pthread_mutex_trylock(mutex) == 0)
        return;
    SafepointSlot* slot = runningSlot();
    if (!slot) {
        pthread_mutex_lock(mutex);
        return;
    }
    auto block = [mutex] { pthread_mutex_lock(mutex); };
    blockAtSafepoint(slot, block);
}

void waitSafepointAware(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    SafepointSlot* slot = runningSlot();
    if (!slot) {
        pthread_cond_wait(condition, mutex);
        return;
    }
    auto block = [condition, mutex] { pthread_cond_wait(condition, mutex); };
    blockAtSafepoint(slot, block);
}

bool timedWaitSafepointAware(pthread_cond_t* condition, pthread_mutex_t* mutex, int64_t milliseconds)
{
    // A negative timeout counts as 0 here, not as an endless wait. False means only that the time
    // did not run out; the wake-up may be spurious, so callers must check their own condition.
    timespec deadline = deadlineAfter(milliseconds < 0 ? 0 : milliseconds);
    bool timedOut = false;
    auto block = [&] { timedOut = pthread_cond_timedwait(condition, mutex, &deadline) == ETIMEDOUT; };
    if (SafepointSlot* slot = runningSlot())
        blockAtSafepoint(slot, block);
    else
        block();
    return timedOut;
}

SafepointManager::SafepointManager()
{
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which also ends up as 1.
    m_processors = processors < 1 ? 1 : int32_t(processors);
}

SafepointManager::~SafepointManager() = default;

SafepointSlot* SafepointManager::currentSlot()
{
    return t_currentSlot;
}

size_t SafepointManager::registeredCount()
{
    MonitorLocker locker(m_monitor);
    // Counts slots, so a thread with a nested registration counts more than once.
    size_t count = 0;
    for (SafepointSlot* slot = m_head; slot; slot = slot->next)
        ++count;
    return count;
}

void SafepointManager::enter(SafepointSlot* slot)
{
    if (SafepointSlot* outer = t_currentSlot) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // Set before the monitor is taken: a requester may hold the monitor while it waits for
        // this thread's outer slot. Linking under the monitor also keeps a new slot from appearing
        // during a task.
        outer->state.store(SafepointSlot::AtSafepoint, std::memory_order_seq_cst);
        slot->outer = outer;
    }
    {
        MonitorLocker locker(m_monitor);
        slot->previous = nullptr;
        slot->next = m_head;
        if (m_head)
            m_head->previous = slot;
        m_head = slot;
        slot->manager = this;
        m_monitor.broadcast();
    }
    t_currentSlot = slot;
}

void SafepointManager::leave(SafepointSlot* slot)
{
    // Already left (the aggregate's shutdown may leave for the scope that registered it).
    if (!slot->manager)
        return;
    {
        MonitorLocker locker(m_monitor);
        if (slot->previous)
            slot->previous->next = slot->next;
        else
            m_head = slot->next;
        if (slot->next)
            slot->next->previous = slot->previous;
        slot->previous = slot->next = nullptr;
        slot->manager = nullptr;
        m_monitor.broadcast();
    }
    // Slots must be left in the reverse order of entry, as the outer one becomes current again. If
    // it is still registered, its return to Running waits for any task in progress under its
    // manager.
    t_currentSlot = slot->outer;
    if (SafepointSlot* outer = slot->outer) {
        if (outer->manager)
            leaveSafepoint(outer);
        else
            outer->state.store(SafepointSlot::Running, std::memory_order_seq_cst);
        slot->outer = nullptr;
    }
}

void SafepointManager::runAtSafepoint(Task task, void* argument)
{
    // Must be entered without the monitor held: the retry below waits on it, and a second level of
    // locking would keep it locked during that wait.
    MonitorLocker locker(m_monitor);
    SafepointSlot* own = t_currentSlot && t_currentSlot->manager == this ? t_currentSlot : nullptr;
    const void* ownId = own ? own->ownerId : nullptr;
    for (;;) {
        // The spin loop below visits the requester's own slot too and would never end if it stayed
        // Running.
        if (own)
            own->state.store(SafepointSlot::AtSafepoint, std::memory_order_seq_cst);
        m_requester = pthread_self();
        m_hasRequester.store(true, std::memory_order_release);
        bool busy = false;
        for (SafepointSlot* slot = m_head; slot && !busy; slot = slot->next) {
            if (slot == own || (ownId && slot->ownerId == ownId) || !slot->interruptWord)
                continue;
            if (slot->state.load(std::memory_order_seq_cst) != SafepointSlot::Running)
                continue;
            // A word at 0 becomes 3, and one already at 3 is accepted as it is. A word at 1 or 2
            // holds an undelivered reason that must not be overwritten, so the whole round is
            // retried.
            int32_t expected = kInterruptNone;
            if (!__atomic_compare_exchange_n(slot->interruptWord, &expected, kInterruptSafepoint, false,
                    __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)
                && expected != kInterruptSafepoint)
                busy = true;
        }
        if (!busy)
            break;
        // Another request is being delivered to that thread; let it handle it first.
        if (own)
            own->state.store(SafepointSlot::Running, std::memory_order_seq_cst);
        m_hasRequester.store(false, std::memory_order_release);
        m_monitor.timedWait(1);
    }
    // Covers the slots skipped above as well. One pass is enough, because no slot can return to
    // Running while the monitor is held. On a single processor each check yields, since the
    // awaited thread needs that processor to get on.
    for (SafepointSlot* slot = m_head; slot; slot = slot->next) {
        int32_t checks = 0;
        while (slot->state.load(std::memory_order_seq_cst) == SafepointSlot::Running) {
            if (m_processors == 1 || ++checks == 128) {
                sched_yield();
                checks = 0;
            }
        }
    }
    // Another requester may have posted here while this thread was blocked on the monitor. That
    // request no longer needs an answer, so 3 is cleared; other reasons stay.
    if (own && own->interruptWord) {
        int32_t expected = kInterruptSafepoint;
        __atomic_compare_exchange_n(
            own->interruptWord, &expected, kInterruptNone, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    }
    task(argument);
    if (own)
        own->state.store(SafepointSlot::Running, std::memory_order_seq_cst);
    m_hasRequester.store(false, std::memory_order_release);
}

void SafepointManager::waitAtSafepoint()
{
    SafepointSlot* slot = t_currentSlot;
    if (!slot || !slot->manager)
        return;
    // Taking the monitor blocks while a requester holds it for its task.
    auto block = [slot] {
        pthread_mutex_lock(slot->manager->monitor().mutex());
        pthread_mutex_unlock(slot->manager->monitor().mutex());
    };
    blockAtSafepoint(slot, block);
}

} // namespace pondrak
