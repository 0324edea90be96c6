#pragma once

// The GPU surfaces of a video frame source: the texture sink the view makes and the surface sink
// of the display context, which the node's pictures go to while the GPU renderer draws the node,
// and the choice between them and the node's bitmap. A sink serves pictures of its own size: one
// of another size, one that declines to stay, or (for a picture with alpha) one that takes no
// alpha is released before a new one is asked for, a texture sink first. When neither can be
// had the source stays with the bitmap (bitmap mode) and delivers nothing to sinks. Main thread.

#include <cstdint>
#include <memory>

namespace glimt::bitmap {
class SBitmapCore;
}
namespace glimt::video {
struct VideoCodecHandle;
}

namespace movie {

// Flags of a sink request: a picture with alpha, one without, and none when the hardware decoder
// asks for the sink itself.
constexpr uint32_t kVideoSinkAlphaFlags = 0x9000;
constexpr uint32_t kVideoSinkFlags = 0x1000;

class GpuFrameSink {
public:
    virtual ~GpuFrameSink() = default;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual bool takesAlpha() const = 0;
    // Whether it stays for the next picture of its size.
    virtual bool staysForReuse() const = 0;
    // Takes the picture, the node's bitmap then showing it from the sink; false when the sink
    // could not take it.
    virtual bool deliver(const glimt::video::VideoCodecHandle& picture, glimt::bitmap::SBitmapCore& bitmap) = 0;
};

// What the view and its display context offer a frame source.
class VideoSurfaceDisplay {
public:
    virtual ~VideoSurfaceDisplay() = default;
    // The display context draws in the GPU mode.
    virtual bool gpuMode() const = 0;
    // A texture sink of that size from the view, or null when it cannot make one.
    virtual std::unique_ptr<GpuFrameSink> createTextureSink(int32_t width, int32_t height, uint32_t flags) = 0;
    // A surface sink of that size from the display context, or null.
    virtual std::unique_ptr<GpuFrameSink> createSurfaceSink(int32_t width, int32_t height, uint32_t flags) = 0;
};

// How a frame source's hardware decoder says its pictures are drawn.
enum class HardwareDecoderMode : int32_t {
    None = 0,
    BySize = 1,
    Software = 2,
    Gpu = 3,
};

// Whether a picture takes the GPU path: always when a stage video shows the node; with a
// hardware decoder as its mode says (by size: more pixels than the player renders plus a tenth
// of them); otherwise as decided for the previous picture.
bool decideGpuPath(bool stageVideo, HardwareDecoderMode mode, int32_t width, int32_t height, int32_t renderedWidth,
    int32_t renderedHeight, bool previous);

class VideoSurfaces {
public:
    VideoSurfaces();
    ~VideoSurfaces();
    VideoSurfaces(const VideoSurfaces&) = delete;
    VideoSurfaces& operator=(const VideoSurfaces&) = delete;

    // The surface set-up's choice for a picture of that size: true when the picture goes to a
    // sink (the GPU path: useGpu, a display in the GPU mode, no stage video on the node, not in
    // bitmap mode, and a sink kept or made); false when it goes to the node's bitmap. Off the
    // GPU path both sinks go; on it, when no sink can be had, the source enters bitmap mode with
    // delivery disabled (the caller then frees the bitmap's pixels and sets the bitmap up).
    bool setUp(VideoSurfaceDisplay* display, bool useGpu, bool stageVideo, int32_t width, int32_t height, bool alpha,
        bool hardwareAsks);
    // The picture to the texture sink, else the surface sink: unless delivery is disabled it
    // leaves bitmap mode; true when a sink took it.
    bool deliver(const glimt::video::VideoCodecHandle& picture, glimt::bitmap::SBitmapCore& bitmap);
    // The sinks (null while delivery is disabled).
    GpuFrameSink* textureSink() const { return m_deliveryDisabled ? nullptr : m_texture.get(); }
    GpuFrameSink* surfaceSink() const { return m_deliveryDisabled ? nullptr : m_surface.get(); }
    // Releasing a sink when the other is absent too disables delivery.
    void releaseTextureSink();
    void releaseSurfaceSink();
    // Attached to a bitmap: the pictures go to the bitmap.
    void enterBitmapMode() { m_bitmapMode = true; }
    bool bitmapMode() const { return m_bitmapMode; }
    bool deliveryDisabled() const { return m_deliveryDisabled; }

private:
    void releaseSinksNotServing(int32_t width, int32_t height, bool alpha);

    std::unique_ptr<GpuFrameSink> m_texture;
    std::unique_ptr<GpuFrameSink> m_surface;
    bool m_bitmapMode { false };
    bool m_deliveryDisabled { false };
};

} // namespace movie
