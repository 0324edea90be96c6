#include "foundation/PlatformTimer.h"

#include <atomic>
#include <cmath>
#include <ctime>

namespace {

// Microseconds of the monotonic clock at start-up; 0 until initTimerBase runs. Every
// writer stores the same kind of value, so relaxed ordering is enough.
std::atomic<uint64_t> timerBase { 0 };

} // namespace

uint64_t platformMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void initTimerBase()
{
    uint64_t expected = 0;
    timerBase.compare_exchange_strong(expected, platformMicroseconds(), std::memory_order_relaxed);
}

int32_t platformGetTimer()
{
    uint64_t elapsed = platformMicroseconds() - timerBase.load(std::memory_order_relaxed);
    double milliseconds = static_cast<double>(elapsed) * 0.001;
    milliseconds = std::fmod(milliseconds, 2147483648.0);
    // Rounding may reach 2^31 itself, which wraps to 0 like the timer does.
    return static_cast<int32_t>(std::lrint(milliseconds) & 0x7FFFFFFF);
}
