#include "foundation/memory/ChunkPool.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace foundation {

namespace {

template <typename Pool> void expectFreshPool(const Pool& pool, int64_t perChunk, uint32_t chunkCapacity)
{
    EXPECT_EQ(static_cast<int64_t>(pool.used), perChunk);
    EXPECT_EQ(static_cast<int64_t>(pool.perChunk), perChunk);
    EXPECT_EQ(pool.current, nullptr);
    EXPECT_EQ(pool.chunkIndex, -1);
    EXPECT_EQ(pool.chunkCapacity, chunkCapacity);
    for (uint32_t i = 0; i < chunkCapacity; ++i)
        ASSERT_EQ(pool.chunks[i], nullptr) << i;
}

TEST(ChunkPool, NewPoolsFindTheirCurrentChunkFull)
{
    for (int32_t setting : { 0, 1, 2, 7 }) {
        SizedChunkPool sized(setting, 282, 1024);
        EXPECT_EQ(sized.itemSize, 40u + 192u * setting) << setting;
        expectFreshPool(sized, 282, 1024);
    }
    EXPECT_EQ(sizedChunkPoolItemSize(2), 424u);
    PlainChunkPool plain(819, 1024);
    expectFreshPool(plain, 819, 1024);
    WideChunkPool wide(65536, 1024);
    expectFreshPool(wide, 65536, 1024);
    PlainChunkPool empty(819, 0);
    EXPECT_EQ(empty.chunkCapacity, 0u);
}

TEST(ChunkPool, DestructionFreesChunksUpToTheFirstEmptyEntry)
{
    // A full array: every chunk goes and nothing past the array is read.
    auto* full = new WideChunkPool(16, 4);
    for (uint32_t i = 0; i < 4; ++i)
        full->chunks[i] = grumel::systemAlloc(64);
    delete full;

    // A hole ends the walk: a chunk after it stays with whoever put it there.
    void* stray = grumel::systemAlloc(64);
    {
        PlainChunkPool pool(16, 8);
        pool.chunks[0] = grumel::systemAlloc(64);
        pool.chunks[1] = grumel::systemAlloc(64);
        pool.chunks[3] = stray;
    }
    grumel::systemFree(stray);
}

TEST(ChunkPoolDeathTest, ImpossibleChunkCountsStopAsTooLarge)
{
    vmpiSetLogHook(logToStandardError);
    EXPECT_DEATH(PlainChunkPool(16, -1), "too-large");
    EXPECT_DEATH(SizedChunkPool(1, 16, 0x20000000), "too-large");
    EXPECT_DEATH(WideChunkPool(16, INT32_MAX), "too-large");
    vmpiSetLogHook(nullptr);
}

TEST(ChunkPoolSets, BuiltOnDemandAndRebuiltForANewSetting)
{
    ChunkPoolSets sets;
    ChunkPoolSet& first = sets.get(3, 2);
    ASSERT_NE(first.sized, nullptr);
    EXPECT_EQ(first.setting, 2);
    EXPECT_EQ(first.sized->itemSize, 424u);
    EXPECT_EQ(first.sized->perChunk, ChunkPoolSets::kSizedPerChunk);
    EXPECT_EQ(first.plain->perChunk, ChunkPoolSets::kPlainPerChunk);
    EXPECT_EQ(first.wide->perChunk, ChunkPoolSets::kWidePerChunk);
    EXPECT_EQ(first.sized->chunkCapacity, 1024u);

    PlainChunkPool* plain = first.plain;
    WideChunkPool* wide = first.wide;
    ChunkPoolSet& again = sets.get(3, 2);
    EXPECT_EQ(again.plain, plain);
    EXPECT_EQ(again.wide, wide);

    ChunkPoolSet& changed = sets.get(3, 5);
    EXPECT_EQ(changed.setting, 5);
    EXPECT_EQ(changed.sized->itemSize, 40u + 192u * 5);
    EXPECT_EQ(changed.plain, plain);
    EXPECT_EQ(changed.wide, wide);
    EXPECT_EQ(sets.set(4).sized, nullptr);

    changed.plain->chunks[0] = grumel::systemAlloc(32);
    sets.freeAll();
    for (int i = 0; i < ChunkPoolSets::kSetCount; ++i) {
        EXPECT_EQ(sets.set(i).setting, 0);
        EXPECT_EQ(sets.set(i).sized, nullptr);
        EXPECT_EQ(sets.set(i).plain, nullptr);
        EXPECT_EQ(sets.set(i).wide, nullptr);
    }
}

} // namespace

} // namespace foundation
