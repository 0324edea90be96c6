#include "player/library/media/CameraEncoder.h"

#include "codecs/video/ColorTable.h"
#include "codecs/video/SparkDecoder.h"
#include "media/capture/CoreCamera.h"

namespace player {

namespace {

bool sameSettings(const platform::codecs::SparkSettings& a, const platform::codecs::SparkSettings& b)
{
    return a.width == b.width && a.height == b.height && a.framesPerSecond == b.framesPerSecond && a.bandwidth == b.bandwidth
        && a.quality == b.quality && a.keyFrameInterval == b.keyFrameInterval;
}

} // namespace

platform::codecs::SparkEncoder* CameraEncoder::encoder(const media::CoreCamera* camera, int32_t width, int32_t height)
{
    platform::codecs::SparkSettings settings;
    settings.width = width;
    settings.height = height;
    if (camera) {
        settings.framesPerSecond = int32_t(camera->fps() + 0.5);
        settings.bandwidth = camera->bandwidth();
        settings.quality = camera->quality();
        settings.keyFrameInterval = camera->keyFrameInterval();
    }
    if (!m_encoder || !sameSettings(m_encoder->settings(), settings))
        m_encoder = platform::codecs::SparkEncoder::create(settings);
    return m_encoder.get();
}

CameraLoopBack::CameraLoopBack()
{
    // The decoder's shared table is held from before its first picture until it is gone.
    glimt::video::SparkTables::acquireDequant();
}

CameraLoopBack::~CameraLoopBack()
{
    m_decoder.reset();
    glimt::video::SparkTables::releaseDequant();
}

bool CameraLoopBack::pass(const media::CoreCamera& camera, const uint8_t* pixels, int32_t width, int32_t height)
{
    // A new size starts both ends again: the encoder with a key frame, the decoder at that size.
    if (!m_decoder || width != m_width || height != m_height) {
        m_encoder.reset();
        m_decoder = glimt::video::SparkDecoder::create(width, height);
        m_width = width;
        m_height = height;
    }
    platform::codecs::SparkEncoder* encoder = m_encoder.encoder(&camera, width, height);
    bool keyFrame = false;
    if (!m_decoder || !encoder || !encoder->encode(pixels, size_t(width) * 4, m_coded, keyFrame))
        return false;
    m_pixels.resize(size_t(width) * size_t(height) * 4);
    glimt::video::PixelTarget target;
    target.width = uint32_t(width);
    target.height = uint32_t(height);
    target.rowBytes = width * 4;
    target.pixels = m_pixels.data();
    return glimt::video::SparkDecoder::decode(*m_decoder, m_coded.data(), int32_t(m_coded.size()), &target) == 0;
}

CameraViewerPixels::CameraViewerPixels() = default;
CameraViewerPixels::~CameraViewerPixels() = default;

const uint8_t* CameraViewerPixels::of(const media::CoreCamera& camera, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!camera.loopback()) {
        m_loopBack.reset();
        return pixels;
    }
    if (!m_loopBack)
        m_loopBack = std::make_unique<CameraLoopBack>();
    return m_loopBack->pass(camera, pixels, width, height) ? m_loopBack->pixels() : nullptr;
}

} // namespace player
