/*
 * Sets a shared flag at intervals from a thread that the constructor starts and the destructor
 * joins, so the flag must outlive the timer.
 */
#include "vm/exec/debugger/internal/IntervalTimer.h"

#include <unistd.h>

namespace pondrak {

IntervalTimer::IntervalTimer(uint32_t intervalMicros, std::atomic<int32_t>& flag)
    : m_intervalMicros(intervalMicros)
    , m_flag(&flag)
{
    m_thread = std::thread([this] {
        while (m_running.load(std::memory_order_acquire)) {
            ::usleep(m_intervalMicros);
            m_flag->store(1, std::memory_order_relaxed);
        }
    });
}

IntervalTimer::~IntervalTimer()
{
    m_running.store(false, std::memory_order_release);
    // The join waits for the current sleep to end.
    m_thread.join();
}

} // namespace pondrak
