/*
 * Checks zone offsets, the wall clock, the millisecond timer, tick conversion and processor
 * figures. Conversions are tested with fixed numbers, live clocks with bounds. The zone and the
 * timer base belong to the whole process, so the order of steps matters where a test changes them.
 */
#include "platform/PlatformTime.h"

#include "platform/tests/TimeZoneCases.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace platform {

namespace {

TEST(PlatformTime, ZoneOffsetsAgainstNode)
{
    for (const TimeZoneCase& c : kTimeZoneCases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        double t = static_cast<double>(c.milliseconds);
        // Daylight saving always counts as a whole hour, so the two parts add up to the full offset.
        EXPECT_EQ(daylightSavingOffset(t), c.daylightSaving ? 3600000.0 : 0.0) << c.zone << " " << t;
        // With a full offset of 39600000 during daylight saving, the zone's own part must be
        // 36000000, even where clocks moved by just half an hour.
        EXPECT_EQ(localTimeZoneOffset(t) + daylightSavingOffset(t), c.fullOffset) << c.zone << " " << t;
    }
    ::unsetenv("TZ");
    ::tzset();
}

TEST(PlatformTime, CurrentTimeIsTheWallClock)
{
    double system
        = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(currentTimeMillis(), system, 1000);
}

TEST(PlatformTime, TimerArithmeticWrapsEvery2To31Milliseconds)
{
    struct Case {
        uint64_t now;
        uint64_t base;
        int32_t milliseconds;
    };
    // 2^31 milliseconds expressed in microseconds, the span after which the timer starts again at
    // 0.
    const uint64_t wrap = uint64_t(2147483648) * 1000;
    // Microseconds since the base round to the nearest millisecond: 2400 gives 2 and 2600 gives 3.
    // One millisecond before the wrap the timer reads 2147483647, so it does not turn negative.
    static const Case cases[] = {
        { 1000, 0, 1 },
        { 1500000, 1000000, 500 },
        { 2400, 0, 2 },
        { 2600, 0, 3 },
        { wrap + 5000, 0, 5 },
        { 2 * wrap + 7000 + 100, 100, 7 },
        { wrap - 1000, 0, 2147483647 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(platformTimerFromMicroseconds(c.now, c.base), c.milliseconds) << c.now;
}

TEST(PlatformTime, TimerCountsFromItsBase)
{
    // Holds only while nothing in this process has called initTimerBase yet.
    EXPECT_EQ(timerBase(), 0u);
    int32_t fromBoot = platformGetTimer();
    EXPECT_GE(fromBoot, 0);
    initTimerBase();
    uint64_t base = timerBase();
    EXPECT_NE(base, 0u);
    // A second call must keep the first base, or times already handed out would no longer compare
    // with later ones.
    initTimerBase();
    EXPECT_EQ(timerBase(), base);
    int32_t sinceStart = platformGetTimer();
    EXPECT_GE(sinceStart, 0);
    EXPECT_LT(sinceStart, 1000);
    EXPECT_GE(platformMicroseconds(), base);
}

TEST(PlatformTime, TickCountIsSixtiethsOfASecond)
{
    struct Case {
        uint64_t ticks;
        double ticksPerNanosecond;
        uint32_t sixtieths;
    };
    // The scale 6e-8 is just below its decimal value and the result is truncated, so
    // an exact second reads 59 and the count passes 60 a moment later.
    static const Case cases[] = {
        { 1000000000, 1.0, 59 },
        { 1000000001, 1.0, 60 },
        { 500000000, 1.0, 29 },
        { 24000000, 0.024, 59 },
        { 48000000, 0.024, 119 },
        { uint64_t(1) << 33, 1.0, 515 }, // past the low word
        { (uint64_t(1) << 32) + 1000000000, 1.0, 317 },
    };
    // 24000000 ticks at 0.024 per nanosecond are one second, as in the first case. 2^33 ticks
    // times 6e-8 is 515.4; cut to 32 bits, the count would be 0.
    for (const Case& c : cases)
        EXPECT_EQ(tickCountFromTicks(c.ticks, c.ticksPerNanosecond), c.sixtieths) << c.ticks;
    EXPECT_EQ(machTicksPerNanosecond(), 1.0);
}

TEST(PlatformTime, MachineFigures)
{
    EXPECT_GE(getProcessorCount(), 1u);
    // Volatile keeps the compiler from removing the loop, so some processor time is really spent
    // before it is asked for.
    volatile double sink = 0;
    for (int i = 0; i < 2000000; ++i)
        sink = sink + i;
    EXPECT_GE(getProcessCpuTime(), 0.0);
}

} // namespace

} // namespace platform
