/*
 * Checks the platform layer's clocks, random delays, seed bytes, condition variables, threads,
 * stack queries and log hook with Google Test. Pure conversions are run against tables of exact
 * values, while results that depend on the running machine are held to bounds. The time-zone test
 * changes TZ for the whole process and removes it again, and the log test clears its hook, so
 * neither setting carries over into later tests.
 */
#include "platform/VMPI.h"

#include "TimeZoneCases.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

// Microseconds are cut down to whole milliseconds, not rounded: 1234 s and 567800 us give 1234000
// + 567 = 1234567, and 999 us give 0. The largest value is far below 2^53, so comparing it as a
// double is exact.
TEST(VMPITime, DateArithmetic)
{
    struct Case {
        int64_t seconds;
        int64_t microseconds;
        uint64_t milliseconds;
    };
    static const Case cases[] = {
        { 1234, 567800, 1234567 },
        { 0, 999, 0 },
        { 0, 1000, 1 },
        { 1700000000, 999999, 1700000000999 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vmpiDateFromClock(c.seconds, c.microseconds), static_cast<double>(c.milliseconds)) << c.seconds;
        EXPECT_EQ(vmpiTimeFromClock(c.seconds, c.microseconds), c.milliseconds) << c.seconds;
    }
}

TEST(VMPITime, DateIsTheWallClock)
{
    double system
        = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The clocks are read one after another, so a second of slack is allowed.
    EXPECT_NEAR(vmpiGetDate(), system, 1000);
    EXPECT_NEAR(static_cast<double>(vmpiGetTime()), system, 1000);
}

TEST(VMPITime, ZoneOffsetsAgainstNode)
{
    // tzset makes the C library read TZ again, so it has to follow each setenv. The daylight
    // offset is expected to be a full 3600000 whenever the row's flag is set, also for Lord Howe,
    // whose two offsets differ by 1800000. EXPECT rather than ASSERT keeps the loop going, so TZ
    // is removed even after a mismatch.
    for (const TimeZoneCase& c : kTimeZoneCases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        EXPECT_EQ(vmpiLocalTimeOffsetAt(static_cast<time_t>(c.milliseconds / 1000)), c.standardOffset)
            << c.zone << " " << c.milliseconds;
        EXPECT_EQ(vmpiGetDaylightSavingsOffset(static_cast<double>(c.milliseconds)), c.daylightSaving ? 3600000.0 : 0.0)
            << c.zone << " " << c.milliseconds;
    }
    ::unsetenv("TZ");
    ::tzset();
}

TEST(VMPITime, TicksAndPageSize)
{
    EXPECT_EQ(vmpiTicksPerSecond(), 1000000000u);
    EXPECT_EQ(vmpiPageSize(), 4096u);
    uint64_t start = vmpiTicks();
    // The spin returns a tick count on the same scale as vmpiTicks; at 1000000000 ticks a second,
    // 200000 ticks are 0.2 ms.
    uint64_t end = vmpiSpinWaitTicks(200000);
    EXPECT_GE(end - start, 200000u);
}

TEST(VMPIRandomDelay, SplitAddsUpToTheDelay)
{
    struct Case {
        uint64_t delayMicroseconds;
        uint64_t ticksPerSecond;
        uint64_t ticks;
    };
    // The expected total is delay * ticksPerSecond / 1000000, cut down: 10 us at 24 MHz is 240
    // ticks, while 7 us at 100 kHz is 0.7 and so 0. The 5000000000 row does not fit in 32 bits.
    static const Case cases[] = {
        { 10, 24000000, 240 },
        { 1, 1000000, 1 },
        { 3, 1000000000, 3000 },
        { 5000000, 1000000000, 5000000000 }, // beyond the generator's range
        { 0, 1000000000, 0 },
        { 1, 100000, 0 }, // under one tick: nothing to split
        { 7, 100000, 0 },
    };
    for (const Case& c : cases) {
        for (int draw = 0; draw < 50; ++draw) {
            // Starting at 99 shows up a split that leaves its outputs unwritten, above all in the
            // rows that expect 0.
            uint64_t first = 99;
            uint64_t second = 99;
            vmpiRandomDelaySplitAt(c.delayMicroseconds, c.ticksPerSecond, &first, &second);
            ASSERT_EQ(first + second, c.ticks) << c.delayMicroseconds << " at " << c.ticksPerSecond;
            if (c.ticks)
                ASSERT_LT(first, c.ticks);
            else
                ASSERT_EQ(first, 0u);
        }
    }
}

