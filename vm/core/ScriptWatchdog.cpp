/*
 * Runs a timer thread beside the script thread and turns a passed deadline into the core's timeout
 * interrupt. The script side arms, pauses and disarms; watch() reads the same state under m_lock
 * and sets the interrupt when the deadline is behind. expire() answers the timeout from the script
 * side and re-arms once. The core pointer is read only under the lock, so after detach() returns
 * the thread no longer touches the core.
 */
#include "vm/core/ScriptWatchdog.h"

#include "vm/core/AvmCore.h"

#include <algorithm>
#include <pthread.h>

namespace pondrak {

ScriptWatchdog::ScriptWatchdog(AvmCore* core, std::function<uint32_t()> limitMillis)
    : m_core(core)
    , m_limitMillis(std::move(limitMillis))
{
    // Started in the body, when the lock, the flags and the limit callback that watch() reads are
    // all constructed.
    m_thread = std::thread([this] { watch(); });
    pthread_setname_np(m_thread.native_handle(), "ScriptTimeout");
}

ScriptWatchdog::~ScriptWatchdog()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    // Without the wake the join could wait out a full interval, up to a second.
    m_wake.notify_all();
    m_thread.join();
}

bool ScriptWatchdog::arm()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_armed)
            return false;
        m_deadline = Clock::now() + limit();
        m_armed = true;
    }
    // The thread looks at the deadline at a pace set by the limit, which may have changed.
    m_wake.notify_all();
    return true;
}

void ScriptWatchdog::disarm()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_armed = false;
    // Interrupts raised for another reason stay. Holding the lock keeps watch() from raising a new
    // timeout between the two steps.
    if (m_core && m_core->interruptReason() == AvmCore::ScriptTimeout)
        m_core->clearInterrupt();
}

void ScriptWatchdog::pause()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_paused)
        return;
    m_pauseStart = Clock::now();
    m_paused = true;
}

void ScriptWatchdog::resume()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_paused)
        return;
    Clock::time_point now = Clock::now();
    // With a deadline at 10 s, a pause at 3 s and a resume at 5 s, the deadline becomes 12 s.
    if (m_armed && now > m_pauseStart)
        m_deadline += now - m_pauseStart;
    m_paused = false;
}

bool ScriptWatchdog::isArmed()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_armed;
}

int64_t ScriptWatchdog::millisToDeadline()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_armed)
        return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
}

bool ScriptWatchdog::expire()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_armed = false;
    if (m_secondChance)
        return true;
    m_secondChance = true;
    m_deadline = Clock::now() + limit();
    m_armed = true;
    m_paused = false;
    return false;
}

void ScriptWatchdog::cancel()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_armed = false;
}

void ScriptWatchdog::detach()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_armed = false;
    m_core = nullptr;
}

// Wakes once a second, more often for short limits.
void ScriptWatchdog::watch()
{
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_stopping) {
        if (m_armed && !m_paused && m_core && Clock::now() > m_deadline)
            m_core->setInterrupt(AvmCore::ScriptTimeout);
        // A limit of 200 ms gives a 50 ms wait, 15000 ms is held to 1000, and a limit under 4 ms
        // to 1. The callback runs with the lock held, so it must not call back into the watchdog.
        m_wake.wait_for(guard, std::chrono::milliseconds(std::clamp<uint32_t>(m_limitMillis() / 4, 1, 1000)));
    }
}

} // namespace pondrak
