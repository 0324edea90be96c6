#pragma once

#include <cstdint>

// The player's monotonic clocks. The millisecond timer counts from a time base taken
// when the process globals start; before that it counts from boot.

// Takes the time base once; later calls change nothing.
void initTimerBase();
// Milliseconds since the time base, wrapping every 2^31 ms.
int32_t platformGetTimer();
// Microseconds of the monotonic clock (not relative to the time base).
uint64_t platformMicroseconds();
