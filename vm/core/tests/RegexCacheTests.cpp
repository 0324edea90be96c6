#include "StringFixture.h"
#include "gc/GCRoot.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/RootedValues.h"
#include "tests/support/StressInterval.h"

#include "vm/core/RegexCache.h"

#include <string>
#include <vector>

namespace pondrak::testing {
namespace {

class RegexCacheTest : public StringTest {
protected:
    // The cache counts what it holds; the root has the marking reach it, as the core's
    // collections do by emptying the core's cache before they sweep.
    void SetUp() override
    {
        StringTest::SetUp();
        cacheRoot = std::make_unique<grumel::GCRoot>(gc.get(), &cache, sizeof(cache));
    }
    void TearDown() override
    {
        cache.reset();
        cacheRoot.reset();
        StringTest::TearDown();
    }

    // Compiled patterns stand in as the pattern strings themselves.

    // Looks the pair up and, on a miss, fills the entry as the constructor would.
    bool use(String* pattern, String* flags = nullptr)
    {
        bool hit;
        RegexCache::Entry& entry = cache.lookup(pattern, flags, hit);
        if (!hit && !cache.isDisabled())
            RegexCache::store(entry, pattern, flags, pattern);
        return hit;
    }

    RegexCache cache;
    std::unique_ptr<grumel::GCRoot> cacheRoot;
};

TEST_F(RegexCacheTest, EvictsTheLeastRecentlyUsed)
{
    RootedValues<String*> patterns(gc.get(), 5);
    for (int i = 0; i < 5; i++)
        patterns.push_back(latin1(("p" + std::to_string(i)).c_str()));
    for (int i = 0; i < 4; i++)
        EXPECT_FALSE(use(patterns[i]));
    EXPECT_TRUE(use(patterns[0])); // p1 is now the oldest
    EXPECT_FALSE(use(patterns[4]));
    EXPECT_FALSE(cache.contains(patterns[1], nullptr));
    EXPECT_TRUE(cache.contains(patterns[0], nullptr));
    EXPECT_FALSE(use(patterns[1])); // evicts p2
    EXPECT_FALSE(use(patterns[2])); // evicts p3
    EXPECT_TRUE(use(patterns[0]));
    EXPECT_TRUE(use(patterns[4]));
}

TEST_F(RegexCacheTest, KeysCompareByIdentity)
{
    String* pattern = latin1("a+b");
    String* flags = latin1("gi");
    EXPECT_FALSE(use(pattern, flags));
    EXPECT_TRUE(use(pattern, flags));
    EXPECT_FALSE(use(latin1("a+b"), flags));
    EXPECT_FALSE(use(pattern, latin1("gi")));
    EXPECT_FALSE(use(pattern, nullptr));
    EXPECT_TRUE(cache.contains(pattern, flags));
}

TEST_F(RegexCacheTest, CountsSingleUseEvictionsAndReuses)
{
    String* once = latin1("once");
    String* thrice = latin1("thrice");
    use(once);
    use(thrice);
    use(thrice);
    use(thrice);
    for (int i = 0; i < 3; i++)
        use(latin1("filler"));
    // The fillers took the two free entries and evicted "once"; now "thrice" goes.
    EXPECT_EQ(cache.singleUseEvictions(), 1u);
    EXPECT_EQ(cache.evictedReuses(), 0u);
    use(latin1("filler"));
    EXPECT_EQ(cache.evictedReuses(), 2u);
}

TEST_F(RegexCacheTest, DisablesItselfOnNewPatternsUntilReset)
{
    String* kept = latin1("kept");
    for (uint64_t i = 0; i <= RegexCache::kWarmUpLookups; i++)
        use(latin1("new"));
    EXPECT_FALSE(cache.isDisabled());
    EXPECT_FALSE(use(kept));
    EXPECT_TRUE(cache.isDisabled());
    uint64_t clock = cache.clock();
    EXPECT_FALSE(use(kept));
    EXPECT_FALSE(cache.contains(kept, nullptr));
    EXPECT_EQ(cache.clock(), clock);

    cache.reset();
    EXPECT_FALSE(cache.isDisabled());
    EXPECT_EQ(cache.clock(), 0u);
    EXPECT_FALSE(use(kept));
    EXPECT_TRUE(use(kept));
}

using CoreRegexCacheTest = CoreTest;

TEST_F(CoreRegexCacheTest, CollectionsEmptyAndReenableTheCoresCache)
{
    // Every collection empties the cache, so none may run before the check that it did.
    StressInterval noCollections(gc.get(), 0);
    RegexCache& cache = core->regexCache();
    String* pattern = interned("kept");
    for (uint64_t i = 0; i <= RegexCache::kWarmUpLookups + 1; i++) {
        bool hit;
        RegexCache::Entry& entry = cache.lookup(str("new"), nullptr, hit);
        if (!cache.isDisabled())
            RegexCache::store(entry, pattern, nullptr, pattern);
    }
    ASSERT_TRUE(cache.isDisabled());
    gc->collect();
    EXPECT_FALSE(cache.isDisabled());
    EXPECT_EQ(cache.clock(), 0u);
    EXPECT_FALSE(cache.contains(pattern, nullptr));
    bool hit;
    RegexCache::store(cache.lookup(pattern, nullptr, hit), pattern, nullptr, pattern);
    EXPECT_FALSE(hit);
    cache.lookup(pattern, nullptr, hit);
    EXPECT_TRUE(hit);
}

} // namespace
} // namespace pondrak::testing
