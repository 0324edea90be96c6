/*
 * Supplies wall-clock time, zone offsets, a millisecond timer, tick counts and processor time from
 * the platform's clock and system queries. Timer readings are relative to a base that
 * initTimerBase sets, so it has to run before platformGetTimer; until then the base is 0. The
 * processor count and the conversion factors are computed on first use and kept in atomics, where
 * 0 means not yet known.
 */
#include "platform/PlatformTime.h"

#include "platform/Clock.h"
#include "platform/SystemInfo.h"
#include "platform/TimeZone.h"

#include <atomic>
#include <cmath>

namespace platform {

namespace {

// Written once by whichever thread asks first; every writer computes the same value.
std::atomic<uint64_t> s_timerBase { 0 };
std::atomic<uint32_t> s_processorCount { 0 };
std::atomic<double> s_cpuTimeFactor { 0 };
std::atomic<double> s_ticksPerNanosecond { 0 };

double toAbsoluteSeconds(double t)
{
    return t / 1000 - platform::kAbsoluteTimeIntervalSince1970;
}

uint64_t mediaClockMicroseconds()
{
    return static_cast<uint64_t>(platform::mediaClockSeconds() * 1e6);
}

} // namespace

double currentTimeMillis()
{
    return (platform::absoluteTimeCurrent() + platform::kAbsoluteTimeIntervalSince1970) * 1000;
}

double localTimeZoneOffset(double t)
{
    return localTimeZoneOffsetImpl(t);
}

// The zone's offset includes daylight saving, so that part is taken off: 7200 s in summer gives
// 7200000 - 3600000 = 3600000 ms. Adding daylightSavingOffset for the same t restores the full
// offset, even where the real shift is not an hour.
double localTimeZoneOffsetImpl(double t)
{
    platform::TimeZoneMoment zone = platform::systemTimeZoneAt(toAbsoluteSeconds(t));
    if (!zone.known)
        return 0;
    return static_cast<double>(zone.secondsFromGMT) * 1000 - daylightSavingOffsetImpl(t);
}

double daylightSavingOffset(double t)
{
    return daylightSavingOffsetImpl(t);
}

double daylightSavingOffsetImpl(double t)
{
    platform::TimeZoneMoment zone = platform::systemTimeZoneAt(toAbsoluteSeconds(t));
    if (!zone.known)
        return 0;
    // The daylight-saving part is always reported as a whole hour, whatever the zone's real shift.
    return zone.daylightSaving ? 3600000.0 : 0.0;
}

void initTimerBase()
{
    if (!s_timerBase)
        s_timerBase = mediaClockMicroseconds();
}

uint64_t timerBase()
{
    return s_timerBase;
}

// The count starts again at 2^31 ms: 2147483748 ms elapsed reads as 100. The subtraction is
// unsigned, so now must not lie before base.
int32_t platformTimerFromMicroseconds(uint64_t now, uint64_t base)
{
    double elapsed = static_cast<double>(now - base) * 0.001;
    while (elapsed >= 2147483648.0)
        elapsed -= 2147483648.0;
    return static_cast<int32_t>(std::lrint(elapsed));
}

int32_t platformGetTimer()
{
    return platformGetTimerImpl();
}

int32_t platformGetTimerImpl()
{
    return platformTimerFromMicroseconds(mediaClockMicroseconds(), s_timerBase);
}

uint64_t platformMicroseconds()
{
    return mediaClockMicroseconds();
}

double machTicksPerNanosecond()
{
    if (!s_ticksPerNanosecond) {
        platform::MachTimebase base = platform::machTimebaseInfo();
        // Ticks times numer / denom are nanoseconds, so the inverse is needed here. The cast keeps
        // the division from truncating.
        s_ticksPerNanosecond = static_cast<double>(base.denom) / base.numer;
    }
    return s_ticksPerNanosecond;
}

// Counts sixtieths of a second: one second is 1e9 ns, and 1e9 x 6e-8 = 60.
uint32_t tickCountFromTicks(uint64_t ticks, double ticksPerNanosecond)
{
    // 257.69803776 is 2^32 x 6e-8: the high word is scaled apart so that the product
    // keeps its precision.
    double lowWordScale = 6e-8 / ticksPerNanosecond;
    double highWordScale = 257.69803776 / ticksPerNanosecond;
    double sixtieths = ticks < (uint64_t(1) << 32)
        ? lowWordScale * static_cast<double>(ticks)
        : highWordScale * static_cast<double>(ticks >> 32) + lowWordScale * static_cast<double>(ticks & 0xffffffffu);
    // Going through 64 bits makes a large count wrap modulo 2^32; converting an out-of-range
    // double straight to 32 bits is undefined.
    return static_cast<uint32_t>(static_cast<uint64_t>(sixtieths));
}

uint32_t getTickCount()
{
    return tickCountFromTicks(platform::machAbsoluteTime(), machTicksPerNanosecond());
}

uint32_t getProcessorCount()
{
    if (!s_processorCount) {
        uint32_t count = platform::processorCount();
        s_processorCount = count < 2 ? 1 : count;
    }
    return s_processorCount;
}

// Processor time is averaged over the processors: 8000000 microseconds on 4 of them give 2
// seconds. A failed query gives 0.
double getProcessCpuTime()
{
    uint64_t microseconds = 0;
    if (!platform::processCpuMicroseconds(microseconds))
        microseconds = 0;
    if (!s_cpuTimeFactor) {
        // A machine that cannot report its processors is counted as one, so the
        // factor never becomes infinite.
        uint32_t processors = platform::processorCount();
        s_cpuTimeFactor = 1e-6 / (processors ? processors : 1);
    }
    return static_cast<double>(microseconds) * s_cpuTimeFactor;
}

} // namespace platform
