#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace pondrak {

// A thread that sleeps the interval and sets the flag to 1, again and again, until stopped.
// The flag is the only thing it shares: the owner reads and clears it at its own pace.
class IntervalTimer {
public:
    IntervalTimer(uint32_t intervalMicros, std::atomic<int32_t>& flag);
    // Stops the thread; it may set the flag once more after its current sleep.
    ~IntervalTimer();
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

private:
    uint32_t m_intervalMicros;
    std::atomic<int32_t>* m_flag;
    std::atomic<bool> m_running { true };
    std::thread m_thread;
};

} // namespace pondrak
