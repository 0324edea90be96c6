/*
 * Exercises entry into the player runtime at three levels: the brackets that admit, refuse or
 * abort a body, the timer glue that ticks a player through them, and the device facts made from a
 * display. The fixtures stack: the base one sets up the runtime, the next adds globals and makes
 * players, the last adds a run loop and glue whose hooks count what a tick reaches. Teardown runs
 * in the opposite order, so that the glue goes before its player and the player before the
 * globals. Several tests destroy the player or the heap midway, so later steps may only ask
 * whether it is alive.
 */
#include "gc/EnterFrame.h"
#include "gc/GCHeap.h"
#include "host_ios/runtime/CTPlayerTimerGlue.h"
#include "host_ios/runtime/HostPlatform.h"
#include "host_ios/runtime/PlayerEntryBracket.h"
#include "host_ios/runtime/ZKTPlayer.h"
#include "host_ios/runtime/tests/HostTestSupport.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/CreatePlayer.h"

#include <memory>
#include <thread>

namespace runtime::testing {
namespace {

using HostBracket = HostTest;

TEST_F(HostBracket, NoHeapRefusesTheEntryAndSkipsTheBody)
{
    // With no heap there is nothing to enter, so both kinds of bracket must refuse. The null
    // player shows that the refusal does not depend on a player.
    grumel::GCHeap::destroy();
    bool ran = false;
    EXPECT_EQ(PlayerEntryBracket(nullptr, [&] { ran = true; }), BracketResult::Refused);
    EXPECT_EQ(ReducedEntryBracket([&] { ran = true; }), BracketResult::Refused);
    EXPECT_FALSE(ran);
}

TEST_F(HostBracket, AnAbortEndsTheBodyAndLeavesNoEntryFrameBehind)
{
    int reached = 0;
    EXPECT_EQ(grumel::EnterFrame::current(), nullptr);
    BracketResult result = PlayerEntryBracket(nullptr, [&] {
        reached = 1;
        // Control does not return to the body from here: the bracket itself comes back with
        // Aborted, and must have unlinked its entry frame on the way out.
        grumel::GCHeap::instance()->abortOutOfMemory();
    });
    EXPECT_EQ(result, BracketResult::Aborted);
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(grumel::EnterFrame::current(), nullptr);
    // The aborted heap went with its last entry: the next entry is refused.
    EXPECT_EQ(grumel::GCHeap::instance(), nullptr);
    EXPECT_EQ(PlayerEntryBracket(nullptr, [&] { reached = 2; }), BracketResult::Refused);
    // Still 1, not 2: the refused body never ran.
    EXPECT_EQ(reached, 1);
}

TEST_F(HostBracket, AnAbortingHeapRefusesEntriesFromOutsideButNotNestedOnes)
{
    // Starts as Completed, so the Refused expected below can only have come from the other
    // thread's bracket.
    BracketResult inner = BracketResult::Completed;
    bool innerRan = false;
    BracketResult outer = PlayerEntryBracket(nullptr, [&] {
        grumel::GCHeap* heap = grumel::GCHeap::instance();
        heap->changeMemoryStatus(grumel::MemoryStatus::Abort);
        // Another thread has no entry frame: refused.
        std::thread([&] { inner = PlayerEntryBracket(nullptr, [&] { innerRan = true; }); }).join();
        EXPECT_EQ(inner, BracketResult::Refused);
        EXPECT_FALSE(innerRan);
        // This thread is inside: a nested bracket still runs.
        EXPECT_EQ(PlayerEntryBracket(nullptr, [&] { innerRan = true; }), BracketResult::Completed);
        EXPECT_TRUE(innerRan);
        // Put back before the outer body ends, so that the outermost entry leaves a heap that is
        // no longer aborting and reports Completed.
        heap->changeMemoryStatus(grumel::MemoryStatus::Normal);
    });
    EXPECT_EQ(outer, BracketResult::Completed);
}

// A player made on the test's heap with globals that do not own it.
class HostBracketPlayers : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        globals.startup();
    }
    void TearDown() override
    {
        globals.shutdown();
        HostTest::TearDown();
    }
    // The caller owns the player and must destroy it before TearDown shuts the globals down.
    // Passing no collector gives each player its own, which the nesting test relies on. A failed
    // creation is only recorded here, because a fatal assertion cannot be used in a function that
    // returns a value; callers check for null themselves.
    player::CorePlayer* makePlayer()
    {
        player::CorePlayer* made = player::createCTPlayer(globals, nullptr, nullptr, platform);
        EXPECT_NE(made, nullptr);
        return made;
    }

    player::CTGlobals globals;
    HostPlatform platform;
};

