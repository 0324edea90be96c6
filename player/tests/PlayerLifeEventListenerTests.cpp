// The process's life-event listener: the background, off-screen and forced-pause bits of a real
// player, its pause, resume and throttle, the ".foreground" and ".visible" telemetry values and
// the life-events log lines.

#include "bitmap/BitmapCache.h"
#include "player/core/CorePlayerServices.h"
#include "player/core/PlayerLifeEventListener.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/tests/RecordingPlayerTelemetry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

class LifeEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        player->setMovieUrl("app:/movies/lab.zkt");
        player->setTelemetry(&telemetry);
        services = std::make_unique<CorePlayerServices>(*player);
        player->setServices(services.get());
    }
    void TearDown() override
    {
        player->setTelemetry(nullptr);
        services.reset();
        destroyCTPlayer(player);
    }

    // The events, sent as the host sends them: through the player's services to its listeners.
    void send(std::initializer_list<PlayerEvent> events)
    {
        for (PlayerEvent event : events)
            services->dispatchPlayerEvent(event);
    }
    // The life-event lines (the pause and resume lines of the player among them), without "\r\n".
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const std::string& line : services->logLines())
            out.push_back(line.substr(0, line.size() - 2));
        return out;
    }
    std::vector<std::string> telemetryValues() const
    {
        std::vector<std::string> out;
        for (const std::string& line : telemetry.lines) {
            if (line.starts_with("bool .foreground") || line.starts_with("bool .visible"))
                out.push_back(line.substr(5));
        }
        return out;
    }

    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    RecordingPlayerTelemetry telemetry;
    CorePlayer* player { nullptr };
    std::unique_ptr<CorePlayerServices> services;
};

// The globals make the listener at their first acquisition and every player's services hear it.
TEST_F(LifeEventsTest, EveryPlayerHearsTheGlobalsListener)
{
    ASSERT_NE(owner.globals.lifeEventListener(), nullptr);
    EXPECT_NE(dynamic_cast<PlayerLifeEventListener*>(owner.globals.lifeEventListener()), nullptr);
    send({ PlayerEvent::InBackground });
    EXPECT_TRUE(services->lifecycle().isInBackground());
    EXPECT_TRUE(player->isPaused());
}

// The background pauses the player once, whatever else holds; coming back resumes it. Each
// change is written to telemetry and logged under the movie's name; a repeated event changes
// nothing and logs nothing.
TEST_F(LifeEventsTest, TheBackgroundPausesAndTheForegroundResumes)
{
    send({ PlayerEvent::InBackground, PlayerEvent::InBackground });
    EXPECT_TRUE(player->isPaused());
    send({ PlayerEvent::InForeground, PlayerEvent::InForeground });
    EXPECT_FALSE(player->isPaused());
    EXPECT_FALSE(services->lifecycle().isInBackground());
    EXPECT_EQ(lines(), (std::vector<std::string> { "Player in background [lab.zkt]", "Player paused [lab.zkt]",
                           "Player in foreground [lab.zkt]", "Player resumed [lab.zkt]" }));
    EXPECT_EQ(telemetryValues(), (std::vector<std::string> { ".foreground false", ".foreground true" }));
    // Without an active session nothing is written, but the player still pauses.
    telemetry.active = false;
    send({ PlayerEvent::InBackground });
    EXPECT_TRUE(player->isPaused());
    EXPECT_EQ(telemetryValues().size(), 2u);
}

// Off screen the player is throttled, not paused, unless it plays sound; back on screen the
// throttle ends. Coming on screen without having gone off does nothing.
TEST_F(LifeEventsTest, OffScreenThrottlesUnlessSoundPlays)
{
    send({ PlayerEvent::Onscreen });
    EXPECT_TRUE(lines().empty());
    send({ PlayerEvent::Offscreen });
    EXPECT_TRUE(services->lifecycle().isOffscreen());
    EXPECT_TRUE(services->lifecycle().throttled());
    EXPECT_FALSE(player->isPaused());
    send({ PlayerEvent::Onscreen });
    EXPECT_FALSE(services->lifecycle().throttled());
    EXPECT_EQ(telemetryValues(), (std::vector<std::string> { ".visible false", ".visible true" }));
    EXPECT_EQ(lines(), (std::vector<std::string> { "Player offscreen [lab.zkt]", "Player back onscreen [lab.zkt]" }));

    services->setAudioActive(true);
    send({ PlayerEvent::Offscreen });
    EXPECT_TRUE(services->lifecycle().isOffscreen());
    EXPECT_FALSE(services->lifecycle().throttled());
}

