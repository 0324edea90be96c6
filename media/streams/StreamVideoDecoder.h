#pragma once

// The decoding of a stream's video messages with the decoders that exist: each message's picture
// decoded into a planar 4:2:0 picture kept until the next one. Sorenson Spark is decoded here (a
// picture of a new size starts a new decoder); screen video (both versions) too, its blocks
// composed into a picture of 32-bit pixels (`VideoCodecHandle::argb`); AVC goes to the hardware slot's decoder, which
// its sequence header configures, gives its pictures in presentation order (the composition
// offsets applied), some of them later than the message that carried them, and gives up the
// pictures it holds back at the end of a sequence. AVC decoders come from a `VideoDecoderFactory`:
// one that refuses a message is let go and the next entry of the table for AVC takes over, given
// the last configuration first and then the refused message (an inter picture refused waits for
// the next key frame); with no entry left the stream's video fails.

#include "codecs/video/VideoCodecHandle.h"
#include "media/streams/HardwareVideoDecoder.h"
#include "media/streams/VideoDecoderFactory.h"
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
    // Decoders from this table (kept by the caller), chosen as asked.
    explicit StreamVideoDecoder(const VideoDecoderFactory& factory, VideoDecoderChoice choice = {});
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
    // How the next AVC decoders are chosen from the table (a script that turns the hardware
    // decoder off passes over the hardware entries); the decoder in use stays until a restart.
    void setChoice(const VideoDecoderChoice& choice) { m_choice = choice; }
    const VideoDecoderChoice& choice() const { return m_choice; }
    // The stream moved (a seek): the pictures the AVC decoder holds back for reordering, which
    // belong to the old position, go; its configuration stays.
    void flush();
    // Makes the next picture that is done the current one (AVC pictures that came out of one
    // message after the first, or at the end of a sequence); false when none waits.
    bool nextPicture();
    // The current picture's presentation time in milliseconds.
    int64_t pictureTime() const { return m_pictureTime; }
    // Whether a decoder refused a message since last asked; the stream's video then fails.
    bool takeFailure();
    // Whether a decoder of the table took over from one that refused a message since last
    // asked: it has the configuration but none of the pictures before, so the stream gives it
    // again what it kept since the last key frame.
    bool takeReplayRequest();
    // The description of the AVC decoder in use; empty without one.
    const char* avcDescription() const { return m_avc ? m_avc->describe() : ""; }
    // The description of the decoder of the codec decoded last, as a render state names it:
    // the AVC decoder's own, "Software,Sorenson,Sorenson,," for Sorenson Spark; null for screen
    // video, which has none, before the first message of a known codec and while no AVC
    // decoder is in use. Valid until the next call that changes the decoder.
    const char* description() const;
    // The codec of the last message decoded since the decoder started (0 before the first).
    uint8_t codec() const { return m_codec; }
    // The factory entry of the AVC decoder in use; -1 without one.
    int32_t avcDecoderIndex() const { return m_avc ? m_avcIndex : -1; }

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
    enum class AvcOffer { Configuration, KeyFrame, InterFrame };
    // Offers one AVC message's codec data to the decoder in use, falling back along the
    // factory's table while decoders refuse it; false when it gave nothing (none left: the
    // video failed; an inter picture after a hand-over: the new decoder waits for a key frame).
    bool offerAvc(AvcOffer offer, const uint8_t* data, uint32_t length, int64_t presentationMs);
    // The next decoder of the table after the one in use, given the last configuration; false
    // when no entry is left.
    bool fallBack();
    void fail();
    void dropAvcDecoder();

    std::unique_ptr<glimt::video::VideoCodecHandle> m_handle;
    const VideoDecoderFactory* m_factory;
    VideoDecoderChoice m_choice;
    std::unique_ptr<HardwareVideoDecoder> m_avc;
    int32_t m_avcIndex { -1 };
    // The codec of the last message decoded (0 before the first and after a restart).
    uint8_t m_codec { 0 };
    // The last AVC configuration record seen, for a decoder that takes over.
    std::vector<uint8_t> m_avcConfig;
    std::unique_ptr<glimt::video::ScreenVideoDecoder> m_screen;
    // The screen video picture as 32-bit pixels, and the handle that shows it.
    std::vector<uint8_t> m_screenPixels;
    std::unique_ptr<glimt::video::VideoCodecHandle> m_screenHandle;
    const glimt::video::VideoCodecHandle* m_current { nullptr };
    int64_t m_pictureTime { 0 };
    bool m_avcConfigured { false };
    // A decoder took over after an inter picture was refused: pictures wait for a key frame.
    bool m_awaitKeyFrame { false };
    bool m_avcFailed { false };
    bool m_replayRequested { false };
    bool m_failureReported { true };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    uint32_t m_pictures { 0 };
};

} // namespace media