TEST_F(HostBracketPlayers, NestedBracketsRunTheInnerBodyAndRestoreTheOuterCollector)
{
    player::CorePlayer* outer = makePlayer();
    player::CorePlayer* inner = makePlayer();
    ASSERT_TRUE(outer && inner);
    ASSERT_NE(outer->gc(), inner->gc());
    std::vector<grumel::GC*> seen;
    // Valid only inside a bracket: outside one there is no current entry frame to read the
    // collector from.
    auto current = [] { return grumel::EnterFrame::current()->currentGC(); };
    BracketResult result = PlayerEntryBracket(outer, [&] {
        seen.push_back(current());
        PlayerEntryBracket(inner, [&] { seen.push_back(current()); });
        seen.push_back(current());
    });
    EXPECT_EQ(result, BracketResult::Completed);
    EXPECT_EQ(seen, (std::vector<grumel::GC*> { outer->gc(), inner->gc(), outer->gc() }));
    player::destroyCTPlayer(inner);
    player::destroyCTPlayer(outer);
}

TEST_F(HostBracketPlayers, APlayerThatMustGoIsDestroyedInsteadOfRunningTheBody)
{
    player::CorePlayer* corePlayer = makePlayer();
    ASSERT_NE(corePlayer, nullptr);
    // Marks the player as one that must go; the destruction itself waits for the next entry. The
    // bracket then owns that step, so the test does not destroy the player again.
    corePlayer->setGpuOutOfMemory();
    bool ran = false;
    EXPECT_EQ(PlayerEntryBracket(corePlayer, [&] { ran = true; }), BracketResult::Destroyed);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(player::CTGlobals::isPlayerInstanceAlive(corePlayer));
}

// Counts the timers the glue schedules and the ticks it asks of the application.
class CountingHooks final : public TickHooks, public StageView {
public:
    void checkProximityState() override { ++proximityChecks; }
    // Set by a test to make the tick believe no device is playing, which is what leads it to pump.
    bool soundOutputFailed() override { return soundFailed; }
    void pumpSoundOutput() override { ++pumps; }
    void didLoad() override { ++loads; }
    void tickDone(player::CorePlayer&) override { ++ticks; }

    int proximityChecks { 0 };
    bool soundFailed { false };
    int pumps { 0 };
    int loads { 0 };
    int ticks { 0 };
};

// A player with its timer glue on a headless run loop, the hooks counting.
class HostTimerGlue : public HostBracketPlayers {
protected:
    void SetUp() override
    {
        HostBracketPlayers::SetUp();
        corePlayer = makePlayer();
        glue = std::make_unique<CTPlayerTimerGlue>(corePlayer, runLoop);
        glue->setTickHooks(&hooks);
    }
    void TearDown() override
    {
        glue.reset();
        // A test may already have had its player destroyed by a tick, and destroying it twice must
        // be avoided.
        if (player::CTGlobals::isPlayerInstanceAlive(corePlayer))
            player::destroyCTPlayer(corePlayer);
        HostBracketPlayers::TearDown();
    }

    player::CorePlayer* corePlayer { nullptr };
    HeadlessRunLoop runLoop;
    CountingHooks hooks;
    // Declared after the run loop and hooks it points to, so it is destroyed before them even
    // without the reset in TearDown.
    std::unique_ptr<CTPlayerTimerGlue> glue;
};

TEST_F(HostTimerGlue, TheFrameTickDrivesThePlayerAndReportsTheFirstFrameOnce)
{
    CTPlayerTimerGlue& glue = *this->glue;
    glue.doPlay();
    EXPECT_EQ(hooks.proximityChecks, 1);
    EXPECT_EQ(corePlayer->statistics().ticks, 1);
    // The stage view comes later: the first tick that has one reports the first frame.
    glue.setStageView(&hooks);
    hooks.soundFailed = true;
    glue.doPlay();
    glue.doPlay();
    EXPECT_EQ(hooks.loads, 1);
    // Three ticks have run, but the first had no stage view and working sound, so the view's tick
    // count and the pumps are both 2.
    EXPECT_EQ(hooks.ticks, 2);
    EXPECT_EQ(hooks.pumps, 2);
    EXPECT_EQ(corePlayer->statistics().ticks, 3);

    // A tick after killTimers touches nothing.
    glue.killTimers();
    glue.doPlay();
    // Three, one for each tick before killTimers; the fourth call adds none.
    EXPECT_EQ(hooks.proximityChecks, 3);
    EXPECT_EQ(corePlayer->statistics().ticks, 3);
}

