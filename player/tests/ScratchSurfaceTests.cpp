/*
 * Takes a player's one scratch surface through acquire, use and release, and checks at each step
 * what the player's bitmap cache accounts for it. An acquire names a view, a rectangle and a
 * format and hands back a canvas. That use has to be ended before another acquire can succeed, so
 * the tests pair the two calls. Between them they compare the canvas with the surface behind it
 * and with the surface's cache item. The last test shares only the fixture: it covers the API
 * version probe and the replacing of the component factory.
 */
#include "bitmap/BitmapCache.h"
#include "bitmap/Canvas.h"
#include "movie/CorePlayerSupport.h"
#include "movie/PlayerSurfaceCacheItem.h"
#include "player/core/ComponentFactory.h"
#include "player/core/CreatePlayer.h"
#include "player/core/ScratchSurface.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/view/View.h"

#include <gtest/gtest.h>

#include <limits>

namespace player::testing {
namespace {

using glimt::bitmap::Canvas;
using glimt::bitmap::kCanvasFormatOpaque32;
using glimt::bitmap::kCanvasFormatPremultiplied32;

constexpr int32_t kScratchCategory = movie::PlayerSurfaceCacheItem::kCategory;

class PlayerScratchSurface : public ::testing::Test {
protected:
    void SetUp() override
    {
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        view = std::make_unique<View>(*player, nullptr);
        otherView = std::make_unique<View>(*player, nullptr);
    }
    void TearDown() override
    {
        // The views were built on *player, so both go before it is destroyed. The globals and the
        // platform given to createCTPlayer are fixture members and outlive this call.
        view.reset();
        otherView.reset();
        destroyCTPlayer(player);
    }

    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
    std::unique_ptr<View> view;
    std::unique_ptr<View> otherView;
};

// The surface is kept between uses for the same view, format and a size it covers; any other
// request makes a new one in its place. Only one surface is ever accounted in the cache, and
// never twice.
TEST_F(PlayerScratchSurface, IsReusedOnlyForTheSameViewFormatAndACoveredSize)
{
    struct Request {
        const char* what;
        bool otherView;
        foundation::SRECT rect;
        uint32_t format;
        // Relative to the surface left by the row before, so the order of the rows matters.
        bool reused;
    };
    // Each remaking row differs from the kept surface in one respect. "wider" asks for 65 columns
    // where 64 are kept, though its 8 rows would fit in 32; the 8x8 rows after it would fit in
    // 65x8, so only the format or the view can force a new surface. "smaller, offset" is 10x30 at
    // (100, 200): its size counts, not its position.
    static const Request requests[] = {
        { "first", false, { 0, 64, 0, 32 }, kCanvasFormatPremultiplied32, false },
        { "smaller, offset", false, { 100, 110, 200, 230 }, kCanvasFormatPremultiplied32, true },
        { "the same size", false, { 0, 64, 0, 32 }, kCanvasFormatPremultiplied32, true },
        { "wider", false, { 0, 65, 0, 8 }, kCanvasFormatPremultiplied32, false },
        { "another format", false, { 0, 8, 0, 8 }, kCanvasFormatOpaque32, false },
        { "another view", true, { 0, 8, 0, 8 }, kCanvasFormatOpaque32, false },
        { "back to the first view", false, { 0, 8, 0, 8 }, kCanvasFormatOpaque32, false },
    };
    // Counts the surfaces made: each enters the cache once.
    struct Sampler final : glimt::bitmap::BitmapCacheSampler {
        void recordAllocation(const glimt::bitmap::BitmapCacheItem*, const char*, uint32_t) override { ++made; }
        void recordRelease(const glimt::bitmap::BitmapCacheItem*, const char*, uint32_t) override { ++released; }
        int made { 0 };
        int released { 0 };
    } sampler;
    ScratchSurface& scratch = player->scratchSurface();
    glimt::bitmap::BitmapCache& cache = player->bitmapCache();
    // Set before the first acquire, so the counts start with the first surface.
    cache.setSampler(&sampler);
    const Canvas* previous = nullptr;
    int made = 0;
    for (const Request& r : requests) {
        Canvas* canvas = player->acquireScratchSurface(r.otherView ? *otherView : *view, r.rect, r.format);
        ASSERT_NE(canvas, nullptr) << r.what;
        EXPECT_EQ(canvas->width(), r.rect.xmax - r.rect.xmin) << r.what;
        EXPECT_EQ(canvas->height(), r.rect.ymax - r.rect.ymin) << r.what;
        EXPECT_EQ(canvas->format(), r.format) << r.what;
        const Canvas* surface = scratch.surface();
        ASSERT_NE(surface, nullptr) << r.what;
        // Identity is checked for reuse only. A new surface might be allocated at the old one's
        // address, so for the other rows the sampler's counts are the proof.
        if (r.reused)
            EXPECT_EQ(surface, previous) << r.what;
        made += r.reused ? 0 : 1;
        EXPECT_EQ(sampler.made, made) << r.what;
        // The replaced surface must already have left the cache when the new one is handed out:
        // after "wider", 2 made and 1 released. The whole table makes 5.
        EXPECT_EQ(sampler.released, made - 1) << r.what;
        EXPECT_GE(surface->width(), canvas->width()) << r.what;
        EXPECT_EQ(cache.itemCount(kScratchCategory), 1u) << r.what;
        EXPECT_EQ(cache.totalBytes(kScratchCategory), surface->getByteSize()) << r.what;
        EXPECT_EQ(cache.head(), surface->accountingItem()) << r.what;
        // Without this the next row's acquire would return null, as the surface would still be in
        // use.
        player->endScratchSurfaceUse();
        previous = surface;
    }
    player->releaseScratchSurface();
    EXPECT_EQ(sampler.released, made);
    // The sampler is a local of this test, while the cache lives on until the player is destroyed
    // in TearDown.
    cache.setSampler(nullptr);
}

// One user at a time: while the surface is in use a second request gets nothing and the cache
// may not purge it; once its use ended the cache's purge releases it, and the next request
// builds it again.
TEST_F(PlayerScratchSurface, IsPurgeableOnlyBetweenUses)
{
    glimt::bitmap::BitmapCache& cache = player->bitmapCache();
    ScratchSurface& scratch = player->scratchSurface();
    foundation::SRECT rect { 0, 16, 0, 16 };

    Canvas* canvas = player->acquireScratchSurface(*view, rect, kCanvasFormatPremultiplied32);
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(scratch.isScratchSurfaceInUse());
    EXPECT_FALSE(scratch.surface()->accountingItem()->canPurge());
    // The same view, size and format would be reused if the surface were free, so null here comes
    // from the use alone.
    EXPECT_EQ(player->acquireScratchSurface(*view, rect, kCanvasFormatPremultiplied32), nullptr);
    EXPECT_EQ(cache.purgeOlderThan(std::numeric_limits<uint32_t>::max()), 0u);
    ASSERT_NE(scratch.surface(), nullptr);

    // The canvas handed out draws into the surface's top-left pixels.
    ASSERT_TRUE(canvas->lock(nullptr));
    canvas->getBits()[0] = 0x5a;
    canvas->unlock(0);
    player->endScratchSurfaceUse();
    EXPECT_FALSE(scratch.isScratchSurfaceInUse());
    EXPECT_TRUE(scratch.surface()->accountingItem()->canPurge());

    // Read before the purge, which destroys the surface. Asking for a single byte still frees the
    // whole surface, and the purge returns its full size.
    uint32_t bytes = uint32_t(scratch.surface()->getByteSize());
    EXPECT_EQ(cache.purgeBytes(1), bytes);
    EXPECT_EQ(scratch.surface(), nullptr);
    EXPECT_EQ(cache.itemCount(kScratchCategory), 0u);
    EXPECT_EQ(cache.totalBytes(0), 0u);

    ASSERT_NE(player->acquireScratchSurface(*view, rect, kCanvasFormatPremultiplied32), nullptr);
    EXPECT_EQ(cache.itemCount(kScratchCategory), 1u);
    player->endScratchSurfaceUse();
}

// A surface left unused for the cache's age limit goes with the frames' ticks; one in use stays.
TEST_F(PlayerScratchSurface, GoesAfterTheCacheAgeLimitUnlessInUse)
{
    glimt::bitmap::BitmapCache& cache = player->bitmapCache();
    ScratchSurface& scratch = player->scratchSurface();
    foundation::SRECT rect { 0, 4, 0, 4 };
    ASSERT_NE(player->acquireScratchSurface(*view, rect, kCanvasFormatOpaque32), nullptr);
    // Runs maximumAge() + 2 ticks, for example 5 for a limit of 3, so the limit is passed while
    // the surface is in use. The second loop ticks as many times again after the use ended, which
    // is enough even if the age counts from there.
    for (uint32_t i = 0; i <= cache.maximumAge() + 1; ++i)
        cache.tick();
    EXPECT_NE(scratch.surface(), nullptr);
    player->endScratchSurfaceUse();
    for (uint32_t i = 0; i <= cache.maximumAge() + 1; ++i)
        cache.tick();
    EXPECT_EQ(scratch.surface(), nullptr);
}

// Requests the view cannot serve get nothing, and a kept surface is not spent on them.
TEST_F(PlayerScratchSurface, RefusesSizesAndFormatsThatCannotBeMade)
{
    struct Case {
        const char* what;
        foundation::SRECT rect;
        uint32_t format;
    };
    const int32_t most = std::numeric_limits<int32_t>::max();
    const int32_t least = std::numeric_limits<int32_t>::min();
    // The widths include 0 for "empty" and -10 for "inverted". The span from least to most is
    // 4294967295, which would wrap to -1 in 32 bits.
    static const Case cases[] = {
        { "empty", { 5, 5, 0, 10 }, kCanvasFormatPremultiplied32 },
        { "inverted", { 10, 0, 0, 10 }, kCanvasFormatPremultiplied32 },
        { "a span beyond 32 bits", { least, most, 0, 1 }, kCanvasFormatPremultiplied32 },
        { "wider than the bitmap limit", { 0, 1 << 20, 0, 1 }, kCanvasFormatPremultiplied32 },
        { "taller than the bitmap limit", { 0, 1, 0, most }, kCanvasFormatPremultiplied32 },
        { "an unknown format", { 0, 4, 0, 4 }, 7 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(player->acquireScratchSurface(*view, c.rect, c.format), nullptr) << c.what;
        // A refusal must not leave the surface marked as in use, or the later rows would get null
        // for that reason instead of their own.
        EXPECT_FALSE(player->scratchSurface().isScratchSurfaceInUse()) << c.what;
    }
    EXPECT_EQ(player->bitmapCache().itemCount(kScratchCategory), 0u);
}

// The probe the component factory makes answers from the host player's API version index: the
// index of its loaded content above 48.
TEST_F(PlayerScratchSurface, TheFactorysApiVersionProbeAsksTheHostPlayer)
{
    ASSERT_TRUE(player->isApiVersionHost());
    std::unique_ptr<movie::ApiVersionProbe> probe = player->componentFactory().createApiVersionProbe();
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(probe->check());
    // The same probe is asked after each change, so it has to read the level at every check rather
    // than keep the one it was made with. 49 still passes and 48 does not.
    player->lowerApiLevel(49);
    EXPECT_TRUE(probe->check());
    player->lowerApiLevel(48);
    EXPECT_FALSE(probe->check());

    // Made with the first player as its third argument, this one is not an API version host. It is
    // destroyed while that player still exists.
    CorePlayer* worker = createCTPlayer(owner.globals, nullptr, player, platform);
    ASSERT_NE(worker, nullptr);
    EXPECT_FALSE(worker->isApiVersionHost());
    destroyCTPlayer(worker);

    // Reports its destruction through a flag that outlives it, since the player owns the factory
    // once it is set.
    struct Factory final : ComponentFactory {
        explicit Factory(bool& destroyed)
            : destroyed(destroyed)
        {
        }
        ~Factory() override { destroyed = true; }
        bool& destroyed;
    };
    bool destroyed = false;
    player->setComponentFactory(std::make_unique<Factory>(destroyed));
    // Null drops the factory set before, yet componentFactory() still gives one that can make a
    // probe.
    player->setComponentFactory(nullptr);
    EXPECT_TRUE(destroyed);
    EXPECT_NE(player->componentFactory().createApiVersionProbe(), nullptr);
}

} // namespace
} // namespace player::testing
