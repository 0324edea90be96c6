#include "player/library/media/CameraEncoder.h"

#include "codecs/video/ColorTable.h"
#include "codecs/video/SparkDecoder.h"
#include "codecs/video/SparkEncoder.h"
#include "media/capture/CoreCamera.h"
#include "platform/PlatformTime.h"

#include <algorithm>

namespace player {

namespace {

// The codec number of Spark pictures in a video message's first byte, under the frame kind.
constexpr uint8_t kSparkCodec = 2;
constexpr uint8_t kKeyFrame = 1;
constexpr uint8_t kInterFrame = 2;
constexpr uint8_t kDisposableFrame = 3;

// A camera without its own settings codes at 15 frames a second within 16384 bytes a second, a
// key frame every 15 pictures.
constexpr double kDefaultFps = 15;
constexpr int32_t kDefaultBandwidth = 16384;
constexpr int32_t kDefaultKeyFrameInterval = 15;

uint8_t frameKind(int32_t pictureType)
{
    switch (pictureType) {
    case glimt::video::SparkPictureIntra:
        return kKeyFrame;
    case glimt::video::SparkPictureInter:
        return kInterFrame;
    case glimt::video::SparkPictureDisposable:
        return kDisposableFrame;
    default:
        return 0;
    }
}

} // namespace

CameraEncoder::CameraEncoder() = default;
CameraEncoder::~CameraEncoder() = default;

bool CameraEncoder::encode(const media::CoreCamera* camera, const uint8_t* pixels, int32_t width, int32_t height, uint32_t nowMs,
    std::vector<uint8_t>& message)
{
    if (!pixels)
        return false;
    if (!m_encoder || width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        m_frameCounter = 0;
        m_encoder = glimt::video::SparkEncoder::create(width, height);
        if (!m_encoder)
            return false;
        // No motion search, every other inter picture disposable, key pictures from their own
        // quantiser seed: pictures a camera codes in real time, each second one droppable.
        glimt::video::SparkEncoderOptions options;
        options.skipMotionSearch = true;
        options.interPerDisposableCycle = 1;
        options.keySeedForKeyPictures = true;
        m_encoder->setOptions(options);
    }
    double fps = camera ? camera->fps() : kDefaultFps;
    int32_t bandwidth = camera ? camera->bandwidth() : kDefaultBandwidth;
    int32_t quality = camera ? camera->quality() : 0;
    int32_t interval = camera ? camera->keyFrameInterval() : kDefaultKeyFrameInterval;
    // A quality codes every picture at its quantiser; without one the bandwidth is shared out by
    // the frame rate.
    int32_t bytesPerFrame = quality > 0 ? 0 : int32_t(bandwidth / std::max(fps, 1.0));

    bool keyFrame = m_frameCounter == 0;
    if (interval > 0)
        m_frameCounter = (m_frameCounter + 1) % interval;
    else if (interval == 0)
        ++m_frameCounter;

    glimt::video::SparkSource source;
    source.format = glimt::video::SparkSource::formatBgr32;
    source.width = width;
    source.height = height;
    source.rowBytes = width * 4;
    source.pixels = pixels;
    glimt::video::SparkEncodedPicture picture;
    uint32_t result = m_encoder->encode(source, keyFrame, bytesPerFrame, quality, picture, &m_motionScore, float(fps));

    // A camera with both a bandwidth and a quality keeps to the bandwidth by dropping pictures;
    // the encoder's references already hold a dropped one, so the next picture is a key frame.
    if (bandwidth <= 0 || quality <= 0) {
        m_sent = media::ByteRateWindow();
    } else if (m_sent.bytesPerSecond(nowMs) > bandwidth) {
        m_sent.add(0, nowMs);
        m_frameCounter = 0;
        return false;
    } else {
        m_sent.add(picture.bytes.size(), nowMs);
    }

    uint8_t kind = result ? 0 : frameKind(picture.type);
    message.assign(1, uint8_t(kind << 4 | kSparkCodec));
    if (!result)
        message.insert(message.end(), picture.bytes.begin(), picture.bytes.end());
    return true;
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
    uint32_t nowMs = uint32_t(platform::platformMicroseconds() / 1000);
    // A new size starts the decoder at that size; the encoder starts again by itself.
    if (!m_decoder || width != m_width || height != m_height) {
        m_decoder = glimt::video::SparkDecoder::create(width, height);
        m_width = width;
        m_height = height;
    }
    if (!m_decoder || !m_encoder.encode(&camera, pixels, width, height, nowMs, m_message) || m_message.size() < 2)
        return false;
    m_pixels.resize(size_t(width) * size_t(height) * 4);
    glimt::video::PixelTarget target;
    target.width = uint32_t(width);
    target.height = uint32_t(height);
    target.rowBytes = width * 4;
    target.pixels = m_pixels.data();
    return glimt::video::SparkDecoder::decode(*m_decoder, m_message.data() + 1, int32_t(m_message.size() - 1), &target) == 0;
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
