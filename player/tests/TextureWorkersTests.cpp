// Texture parses spread over the player's background pool rebuild exactly what a parse on the
// calling thread rebuilds: tile rows of JPEG XR sections and DXT index planes on its workers.
#include "codecs/image/texture/tests/ZRPTestFiles.h"
#include "player/core/TextureWorkers.h"
#include "player/globals/BackgroundWork.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

namespace player::testing {
namespace {

using namespace glimt::texture::testing;
namespace jxr = glimt::jxr;
namespace texture = glimt::texture;

TEST(PlayerTextureWorkers, PoolParsesEqualOneThread)
{
    GlobalsOwner heap;
    std::vector<uint8_t> indexPlane = dxtIndexPlaneSection();
    if (indexPlane.empty())
        GTEST_SKIP() << "python3 could not write the LZMA plane";
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int target;
    };
    const Case cases[] = {
        { "pixels_overlap2_hard_tile_rows",
            zrpFile(0, 6, 6, { patternJxr(64, 64, jxr::JxrPixelFormat24bppBGR, jxr::JxrBD8, 2, { 1, 1, 1, 1 }, HardTiles) }),
            texture::ZRPTargetPixelsFirstFamily },
        { "dxt_index_plane_and_tile_rows",
            zrpFile(2, 8, 8, { indexPlane, patternJxr(64, 128, jxr::JxrPixelFormat16bppRGB565, jxr::JxrBD565, 1, { 2, 2, 2, 2 }, HardTiles) }),
            texture::ZRPTargetDXT },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> alone = rebuild(c.file, c.target, nullptr);
        ASSERT_FALSE(alone.empty());
        // One processor makes a disabled pool; the others lend all their workers but the last.
        for (int processors : { 1, 2, 3, 6 }) {
            BackgroundWorkManager pool(processors);
            TextureWorkers workers(&pool);
            for (int round = 0; round < 3; ++round)
                EXPECT_EQ(rebuild(c.file, c.target, &workers), alone) << processors << " processors";
            // Every worker is given back.
            EXPECT_EQ(pool.reserveIdleWorkers(16, nullptr, true), pool.workerCount()) << processors << " processors";
        }
        TextureWorkers noPool(nullptr);
        EXPECT_EQ(rebuild(c.file, c.target, &noPool), alone);
    }
}

// The pool lends no more than it has idle, never its last worker, and runs a parse's task body
// on the worker it was started on.
TEST(PlayerTextureWorkers, ReservationsFollowThePool)
{
    GlobalsOwner heap;
    BackgroundWorkManager pool(4);
    TextureWorkers workers(&pool);
    EXPECT_EQ(workers.idleWorkers(15), 3);
    TextureWorkers::Worker taken[16] {};
    EXPECT_EQ(workers.reserve(2, taken), 2);
    EXPECT_EQ(workers.idleWorkers(15), 1);
    int ran[2] = { 0, 0 };
    auto bump = [](void* data) { ++*static_cast<int*>(data); };
    workers.start(taken[0], TextureWorkers::Task::JxrTileRow, bump, &ran[0]);
    workers.start(taken[1], TextureWorkers::Task::IndexPlane, bump, &ran[1]);
    workers.wait(taken[0]);
    workers.wait(taken[1]);
    EXPECT_EQ(ran[0], 1);
    EXPECT_EQ(ran[1], 1);
    EXPECT_EQ(workers.idleWorkers(15), 3);
    EXPECT_EQ(workers.reserve(40, taken), 3);
    for (int i = 0; i < 3; ++i)
        workers.wait(taken[i]);
}

} // namespace
} // namespace player::testing
