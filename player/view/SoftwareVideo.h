#pragma once

// The software path of decoded video: a plane turns a decoder's frames into a 32-bit bitmap,
// and a sink keeps the planes of one video and hands the renderer the bitmap to show. Used
// whenever no hardware video plane of the display takes the video.

#include "bitmap/GPUCompositing.h"
#include "foundation/geometry/Geometry.h"
#include "foundation/threads/PlatformThreads.h"
#include "player/view/YuvConversion.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace glimt::bitmap {
class SBitmapCore;
}

namespace glimt::render {
struct VideoFramePlanes;
}

namespace player {

class BackgroundWorkManager;
class SoftwareVideoSink;

// One decoded frame as a decoder hands it over: its planes and how its colours are coded.
struct DecodedVideoFrame {
    YuvPlanes planes;
    // The red-from-V coefficient of the frame's colour matrix (1.402 for BT.601, 1.8556 for
    // BT.709, 1.826 for SMPTE 240M), scaled by 255/224 for a limited-range frame.
    double colorCoefficient { 1.402 };
    bool limitedRange { false };
};

// The formats that IVideoPlane::writeRows accepts from a decoder.
enum VideoRowFormat : int32_t {
    // planeBlock is a DecodedVideoFrame.
    VideoRowsYuv420 = 0,
    // planeBlock points at rows of 4-byte pixels, width * 4 bytes apart.
    VideoRows32Bit = 1,
    // planeBlock points at rows of 3-byte pixels, width * 3 bytes apart.
    VideoRows24Bit = 2,
};

// The rows a caller may write into: the address of the rectangle's top-left pixel.
struct VideoRowsLock {
    uint8_t* pixels { nullptr };
    size_t rowBytes { 0 };
};

// A rectangle pair of the pan and zoom of a video: the part of the frame shown and where.
struct VideoRectPair {
    foundation::SRECT source;
    foundation::SRECT destination;
};

// The renderer's side of a video sink, software or hardware.
class VideoSink {
public:
    virtual ~VideoSink() = default;
    virtual void setSize(int32_t width, int32_t height) = 0;
    // Locks a staging plane of the sink's size for writing the rectangle.
    virtual VideoRowsLock lockForWriting(const foundation::SRECT& rect) = 0;
    virtual void unlock() = 0;
    // Keeps at most kMaxRectPairs pairs.
    virtual void setRectangles(const VideoRectPair* pairs, size_t count) = 0;
    virtual void dropStagingPlanes() = 0;
    // The bitmap of the frame to show now, or null.
    virtual glimt::bitmap::SBitmapCore* takeCurrentFrameBitmap() = 0;
    virtual size_t rectangles(VideoRectPair* pairs, size_t capacity) const = 0;
    // Whether a decoder shows frames through it.
    virtual bool isActive() const { return true; }
    // Shows a whole picture of 32-bit pixels (rows width * 4 bytes apart) as the sink's frame;
    // false when the sink cannot hold it (no memory for its pixels) and keeps what it showed.
    virtual bool showPicture(const uint8_t* pixels, int32_t width, int32_t height)
    {
        (void)pixels;
        (void)width;
        (void)height;
        return false;
    }
    // Shows a decoder's 4:2:0 picture converted by the sink with the decoder's YUV to RGB table
    // (768 words), without it passing through memory as 32-bit pixels; false when the sink does
    // not convert pictures itself, and the caller converts it and calls showPicture.
    virtual bool showPlanes(const uint32_t* table, const glimt::render::VideoFramePlanes& planes)
    {
        (void)table;
        (void)planes;
        return false;
    }

    static constexpr size_t kMaxRectPairs = 4;
};

// What a display or its client makes for a decoder that draws into it directly.
class VideoOutput {
public:
    virtual ~VideoOutput() = default;
};

// A plane of the software sink: frames are converted (YUV) or copied into its 32-bit bitmap
// under the sink's lock, so that decoder threads and the rendering thread can share it.
class SoftwareVideoPlane final : public glimt::bitmap::IVideoPlane {
public:
    SoftwareVideoPlane(SoftwareVideoSink& sink, int32_t width, int32_t height);
    // A bitmap the sink shows is handed over to the sink; any other is freed.
    ~SoftwareVideoPlane() override;

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

    // IVideoPlane: the frame size is the plane's size; writeRows takes a VideoRowFormat.
    int32_t frameWidth() const override { return m_width; }
    int32_t frameHeight() const override { return m_height; }
    bool setFrameSize(int32_t width, int32_t height) override;
    bool lockFrame(const void* frame, int32_t* width, int32_t* height, int32_t* format) override;
    void unlockFrame() override;
    void writeRows(const void* planeBlock, int32_t firstRow, int32_t rowCount, int32_t width, int32_t height,
        int32_t format) override;

    // Reallocates the bitmap when the size changes; a size of zero leaves none. False when the
    // bitmap cannot be allocated (the plane then has no pixels).
    bool resize(int32_t width, int32_t height);
    // Converts a whole frame: lock pending, convert, unlock.
    void presentFrame(const DecodedVideoFrame* frame);
    void lockPending();
    void unpend();
    // Clears the pending flag and answers the rectangle's rows.
    VideoRowsLock lockForWriting(const foundation::SRECT& rect);
    // Converts rowCount rows from firstRow (cut off at the plane's height); nothing without
    // pixels or without a pending frame. From 64 rows on, idle background workers share it.
    void convertRows(const DecodedVideoFrame& frame, int32_t firstRow, int32_t rowCount);
    void copyRows(const uint8_t* source, size_t sourceStride, bool source24Bit);
    // With hardware planes disabled the cleared plane shows a marker at its top corners.
    void clear();
    void setFrameTime(double time);
    // The bitmap for the renderer: a newly converted frame marks its pixels updated.
    glimt::bitmap::SBitmapCore* takeOutputBitmap();

