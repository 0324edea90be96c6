/*
 * Chooses between GPU sinks and the bitmap for video pictures. setUp must run before deliver for
 * each picture, as it drops sinks that no longer fit and makes at most one new one. Delivery is
 * disabled only while both sinks are absent, so a sink that was kept can always be delivered to.
 */
#include "movie/display/VideoSurfaces.h"

namespace movie {

bool decideGpuPath(bool stageVideo, HardwareDecoderMode mode, int32_t width, int32_t height, int32_t renderedWidth,
    int32_t renderedHeight, bool previous)
{
    if (stageVideo)
        return true;
    switch (mode) {
    case HardwareDecoderMode::Software:
        return false;
    case HardwareDecoderMode::Gpu:
        return true;
    case HardwareDecoderMode::BySize: {
        // Widened to 64 bits before multiplying. For 100 by 100 rendered the limit is 11000
        // pixels: 110 by 100 stays off the GPU path, 111 by 100 takes it.
        int64_t rendered = int64_t(renderedWidth) * renderedHeight;
        return int64_t(width) * height > rendered + rendered / 10;
    }
    default:
        return previous;
    }
}

VideoSurfaces::VideoSurfaces() = default;
VideoSurfaces::~VideoSurfaces() = default;

void VideoSurfaces::releaseTextureSink()
{
    m_texture.reset();
    if (!m_surface)
        m_deliveryDisabled = true;
}

void VideoSurfaces::releaseSurfaceSink()
{
    m_surface.reset();
    if (!m_texture)
        m_deliveryDisabled = true;
}

void VideoSurfaces::releaseSinksNotServing(int32_t width, int32_t height, bool alpha)
{
    auto serves = [&](const GpuFrameSink& sink) {
        // A sink that takes alpha also serves a picture without it.
        return sink.width() == width && sink.height() == height && sink.staysForReuse() && (!alpha || sink.takesAlpha());
    };
    if (m_texture && !serves(*m_texture))
        releaseTextureSink();
    if (m_surface && !serves(*m_surface))
        releaseSurfaceSink();
}

bool VideoSurfaces::setUp(VideoSurfaceDisplay* display, bool useGpu, bool stageVideo, int32_t width, int32_t height,
    bool alpha, bool hardwareAsks)
{
    bool gpuPath = useGpu && display && !stageVideo && !m_bitmapMode && display->gpuMode();
    if (!gpuPath) {
        // The checks matter: releasing an absent sink while the other is absent too would disable
        // delivery.
        if (m_texture)
            releaseTextureSink();
        if (m_surface)
            releaseSurfaceSink();
        return false;
    }
    releaseSinksNotServing(width, height, alpha);
    if (m_texture || m_surface)
        return true;
    uint32_t flags = hardwareAsks ? 0 : alpha ? kVideoSinkAlphaFlags : kVideoSinkFlags;
    m_texture = display->createTextureSink(width, height, flags);
    if (!m_texture)
        m_surface = display->createSurfaceSink(width, height, flags);
    if (!m_texture && !m_surface) {
        // Bitmap mode keeps later calls off the GPU path, so sinks are not asked for again with
        // each picture.
        m_bitmapMode = true;
        m_deliveryDisabled = true;
        return false;
    }
    m_deliveryDisabled = false;
    return true;
}

bool VideoSurfaces::deliver(const glimt::video::VideoCodecHandle& picture, glimt::bitmap::SBitmapCore& bitmap)
{
    // Returning before the mode is cleared keeps a source that found no sink in bitmap mode.
    if (m_deliveryDisabled)
        return false;
    m_bitmapMode = false;
    GpuFrameSink* sink = m_texture ? m_texture.get() : m_surface.get();
    return sink && sink->deliver(picture, bitmap);
}

} // namespace movie
