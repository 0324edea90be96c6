#pragma once

#include "bitmap/SBitmapCore.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace glimt::bitmap {

// A decoded video frame as the media streams hand it over: its size, its alpha kind (2 =
// with alpha) and the conversion of a band of its planes into 32-bit pixels.
class VideoFrame {
public:
    virtual ~VideoFrame() = default;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual int alphaKind() const = 0;
    virtual CropInsets cropInsets() const { return {}; }
    // Converts rows firstRow .. firstRow + rowCount - 1 into the rows at pixels.
    virtual void convertRows(uint8_t* pixels, int32_t rowBytes, int32_t firstRow, int32_t rowCount) = 0;
    // Drops the reference the drawing held.
    virtual void release() = 0;
};

// 32-bit rows in memory (B, G, R, A, opaque, top row first, width * 4 bytes a row) as the frame
// drawing copies them: a camera's frame.
class PixelRowsFrame final : public VideoFrame {
public:
    PixelRowsFrame(const uint8_t* pixels, int32_t width, int32_t height)
        : m_pixels(pixels)
        , m_width(width)
        , m_height(height)
    {
    }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    int alphaKind() const override { return 0; }
    void convertRows(uint8_t* pixels, int32_t rowBytes, int32_t firstRow, int32_t rowCount) override;
    void release() override { }

private:
    const uint8_t* m_pixels;
    int32_t m_width;
    int32_t m_height;
};

// The player's idle background workers, which take bands of a bitmap.
class BandWorkers {
public:
    virtual ~BandWorkers() = default;
    // Takes up to maximum workers; returns how many were obtained.
    virtual int acquire(int maximum) = 0;
    virtual void run(int worker, std::function<void()> band) = 0;
    // Waits for every band handed out, and gives the workers back.
    virtual void waitAll() = 0;
};

// What drawing a frame needs of the player.
struct VideoFrameContext {
    BandWorkers* workers { nullptr };
    // The main display list is drawn by the GPU renderer: the bitmap is always made anew.
    bool gpuRendered { false };
};

// A source of frames drawn into a bitmap on demand (a camera, a platform video), and the
// display node that shows it.
class FramePuller {
public:
    virtual ~FramePuller() = default;
    virtual int32_t frameWidth() const = 0;
    virtual int32_t frameHeight() const = 0;
    // An image the platform keeps of the frame, or null when the frame must be drawn.
    virtual std::shared_ptr<FrameSource> platformImage() = 0;
    virtual void drawFrame(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) = 0;
};
class FrameNode {
public:
    virtual ~FrameNode() = default;
    virtual bool isGPURendered() const { return false; }
    virtual void setFrameSource(std::shared_ptr<FrameSource> source) = 0;
};

// The band height and the number of workers used for a bitmap of height rows with
// workerCount workers available: height / (workers + 1) rows, at least 64, using only as
// many workers as 64-row bands leave for them.
struct BandPlan {
    int32_t bandHeight;
    int workersUsed;
};
BandPlan planBands(int32_t height, int workerCount);

// Makes the bitmap a 32-bit bitmap of the frame's size and converts the frame into it in
// bands. False (after unlocking) when no pixels can be had.
bool drawVideoFrame(SBitmapCore& bitmap, const VideoFrameContext& context, VideoFrame& frame);
// A pulled frame: through the platform's image when it has one (format 6), else drawn into
// 32-bit pixels. False without a source.
bool pullFrame(SBitmapCore& bitmap, FramePuller* source, FrameNode& node);
// Makes the bitmap a format 6 view of the frame source and attaches the source to the node.
bool attachFrameImage(SBitmapCore& bitmap, std::shared_ptr<FrameSource> source, int32_t width, int32_t height,
    FrameNode& node);

} // namespace glimt::bitmap
