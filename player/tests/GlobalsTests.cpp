#include "gc/GCHeap.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace player::testing {
namespace {

class PlayerGlobals : public ::testing::Test {
protected:
    Sandbox sandbox;
    TestPlatform platform;
};

// The main player's network detector is made by the installed factory on first use and
// started; it is asked for once, also when it made nothing. A worker's player has none.
TEST_F(PlayerGlobals, TheMainPlayerMakesItsNetworkDetectorOnFirstUse)
{
    struct Detector final : NetworkDetector {
        int& starts;
        explicit Detector(int& starts)
            : starts(starts)
        {
        }
        void start() override { ++starts; }
        bool isLocalAddress(const foundation::SocketAddress&) override { return false; }
    };
    static int made;
    static int starts;
    static bool makesNothing;
    made = starts = 0;
    makesNothing = false;
    CorePlayer::setNetworkDetectorFactory([](CorePlayer&) -> std::unique_ptr<NetworkDetector> {
        ++made;
        if (makesNothing)
            return nullptr;
        return std::make_unique<Detector>(starts);
    });
    GlobalsOwner owner;
    CorePlayer* main = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    CorePlayer* worker = createCTPlayer(owner.globals, nullptr, main, platform);
    ASSERT_TRUE(main && worker);
    NetworkDetector* detector = main->getNetworkDetector();
    ASSERT_NE(detector, nullptr);
    EXPECT_EQ(main->getNetworkDetector(), detector);
    EXPECT_EQ(worker->getNetworkDetector(), nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(starts, 1);
    destroyCTPlayer(worker);
    destroyCTPlayer(main);

    makesNothing = true;
    CorePlayer* another = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(another, nullptr);
    EXPECT_EQ(another->getNetworkDetector(), nullptr);
    EXPECT_EQ(another->getNetworkDetector(), nullptr);
    EXPECT_EQ(made, 2);
    destroyCTPlayer(another);
    CorePlayer::setNetworkDetectorFactory(nullptr);
}

TEST_F(PlayerGlobals, PlayersOfOneOwnerShareOneReadingOfTheConfiguration)
{
    sandbox.write("pps.cfg", "AutoUpdateInterval=9\n");
    GlobalsOwner owner;
    CorePlayer* first = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    CorePlayer* second = createCTPlayer(owner.globals, nullptr, first, platform);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(owner.globals.referenceCount(), 2);
    EXPECT_EQ(owner.globals.configurationReadCount(), 1u);
    EXPECT_EQ(owner.globals.configuration().autoUpdateInterval, 9);
    EXPECT_EQ(first->maxScriptRecursion(), 256);
    EXPECT_EQ(second->maxScriptRecursion(), 175);
    EXPECT_EQ(second->mainPlayer(), first);
    EXPECT_EQ(first->mainPlayer(), first);

    destroyCTPlayer(first);
    EXPECT_EQ(owner.globals.referenceCount(), 1);
    EXPECT_NE(owner.globals.asyncManager(), nullptr);
    destroyCTPlayer(second);
    EXPECT_EQ(owner.globals.referenceCount(), 0);
    EXPECT_EQ(owner.globals.asyncManager(), nullptr);

    // The next player builds everything again and reads the files again.
    sandbox.write("pps.cfg", "AutoUpdateInterval=11\n");
    CorePlayer* third = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(owner.globals.configurationReadCount(), 2u);
    EXPECT_EQ(owner.globals.configuration().autoUpdateInterval, 11);
    destroyCTPlayer(third);
}

TEST_F(PlayerGlobals, NoPlayerWithoutAHeap)
{
    ASSERT_EQ(grumel::GCHeap::instance(), nullptr);
    CTGlobals globals;
    globals.startup();
    EXPECT_EQ(createCTPlayer(globals, nullptr, nullptr, platform), nullptr);
    EXPECT_EQ(globals.referenceCount(), 0);
    globals.shutdown();
}

TEST_F(PlayerGlobals, CollectorSettingsFollowTheConfiguration)
{
    Configuration configuration;
    EXPECT_EQ(collectorSettingsFor(configuration).mode, uint32_t(grumel::CollectorIncremental));
    configuration.incrementalCollection = false;
    configuration.deferredReferenceCounting = false;
    grumel::CollectorSettings settings = collectorSettingsFor(configuration);
    EXPECT_EQ(settings.mode, uint32_t(grumel::CollectorNonIncremental));
    EXPECT_FALSE(settings.referenceCounting);
}

TEST_F(PlayerGlobals, AHeapAbortDestroysThePlayerSafelyAtItsNextEntry)
{
    // A heap of its own that does not end the process when it aborts (the globals' heap
    // exits with status 128); the globals own it and destroy it at shutdown.
    grumel::GCHeap::init(grumel::GCHeapConfig());
    GlobalsOwner owner;
    CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->enter([] { grumel::GCHeap::instance()->abortOutOfMemory(); }));
    EXPECT_TRUE(owner.globals.outOfMemory());
    EXPECT_TRUE(player->isTerminating());
    EXPECT_TRUE(player->shouldDestroy());
    player->doPlay(true);
    EXPECT_FALSE(CTGlobals::isPlayerInstanceAlive(player));
    EXPECT_EQ(owner.globals.referenceCount(), 0);
    // The aborted heap went with the last entry; the owner makes a new one for the next player.
    CorePlayer* next = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(owner.globals.outOfMemory());
    EXPECT_FALSE(next->shouldDestroy());
    destroyCTPlayer(next);
}

TEST_F(PlayerGlobals, GpuOutOfMemoryDestroysOnceAndTheGuardThenAnswersFalse)
{
    GlobalsOwner owner;
    CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->shouldDestroy());
    player->setGpuOutOfMemory();
    EXPECT_TRUE(player->shouldDestroy());
    player->doPlay(true);
    EXPECT_FALSE(CTGlobals::isPlayerInstanceAlive(player));
}

TEST_F(PlayerGlobals, LeakFileHoldsTheLeakedByteCount)
{
    sandbox.write("pp.cfg", "EnableLeakFile=1\n");
    {
        GlobalsOwner owner;
        owner.globals.setDebuggingPlayer(true);
        CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        destroyCTPlayer(player);
    }
    std::ifstream in(sandbox.root() + "/Documents/Logs/leaks.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Leaked bytes: 0");
}

TEST_F(PlayerGlobals, ActivityLevelComesFromPlayersThatAreNotPaused)
{
    GlobalsOwner owner;
    CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(owner.globals.updateActivityLevel(), 0);
    player->setActivityCounts(0, 1);
    EXPECT_EQ(owner.globals.updateActivityLevel(), 2);
    player->setActivityCounts(1, 1);
    EXPECT_EQ(owner.globals.updateActivityLevel(), 1);
    player->setPaused(true);
    EXPECT_EQ(owner.globals.updateActivityLevel(), 0);
    destroyCTPlayer(player);
}

} // namespace
} // namespace player::testing
