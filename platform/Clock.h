#pragma once

#include <cstdint>

// Clocks in place of the Mach absolute clock, the media clock and the
// CoreFoundation absolute time.

namespace platform {

// Seconds between 1970-01-01 and 2001-01-01, the reference date of absolute time.
constexpr double kAbsoluteTimeIntervalSince1970 = 978307200.0;

// A monotonic tick counter; its ticks are nanoseconds, so its time base is 1/1.
uint64_t machAbsoluteTime();
struct MachTimebase {
    uint32_t numer;
    uint32_t denom;
};
MachTimebase machTimebaseInfo();

// Seconds of the monotonic clock, with a fractional part.
double mediaClockSeconds();

// Wall-clock seconds since 2001-01-01 UTC, with a fractional part.
double absoluteTimeCurrent();

// Wall-clock time as whole seconds and microseconds since 1970.
struct WallClock {
    int64_t seconds;
    int64_t microseconds;
};
WallClock wallClockNow();

} // namespace platform
