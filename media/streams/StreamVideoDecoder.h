#pragma once

// The decoding of a stream's video messages with the decoders that exist: each message's picture
// decoded into a planar 4:2:0 picture kept until the next one. Sorenson Spark is decoded here (a
// picture of a new size starts a new decoder); screen video (both versions) too, its blocks
// composed into a picture of 32-bit pixels (`VideoCodecHandle::argb`); AVC goes to the hardware slot's decoder, which
// its sequence header configures, gives its pictures in presentation order (the composition
// offsets applied), some of them later than the message that carried them, and gives up the
// pictures it holds back at the end of a sequence. A decoder that refuses a message fails the
// stream's video: no other decoder takes AVC.

#include "codecs/video/VideoCodecHandle.h"
#include "media/streams/HardwareVideoDecoder.h"
#include "net/connections/rtmp/MediaTag.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::video {
class ScreenVideoDecoder;
}

namespace media {

class StreamVideoDecoder {
public:
    // The video codec ids of the messages' first byte (low nibble).
    static constexpr uint8_t kSparkCodec = 2;
    static constexpr uint8_t kScreenCodec = 3;
    static constexpr uint8_t kScreen2Codec = 6;
    static constexpr uint8_t kAvcCodec = 7;

    StreamVideoDecoder();
    ~StreamVideoDecoder();
    StreamVideoDecoder(const StreamVideoDecoder&) = delete;
    StreamVideoDecoder& operator=(const StreamVideoDecoder&) = delete;

    // Whether messages of this codec can be decoded here.
    static bool decodes(uint8_t codec);
    // Decodes the message's picture; false when it gives none now: an information frame, a
    // codec not decoded here, an AVC picture held back for reordering, or a picture the decoder
    // refuses (the previous picture then stays).
    bool decode(const netconn::MediaTag& message);
    // A new play: the AVC decoder goes with its configuration, its pictures and a failure; the
    // Spark decoder and the count of pictures stay.
    void restart();
    // Makes the next picture that is done the current one (AVC pictures that came out of one
    // message after the first, or at the end of a sequence); false when none waits.
    bool nextPicture();
    // The current picture's presentation time in milliseconds.
    int64_t pictureTime() const { return m_pictureTime; }
    // Whether a decoder refused a message since last asked; the stream's video then fails.
    bool takeFailure();
    // The description of the AVC decoder in use; empty without one.
    const char* avcDescription() const { return m_avc ? m_avc->describe() : ""; }

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    uint32_t picturesDecoded() const { return m_pictures; }
    // The last picture's planes; false before the first and for a picture of 32-bit pixels.
    bool planes(glimt::video::VideoPlanes& planes, int32_t& yStride, int32_t& uvStride) const;
    // The codec handle holding the last picture (its planes and colour table, which converts
    // them into pixels); null before the first picture.
    const glimt::video::VideoCodecHandle* picture() const { return m_pictures ? m_current : nullptr; }

private:
    bool decodeSpark(const netconn::MediaTag& message);
    bool decodeScreen(const netconn::MediaTag& message);
    bool decodeAvc(const netconn::MediaTag& message);
    void fail();
    void dropAvcDecoder();

    std::unique_ptr<glimt::video::VideoCodecHandle> m_handle;
    std::unique_ptr<HardwareVideoDecoder> m_avc;
    std::unique_ptr<glimt::video::ScreenVideoDecoder> m_screen;
    // The screen video picture as 32-bit pixels, and the handle that shows it.
    std::vector<uint8_t> m_screenPixels;
    std::unique_ptr<glimt::video::VideoCodecHandle> m_screenHandle;
    const glimt::video::VideoCodecHandle* m_current { nullptr };
    int64_t m_pictureTime { 0 };
    bool m_avcConfigured { false };
    bool m_avcFailed { false };
    bool m_failureReported { true };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    uint32_t m_pictures { 0 };
};

} // namespace media