    bool isPending() const { return m_pending; }
    bool isConverted() const { return m_converted; }
    bool isCleared() const { return m_cleared; }
    double frameTime() const { return m_frameTime; }
    // The table the last conversion used, if any.
    const YuvConversionTable* conversionTable() const { return m_table ? &*m_table : nullptr; }
    glimt::bitmap::SBitmapCore* bitmap() const { return m_bitmap; }

    // The bytes of all planes' bitmaps of the process.
    static size_t accountedMemory();

private:
    friend class SoftwareVideoSink;
    void dropBitmap();
    const YuvConversionTable& tableFor(const DecodedVideoFrame& frame);

    SoftwareVideoSink& m_sink;
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    bool m_pending { false };
    bool m_converted { false };
    bool m_cleared { false };
    double m_frameTime { 0 };
    std::optional<YuvConversionTable> m_table;
    glimt::bitmap::SBitmapCore* m_bitmap { nullptr };
};

// The software sink of one video: the decoder's frame planes, the staging planes the renderer
// side writes, and the bitmap shown now. Every operation takes the sink's lock.
class SoftwareVideoSink final : public VideoSink {
public:
    // pool: the background workers that share large conversions (may be null); markCleared:
    // whether cleared planes show the marker (hardware planes disabled).
    SoftwareVideoSink(BackgroundWorkManager* pool, bool markCleared);
    ~SoftwareVideoSink() override;
    SoftwareVideoSink(const SoftwareVideoSink&) = delete;
    SoftwareVideoSink& operator=(const SoftwareVideoSink&) = delete;

    static constexpr size_t kFramePlaneCount = 24;
    static constexpr size_t kStagingPlaneCount = 4;

    // VideoSink
    void setSize(int32_t width, int32_t height) override;
    VideoRowsLock lockForWriting(const foundation::SRECT& rect) override;
    void unlock() override;
    void setRectangles(const VideoRectPair* pairs, size_t count) override;
    void dropStagingPlanes() override;
    glimt::bitmap::SBitmapCore* takeCurrentFrameBitmap() override;
    size_t rectangles(VideoRectPair* pairs, size_t capacity) const override;
    // Written into frame plane 0 (made again for another size), which then shows.
    bool showPicture(const uint8_t* pixels, int32_t width, int32_t height) override;

    // The decoder side. The frame plane at the index with the size, made anew when the one
    // there cannot take it; null for an index out of range.
    SoftwareVideoPlane* ensureFramePlane(size_t index, int32_t width, int32_t height);
    // Makes the plane the one shown; false when it is none of the frame planes.
    bool selectFramePlane(const SoftwareVideoPlane* plane);
    void forgetPlane(const SoftwareVideoPlane* plane);

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    bool isActive() const override { return m_active; }
    // Counts the placement recomputations a size change of the shown plane asked for.
    uint32_t placementChanges() const { return m_placementChanges; }

    foundation::PlatformCriticalSection& lock() const { return m_lock; }
    BackgroundWorkManager* pool() const { return m_pool; }
    bool marksClearedPlanes() const { return m_markCleared; }

private:
    friend class SoftwareVideoPlane;
    // A plane lets go of its bitmap: when the sink shows it, the sink now owns it.
    bool adoptIfShown(glimt::bitmap::SBitmapCore* bitmap);
    void freeOwnedOutput();

    mutable foundation::PlatformCriticalSection m_lock;
    BackgroundWorkManager* m_pool;
    bool m_markCleared;
    std::array<std::unique_ptr<SoftwareVideoPlane>, kFramePlaneCount> m_framePlanes;
    size_t m_currentFramePlane { kFramePlaneCount };
    std::array<std::unique_ptr<SoftwareVideoPlane>, kStagingPlaneCount> m_stagingPlanes;
    size_t m_stagingIndex { 0 };
    size_t m_stagingCount { 0 };
    glimt::bitmap::SBitmapCore* m_output { nullptr };
    bool m_ownsOutput { false };
    std::array<VideoRectPair, kMaxRectPairs> m_rects {};
    size_t m_rectCount { 0 };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    bool m_active { false };
    uint32_t m_placementChanges { 0 };
};

// The bitmap a plane allocates: 32-bit, locked, its bytes accounted; freeVideoBitmap undoes it.
glimt::bitmap::SBitmapCore* allocateVideoBitmap(int32_t width, int32_t height);
void freeVideoBitmap(glimt::bitmap::SBitmapCore* bitmap);

// The shown part of a video frame as a bitmap of its own, for a renderer that stretches whole
// bitmaps: its smoothing then stops at the part's edges, where the magnified video ends.
class VideoFrameCrop {
public:
    VideoFrameCrop() = default;
    ~VideoFrameCrop() { freeVideoBitmap(m_bitmap); }
    VideoFrameCrop(const VideoFrameCrop&) = delete;
    VideoFrameCrop& operator=(const VideoFrameCrop&) = delete;

    // The frame itself when the part is all of it; otherwise a copy of the part (a 32-bit frame
    // only), valid until the next call; null when the part lies outside the frame or the copy
    // cannot be allocated.
    glimt::bitmap::SBitmapCore* of(glimt::bitmap::SBitmapCore& frame, const foundation::SRECT& part);

private:
    glimt::bitmap::SBitmapCore* m_bitmap { nullptr };
};

} // namespace player
