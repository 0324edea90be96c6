#include "player/globals/BackgroundWork.h"
#include "player/globals/Configuration.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

// The pool's size by processor count, and what a disabled pool hands out.
// The workers' threads run inside entries of the page heap, which the globals' owner starts.
TEST(PlayerBackgroundWork, PoolSizeFollowsTheProcessors)
{
    GlobalsOwner heap;
    struct Case {
        int32_t processors;
        int32_t workers;
        bool disabled;
    };
    for (Case c : { Case { 1, 0, true }, Case { 0, 0, true }, Case { 2, 2, false }, Case { 20, 16, false } }) {
        BackgroundWorkManager pool(c.processors);
        EXPECT_EQ(pool.workerCount(), c.workers) << c.processors;
        EXPECT_EQ(pool.isDisabled(), c.disabled) << c.processors;
        BackgroundWorker* out[16] {};
        EXPECT_EQ(pool.reserveIdleWorkers(4, out, true), std::min(4, c.workers)) << c.processors;
        for (int32_t i = 0; i < std::min(4, c.workers); ++i)
            out[i]->waitForCompletion();
    }
    // A pool made without workers stays disabled whatever the configuration says.
    BackgroundWorkManager single(1);
    single.setDisabled(false);
    EXPECT_TRUE(single.isDisabled());
}

TEST(PlayerBackgroundWork, ReservationsCountTakeAndKeepTheLastWorker)
{
    GlobalsOwner heap;
    BackgroundWorkManager pool(4);
    // Counting reserves nothing: the same workers count again.
    EXPECT_EQ(pool.reserveIdleWorkers(8, nullptr, true), 4);
    EXPECT_EQ(pool.reserveIdleWorkers(8, nullptr, true), 4);
    // Without the include-last flag the last worker is never handed out.
    BackgroundWorker* out[4] {};
    EXPECT_EQ(pool.reserveIdleWorkers(4, out, false), 3);
    EXPECT_EQ(pool.reserveIdleWorkers(4, nullptr, false), 0);
    EXPECT_EQ(pool.reserveIdleWorkers(4, nullptr, true), 1);
    // A reserved worker that was never given a task is free again once waited for.
    for (int i = 0; i < 3; ++i)
        out[i]->waitForCompletion();
    EXPECT_EQ(pool.reserveIdleWorkers(4, nullptr, true), 4);
    pool.setDisabled(true);
    EXPECT_EQ(pool.reserveIdleWorkers(4, out, true), 0);
    pool.setDisabled(false);
    EXPECT_EQ(pool.reserveIdleWorkers(4, nullptr, true), 4);
}

struct BandRecord {
    std::vector<int>* rows;
    int first;
    int count;
};

void fillBand(void* data)
{
    auto* band = static_cast<BandRecord*>(data);
    for (int i = band->first; i < band->first + band->count; ++i)
        (*band->rows)[i] = i * 2;
}

// The typical use: reserve, give each worker a band, do one band on the calling thread, wait.
// Each worker runs several rounds of tasks; a type without a registered body does nothing.
TEST(PlayerBackgroundWork, WorkersRunBandsAndBecomeReadyAgain)
{
    GlobalsOwner heap;
    BackgroundWorkManager::setTaskRunner(BackgroundTaskType::ConvertPixelsBand, fillBand);
    BackgroundWorkManager pool(4);
    for (int round = 0; round < 20; ++round) {
        std::vector<int> rows(400, -1);
        BackgroundWorker* workers[4] {};
        int32_t reserved = pool.reserveIdleWorkers(3, workers, true);
        ASSERT_EQ(reserved, 3);
        int bandRows = int(rows.size()) / (reserved + 1);
        std::vector<BandRecord> bands;
        for (int32_t i = 0; i <= reserved; ++i)
            bands.push_back({ &rows, i * bandRows, bandRows });
        for (int32_t i = 0; i < reserved; ++i)
            workers[i]->startTask(BackgroundTaskType::ConvertPixelsBand, &bands[size_t(i)]);
        fillBand(&bands.back());
        for (int32_t i = 0; i < reserved; ++i)
            workers[i]->waitForCompletion();
        for (int i = 0; i < int(rows.size()); ++i)
            ASSERT_EQ(rows[size_t(i)], i * 2) << "round " << round << " row " << i;
        EXPECT_EQ(pool.reserveIdleWorkers(4, nullptr, true), 4);
    }
    BackgroundWorker* worker = nullptr;
    ASSERT_EQ(pool.reserveIdleWorkers(1, &worker, true), 1);
    int untouched = 7;
    worker->startTask(BackgroundTaskType::CompressTexture, &untouched);
    worker->waitForCompletion();
    EXPECT_EQ(untouched, 7);
    BackgroundWorkManager::setTaskRunner(BackgroundTaskType::ConvertPixelsBand, nullptr);
}

