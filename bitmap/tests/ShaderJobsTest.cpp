/*
 * Runs shader programs as jobs on a manager with several workers and checks the buffers that come
 * back. A job is created with its size, output kind and stride, has to allocate its buffer, and is
 * then added to the manager. Finished jobs return through a callback, either by polling or by
 * waiting for all of them. Most tests use a program that writes each pixel's own position, so a
 * row computed by the wrong band or left out shows in the values.
 */
#include "bitmap/ShaderJobs.h"
#include "bitmap/tests/ShaderAssembler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace glimt::bitmap {
namespace {

using testing::ShaderAssembler;

// Writes each pixel's centre (x, y) as two floats: shows which rows each band computed.
std::shared_ptr<const ShaderProgram> centresProgram()
{
    // The mask 0xC writes r0 and r1 only, matching the two channels given to program and to
    // floatStride in the job below.
    return ShaderAssembler(4)
        .coordinate(ShaderOp::CoordinateX, 0, 0)
        .coordinate(ShaderOp::CoordinateY, 1, 0)
        .output(0, 0xC)
        .nextGroup()
        .program(2);
}

std::shared_ptr<ShaderJobWork> centresJob(int width, int height)
{
    auto job = std::make_shared<ShaderJobWork>(centresProgram(), ShaderTextureTable {}, nullptr, ShaderJobOutput::Floats,
        width, height, ShaderJobWork::floatStride(2, width));
    // An EXPECT is needed because the fatal ASSERT form returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(job->allocate());
    return job;
}

void expectCentres(const ShaderJobWork& job)
{
    for (int y = 0; y < job.height(); ++y) {
        // Rows are found through the stride, since they can be padded: 11 pixels of two floats
        // take 88 bytes in a 96-byte row.
        const auto* row = reinterpret_cast<const float*>(job.buffer() + size_t(y) * job.stride());
        for (int x = 0; x < job.width(); ++x) {
            ASSERT_EQ(row[2 * x], x + 0.5f) << x << "," << y;
            ASSERT_EQ(row[2 * x + 1], y + 0.5f) << x << "," << y;
        }
    }
}

TEST(ShaderJobs, BandsCoverEveryRowWhateverTheWorkerCount)
{
    // With 16 workers there are more of them than the 7 rows, so some can have nothing to do.
    for (int workers : { 1, 3, 16 }) {
        ShaderJobManager manager(workers);
        auto job = centresJob(11, 7);
        manager.add(job);
        int completions = 0;
        manager.finishAll([&](const auto& done) {
            EXPECT_EQ(done, job);
            ++completions;
        });
        EXPECT_EQ(completions, 1) << workers;
        EXPECT_EQ(job->rowsDone(), 7);
        expectCentres(*job);
    }
}

TEST(ShaderJobs, JobsAreHandedBackInTheOrderAdded)
{
    ShaderJobManager manager(4);
    // The first job is the larger, so it tends to finish last.
    auto first = centresJob(400, 300);
    auto second = centresJob(3, 2);
    manager.add(first);
    manager.add(second);
    std::vector<ShaderJobWork*> order;
    // The deadline turns a job that never comes back into a failed comparison instead of an
    // endless loop.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (order.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        manager.poll([&](const auto& done) { order.push_back(done.get()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(order, (std::vector<ShaderJobWork*> { first.get(), second.get() }));
    expectCentres(*first);
    expectCentres(*second);
    EXPECT_TRUE(manager.isIdle());
}

TEST(ShaderJobs, CancelledJobComesBackWithoutItsBuffer)
{
    ShaderJobManager manager(2);
    auto job = centresJob(64, 64);
    // Cancelled before it is added, the job still has to come back through the callback, so code
    // waiting for it is not left hanging.
    job->cancel();
    manager.add(job);
    bool handedBack = false;
    manager.finishAll([&](const auto& done) {
        handedBack = true;
        EXPECT_TRUE(done->isCancelled());
        EXPECT_EQ(done->buffer(), nullptr);
    });
    EXPECT_TRUE(handedBack);
    // A cancelled job reports all its rows as done, although none of them has to be shaded.
    EXPECT_EQ(job->rowsDone(), 64);
}

TEST(ShaderJobs, SizesOutsideTheLimitsAreRefused)
{
    struct Case { int width, height; uint32_t stride; bool allocated; };
    // The width limit lies between 8191 and 8192. Zero or negative sizes and a zero stride are
    // refused as well.
    const Case cases[] = {
        { 3, 2, ShaderJobWork::floatStride(4, 3), true },
        { 8191, 1, ShaderJobWork::floatStride(1, 8191), true },
        { 8192, 1, ShaderJobWork::floatStride(1, 8192), false },
        { 1, 0, 16, false },
        { -1, 5, 16, false },
        { 4, 4, 0, false },
    };
    for (const Case& c : cases) {
        ShaderJobWork job(centresProgram(), {}, nullptr, ShaderJobOutput::Floats, c.width, c.height, c.stride);
        EXPECT_EQ(job.allocate(), c.allocated) << c.width << "x" << c.height;
    }
    // A 3 x 2 job of four channels: rows of 48 bytes, 96 bytes of floats in all.
    EXPECT_EQ(ShaderJobWork::floatStride(4, 3), 48u);
    // Rows are rounded up to a multiple of 16 bytes: three pixels of three floats are 36, raised
    // to 48, and five single floats are 20, raised to 32.
    EXPECT_EQ(ShaderJobWork::floatStride(3, 3), 48u);
    EXPECT_EQ(ShaderJobWork::floatStride(1, 5), 32u);
}

TEST(ShaderJobs, PixelOutputUsesTheGivenStride)
{
    // Opaque red, 5 pixels wide in rows of 32 bytes: the padding stays zero.
    auto program = ShaderAssembler(4).constant(0, 1).constant(1, 0).constant(2, 0).constant(3, 1).output(0).nextGroup().program();
    auto job = std::make_shared<ShaderJobWork>(program, ShaderTextureTable {}, nullptr, ShaderJobOutput::Pixels, 5, 3, 32);
    ASSERT_TRUE(job->allocate());
    ShaderJobManager manager(2);
    manager.add(job);
    manager.finishAll([](const auto&) { });
    for (int y = 0; y < 3; ++y) {
        const uint8_t* row = job->buffer() + y * 32;
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(std::vector<uint8_t>(row + 4 * x, row + 4 * x + 4), (std::vector<uint8_t> { 0, 0, 255, 255 }));
        // Five pixels use 20 of the 32 bytes, which leaves 12 that the output must not touch.
        EXPECT_EQ(std::vector<uint8_t>(row + 20, row + 32), std::vector<uint8_t>(12, 0));
    }
}

} // namespace
} // namespace glimt::bitmap
