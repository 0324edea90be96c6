/*
 * Drives a player by hand through a test platform whose clock moves only when a test sets it, then
 * compares the counters, due times and levels the player reports with values worked out in
 * advance. The fixture makes one player per test. A test starts a root movie, moves the clock to
 * absolute times and plays one tick at each. The governor and quality tests skip the ticks: they
 * set the tick time themselves and call the one step under test. Table tests that need clean
 * averages or counters destroy and recreate the player for each row.
 */
#include "player/view/View.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace player::testing {
namespace {

class PlayerTick : public ::testing::Test {
protected:
    void SetUp() override
    {
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
    }
    // The pointer is left as it was, so a test that calls this itself must call SetUp before it
    // uses the player again. The closing TearDown then destroys the replacement.
    void TearDown() override { destroyCTPlayer(player); }

    // A root movie at the rate, started at the platform's current time.
    void startMovie(double rate)
    {
        // The rate and the ready flag come before the start, because the start sets the frame
        // clock going with a period taken from the rate.
        player->setFrameRateValue(rate);
        player->setMovieReady(true);
        player->startRootMovie();
    }
    // The time is absolute, not a step from the last tick. One call is one tick, however much time
    // has gone by.
    void tickAt(int32_t time)
    {
        platform.setTime(time);
        player->doPlay(true);
    }

    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
};

TEST_F(PlayerTick, FrameScheduleFollowsTheRateAndRealignsOnlyWhenFarBehind)
{
    struct Case {
        const char* what;
        double rate;
        std::vector<int32_t> ticks;
        int32_t frames;
        // When the next frame is due after the last tick: a fraction of a millisecond is kept,
        // although ticks come at whole ones.
        double nextFrameTime;
    };
    const double interval = CorePlayer::kMinimumFrameInterval;
    // With an interval of about 16.67, the first frame is due at 1016.67. A tick at 1068 plays it
    // and moves the due time to 1033.33, which is 34.67 behind and over the 33.33 limit. fmod
    // keeps the negative sign and gives -1.33, so adding one interval puts the next frame at 1068
    // + 15.33 = 1083.33. That is still a whole number of intervals after 1000, so re-aligning
    // drops frames but keeps the phase.
    const Case cases[] = {
        { "a tick before the due time plays nothing", 60, { 1010 }, 0, 1000 + interval },
        { "on time", 60, { 1017, 1034 }, 2, 1000 + 3 * interval },
        // 40 ms late: the due time stays 23.3 ms behind, so the next tick plays too.
        { "40 ms late catches up", 60, { 1057, 1058 }, 2, 1000 + 3 * interval },
        // 51 ms late: more than two intervals behind after the advance, so it re-aligns.
        { "51 ms late re-aligns", 60, { 1068 }, 1, 1068 + std::fmod(1000 + 2 * interval - 1068, interval) + interval },
        { "120 fps is held to one frame per 16.7 ms", 120, { 1017, 1020, 1034 }, 2, 1000 + 3 * interval },
        { "24 fps", 24, { 1030, 1042, 1084 }, 2, 1000 + 3 * (1000.0 / 24) },
        { "0 fps plays at the floor interval", 0, { 1017 }, 1, 1000 + 2 * interval },
    };
    for (const Case& c : cases) {
        // A new player for each row, so that framesPlayed counts from zero and the schedule starts
        // at 1000 again.
        TearDown();
        platform.setTime(1000);
        SetUp();
        startMovie(c.rate);
        for (int32_t time : c.ticks)
            tickAt(time);
        EXPECT_EQ(player->statistics().framesPlayed, c.frames) << c.what;
        EXPECT_NEAR(player->nextFrameTime(), c.nextFrameTime, 1e-9) << c.what;
    }
}

TEST_F(PlayerTick, MessageBudgetIsAThirdOfTheRawFrameTime)
{
    struct Case {
        double rate;
        int32_t budget;
    };
    // The factor is 0.33 rather than an exact third: 1 fps gives 330, not 333. Fractions are cut
    // off, so 60 fps gives 5.5 and then 5. The 120 fps row shows that the raw frame time counts:
    // 8.33 ms gives 2, where the floor interval would give 5.
    const Case cases[] = { { 60, 5 }, { 120, 2 }, { 0, 0 }, { 24, 13 }, { 30, 11 }, { 1, 330 } };
    for (const Case& c : cases) {
        player->setFrameRateValue(c.rate);
        EXPECT_EQ(player->messageBudget(), c.budget) << c.rate;
        EXPECT_GE(player->frameInterval(), CorePlayer::kMinimumFrameInterval);
    }
}

// The rate is set but the movie is neither marked ready nor started, so even a late tick plays and
// renders nothing and no frame clock runs.
TEST_F(PlayerTick, TicksBeforeTheMovieIsReadyOnlyDrainMessages)
{
    player->setFrameRateValue(60);
    tickAt(2000);
    EXPECT_EQ(player->statistics().framesPlayed, 0);
    EXPECT_EQ(player->statistics().renders, 0);
    EXPECT_EQ(platform.timerStarts, 0);
}

TEST_F(PlayerTick, FrameClockPeriodIsTwoHundredFrameTimes)
{
    startMovie(60);
    EXPECT_EQ(platform.timerStarts, 1);
    // 200 * 1000 / 60 = 3333.3, cut to whole milliseconds.
    EXPECT_EQ(platform.lastPeriod, 3333);
    EXPECT_TRUE(player->isPlaying());
    // A second start does nothing; a modal operation restarts the clock when it ends.
    player->startRootMovie();
    EXPECT_EQ(platform.timerStarts, 1);
    // The second call finds the clock already stopped and must not reach the platform, hence one
    // stop for two calls.
    player->stopFrameTimerOnce();
    player->stopFrameTimerOnce();
    EXPECT_EQ(platform.timerStops, 1);
    player->enterModal();
    tickAt(1100);
    EXPECT_EQ(player->statistics().framesPlayed, 0);
    player->leaveModal();
    EXPECT_EQ(platform.timerStarts, 2);
}

// Each condition is lifted before the next is set, so every blocked tick tests one condition
// alone.
TEST_F(PlayerTick, PauseLegacyCallsAndQuittingKeepFramesFromPlaying)
{
    startMovie(60);
    player->setPaused(true);
    tickAt(1100);
    player->setPaused(false);
    player->setLegacyCallDepth(1);
    tickAt(1200);
    player->setLegacyCallDepth(0);
    player->setTransportReset(true);
    tickAt(1300);
    player->setTransportReset(false);
    player->setQuitting(true);
    tickAt(1400);
    EXPECT_EQ(player->statistics().framesPlayed, 0);
    player->setQuitting(false);
    tickAt(1500);
    // Some 480 ms late, the tick still plays a single frame: missed frames are not made up within
    // one tick.
    EXPECT_EQ(player->statistics().framesPlayed, 1);
    // The depth must come back to zero after the blocked ticks as well as after the one that
    // played.
    EXPECT_EQ(player->playDepth(), 0);
}

TEST_F(PlayerTick, FramesRendersAndSkipsReachTheStatisticsLine)
{
    View view(*player, nullptr);
    player->addView(&view);
    player->setStatisticsEnabled(true);
    player->setMovieUrl("http://example.org/movies/clip.zkt");
    startMovie(30);
    // Ticks 34 ms apart stay just behind the 33.3 ms schedule (the tenth at 1340, due at 1333.3),
    // so each plays one frame and renders once.
    for (int i = 1; i <= 10; ++i)
        tickAt(1000 + i * 34);
    // A tick that plays two frames skips one render.
    player->setTickTime(platform.time());
    // doFrame is called directly, so the number of frames is given here instead of coming from the
    // schedule. The frame count goes from 10 to 12 while the renders stay at 10.
    player->setFramesToAdvance(2);
    player->doFrame();
    // The view is a local that ends with the test body, before TearDown destroys the player, so
    // the player has to let go of it first.
    player->removeView(&view);

    const CorePlayer::Statistics& stats = player->statistics();
    EXPECT_EQ(stats.framesPlayed, 12);
    EXPECT_EQ(stats.rendersSkipped, 1);
    EXPECT_EQ(stats.renders, 10);
    EXPECT_EQ(view.idleCount(), 10u);
    EXPECT_EQ(view.renderCount(), 10u);
    std::string line = player->statisticsLine();
    EXPECT_NE(line.find(",frames=12,skips=1,"), std::string::npos) << line;
    EXPECT_NE(line.find("url=\"http://example.org/movies/clip.zkt\"\r\n"), std::string::npos) << line;
    EXPECT_EQ(player->movieShortName(), "clip.zkt");
}

TEST_F(PlayerTick, RenderIntervalAndGapHoldRendersBack)
{
    View view(*player, nullptr);
    player->addView(&view);
    startMovie(60);
    player->setMinRenderInterval(40);
    // The ticks fall at 1017, 1034, 1051, 1068, 1085 and 1102. 1051 is only 34 ms after the first
    // render and 1068 is 51 ms after it; the last two are 17 and 34 ms after the second.
    for (int i = 1; i <= 6; ++i)
        tickAt(1000 + i * 17);
    player->removeView(&view);
    // Renders at 1017 (the clock reset cleared the last render time), 1068: the others are
    // closer than 40 ms to the last and are not counted as skips either.
    EXPECT_EQ(player->statistics().renders, 2);
    EXPECT_EQ(player->statistics().rendersSkipped, 0);
}

TEST_F(PlayerTick, AMemoryWarningFlushesAtTheNextEnterFramePhase)
{
    player->memoryStatusChange(grumel::MemoryStatus::Normal, grumel::MemoryStatus::None);
    EXPECT_FALSE(player->isFlushPending()) << "not playing yet";
    startMovie(60);
    player->setPaused(true);
    player->memoryStatusChange(grumel::MemoryStatus::Normal, grumel::MemoryStatus::None);
    EXPECT_FALSE(player->isFlushPending()) << "paused";
    player->setPaused(false);
    player->memoryStatusChange(grumel::MemoryStatus::Normal, grumel::MemoryStatus::None);
    EXPECT_TRUE(player->isFlushPending());
    tickAt(1017);
    EXPECT_FALSE(player->isFlushPending());
    // A flush made for another reason (a pause for the background) answers the warning too,
    // so that the next tick does not flush a second time.
    player->memoryStatusChange(grumel::MemoryStatus::Normal, grumel::MemoryStatus::None);
    player->flushDisplay();
    EXPECT_FALSE(player->isFlushPending());
    // An abort marks the player terminating and the globals out of memory.
    player->memoryStatusChange(grumel::MemoryStatus::Normal, grumel::MemoryStatus::Abort);
    EXPECT_TRUE(player->isTerminating());
    EXPECT_TRUE(owner.globals.outOfMemory());
    // TearDown still destroys the player with these globals, so the flag is taken back first.
    owner.globals.setOutOfMemory(false);
}

TEST(PlayerRunningAverage, FillsOnFirstSampleAndIgnoresOutliers)
{
    RunningAverage average;
    EXPECT_TRUE(average.isEmpty());
    average.add(16, CorePlayer::kSampleLimit);
    // The first sample fills all eight slots, 8 * 16 = 128, so the average is right at once
    // instead of climbing from zero.
    EXPECT_EQ(average.sum, 128u);
    EXPECT_EQ(average.average(), 16u);
    average.add(-5, CorePlayer::kSampleLimit);
    average.add(40000, CorePlayer::kSampleLimit);
    EXPECT_EQ(average.sum, 128u);
    for (int i = 0; i < 8; ++i)
        average.add(24, CorePlayer::kSampleLimit);
    EXPECT_EQ(average.average(), 24u);
    // Eight accepted samples bring the index round to 0 again, so neither the first fill nor the
    // two rejected samples moved it.
    EXPECT_EQ(average.index, 0);
}

class PlayerGovernor : public PlayerTick { };

TEST_F(PlayerGovernor, RenderGovernorTable)
{
    struct Case {
        const char* what;
        int32_t scriptSample;
        int32_t renderSample;
        int32_t frameGap;
        int16_t level;
        int32_t gap;
    };
    // Script and render time add up to 250 ms in the second and third rows. That uses up a frame
    // gap of 250 but leaves 150 of a gap of 400, and only then are renders held apart.
    const Case cases[] = {
        { "frames on time: no search", 240, 10, 100, 8, 0 },
        { "slow frames, script heavy: steps down and keeps rendering", 240, 10, 250, 3, 0 },
        { "slow frames with time to spare: renders held apart", 240, 10, 400, 3, 650 },
        { "render time already above the minimum", 600, 10, 400, 8, 0 },
    };
    // The player made by SetUp before this line has not seen the setting, so even the first row
    // needs the new player made in the loop.
    sandbox.write("oem.cfg", "AdaptRateEnable=1\n");
    for (const Case& c : cases) {
        TearDown();
        // The configuration is read again by the next first acquisition.
        SetUp();
        ASSERT_TRUE(owner.globals.configuration().adaptRateEnable);
        player->setFrameRateValue(60);
        // On a new player the first sample fills the average, so the average equals the row's
        // value. The limit of 0 does not shut out samples of this size.
        player->scriptTimeAverage().add(c.scriptSample, 0);
        player->renderTimeAverage().add(c.renderSample, 0);
        player->setLastFrameTime(10000 - c.frameGap);
        player->setTickTime(10000);
        player->setFramesToAdvance(1);
        player->renderGovernor();
        EXPECT_EQ(player->renderLevel(), c.level) << c.what;
        EXPECT_EQ(player->minRenderGap(), c.gap) << c.what;
    }
}

// The same 240 ms of script time and 400 ms frame gap that lower the level in the governor table
// change nothing here, because no configuration turns the governor on.
TEST_F(PlayerTick, GovernorOffKeepsTheGapAtZero)
{
    player->setFrameRateValue(60);
    player->scriptTimeAverage().add(240, 0);
    player->setLastFrameTime(9600);
    player->setTickTime(10000);
    player->renderGovernor();
    EXPECT_EQ(player->minRenderGap(), 0);
    EXPECT_EQ(player->renderLevel(), 8);
}

TEST_F(PlayerTick, AutomaticQualityDropsOnTheFifthSlowTickAndRisesOnlyToMedium)
{
    player->setFrameRateValue(60);
    player->setQuality(Quality::High, true);
    std::vector<Quality> seen;
    // Slow ticks: 30 ms pass inside each.
    for (int i = 0; i < 5; ++i) {
        player->setTickTime(platform.time());
        // The clock moves after the tick time is taken, so the tick seems to have lasted 30 ms,
        // well over the 16.7 ms frame interval.
        platform.setTime(platform.time() + 30);
        player->adaptQuality();
        seen.push_back(player->quality());
    }
    EXPECT_EQ(
        seen, (std::vector<Quality> { Quality::High, Quality::High, Quality::High, Quality::High, Quality::Low }));
    // Fast ticks: only after more than ten ticks since the switch does it rise, to MEDIUM.
    for (int call = 6; call <= 16; ++call) {
        player->setTickTime(platform.time());
        player->adaptQuality();
        EXPECT_EQ(player->quality(), call < 16 ? Quality::Low : Quality::Medium) << call;
    }
}

} // namespace
} // namespace player::testing