struct SlowTask {
    std::atomic<int> runs { 0 };
};

void runSlowly(void* data)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    static_cast<SlowTask*>(data)->runs.fetch_add(1);
}

// The wait is for the task itself: on a pool made a moment ago, whose threads may not have
// reached their loop, a slow task has run exactly once when the wait returns, and its worker
// cannot be reserved again before. Without the page heap the threads cannot run at all and
// the waiting thread runs the task itself.
TEST(PlayerBackgroundWork, WaitReturnsOnlyOnceTheTaskHasRun)
{
    BackgroundWorkManager::setTaskRunner(BackgroundTaskType::DecodeTextureB, runSlowly);
    for (bool withHeap : { true, false }) {
        std::optional<GlobalsOwner> heap;
        if (withHeap)
            heap.emplace();
        // Without the heap each round waits for its threads to end, in steps of 100 ms.
        for (int round = 0; round < (withHeap ? 30 : 4); ++round) {
            BackgroundWorkManager pool(4);
            BackgroundWorker* workers[4] {};
            ASSERT_EQ(pool.reserveIdleWorkers(4, workers, true), 4);
            SlowTask tasks[4];
            for (int i = 0; i < 4; ++i)
                workers[i]->startTask(BackgroundTaskType::DecodeTextureB, &tasks[i]);
            EXPECT_EQ(pool.reserveIdleWorkers(4, nullptr, true), 0) << withHeap << " round " << round;
            for (int i = 0; i < 4; ++i) {
                workers[i]->waitForCompletion();
                ASSERT_EQ(tasks[i].runs.load(), 1) << withHeap << " round " << round << " worker " << i;
            }
            EXPECT_EQ(pool.reserveIdleWorkers(4, nullptr, true), 4) << withHeap << " round " << round;
        }
    }
    BackgroundWorkManager::setTaskRunner(BackgroundTaskType::DecodeTextureB, nullptr);
}

// The globals make the pool with their first acquisition; DisableMulticoreRenderer in
// "pp.cfg" (read by a debugging player) turns it off.
TEST(PlayerBackgroundWork, TheGlobalsOwnThePoolAndTheConfigurationDisablesIt)
{
    {
        Sandbox sandbox;
        GlobalsOwner owner;
        owner.globals.acquire();
        ASSERT_NE(owner.globals.backgroundWork(), nullptr);
        EXPECT_EQ(owner.globals.backgroundWork()->isDisabled(), BackgroundWorkManager::processorCount() < 2);
        owner.globals.release();
        EXPECT_EQ(owner.globals.backgroundWork(), nullptr);
    }
    Sandbox sandbox;
    sandbox.write("pp.cfg", "DisableMulticoreRenderer=1\n");
    GlobalsOwner owner;
    owner.globals.setDebuggingPlayer(true);
    owner.globals.acquire();
    ASSERT_NE(owner.globals.backgroundWork(), nullptr);
    EXPECT_TRUE(owner.globals.backgroundWork()->isDisabled());
    EXPECT_EQ(owner.globals.backgroundWork()->reserveIdleWorkers(2, nullptr, true), 0);
    owner.globals.release();
}

} // namespace
} // namespace player::testing
