#include "player/script/ShaderCache.h"

#include <gtest/gtest.h>

namespace player {
namespace {

class CountedShader : public CachedShader {
public:
    explicit CountedShader(int& live)
        : m_live(live)
    {
        ++m_live;
    }
    ~CountedShader() override { --m_live; }

private:
    int& m_live;
};

// Shaders are found by key, replaced in place, released at reset (which leaves 16 buckets) and
// at destruction; the table grows past its buckets without losing entries.
TEST(PlayerShaderCache, EntriesLiveUntilResetOrDestruction)
{
    int live = 0;
    {
        ShaderCacheHelper cache;
        for (uint64_t key = 0; key < 100; ++key)
            cache.insert(key << 40, std::make_unique<CountedShader>(live)).push_back(uint32_t(key));
        EXPECT_EQ(live, 100);
        EXPECT_EQ(cache.size(), 100u);
        EXPECT_GT(cache.bucketCount(), 16u);
        for (uint64_t key = 0; key < 100; ++key) {
            ASSERT_NE(cache.find(key << 40), nullptr) << key;
            EXPECT_EQ(cache.items(key << 40)->front(), key);
        }
        cache.insert(5ull << 40, std::make_unique<CountedShader>(live));
        EXPECT_EQ(live, 100);
        EXPECT_TRUE(cache.addItem(5ull << 40, 7));
        EXPECT_FALSE(cache.addItem(12345, 7));
        EXPECT_EQ(cache.items(5ull << 40)->size(), 2u);
        cache.reset();
        EXPECT_EQ(live, 0);
        EXPECT_EQ(cache.size(), 0u);
        EXPECT_EQ(cache.bucketCount(), 16u);
        EXPECT_EQ(cache.find(0), nullptr);
        cache.insert(1, std::make_unique<CountedShader>(live));
    }
    EXPECT_EQ(live, 0);
}

} // namespace
} // namespace player
