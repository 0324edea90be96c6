/*
 * Checks the player's core support class through a test player that logs its hooks in a journal:
 * default bodies, jitter settings, and the observer that counts collections and forwards reaps.
 * Two more tests cover the API version probe and the cache item that stands for the scratch
 * surface. The collector tests share a fixture with a real heap and collector, which must be torn
 * down in a fixed order.
 */
#include "movie/CorePlayerSupport.h"
#include "bitmap/BitmapCacheItem.h"

#include "TestSupport.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"

#include <memory>
#include <string>
#include <vector>

namespace movie {

namespace {

using grumel::GC;

class TestJitterConfiguration : public JitterConfiguration {
public:
    uint32_t getTimerJitter(const char* domain) override
    {
        // Sticky on purpose: one request with a domain is enough to leave the flag set, however
        // many follow without.
        askedWithDomain |= domain != nullptr;
        return timer;
    }
    uint32_t getEventJitter(const char* domain) override
    {
        askedWithDomain |= domain != nullptr;
        return event;
    }

    uint32_t timer { 0 };
    uint32_t event { 0 };
    bool askedWithDomain { false };
};

// A player that records the legacy engine's hooks and keeps a scratch-surface flag.
class TestPlayer : public CorePlayerSupport {
public:
    void sweepLegacyNameTable() override { journal.push_back("sweepNames"); }
    void pinLegacyStackObjects() override { journal.push_back("pin"); }
    void unpinLegacyStackObjects() override { journal.push_back("unpin"); }
    void forgetReapedObject(void* object) override { reaped.push_back(object); }
    bool isScratchSurfaceInUse() const override { return scratchSurfaceInUse; }
    void releaseScratchSurface() override
    {
        journal.push_back("releaseScratch");
        // Clears the flag as well, so that the player's state after a release matches what
        // isScratchSurfaceInUse reports.
        scratchSurfaceInUse = false;
    }

    TestJitterConfiguration configuration;
    std::vector<std::string> journal;
    std::vector<void*> reaped;
    bool scratchSurfaceInUse { false };

protected:
    JitterConfiguration& jitterConfiguration() override { return configuration; }
};

TEST(CorePlayerSupport, DefaultBodies)
{
    TestPlayer player;
    EXPECT_FALSE(player.createGLContext());
    player.destroyGLContext();
    EXPECT_FALSE(player.getExecuteInBackground());
    // The sequence sets true twice in a row and then changes in both directions, so a setter that
    // toggled would be caught.
    for (bool value : { true, true, false, true, false }) {
        player.setExecuteInBackground(value);
        EXPECT_EQ(player.getExecuteInBackground(), value);
    }
}

TEST(CorePlayerSupport, JitterIsReadOnceForNoDomain)
{
    TestPlayer player;
    player.configuration.timer = 1000;
    player.configuration.event = 250;
    player.readJitterSettings();
    EXPECT_EQ(player.timerJitterMicroseconds(), 1000u);
    EXPECT_EQ(player.eventJitterMicroseconds(), 250u);
    EXPECT_FALSE(player.configuration.askedWithDomain);

    // The configuration now holds other values, yet the second read must leave 1000 and 250 in
    // place: the first read is final.
    player.configuration.timer = 10;
    player.configuration.event = 20;
    player.readJitterSettings();
    EXPECT_EQ(player.timerJitterMicroseconds(), 1000u);
    EXPECT_EQ(player.eventJitterMicroseconds(), 250u);
}

class CollectorObserverTest : public HeapTest {
protected:
    void SetUp() override
    {
        HeapTest::SetUp();
        gc = std::make_unique<GC>(grumel::GCHeap::instance());
        scope = std::make_unique<grumel::GCEnterScope>(gc.get());
    }
    void TearDown() override
    {
        // The observer is detached while the collector still exists. Next goes the scope, which
        // was built on the collector, then the collector itself, and the heap underneath last.
        player.stopObservingCollector();
        scope.reset();
        gc.reset();
        HeapTest::TearDown();
    }

