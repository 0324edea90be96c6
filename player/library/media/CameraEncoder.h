#pragma once

// A camera's pictures coded as Sorenson Spark video messages under the camera's settings (rate,
// bandwidth, quality, key-frame interval): as a stream publishes them, and as the camera's
// loopback shows them to its Videos.

#include "codecs/video/VideoCodecHandle.h"
#include "media/streams/ByteRateWindow.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::video {
class SparkEncoder;
}

namespace media {
class CoreCamera;
}

namespace player {

class CameraEncoder {
public:
    CameraEncoder();
    ~CameraEncoder();
    CameraEncoder(const CameraEncoder&) = delete;
    CameraEncoder& operator=(const CameraEncoder&) = delete;

    // The frame (32-bit pixels, B, G, R, A in memory, rows width * 4 bytes apart) as a video
    // message's payload in message: the frame kind and codec byte (0x12 key, 0x22 inter, 0x32
    // disposable inter; 0x02 alone when the encoder failed), then the coded picture. A quality
    // above 0 codes at that quality; otherwise the bandwidth shared out by the frame rate is each
    // picture's budget (the defaults without a camera). Key frames come first, at the camera's
    // key-frame interval and after a dropped frame; the encoder is made again, starting with a
    // key frame, when the size changes. False when no message goes out: no pixels, no encoder
    // for the size, or the bytes of the last second (at nowMs) already pass the bandwidth of a
    // camera with a quality; message is then unchanged.
    bool encode(const media::CoreCamera* camera, const uint8_t* pixels, int32_t width, int32_t height, uint32_t nowMs,
        std::vector<uint8_t>& message);
    // The motion score (0..100, 100 still) of the last picture coded; 0 before the encoder gave
    // one.
    int32_t motionScore() const { return m_motionScore; }
    // The next picture is a key frame.
    void reset() { m_frameCounter = 0; }

private:
    std::unique_ptr<glimt::video::SparkEncoder> m_encoder;
    int32_t m_width { -1 };
    int32_t m_height { -1 };
    int64_t m_frameCounter { 0 };
    int32_t m_motionScore { 0 };
    media::ByteRateWindow m_sent;
};

// A camera's frames as the far end of its stream sees them: each one encoded and decoded again,
// so that a Video showing a camera whose loopback is on shows what its settings let through.
class CameraLoopBack {
public:
    CameraLoopBack();
    ~CameraLoopBack();
    CameraLoopBack(const CameraLoopBack&) = delete;
    CameraLoopBack& operator=(const CameraLoopBack&) = delete;

    // The frame (32-bit pixels, B, G, R, A in memory, rows width * 4 bytes apart) through the
    // coder, its bandwidth measured on the platform's clock; false when no picture came
    // through, which then shows nothing.
    bool pass(const media::CoreCamera& camera, const uint8_t* pixels, int32_t width, int32_t height);
    // The decoded frame, in the same layout and size as the one passed last.
    const uint8_t* pixels() const { return m_pixels.data(); }

private:
    CameraEncoder m_encoder;
    std::unique_ptr<glimt::video::VideoCodecHandle> m_decoder;
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    std::vector<uint8_t> m_message;
    std::vector<uint8_t> m_pixels;
};

// What the viewers of a camera are shown of each frame, script Videos and legacy Videos alike:
// the frame itself, or while the camera's loopback is on, the frame as its stream carries it
// (a loop-back made when loopback turns on and let go when it turns off).
class CameraViewerPixels {
public:
    CameraViewerPixels();
    ~CameraViewerPixels();
    CameraViewerPixels(const CameraViewerPixels&) = delete;
    CameraViewerPixels& operator=(const CameraViewerPixels&) = delete;

    // The pixels to show for the frame, in its layout; null when the coder refused it, and
    // then nothing shows.
    const uint8_t* of(const media::CoreCamera& camera, const uint8_t* pixels, int32_t width, int32_t height);

private:
    std::unique_ptr<CameraLoopBack> m_loopBack;
};

} // namespace player
