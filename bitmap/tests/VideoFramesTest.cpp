#include "bitmap/VideoFrames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace glimt::bitmap {
namespace {

TEST(VideoFrames, BandsAreAtLeast64Rows)
{
    struct Case {
        int32_t height;
        int workers;
        int32_t bandHeight;
        int used;
    };
    // One band is kept for the calling thread, so the height is divided by workers + 1 and raised
    // to 64 if smaller. For 480 rows and 15 workers, 480 / 16 = 30 becomes 64; that makes 8 bands,
    // so 7 workers are used.
    static const Case cases[] = {
        { 1080, 15, 67, 15 }, // 1080 / 16
        { 1080, 3, 270, 3 },
        { 480, 15, 64, 7 },   // ceil(480 / 64) - 1
        { 64, 15, 64, 0 },    // one band: the main thread alone
        { 65, 15, 64, 1 },
        { 500, 0, 500, 0 },
    };
    for (const Case& c : cases) {
        BandPlan plan = planBands(c.height, c.workers);
        EXPECT_EQ(plan.bandHeight, c.bandHeight) << c.height << " " << c.workers;
        EXPECT_EQ(plan.workersUsed, c.used) << c.height << " " << c.workers;
    }
}

// A frame whose row y converts to the 32-bit value y in every pixel, counting conversions.
class CountingFrame final : public VideoFrame {
public:
    CountingFrame(int32_t width, int32_t height, int alphaKind)
        : m_width(width)
        , m_height(height)
        , m_alphaKind(alphaKind)
    {
        converted.assign(static_cast<size_t>(height), 0);
    }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    int alphaKind() const override { return m_alphaKind; }
    CropInsets cropInsets() const override { return { 1, 2, 3, 4 }; }
    void convertRows(uint8_t* pixels, int32_t rowBytes, int32_t firstRow, int32_t rowCount) override
    {
        for (int32_t y = firstRow; y < firstRow + rowCount; ++y) {
            // The pointer is the start of the whole bitmap, not of the band, so the offset uses
            // the absolute row. The 64-bit product avoids overflow on large frames.
            uint32_t* row = reinterpret_cast<uint32_t*>(pixels + static_cast<int64_t>(y) * rowBytes);
            for (int32_t x = 0; x < m_width; ++x)
                row[x] = static_cast<uint32_t>(y);
            // Bands run on different threads. If two of them converted the same row, the lock
            // would keep both increments, so the repeat would be seen.
            std::lock_guard<std::mutex> lock(m_lock);
            ++converted[static_cast<size_t>(y)];
        }
    }
    void release() override { ++releases; }
    std::vector<int> converted;
    int releases { 0 };

private:
    int32_t m_width;
    int32_t m_height;
    int m_alphaKind;
    std::mutex m_lock;
};

// Starts one real thread for each band. waitAll has to run before the object is destroyed, because
// destroying a thread that was not joined ends the program.
class ThreadWorkers final : public BandWorkers {
public:
    // Grants four workers at most, so callers have to cope with fewer than they asked for.
    int acquire(int maximum) override { return std::min(maximum, 4); }
    void run(int, std::function<void()> band) override { m_threads.emplace_back(std::move(band)); }
    void waitAll() override
    {
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
        ++waits;
    }
    int waits { 0 };

private:
    std::vector<std::thread> m_threads;
};

TEST(VideoFrames, FrameIsConvertedInBandsOnce)
{
    SBitmapCore bitmap;
    ThreadWorkers workers;
    // By the band rule above, four workers split 300 rows into bands of 64 with 44 rows left over,
    // so the last band is a short one.
    CountingFrame frame(8, 300, 2);
    ASSERT_TRUE(drawVideoFrame(bitmap, { &workers, false }, frame));
    EXPECT_EQ(bitmap.format(), kBitmapFormat32);
    EXPECT_TRUE(bitmap.hasAlpha);
    EXPECT_EQ(bitmap.cropInsets.bottom, 4);
    EXPECT_EQ(workers.waits, 1);
    EXPECT_EQ(frame.releases, 1);
    for (int count : frame.converted)
        ASSERT_EQ(count, 1);
    bitmap.lockBits(false);
    WidePixel pixel {};
    // Row 299 is the last one and lies in the short band.
    bitmap.readPixel(5, 299, pixel);
    EXPECT_EQ(pixel.toArgb(), 299u);
    bitmap.unlockBits();
    // The same size reuses the pixels; a GPU-drawn display makes them anew.
    const uint8_t* before = bitmap.getBits();
    CountingFrame next(8, 300, 0);
    // Without workers the frame still has to be converted, and its alpha kind of 0 clears the flag
    // the first frame had set.
    ASSERT_TRUE(drawVideoFrame(bitmap, { nullptr, false }, next));
    EXPECT_EQ(bitmap.getBits(), before);
    EXPECT_FALSE(bitmap.hasAlpha);
}

class TestSource final : public FrameSource {
public:
    // The low bits hold x * 16 + y, which tells pixels apart as long as y stays below 16.
    uint32_t pixelAt(int32_t x, int32_t y) const override { return 0xFF000000u | static_cast<uint32_t>(x * 16 + y); }
};

class TestPuller final : public FramePuller {
public:
    int32_t frameWidth() const override { return 4; }
    int32_t frameHeight() const override { return 3; }
    std::shared_ptr<FrameSource> platformImage() override { return image; }
    // Row y is filled with the byte 0x40 + y, so a pixel in row 2 reads as 0x42424242.
    void drawFrame(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        for (int32_t y = 0; y < height; ++y)
            std::memset(pixels + y * rowBytes, 0x40 + y, static_cast<size_t>(width) * 4);
    }
    std::shared_ptr<FrameSource> image;
};

class TestNode final : public FrameNode {
public:
    bool isGPURendered() const override { return gpu; }
    void setFrameSource(std::shared_ptr<FrameSource> source) override { attached = std::move(source); }
    bool gpu { false };
    std::shared_ptr<FrameSource> attached;
};

TEST(VideoFrames, PulledFramesUseThePlatformImageOrAreDrawn)
{
    TestPuller puller;
    TestNode node;
    SBitmapCore drawn;
    // The puller has no platform image yet, so the frame is drawn into the bitmap's own 32-bit
    // pixels.
    ASSERT_TRUE(pullFrame(drawn, &puller, node));
    EXPECT_EQ(drawn.format(), kBitmapFormat32);
    drawn.lockBits(false);
    WidePixel pixel {};
    drawn.readPixel(1, 2, pixel);
    EXPECT_EQ(pixel.toArgb(), 0x42424242u);
    drawn.unlockBits();

    puller.image = std::make_shared<TestSource>();
    SBitmapCore viewed;
    ASSERT_TRUE(pullFrame(viewed, &puller, node));
    EXPECT_EQ(viewed.format(), kBitmapFormatFrameSource);
    EXPECT_EQ(node.attached, puller.image);
    viewed.readPixel(7, 1, pixel); // clamped to x = 3
    // Column 3 and row 1 give 3 * 16 + 1 = 49 in the low bits. The value comes from the source
    // itself, without locking any bits.
    EXPECT_EQ(pixel.toArgb(), 0xFF000000u | (3 * 16 + 1));
    EXPECT_FALSE(pullFrame(viewed, nullptr, node));

    SBitmapCore attached;
    TestNode other;
    ASSERT_TRUE(attachFrameImage(attached, puller.image, 5, 5, other));
    EXPECT_EQ(attached.format(), kBitmapFormatFrameSource);
    // The size comes from the arguments, since a frame source has no size of its own here.
    EXPECT_EQ(attached.getWidth(), 5);
    EXPECT_EQ(other.attached, puller.image);
    // This clears the bitmap's source only after the node's has been checked, and reading a pixel
    // still has to work.
    attached.setFrameSource(nullptr);
    attached.readPixel(0, 0, pixel);
    EXPECT_EQ(pixel.toArgb(), 0u); // no source: transparent black
}

} // namespace
} // namespace glimt::bitmap
