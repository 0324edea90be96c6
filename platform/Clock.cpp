/*
 * Reads the POSIX clocks: the monotonic one for ticks and intervals, the real-time one for dates,
 * so only the dates follow changes to the system time.
 */
#include "platform/Clock.h"

#include <ctime>
#include <sys/time.h>

namespace platform {

namespace {

timespec readClock(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return now;
}

} // namespace

uint64_t machAbsoluteTime()
{
    timespec now = readClock(CLOCK_MONOTONIC);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

MachTimebase machTimebaseInfo()
{
    return { 1, 1 };
}

double mediaClockSeconds()
{
    timespec now = readClock(CLOCK_MONOTONIC);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double absoluteTimeCurrent()
{
    timespec now = readClock(CLOCK_REALTIME);
    // Moving the whole seconds to the 2001 epoch comes first: 978307201 s and 500000000 ns give
    // 1.5.
    return static_cast<double>(now.tv_sec) - kAbsoluteTimeIntervalSince1970 + static_cast<double>(now.tv_nsec) * 1e-9;
}

WallClock wallClockNow()
{
    timeval now {};
    gettimeofday(&now, nullptr);
    return { static_cast<int64_t>(now.tv_sec), static_cast<int64_t>(now.tv_usec) };
}

} // namespace platform
