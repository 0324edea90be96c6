#include "api/display/tests/ApiDisplayTestSupport.h"

namespace api::display::testing {
namespace {

using Lines = std::vector<std::string>;

class ApiDisplayTimers : public ApiDisplayTest {
protected:
    ScriptObject* timer(double delay, int32_t repeatCount)
    {
        Atom argv[] = { pondrak::nullObjectAtom, core->doubleToAtom(delay), pondrak::AvmCore::intToAtom(repeatCount) };
        return objectOfAtom(events().apiClass(ApiClass::Timer)->construct(2, argv));
    }
    // The tick's timer pass at the given time of the player's clock.
    void frameAt(int32_t time)
    {
        platform.setTime(time);
        player->enter([&] { core->runIntervalTimers(); });
    }
    int32_t count(ScriptObject* timer) { return core->atomToInt32(get(timer, "currentCount")); }
};

// recordA traces the current target's name: a Timer has none, so the listeners here trace
// through "thrower", whose report line shows each call.
TEST_F(ApiDisplayTimers, ATimerExpiresOnThePlayersClockUntilItsRepeatCount)
{
    ScriptObject* made = nullptr;
    platform.setTime(1000);
    runClean([&] {
        made = timer(100, 2);
        listen(made, "timer", "thrower");
        listen(made, "timerComplete", "preventer");
        call(made, "start");
        EXPECT_EQ(get(made, "running"), pondrak::trueAtom);
    });
    frameAt(1050);
    EXPECT_EQ(count(made), 0);
    frameAt(1100);
    EXPECT_EQ(count(made), 1);
    EXPECT_EQ(takeTrace(), (Lines { "listener failed" }));
    // A listener that throws does not stop the timer.
    frameAt(1200);
    EXPECT_EQ(count(made), 2);
    Lines lines = takeTrace();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "listener failed");
    EXPECT_EQ(lines[1].rfind("ReferenceError", 0), 0u) << lines[1]; // preventer reads the name
    EXPECT_EQ(get(made, "running"), pondrak::falseAtom);
    frameAt(1400);
    EXPECT_EQ(count(made), 2);
}

TEST_F(ApiDisplayTimers, StopResetAndDelayChanges)
{
    platform.setTime(0);
    runClean([&] {
        ScriptObject* made = timer(10, 0);
        call(made, "start");
        call(made, "start");
        EXPECT_EQ(events().isTimerRunning(made), true);
        call(made, "stop");
        EXPECT_EQ(get(made, "running"), pondrak::falseAtom);
        call(made, "start");
        call(made, "reset");
        EXPECT_EQ(count(made), 0);
        EXPECT_EQ(get(made, "running"), pondrak::falseAtom);
    });
    struct Case {
        double delay;
        int32_t error;
    };
    for (Case c : { Case { -1, 2066 }, Case { std::numeric_limits<double>::infinity(), 2066 }, Case { 0, 0 } }) {
        Report report = run([&] { timer(c.delay, 0); });
        EXPECT_EQ(report.errorNumber, c.error) << c.delay;
    }
}

// The tick runs the timers after enterFrame in a frame and by themselves in a tick without one,
// every expiry due in due order; LimitFramerate holds a timer to one expiry per 16.67 ms; a timer
// far behind after a stall catches up once instead of once per missed delay.
TEST_F(ApiDisplayTimers, TheTickRunsEveryDueTimerInDueOrder)
{
    struct Timer {
        double delay;
        int32_t repeatCount;
    };
    struct Case {
        const char* what;
        double rate;
        bool limitFrameRate;
        std::vector<Timer> timers;
        std::vector<int32_t> ticks;
        Lines trace;
    };
    const Case cases[] = {
        { "limited to one expiry per 16.67 ms", 60, true, { { 5, 0 }, { 30, 2 } }, { 1017, 1034, 1051, 1068 },
            { "timer 5 1", "timer 5 2", "timer 30 1", "timer 5 3", "timer 5 4", "timer 30 2", "timerComplete 30 2" } },
        // 5 ms delays run three times in a 17 ms tick; due together, the earlier-started goes first.
        { "shorter than a frame", 60, false, { { 5, 0 }, { 30, 0 } }, { 1017, 1034 },
            { "timer 5 1", "timer 5 2", "timer 5 3", "timer 5 4", "timer 5 5", "timer 5 6", "timer 30 1" } },
        { "repeat count ends within a tick", 60, false, { { 4, 2 } }, { 1017, 1034 },
            { "timer 4 1", "timer 4 2", "timerComplete 4 2" } },
        // At 24 fps the tick at 1017 plays no frame: the timers run from idle.
        { "between frames", 24, true, { { 10, 0 } }, { 1017, 1030, 1043 }, { "timer 10 1", "timer 10 2" } },
        // One second of stall: one expiry to catch up, then the schedule goes on from now.
        { "a stall catches up once", 60, false, { { 10, 0 } }, { 1017, 2017, 2020, 2030 },
            { "timer 10 1", "timer 10 2", "timer 10 3", "timer 10 4" } },
    };
    for (const Case& c : cases) {
        TearDown();
        platform.setTime(1000);
        SetUp();
        player->setLimitFrameRate(c.limitFrameRate);
        player->setFrameRateValue(c.rate);
        player->setMovieReady(true);
        player->startRootMovie();
        runClean([&] {
            for (const Timer& t : c.timers) {
                ScriptObject* made = timer(t.delay, t.repeatCount);
                listen(made, "timer", "traceTimer");
                listen(made, "timerComplete", "traceTimer");
                call(made, "start");
            }
        });
        takeTrace();
        for (int32_t time : c.ticks) {
            platform.setTime(time);
            player->doPlay(true);
        }
        EXPECT_EQ(takeTrace(), c.trace) << c.what;
    }
}

} // namespace
} // namespace api::display::testing
