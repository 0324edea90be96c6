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
    // One frame at the given time of the player's clock: due timers expire first.
    void frameAt(int32_t time)
    {
        platform.setTime(time);
        player->enter([&] { core->broadcastEnterFrame(); });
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

} // namespace
} // namespace api::display::testing
