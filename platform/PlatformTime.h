#pragma once

// The player's clocks and figures about the machine: wall-clock time with the
// local zone's offsets, a millisecond timer from start-up, a microsecond clock,
// a 60 Hz tick count, the processor count and the process's CPU time.

#include <cstdint>

namespace platform {

// Milliseconds since 1970-01-01 UTC, with a fractional part.
double currentTimeMillis();

// The local zone's standard offset from UTC at the moment t (milliseconds since
// 1970), without daylight saving.
double localTimeZoneOffset(double t);
double localTimeZoneOffsetImpl(double t);
// 3600000 when daylight saving is in force at t, else 0.
double daylightSavingOffset(double t);
double daylightSavingOffsetImpl(double t);

// Fixes the start of the millisecond timer; later calls change nothing.
void initTimerBase();
// Microseconds of the media clock at start-up; 0 until initTimerBase has run.
uint64_t timerBase();

// Milliseconds since the timer base, wrapping every 2^31 ms.
int32_t platformGetTimer();
int32_t platformGetTimerImpl();
// The timer's arithmetic over two readings of the media clock in microseconds.
int32_t platformTimerFromMicroseconds(uint64_t now, uint64_t base);

// Microseconds of the media clock (not relative to the timer base).
uint64_t platformMicroseconds();

// Sixtieths of a second of the monotonic tick counter.
uint32_t getTickCount();
double machTicksPerNanosecond();
// The tick count's arithmetic for a reading at a given ticks-per-nanosecond rate.
uint32_t tickCountFromTicks(uint64_t ticks, double ticksPerNanosecond);

// Processors of the machine, at least 1.
uint32_t getProcessorCount();
// CPU seconds used by the process divided by the number of processors.
double getProcessCpuTime();

} // namespace platform
