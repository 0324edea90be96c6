// A parse that spreads the tile rows of its JPEG XR sections and the DXT index plane over worker
// threads rebuilds exactly what a parse on one thread rebuilds. The endpoint images are made
// here with the JPEG XR encoder: every band, overlap filtering, several tile rows.
#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/texture/ZRPReader.h"
#include "codecs/image/texture/tests/ZRPTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace glimt;
using namespace glimt::texture::testing;

namespace {

// Workers on threads of their own, as many as the pool has; counts the tasks of each type.
class ThreadWorkers : public texture::ZRPWorkers {
public:
    explicit ThreadWorkers(int size)
        : m_threads(size_t(size))
        , m_busy(size_t(size), false)
    {
    }
    int idleWorkers(int wanted) override
    {
        int idle = 0;
        for (bool busy : m_busy)
            idle += !busy;
        return std::min(idle, wanted);
    }
    int reserve(int wanted, Worker* out) override
    {
        int count = 0;
        for (size_t i = 0; i < m_busy.size() && count < wanted; ++i) {
            if (!m_busy[i]) {
                m_busy[i] = true;
                out[count++] = &m_threads[i];
            }
        }
        return count;
    }
    void start(Worker worker, Task task, void (*run)(void*), void* data) override
    {
        (task == Task::JxrTileRow ? tileRowTasks : indexPlaneTasks)++;
        *static_cast<std::thread*>(worker) = std::thread(run, data);
    }
    void wait(Worker worker) override
    {
        auto* thread = static_cast<std::thread*>(worker);
        if (thread->joinable())
            thread->join();
        m_busy[size_t(thread - m_threads.data())] = false;
    }

    int tileRowTasks { 0 };
    int indexPlaneTasks { 0 };

private:
    std::vector<std::thread> m_threads;
    std::vector<bool> m_busy;
};

} // namespace

TEST(ZRPWorkers, ParallelRebuildEqualsOneThread)
{
    // A 256 x 256 DXT level has 64 x 64 blocks: its endpoint image is 64 x 128 (8 macroblock
    // rows), and its index plane 4 bytes a block.
    std::vector<uint8_t> indexPlane = dxtIndexPlaneSection();
    if (indexPlane.empty())
        GTEST_SKIP() << "python3 could not write the LZMA plane";

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int target;
        bool rowsOnWorkers; // tile rows decode alone and the layout lets them run on workers
        bool indexPlaneOnWorker;
    };
    auto pixels = [](int overlap, std::vector<uint32_t> rows, Tiles tiles) {
        return zrpFile(0, 6, 6, { patternJxr(64, 64, jxr::JxrPixelFormat24bppBGR, jxr::JxrBD8, overlap, rows, tiles) });
    };
    auto dxt = [&](int overlap, std::vector<uint32_t> rows, Tiles tiles) {
        return zrpFile(2, 8, 8, { indexPlane, patternJxr(64, 128, jxr::JxrPixelFormat16bppRGB565, jxr::JxrBD565, overlap, rows, tiles) });
    };
    const int toPixels = texture::ZRPTargetPixelsFirstFamily, toDxt = texture::ZRPTargetDXT;
    const Case cases[] = {
        { "pixels_overlap2_hard_tiles", pixels(2, { 1, 1, 1, 1 }, HardTiles), toPixels, true, false },
        { "pixels_overlap0_uneven_rows", pixels(0, { 3, 1 }, SoftTiles), toPixels, true, false },
        // Filters across soft tile rows: a row decoded alone would differ at its edges.
        { "pixels_overlap1_soft_tiles", pixels(1, { 1, 1, 1, 1 }, SoftTiles), toPixels, false, false },
        { "dxt_overlap1_hard_halves_split", dxt(1, { 2, 2, 2, 2 }, HardTiles), toDxt, true, true },
        { "dxt_overlap2_hard_halves_not_split", dxt(2, { 3, 2, 1, 2 }, HardTiles), toDxt, false, true },
        { "dxt_overlap2_soft_halves_split", dxt(2, { 2, 2, 2, 2 }, SoftTiles), toDxt, false, true },
        { "dxt_overlap1_untiled", dxt(1, {}, HardTiles), toDxt, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> alone = rebuild(c.file, c.target, nullptr);
        ASSERT_FALSE(alone.empty());
        for (int size : { 1, 2, 5 }) {
            ThreadWorkers workers(size);
            EXPECT_EQ(rebuild(c.file, c.target, &workers), alone) << size << " workers";
            // A worker taken by the index plane is not idle for the tile rows.
            bool rowWorkerLeft = size > (c.indexPlaneOnWorker ? 1 : 0);
            EXPECT_EQ(workers.tileRowTasks > 0, c.rowsOnWorkers && rowWorkerLeft) << size << " workers";
            EXPECT_EQ(workers.indexPlaneTasks, c.indexPlaneOnWorker ? 1 : 0) << size << " workers";
        }
        // A pool with every worker busy leaves all of it to the calling thread.
        ThreadWorkers none(0);
        EXPECT_EQ(rebuild(c.file, c.target, &none), alone);
    }
}

// A failed tile row fails the section though the other rows decode; a failed index plane
// fails the level though its endpoint image decodes.
TEST(ZRPWorkers, FailuresOnWorkersFailTheParse)
{
    std::vector<uint8_t> image = patternJxr(64, 64, jxr::JxrPixelFormat24bppBGR, jxr::JxrBD8, 2, { 1, 1, 1, 1 });
    ASSERT_FALSE(image.empty());
    // The codestream's last bytes (the last tile row's) overwritten with a pattern it cannot
    // decode.
    std::vector<uint8_t> damaged = image;
    std::fill(damaged.end() - 64, damaged.end(), 0x3C);
    std::vector<uint8_t> damagedFile = zrpFile(0, 6, 6, { damaged });
    ASSERT_TRUE(rebuild(damagedFile, texture::ZRPTargetPixelsFirstFamily, nullptr).empty());
    ThreadWorkers workers(4);
    EXPECT_TRUE(rebuild(damagedFile, texture::ZRPTargetPixelsFirstFamily, &workers).empty());
    EXPECT_GT(workers.tileRowTasks, 0);

    std::vector<uint8_t> endpoints = patternJxr(64, 128, jxr::JxrPixelFormat16bppRGB565, jxr::JxrBD565, 1, { 2, 2, 2, 2 });
    std::vector<uint8_t> brokenPlane = { 0x5D, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    std::vector<uint8_t> dxtFile = zrpFile(2, 8, 8, { brokenPlane, endpoints });
    ThreadWorkers more(4);
    texture::ZRPReader dxt(50, dxtFile.data(), dxtFile.size(), true, 0);
    dxt.setWorkers(&more);
    EXPECT_FALSE(dxt.parse(texture::ZRPTargetDXT));
    EXPECT_EQ(more.indexPlaneTasks, 1);
}