// 10 us at 1 MHz is 10 ticks, so the first part lies in 0 to 9 and can index the array directly.
// With even draws, a given value stays unseen in 1000 tries with a chance of 0.9^1000, about
// 2e-46.
TEST(VMPIRandomDelay, DrawsSpreadOverTheRange)
{
    bool seen[10] = {};
    for (int draw = 0; draw < 1000; ++draw) {
        uint64_t first = 0;
        uint64_t second = 0;
        vmpiRandomDelaySplitAt(10, 1000000, &first, &second);
        seen[first] = true;
    }
    for (bool value : seen)
        EXPECT_TRUE(value);
}

TEST(VMPISeed, ReadsWholeBuffersOnly)
{
    unsigned char buffer[32] = {};
    EXPECT_TRUE(vmpiGetRandomSeedBytes(buffer, sizeof buffer));
    EXPECT_FALSE(vmpiReadSeedBytesFrom("/nonexistent/device", buffer, 4));
    // mkstemp writes the final name over the X's, so the path must be a writable array.
    char path[] = "/tmp/vmpiSeedXXXXXX";
    int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(write(descriptor, "abc", 3), 3);
    close(descriptor);
    // The file holds 3 bytes: asking for 8 must fail rather than report a short read, and asking
    // for exactly 3 succeeds.
    EXPECT_FALSE(vmpiReadSeedBytesFrom(path, buffer, 8));
    EXPECT_TRUE(vmpiReadSeedBytesFrom(path, buffer, 3));
    std::remove(path);
}

TEST(VMPIConditions, RelativeWaitSplit)
{
    struct Case {
        int32_t milliseconds;
        long seconds;
        long nanoseconds;
    };
    // Whole seconds are split off and the rest is scaled to nanoseconds: 1500 gives 1 s and 500 *
    // 1000000 ns, which keeps the second field below one second.
    static const Case cases[] = { { 1500, 1, 500000000 }, { 999, 0, 999000000 }, { 0, 0, 0 }, { 2000, 2, 0 } };
    for (const Case& c : cases) {
        timespec wait = vmpiRelativeWaitTime(c.milliseconds);
        EXPECT_EQ(wait.tv_sec, c.seconds) << c.milliseconds;
        EXPECT_EQ(wait.tv_nsec, c.nanoseconds) << c.milliseconds;
    }
}

// The flag is read and written only with the mutex held.
struct WaitPair {
    vmpi_mutex_t mutex;
    vmpi_condvar_t condition;
    bool ready { false };
};

TEST(VMPIConditions, TimedWaitTimesOutOrIsSignalled)
{
    WaitPair pair;
    ASSERT_TRUE(vmpiMutexInit(&pair.mutex));
    ASSERT_TRUE(vmpiCondInit(&pair.condition));

    vmpiMutexLock(&pair.mutex);
    auto start = std::chrono::steady_clock::now();
    // True means the time ran out; the signalling thread does not exist yet, so nothing here
    // signals the condition.
    EXPECT_TRUE(vmpiCondTimedWait(&pair.condition, &pair.mutex, 50));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    vmpiMutexUnlock(&pair.mutex);

    std::thread signaller([&pair] {
        vmpiMutexLock(&pair.mutex);
        pair.ready = true;
        vmpiCondSignal(&pair.condition);
        vmpiMutexUnlock(&pair.mutex);
    });
    vmpiMutexLock(&pair.mutex);
    bool timedOut = false;
    // The flag is tested before waiting, so a signal sent before this thread takes the mutex is
    // not lost, and a wake-up without the flag simply waits again.
    while (!pair.ready && !timedOut)
        timedOut = vmpiCondTimedWait(&pair.condition, &pair.mutex, 10000);
    vmpiMutexUnlock(&pair.mutex);
    // The thread uses the pair by reference, so it must have ended before the condition and mutex
    // are destroyed.
    signaller.join();
    EXPECT_FALSE(timedOut);

    vmpiCondDestroy(&pair.condition);
    vmpiMutexDestroy(&pair.mutex);
}

