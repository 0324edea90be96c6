/*
 * Runs an IntervalMgr on a clock that moves only when a test adds to its time, so each firing can
 * be predicted exactly. Timers are started through the manager's native entry with a hand-built
 * call record, as a script call would do, and fired by calling fireAll or fireFast after the clock
 * is moved. The callbacks report through g_fired, and a callback reaches the manager through
 * g_manager. The fixture sets both globals anew for each test, so counts do not carry over.
 */
#include "LegacyTestPlayer.h"

#include "legacy/runtime/IntervalMgr.h"

#include <gtest/gtest.h>

using namespace legacytest;

namespace {

class FakeClock : public TimerClock {
public:
    double now() const override { return time; }
    double frameInterval() const override { return frame; }
    double nextFrameTime() const override { return time + frame; }
    double time { 1000 };
    double frame { 100 };
};

int g_fired = 0;
IntervalMgr* g_manager = nullptr;

void countFiring(NativeCallInfo&)
{
    ++g_fired;
}

// Starts another timer from inside a callback.
void addTimerFromCallback(NativeCallInfo& call)
{
    ++g_fired;
    ScriptAtom args[2] = { call.player->newNumberAtom(0), call.player->newNumberAtom(0) };
    args[0].initObject(call.function);
    args[1].initInt(0, call.player);
    NativeCallInfo inner { call.player, nullptr, 2, args, false, ScriptAtom(), ScriptAtom(), 0, 0, nullptr };
    // The call record points at args, so the function stored here after the record was built is
    // the one the manager receives.
    args[0].initObject(call.player->newNativeFunction(countFiring, 0));
    g_manager->native(inner, 0, 0);
}

struct LegacyTimerFixture : public ::testing::Test {
    LegacyTimerFixture()
        : player(8)
        , manager(&player, &clock)
    {
        g_fired = 0;
        g_manager = &manager;
    }

    // Gives the new timer's id, or -1 when the manager left the result undefined. Method 0 starts
    // a repeating timer and method 2 one that fires once.
    double start(int64_t method, ScriptAtom target, double interval, int domain = 0)
    {
        ScriptAtom args[2] = { target, player.number(interval) };
        NativeCallInfo call { &player, nullptr, 2, args, false, ScriptAtom(), ScriptAtom(), method, 0, nullptr };
        manager.native(call, 0, domain);
        return call.result.getType() == kTypeUndefined ? -1 : call.result.getNumber();
    }

    // The manager is given the addresses of the player and the clock, so it is declared after
    // them: it is built last and destroyed first.
    TestPlayer player;
    FakeClock clock;
    IntervalMgr manager;
};

} // namespace

TEST_F(LegacyTimerFixture, IdsCountUpAndTimersFireWhenDue)
{
    ScriptAtom function = player.object(player.newNativeFunction(countFiring, 0));
    EXPECT_EQ(start(0, function, 200), 1);
    EXPECT_EQ(start(2, function, 200), 2);
    manager.fireAll(); // not due yet
    EXPECT_EQ(g_fired, 0);
    clock.time += 200;
    manager.fireAll();
    EXPECT_EQ(g_fired, 2);
    EXPECT_EQ(manager.count(), 1u); // the one-shot timer is gone
    clock.time += 200;
    manager.fireAll();
    EXPECT_EQ(g_fired, 3);
    // Clearing is followed by a pass before the count is read, as that is when a cancelled timer
    // is expected to have left the list.
    manager.clearInterval(1, 0);
    manager.fireAll();
    EXPECT_EQ(manager.count(), 0u);
    // Ids are not used again: both earlier timers are gone, yet the next id is 3.
    EXPECT_EQ(start(0, function, 10), 3);
    EXPECT_EQ(player.operandStack().depth(), 0u);
}

TEST_F(LegacyTimerFixture, BadArgumentsAndForeignClearsDoNothing)
{
    ScriptAtom function = player.object(player.newNativeFunction(countFiring, 0));
    EXPECT_EQ(start(0, function, 0) , 1);
    ScriptAtom args[1] = { function };
    NativeCallInfo oneArgument { &player, nullptr, 1, args, false, ScriptAtom(), ScriptAtom(), 0, 0, nullptr };
    manager.native(oneArgument, 0, 0);
    EXPECT_EQ(oneArgument.result.getType(), kTypeUndefined);
    manager.clearInterval(99, 0);
    // The timer was started in domain 0, so a clear from domain 5 must leave it running.
    manager.clearInterval(1, 5);
    EXPECT_FALSE(manager.find(1)->cancelled);
    // A method name on a plain object needs an interval as the third argument.
    ScriptObject* object = player.newScriptObject(0);
    ScriptAtom methodArgs[2] = { player.object(object), player.string("tick") };
    NativeCallInfo noInterval { &player, nullptr, 2, methodArgs, false, ScriptAtom(), ScriptAtom(), 0, 0, nullptr };
    manager.native(noInterval, 0, 0);
    EXPECT_EQ(noInterval.result.getType(), kTypeUndefined);
}

TEST_F(LegacyTimerFixture, MethodsOfRemovedTargetsAreCancelled)
{
    ScriptObject* object = player.newScriptObject(0);
    object->setVariableByName("tick", player.object(player.newNativeFunction(countFiring, 0)), 0);
    ScriptAtom args[4] = { player.object(object), player.string("tick"), player.number(50), player.number(7) };
    NativeCallInfo call { &player, nullptr, 4, args, false, ScriptAtom(), ScriptAtom(), 0, 0, nullptr };
    manager.native(call, 0, 0);
    ASSERT_EQ(call.result.getNumber(), 1);
    clock.time += 100;
    manager.fireAll();
    EXPECT_EQ(g_fired, 1);
    // Once its target is cleared the timer is due again at 1200 but must not call anything, and
    // that same pass drops it.
    object->clear();
    clock.time += 100;
    manager.fireAll();
    EXPECT_EQ(g_fired, 1);
    EXPECT_EQ(manager.count(), 0u);
}

TEST_F(LegacyTimerFixture, FastTimersUseTheTickCapAndFireBetweenFrames)
{
    ScriptAtom function = player.object(player.newNativeFunction(countFiring, 0));
    start(0, function, 5);
    IntervalTimer* timer = manager.find(1);
    EXPECT_DOUBLE_EQ(timer->effectiveInterval(), kTimerTick);
    for (bool tick : timer->pattern)
        EXPECT_TRUE(tick);
    EXPECT_EQ(manager.fastCount(), 1);
    manager.fireAll();
    int firings = 0;
    for (int step = 0; step < 12; ++step) {
        clock.time += kTimerTick;
        manager.fireFast();
        firings = g_fired;
    }
    // Twelve ticks give at most one firing each; the lower bound lets up to two of them pass
    // without one.
    EXPECT_GE(firings, 10);
    EXPECT_LE(firings, 12);
}

TEST_F(LegacyTimerFixture, TimersMadeInACallbackWaitForTheNextPass)
{
    ScriptAtom function = player.object(player.newNativeFunction(addTimerFromCallback, 0));
    // A one-shot timer, so after it fires at 1100 the only timer that can be counted is the one
    // its callback made.
    start(2, function, 100);
    clock.time += 100;
    player.setContentVersion(13);
    manager.fireAll();
    EXPECT_EQ(g_fired, 1);
    EXPECT_EQ(manager.count(), 1u); // the new zero-interval timer waits
    clock.time += 20;
    manager.fireAll();
    EXPECT_EQ(g_fired, 2);
}
