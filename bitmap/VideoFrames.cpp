/*
 * Brings video and camera frames into bitmaps, either as converted 32-bit pixels or as an image
 * the platform keeps. drawVideoFrame locks the bitmap, hands the upper bands from planBands to
 * workers, converts the remaining rows on the calling thread and waits before unlocking. pullFrame
 * draws pixels only when it has no platform image, while attachFrameImage is given its image by
 * the caller.
 */
#include "bitmap/VideoFrames.h"

#include <algorithm>
#include <cstring>

namespace glimt::bitmap {

namespace {

constexpr int kMaximumBandWorkers = 15;
constexpr int32_t kMinimumBandHeight = 64;

} // namespace

// The calling thread takes a band as well, hence workerCount + 1. 1080 rows with 3 workers give
// bands of 270. 200 rows with 7 workers would give 25, so bands become 64 rows and 3 workers are
// used, leaving 8 rows to the caller.
BandPlan planBands(int32_t height, int workerCount)
{
    if (workerCount <= 0 || height <= 0)
        return { height, 0 };
    int32_t bandHeight = static_cast<int32_t>(static_cast<uint32_t>(height) / static_cast<uint32_t>(workerCount + 1));
    if (bandHeight >= kMinimumBandHeight)
        return { bandHeight, workerCount };
    int used = (height + kMinimumBandHeight - 1) / kMinimumBandHeight - 1;
    return { kMinimumBandHeight, std::clamp(used, 0, workerCount) };
}

void PixelRowsFrame::convertRows(uint8_t* pixels, int32_t rowBytes, int32_t firstRow, int32_t rowCount)
{
    // The pixels argument is row 0 of the whole bitmap, and a band finds its rows by index. Source
    // rows are packed while the target advances by rowBytes, so each row is copied on its own.
    for (int32_t row = firstRow; row < firstRow + rowCount && row < m_height; ++row)
        std::memcpy(pixels + ptrdiff_t(row) * rowBytes, m_pixels + size_t(row) * size_t(m_width) * 4, size_t(m_width) * 4);
}

bool drawVideoFrame(SBitmapCore& bitmap, const VideoFrameContext& context, VideoFrame& frame)
{
    int32_t width = frame.width();
    int32_t height = frame.height();
    bool reusable = width == bitmap.getWidth() && height == bitmap.getHeight() && !bitmap.canvasView()
        && bitmap.hasPixelMemory() && !context.gpuRendered;
    if (!reusable) {
        bitmap.freeBits(true);
        bitmap.allocBits(kBitmapFormat32, width, height, nullptr, false, false);
    }
    bitmap.hasAlpha = frame.alphaKind() == 2;
    bitmap.cropInsets = frame.cropInsets();
    bitmap.lockBits(true);
    uint8_t* pixels = bitmap.getBits();
    // The lock is given back even when it yielded no pixels.
    if (!pixels) {
        bitmap.unlockBits();
        return false;
    }
    int32_t rowBytes = bitmap.rowBytes();
    int acquired = context.workers ? context.workers->acquire(kMaximumBandWorkers) : 0;
    BandPlan plan = planBands(height, acquired);
    int32_t row = 0;
    for (int worker = 0; worker < plan.workersUsed; ++worker) {
        // Copied for the closure, because row moves on while the worker may still be running. The
        // frame can be captured by reference since waitAll comes before the return.
        int32_t first = row;
        context.workers->run(worker, [&frame, pixels, rowBytes, first, plan] {
            frame.convertRows(pixels, rowBytes, first, plan.bandHeight);
        });
        row += plan.bandHeight;
    }
    // Covers the rows that division left over, or the whole frame when no worker is used.
    if (row < height)
        frame.convertRows(pixels, rowBytes, row, height - row);
    // Tests the workers obtained, not those used: a 50-row frame uses none, yet they must still be
    // given back. The wait has to precede the unlock, as bands write into the locked pixels.
    if (acquired)
        context.workers->waitAll();
    bitmap.unlockBits();
    bitmap.updateLevels({ 0, width, 0, height });
    frame.release();
    return true;
}

bool pullFrame(SBitmapCore& bitmap, FramePuller* source, FrameNode& node)
{
    if (!source)
        return false;
    int32_t width = source->frameWidth();
    int32_t height = source->frameHeight();
    // A GPU-rendered node is not offered the platform image, so its frame is drawn into pixels.
    std::shared_ptr<FrameSource> image = node.isGPURendered() ? nullptr : source->platformImage();
    if (width != bitmap.getWidth() || height != bitmap.getHeight() || !bitmap.cacheItem()) {
        bitmap.freeBits(true);
        bitmap.allocBits(image ? kBitmapFormatFrameSource : kBitmapFormat32, width, height, nullptr, false, false);
    }
    if (image) {
        bitmap.setFrameSource(image);
        node.setFrameSource(image);
        return true;
    }
    bitmap.lockBits(true);
    if (uint8_t* pixels = bitmap.getBits())
        source->drawFrame(pixels, bitmap.rowBytes(), width, height);
    bitmap.unlockBits();
    bitmap.updateLevels({ 0, width, 0, height });
    return true;
}

bool attachFrameImage(SBitmapCore& bitmap, std::shared_ptr<FrameSource> source, int32_t width, int32_t height,
    FrameNode& node)
{
    if (width != bitmap.getWidth() || height != bitmap.getHeight() || !bitmap.cacheItem()) {
        bitmap.freeBits(true);
        bitmap.allocBits(kBitmapFormatFrameSource, width, height, nullptr, false, false);
    }
    bitmap.setFrameSource(source);
    // Moved only in this last use, because the bitmap needs the pointer in the call before.
    node.setFrameSource(std::move(source));
    return true;
}

} // namespace glimt::bitmap