class CountingCallback : public VMPIIntervalTimerCallback {
public:
    void timerFired() override { ++count; }
    // Atomic, because the test reads it while the timer may be adding to it.
    std::atomic<int> count { 0 };
};

TEST(VMPIThreads, IntervalTimerFiresUntilDestroyed)
{
    CountingCallback callback;
    VMPIIntervalTimer* timer = vmpiIntervalTimerCreate(1000, &callback);
    ASSERT_NE(timer, nullptr);
    while (callback.count.load() < 3)
        std::this_thread::yield();
    vmpiIntervalTimerDestroy(timer);
    // Read after the destroy call, so a firing that still came during the sleep would change the
    // count. The callback lives on this stack frame, so the timer must be gone before the test
    // returns.
    int fired = callback.count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(callback.count.load(), fired);
}

TEST(VMPIThreads, ThreadsAndKeys)
{
    uintptr_t key = 0;
    ASSERT_TRUE(vmpiTlsCreate(&key));
    int value = 5;
    vmpiTlsSetValue(key, &value);
    vmpi_thread_attr_t attributes;
    ASSERT_TRUE(vmpiThreadAttrInit(&attributes));
    ASSERT_TRUE(vmpiThreadAttrSetStackSize(&attributes, 2 * 1024 * 1024));
    struct Seen {
        uintptr_t key;
        // Starts out non-null, so the null expected below proves that the thread ran and stored
        // what it found.
        void* value;
    } seen { key, &value };
    vmpi_thread_t thread;
    ASSERT_TRUE(vmpiThreadCreate(
        &thread, &attributes,
        [](void* argument) -> void* {
            Seen* seen = static_cast<Seen*>(argument);
            seen->value = vmpiTlsGetValue(seen->key);
            return nullptr;
        },
        &seen));
    vmpiThreadJoin(thread);
    vmpiThreadAttrDestroy(&attributes);
    EXPECT_EQ(seen.value, nullptr); // each thread has its own slot
    EXPECT_EQ(vmpiTlsGetValue(key), &value);
    vmpiTlsDelete(key);
}

TEST(VMPIStack, StackTopIsAboveTheCurrentFrame)
{
    int local = 0;
    char* top = static_cast<char*>(vmpiStackTop());
    ASSERT_NE(top, nullptr);
    EXPECT_GT(top, reinterpret_cast<char*>(&local));
    // The stack grows downward, so the top lies above any local; the 64 MiB limit rejects an
    // address from some distant mapping.
    EXPECT_LT(top - reinterpret_cast<char*>(&local), 64 * 1024 * 1024);
}

TEST(VMPIStack, CallWithRegistersSavedPassesAFrameBelowTheCaller)
{
    struct Seen {
        char* callerLocal;
        char* stackPointer;
    } seen {};
    char local = 0;
    seen.callerLocal = &local;
    vmpiCallWithRegistersSaved(
        [](void* stackPointer, void* argument) {
            static_cast<Seen*>(argument)->stackPointer = static_cast<char*>(stackPointer);
        },
        &seen);
    EXPECT_NE(seen.stackPointer, nullptr);
    // The callee's stack pointer must lie below the caller's local, so a walk upward from it also
    // passes over the caller's frame.
    EXPECT_LT(seen.stackPointer, seen.callerLocal);
}

TEST(VMPILog, HookReceivesTheText)
{
    // Static because a lambda without captures can reach it, and cleared so that a repeated run in
    // the same process starts empty.
    static std::string text;
    text.clear();
    vmpiSetLogHook([](const char* line) { text += line; });
    vmpiLog("first\n");
    vmpiLog("second\n");
    vmpiSetLogHook(nullptr);
    EXPECT_EQ(text, "first\nsecond\n");
}

} // namespace
