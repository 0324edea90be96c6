/*
 * Checks what the two GPU interfaces do through their base classes, using small test classes that
 * fill in the virtual methods and count calls. TestCompositing shows the refresh flag and the
 * default answers. TestPlane keeps the base's frame lock, and RefusingPlane replaces it with one
 * that fails, so writeFrameToPlane can be followed through lock, write and unlock on both
 * outcomes.
 */
#include "bitmap/GPUCompositing.h"

#include <gtest/gtest.h>

namespace glimt::bitmap {
namespace {

class TestCompositing final : public IGPUCompositing {
public:
    void beginFrame() override { }
    void copyFromFramebuffer(const SRECT&) override { }
    void bindTarget() override { }
    void unbindTarget() override { }
    void clear(uint32_t) override { }
    void flush() override { }
    void resize(int32_t, int32_t) override { }
    void* texture() const override { return nullptr; }
    void invalidate() override { }
    void copyFromCanvas(Canvas&, const SRECT&, int32_t, int32_t) override { ++copies; }
    // Clears the flag that starts out set; BaseAnswers sees it go from true to false through this
    // call.
    void markCurrent(int32_t) override { setRefreshPending(false); }
    void makeTarget(int32_t, const SRECT*) override { }
    bool readRect(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool scroll(int32_t, int32_t, int32_t, int32_t) override { return false; }
    void setSmoothing(bool) override { }
    void releaseResources() override { }
    int copies { 0 };
};

class TestPlane final : public IVideoPlane {
public:
    void writeRows(const void*, int32_t first, int32_t count, int32_t, int32_t, int32_t) override
    {
        rows += count;
        // The base's lock sets the current frame, so a non-null value here shows that the rows are
        // written between lock and unlock.
        lockedWhileWriting = currentFrame() != nullptr;
    }
    int rows { 0 };
    bool lockedWhileWriting { false };
};

class RefusingPlane final : public IVideoPlane {
public:
    // Refusing must stop writeFrameToPlane at once: with no lock taken there is nothing to write
    // and nothing to unlock, so both counters stay at 0.
    bool lockFrame(const void*, int32_t*, int32_t*, int32_t*) override { return false; }
    void writeRows(const void*, int32_t, int32_t, int32_t, int32_t, int32_t) override { ++writes; }
    void unlockFrame() override { ++unlocks; }
    int writes { 0 };
    int unlocks { 0 };
};

TEST(IGPUCompositing, BaseAnswers)
{
    TestCompositing compositing;
    EXPECT_TRUE(compositing.refreshPending());
    EXPECT_TRUE(compositing.isCompositingMode(1));
    EXPECT_FALSE(compositing.isCompositingMode(0));
    EXPECT_FALSE(compositing.isCompositingMode(2));
    EXPECT_FALSE(compositing.isTextureCanvas());
    compositing.markCurrent(0);
    EXPECT_FALSE(compositing.refreshPending());
    MemoryCanvas canvas(nullptr, 2, 2, kCanvasFormatPremultiplied32);
    EXPECT_EQ(canvas.getGPUCompositing(), nullptr);
}

TEST(IVideoPlane, FrameSizeAndFrameLock)
{
    TestPlane plane;
    EXPECT_TRUE(plane.setFrameSize(320, 240));
    EXPECT_EQ(plane.frameWidth(), 320);
    EXPECT_EQ(plane.frameHeight(), 240);
    int frame = 0;
    writeFrameToPlane(plane, &frame, nullptr, 320, 240, 0);
    // writeRows adds up its row counts, so 240 holds however the frame is split between calls.
    EXPECT_EQ(plane.rows, 240);
    EXPECT_TRUE(plane.lockedWhileWriting);
    EXPECT_EQ(plane.currentFrame(), nullptr);
    EXPECT_FALSE(plane.frameFlag());
    RefusingPlane refusing;
    writeFrameToPlane(refusing, &frame, nullptr, 8, 8, 0);
    EXPECT_EQ(refusing.writes, 0);
    EXPECT_EQ(refusing.unlocks, 0);
}

} // namespace
} // namespace glimt::bitmap
