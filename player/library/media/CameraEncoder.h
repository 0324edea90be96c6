#pragma once

// A camera's pictures coded as Sorenson Spark under the camera's settings (rate, bandwidth,
// quality, key-frame interval): as a stream publishes them, and as the camera's loopback shows
// them to its Videos.

#include "codecs/video/VideoCodecHandle.h"
#include "platform/codecs/SparkEncoder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace media {
class CoreCamera;
}

namespace player {

class CameraEncoder {
public:
    // The encoder for pictures of this size under the camera's settings (the defaults without a
    // camera), made again when any of them changed; null when none can be made.
    platform::codecs::SparkEncoder* encoder(const media::CoreCamera* camera, int32_t width, int32_t height);
    // The next picture starts again with a key frame.
    void reset() { m_encoder.reset(); }

private:
    std::unique_ptr<platform::codecs::SparkEncoder> m_encoder;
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
    // coder; false when it refused the picture, which then shows nothing.
    bool pass(const media::CoreCamera& camera, const uint8_t* pixels, int32_t width, int32_t height);
    // The decoded frame, in the same layout and size as the one passed last.
    const uint8_t* pixels() const { return m_pixels.data(); }

private:
    CameraEncoder m_encoder;
    std::unique_ptr<glimt::video::VideoCodecHandle> m_decoder;
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    std::vector<uint8_t> m_coded;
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