TEST_F(HostTimerGlue, TimersFireOnTheRunLoopUntilStopped)
{
    CTPlayerTimerGlue& glue = *this->glue;
    // A second play timer replaces the first.
    EXPECT_TRUE(glue.startPlayTimerWithMilliseconds(50));
    EXPECT_TRUE(glue.startPlayTimerWithMilliseconds(20));
    EXPECT_TRUE(glue.startNetworkTimer());
    EXPECT_EQ(runLoop.scheduledCount(), 2u);
    runLoop.advance(0.1);
    // 0.1 s at 20 ms gives 5 ticks. Had the 50 ms timer survived as well, its 2 ticks would have
    // made 7.
    EXPECT_EQ(corePlayer->statistics().ticks, 5);
    // A network callback after stopNetworkTimer does nothing; stopping twice is harmless.
    glue.stopNetworkTimer();
    glue.stopNetworkTimer();
    glue.doNetwork();
    EXPECT_EQ(glue.networkTimer(), 0);
    glue.stopPlayTimer();
    EXPECT_EQ(runLoop.scheduledCount(), 0u);
    runLoop.advance(0.1);
    EXPECT_EQ(corePlayer->statistics().ticks, 5);
}

TEST_F(HostTimerGlue, ATickWhosePlayerMustGoDestroysItAndTheTimersStop)
{
    glue->setStageView(&hooks);
    EXPECT_TRUE(glue->startNetworkTimer());
    corePlayer->setGpuOutOfMemory();
    glue->doPlay();
    EXPECT_FALSE(player::CTGlobals::isPlayerInstanceAlive(corePlayer));
    // The tick ended at the bracket, before the proximity check that an ordinary tick makes.
    EXPECT_EQ(hooks.proximityChecks, 0);
    EXPECT_EQ(hooks.ticks, 0);
    // Late callbacks find the player gone: the timers stop and nothing is touched.
    glue->doNetwork();
    glue->doPlay();
    EXPECT_TRUE(glue->didKillTimers());
    // The network timer started above was the one scheduled, so zero shows that the late callbacks
    // removed it.
    EXPECT_EQ(runLoop.scheduledCount(), 0u);
    EXPECT_EQ(hooks.loads, 0);
}

} // namespace
} // namespace runtime::testing

namespace runtime {
namespace {

// A display's facts become the player's device facts; the platform answers what it was given.
TEST(HostDeviceFacts, DisplaysBecomeDeviceFacts)
{
    // The first four fields are the display's input, the rest the facts expected from it.
    struct Case {
        double dpi;
        int width, height, touchDevices;
        double screenDPI;
        uint32_t x, y;
        player::TouchscreenKind touch;
        int32_t maxTouchPoints;
    };
    // A density of zero or below falls back to 72, and a negative width becomes 0. Two touch
    // devices give the same 10 points as one: the count matters only as none or some.
    const Case cases[] = {
        { 96, 1920, 1080, 0, 96, 1920, 1080, player::TouchscreenKind::None, 0 },
        { 0, 640, 480, 0, 72, 640, 480, player::TouchscreenKind::None, 0 },
        { 264.5, 2048, 1536, 1, 264.5, 2048, 1536, player::TouchscreenKind::Finger, 10 },
        { -1, -5, 0, 2, 72, 0, 0, player::TouchscreenKind::Finger, 10 },
    };
    for (const Case& c : cases) {
        player::DeviceFacts facts = deviceFactsForDisplay(c.dpi, c.width, c.height, c.touchDevices);
        EXPECT_EQ(facts.screenDPI, c.screenDPI) << c.dpi;
        EXPECT_EQ(facts.screenResolutionX, c.x) << c.width;
        EXPECT_EQ(facts.screenResolutionY, c.y) << c.height;
        EXPECT_EQ(facts.touchscreen, c.touch) << c.touchDevices;
        EXPECT_EQ(facts.supportsTouchEvents, c.touchDevices > 0);
        EXPECT_EQ(facts.supportsGestureEvents, c.touchDevices > 0);
        EXPECT_EQ(facts.maxTouchPoints, c.maxTouchPoints);
        EXPECT_EQ(facts.physicalKeyboards, player::kAlphanumericKeyboard);
        EXPECT_FALSE(facts.hasVirtualKeyboard);
    }
    HostPlatform platform;
    EXPECT_EQ(platform.deviceFacts().screenDPI, 72);
    // Before it is given facts the platform reports no keyboard, unlike the facts made from a
    // display, which always include an alphanumeric one in these cases.
    EXPECT_EQ(platform.deviceFacts().physicalKeyboards, 0u);
    platform.setDeviceFacts(deviceFactsForDisplay(110, 800, 600, 0));
    EXPECT_EQ(platform.deviceFacts().screenResolutionX, 800u);
    EXPECT_EQ(platform.deviceFacts().screenDPI, 110);
    // The lock keys are the window's once it gives them, none before.
    EXPECT_FALSE(platform.isKeyToggled(20));
    platform.setLockKeys([](uint32_t keyCode) { return keyCode == 20; });
    EXPECT_TRUE(platform.isKeyToggled(20));
    EXPECT_FALSE(platform.isKeyToggled(144));
}

} // namespace
} // namespace runtime
