// Filters over bitmap data spread over the player's background pool write what the calling
// thread alone writes, on the pool's threads, and give every worker back; the legacy engine of a
// root movie borrows the pool the same way.
#include "legacy/core/CorePlayer.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "player/core/CorePlayer.h"
#include "player/core/FilterBandWorkers.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/tests/ScriptPlayerTest.h"
#include "render/software/SurfaceFilters.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

using glimt::render::FilterKind;
using glimt::render::FilterRecord;

// A drop shadow and a convolution of a 100 x 80 picture, applied from one canvas into another.
std::vector<uint32_t> filteredPicture(FilterKind kind, glimt::bitmap::BandWorkers* workers)
{
    const int32_t width = 100, height = 80;
    glimt::bitmap::MemoryCanvas source(nullptr, width, height, glimt::bitmap::kCanvasFormatPremultiplied32);
    glimt::bitmap::MemoryCanvas destination(nullptr, width, height, glimt::bitmap::kCanvasFormatPremultiplied32);
    EXPECT_TRUE(source.lock(nullptr) && destination.lock(nullptr));
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(source.getBits() + ptrdiff_t(source.getRowBytes()) * y);
        for (int32_t x = 0; x < width; ++x)
            row[x] = (x - 50) * (x - 50) + (y - 40) * (y - 40) < 900 ? 0xFF000000u | uint32_t(x * 2) << 8 | uint32_t(y) : 0;
    }
    FilterRecord record;
    record.kind = kind;
    record.blurX = record.blurY = 6;
    record.passes = 2;
    record.matrixX = record.matrixY = 3;
    record.kernel = { 1, 2, 1, 2, 4, 2, 1, 2, 1 };
    record.divisor = 16;
    std::unique_ptr<glimt::render::SurfaceFilter> filter = glimt::render::makeSurfaceFilter(record);
    const foundation::SRECT whole { 0, width, 0, height };
    foundation::SRECT output;
    EXPECT_TRUE(filter->computeBounds(whole, whole, output, 1, {}));
    glimt::render::FilterRouteContext context;
    context.workers = workers;
    EXPECT_TRUE(filter->applyToCanvas(&source, whole, &destination,
        { 2 * output.xmin, 2 * output.xmin + width, 2 * output.ymin, 2 * output.ymin + height }, whole, {}, context));
    EXPECT_TRUE(destination.lock(nullptr));
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(destination.getBits() + ptrdiff_t(destination.getRowBytes()) * y);
        pixels.insert(pixels.end(), row, row + width);
    }
    return pixels;
}

TEST(PlayerFilterBandWorkers, PoolBandsMatchOneThread)
{
    GlobalsOwner heap;
    for (FilterKind kind : { FilterKind::DropShadow, FilterKind::Convolution }) {
        std::vector<uint32_t> alone = filteredPicture(kind, nullptr);
        // One processor makes a disabled pool, which lends nothing.
        for (int processors : { 1, 2, 5 }) {
            BackgroundWorkManager pool(processors);
            pool.setDisabled(false);
            FilterBandWorkers workers(&pool);
            for (int round = 0; round < 2; ++round)
                EXPECT_EQ(filteredPicture(kind, &workers), alone) << int(kind) << ", " << processors << " processors";
            EXPECT_EQ(workers.bandsHandedOut() > 0, processors > 1) << int(kind) << ", " << processors << " processors";
            // Every worker is given back.
            EXPECT_EQ(pool.reserveIdleWorkers(16, nullptr, true), pool.workerCount());
        }
        FilterBandWorkers noPool(nullptr);
        EXPECT_EQ(filteredPicture(kind, &noPool), alone);
        EXPECT_EQ(noPool.bandsHandedOut(), 0);
    }
}

// Bands run on the pool's threads, at most 15 at once and never more than it has idle; a
// band for a worker not reserved runs on the calling thread; a switched-off pool lends none.
TEST(PlayerFilterBandWorkers, BandsRunOnTheReservedWorkers)
{
    GlobalsOwner heap;
    BackgroundWorkManager pool(4);
    pool.setDisabled(false);
    FilterBandWorkers workers(&pool);
    int reserved = workers.acquire(15);
    EXPECT_EQ(reserved, pool.workerCount());
    std::mutex lock;
    std::set<std::thread::id> threads;
    for (int i = 0; i <= reserved; ++i) {
        workers.run(i, [&] {
            std::lock_guard<std::mutex> guard(lock);
            threads.insert(std::this_thread::get_id());
        });
    }
    workers.waitAll();
    EXPECT_EQ(int(threads.size()), reserved + 1);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u);
    EXPECT_EQ(workers.bandsHandedOut(), reserved);
    EXPECT_EQ(pool.reserveIdleWorkers(16, nullptr, true), pool.workerCount());
    pool.setDisabled(true);
    EXPECT_EQ(workers.acquire(15), 0);
}

// The legacy engine of a root movie is lent the player's pool for its BitmapData.applyFilter: the
// bands go to the pool's workers, the pixels are those of one thread and every worker comes back.
TEST(PlayerFilterBandWorkers, TheLegacyEngineBorrowsThePlayersPool)
{
    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(player, nullptr);
    std::vector<uint8_t> bytes = readMovie("display_legacy_field_image");
    ASSERT_FALSE(bytes.empty());
    {
        movie::PlayerContext context {};
        context.player = player;
        movie::DisplayPlayer display { nullptr, &context };
        context.displayList = &display;
        context.actions = &display;
        movie::ScriptPlayer movie { &context };
        movie.setRoot(true);
        player->addTimeline(&movie);
        loadMovie(movie, bytes);
        ASSERT_NE(player->legacyEngine(), nullptr);
        auto* bands = dynamic_cast<LegacyFilterBands*>(player->legacyEngine()->filterBandHost());
        ASSERT_NE(bands, nullptr);

        BackgroundWorkManager* pool = owner.globals.backgroundWork();
        if (pool && pool->workerCount() >= 2) {
            const bool wasDisabled = pool->isDisabled();
            pool->setDisabled(false);
            std::vector<uint32_t> alone = filteredPicture(FilterKind::DropShadow, nullptr);
            bool routed = false;
            bands->runFilter([&](const glimt::render::FilterRouteContext& routes) {
                routed = routes.multiCore && routes.contentVersion == player->contentVersion();
                EXPECT_EQ(filteredPicture(FilterKind::DropShadow, routes.workers), alone);
            });
            EXPECT_TRUE(routed);
            EXPECT_GT(bands->bandsLent(), 0);
            EXPECT_EQ(pool->reserveIdleWorkers(16, nullptr, true), pool->workerCount());
            pool->setDisabled(wasDisabled);
        }
        player->removeTimeline(&movie);
        EXPECT_EQ(player->legacyEngine(), nullptr);
        display.registry().forget(&movie);
    }
    destroyCTPlayer(player);
}

} // namespace
} // namespace player::testing