    TestPlayer player;
    std::unique_ptr<GC> gc;
    std::unique_ptr<grumel::GCEnterScope> scope;
};

TEST_F(CollectorObserverTest, EverySweepCountsAndPrunesLegacyNamesFirst)
{
    player.observeCollector(gc.get());
    EXPECT_EQ(player.sweepCount(), 0u);
    for (uint32_t i = 1; i <= 3; ++i) {
        gc->collect();
        // Comparing after each collection, not just at the end, shows that one collection counts
        // as exactly one sweep.
        EXPECT_EQ(player.sweepCount(), i);
    }
    EXPECT_EQ(std::count(player.journal.begin(), player.journal.end(), "sweepNames"), 3);
}

TEST_F(CollectorObserverTest, ReapsPinTheOperandStacksAndForgetReapedObjects)
{
    player.observeCollector(gc.get());
    // Nothing takes a reference to the new object, so its count is zero and the reap can reclaim
    // it.
    void* object = new (gc.get()) grumel::RCObject();
    gc->zeroCountTable().reap(false);
    // With at least two entries, front and back exist and are different ones, so pin and unpin
    // really enclose whatever else was logged.
    ASSERT_GE(player.journal.size(), 2u);
    EXPECT_EQ(player.journal.front(), "pin");
    EXPECT_EQ(player.journal.back(), "unpin");
    EXPECT_NE(std::find(player.reaped.begin(), player.reaped.end(), object), player.reaped.end());
}

TEST_F(CollectorObserverTest, StoppedObserverHearsNothing)
{
    player.observeCollector(gc.get());
    gc->collect();
    player.stopObservingCollector();
    EXPECT_EQ(player.gcInterface(), nullptr);
    gc->collect();
    // Both the count and the journal stay at the one sweep from before the stop, although the
    // collector ran a second time.
    EXPECT_EQ(player.sweepCount(), 1u);
    EXPECT_EQ(player.journal.size(), 1u);
}

TEST(ApiVersionProbe, NewerApiVersionsAboveIndex48)
{
    struct Case {
        int32_t index;
        bool newer;
    };
    static const Case cases[] = { { 0, false }, { 48, false }, { 49, true }, { 60, true } };
    // Static, because the query lambda below captures nothing and can still read it; the loop
    // changes the answer by assigning to it.
    static int32_t s_index;
    std::unique_ptr<ApiVersionProbe> probe(ApiVersionProbe::create());
    setApiVersionIndexQuery([] { return s_index; });
    for (const Case& c : cases) {
        s_index = c.index;
        EXPECT_EQ(probe->check(), c.newer) << c.index;
    }
    // The query is global to the process and would otherwise stay set for later tests. It also
    // shows that without a query the probe answers false, though s_index still holds 60.
    setApiVersionIndexQuery(nullptr);
    EXPECT_FALSE(probe->check());
}

// Records what the items ask of their cache.
class TestBitmapCache : public glimt::bitmap::BitmapCache {
public:
    void add(glimt::bitmap::BitmapCacheItem* item) override { added.push_back(item); }
    void remove(glimt::bitmap::BitmapCacheItem* item) override { removed.push_back(item); }

    std::vector<glimt::bitmap::BitmapCacheItem*> added;
    std::vector<glimt::bitmap::BitmapCacheItem*> removed;
};

TEST(PlayerSurfaceCacheItem, PurgeableOnlyWhileTheSurfaceIsNotInUse)
{
    TestPlayer player;
    TestBitmapCache cache;
    // The item gets the size of a 320 by 240 surface with 4 bytes per pixel, 307200 bytes, and
    // reports it unchanged below.
    auto* item = new glimt::bitmap::PlayerSurfaceCacheItem(&player, &cache, 4 * 320 * 240);
    item->addToCache();
    EXPECT_EQ(cache.added, std::vector<glimt::bitmap::BitmapCacheItem*> { item });
    EXPECT_EQ(item->category(), 14);
    EXPECT_EQ(item->byteSize(), 4 * 320 * 240);

    // Acquired, then ended, then acquired again and purged by the cache.
    player.scratchSurfaceInUse = true;
    // The answer follows the player's flag at the time of each call, so it has to change with
    // every acquire and end.
    EXPECT_FALSE(item->canPurge());
    player.scratchSurfaceInUse = false;
    EXPECT_TRUE(item->canPurge());
    player.scratchSurfaceInUse = true;
    EXPECT_FALSE(item->canPurge());
    player.scratchSurfaceInUse = false;
    item->purge();
    // Exactly one entry: neither the canPurge calls nor the end of use released the surface, only
    // purge did.
    EXPECT_EQ(player.journal, std::vector<std::string> { "releaseScratch" });

    // Purging leaves the item itself alive, so the test deletes it. Purge and delete together must
    // take it out of the cache just once.
    delete item;
    EXPECT_EQ(cache.removed, std::vector<glimt::bitmap::BitmapCacheItem*> { item });
}

} // namespace

} // namespace movie