// The three bits are independent: a forced pause or the background alone keeps the player
// paused, off screen alone does not (the resume policy resumes it).
TEST_F(LifeEventsTest, ForcedPauseAndBackgroundEachHoldThePlayer)
{
    struct Case {
        const char* name;
        std::vector<PlayerEvent> events;
        bool paused;
    };
    const Case cases[] = {
        { "forced, then resumed", { PlayerEvent::ForcedPause, PlayerEvent::ForcedResume }, false },
        { "off screen and forced, then resumed",
            { PlayerEvent::Offscreen, PlayerEvent::ForcedPause, PlayerEvent::ForcedResume }, false },
        { "background and forced, forced resumed",
            { PlayerEvent::InBackground, PlayerEvent::ForcedPause, PlayerEvent::ForcedResume }, true },
        { "forced and background, foreground", { PlayerEvent::ForcedPause, PlayerEvent::InBackground, PlayerEvent::InForeground },
            true },
        { "both cleared", { PlayerEvent::ForcedPause, PlayerEvent::InBackground, PlayerEvent::InForeground, PlayerEvent::ForcedResume },
            false },
        { "asked to pause", { PlayerEvent::Pause }, true },
        { "asked to pause and resume", { PlayerEvent::Pause, PlayerEvent::Resume }, false },
        { "asked to resume while in the background", { PlayerEvent::InBackground, PlayerEvent::Resume }, true },
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        for (PlayerEvent event : c.events)
            services->dispatchPlayerEvent(event);
        EXPECT_EQ(player->isPaused(), c.paused) << c.name;
    }
}

// The log lines of the forced and asked pauses, and a resume asked of a running player, which
// says nothing.
TEST_F(LifeEventsTest, ForcedAndAskedPausesAreLogged)
{
    send({ PlayerEvent::Resume, PlayerEvent::ForcedPause, PlayerEvent::ForcedPause, PlayerEvent::ForcedResume,
        PlayerEvent::Pause, PlayerEvent::Pause, PlayerEvent::Resume });
    EXPECT_EQ(lines(),
        (std::vector<std::string> { "Player forced to pause [lab.zkt]", "Player paused [lab.zkt]",
            "Player forced to resume [lab.zkt]", "Player resumed [lab.zkt]", "Player kEventPlayerPause event [lab.zkt]",
            "Player paused [lab.zkt]", "Player kEventPlayerResume event [lab.zkt] non selective ",
            "Player resumed [lab.zkt]" }));
}

// A cache item whose pixels can be dropped, counting the drops.
class PurgeableItem final : public glimt::bitmap::BitmapCacheItem {
public:
    explicit PurgeableItem(glimt::bitmap::BitmapCache& cache)
        : BitmapCacheItem(&cache, 1)
    {
        addToCache();
    }
    ~PurgeableItem() override { removeFromCache(); }
    int32_t byteSize() const override { return 4096; }
    bool canPurge() const override { return true; }
    void purge() override { ++purges; }
    int purges { 0 };
};

// Going to the background, a forced pause and a pause request flush the display: the purgeable
// pixels of the player's bitmap cache go at once, however young. Off screen, a repeated event
// and the resumes drop nothing.
TEST_F(LifeEventsTest, PausesForTheBackgroundDropThePurgeablePixels)
{
    struct Case {
        const char* name;
        std::vector<PlayerEvent> before;
        PlayerEvent event;
        int purges;
    };
    const Case cases[] = {
        { "background", {}, PlayerEvent::InBackground, 1 },
        { "forced pause", {}, PlayerEvent::ForcedPause, 1 },
        { "asked to pause", {}, PlayerEvent::Pause, 1 },
        { "forced pause in the background", { PlayerEvent::InBackground }, PlayerEvent::ForcedPause, 1 },
        { "background again", { PlayerEvent::InBackground }, PlayerEvent::InBackground, 0 },
        { "off screen", {}, PlayerEvent::Offscreen, 0 },
        { "foreground", { PlayerEvent::InBackground }, PlayerEvent::InForeground, 0 },
        { "forced resume", { PlayerEvent::ForcedPause }, PlayerEvent::ForcedResume, 0 },
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        for (PlayerEvent event : c.before)
            services->dispatchPlayerEvent(event);
        PurgeableItem item(player->bitmapCache());
        services->dispatchPlayerEvent(c.event);
        EXPECT_EQ(item.purges, c.purges) << c.name;
    }
}

} // namespace
} // namespace player::testing
